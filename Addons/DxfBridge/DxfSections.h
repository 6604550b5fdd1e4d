#pragma once
// The sections of a DXF file and what they keep: header variables, symbol
// tables, the positions of block definitions and of the entities.

#include "Addons/DxfBridge/DxfLayers.h"
#include "Addons/DxfBridge/DxfReader.h"
#include "Addons/DxfBridge/DxfTables.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What the ENTITIES section asks of the file that reads it: the entity scan
// is the file's own pass, which the sections need not know.
class IDxfEntityScan {
public:
    // Scans the entities from the reader's group up to the section's ENDSEC;
    // the number of top-level entities it handled.
    virtual int64_t ScanEntities() = 0;
    virtual bool ScanStopped() const = 0;

protected:
    ~IDxfEntityScan() = default;
};

// A group list per name, found with case ignored (upper-cased keys).
using TDxfGroupListMap = std::map<std::string, std::unique_ptr<TDxfGroupList>>;

struct TDxfBlock {
    TDxfGroupList Header;
    TDxfPosition EntityPosition;
};

class TDxfSection {
public:
    virtual ~TDxfSection() = default;
    // From the group after the section name up to and past ENDSEC; false
    // when the file ended before ENDSEC.
    virtual bool Read(TDxfReader& reader, IDxfEntityScan& file);
    virtual void Clear() {}
};

class TDxfHeaderSection : public TDxfSection {
public:
    bool Read(TDxfReader& reader, IDxfEntityScan& file) override;
    void Clear() override { Items.clear(); }
    TDxfGroupListMap Items;

private:
    static void ReadVariables(TDxfReader& reader, TDxfGroupListMap& items);
};

class TDxfTablesSection : public TDxfSection {
public:
    TDxfTablesSection();
    bool Read(TDxfReader& reader, IDxfEntityScan& file) override;
    void Clear() override;
    TDxfTable& Table(const std::string& name);
    const TDxfTable* FindTable(const std::string& name) const;

private:
    void ReadTable(TDxfReader& reader);
    std::map<std::string, std::unique_ptr<TDxfTable>> FTables;
};

class TDxfBlocksSection : public TDxfSection {
public:
    bool Read(TDxfReader& reader, IDxfEntityScan& file) override;
    void Clear() override { Blocks.clear(); }
    std::map<std::string, std::unique_ptr<TDxfBlock>> Blocks; // upper-cased names
};

class TDxfEntitiesSection : public TDxfSection {
public:
    bool Read(TDxfReader& reader, IDxfEntityScan& file) override;
    void Clear() override;
    // Where the entities of the file read last start; Found: it has them.
    TDxfPosition EntitiesPosition;
    bool Found = false;
    int64_t EntityCount = 0;
    TDxfLayerRefList LayerRefs;
};
