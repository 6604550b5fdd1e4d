#include "Host/Store/ObjectCursor.h"

TObjectCursor::TObjectCursor(TGisStore& store, TKey layer, const TBounds& rect)
    : FRows(store.ReadObjects({layer, rect, {}})) {}

bool TObjectCursor::Next() {
    do {
        if (!FRows->Step()) return false;
        FObject = std::get<std::int64_t>(FRows->Value(0));
        FShapes = DecodeObjectShapes(FObject, FRows->Value(1));
        // A read of the whole layer brings the objects without a point too,
        // whose bounds meet nothing.
    } while (!ShapesBounds(FShapes));
    return true;
}
