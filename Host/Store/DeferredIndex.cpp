#include "Host/Store/DeferredIndex.h"

#include <algorithm>
#include <cstdint>

std::vector<TKey> TDeferredIndex::Layers() const {
    std::vector<TKey> layers;
    for (const auto& [layer, mark] : FLayers)
        layers.push_back(layer);
    return layers;
}

void TDeferredIndex::Defer(TKey layer) {
    FLayers.emplace(layer, FLog.size());
}

void TDeferredIndex::Put(TKey layer, TKey object, const std::optional<TBounds>& box) {
    FLog.push_back({layer, object, box ? std::optional(TreeEntry(object, *box)) : std::nullopt});
}

void TDeferredIndex::RollBackTo(std::size_t mark) {
    if (mark < FLog.size()) FLog.resize(mark);
    std::erase_if(FLayers, [&](const auto& layer) { return layer.second >= mark; });
}

// Sorting the log's positions by object keeps the memory of a layer of a
// million objects to one index each.
std::vector<TTreeEntry> TDeferredIndex::Entries(TKey layer) const {
    std::vector<std::uint32_t> positions;
    for (std::size_t i = 0; i < FLog.size(); ++i)
        if (FLog[i].Layer == layer) positions.push_back(std::uint32_t(i));
    std::stable_sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
        return FLog[a].Object < FLog[b].Object;
    });
    std::vector<TTreeEntry> entries;
    entries.reserve(positions.size());
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const bool last =
            k + 1 == positions.size() || FLog[positions[k + 1]].Object != FLog[positions[k]].Object;
        if (last && FLog[positions[k]].Box) entries.push_back(*FLog[positions[k]].Box);
    }
    return entries;
}

void TDeferredIndex::Forget(TKey layer) {
    std::erase_if(FLog, [&](const TLogEntry& e) { return e.Layer == layer; });
    FLayers.erase(layer);
}
