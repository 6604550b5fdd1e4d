#include "Host/Store/DeferredIndex.h"

#include <algorithm>
#include <unordered_map>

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
    FLog.push_back(
        {layer, object, box ? std::optional(TreeEntry(object, *box)) : std::nullopt});
}

void TDeferredIndex::RollBackTo(std::size_t mark) {
    if (mark < FLog.size()) FLog.resize(mark);
    std::erase_if(FLayers, [&](const auto& layer) { return layer.second >= mark; });
}

std::vector<TTreeEntry> TDeferredIndex::Entries(TKey layer) const {
    std::unordered_map<TKey, std::size_t> last;
    for (std::size_t i = 0; i < FLog.size(); ++i)
        if (FLog[i].Layer == layer) last[FLog[i].Object] = i;
    std::vector<TTreeEntry> entries;
    entries.reserve(last.size());
    for (const auto& [object, index] : last)
        if (FLog[index].Box) entries.push_back(*FLog[index].Box);
    return entries;
}

void TDeferredIndex::Forget(TKey layer) {
    std::erase_if(FLog, [&](const TLogEntry& e) { return e.Layer == layer; });
    FLayers.erase(layer);
}
