/*
 * Implements IUnknown for the reference-counted bases. With an outer object every call is passed
 * on to it. Otherwise the object looks interfaces up through FindInterface, keeps its own count
 * and frees itself through the virtual DoFree once the count reaches zero. Construction and
 * destruction report to the module's count of live COM objects.
 */
#include "TmLib/AClasses.h"

#include "Platform/ComServer.h"

TAggregatedInterface::TAggregatedInterface(IUnknown* outer) : FUnkOuter(outer) {
    ComObjectCreated();
}

TAggregatedInterface::~TAggregatedInterface() {
    ComObjectDestroyed();
}

HRESULT TAggregatedInterface::DoQueryInterface(const IID& iid, void** object) {
    if (FUnkOuter) return FUnkOuter->QueryInterface(iid, object);
    if (!object) return E_POINTER;
    *object = FindInterface(iid);
    if (!*object) return E_NOINTERFACE;
    // An interface is handed out with one reference already added.
    DoAddRef();
    return S_OK;
}

std::int32_t TAggregatedInterface::DoAddRef() {
    if (FUnkOuter) return static_cast<std::int32_t>(FUnkOuter->AddRef());
    return ++FRefCount;
}

std::int32_t TAggregatedInterface::DoRelease() {
    if (FUnkOuter) return static_cast<std::int32_t>(FUnkOuter->Release());
    const std::int32_t left = --FRefCount;
    if (left <= 0) DoFree();
    return left;
}

void TAggregatedInterface::DoFree() {
    delete this;
}

// The controller's destructor is expected to delete this object, so it is not deleted here.
void TControlledInterface::DoFree() {
    if (FController)
        delete FController;
    else
        TInterface::DoFree();
}
