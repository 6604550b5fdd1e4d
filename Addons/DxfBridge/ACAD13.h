#pragma once
// The DXF reader: drawings in the text form of DXF (a group code line, then a
// value line; binary DXF is refused). Two layers:
//
// - Reading: the group reader, group lists that hold one DXF object each, and
//   the file model of sections, header variables, symbol tables and block
//   positions. A block is remembered by the file position of its first entity;
//   each pass reads a block's entities once, at its first insertion, and
//   walks them from memory at every later one. So memory holds the header, the
//   tables, the per-layer model and the blocks the drawing inserts, never
//   its top-level entities; and a pass expands at most a budget of block
//   entities that grows with the file (kDxfBlockEntityFloor).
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
//   DxfReader        the group reader, ReadSequence
//   DxfText          the drawing's code page, DecodeText
//   DxfPalette       the AutoCAD Color Index
//   DxfInsertStack   the levels of block insertion
//   DxfStyles        layer styles and the table entry refs behind them
//   DxfLayers        the per-layer model: styles, attribute definitions
//   DxfDate          dates and times in attribute values
//   DxfImportObject  what the import pass hands its client
//   DxfCurves        ellipses and splines as chains of arcs (biarcs)
//   DxfHatch         the boundary paths of a HATCH
//   DxfTables        symbol tables and their entries
//   DxfSections      HEADER, TABLES, BLOCKS and ENTITIES
//   DxfPasses        the scan and the import pass (inside TDxfFile)
//   ACAD13           TDxfFile, which ties them together
//
// Errors are EDxfError: a code line or a needed number that does not parse,
// with the line number of the offending group; binary DXF; a file without a
// section (an empty one) is no DXF. A drawing cut short reads up to its end
// and says so in a warning naming the file and the line; the entity the end
// cut is incomplete and left out of both passes.

#include "Addons/DxfBridge/DxfCurves.h"
#include "Addons/DxfBridge/DxfGroups.h"
#include "Addons/DxfBridge/DxfHatch.h"
#include "Addons/DxfBridge/DxfImportObject.h"
#include "Addons/DxfBridge/DxfInsertStack.h"
#include "Addons/DxfBridge/DxfLayers.h"
#include "Addons/DxfBridge/DxfPalette.h"
#include "Addons/DxfBridge/DxfReader.h"
#include "Addons/DxfBridge/DxfSections.h"
#include "Addons/DxfBridge/DxfStyles.h"
#include "Addons/DxfBridge/DxfText.h"
#include "TmLib/Progress.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Limits of block insertion: a hostile drawing may nest blocks without end,
// or make blocks insert each other twice per level, so that a file of a
// kilobyte asks for millions of entities.
inline constexpr int kDxfMaxInsertDepth = 64;
// The block entities one pass over a file may expand, all its INSERTs
// together: the floor plus so many per byte of the file. Real drawings
// expand well under one entity per byte: an INSERT takes some hundred bytes
// and a symbol block tens of entities; even ten thousand INSERTs of a block
// of a thousand entities (a file of about 1.6 MB) make six per byte. The
// floor lets a small drawing nest blocks (a sheet frame, a symbol array).
// So the time of a pass grows with the size of the file, not with 2^nesting:
// a 1 kB drawing of blocks inserting each other twice stops after some
// hundred thousand entities instead of running for minutes.
inline constexpr int64_t kDxfBlockEntityFloor = 100000;
inline constexpr int64_t kDxfBlockEntitiesPerByte = 8;

class TDxfFile final : public IDxfStyleSources, private IDxfEntityScan {
public:
    TDxfFile();
    ~TDxfFile();
    TDxfFile(const TDxfFile&) = delete;
    TDxfFile& operator=(const TDxfFile&) = delete;

    void Clear();
    void ClearBlocks();
    void ClearHeader() { FHeader->Clear(); }
    // The passes report the bytes of the file read to `progress` and poll its
    // stop before each top-level entity and each block entity they expand. A
    // stopped pass ends there, keeping what it read before (the import hands
    // over no part of the entity it was in); both then return false.
    //
    // The scan pass over a whole file.
    bool Read(TDxfReader& reader, TProgress* progress = nullptr);
    // The import pass from the reader's group until (endCode, endValue) or the
    // end of the file; nothing when the file read last has no ENTITIES
    // section. Curves without a contour command of their own
    // (ellipses, splines, arcs under unequal scales) become arcs within
    // `tolerance` drawing units of the true curve. The client hears of every
    // top-level entity left out and why, each entity of a block once, and of
    // the end of the file missing.
    bool Import(TDxfReader& reader, int32_t endCode, TDxfImportClient& client,
                std::string_view endValue, TProgress* progress = nullptr,
                double tolerance = kDxfCurveTolerance);

    const TDxfBlock* FindBlock(const std::string& name) const;
    const TDxfGroupList* HeaderVariable(const std::string& name) const;
    TDxfTable& Table(const std::string& name) override { return FTables->Table(name); }
    const TDxfTable* FindTable(const std::string& name) const { return FTables->FindTable(name); }
    TDxfLayerRef& LayerRefFor(const TDxfGroupList& groups);
    const TDxfLayerRefList& LayerRefs() const { return FEntities->LayerRefs; }
    TDxfLayerRefList& LayerRefs() { return FEntities->LayerRefs; }
    TDxfTableItemRefList& Refs(TDxfStyleKind kind) override { return FRefs[size_t(kind)]; }
    const TDxfTableItemRefList& Refs(TDxfStyleKind kind) const { return FRefs[size_t(kind)]; }
    int64_t EntityCount() const { return FEntities->EntityCount; }
    const TDxfPosition& EntitiesPosition() const { return FEntities->EntitiesPosition; }
    // Messages about what the scan left out (the import reports to its client).
    const std::vector<std::string>& ScanWarnings() const { return FScanWarnings; }
    // The handled top-level entities of the run by type, in type order.
    const std::map<std::string, int64_t>& EntityCounts() const { return FEntityCounts; }

    // Groups 10/20 of a header variable, (0, 0) without it.
    TDPoint HeaderPoint(const std::string& name) const;
    TDPoint UcsOrigin() const;
    // Gives the reader the code page the header names (the default without one).
    void ApplyEncoding(TDxfReader& reader) const;

    // From $EXTMIN/$EXTMAX and $LIMMIN/$LIMMAX as written (not normalised).
    TDRect Extents;
    TDRect Limits;
    // Whether the header sets the extents: both variables present and no
    // coordinate at the "unset" value drawing programs write (1e20).
    bool ExtentsSet = false;
    // The bounds of the points the scanned entities give (groups 10 to 18
    // with 20 to 28, through their block insertions; curves by their defining
    // points only); none when no entity gives a point.
    std::optional<TDRect> EntityBounds;

private:
    struct TPass;
    struct TScanPass;
    struct TImportPass;

    // The entity scan of the ENTITIES section up to its ENDSEC; the number of
    // top-level entities it handled.
    int64_t ScanEntities() override;
    bool ScanStopped() const override;
    // The sections up to EOF or the end of the file, which one cut short ends.
    void ReadSections(TDxfReader& reader, TScanPass& scan);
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
    // What the file read last lacks at its end (empty: nothing), for the import.
    std::string FTruncation;
    std::map<std::string, int64_t> FEntityCounts;
    TScanPass* FScan = nullptr; // during Read
    std::string FLastLayerName;
    TDxfLayerRef* FLastLayerRef = nullptr;
};
