#pragma once
// The objects of one layer whose bounds meet a rectangle, read one at a time
// in object order (the order they were added in, which is the order they are
// drawn in). A reader of a large layer holds one object's geometry at a time:
// the layer's R*Tree answers which objects, and SQLite keeps only their keys
// while it walks them in order.
//
// The R*Tree keeps bounds rounded outward to floats, so an object lying just
// outside the rectangle may come too; a caller that draws clips it anyway.

#include "Host/Store/GisStore.h"

class TObjectCursor {
public:
    TObjectCursor(TGisStore& store, TKey layer, const TBounds& rect);

    // Moves to the next object; false after the last. Raises EStoreError for
    // a damaged geometry blob.
    bool Next();
    TKey Object() const { return FObject; }
    const TStoredShapes& Shapes() const { return FShapes; }

private:
    bool FWholeLayer = false; // the rectangle holds the layer: read it whole
    TSqlStatement FStatement;
    TKey FObject = 0;
    TStoredShapes FShapes;
};

// The box around the bounds of every object of the layer (as the R*Tree
// keeps them, rounded outward); nothing for a layer without geometry.
std::optional<TBounds> LayerExtent(TGisStore& store, TKey layer);

// The newest object of the store; 0 when it holds none. Objects are never
// given a key below it, so what a run adds comes after it.
TKey LastObject(TGisStore& store);

// The objects added after `last` (LastObject before a run): how many, and
// the box around their bounds (as LayerExtent); no box when none has geometry.
struct TAddedObjects {
    std::int64_t Count = 0;
    std::optional<TBounds> Extent;
};
TAddedObjects ObjectsAddedAfter(TGisStore& store, TKey last);
