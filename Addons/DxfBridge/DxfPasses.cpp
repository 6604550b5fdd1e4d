/*
 * Reads DXF entities in two passes that share one TPass base, a scan pass and an import pass. Run
 * walks the top-level groups and reads each entity with ReadEntity into one reused FTopLevel, then
 * hands it to the pass's TopLevel. INSERT, MINSERT cells and DIMENSION go through Expand. Expand
 * pushes the insert stack, reads the block's entities once into a per-block cache and feeds them
 * back through Entity, within a budget of expanded entities that grows with file size. The scan
 * pass gathers bounds, styles, attribute values and per-type counts. The import pass builds
 * contours into Object, hands each non-empty object to Client.ObjectRead, and warns about entities
 * that drew nothing.
 */
#include "Addons/DxfBridge/DxfPasses.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Bit 1 of group 70 set means hidden. An entity without group 70 reads 0 and counts as visible.
bool Visible(const TDxfGroupList& groups) {
    return (groups.GetInteger(70, 0) & 1) == 0;
}

// For example, 90 becomes pi/2. Every angle read from the groups in degrees passes through here
// before cos, sin or tan.
double Radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// Types the scan pass styles through LineStyle. The comparison is exact and case-sensitive, so a
// lower-case type falls through to Entity's final branch.
bool IsLineEntity(const std::string& type) {
    static constexpr std::string_view kTypes[] = {"ARC",      "CIRCLE",     "ELLIPSE", "LINE",
                                                  "POLYLINE", "LWPOLYLINE", "REGION",  "3DFACE",
                                                  "SPLINE",   "TRACE",      "SOLID"};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// SameText(text, "BYLAYER") without decoding: only ASCII letters fold to
// ASCII letters, so a match is seven ASCII bytes.
bool IsByLayer(std::string_view text) {
    static constexpr std::string_view kByLayer = "BYLAYER";
    return text.size() == kByLayer.size() &&
           std::equal(text.begin(), text.end(), kByLayer.begin(), [](char c, char upper) {
               // Only the text side is folded, because the constant is already upper case:
               // "ByLayer" and "bylayer" match, while "BYLAYER " with a trailing space fails on
               // size.
               return (c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) == upper;
           });
}

} // namespace

// Group 62 defaults to 256, so an entity without a colour follows its layer. Colour 0 takes the
// entity colour kept on top of the insert stack. Any other value except 256 is returned as it is.
// For 256, an entity on the insert's own layer takes the stack's LayerColor. Otherwise the layer
// table entry's group 62 wins unless it is missing or also 256. For example, 62=256 on a layer
// whose entry has 62=5 gives 5.
int32_t TDxfFile::TPass::ResolveColor(const TDxfGroupList& groups) const {
    const int32_t c = groups.GetColor(62, 256);
    if (c == 0) return Stack.Top().EntityColor;
    if (c != 256) return c;
    if (Stack.OnInsertLayer(groups)) return Stack.Top().LayerColor;
    const TDxfGroupList* layer = LayerEntry(groups);
    const int32_t layerColor = layer ? layer->GetColor(62, 256) : 256;
    return layerColor == 256 ? Stack.Top().LayerColor : layerColor;
}

// Mirrors ResolveColor for the linetype in group 6, with "BYLAYER" matched in any letter case. The
// layer table's linetype is used only when it is not itself BYLAYER; otherwise the stack's
// LayerLinetype is returned.
std::string TDxfFile::TPass::ResolveLinetype(const TDxfGroupList& groups) const {
    std::string l = groups.GetString(6, "BYLAYER");
    if (!IsByLayer(l)) return l;
    if (Stack.OnInsertLayer(groups)) return Stack.Top().LayerLinetype;
    const TDxfGroupList* layer = LayerEntry(groups);
    if (layer) l = layer->GetString(6, "BYLAYER");
    return IsByLayer(l) ? Stack.Top().LayerLinetype : l;
}

// FMerged starts as a copy of the ATTDEF's groups. The first ATTRIB whose tag (group 2) matches by
// SameText is merged over it, and the loop stops there. matched is left null when no tag matches.
// The result is a reference to the member FMerged, so each call overwrites what the previous call
// returned, and callers must finish with it first.
const TDxfGroupList& TDxfFile::TPass::MergedAttDef(const TDxfGroupList& attdef,
                                                   const TDxfGroupListList& attribs,
                                                   const TDxfGroupList*& matched) {
    FMerged.Assign(&attdef);
    matched = nullptr;
    const std::string tag = attdef.GetString(2, "");
    for (int i = 0; i < attribs.Count() && !matched; ++i)
        if (SameText(attribs.Item(i).GetString(2, ""), tag)) {
            matched = &attribs.Item(i);
            FMerged.Merge(*matched);
        }
    return FMerged;
}

namespace {

// A text error as the reader's, naming the line of group 1.
template <class TDecode>
std::string DecodedAt(const TDxfGroupList& groups, TDecode decode) {
    try {
        // An EDxfError already names its own line and passes through unchanged. Exceptions of
        // other types propagate untouched.
        return decode();
    } catch (const EDxfError&) {
        throw;
    } catch (const EConvertError& e) {
        const int at = groups.IndexOf(1);
        throw EDxfError(e.what(), at < 0 ? 0 : groups.Item(at).Line);
    }
}

} // namespace

// Group 1 is decoded with the reader's text code page; an entity without group 1 gives an empty
// string.
std::string TDxfFile::TPass::Decoded(const TDxfGroupList& groups) const {
    return DecodedAt(groups,
                     [&] { return DecodeText(groups.GetString(1, ""), Reader.TextCodePage()); });
}

std::string TDxfFile::TPass::MTextDecoded(const TDxfGroupList& groups) const {
    // MTEXT keeps its leading chunks in groups 3, in file order, and its final chunk in group 1.
    // They are joined in that order before MTextPlain gets the whole text.
    std::string raw;
    for (int i = 0; i < groups.Count(); ++i)
        if (groups.Item(i).Code == 3) raw += groups.Item(i).Value;
    raw += groups.GetString(1, "");
    return DecodedAt(groups, [&] { return MTextPlain(raw, Reader.TextCodePage()); });
}

// Group 72 is the horizontal and group 73 the vertical justification, both 0 when absent.
TDxfTextAlign TextAlign(const TDxfGroupList& text) {
    return {text.GetInteger(72, 0), text.GetInteger(73, 0)};
}

// Attachment point 71 runs 1 to 9, three per row from the top. It maps to the horizontal and
// vertical values TEXT uses: 1 gives {0, 3}, 5 gives {1, 2} and 9 gives {2, 1}. A value out of
// range gives the default-constructed alignment.
TDxfTextAlign MTextAlign(const TDxfGroupList& mtext) {
    const int32_t a = mtext.GetInteger(71, 1);
    if (a < 1 || a > 9) return {};
    return {(a - 1) % 3, 3 - (a - 1) / 3};
}

// The reader must stand on the entity's group 0. Its groups are read up to the next group 0. The
// scan pass can ask for no vertices, and then an LWPOLYLINE drops its groups 10, 20 and 42, which
// can be many. BlockEntities passes no flag.
void ReadEntity(TDxfReader& reader, TDxfEntity& entity, bool vertices) {
    entity.Type.assign(reader.Value());
    entity.Line = reader.Line();
    reader.Next();
    entity.Groups.Clear();
    // Sequence is cleared for other types because FTopLevel is reused from entity to entity.
    if (vertices || entity.Type != "LWPOLYLINE")
        entity.Groups.ReadGroups(reader, {0});
    else
        entity.Groups.ReadGroupsWithout(reader, {10, 20, 42});
    // Both passes step over the sequence with its entity, so they stay in step.
    if (entity.Type == "INSERT")
        ReadSequence(reader, "ATTRIB", entity.Sequence);
    else if (entity.Type == "POLYLINE")
        ReadSequence(reader, "VERTEX", entity.Sequence);
    else
        entity.Sequence.Clear();
}

// The type alone, or the type with its handle from group 5, for example "LINE" followed by the
// handle in brackets.
std::string DxfEntityName(const TDxfEntity& entity) {
    const int at = entity.Groups.IndexOf(5);
    if (at < 0) return entity.Type;
    return entity.Type + " (дескриптор " + std::string(entity.Groups.Item(at).Value) + ")";
}

// Progress falls back to FNoProgress when none is given. The budget is a fixed floor plus a share
// per byte of the file, so a larger file may expand more block entities.
TDxfFile::TPass::TPass(TDxfFile& file, TDxfReader& reader, TProgress* progress)
    : File(file), Reader(reader), Progress(progress ? *progress : FNoProgress),
      Stack(reader.InsertStack()), Layers(file.Table("LAYER")),
      Budget(kDxfBlockEntityFloor + kDxfBlockEntitiesPerByte * reader.Size()) {}

// Runs until the group (endCode, endValue) or the end of file. Groups other than 0 between
// entities are stepped over. Progress and StopNow are checked once per entity, before it is read.
void TDxfFile::TPass::Run(int32_t endCode, std::string_view endValue) {
    while (!Reader.IsGroup(endCode, endValue) && !Reader.AtEof()) {
        if (!Reader.IsCode(0)) {
            Reader.Next();
            continue;
        }
        Progress.SetDone(Reader.Position());
        if (StopNow()) return;
        ReadEntity(Reader, FTopLevel, NeedsVertices());
        // When Ended holds after a read, the entity's name and line are kept in CutEntity and
        // CutLine. The pass then returns without handing that entity on.
        if (Reader.Ended()) {
            CutEntity = DxfEntityName(FTopLevel);
            CutLine = FTopLevel.Line;
            return;
        }
        TopLevel(FTopLevel);
        if (Stopped) return;
    }
}

// Warnings only grows. TopLevel and Entity compare it before and after a build to tell whether
// something was already reported.
void TDxfFile::TPass::Warn(const std::string& message) {
    ++Warnings;
    const std::string& file = Reader.FileName();
    Report(file.empty() ? message : file + ": " + message);
}

// Checks run in this order: a block already being expanded (by its DxfKey), then the depth limit,
// then the budget. The first check that fails warns and refuses the insertion.
bool TDxfFile::TPass::MayExpand(const std::string& name, int64_t line) {
    if (Stack.Expanding(DxfKey(name))) {
        Warn("Блок \"" + name + "\" вставляет сам себя: вставка пропущена" + DxfLineSuffix(line));
        return false;
    }
    if (Stack.Depth() >= kDxfMaxInsertDepth) {
        Warn("Вложенность блоков больше " + std::to_string(kDxfMaxInsertDepth) +
             ": вставка блока \"" + name + "\" пропущена" + DxfLineSuffix(line));
        return false;
    }
    return BudgetLeft(name, line);
}

bool TDxfFile::TPass::BudgetLeft(const std::string& block, int64_t line) {
    // Only the first refusal warns. BudgetReported also stays set for Skipped, which then stays
    // quiet about inserts.
    if (Expanded < Budget) return true;
    if (!BudgetReported)
        Warn("Блок \"" + block + "\": вставка прервана, развёрнуто " + std::to_string(Budget) +
             " элементов блоков — предел для файла этого размера; остальные вставки блоков "
             "пропущены" +
             DxfLineSuffix(line));
    BudgetReported = true;
    return false;
}

// Entities are cached per block address, so a block is read from the file only once however often
// it is inserted. A block with no entities is cached empty as well. The reader is moved to the
// block body and back again, so Run carries on where it stood. A deque keeps element addresses
// stable as it grows, which the Listed set in Skipped relies on.
const std::deque<TDxfEntity>& TDxfFile::TPass::BlockEntities(const TDxfBlock& block) {
    const auto [it, added] = FBlockEntities.try_emplace(&block);
    std::deque<TDxfEntity>& entities = it->second;
    if (!added) return entities;
    const TDxfPosition back = Reader.GroupPosition();
    Reader.SeekGroup(block.EntityPosition);
    while (!Reader.IsGroup(0, "ENDBLK") && !Reader.AtEof()) {
        if (!Reader.IsCode(0)) {
            Reader.Next();
            continue;
        }
        ReadEntity(Reader, entities.emplace_back());
    }
    Reader.SeekGroup(back);
    return entities;
}

// A MINSERT grid with columns from group 70 and rows from group 71; 0, a negative count or a
// missing group gives 1. Spacings 44 and 45 are turned by angle 50. For example, at 90 degrees
// with dx=2 and dy=3, Column is about (0, 2) and Row about (-3, 0).
TDxfCells::TDxfCells(const TDxfGroupList& insert) {
    Columns = std::max<int64_t>(1, insert.GetInteger(70, 1));
    Rows = std::max<int64_t>(1, insert.GetInteger(71, 1));
    const double angle = Radians(insert.GetFloat(50, 0, 0));
    const double dx = insert.GetFloat(44, 0, 0), dy = insert.GetFloat(45, 0, 0);
    Column = TDPoint(dx * std::cos(angle), dx * std::sin(angle));
    Row = TDPoint(-dy * std::sin(angle), dy * std::cos(angle));
}

TDPoint TDxfCells::Offset(int64_t index) const {
    // Cells run row by row. With 3 columns, index 5 is column 2, row 1, so its offset is 2*Column
    // + Row.
    const auto column = double(index % Columns), row = double(index / Columns);
    return TDPoint(column * Column.x + row * Row.x, column * Column.y + row * Row.y);
}

bool TDxfFile::TPass::MayExpandCell(const TDxfEntity& insert, int64_t index) {
    // The first cell costs nothing and is always allowed, so a plain INSERT is charged only for
    // its block entities. Each further cell must pass a stop check and the budget, and then counts
    // as one expanded entity.
    if (index == 0) return true;
    if (StopNow() || !BudgetLeft(insert.Groups.GetString(2, kDxfNoName), insert.Line)) return false;
    ++Expanded;
    return true;
}

bool TDxfFile::TPass::ExpandDimension(const TDxfEntity& dimension) {
    TDxfEntity insert;
    insert.Type = "INSERT";
    insert.Line = dimension.Line;
    const TDxfGroupList& groups = dimension.Groups;
    for (int i = 0; i < groups.Count(); ++i) {
        const TDxfGroup& g = groups.Item(i);
        if (g.Code == 2 || g.Code == 6 || g.Code == 8 || g.Code == 62 || g.Code >= 210)
            insert.Groups.Add(g.Code, std::string(g.Value));
        else if (g.Code == 12 || g.Code == 22)
            insert.Groups.Add(g.Code - 2, std::string(g.Value));
    }
    return Expand(insert, {});
}

bool TDxfFile::TPass::Expand(const TDxfEntity& insert, const TDPoint& cellOffset) {
    const std::string name = insert.Groups.GetString(2, kDxfNoName);
    const TDxfBlock* block = File.FindBlock(name);
    // A missing block returns false with no warning. The import pass then reports it through
    // Skipped as not found.
    if (!block || !MayExpand(name, insert.Line)) return false;
    const std::deque<TDxfEntity>& entities = BlockEntities(*block);
    // The frame for this insertion pairs the block's base point (header group 10) with the cell
    // offset.
    Stack.Push(insert.Groups, File.FindTable("LAYER"), DxfKey(name),
               {block->Header.GetPoint(0, 0, false), cellOffset});
    bool handled = false;
    try {
        for (const TDxfEntity& entity : entities) {
            // Every block entity is checked and counted against the budget, so one huge block
            // cannot exceed it either.
            if (StopNow() || !BudgetLeft(name, entity.Line)) break;
            ++Expanded;
            // Entity is called before ||, so every entity is processed; swapped, the loop would
            // stop calling it after the first true.
            handled = Entity(entity, insert.Sequence) || handled;
        }
    } catch (...) {
        Stack.Pop();
        throw;
    }
    Stack.Pop();
    return handled;
}

// Only entities that Entity accepts, and that were not cut short by a stop, are counted, by type.
void TDxfFile::TScanPass::TopLevel(const TDxfEntity& entity) {
    StartTopLevel(File.LayerRefFor(entity.Groups));
    if (!Entity(entity, NoAttribs) || Stopped) return;
    ++Handled;
    ++File.FEntityCounts[entity.Type];
}

// INSERT and DIMENSION add no bounds of their own; their block entities do. Any other type adds
// bounds before the type test, so an unknown type still widens the bounds even though it returns
// false and is not counted.
bool TDxfFile::TScanPass::Entity(const TDxfEntity& entity, const TDxfGroupListList& attribs) {
    const std::string& type = entity.Type;
    const TDxfGroupList& groups = entity.Groups;
    if (type == "INSERT") return Insert(entity);
    if (type == "DIMENSION") return ExpandDimension(entity);
    AddBounds(groups);
    if (type == "ATTRIB") {
        Attrib(groups);
    } else if (type == "ATTDEF") {
        AttDef(groups, attribs);
    } else if (type == "SHAPE") {
        const std::string name = groups.GetString(2, "");
        NamedStyle(TDxfStyleKind::skShape, name);
        Layer->RegisterAttrValue("DXF_SHAPE_NAME", name);
    } else if (type == "POINT") {
        NamedStyle(TDxfStyleKind::skShape, "Point");
    } else if (type == "MLINE") {
        NamedStyle(TDxfStyleKind::skMLine, groups.GetString(2, ""));
    } else if (IsLineEntity(type)) {
        LineStyle(groups);
    } else if (type == "HATCH") {
        HatchStyle(groups);
    } else if (type == "TEXT") {
        // The field name comes from the insert stack per TEXT or MTEXT. The import pass's Text and
        // MText take names the same way, so both passes agree on them.
        const std::string field = Stack.NextTextFieldName();
        Layer->RegisterAttrValue(field, Decoded(groups));
        TextStyle(groups, field, TextAlign(groups));
    } else if (type == "MTEXT") {
        const std::string field = Stack.NextTextFieldName();
        Layer->RegisterAttrValue(field, MTextDecoded(groups));
        TextStyle(groups, field, MTextAlign(groups));
    } else {
        return false;
    }
    return true;
}

void TDxfFile::TScanPass::AddBounds(const TDxfGroupList& groups) {
    // Groups 10 to 18 are an entity's points, each with its y 10 codes on.
    constexpr int32_t kLastPointCode = 18;
    // Every occurrence of each code is taken, so a spline's many control points all count. A point
    // that maps to NaN or infinity is left out. The first good point starts File.EntityBounds.
    for (int32_t code = 10; code <= kLastPointCode; ++code)
        for (int n = 0; n < groups.CountOf(code); ++n) {
            const TDPoint p = Stack.ToWorld(groups.GetPoint(code - 10, n, false));
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            const TDRect r = DRect(p.x, p.y, p.x, p.y);
            if (File.EntityBounds)
                DRectUnionWith(*File.EntityBounds, r);
            else
                File.EntityBounds = r;
        }
}

// The ATTRIB values take part in the types and sizes of their definitions,
// after the block's ATTDEFs defined them: a field made from the defaults
// alone could not hold the values the import then stores. Only a top-level
// INSERT names the object's block, as in the import pass.
bool TDxfFile::TScanPass::Insert(const TDxfEntity& insert) {
    // Read before Expand pushes a frame, so this tells whether the INSERT itself is top-level.
    const bool topLevel = Stack.Empty();
    const TDxfCells cells(insert.Groups);
    bool handled = false;
    for (int64_t i = 0; i < cells.Count() && MayExpandCell(insert, i); ++i)
        handled = Expand(insert, cells.Offset(i)) || handled;
    const TDxfGroupListList& attribs = insert.Sequence;
    // Attribute values are registered once per INSERT, not once per cell.
    for (int i = 0; i < attribs.Count(); ++i)
        Layer->RegisterAttrValue(attribs.Item(i).GetString(2, ""),
                                 attribs.Item(i).GetString(1, ""));
    if (topLevel) Layer->RegisterAttrValue("DXF_BLOCK_NAME", insert.Groups.GetString(2, ""));
    return handled;
}

// The definition registered under the tag supplies the defaults, and the ATTRIB's own groups are
// merged over them. An ATTRIB's flag 70 therefore decides its visibility when it has one.
void TDxfFile::TScanPass::Attrib(const TDxfGroupList& groups) {
    const std::string tag = groups.GetString(2, "");
    const std::string value = groups.GetString(1, "");
    TDxfGroupList merged;
    merged.Assign(&Layer->RegisterAttrDef(tag, value, nullptr).Groups);
    merged.Merge(groups);
    Layer->RegisterAttrValue(tag, value);
    if (Visible(merged)) TextStyle(groups, groups.GetString(2, "DXF_TEXT"));
}

// The definition is always registered, even when hidden. An ATTRIB of the insert with the same tag
// can still hide a visible definition through the merged flags.
void TDxfFile::TScanPass::AttDef(const TDxfGroupList& groups, const TDxfGroupListList& attribs) {
    Layer->RegisterAttrDef(groups.GetString(2, ""), groups.GetString(1, ""), &groups);
    if (!Visible(groups)) return;
    const TDxfGroupList* matched = nullptr;
    const TDxfGroupList& merged = MergedAttDef(groups, attribs, matched);
    if (Visible(merged)) TextStyle(merged, merged.GetString(2, "DXF_TEXT"));
}

// Every attribute definition of the layer that has a non-empty default starts the object with that
// value.
void TDxfFile::TImportPass::BeginObject() {
    Object.Clear();
    Object.LayerRef = Layer;
    for (int i = 0; i < Layer->AttrDefCount(); ++i)
        if (!Layer->AttrDef(i).DefaultValue.empty())
            Object.Attrs.push_back({&Layer->AttrDef(i), Layer->AttrDef(i).DefaultValue});
}

void TDxfFile::TImportPass::EndObject() {
    // An object without shapes, or one finished after a stop, never reaches the client.
    if (!Object.Shapes.empty() && !Stopped) Client.ObjectRead(Reader, Object);
}

// Each cell of a MINSERT array is an object of its own.
void TDxfFile::TImportPass::TopLevel(const TDxfEntity& entity) {
    StartTopLevel(File.LayerRefFor(entity.Groups));
    // A non-INSERT entity is one object.
    if (entity.Type != "INSERT") {
        BeginObject();
        Entity(entity, NoAttribs);
        EndObject();
        return;
    }
    const int64_t warnings = Warnings;
    bool drawn = false;
    const TDxfCells cells(entity.Groups);
    for (int64_t i = 0; i < cells.Count() && MayExpandCell(entity, i); ++i) {
        BeginObject();
        InsertCell(entity, cells.Offset(i));
        drawn = drawn || !Object.Shapes.empty();
        EndObject();
    }
    // Only when no cell drew and no warning came up is the INSERT reported, with the reason
    // SkipReason gives for a block.
    if (!drawn && Warnings == warnings) Skipped(entity, true);
}

// Always returns true, so Expand's handled becomes true for any block with entities. Build returns
// false only for unknown types, which SkipReason turns into the not-imported reason.
bool TDxfFile::TImportPass::Entity(const TDxfEntity& entity, const TDxfGroupListList& attribs) {
    const size_t shapes = Object.Shapes.size();
    const int64_t warnings = Warnings;
    const bool drawable = Build(entity, attribs);
    if (Object.Shapes.size() == shapes && Warnings == warnings) Skipped(entity, drawable);
    return true;
}

// Not listed: what a stop cut short, what a warning told of already (a block
// inserting itself, every insertion once the block budget is spent), an
// ATTDEF, which its own flag keeps out of the drawing, and what holds nothing
// to import: a VIEWPORT is a window onto the drawing, and some writers put a
// SEQEND after every INSERT, attributes or not.
void TDxfFile::TImportPass::Skipped(const TDxfEntity& entity, bool drawable) {
    const std::string& type = entity.Type;
    const bool insert = type == "INSERT" || type == "DIMENSION";
    if (Stopped || type == "ATTDEF" || type == "VIEWPORT" || type == "SEQEND" ||
        (insert && BudgetReported))
        return;
    // FTopLevel is reused, so a top-level entity has no lasting address and is always reported. A
    // block entity has a stable address in the block cache and is reported once, however many
    // times the block is inserted.
    if (!Stack.Empty() && !Listed.insert(&entity).second) return;
    Warn("Примитив " + DxfEntityName(entity) + " пропущен: " + SkipReason(entity, drawable) +
         DxfLineSuffix(entity.Line));
}

// Reasons are tried in order. An ARC with a non-zero radius that drew nothing has equal ends, for
// example start 30 and end 30, so its sweep is 0. A CIRCLE whose radius is NaN falls to the last
// reason.
std::string TDxfFile::TImportPass::SkipReason(const TDxfEntity& entity, bool drawable) const {
    if (!drawable) return "такие примитивы не импортируются";
    const TDxfGroupList& groups = entity.Groups;
    if (entity.Type == "INSERT" || entity.Type == "DIMENSION") {
        const std::string name = groups.GetString(2, kDxfNoName);
        return "блок \"" + name + (File.FindBlock(name) ? "\" ничего не рисует" : "\" не найден");
    }
    const bool round = entity.Type == "ARC" || entity.Type == "CIRCLE";
    if (round && groups.GetFloat(40, 0, 0) == 0) return "радиус равен 0";
    if (entity.Type == "ARC") return "дуга нулевой длины";
    return "нет геометрии";
}

// A table from type to builder. SOLID and TRACE list their corners as 10, 11, 13, 12 because DXF
// stores the last two crosswise. These and 3DFACE are closed, and of the three only SOLID and
// TRACE read their corners in OCS.
bool TDxfFile::TImportPass::Build(const TDxfEntity& entity, const TDxfGroupListList& attribs) {
    const std::string& type = entity.Type;
    const TDxfGroupList& groups = entity.Groups;
    if (type == "INSERT")
        Insert(entity);
    else if (type == "POLYLINE")
        Polyline(entity);
    else if (type == "LWPOLYLINE")
        LwPolyline(groups);
    else if (type == "ARC")
        Arc(groups);
    else if (type == "CIRCLE")
        Circle(groups);
    else if (type == "ELLIPSE")
        Ellipse(groups);
    else if (type == "SPLINE")
        Spline(groups);
    else if (type == "HATCH")
        Hatch(groups);
    else if (type == "DIMENSION")
        ExpandDimension(entity);
    else if (type == "LINE")
        Corners(groups, {0, 1}, false, false);
    else if (type == "TRACE" || type == "SOLID")
        Corners(groups, {0, 1, 3, 2}, true, true);
    else if (type == "3DFACE")
        Corners(groups, {0, 1, 2, 3}, false, true);
    else if (type == "POINT")
        SinglePoint(groups, TDxfStyleKind::skShape, "Point");
    else if (type == "SHAPE") {
        SinglePoint(groups, TDxfStyleKind::skShape, groups.GetString(2, ""));
        Object.AddValue("DXF_SHAPE_NAME", groups.GetString(2, kDxfNoName));
    } else if (type == "MLINE")
        MLine(groups);
    else if (type == "TEXT")
        Text(groups);
    else if (type == "ATTDEF")
        AttDef(groups, attribs);
    else if (type == "MTEXT")
        MText(groups);
    else
        return false;
    return true;
}

// A nested array draws all its cells into the object of the top-level entity.
void TDxfFile::TImportPass::Insert(const TDxfEntity& insert) {
    const TDxfCells cells(insert.Groups);
    for (int64_t i = 0; i < cells.Count() && MayExpandCell(insert, i); ++i)
        InsertCell(insert, cells.Offset(i));
}

void TDxfFile::TImportPass::InsertCell(const TDxfEntity& insert, const TDPoint& cellOffset) {
    const TDxfGroupListList& attribs = insert.Sequence;
    for (int i = 0; i < attribs.Count(); ++i)
        Object.AddValue(attribs.Item(i).GetString(2, ""), attribs.Item(i).GetString(1, ""));
    // Only the top-level INSERT gives the block name.
    if (Stack.Empty()) Object.AddValue("DXF_BLOCK_NAME", insert.Groups.GetString(2, kDxfNoName));
    Expand(insert, cellOffset);
}

// With close set, the last edge closes the contour back to its start instead of going to its End,
// as an arc when it has a convexity. An empty list still closes with a line.
void TDxfFile::TImportPass::AddEdges(TContour& contour, const std::vector<TDxfCurveEdge>& edges,
                                     bool close) {
    for (size_t i = 0; i < edges.size(); ++i) {
        const TDxfCurveEdge& e = edges[i];
        if (close && i + 1 == edges.size()) {
            if (e.Convexity != 0)
                contour.AddCloseByArc(e.Convexity);
            else
                contour.AddCloseByLine();
        } else if (e.Convexity != 0) {
            contour.AddArcTo(e.End, e.Convexity);
        } else {
            contour.AddLineTo(e.End);
        }
    }
    if (close && edges.empty()) contour.AddCloseByLine();
}

TDxfEllipse TDxfFile::TImportPass::WorldEllipse(TDPoint center, TDPoint u, TDPoint v,
                                                bool flipped) const {
    // A negative extrusion mirrors x in the OCS. The centre then goes through World, while the
    // axes go through MapDirection because they are vectors and must not be translated.
    if (flipped) {
        center.x = -center.x;
        u.x = -u.x;
        v.x = -v.x;
    }
    return {World(center), Stack.MapDirection(u), Stack.MapDirection(v)};
}

// Under unequal scales a bulge's arc is an elliptical arc of the drawing.
void TDxfFile::TImportPass::AddBulgeEdge(TContour& contour, const TVertex& a, const TVertex& b,
                                         bool mirrored, bool close) {
    // A mirror in the insert and a flipped OCS each reverse the turning direction, so the bulge
    // changes sign when exactly one holds. For example, mirrored with a bulge of 0.5 and no flip
    // gives -0.5.
    const double bulge = mirrored != a.Flipped ? -a.Bulge : a.Bulge;
    TArcGeometry arc;
    // Under unequal scales the arc is solved in local coordinates, where Local is already flipped.
    // If GetArcGeometry fails, the plain arc or line below is used.
    if (a.Bulge != 0 && !Stack.Conformal() &&
        GetArcGeometry(a.Local, b.Local, a.Flipped ? -a.Bulge : a.Bulge, arc)) {
        const TDxfEllipse e =
            WorldEllipse(arc.Center, TDPoint(arc.Radius, 0), TDPoint(0, arc.Radius), false);
        AddEdges(contour, EllipseEdges(e, arc.StartAngle, arc.StartAngle + arc.Sweep, Tolerance),
                 close);
    } else if (close) {
        if (bulge != 0)
            contour.AddCloseByArc(bulge);
        else
            contour.AddCloseByLine();
    } else if (bulge != 0) {
        contour.AddArcTo(b.Point, bulge);
    } else {
        contour.AddLineTo(b.Point);
    }
}

void TDxfFile::TImportPass::AddPolylinePart(TContour& contour, bool closed) {
    // Vertices must not be empty. Each caller returns first when it is.
    const bool mirrored = Stack.Mirrored();
    contour.AddMoveTo(Vertices[0].Point);
    for (size_t k = 1; k < Vertices.size(); ++k)
        AddBulgeEdge(contour, Vertices[k - 1], Vertices[k], mirrored, false);
    // When closed, the last vertex's bulge shapes the closing edge.
    if (closed) AddBulgeEdge(contour, Vertices.back(), Vertices[0], mirrored, true);
}

void TDxfFile::TImportPass::Polyline(const TDxfEntity& polyline) {
    const TDxfGroupList& groups = polyline.Groups;
    const TDxfGroupListList& vertices = polyline.Sequence;
    const bool flipped = groups.OcsFlipped();
    Vertices.clear();
    for (int i = 0; i < vertices.Count(); ++i) {
        const TDxfGroupList& v = vertices.Item(i);
        const int32_t flags = v.GetInteger(70, 0);
        // Vertices with flag 32 (3D polyline) or 64 (polyface mesh) hold WCS points and so are
        // never mirrored by the OCS flip.
        if (flags & 16) continue; // spline frame point
        TDPoint p = v.GetPoint(0, 0, false);
        const bool ocs = (flags & (32 | 64)) == 0;
        if (ocs && flipped) p.x = -p.x;
        Vertices.push_back({World(p), v.GetFloat(42, 0, 0), ocs && flipped, p});
    }
    if (Vertices.empty()) return;
    AddPolyline(LineStyle(groups), (groups.GetInteger(70, 0) & 1) != 0);
}

void TDxfFile::TImportPass::LwPolyline(const TDxfGroupList& groups) {
    const int32_t declared = groups.GetInteger(90, 0);
    // For example, 90=2 with three 10 groups keeps two vertices. A third 20 finds no vertex and is
    // dropped, and a 42 before the first 10 is dropped too.
    if (declared <= 0) return;
    // One walk over the groups: the declared count is believed only as far as
    // vertices are present, and a bulge (42) belongs to the vertex before it.
    const bool flipped = groups.OcsFlipped();
    Vertices.clear();
    size_t ys = 0;
    for (int i = 0; i < groups.Count(); ++i) {
        const TDxfGroup& g = groups.Item(i);
        if (g.Code == 10 && Vertices.size() < size_t(declared))
            Vertices.push_back({TDPoint(FloatOf(g), 0), 0, flipped, {}});
        else if (g.Code == 20 && ys < Vertices.size())
            Vertices[ys++].Point.y = FloatOf(g);
        else if (g.Code == 42 && !Vertices.empty())
            Vertices.back().Bulge = FloatOf(g);
    }
    if (Vertices.empty()) return;
    // Vertices were read in OCS; Local keeps the flipped point for AddBulgeEdge's elliptic case.
    for (TVertex& v : Vertices) {
        v.Local = TDPoint(flipped ? -v.Point.x : v.Point.x, v.Point.y);
        v.Point = World(v.Local);
    }
    AddPolyline(LineStyle(groups), (groups.GetInteger(70, 0) & 1) != 0);
}

// The convexity comes from the sweep, exact for every sweep: rebuilt through
// three points, an arc just short of a full circle (a chord of 1e-7 of its
// radius) came out some 0.1 % too large.
void TDxfFile::TImportPass::Arc(const TDxfGroupList& groups) {
    const TDPoint c = groups.GetPoint(0, 0, false);
    const double r = groups.GetFloat(40, 0, 0);
    const double start = groups.GetFloat(50, 0, 0);
    // Counter-clockwise from start to end, in (0, 360); equal ends draw nothing.
    double sweep = std::fmod(groups.GetFloat(51, 0, 0) - start, 360.0);
    if (sweep < 0) sweep += 360;
    if (sweep == 0 || !std::isfinite(sweep)) return;
    const double a1 = Radians(start), a2 = Radians(start + sweep);
    const TDPoint p1(c.x + r * std::cos(a1), c.y + r * std::sin(a1));
    const TDPoint p2(c.x + r * std::cos(a2), c.y + r * std::sin(a2));
    // A radius of 0 puts both ends on the centre, so nothing is drawn.
    if (p1.IsEqual(p2)) return;
    TContour& contour = Object.AddShape(LineStyle(groups));
    if (!Stack.Conformal()) {
        const TDxfEllipse e = WorldEllipse(c, TDPoint(r, 0), TDPoint(0, r), groups.OcsFlipped());
        contour.AddMoveTo(e.Point(a1));
        AddEdges(contour, EllipseEdges(e, a1, a2, Tolerance), false);
        return;
    }
    // Convexity is tan of a quarter of the sweep, so 180 degrees gives tan 45 degrees = 1, a half
    // circle.
    const double k = std::tan(Radians(sweep) / 4);
    contour.AddMoveTo(World(groups.OcsPoint(p1)));
    contour.AddArcTo(World(groups.OcsPoint(p2)), Stack.Mirrored() != groups.OcsFlipped() ? -k : k);
}

// A radius of 0 or non-finite draws nothing. Otherwise two half arcs of convexity 1 run from the
// left point to the right point and back, unless unequal scales turn the circle into an ellipse.
void TDxfFile::TImportPass::Circle(const TDxfGroupList& groups) {
    const TDPoint c = groups.GetPoint(0, 0, false);
    const double r = groups.GetFloat(40, 0, 0);
    if (r == 0 || !std::isfinite(r)) return;
    TContour& contour = Object.AddShape(LineStyle(groups));
    if (!Stack.Conformal()) {
        const TDxfEllipse e = WorldEllipse(c, TDPoint(r, 0), TDPoint(0, r), groups.OcsFlipped());
        contour.AddMoveTo(e.Point(0));
        AddEdges(contour, EllipseEdges(e, 0, 2 * std::numbers::pi, Tolerance), true);
        return;
    }
    contour.AddMoveTo(World(groups.OcsPoint(TDPoint(c.x - r, c.y))));
    contour.AddArcTo(World(groups.OcsPoint(TDPoint(c.x + r, c.y))), 1);
    contour.AddCloseByArc(1);
}

// Centre and major axis end (relative to it) in WCS; the minor axis is the
// major turned a quarter towards the extrusion's positive side, times the
// ratio 40; parameters 41 to 42 in radians, counter-clockwise.
void TDxfFile::TImportPass::Ellipse(const TDxfGroupList& groups) {
    constexpr double kTurn = 2 * std::numbers::pi;
    const TDPoint c = groups.GetPoint(0, 0, false);
    const TDPoint major = groups.GetPoint(1, 0, false);
    // A flipped OCS negates the ratio, which puts the minor axis on the other side of the major
    // one.
    const double ratio =
        groups.OcsFlipped() ? -groups.GetFloat(40, 0, 1) : groups.GetFloat(40, 0, 1);
    const double t0 = std::fmod(groups.GetFloat(41, 0, 0), kTurn);
    // A missing group 42 defaults to a full turn. For example, 41=3 and 42=1 give fmod(-2, 2pi) =
    // -2, which becomes about 4.28.
    double sweep = std::fmod(groups.GetFloat(42, 0, kTurn) - t0, kTurn);
    // A zero major axis has no direction, so nothing is drawn.
    if (!std::isfinite(sweep) || !std::isfinite(t0) || (major.x == 0 && major.y == 0)) return;
    if (sweep <= 1e-12) sweep += kTurn; // equal parameters: the whole ellipse
    const bool closed = sweep >= kTurn - 1e-12;
    // The points are already WCS, so no OCS flip is applied here.
    const TDxfEllipse e = WorldEllipse(c, major, TDPoint(-major.y * ratio, major.x * ratio), false);
    TContour& contour = Object.AddShape(LineStyle(groups));
    contour.AddMoveTo(e.Point(t0));
    AddEdges(contour, EllipseEdges(e, t0, closed ? t0 + kTurn : t0 + sweep, Tolerance), closed);
}

// Control points (10/20) with knots (40), weights (41) and degree (71), or
// fit points (11/21) alone with end directions 12/22 and 13/23; all in WCS.
// The curve is drawn from the points mapped into the drawing: NURBS and the
// fit-point curve follow an affine map of their points.
void TDxfFile::TImportPass::Spline(const TDxfGroupList& groups) {
    // One walk over the groups each: a spline may have many thousand points.
    const auto values = [&](int32_t code) {
        // Values of one code in file order; xs and ys are then paired up to the shorter list.
        std::vector<double> list;
        for (int i = 0; i < groups.Count(); ++i)
            if (groups.Item(i).Code == code) list.push_back(FloatOf(groups.Item(i)));
        return list;
    };
    const auto points = [&](int32_t base) {
        const std::vector<double> xs = values(base + 10), ys = values(base + 20);
        std::vector<TDPoint> list;
        for (size_t k = 0; k < std::min(xs.size(), ys.size()); ++k)
            list.push_back(World(TDPoint(xs[k], ys[k])));
        return list;
    };
    const auto direction = [&](int32_t base) -> std::optional<TDPoint> {
        // A direction is taken only when its x group (22 or 23 plus...) is present; it is mapped
        // as a vector, so it is not translated.
        if (groups.IndexOf(base + 10) < 0) return std::nullopt;
        return Stack.MapDirection(groups.GetPoint(base, 0, false));
    };
    const TDxfSplineData data{groups.GetInteger(71, 3),
                              values(40),
                              values(41),
                              points(0),
                              points(1),
                              direction(2),
                              direction(3)};
    TDPoint start;
    // Nothing is drawn when SplineDataEdges fails.
    if (!SplineDataEdges(data, Tolerance, start, CurveEdges)) return;
    TContour& contour = Object.AddShape(LineStyle(groups));
    contour.AddMoveTo(start);
    // The closed flag alone does not close the curve: the last edge must also end on the start, so
    // no chord is drawn across an open curve.
    const bool closed = (groups.GetInteger(70, 0) & 1) != 0 && CurveEdges.back().End.IsEqual(start);
    AddEdges(contour, CurveEdges, closed);
}

// One area of all the paths, as the reader gives them: each outer ring
// followed by its holes (the host fills even-odd, so a part inside another is
// a hole whichever way it runs).
void TDxfFile::TImportPass::Hatch(const TDxfGroupList& groups) {
    ReadHatchPaths(groups, HatchPaths, Stack.Mirrored());
    const bool flipped = groups.OcsFlipped();
    // The shape is created at the first usable path, so a hatch whose paths all fail adds no shape
    // and Entity reports it.
    TContour* contour = nullptr;
    for (const TDxfHatchPath& path : HatchPaths) {
        const bool polyline = (path.Flags & kDxfHatchPolylinePath) != 0;
        TDPoint start;
        if (polyline ? !HatchVertices(path, flipped) : !HatchEdges(path, flipped, start)) continue;
        if (!contour) contour = &Object.AddShape(HatchStyle(groups));
        if (polyline) {
            AddPolylinePart(*contour, true);
        } else {
            contour->AddMoveTo(start);
            AddEdges(*contour, CurveEdges, true);
        }
    }
}

// A last vertex on the first is dropped: the path closes anyway.
bool TDxfFile::TImportPass::HatchVertices(const TDxfHatchPath& path, bool flipped) {
    Vertices.clear();
    for (const TDxfHatchVertex& v : path.Vertices) {
        const TDPoint local(flipped ? -v.Point.x : v.Point.x, v.Point.y);
        Vertices.push_back({World(local), v.Bulge, flipped, local});
    }
    // For example, a square written with five vertices, the fifth on the first, keeps four; fewer
    // than two vertices cannot make a path.
    if (Vertices.size() > 1 && Vertices.back().Local.IsEqual(Vertices.front().Local))
        Vertices.pop_back();
    return Vertices.size() >= 2;
}

// Ends closer than the tolerance count as one point: a CAD program writes
// the end of one edge and the start of the next each from its own curve.
bool TDxfFile::TImportPass::HatchEdges(const TDxfHatchPath& path, bool flipped, TDPoint& start) {
    CurveEdges.clear();
    const auto apart = [&](const TDPoint& a, const TDPoint& b) {
        // Written as !(d <= Tolerance) so that a NaN distance counts as apart.
        return !(std::hypot(a.x - b.x, a.y - b.y) <= Tolerance);
    };
    for (const TDxfHatchEdge& edge : path.Edges) {
        TDPoint from;
        if (!HatchEdge(edge, flipped, from, EdgeCurve)) continue;
        if (CurveEdges.empty())
            start = from;
        else if (apart(CurveEdges.back().End, from))
            CurveEdges.push_back({from, 0});
        CurveEdges.insert(CurveEdges.end(), EdgeCurve.begin(), EdgeCurve.end());
    }
    if (CurveEdges.empty()) return false;
    // The path closes with a straight edge when its last end misses its start.
    if (apart(CurveEdges.back().End, start)) CurveEdges.push_back({start, 0});
    return true;
}

// A circular arc is drawn exactly unless the block is scaled unequally, in
// halves when it sweeps more than half a turn (a whole circle has no
// convexity); elliptic arcs and splines as arcs within the tolerance.
bool TDxfFile::TImportPass::HatchEdge(const TDxfHatchEdge& edge, bool flipped, TDPoint& from,
                                      std::vector<TDxfCurveEdge>& edges) {
    edges.clear();
    const auto ocs = [flipped](TDPoint p) {
        if (flipped) p.x = -p.x;
        return p;
    };
    switch (edge.Kind) {
    case TDxfHatchEdgeKind::hkLine:
        from = World(ocs(edge.From));
        edges.push_back({World(ocs(edge.To)), 0});
        return true;
    case TDxfHatchEdgeKind::hkArc:
        if (Stack.Conformal()) {
            // The sweep is in radians here. For example, 3pi/2 splits into two pieces of 3pi/4,
            // each with convexity tan(3pi/16), and a whole circle gives two halves of convexity 1.
            const int pieces = std::fabs(edge.Sweep) > std::numbers::pi ? 2 : 1;
            const double step = edge.Sweep / pieces;
            const double k = std::tan(step / 4);
            const auto at = [&](double a) {
                return World(ocs(TDPoint(edge.Center.x + edge.Radius * std::cos(a),
                                         edge.Center.y + edge.Radius * std::sin(a))));
            };
            from = at(edge.Start);
            for (int i = 1; i <= pieces; ++i)
                edges.push_back({at(edge.Start + step * i), Stack.Mirrored() != flipped ? -k : k});
            return true;
        }
        // Under unequal scales a circular arc goes through the elliptic case, which reads Major
        // and Ratio of the edge.
        [[fallthrough]];
    case TDxfHatchEdgeKind::hkEllipse: {
        const TDPoint minor(-edge.Major.y * edge.Ratio, edge.Major.x * edge.Ratio);
        const TDxfEllipse e = WorldEllipse(edge.Center, edge.Major, minor, flipped);
        from = e.Point(edge.Start);
        edges = EllipseEdges(e, edge.Start, edge.Start + edge.Sweep, Tolerance);
        return !edges.empty();
    }
    case TDxfHatchEdgeKind::hkSpline: {
        TDxfSplineData data = edge.Spline;
        // Points are flipped into OCS and then mapped; the directions are only mapped as vectors.
        for (TDPoint& p : data.Control)
            p = World(ocs(p));
        for (TDPoint& p : data.Fit)
            p = World(ocs(p));
        for (std::optional<TDPoint>* d : {&data.StartDirection, &data.EndDirection})
            if (*d) **d = Stack.MapDirection(ocs(**d));
        return SplineDataEdges(data, Tolerance, from, edges);
    }
    }
    // Reached only for a kind the switch does not list.
    return false;
}

// The first base starts the contour and each further one draws a line; ocs selects whether
// GetPoint reads the points in OCS.
void TDxfFile::TImportPass::Corners(const TDxfGroupList& groups,
                                    std::initializer_list<int32_t> bases, bool ocs, bool closed) {
    TContour& contour = Object.AddShape(LineStyle(groups));
    for (const int32_t base : bases) {
        const TDPoint p = World(groups.GetPoint(base, 0, ocs));
        if (base == *bases.begin())
            contour.AddMoveTo(p);
        else
            contour.AddLineTo(p);
    }
    if (closed) contour.AddCloseByLine();
}

// A single MoveTo, drawn as a point in the style named by name.
void TDxfFile::TImportPass::SinglePoint(const TDxfGroupList& groups, TDxfStyleKind kind,
                                        const std::string& name) {
    TContour& contour = Object.AddShape(NamedStyle(kind, name));
    contour.AddMoveTo(World(groups.GetPoint(0, 0, false)));
}

// The start point is group 10, and then every group 11 in file order is a vertex, the k-th read as
// point 1 index k.
void TDxfFile::TImportPass::MLine(const TDxfGroupList& groups) {
    TContour& contour =
        Object.AddShape(NamedStyle(TDxfStyleKind::skMLine, groups.GetString(2, "")));
    contour.AddMoveTo(World(groups.GetPoint(0, 0, false)));
    int k = 0;
    for (int i = 0; i < groups.Count(); ++i)
        if (groups.Item(i).Code == 11) contour.AddLineTo(World(groups.GetPoint(1, k++, false)));
}

// Draws the baseline as a segment of the text height from the base point along the rotation 50,
// turned by OcsAngle. base 1 reads group 11 instead of 10. parent maps through the parent's frame
// instead of the block's.
void TDxfFile::TImportPass::Baseline(const TDxfGroupList& groups, TDxfLayerStyle& style,
                                     bool parent, int32_t base) {
    const TDPoint b = groups.GetPoint(base, 0, true);
    const double angle = groups.OcsAngle(Radians(groups.GetFloat(50, 0, 0)));
    const double h = style.Ref->Key.Size;
    const TDPoint e(b.x + h * std::cos(angle), b.y + h * std::sin(angle));
    TContour& contour = Object.AddShape(style);
    contour.AddMoveTo(parent ? Stack.ToParentWorld(b) : World(b));
    contour.AddLineTo(parent ? Stack.ToParentWorld(e) : World(e));
}

void TDxfFile::TImportPass::Text(const TDxfGroupList& groups) {
    const std::string field = Stack.NextTextFieldName();
    // The field name is taken first, in the same order as the scan pass, so the value lands in the
    // field the scan registered.
    const TDxfTextAlign align = TextAlign(groups);
    // An aligned text hangs on its alignment point; the style tells the painter how.
    const bool onAlignmentPoint = align.Aligned() && groups.IndexOf(11) >= 0;
    Baseline(groups, TextStyle(groups, field, align), false, onAlignmentPoint ? 1 : 0);
    Object.AddValue(field, Decoded(groups));
}

// Drawn as a TEXT is, from its insertion point (WCS, so no OCS) along its
// direction vector 11/21 or, without one, its rotation 50 in degrees.
void TDxfFile::TImportPass::MText(const TDxfGroupList& groups) {
    const std::string field = Stack.NextTextFieldName();
    TDxfLayerStyle& style = TextStyle(groups, field, MTextAlign(groups));
    const TDPoint b = groups.GetPoint(0, 0, false);
    // A direction 11/21 overrides rotation 50. For example, (0, 1) gives atan2(1, 0) = 90 degrees.
    const double angle = groups.IndexOf(11) >= 0
                             ? std::atan2(groups.GetFloat(21, 0, 0), groups.GetFloat(11, 0, 0))
                             : Radians(groups.GetFloat(50, 0, 0));
    const double h = style.Ref->Key.Size;
    TContour& contour = Object.AddShape(style);
    contour.AddMoveTo(World(b));
    contour.AddLineTo(World(TDPoint(b.x + h * std::cos(angle), b.y + h * std::sin(angle))));
    Object.AddValue(field, MTextDecoded(groups));
}

void TDxfFile::TImportPass::AttDef(const TDxfGroupList& groups, const TDxfGroupListList& attribs) {
    const TDxfGroupList* matched = nullptr;
    const TDxfGroupList& merged = MergedAttDef(groups, attribs, matched);
    // The merged flags decide visibility, so a hidden ATTRIB hides its definition.
    if (!Visible(merged)) return;
    // An ATTRIB's own position is already in the coordinates of the block's parent.
    const bool parent = matched && matched->IndexOf(10) >= 0;
    Baseline(merged, TextStyle(merged, merged.GetString(2, "DXF_TEXT")), parent);
}
