#pragma once
// The spatial indexes of a store's layers: one R*Tree per layer
// (BoundsTable), holding each object's bounds rounded outward to floats. A
// batch that fills a layer from empty leaves its tree for later and keeps the
// boxes in memory (DeferredIndex.h); the tree is then built in one pass
// (RTreeLoader.h). Every call writes inside the caller's transaction; the
// caller tells how it ended (Built, RollBackTo).

#include "Host/Store/DeferredIndex.h"
#include "Host/Store/Sqlite.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TSpatialIndex {
public:
    // The connection outlives this object.
    explicit TSpatialIndex(TSqlDatabase& db) : FDb(db) {}

    bool IsDeferred(TKey layer) const { return FDeferred.IsDeferred(layer); }
    std::vector<TKey> DeferredLayers() const { return FDeferred.Layers(); }

    // The object's box from now on; nothing: it has none (deleted, or no point).
    void Store(TKey object, TKey layer, const std::optional<TBounds>& bounds);
    // A layer whose tree is empty is left for a build in one pass, with a
    // marker in the database for a process that dies before the build.
    void DeferIfEmpty(TKey layer);
    // Fills the layer's tree from the boxes kept in memory, or, after a
    // process died with the tree unbuilt, from the objects themselves; and
    // takes the marker away.
    void Build(TKey layer, bool fromObjects);
    // The build is committed: the boxes kept in memory go.
    void Built(TKey layer) { FDeferred.Forget(layer); }
    // The layers a process that died left marked.
    std::vector<TKey> MarkedLayers();

    // What a write will roll back to: taken as it opens.
    std::size_t Mark() const { return FDeferred.Mark(); }
    // The write is rolled back: its boxes go, and what is known of the trees
    // is asked again.
    void RollBackTo(std::size_t mark) noexcept;

    // The exact bounds of an object, asked of the caller for a box that the
    // rounding of the tree leaves in doubt.
    using TExactBounds = std::function<std::optional<TBounds>(TKey object)>;
    // Objects of the layer whose bounds meet the rectangle (lie inside it when
    // onlyEnclosed), in key order. The boxes still in memory when the layer's
    // tree is left for later.
    std::vector<TKey> Find(TKey layer, const TBounds& rect, bool onlyEnclosed,
                           const TExactBounds& exactBounds);

    // The tree is sound, every object with a point has its box, and the tree
    // holds nothing else; one line per problem.
    void Check(TKey layer, std::vector<std::string>& problems);

private:
    bool TreeIsEmpty(TKey layer);

    TSqlDatabase& FDb;
    TDeferredIndex FDeferred;
    std::map<TKey, TSqlStatement> FInsertBounds; // by layer
    std::set<TKey> FFilledTrees;                 // layers whose tree holds boxes
};
