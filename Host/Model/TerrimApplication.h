#pragma once
// The automation application: the part of the host object that answers
// ITerrimApplication, with the project view, selection, headless windows and
// the user profile below it. The windows record what they are asked in the
// session (WindowRequests) for the desktop host to act on.

#include "Host/Model/HostSession.h"
#include "Sdk/TerrimInterfaces.h"

class TApplicationImpl : public ITerrimApplication, protected THostPart {
public:
    explicit TApplicationImpl(std::shared_ptr<THostSession> session) : THostPart(session) {}

    HRESULT Get_ActiveDb(ITerrimDb** db) override;
    HRESULT Get_ActiveProjectView(ITerrimProjectView** view) override;
    HRESULT Get_Selection(ITerrimSelection** selection) override;
    HRESULT Get_MainWindow(ITerrimMainWindow** window) override;
    HRESULT Get_UserProfile(ITerrimUserProfile** profile) override;
    HRESULT OpenWindow(const char* kind, const char* parameter) override;
    HRESULT CreateContour(ITerrimContour** contour) override;
};
