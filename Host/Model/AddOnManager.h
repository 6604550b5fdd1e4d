#pragma once
// The host object an add-on receives in i_Initialize: one COM object that
// answers for the manager itself and for every host interface (error info,
// database, project, map objects, map view, geometry library, preferences,
// and the automation application), all of them over one session.

#include "Host/Model/HostSession.h"
#include "Host/Model/M2Database.h"
#include "Host/Model/M2GeometryLib.h"
#include "Host/Model/M2MapObjects.h"
#include "Host/Model/M2MapView.h"
#include "Host/Model/TerrimApplication.h"

#include <memory>

class TManagerImpl : public IM2AddOnManager, protected THostPart {
public:
    explicit TManagerImpl(std::shared_ptr<THostSession> session) : THostPart(session) {}

    HRESULT i_GetMainWindow(TM2WindowHandle* window) override;
    HRESULT i_GetAppDesktop(TM2WindowHandle* window) override;
};

class TErrorInfoImpl : public IM2ErrorInfo, protected THostPart {
public:
    explicit TErrorInfoImpl(std::shared_ptr<THostSession> session) : THostPart(session) {}

    HRESULT i_SetInfo(const TM2Text& source, const TM2Text& message) override;
    HRESULT i_GetInfo(TM2Text* source, TM2Text* message) override;
};

class TPreferencesImpl : public IM2Preferences, protected THostPart {
public:
    explicit TPreferencesImpl(std::shared_ptr<THostSession> session) : THostPart(session) {}

    HRESULT i_GetString(TM2PreferenceScope scope, const char* key, IStream* value) override;
    HRESULT i_SetString(TM2PreferenceScope scope, const char* key, const char* value) override;
};

class TAddOnManager final
    : public TComObject<TManagerImpl, TErrorInfoImpl, TGisDatabaseImpl, TMapProjectImpl,
                        TMapObjectsImpl, TMapViewImpl, TGeometryLibImpl, TPreferencesImpl,
                        TApplicationImpl> {
public:
    explicit TAddOnManager(const std::shared_ptr<THostSession>& session)
        : TComObject(std::in_place, session) {}
};

// The host object over a store, ready to hand to add-ons.
TComPtr<IM2AddOnManager> CreateAddOnManager(const std::shared_ptr<THostSession>& session);
