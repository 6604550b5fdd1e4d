#pragma once
// The map view part of the host object (IM2MapView). Headless: it keeps the
// selection, the visible rectangle of a view of fixed device size and the
// editors; the desktop window draws what this state says.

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

// The rectangle that shows `bounds` whole in a device of the given size
// without distortion, centred, with a margin of `margin` of its size.
TBounds FitRectangle(const TBounds& bounds, int deviceWidth, int deviceHeight, double margin);
