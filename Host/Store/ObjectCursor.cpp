#include "Host/Store/ObjectCursor.h"

#include <algorithm>

namespace {

// The statement reads the layer's index table itself.
TGisStore& Indexed(TGisStore& store, TKey layer) {
    store.RequireIndex(layer);
    return store;
}

} // namespace

TObjectCursor::TObjectCursor(TGisStore& store, TKey layer, const TBounds& rect)
    : FStatement(
          Indexed(store, layer)
              .Database()
              .Prepare(
                  "SELECT object, shapes FROM terrim_objects WHERE object IN (SELECT object FROM " +
                  BoundsTable(layer) +
                  " WHERE x1 <= ?3 AND x2 >= ?1 AND y1 <= ?4 AND y2 >= ?2) ORDER BY object")) {
    FStatement.Bind(1, std::min(rect.X1, rect.X2))
        .Bind(2, std::min(rect.Y1, rect.Y2))
        .Bind(3, std::max(rect.X1, rect.X2))
        .Bind(4, std::max(rect.Y1, rect.Y2));
}

bool TObjectCursor::Next() {
    if (!FStatement.Step()) return false;
    FObject = FStatement.Int(0);
    const std::vector<std::uint8_t> blob = FStatement.Blob(1);
    try {
        FShapes = DecodeShapes(blob.data(), blob.size());
    } catch (const Exception& e) {
        throw EStoreError("object " + FormatId(TIdKind::ikObject, FObject) + ": " + e.what());
    }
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
