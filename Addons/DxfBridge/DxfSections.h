#pragma once
// The sections of a DXF file and what they keep: header variables, symbol
// tables, the positions of block definitions and of the entities.

#include "Addons/DxfBridge/DxfLayers.h"
#include "Addons/DxfBridge/DxfReader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TDxfFile;

// A group list per name, found with case ignored (upper-cased keys).
using TDxfGroupListMap = std::map<std::string, std::unique_ptr<TDxfGroupList>>;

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

struct TDxfBlock {
    TDxfGroupList Header;
    TDxfPosition EntityPosition;
};

class TDxfSection {
public:
    virtual ~TDxfSection() = default;
    // From the group after the section name up to and past ENDSEC; false
    // when the file ended before ENDSEC.
    virtual bool Read(TDxfReader& reader, TDxfFile& file);
    virtual void Clear() {}
};

class TDxfHeaderSection : public TDxfSection {
public:
    bool Read(TDxfReader& reader, TDxfFile& file) override;
    void Clear() override { Items.clear(); }
    TDxfGroupListMap Items;

private:
    static void ReadVariables(TDxfReader& reader, TDxfGroupListMap& items);
};

class TDxfTablesSection : public TDxfSection {
public:
    TDxfTablesSection();
    bool Read(TDxfReader& reader, TDxfFile& file) override;
    void Clear() override;
    TDxfTable& Table(const std::string& name);
    const TDxfTable* FindTable(const std::string& name) const;

private:
    void ReadTable(TDxfReader& reader);
    std::map<std::string, std::unique_ptr<TDxfTable>> FTables;
};

class TDxfBlocksSection : public TDxfSection {
public:
    bool Read(TDxfReader& reader, TDxfFile& file) override;
    void Clear() override { Blocks.clear(); }
    std::map<std::string, std::unique_ptr<TDxfBlock>> Blocks; // upper-cased names
};

class TDxfEntitiesSection : public TDxfSection {
public:
    bool Read(TDxfReader& reader, TDxfFile& file) override;
    void Clear() override;
    // Where the entities of the file read last start; Found: it has them.
    TDxfPosition EntitiesPosition;
    bool Found = false;
    int64_t EntityCount = 0;
    TDxfLayerRefList LayerRefs;
};
