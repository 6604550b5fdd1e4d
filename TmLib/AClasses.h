#pragma once
// Reference-counted bases for the COM objects an add-on hands to the host
// (command lists, context command lists, editors).
//
// Unlike TComObject, these keep the count in a base that knows nothing of the
// interfaces, may delegate to an outer object, and let a subclass decide what
// the last release frees: TControlledInterface frees its controller, which in
// turn frees the interface object. That is how an editor lives exactly as long
// as the host holds it.
//
// Each object counts as a live COM object of its module, so a library holding
// one cannot be unloaded.

#include "Platform/Com.h"

#include <cstdint>

// The ordinary root object: something that can be freed through a base pointer.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

class TAggregatedInterface : public TObject {
public:
    // `outer` is borrowed: an aggregated object lives inside its outer one.
    explicit TAggregatedInterface(IUnknown* outer);
    ~TAggregatedInterface() override;

    // IUnknown behaviour; the interface classes forward to these.
    HRESULT DoQueryInterface(const IID& iid, void** object);
    std::int32_t DoAddRef();
    std::int32_t DoRelease();

    std::int32_t RefCount() const { return FRefCount; }

protected:
    // The object's own interface table: the pointer for `iid`, or null.
    virtual IUnknown* FindInterface(const IID& iid) = 0;
    // Runs when the count drops to 0 or below; destroys the object.
    virtual void DoFree();

    std::int32_t FRefCount = 0;
    IUnknown* FUnkOuter = nullptr;
};

class TInterface : public TAggregatedInterface {
public:
    TInterface() : TAggregatedInterface(nullptr) {}
};

// The last release destroys the controller (when there is one) instead of the
// object itself; the controller's destructor is then expected to destroy this
// object.
class TControlledInterface : public TInterface {
public:
    TObject* FController = nullptr;

protected:
    void DoFree() override;
};

// Joins a reference-counted base with the COM interfaces a class implements.
// The first interface answers for IUnknown; each answers for its whole TBase
// chain.
template <class TBaseObject, class... Interfaces>
class TImplements : public TBaseObject, public Interfaces... {
public:
    using TBaseObject::TBaseObject;

    HRESULT QueryInterface(const IID& iid, void** object) override {
        return this->DoQueryInterface(iid, object);
    }
    std::uint32_t AddRef() override { return static_cast<std::uint32_t>(this->DoAddRef()); }
    std::uint32_t Release() override { return static_cast<std::uint32_t>(this->DoRelease()); }

protected:
    IUnknown* FindInterface(const IID& iid) override {
        using TFirst = std::tuple_element_t<0, std::tuple<Interfaces...>>;
        if (iid == IUnknown::Iid) return static_cast<TFirst*>(this);
        IUnknown* found = nullptr;
        ((found = InterfaceIs<Interfaces>(iid) ? static_cast<Interfaces*>(this) : nullptr) || ...);
        return found;
    }
};
