/*
 * Reads the sections of a DXF file from a TDxfReader. Each section's Read walks groups up to
 * ENDSEC and ends in TDxfSection::Read, which skips what is left and consumes ENDSEC. Header
 * variables are gathered per name, and may be read twice when the header names a code page other
 * than the one reading began in. Tables and blocks are keyed by DxfKey names and keep the first
 * definition of a name. The entities section records only where the entities start and leaves the
 * scan to the file through IDxfEntityScan.
 */
#include "Addons/DxfBridge/DxfSections.h"

#include <algorithm>

// ---------------------------------------------------------------- sections

bool TDxfSection::Read(TDxfReader& reader, IDxfEntityScan& /*file*/) {
    // Any groups still unread in the section are skipped; the result is whether an ENDSEC was
    // there to consume.
    reader.SkipToGroup(0, "ENDSEC");
    return reader.Consume(0, "ENDSEC");
}

// A variable starts at a group 9 naming it, and its groups run up to the next 9 or 0. Groups
// before the first 9 are skipped, and the loop stops at the 0 that ends the section.
void TDxfHeaderSection::ReadVariables(TDxfReader& reader, TDxfGroupListMap& items) {
    TDxfGroupList ignored;
    while (!reader.IsCode(0) && !reader.AtEof()) {
        if (!reader.IsCode(9)) {
            reader.Next();
            continue;
        }
        // A repeated name still has its groups read, into the scratch list, so the reader moves
        // past them.
        auto& slot = items[DxfKey(reader.Value())];
        // The first definition of a variable wins, as with table entries.
        TDxfGroupList* list = &ignored;
        if (!slot) {
            slot = std::make_unique<TDxfGroupList>();
            list = slot.get();
        }
        reader.Next();
        // The scratch list is shared by all repeats, so it is emptied before each read.
        list->Clear();
        list->ReadGroups(reader, {9, 0});
    }
}

bool TDxfHeaderSection::Read(TDxfReader& reader, IDxfEntityScan& file) {
    const TDxfPosition start = reader.GroupPosition();
    const TCodePage readIn = reader.Encoding().CodePage;
    TDxfGroupListMap own;
    ReadVariables(reader, own);
    const auto value = [&](const char* name, int32_t code) {
        const auto it = own.find(name);
        return it == own.end() ? std::string() : it->second->GetString(code, "");
    };
    // A missing $ACADVER (group 1) or $DWGCODEPAGE (group 3) gives an empty string here.
    reader.SetDrawingCodePage(value("$ACADVER", 1), value("$DWGCODEPAGE", 3));
    // The header's own texts are in the code page it names: a short second read.
    if (reader.Encoding().CodePage != readIn) {
        // Seeking back re-reads the same groups so that names and values are decoded in the new
        // code page.
        reader.SeekGroup(start);
        own.clear();
        ReadVariables(reader, own);
    }
    // std::map::merge moves only keys that Items lacks, so a variable defined by an earlier header
    // keeps its value.
    Items.merge(own); // what an earlier header defined stays
    return TDxfSection::Read(reader, file);
}

namespace {

// These tables always exist: the constructor makes them empty, and Clear empties them, while it
// erases every other table.
constexpr const char* kFixedTables[] = {"APPID",
                                        "DIMSTYLE",
                                        "LAYER",
                                        "LTYPE",
                                        "STYLE",
                                        "UCS",
                                        "VIEW",
                                        "VPORT",
                                        "BLOCK_RECORD",
                                        "$TERRIM_SHAPE_STYLE",
                                        "$TERRIM_MLINE_STYLE",
                                        "$TERRIM_HATCH_STYLE"};

bool IsFixedTable(const std::string& key) {
    return std::find(std::begin(kFixedTables), std::end(kFixedTables), key) !=
           std::end(kFixedTables);
}

} // namespace

TDxfTablesSection::TDxfTablesSection() {
    for (const char* name : kFixedTables)
        FTables.emplace(name, std::make_unique<TDxfTable>());
}

// A name seen for the first time gets a new empty table.
TDxfTable& TDxfTablesSection::Table(const std::string& name) {
    auto& slot = FTables[DxfKey(name)];
    if (!slot) slot = std::make_unique<TDxfTable>();
    return *slot;
}

const TDxfTable* TDxfTablesSection::FindTable(const std::string& name) const {
    // The name is looked up as given, without DxfKey, so it must already be in key form.
    const auto it = FTables.find(name);
    return it != FTables.end() ? it->second.get() : nullptr;
}

void TDxfTablesSection::Clear() {
    for (auto it = FTables.begin(); it != FTables.end();)
        if (IsFixedTable(it->first)) {
            it->second->Clear();
            ++it;
        } else {
            it = FTables.erase(it);
        }
}

bool TDxfTablesSection::Read(TDxfReader& reader, IDxfEntityScan& file) {
    while (!reader.IsGroup(0, "ENDSEC") && !reader.AtEof()) {
        if (reader.IsGroup(0, "TABLE"))
            ReadTable(reader);
        else
            reader.Next();
    }
    return TDxfSection::Read(reader, file);
}

// After TABLE, the header groups run up to the first entry's 0 group. A table without group 2 is
// filed under kDxfNoName. A table repeated under the same name adds its entries to the existing
// table.
void TDxfTablesSection::ReadTable(TDxfReader& reader) {
    reader.Next();
    TDxfGroupList header;
    header.ReadGroups(reader, {0});
    TDxfTable& table = Table(header.GetString(2, kDxfNoName));
    table.Header.Assign(&header);
    // A table cut before its ENDTAB must not swallow the sections after it.
    while (!reader.IsGroup(0, "ENDTAB") && !reader.IsGroup(0, "ENDSEC") && !reader.AtEof()) {
        reader.Next();
        // Next steps past the entry's 0 group, and then its groups are read up to the next 0.
        table.AddEntry().ReadGroups(reader, {0});
        table.IndexLast();
    }
    reader.Consume(0, "ENDTAB");
}

bool TDxfBlocksSection::Read(TDxfReader& reader, IDxfEntityScan& file) {
    while (!reader.IsGroup(0, "ENDSEC") && !reader.AtEof()) {
        if (!reader.IsGroup(0, "BLOCK")) {
            reader.Next();
            continue;
        }
        reader.Next();
        auto block = std::make_unique<TDxfBlock>();
        block->Header.ReadGroups(reader, {0});
        // Only the position of the block's entities is kept, so they can be read later by seeking;
        // the body itself is skipped up to ENDBLK.
        block->EntityPosition = reader.GroupPosition();
        reader.SkipToGroup(0, "ENDBLK");
        reader.Consume(0, "ENDBLK");
        auto& slot = Blocks[DxfKey(block->Header.GetString(2, kDxfNoName))];
        // Of two blocks with the same name, the first is kept and the later one is dropped.
        if (!slot) slot = std::move(block);
    }
    return TDxfSection::Read(reader, file);
}

void TDxfEntitiesSection::Clear() {
    EntitiesPosition = {};
    Found = false;
    EntityCount = 0;
    LayerRefs.Clear();
}

bool TDxfEntitiesSection::Read(TDxfReader& reader, IDxfEntityScan& file) {
    EntitiesPosition = reader.GroupPosition();
    Found = true;
    // The count adds up over several ENTITIES sections, while EntitiesPosition holds only the last
    // one.
    EntityCount += file.ScanEntities();
    // A stopped scan reads no further.
    return file.ScanStopped() || TDxfSection::Read(reader, file);
}
