#include "Host/Store/ObjectCursor.h"

#include <algorithm>

namespace {

// The statement reads the layer's index table itself.
TGisStore& Indexed(TGisStore& store, TKey layer) {
    store.RequireIndex(layer);
    return store;
}

TBounds Ordered(const TBounds& r) {
    return {std::min(r.X1, r.X2), std::min(r.Y1, r.Y2), std::max(r.X1, r.X2), std::max(r.Y1, r.Y2)};
}

// Whether every object of the layer lies inside the rectangle. Where one does
// not, the search stops at the first it meets, which for a view of part of
// the layer is at once.
bool HoldsWholeLayer(TGisStore& store, TKey layer, const TBounds& r) {
    TSqlStatement s = Indexed(store, layer)
                          .Database()
                          .Prepare("SELECT EXISTS (SELECT 1 FROM " + BoundsTable(layer) +
                                   " WHERE x1 < ?1 OR y1 < ?2 OR x2 > ?3 OR y2 > ?4)");
    s.Bind(1, r.X1).Bind(2, r.Y1).Bind(3, r.X2).Bind(4, r.Y2);
    const bool outside = s.Step() && s.Int(0) != 0;
    s.Reset();
    return !outside;
}

// A rectangle that holds the whole layer reads it straight from the objects'
// table in key order: three times as fast as a list of keys from the index.
TSqlStatement CursorStatement(TGisStore& store, TKey layer, const TBounds& r, bool& wholeLayer) {
    TSqlDatabase& db = store.Database();
    wholeLayer = HoldsWholeLayer(store, layer, r);
    if (wholeLayer) {
        TSqlStatement s = db.Prepare(
            "SELECT object, shapes FROM terrim_objects WHERE layer = ?1 ORDER BY object");
        s.Bind(1, layer);
        return s;
    }
    TSqlStatement s = db.Prepare(
        "SELECT object, shapes FROM terrim_objects WHERE object IN (SELECT object FROM " +
        BoundsTable(layer) +
        " WHERE x1 <= ?3 AND x2 >= ?1 AND y1 <= ?4 AND y2 >= ?2) ORDER BY object");
    s.Bind(1, r.X1).Bind(2, r.Y1).Bind(3, r.X2).Bind(4, r.Y2);
    return s;
}

} // namespace

TObjectCursor::TObjectCursor(TGisStore& store, TKey layer, const TBounds& rect)
    : FStatement(CursorStatement(store, layer, Ordered(rect), FWholeLayer)) {}

bool TObjectCursor::Next() {
    do {
        if (!FStatement.Step()) return false;
        FObject = FStatement.Int(0);
        const std::vector<std::uint8_t> blob = FStatement.Blob(1);
        try {
            FShapes = DecodeShapes(blob.data(), blob.size());
        } catch (const Exception& e) {
            throw EStoreError("object " + FormatId(TIdKind::ikObject, FObject) + ": " + e.what());
        }
        // Read from the layer itself, an object without a point comes too;
        // the index, which holds bounds, knows none.
    } while (FWholeLayer && !ShapesBounds(FShapes));
    return true;
}

std::optional<TBounds> LayerExtent(TGisStore& store, TKey layer) {
    TSqlStatement s =
        Indexed(store, layer)
            .Database()
            .Prepare("SELECT min(x1), min(y1), max(x2), max(y2) FROM " + BoundsTable(layer));
    if (!s.Step() || s.IsNull(0)) return std::nullopt;
    const TBounds extent{s.Real(0), s.Real(1), s.Real(2), s.Real(3)};
    s.Reset();
    return extent;
}

TKey LastObject(TGisStore& store) {
    TSqlStatement s = store.Database().Prepare("SELECT max(object) FROM terrim_objects");
    const TKey last = s.Step() && !s.IsNull(0) ? s.Int(0) : 0;
    s.Reset();
    return last;
}

TAddedObjects ObjectsAddedAfter(TGisStore& store, TKey last) {
    TAddedObjects added;
    TSqlStatement layers = store.Database().Prepare(
        "SELECT layer, count(*) FROM terrim_objects WHERE object > ?1 GROUP BY layer");
    layers.Bind(1, last);
    std::vector<TKey> touched;
    while (layers.Step()) {
        touched.push_back(layers.Int(0));
        added.Count += layers.Int(1);
    }
    layers.Reset();
    for (const TKey layer : touched) {
        TSqlStatement box = Indexed(store, layer).Database().Prepare(
            "SELECT min(x1), min(y1), max(x2), max(y2) FROM " + BoundsTable(layer) +
            " WHERE object > ?1");
        box.Bind(1, last);
        if (box.Step() && !box.IsNull(0))
            added.Extent = Union(added.Extent, TBounds{box.Real(0), box.Real(1), box.Real(2),
                                                       box.Real(3)});
        box.Reset();
    }
    return added;
}
