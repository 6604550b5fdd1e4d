#pragma once
// The host's map objects seen through a spy: every call goes on to the real
// host, the objects and rows written in each outermost update bracket (one
// transaction) are counted, and the host can be made to refuse the rows of
// chosen objects (the n-th SetObjectData calls, counting from 1).

#include "Host/Model/tests/MapObjectsForwarder.h"

#include <set>
#include <vector>

class TObjectsSpy : public TMapObjectsForwarder {
public:
    using TMapObjectsForwarder::TMapObjectsForwarder;

    std::set<int> RefusedRows;
    int RowCalls = 0;
    // Objects created and rows written inside each outermost bracket, in order.
    std::vector<int> Brackets;
    std::vector<int> RowsInBrackets;

    HRESULT i_AddObject(const TM2ID& layer, IM2ShapeList* shapes, TM2ID* id) override {
        if (FDepth > 0) ++Brackets.back();
        return TMapObjectsForwarder::i_AddObject(layer, shapes, id);
    }
    HRESULT i_SetObjectData(const TM2ID& id, BOOL replace, const TM2ObjectData& data) override {
        if (RefusedRows.count(++RowCalls)) return E_FAIL;
        if (FDepth > 0) ++RowsInBrackets.back();
        return TMapObjectsForwarder::i_SetObjectData(id, replace, data);
    }
    HRESULT i_BeginUpdate() override {
        if (FDepth++ == 0) {
            Brackets.push_back(0);
            RowsInBrackets.push_back(0);
        }
        return TMapObjectsForwarder::i_BeginUpdate();
    }
    HRESULT i_EndUpdate() override {
        --FDepth;
        return TMapObjectsForwarder::i_EndUpdate();
    }

private:
    int FDepth = 0;
};
