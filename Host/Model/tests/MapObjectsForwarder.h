/*
 * Every method here is a one-line virtual override that calls the same method on FHost with
 * unchanged arguments and returns its HRESULT. A subclass therefore changes behaviour only by
 * overriding a method; any call it leaves alone reaches the host exactly as made. The forwarder
 * holds no state of its own besides FHost, and output pointers are filled by the host, not here.
 */
#pragma once
// The host's map objects passed on call for call to the real ones, for test
// spies that override only the calls they watch or refuse.

#include "Sdk/M2Interfaces.h"

#include <utility>

class TMapObjectsForwarder : public TComObject<IM2MapObjects> {
public:
    // The pointer is taken by value and moved in. Every call dereferences FHost without a check,
    // so the host given must not be null.
    explicit TMapObjectsForwarder(TComPtr<IM2MapObjects> host) : FHost(std::move(host)) {}

    // Creation calls hand back whatever the host makes, so contours and shape lists obtained
    // through the forwarder come from the host itself.
    HRESULT i_CreateContour(IM2Contour** c) override { return FHost->i_CreateContour(c); }
    HRESULT i_CreateShapeList(IM2ShapeList** s) override { return FHost->i_CreateShapeList(s); }
    HRESULT i_AddObject(const TM2ID& layer, IM2ShapeList* shapes, TM2ID* id) override {
        return FHost->i_AddObject(layer, shapes, id);
    }
    HRESULT i_GetObjectShapeList(const TM2ID& id, IM2ShapeList** s) override {
        return FHost->i_GetObjectShapeList(id, s);
    }
    HRESULT i_GetObjectLayerID(const TM2ID& id, TM2ID* layer) override {
        return FHost->i_GetObjectLayerID(id, layer);
    }
    HRESULT i_GetObjectBounds(const TM2ID& id, TM2Rect* bounds) override {
        return FHost->i_GetObjectBounds(id, bounds);
    }
    // The empty and replace flags pass through as given; what they do is up to the host.
    HRESULT i_GetObjectData(const TM2ID& id, BOOL empty, TM2ObjectData* data) override {
        return FHost->i_GetObjectData(id, empty, data);
    }
    HRESULT i_SetObjectData(const TM2ID& id, BOOL replace, const TM2ObjectData& data) override {
        return FHost->i_SetObjectData(id, replace, data);
    }
    // The reserved argument is passed on untouched as well.
    HRESULT i_FindIntersectedObjects(const TM2ID& layer, std::int32_t reserved, const TM2Rect& r,
                                     BOOL enclosed, IM2IDsList** ids) override {
        return FHost->i_FindIntersectedObjects(layer, reserved, r, enclosed, ids);
    }
    HRESULT i_GetObjectsEnum(const TM2ID& layer, IM2IDsEnum** ids) override {
        return FHost->i_GetObjectsEnum(layer, ids);
    }
    HRESULT i_FindObjectAtPos(const TM2ID& layer, const TM2Point& p, double tolerance,
                              TM2ID* id) override {
        return FHost->i_FindObjectAtPos(layer, p, tolerance, id);
    }
    HRESULT i_DeleteObject(const TM2ID& id) override { return FHost->i_DeleteObject(id); }
    HRESULT i_ModifyObject(const TM2ID& id, IM2ShapeList* s) override {
        return FHost->i_ModifyObject(id, s);
    }
    HRESULT i_Undo() override { return FHost->i_Undo(); }
    // Begin and end calls pass straight through, so pairing them stays the job of the caller and
    // the host.
    HRESULT i_BeginUpdate() override { return FHost->i_BeginUpdate(); }
    HRESULT i_EndUpdate() override { return FHost->i_EndUpdate(); }

private:
    // The object every call goes to. This reference keeps it alive for as long as the forwarder
    // lives.
    TComPtr<IM2MapObjects> FHost;
};
