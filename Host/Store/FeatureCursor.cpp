#include "Host/Store/FeatureCursor.h"

#include "Host/Store/ObjectCursor.h"

TFeatureCursor::TFeatureCursor(TGisStore& store, TKey layer, const std::vector<TKey>& tables,
                               const std::optional<TBounds>& bounds)
    : FBounded(bool(bounds)), FRows(store.ReadObjects({layer, bounds, tables})) {
    for (const TKey table : tables)
        FFields += static_cast<int>(store.Table(table).Fields.size());
}

bool TFeatureCursor::Next() {
    const TKey previous = FObject;
    do {
        do {
            if (!FRows->Step()) return false;
            FObject = std::get<std::int64_t>(FRows->Value(0));
            // A table another program filled may hold two rows of an object:
            // the first is taken.
        } while (FObject == previous);
        FShapes = DecodeObjectShapes(FObject, FRows->Value(1));
        // A read of the whole layer for a rectangle brings the objects
        // without a point too, whose bounds meet nothing.
    } while (FBounded && !ShapesBounds(FShapes));
    FValues.clear();
    for (int f = 0; f < FFields; ++f)
        FValues.push_back(FRows->Value(2 + f));
    return true;
}
