#pragma once
// The map view part of the host object (IM2MapView). Headless: it keeps the
// selection, what the view shows (TMapViewState) and the editors; the desktop
// window and the renderer draw what this state says.

#include "Host/Model/HostSession.h"

class TMapViewImpl : public IM2MapView, protected THostPart {
public:
    explicit TMapViewImpl(std::shared_ptr<THostSession> session) : THostPart(session) {}

    HRESULT i_GetSelectedObjectList(IM2IDsList** objects) override;
    HRESULT i_SelectAloneObject(const TM2ID& objectID) override;
    HRESULT i_UnselectObject(const TM2ID& objectID) override;
    HRESULT i_UnselectAllObjects() override;
    HRESULT i_FitObjects() override;
    HRESULT i_AddEditor(IM2Editor* editor) override;
    HRESULT i_RemoveEditor(IM2Editor* editor) override;
    HRESULT i_Invalidate() override;
    HRESULT i_StopHandler() override;
    HRESULT i_PointToDevice(const TM2Point& point, TPoint* device) override;
    HRESULT i_PointFromDevice(TPoint device, TM2Point* point) override;
    HRESULT i_GetZoomRect(TM2Rect* rect) override;
    HRESULT i_GetScale(double* scale) override;
    HRESULT i_GetDirections(double* angle1, double* angle2) override;
};
