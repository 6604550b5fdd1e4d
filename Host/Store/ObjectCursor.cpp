#include "Host/Store/ObjectCursor.h"

TStoredShapes DecodeObjectShapes(TKey object, const TSqlValue& value) {
    try {
        const auto* blob = std::get_if<std::vector<std::uint8_t>>(&value);
        if (!blob) throw Exception("its shapes are not a blob");
        return DecodeShapes(blob->data(), blob->size());
    } catch (const Exception& e) {
        throw EStoreError("object " + FormatId(TIdKind::ikObject, object) + ": " + e.what());
    }
}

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
