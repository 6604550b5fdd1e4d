#pragma once
// The host's map objects seen through a spy: every call goes on to the real
// host, the update brackets are counted, and the host can be made to refuse
// the rows of chosen objects (the n-th SetObjectData calls, counting from 1).

#include "Host/Model/tests/MapObjectsForwarder.h"

#include <set>
#include <vector>

class TObjectsSpy : public TMapObjectsForwarder {
public:
    using TMapObjectsForwarder::TMapObjectsForwarder;

    std::set<int> RefusedRows;
    int RowCalls = 0;
    // Objects created inside each bracket, in bracket order.
    std::vector<int> Brackets;

    HRESULT i_AddObject(const TM2ID& layer, IM2ShapeList* shapes, TM2ID* id) override {
        if (FOpen) ++Brackets.back();
        return TMapObjectsForwarder::i_AddObject(layer, shapes, id);
    }
    HRESULT i_SetObjectData(const TM2ID& id, BOOL replace, const TM2ObjectData& data) override {
        if (RefusedRows.count(++RowCalls)) return E_FAIL;
        return TMapObjectsForwarder::i_SetObjectData(id, replace, data);
    }
    HRESULT i_BeginUpdate() override {
        FOpen = true;
        Brackets.push_back(0);
        return TMapObjectsForwarder::i_BeginUpdate();
    }
    HRESULT i_EndUpdate() override {
        FOpen = false;
        return TMapObjectsForwarder::i_EndUpdate();
    }

private:
    bool FOpen = false;
};
