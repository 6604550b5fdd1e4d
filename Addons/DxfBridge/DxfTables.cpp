/*
 * Entries are owned in the order they were added. The name index, keyed by the DxfKey of group 2,
 * is filled only by IndexLast, which keeps the first entry of a name.
 */
#include "Addons/DxfBridge/DxfTables.h"

TDxfGroupList* TDxfTable::FindEntry(const std::string& name) const {
    const auto it = FIndex.find(DxfKey(name));
    return it == FIndex.end() ? nullptr : it->second;
}

TDxfGroupList& TDxfTable::AddEntry() {
    FEntries.push_back(std::make_unique<TDxfGroupList>());
    return *FEntries.back();
}

void TDxfTable::IndexLast() {
    TDxfGroupList* entry = FEntries.back().get();
    FIndex.emplace(DxfKey(entry->GetString(2, kDxfNoName)), entry);
}

void TDxfTable::Clear() {
    Header.Clear();
    FIndex.clear();
    FEntries.clear();
}
