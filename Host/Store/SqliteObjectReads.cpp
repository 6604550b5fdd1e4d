#include "Host/Store/SqliteObjectReads.h"

#include <algorithm>

namespace {

TBounds Ordered(const TBounds& r) {
    return {std::min(r.X1, r.X2), std::min(r.Y1, r.Y2), std::max(r.X1, r.X2), std::max(r.Y1, r.Y2)};
}

// Whether every object of the layer lies inside the rectangle. Where one does
// not, the search stops at the first it meets, which for a view of part of
// the layer is at once.
bool HoldsWholeLayer(TSqlDatabase& db, TKey layer, const TBounds& r) {
    TSqlStatement s = db.Prepare("SELECT EXISTS (SELECT 1 FROM " + BoundsTable(layer) +
                                 " WHERE x1 < ?1 OR y1 < ?2 OR x2 > ?3 OR y2 > ?4)");
    s.Bind(1, r.X1).Bind(2, r.Y1).Bind(3, r.X2).Bind(4, r.Y2);
    const bool outside = s.Step() && s.Int(0) != 0;
    s.Reset();
    return !outside;
}

// A rectangle that holds the whole layer reads it straight from the
// objects' table in key order: three times as fast as a list of keys from
// the index (the caller passes over the objects without a point, which the
// index would not have named).
std::string ObjectsQuery(TGisStore& store, const TObjectQuery& query, bool throughIndex) {
    std::string where = " WHERE o.layer = ?1";
    if (throughIndex)
        where += " AND o.object IN (SELECT object FROM " + BoundsTable(query.Layer) +
                 " WHERE x1 <= ?4 AND x2 >= ?2 AND y1 <= ?5 AND y2 >= ?3)";
    return ObjectRowsSelect(store, query) + where + " ORDER BY o.object";
}

} // namespace

std::unique_ptr<TStoreRows> ReadSqliteObjects(TGisStore& store, TSqlDatabase& db,
                                              const TObjectQuery& query) {
    const TBounds r = query.Bounds ? Ordered(*query.Bounds) : TBounds{};
    const bool throughIndex = query.Bounds && !HoldsWholeLayer(db, query.Layer, r);
    TSqlStatement s = db.Prepare(ObjectsQuery(store, query, throughIndex));
    s.Bind(1, query.Layer);
    if (throughIndex) s.Bind(2, r.X1).Bind(3, r.Y1).Bind(4, r.X2).Bind(5, r.Y2);
    return std::make_unique<TSqliteRows>(std::move(s));
}

std::optional<TBounds> SqliteLayerExtent(TSqlDatabase& db, TKey layer) {
    TSqlStatement s =
        db.Prepare("SELECT min(x1), min(y1), max(x2), max(y2) FROM " + BoundsTable(layer));
    if (!s.Step() || s.IsNull(0)) return std::nullopt;
    const TBounds extent{s.Real(0), s.Real(1), s.Real(2), s.Real(3)};
    s.Reset();
    return extent;
}

TKey SqliteLastObject(TSqlDatabase& db) {
    TSqlStatement s = db.Prepare("SELECT max(object) FROM terrim_objects");
    const TKey last = s.Step() && !s.IsNull(0) ? s.Int(0) : 0;
    s.Reset();
    return last;
}

TAddedObjects SqliteObjectsAddedAfter(TSqlDatabase& db, TKey last,
                                      const std::function<void(TKey)>& indexed) {
    TAddedObjects added;
    TSqlStatement layers =
        db.Prepare("SELECT layer, count(*) FROM terrim_objects WHERE object > ?1 GROUP BY layer");
    layers.Bind(1, last);
    std::vector<TKey> touched;
    while (layers.Step()) {
        touched.push_back(layers.Int(0));
        added.Count += layers.Int(1);
    }
    layers.Reset();
    for (const TKey layer : touched) {
        indexed(layer);
        TSqlStatement box = db.Prepare("SELECT min(x1), min(y1), max(x2), max(y2) FROM " +
                                       BoundsTable(layer) + " WHERE object > ?1");
        box.Bind(1, last);
        if (box.Step() && !box.IsNull(0))
            added.Extent =
                Union(added.Extent, TBounds{box.Real(0), box.Real(1), box.Real(2), box.Real(3)});
        box.Reset();
    }
    return added;
}
