/*
 * Keeps one R*Tree of object boxes per layer and answers rectangle queries on it. Store writes a
 * box into the tree, or into memory while the layer is deferred. DeferIfEmpty defers a layer whose
 * tree is empty and marks it in terrim_meta; Build later loads the boxes in one pass and removes
 * the mark. Find filters on the stored boxes and asks the caller for exact bounds only when
 * rounding leaves the answer open.
 */
#include "Host/Store/SpatialIndex.h"

#include "Host/Store/StoreSchema.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

bool Meets(const TBounds& box, const TBounds& rect) {
    return box.X1 <= rect.X2 && box.X2 >= rect.X1 && box.Y1 <= rect.Y2 && box.Y2 >= rect.Y1;
}

bool Inside(const TBounds& box, const TBounds& rect) {
    return box.X1 >= rect.X1 && box.X2 <= rect.X2 && box.Y1 >= rect.Y1 && box.Y2 <= rect.Y2;
}

// The tree keeps 32-bit floats, rounding each low side down and each high
// side up by at most two units in the last place. From a box read from the
// tree an exact side is therefore known to lie within that margin, and most
// questions are answered without reading the object; the rest are "maybe".
enum class TAnswer { anNo, anYes, anMaybe };

double TreeMargin(double side) {
    // The 2^-126 term keeps the margin above zero when the side is 0; for a side of 1024 the
    // margin is 2^-11 plus that term.
    return std::fabs(side) * 0x1p-21 + 0x1p-126;
}

// Is a value known to lie in [low, high] at most `limit`?
TAnswer AtMost(double low, double high, double limit) {
    // For example, [10, 10.0000048] against limit 10.0001 is yes, and against limit 10.000001 is
    // maybe.
    if (high <= limit) return TAnswer::anYes;
    if (low > limit) return TAnswer::anNo;
    return TAnswer::anMaybe;
}

TAnswer AtLeast(double low, double high, double limit) {
    return AtMost(-high, -low, -limit);
}

TAnswer All(std::initializer_list<TAnswer> answers) {
    TAnswer all = TAnswer::anYes;
    for (const TAnswer a : answers) {
        if (a == TAnswer::anNo) return TAnswer::anNo;
        if (a == TAnswer::anMaybe) all = TAnswer::anMaybe;
    }
    return all;
}

TAnswer TreeBoxMeets(const TBounds& t, const TBounds& r) {
    // A stored low side was rounded down, so the exact side lies in [t.X1, t.X1 + margin]. A
    // stored high side was rounded up, so the exact side lies in [t.X2 - margin, t.X2].
    return All({AtMost(t.X1, t.X1 + TreeMargin(t.X1), r.X2),
                AtLeast(t.X2 - TreeMargin(t.X2), t.X2, r.X1),
                AtMost(t.Y1, t.Y1 + TreeMargin(t.Y1), r.Y2),
                AtLeast(t.Y2 - TreeMargin(t.Y2), t.Y2, r.Y1)});
}

TAnswer TreeBoxInside(const TBounds& t, const TBounds& r) {
    return All({AtLeast(t.X1, t.X1 + TreeMargin(t.X1), r.X1),
                AtMost(t.X2 - TreeMargin(t.X2), t.X2, r.X2),
                AtLeast(t.Y1, t.Y1 + TreeMargin(t.Y1), r.Y1),
                AtMost(t.Y2 - TreeMargin(t.Y2), t.Y2, r.Y2)});
}

TBounds Normalised(const TBounds& r) {
    // TBounds is built here as X1, Y1, X2, Y2, so a rectangle given by reversed corners becomes
    // low and high sides.
    return {std::min(r.X1, r.X2), std::min(r.Y1, r.Y2), std::max(r.X1, r.X2), std::max(r.Y1, r.Y2)};
}

std::string PendingIndexKey(TKey layer) {
    return "index_pending:" + std::to_string(layer);
}

// The exact bounds of an object's stored shapes.
std::optional<TBounds> BlobBounds(const std::vector<std::uint8_t>& blob) {
    return ShapesBounds(DecodeShapes(blob.data(), blob.size()));
}

} // namespace

void TSpatialIndex::Store(TKey object, TKey layer, const std::optional<TBounds>& bounds) {
    // A deferred layer's tree is left untouched: the box, or its absence, goes to the boxes in
    // memory.
    if (FDeferred.IsDeferred(layer)) {
        FDeferred.Put(layer, object, bounds);
        return;
    }
    if (!bounds) {
        FDb.Prepare("DELETE FROM " + BoundsTable(layer) + " WHERE object = ?1")
            .Bind(1, object)
            .Run();
        return;
    }
    // The insert statement is prepared once per layer and kept; RollBackTo clears these.
    auto statement = FInsertBounds.find(layer);
    if (statement == FInsertBounds.end())
        statement = FInsertBounds
                        .emplace(layer, FDb.Prepare("INSERT OR REPLACE INTO " + BoundsTable(layer) +
                                                    " VALUES (?1, ?2, ?3, ?4, ?5)"))
                        .first;
    statement->second.Bind(1, object)
        .Bind(2, bounds->X1)
        .Bind(3, bounds->X2)
        .Bind(4, bounds->Y1)
        .Bind(5, bounds->Y2)
        .Run();
}

bool TSpatialIndex::TreeIsEmpty(TKey layer) {
    // Only a filled tree is remembered. An empty answer is asked again each time, since later
    // stores can fill the tree.
    if (FFilledTrees.contains(layer)) return false;
    const bool empty =
        !FDb.QueryValue("SELECT 1 FROM " + BoundsTable(layer) + " LIMIT 1").has_value();
    if (!empty) FFilledTrees.insert(layer);
    return empty;
}

void TSpatialIndex::DeferIfEmpty(TKey layer) {
    if (FDeferred.IsDeferred(layer) || !TreeIsEmpty(layer)) return;
    // The marker is written before the layer is deferred in memory, so a process that dies before
    // Build leaves the layer listed by MarkedLayers.
    FDb.Prepare("INSERT OR REPLACE INTO terrim_meta (key, value) VALUES (?1, 1)")
        .Bind(1, PendingIndexKey(layer))
        .Run();
    FDeferred.Defer(layer);
}

void TSpatialIndex::Build(TKey layer, bool fromObjects) {
    std::vector<TTreeEntry> entries;
    if (fromObjects) {
        // LoadRTree needs an empty tree, so the old tree is cleared first. Objects whose shapes
        // yield no bounds get no entry.
        ClearRTree(FDb, BoundsTable(layer));
        TSqlStatement objects =
            FDb.Prepare("SELECT object, shapes FROM terrim_objects WHERE layer = ?1");
        objects.Bind(1, layer);
        while (objects.Step())
            if (const std::optional<TBounds> box = BlobBounds(objects.Blob(1)))
                entries.push_back(TreeEntry(objects.Int(0), *box));
    } else {
        entries = FDeferred.Entries(layer);
    }
    LoadRTree(FDb, BoundsTable(layer), std::move(entries));
    FDb.Prepare("DELETE FROM terrim_meta WHERE key = ?1").Bind(1, PendingIndexKey(layer)).Run();
}

std::vector<TKey> TSpatialIndex::MarkedLayers() {
    TSqlStatement pending =
        FDb.Prepare("SELECT substr(key, 15) FROM terrim_meta WHERE key LIKE 'index_pending:%'");
    std::vector<TKey> layers;
    while (pending.Step())
        layers.push_back(std::stoll(pending.Text(0)));
    return layers;
}

void TSpatialIndex::RollBackTo(std::size_t mark) noexcept {
    // A rolled-back write may have changed the layer's tree, so the cached statements and the set
    // of filled trees are dropped and asked again.
    FInsertBounds.clear();
    FFilledTrees.clear();
    FDeferred.RollBackTo(mark);
}

std::vector<TKey> TSpatialIndex::Find(TKey layer, const TBounds& rect, bool onlyEnclosed,
                                      const TExactBounds& exactBounds) {
    const TBounds r = Normalised(rect);
    std::vector<TKey> found;
    const auto consider = [&](TKey object, const TBounds& box) {
        TAnswer answer = onlyEnclosed ? TreeBoxInside(box, r) : TreeBoxMeets(box, r);
        // A doubtful box is settled by the exact bounds; an object with none is left out.
        if (answer == TAnswer::anMaybe) {
            const std::optional<TBounds> exact = exactBounds(object);
            answer = exact && (onlyEnclosed ? Inside(*exact, r) : Meets(*exact, r)) ? TAnswer::anYes
                                                                                    : TAnswer::anNo;
        }
        if (answer == TAnswer::anYes) found.push_back(object);
    };
    if (FDeferred.IsDeferred(layer)) {
        // Inside a write: the boxes are still only in memory.
        for (const TTreeEntry& e : FDeferred.Entries(layer))
            consider(e.Id, {e.X1, e.Y1, e.X2, e.Y2});
    } else {
        // The stored box holds the exact one, so this coarse test drops no object that meets the
        // rectangle. Enclosed objects meet it too, so the same test serves both modes.
        TSqlStatement s = FDb.Prepare("SELECT object, x1, y1, x2, y2 FROM " + BoundsTable(layer) +
                                      " WHERE x1 <= ?3 AND x2 >= ?1 AND y1 <= ?4 AND y2 >= ?2");
        s.Bind(1, r.X1).Bind(2, r.Y1).Bind(3, r.X2).Bind(4, r.Y2);
        while (s.Step())
            consider(s.Int(0), {s.Real(1), s.Real(2), s.Real(3), s.Real(4)});
    }
    // Neither the memory entries nor the tree rows come in key order, so the result is sorted.
    std::sort(found.begin(), found.end());
    return found;
}

// The layer's index and its objects agree: the tree is sound, every object
// with a point has its box (rounded outward, so it holds the exact one) and
// the tree holds nothing else.
void TSpatialIndex::Check(TKey layer, std::vector<std::string>& problems) {
    const std::string table = BoundsTable(layer);
    const std::string where = "spatial index of layer " + FormatId(TIdKind::ikLayer, layer) + ": ";
    if (!FDb.TableExists(table)) return; // reported when the store is opened
    TSqlStatement tree = FDb.Prepare("SELECT rtreecheck(?1)");
    // rtreecheck returns ok or a description of the fault; Reset lets go of the statement before
    // the next query.
    tree.Bind(1, table).Step();
    if (tree.Text(0) != "ok") problems.push_back(where + tree.Text(0));
    tree.Reset();
    TSqlStatement boxes = FDb.Prepare(
        "SELECT o.object, o.shapes, b.x1, b.y1, b.x2, b.y2 FROM terrim_objects o LEFT JOIN " +
        table + " b ON b.object = o.object WHERE o.layer = ?1 ORDER BY o.object");
    boxes.Bind(1, layer);
    while (boxes.Step()) {
        const std::string object = FormatId(TIdKind::ikObject, boxes.Int(0));
        std::optional<TBounds> exact;
        try {
            exact = BlobBounds(boxes.Blob(1));
        } catch (const Exception&) {
            continue; // reported with the object
        }
        if (boxes.IsNull(2)) {
            if (exact) problems.push_back(where + "object " + object + " is missing");
        } else if (!exact) {
            problems.push_back(where + "object " + object + " has a box but no point");
        } else if (!Inside(*exact, {boxes.Real(2), boxes.Real(3), boxes.Real(4), boxes.Real(5)})) {
            problems.push_back(where + "the box of object " + object + " does not hold it");
        }
    }
    // Strays are tree rows whose object is gone or belongs to another layer.
    TSqlStatement strays = FDb.Prepare("SELECT b.object FROM " + table +
                                       " b LEFT JOIN terrim_objects o ON o.object = b.object"
                                       " WHERE o.object IS NULL OR o.layer <> ?1");
    strays.Bind(1, layer);
    while (strays.Step())
        problems.push_back(where + "it holds " + FormatId(TIdKind::ikObject, strays.Int(0)) +
                           ", which is not an object of the layer");
}
