#pragma once
// The two passes over the entities of a drawing, private to TDxfFile: the
// scan, which builds the per-layer model, and the import, which turns each
// top-level entity into contours. Both walk inserted blocks the same way, so
// they meet the same entities in the same order.

#include "Addons/DxfBridge/ACAD13.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A polyline vertex as the import draws it.
struct TVertex {
    TDPoint Point; // in the drawing
    double Bulge = 0;
    bool Flipped = false; // went through a (0, 0, -1) OCS
    TDPoint Local;        // in the block, after the OCS
};

// One entity as the passes take it: its groups and the sequence that follows
// it (the ATTRIBs of an INSERT, the VERTEXes of a POLYLINE; empty otherwise).
struct TDxfEntity {
    std::string Type;
    int64_t Line = 0;
    TDxfGroupList Groups;
    TDxfGroupListList Sequence;
};

// The cells of the array a MINSERT makes (groups 70 and 71 count columns and
// rows, 44 and 45 space them, turned by the insertion's rotation and not
// scaled); a plain INSERT is one cell. Counts below 1 count as 1.
struct TDxfCells {
    explicit TDxfCells(const TDxfGroupList& insert);
    int64_t Count() const { return Columns * Rows; }
    // Cell `index` counts along a row first.
    TDPoint Offset(int64_t index) const;

    int64_t Columns = 1, Rows = 1;
    TDPoint Column, Row; // the steps between cells, turned
};

// A TEXT's alignment (groups 72 and 73).
TDxfTextAlign TextAlign(const TDxfGroupList& text);
// An MTEXT's attachment point (group 71, 1 top left ... 9 bottom right) as
// a TEXT's alignment.
TDxfTextAlign MTextAlign(const TDxfGroupList& mtext);

// Reads the entity at the reader's (0, type) group and its sequence; the
// reader is left on the next entity's code-0 group or the end. Without
// `vertices` an LWPOLYLINE keeps no vertex groups (10, 20, 42): the scan asks
// nothing of them, and they are most of a drawing's groups.
void ReadEntity(TDxfReader& reader, TDxfEntity& entity, bool vertices = true);

// An entity as messages name it: its type and its handle (group 5) when it
// has one, "IMAGE (дескриптор 2F)".
std::string DxfEntityName(const TDxfEntity& entity);

// What both passes share: the layer of the current top-level entity, the
// styles entities resolve to, and the walk through inserted blocks. A block's
// entities are read from the file once per pass, at its first insertion, and
// walked from memory at every insertion after it.
struct TDxfFile::TPass {
    TPass(TDxfFile& file, TDxfReader& reader, TProgress* progress);
    virtual ~TPass() = default;

    // The top-level entities from the reader's group up to (endCode, endValue)
    // or the end of the file. An entity the end of the file cuts may lack
    // any of its groups: it is left out, and named in CutEntity.
    void Run(int32_t endCode, std::string_view endValue);
    virtual void TopLevel(const TDxfEntity& entity) = 0;
    // One entity, top-level or inside a block; attribs are the ATTRIBs of the
    // INSERT whose block is being read. True when the entity is handled.
    virtual bool Entity(const TDxfEntity& entity, const TDxfGroupListList& attribs) = 0;
    // Something of the drawing left out, the file named when the reader knows it.
    void Warn(const std::string& message);
    virtual void Report(const std::string& warning) = 0;

    void StartTopLevel(TDxfLayerRef& layer) { Layer = &layer; }
    // Whether top-level entities are read with their LWPOLYLINE vertices.
    virtual bool NeedsVertices() const { return true; }
    // Whether the user asked to stop; then Stopped stays set.
    bool StopNow() { return Stopped = Stopped || Progress.StopRequested(); }

    // Walks the block an INSERT names, with the INSERT's ATTRIBs, for the
    // array cell at `cellOffset`.
    bool Expand(const TDxfEntity& insert, const TDPoint& cellOffset);
    // Whether cell `index` of an array may be expanded: every cell after the
    // first spends one block entity of the budget, so an array of a billion
    // cells of an empty block stops too.
    bool MayExpandCell(const TDxfEntity& insert, int64_t index);
    // A DIMENSION draws its geometry block (group 2) as an INSERT at 12/22
    // would, in the DIMENSION's layer, colour and linetype.
    bool ExpandDimension(const TDxfEntity& dimension);
    bool MayExpand(const std::string& name, int64_t line);
    // Whether the pass may expand one more block entity; the first refusal
    // is reported, naming the block being expanded.
    bool BudgetLeft(const std::string& block, int64_t line);
    const std::deque<TDxfEntity>& BlockEntities(const TDxfBlock& block);

    const TDxfGroupList* LayerEntry(const TDxfGroupList& groups) const {
        return Layers.FindEntry(groups.GetString(8, ""));
    }
    int32_t ResolveColor(const TDxfGroupList& groups) const;
    std::string ResolveLinetype(const TDxfGroupList& groups) const;
    TDxfLayerStyle& LineStyle(const TDxfGroupList& groups) {
        return Layer->Styles(TDxfStyleKind::skLine)
            .FindOrAdd(ResolveLinetype(groups),
                       {ResolveColor(groups), groups.GetFloat(48, 0, 0), false, {}, {}});
    }
    TDxfLayerStyle& TextStyle(const TDxfGroupList& groups, const std::string& field,
                              const TDxfTextAlign& align = {}) {
        TDxfStyleKey key{ResolveColor(groups), groups.GetFloat(40, 0, 1),
                         groups.GetFloat(51, 0, 0) != 0, field, align};
        return Layer->Styles(TDxfStyleKind::skText).FindOrAdd(groups.GetString(7, "STANDARD"), key);
    }
    // A hatch's fill: its pattern (group 2) in its colour and pattern scale.
    TDxfLayerStyle& HatchStyle(const TDxfGroupList& groups) {
        return Layer->Styles(TDxfStyleKind::skHatch)
            .FindOrAdd(groups.GetString(2, kDxfNoName),
                       {ResolveColor(groups), groups.GetFloat(41, 0, 1), false, {}, {}});
    }
    TDxfLayerStyle& NamedStyle(TDxfStyleKind kind, const std::string& name) {
        return Layer->Styles(kind).FindOrAdd(name, {});
    }
    // A copy of an ATTDEF with the matching ATTRIB of the sequence over it.
    const TDxfGroupList& MergedAttDef(const TDxfGroupList& attdef, const TDxfGroupListList& attribs,
                                      const TDxfGroupList*& matched);
    std::string Decoded(const TDxfGroupList& groups) const;
    // An MTEXT's plain text: its chunks (groups 3) and group 1.
    std::string MTextDecoded(const TDxfGroupList& groups) const;

private:
    TProgress FNoProgress;

public:
    TDxfFile& File;
    TDxfReader& Reader;
    TProgress& Progress;
    bool Stopped = false;
    TDxfInsertStack& Stack;
    TDxfTable& Layers;
    TDxfLayerRef* Layer = nullptr;
    // Block entities expanded in this pass, and how many it may expand.
    int64_t Expanded = 0;
    int64_t Budget = 0;
    bool BudgetReported = false;
    TDxfGroupListList NoAttribs;
    int64_t Warnings = 0; // given in this pass
    // The top-level entity the end of the file cut, and its line.
    std::string CutEntity;
    int64_t CutLine = 0;

private:
    // The entities of a block stay where they are while the walk through
    // them reads further blocks: the map is node-based, and a deque grows
    // without moving what it holds.
    std::unordered_map<const TDxfBlock*, std::deque<TDxfEntity>> FBlockEntities;
    TDxfEntity FTopLevel;
    TDxfGroupList FMerged;
};

struct TDxfFile::TScanPass : TDxfFile::TPass {
    using TPass::TPass;

    void TopLevel(const TDxfEntity& entity) override;
    bool Entity(const TDxfEntity& entity, const TDxfGroupListList& attribs) override;
    bool NeedsVertices() const override { return false; }
    void Report(const std::string& warning) override {
        // A hostile drawing may repeat a fault endlessly: keep the first ones.
        constexpr size_t kMaxWarnings = 100;
        if (File.FScanWarnings.size() < kMaxWarnings) File.FScanWarnings.push_back(warning);
    }

    bool Insert(const TDxfEntity& insert);
    void AddBounds(const TDxfGroupList& groups);
    void Attrib(const TDxfGroupList& groups);
    void AttDef(const TDxfGroupList& groups, const TDxfGroupListList& attribs);

    int64_t Handled = 0; // top-level entities
};

struct TDxfFile::TImportPass : TDxfFile::TPass {
    TImportPass(TDxfFile& file, TDxfReader& reader, TDxfImportClient& client, TProgress* progress)
        : TPass(file, reader, progress), Client(client) {}

    void TopLevel(const TDxfEntity& entity) override;
    // Builds the entity; one that draws nothing is listed (Skipped).
    bool Entity(const TDxfEntity& entity, const TDxfGroupListList& attribs) override;
    void Report(const std::string& warning) override { Client.ErrorFound(warning); }

    // The shapes of an entity into the object; false for a kind the import
    // does not draw.
    bool Build(const TDxfEntity& entity, const TDxfGroupListList& attribs);
    // An entity that drew nothing, listed with why; `drawable`: its kind is
    // one the import draws.
    void Skipped(const TDxfEntity& entity, bool drawable);
    std::string SkipReason(const TDxfEntity& entity, bool drawable) const;

    TDPoint World(const TDPoint& p) const { return Stack.ToWorld(p); }
    // A fresh object on the top-level entity's layer, with its defaults.
    void BeginObject();
    void EndObject();
    void Insert(const TDxfEntity& insert);
    void InsertCell(const TDxfEntity& insert, const TDPoint& cellOffset);
    void Polyline(const TDxfEntity& polyline);
    void LwPolyline(const TDxfGroupList& groups);
    void Arc(const TDxfGroupList& groups);
    void Circle(const TDxfGroupList& groups);
    void Ellipse(const TDxfGroupList& groups);
    void Spline(const TDxfGroupList& groups);
    void Hatch(const TDxfGroupList& groups);
    // A polyline path of a hatch in Vertices; false when it has no area.
    bool HatchVertices(const TDxfHatchPath& path, bool flipped);
    // An edge path of a hatch in CurveEdges after `start`, gaps between its
    // edges bridged by lines; false when it has no edge.
    bool HatchEdges(const TDxfHatchPath& path, bool flipped, TDPoint& start);
    // One edge of a hatch as the drawing shows it: where it starts and its
    // edges in `edges`; false when it draws nothing.
    bool HatchEdge(const TDxfHatchEdge& edge, bool flipped, TDPoint& from,
                   std::vector<TDxfCurveEdge>& edges);
    // A circle or ellipse of the innermost block (axes u and v from its
    // centre, x negated first when `flipped` by an OCS) as the drawing shows it.
    TDxfEllipse WorldEllipse(TDPoint center, TDPoint u, TDPoint v, bool flipped) const;
    // The edges after the contour's current point; with `close` the last
    // becomes the closing command.
    static void AddEdges(TContour& contour, const std::vector<TDxfCurveEdge>& edges, bool close);
    // The edge from vertex a to vertex b with a's bulge; with `close` as the
    // closing command.
    void AddBulgeEdge(TContour& contour, const TVertex& a, const TVertex& b, bool mirrored,
                      bool close);
    // Points at the bases (10/20 is base 0, 11/21 base 1 ...) joined by lines.
    void Corners(const TDxfGroupList& groups, std::initializer_list<int32_t> bases, bool ocs,
                 bool closed);
    void SinglePoint(const TDxfGroupList& groups, TDxfStyleKind kind, const std::string& name);
    void MLine(const TDxfGroupList& groups);
    void Text(const TDxfGroupList& groups);
    void MText(const TDxfGroupList& groups);
    void AttDef(const TDxfGroupList& groups, const TDxfGroupListList& attribs);
    // A baseline as long as the text height from the point at `base` (10/20
    // is base 0, 11/21 base 1).
    void Baseline(const TDxfGroupList& groups, TDxfLayerStyle& style, bool parent,
                  int32_t base = 0);
    // Vertices given with their bulges, through the drawing's reflections.
    void AddPolyline(TDxfLayerStyle& style, bool closed) {
        AddPolylinePart(Object.AddShape(style), closed);
    }
    void AddPolylinePart(TContour& contour, bool closed);

    TDxfImportClient& Client;
    double Tolerance = kDxfCurveTolerance;
    TDxfImportObject Object;
    std::vector<TVertex> Vertices;
    std::vector<TDxfCurveEdge> CurveEdges, EdgeCurve;
    std::vector<TDxfHatchPath> HatchPaths;
    // The block entities listed as skipped: a block is walked at every insertion.
    std::unordered_set<const TDxfEntity*> Listed;
};
