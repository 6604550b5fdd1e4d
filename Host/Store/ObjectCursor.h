#pragma once
// The objects of one layer whose bounds meet a rectangle, read one at a time
// in object order (the order they were added in, which is the order they are
// drawn in). A reader of a large layer holds one object's geometry at a time:
// the layer's spatial index answers which objects, and the database keeps
// only their keys while it walks them in order.
//
// The index keeps bounds rounded outward to floats, so an object lying just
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
    std::unique_ptr<TStoreRows> FRows;
    TKey FObject = 0;
    TStoredShapes FShapes;
};
