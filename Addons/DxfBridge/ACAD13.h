#pragma once
// The DXF reader: drawings in the text form of DXF (a group code line, then a
// value line; binary DXF is refused). Two layers:
//
// - Reading: the group reader, group lists that hold one DXF object each, and
//   the file model of sections, header variables, symbol tables and block
//   positions. Block contents are never held: a block is remembered by the file
//   position of its first entity and re-read at every insertion, so memory is
//   bounded by the header, the tables and the per-layer model whatever the size
//   of the drawing.
// - The drawing model: the scan pass builds, per DXF layer that top-level
//   entities use, the styles and attribute definitions the import dialog maps
//   onto host layers; the import pass turns each top-level entity into one
//   TDxfImportObject of contours and attribute values for a TDxfImportClient.
//   Both passes walk blocks the same way, so they meet the same entities in the
//   same order.
//
// Values are UTF-8 once read. Every byte-to-UTF-8 conversion of the file's text
// happens in TDxfReader::ConvertValue and DecodeText (through the reader's
// code page), so the encoding follows the file: the header, which a drawing
// puts before its tables and entities, sets it before the first name or text.
//
// The units, each named after what it holds; users include this header:
//   DxfGroups        groups, group lists, EDxfError
//   DxfReader        the group reader, ReadSequence, ReadEntities
//   DxfText          the drawing's code page, DecodeText
//   DxfPalette       the AutoCAD Color Index
//   DxfInsertStack   the levels of block insertion
//   DxfStyles        layer styles and the table entry refs behind them
//   DxfLayers        the per-layer model: styles, attribute definitions
//   DxfDate          dates and times in attribute values
//   DxfImportObject  what the import pass hands its client
//   DxfSections      HEADER, TABLES, BLOCKS and ENTITIES
//   DxfPasses        the scan and the import pass (inside TDxfFile)
//   ACAD13           TDxfFile, which ties them together
//
// Errors are EDxfError: a code line or a needed number that does not parse,
// with the line number of the offending group; binary DXF. A drawing cut short
// reads up to its end.

#include "Addons/DxfBridge/DxfGroups.h"
#include "Addons/DxfBridge/DxfImportObject.h"
#include "Addons/DxfBridge/DxfInsertStack.h"
#include "Addons/DxfBridge/DxfLayers.h"
#include "Addons/DxfBridge/DxfPalette.h"
#include "Addons/DxfBridge/DxfReader.h"
#include "Addons/DxfBridge/DxfSections.h"
#include "Addons/DxfBridge/DxfStyles.h"
#include "Addons/DxfBridge/DxfText.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Nesting and multiplication limits of block insertion: a hostile drawing may
// nest blocks without end or make a few blocks insert each other billions of
// times.
inline constexpr int kDxfMaxInsertDepth = 64;
inline constexpr int64_t kDxfMaxBlockEntities = 1000000; // per top-level entity

class TDxfFile {
public:
    TDxfFile();
    ~TDxfFile();
    TDxfFile(const TDxfFile&) = delete;
    TDxfFile& operator=(const TDxfFile&) = delete;

    void Clear();
    void ClearBlocks();
    void ClearHeader() { FHeader->Clear(); }
    // The scan pass over a whole file.
    void Read(TDxfReader& reader);
    // The import pass from the reader's group until (endCode, endValue), the
    // end of the file or the client's Terminated.
    void Import(TDxfReader& reader, int32_t endCode, TDxfImportClient& client,
                std::string_view endValue);

    const TDxfBlock* FindBlock(const std::string& name) const;
    const TDxfGroupList* HeaderVariable(const std::string& name) const;
    TDxfTable& Table(const std::string& name) { return FTables->Table(name); }
    const TDxfTable* FindTable(const std::string& name) const { return FTables->FindTable(name); }
    TDxfLayerRef& LayerRefFor(const TDxfGroupList& groups);
    const TDxfLayerRefList& LayerRefs() const { return FEntities->LayerRefs; }
    TDxfTableItemRefList& Refs(TDxfStyleKind kind) { return FRefs[size_t(kind)]; }
    const TDxfTableItemRefList& Refs(TDxfStyleKind kind) const { return FRefs[size_t(kind)]; }
    int64_t EntityCount() const { return FEntities->EntityCount; }
    const TDxfPosition& EntitiesPosition() const { return FEntities->EntitiesPosition; }
    // Messages about what the scan left out (the import reports to its client).
    const std::vector<std::string>& ScanWarnings() const { return FScanWarnings; }

    // Groups 10/20 of a header variable, (0, 0) without it.
    TDPoint HeaderPoint(const std::string& name) const;
    TDPoint UcsOrigin() const;
    // Gives the reader the code page the header names (the default without one).
    void ApplyEncoding(TDxfReader& reader) const;

    // From $EXTMIN/$EXTMAX and $LIMMIN/$LIMMAX as written (not normalised).
    TDRect Extents;
    TDRect Limits;

private:
    friend class TDxfEntitiesSection;
    struct TPass;
    struct TScanPass;
    struct TImportPass;

    // The entity scan of one top-level entity (called by the ENTITIES loop).
    bool ScanTopLevel(TDxfReader& reader, const std::string& type, int64_t line,
                      const TDxfGroupList& groups);
    static bool IsFixedSection(const std::string& name);
    TDxfSection& Section(const std::string& name);
    void SetRectangles();

    std::map<std::string, std::unique_ptr<TDxfSection>> FSections;
    TDxfHeaderSection* FHeader;
    TDxfTablesSection* FTables;
    TDxfBlocksSection* FBlocks;
    TDxfEntitiesSection* FEntities;
    std::array<TDxfTableItemRefList, kDxfStyleKindCount> FRefs;
    std::vector<std::string> FScanWarnings;
    TScanPass* FScan = nullptr; // during Read
    std::string FLastLayerName;
    TDxfLayerRef* FLastLayerRef = nullptr;
};
