#pragma once
// The map objects part of the host object (IM2MapObjects): geometry in and
// out of the store, semantic rows, spatial search and update brackets.

#include "Host/Model/HostSession.h"

#include <deque>
#include <string>
#include <vector>

class TMapObjectsImpl : public IM2MapObjects, protected THostPart {
public:
    explicit TMapObjectsImpl(std::shared_ptr<THostSession> session) : THostPart(session) {}

    HRESULT i_CreateContour(IM2Contour** contour) override;
    HRESULT i_CreateShapeList(IM2ShapeList** shapes) override;
    HRESULT i_AddObject(const TM2ID& layerID, IM2ShapeList* shapes, TM2ID* objectID) override;
    HRESULT i_GetObjectShapeList(const TM2ID& objectID, IM2ShapeList** shapes) override;
    HRESULT i_GetObjectLayerID(const TM2ID& objectID, TM2ID* layerID) override;
    HRESULT i_GetObjectBounds(const TM2ID& objectID, TM2Rect* bounds) override;
    HRESULT i_GetObjectData(const TM2ID& objectID, BOOL withEmptyTables,
                            TM2ObjectData* data) override;
    HRESULT i_SetObjectData(const TM2ID& objectID, BOOL replace,
                            const TM2ObjectData& data) override;
    HRESULT i_FindIntersectedObjects(const TM2ID& layerID, std::int32_t reserved,
                                     const TM2Rect& rect, BOOL onlyEnclosed,
                                     IM2IDsList** objects) override;
    HRESULT i_GetObjectsEnum(const TM2ID& layerID, IM2IDsEnum** objects) override;
    HRESULT i_FindObjectAtPos(const TM2ID& layerID, const TM2Point& point, double tolerance,
                              TM2ID* objectID) override;
    HRESULT i_DeleteObject(const TM2ID& objectID) override;
    HRESULT i_ModifyObject(const TM2ID& objectID, IM2ShapeList* shapes) override;
    HRESULT i_Undo() override;
    HRESULT i_BeginUpdate() override;
    HRESULT i_EndUpdate() override;

private:
    // What the last i_GetObjectData handed out; it stays valid until the next.
    // Deques, because the records point into their elements: growing a deque
    // or moving it whole never relocates an element.
    struct TObjectDataBuffer {
        std::deque<std::string> Texts;
        std::deque<std::vector<TM2Variant>> Cells;
        std::vector<TM2TableData> Tables;
    };
    TObjectDataBuffer FObjectData;
};
