#pragma once
// The COM server support of one module (one add-on library, or the host
// program itself): the table of class factories it offers, the count of its
// live COM objects and server locks, and the registry entries that tell the
// host which library serves which class.
//
// Every library links its own copy of this unit with hidden visibility, so
// each module has its own table and counters, as an in-process server has on
// Windows.
//
// Registry entries written by RegisterServer, under HKEY_CLASSES_ROOT:
//
//   CLSID\{class id}                  default value: description
//   CLSID\{class id}\InprocServer32   default value: library path
//                                     "ThreadingModel": "Apartment" | "Free" | "Both"
//                                     (absent for the single-threaded model)

#include "Platform/Com.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

enum class TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth };

// One class the module serves. The factory is held by the table.
struct TClassFactoryEntry {
    CLSID ClassId;
    std::string Description; // UTF-8; also the registry description of the class
    TThreadingModel ThreadingModel;
    TComPtr<IClassFactory> Factory;
};

class TComServer {
public:
    // This module's server.
    static TComServer& Module();

    // Adds or replaces the factory for entry.ClassId.
    void AddFactory(TClassFactoryEntry entry);
    void RemoveFactory(const CLSID& classId);
    const std::vector<TClassFactoryEntry>& Factories() const { return FFactories; }

    // DllGetClassObject: the factory for classId, asked for interface iid.
    HRESULT GetClassObject(const CLSID& classId, const IID& iid, void** object) const;
    // DllCanUnloadNow: S_OK when no object is alive and no lock is held, else S_FALSE.
    HRESULT CanUnloadNow() const;

    int ObjectCount() const { return FObjectCount.load(); }
    void ObjectCreated() { ++FObjectCount; }
    void ObjectDestroyed() { --FObjectCount; }
    void Lock(bool lock) { FLockCount += lock ? 1 : -1; }

    // DllRegisterServer / DllUnregisterServer for every class of the table.
    // `home` is the data folder holding the registry (TerrimHome()).
    void RegisterServer(const std::filesystem::path& modulePath,
                        const std::filesystem::path& home) const;
    void UnregisterServer(const std::filesystem::path& home) const;

private:
    std::vector<TClassFactoryEntry> FFactories;
    std::atomic<int> FObjectCount{0};
    std::atomic<int> FLockCount{0};
};

// Path of the library (or program) that holds this code, for registration.
std::filesystem::path ThisModulePath();

// The library path registered for a class, or empty when the class is unknown.
std::filesystem::path FindInprocServer(const CLSID& classId, const std::filesystem::path& home);

// A multi-instance factory: every CreateInstance makes a new object through
// the creator. Nothing thrown by the creator leaves the call.
class TComObjectFactory : public TComObject<IClassFactory> {
public:
    using TCreator = std::function<TComPtr<IUnknown>()>;
    explicit TComObjectFactory(TCreator creator)
        : TComObject(TNotCounted{}), FCreator(std::move(creator)) {}

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
    HRESULT LockServer(bool lock) override;

private:
    TCreator FCreator;
};
