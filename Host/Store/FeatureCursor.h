#pragma once
// The objects of one layer with the fields of some of its one-to-one tables,
// read in object order by one statement: what an export writes, without a
// query per object. Those whose bounds meet a rectangle when one is given
// (through the layer's spatial index), else every object, those without a
// point too.

#include "Host/Store/GisStore.h"

class TFeatureCursor {
public:
    // `tables` are one-to-one tables of the layer; their fields come in order.
    TFeatureCursor(TGisStore& store, TKey layer, const std::vector<TKey>& tables,
                   const std::optional<TBounds>& bounds);

    // Moves to the next object; false after the last. Raises EStoreError for
    // a damaged geometry blob.
    bool Next();
    TKey Object() const { return FObject; }
    const TStoredShapes& Shapes() const { return FShapes; }
    // The tables' fields in order; NULL where the object has no row.
    const std::vector<TSqlValue>& Values() const { return FValues; }

private:
    int FFields = 0;
    bool FBounded;
    std::unique_ptr<TStoreRows> FRows;
    TKey FObject = 0;
    TStoredShapes FShapes;
    std::vector<TSqlValue> FValues;
};
