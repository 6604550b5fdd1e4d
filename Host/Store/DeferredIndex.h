#pragma once
// The index boxes of layers whose spatial index is left empty while a batch
// fills them and built in one pass afterwards (see RTreeLoader.h): a log of
// what each write made of an object's box, in order, so that a write rolled
// back takes its entries back with it (RollBackTo a mark taken before it).
//
// The log lives in memory. The database keeps a marker per deferred layer,
// written in the same transaction as its first objects, so that a process
// that dies before the build leaves a sign to rebuild from on the next open.

#include "Host/Store/RTreeLoader.h"
#include "Host/Store/StoreIds.h"

#include <map>
#include <optional>
#include <vector>

class TDeferredIndex {
public:
    bool IsDeferred(TKey layer) const { return FLayers.contains(layer); }
    bool Empty() const { return FLayers.empty(); }
    std::vector<TKey> Layers() const;

    void Defer(TKey layer);
    // The object's box from now on; nothing: it has none (deleted, or no point).
    void Put(TKey layer, TKey object, const std::optional<TBounds>& box);

    std::size_t Mark() const { return FLog.size(); }
    // Forgets what was put and deferred after the mark.
    void RollBackTo(std::size_t mark);

    // The last box of every object of the layer that has one.
    std::vector<TTreeEntry> Entries(TKey layer) const;
    // The layer's index is built: its entries go. Only with no mark held.
    void Forget(TKey layer);

private:
    struct TLogEntry {
        TKey Layer;
        TKey Object;
        std::optional<TTreeEntry> Box;
    };
    std::vector<TLogEntry> FLog;
    std::map<TKey, std::size_t> FLayers; // deferred layer, log size when deferred
};
