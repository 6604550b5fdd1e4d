/*
 * Implements one module's COM server around a function-local static TComServer. The server holds
 * the factory table and atomic counters, which ComObjectCreated, ComObjectDestroyed and LockServer
 * update. GetClassObject and CanUnloadNow answer lookups from that table and those counts.
 * Registration writes or deletes the CLSID keys in the registry under the given home folder, and
 * FindInprocServer reads the library path back.
 */
#include "Platform/ComServer.h"

#include "Platform/Exceptions.h"
#include "Platform/Registry.h"

#include <algorithm>
#include <dlfcn.h>
#include <new>

namespace {

// Gives null for the single-threaded model, which RegisterServer takes as the cue to delete the
// value; the final return covers a number outside the enum.
const char* ThreadingModelText(TThreadingModel model) {
    switch (model) {
    case TThreadingModel::tmSingle:
        return nullptr;
    case TThreadingModel::tmApartment:
        return "Apartment";
    case TThreadingModel::tmFree:
        return "Free";
    case TThreadingModel::tmBoth:
        return "Both";
    }
    return nullptr;
}

// Builds the key of one class from GUIDToString's braced upper-case form.
std::string ClassKeyPath(const CLSID& classId) {
    return "\\CLSID\\" + GUIDToString(classId);
}

void OpenOrFail(TRegistry& registry, const std::string& path) {
    if (!registry.OpenKey(path, true)) throw ERegistryError("cannot create registry key " + path);
}

} // namespace

void ComObjectCreated() {
    TComServer::Module().ObjectCreated();
}
void ComObjectDestroyed() {
    TComServer::Module().ObjectDestroyed();
}

TComServer& TComServer::Module() {
    static TComServer server;
    return server;
}

void TComServer::AddFactory(TClassFactoryEntry entry) {
    // Removing first keeps at most one entry per class id, so a second AddFactory for the same id
    // replaces the earlier factory and drops the table's reference to it.
    RemoveFactory(entry.ClassId);
    FFactories.push_back(std::move(entry));
}

void TComServer::RemoveFactory(const CLSID& classId) {
    std::erase_if(FFactories, [&](const TClassFactoryEntry& e) { return e.ClassId == classId; });
}

HRESULT TComServer::GetClassObject(const CLSID& classId, const IID& iid, void** object) const {
    if (!object) return E_POINTER;
    *object = nullptr;
    const auto found =
        std::find_if(FFactories.begin(), FFactories.end(),
                     [&](const TClassFactoryEntry& e) { return e.ClassId == classId; });
    if (found == FFactories.end()) return CLASS_E_CLASSNOTAVAILABLE;
    // The factory's own QueryInterface decides which iid succeeds and adds the caller's reference.
    return found->Factory->QueryInterface(iid, object);
}

HRESULT TComServer::CanUnloadNow() const {
    return FObjectCount.load() == 0 && FLockCount.load() == 0 ? S_OK : S_FALSE;
}

void TComServer::RegisterServer(const std::filesystem::path& modulePath,
                                const std::filesystem::path& home) const {
    TRegistry registry(HKEY_CLASSES_ROOT, home);
    for (const TClassFactoryEntry& entry : FFactories) {
        OpenOrFail(registry, ClassKeyPath(entry.ClassId));
        // The empty value name writes the key's default value.
        registry.WriteString("", entry.Description);
        OpenOrFail(registry, ClassKeyPath(entry.ClassId) + "\\InprocServer32");
        registry.WriteString("", modulePath.string());
        if (const char* model = ThreadingModelText(entry.ThreadingModel))
            registry.WriteString("ThreadingModel", model);
        else
            registry.DeleteValue("ThreadingModel");
        registry.CloseKey();
    }
}

void TComServer::UnregisterServer(const std::filesystem::path& home) const {
    TRegistry registry(HKEY_CLASSES_ROOT, home);
    for (const TClassFactoryEntry& entry : FFactories)
        registry.DeleteKey(ClassKeyPath(entry.ClassId));
}

std::filesystem::path ThisModulePath() {
    Dl_info info{};
    // dladdr on a function of this unit finds the shared object that contains it, so each library
    // gets its own path rather than the host program's.
    if (dladdr(reinterpret_cast<const void*>(&ThisModulePath), &info) == 0 || !info.dli_fname)
        throw Exception("cannot find the path of the running module");
    return std::filesystem::canonical(info.dli_fname);
}

std::filesystem::path FindInprocServer(const CLSID& classId, const std::filesystem::path& home) {
    TRegistry reader(HKEY_CLASSES_ROOT, home);
    if (!reader.OpenKey(ClassKeyPath(classId) + "\\InprocServer32", false)) return {};
    return reader.ReadString("");
}

HRESULT TComObjectFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused before the creator runs, so no object is made.
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
        // created holds the creator's reference and QueryInterface adds one for the caller.
        // Leaving the scope drops the first reference, so a failed query destroys the new object.
        const TComPtr<IUnknown> created = FCreator();
        if (!created) return E_FAIL;
        return created->QueryInterface(iid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TComObjectFactory::LockServer(bool lock) {
    TComServer::Module().Lock(lock);
    return S_OK;
}
