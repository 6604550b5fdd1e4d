#pragma once
// A symbol table of a DXF file (LAYER, LTYPE, STYLE ...): its header and its
// entries, found by name with case ignored. The TABLES section fills the
// tables; the layer styles and the insert stack read them.

#include "Addons/DxfBridge/DxfGroups.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TDxfTable {
public:
    TDxfGroupList* FindEntry(const std::string& name) const;
    // Appends an entry; the index keeps the first entry of a name.
    TDxfGroupList& AddEntry();
    void IndexLast();
    void Clear();
    int EntryCount() const { return int(FEntries.size()); }
    const TDxfGroupList& Entry(int index) const { return *FEntries[size_t(index)]; }

    TDxfGroupList Header;

private:
    std::vector<std::unique_ptr<TDxfGroupList>> FEntries;
    std::unordered_map<std::string, TDxfGroupList*> FIndex;
};
