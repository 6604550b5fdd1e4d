/*
 * Imports DXF drawings into a host GIS database. A session keeps the batch of files, the parsed
 * DXF model with its links to host targets, and the stored schemes (profiles). Scan reads every
 * file once to gather extents and entity counts, and ApplyScheme or SaveScheme load or store the
 * links. Run hands control to a run object, which walks the files and reloads links whenever the
 * scheme changes. For each file the run creates new maps, layers, tables and styles when the first
 * wanted object is read, then lets the import client collect the objects and store them with their
 * attribute rows in committed batches.
 */
#include "Addons/DxfBridge/DxfImport.h"

#include "AddonLib/ObjectBatch.h"
#include "Addons/DxfBridge/DxfDate.h"
#include "Platform/Quoting.h"
#include "TmLib/Parsers.h"
#include "TmLib/Transformer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <utility>

using DxfBridge::TLayerTable;

namespace {

// The largest value a uint16_t holds, used as the reader's buffer size for every file opened here.
constexpr uint16_t kReadBuffer = 65535;
// Host name limits, in characters.
constexpr size_t kMapNameLength = 63;
constexpr size_t kLayerNameLength = 127;
constexpr size_t kStyleNameLength = 63;
// User name given to every table CreateTable makes.
constexpr const char* kTableUserName = "DXF_TABLE";
// Text of a new text style whose field is not linked to a field of a host table.
constexpr const char* kDefaultTextTemplate = "{DXF_TABLE.DXF_TEXT}";
// Base of a column name when the attribute's trimmed, replaced name is empty; CreateTable still
// numbers it if it is taken.
constexpr const char* kEmptyFieldName = "FIELD";

// Text sizes: points per metre, and the range the size of a new text style
// may take; outside it the size is kFallbackTextSize.
constexpr double kPointsPerMetre = 72 / 0.0254;
constexpr int kMinTextSize = 1;
constexpr int kMaxTextSize = 100;
constexpr int kFallbackTextSize = 10;
constexpr int32_t kCyrillicCharSet = 204;
// Brush transparencies: 1 see-through, 2..10 translucent.
constexpr int32_t kTransparent = 1;
// Transparency of the solid hatch brush.
constexpr int32_t kTranslucent = 5;
// Background colour of patterned hatch brushes; being fully transparent, only the pattern lines
// show.
constexpr int32_t kWhite = 0xFFFFFF;

// The colours of new multiline and shape styles, in turn (0x00BBGGRR).
constexpr int32_t kColorCycle[] = {0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
                                   0xFFFF00, 0xC0C0C0, 0x000080, 0x008000, 0x008080,
                                   0x800000, 0x800080, 0x808000, 0x808080};

// The brush nearest a hatch pattern: a solid fill stays a see-through
// colour; a pattern draws its lines in the hatch's colour over what lies
// beneath. The brushes have eight patterns, so the standard ones are told by
// their lines' direction: the ANSI31 family "///", ANSI37/38 crossed
// diagonals, LINE horizontal, NET squares; any other draws "///".
TM2Brush HatchBrush(const std::string& pattern, int32_t color) {
    // Upper-cased so that pattern names match whatever their case in the drawing.
    const std::string name = Utf8UpperCase(pattern);
    if (name == "SOLID") return {kbsSolid, color, color, kTranslucent};
    TM2BrushStyle style = kbsBDiagonal;
    if (name == "ANSI37" || name == "ANSI38" || name == "NET3")
        style = kbsDiagCross;
    else if (name == "LINE")
        style = kbsHorizontal;
    else if (name == "NET" || name == "SQUARE")
        style = kbsCross;
    return {style, kWhite, color, kTransparent};
}

// Swaps the red and blue bytes and drops anything above 24 bits, turning 0xRRGGBB into the
// 0x00BBGGRR order the colour constants use: 0x112233 becomes 0x332211.
int32_t GdiColor(uint32_t rgb) {
    return int32_t(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// Replaces only the first "%s" in the format, which must contain one.
std::string Printf1(const char* format, const std::string& value) {
    std::string text = format;
    text.replace(text.find("%s"), 2, value);
    return text;
}

// The host's key field names, case ignored: DxfFieldName prefixes them, TLayerTable leaves them
// out and CreateTable never makes a column so named.
bool IsKeyField(std::string_view name) {
    return SameText(name, "ID") || SameText(name, "SIMID");
}

// Bytes that DxfReplaceChars turns into '_'; letters, digits, '-', '_', '$', '\\', '|' and every
// byte above 127 (so UTF-8 text) pass unchanged.
bool IsReplaced(unsigned char c) {
    static constexpr std::string_view kReplaced = " !\"#%&'()*+,./:;<=>?@[]^`{}~";
    return kReplaced.find(char(c)) != std::string_view::npos;
}

// ---- values ----------------------------------------------------------------------

bool IsTrueText(const std::string& value) {
    // Compared after trimming and upper-casing, so " yes " is true; any other text, the empty one
    // included, is false.
    static const std::set<std::string> kTrue = {"T", "TRUE", "Y", "YES", "И", "ИСТИНА", "Д", "ДА"};
    return kTrue.count(Utf8UpperCase(std::string(TrimBlanks(value)))) != 0;
}

// A value in the form its definition's types allow; a value that does not
// convert stays text.
struct TImportValue {
    std::string Text;
    // VT_BSTR is the text form, kept when no conversion applies.
    TM2VarType Type = VT_BSTR;
    double Number = 0;
    int32_t Integer = 0;

    // For text, strVal points into Text, so the variant is usable only while this value lives and
    // its Text is unchanged.
    TM2Variant Variant() const {
        TM2Variant v{};
        v.vt = Type;
        if (Type == VT_R8)
            v.dblVal = Number;
        else if (Type == VT_DATE)
            v.dateVal = Number;
        else if (Type == VT_I4)
            v.lVal = Integer;
        else if (Type == VT_BOOL)
            v.boolVal = Integer ? -1 : 0;
        else
            v.strVal = Text.c_str();
        return v;
    }
};

// Date and time, else a time, else a date, as the definition's types allow.
bool DateValue(const TDxfAttrDef& def, std::string_view text, double& value) {
    // Both date and time allowed, separately or as atDateTime, asks for a full date-time; with
    // neither a time nor a date type the result is false and no parser runs.
    if ((def.Types & atDateTime) || ((def.Types & atDate) && (def.Types & atTime)))
        return DateTimeTextValue(text, value);
    if (def.Types & atTime) return TimeTextValue(text, value);
    return (def.Types & atDate) && DateTextValue(text, value);
}

// The first kind the definition allows and the text parses as wins, in the order boolean, float,
// integer, date: with float and integer allowed, "12" becomes VT_R8 12. A boolean never fails,
// since unknown text is false. The original text is kept in every case.
TImportValue ConvertValue(const TDxfAttrDef& def, const std::string& value) {
    TImportValue v;
    v.Text = value;
    if (def.Types & atBoolean) {
        v.Type = VT_BOOL;
        v.Integer = IsTrueText(value) ? 1 : 0;
    } else if ((def.Types & atFloat) && TryStrToRealAnySep(value, v.Number)) {
        v.Type = VT_R8;
    } else if ((def.Types & atInteger) && TryStrToInt(value, v.Integer)) {
        v.Type = VT_I4;
    } else if (const std::string_view text = TrimBlanks(value); DateValue(def, text, v.Number)) {
        v.Type = VT_DATE;
    }
    return v;
}

// ---- host data of one object ---------------------------------------------------------

struct TImportField {
    std::string Name;
    TImportValue Value;
};

struct TImportTable {
    std::string TableID;
    std::vector<TImportField> Fields;

    // One field per name, case ignored: a later value replaces an earlier one.
    void Put(const std::string& name, TImportValue value) {
        for (TImportField& f : Fields)
            if (SameText(f.Name, name)) {
                f.Value = std::move(value);
                return;
            }
        Fields.push_back({name, std::move(value)});
    }
};

struct TImportData {
    std::vector<TImportTable> Tables;

    // Tables are matched by exact ID, fields within them by name with case ignored.
    void Put(const std::string& tableID, const std::string& field, TImportValue value) {
        for (TImportTable& t : Tables)
            if (t.TableID == tableID) return t.Put(field, std::move(value));
        Tables.push_back({tableID, {}});
        Tables.back().Put(field, std::move(value));
    }
};

// LayerID, Shapes and Data are filled by ObjectRead; NewID is set by StoreOne once the host has
// added the object.
struct TImportedObject {
    TM2ID LayerID{};
    TM2ShapeList Shapes;
    TImportData Data;
    TM2ID NewID{};
};

// The object data block of one row per table, valid while `object` lives.
class TObjectDataBlock {
public:
    // One TM2TableData per table, whose i-th name pairs with the i-th value; each inner array is
    // filled before its pointer goes into FTables, and names point at the strings of `object`.
    explicit TObjectDataBlock(const TImportedObject& object) {
        for (const TImportTable& t : object.Data.Tables) {
            auto& names = FNames.emplace_back();
            auto& values = FValues.emplace_back();
            for (const TImportField& f : t.Fields) {
                TM2Variant name{};
                name.vt = VT_BSTR;
                name.strVal = f.Name.c_str();
                names.push_back(name);
                values.push_back(f.Value.Variant());
            }
            FTables.push_back({M2ID(t.TableID), names.data(), int32_t(names.size()), values.data(),
                               int32_t(values.size())});
        }
    }
    // The returned pointers lead into this block, so the block must live while the host uses them.
    TM2ObjectData Data() const { return {FTables.data(), int32_t(FTables.size())}; }

private:
    std::vector<std::vector<TM2Variant>> FNames, FValues;
    std::vector<TM2TableData> FTables;
};

} // namespace

// ---- names -------------------------------------------------------------------------

std::string DxfUnknownProfile(const std::string& name) {
    return Printf1(kDxfUnknownProfile, name);
}

// Byte by byte, so the length never changes: "A B.C" becomes "A_B_C".
std::string DxfReplaceChars(const std::string& name) {
    std::string result = name;
    for (char& c : result)
        if (IsReplaced(static_cast<unsigned char>(c))) c = '_';
    return result;
}

// Names are trimmed first; a key name keeps its case behind the prefix, so "id" becomes "F_id".
std::string DxfFieldName(const std::string& attrName) {
    const std::string name(TrimBlanks(attrName));
    if (IsKeyField(name)) return "F_" + name;
    return DxfReplaceChars(name);
}

// Layer "0" gives "DXFTABLE_0"; FreeTableName may still add a number to it.
std::string DxfTableBaseName(const std::string& layerName) {
    return "DXFTABLE_" + DxfReplaceChars(layerName);
}

// ---- host ----------------------------------------------------------------------------

TDxfImportHost TDxfImportHost::FromManager(IM2AddOnManager& manager) {
    // Each interface comes from the manager; without the application interface the host is
    // refused, since the active database is reached only through it.
    TDxfImportHost host;
    TComPtr<IM2AddOnManager> m(&manager);
    host.Db = TM2GISDatabase(m.Query<IM2GISDatabase>());
    host.Project = TM2MapProject(m.Query<IM2MapProject>());
    host.Objects = TM2MapObjects(m.Query<IM2MapObjects>());
    const TComPtr<ITerrimApplication> app = m.Query<ITerrimApplication>();
    if (!app) throw Exception("Хост не даёт доступа к своей базе данных");
    CheckEResult(app->Get_ActiveDb(host.Automation.Put()));
    return host;
}

// Reads the name and caption of every field of the table with this ID; any failing call throws
// through CheckEResult, and key fields are left out.
TLayerTable::TLayerTable(ITerrimDb& db, const std::string& tableID) {
    TComPtr<ITerrimSemTable> table;
    CheckEResult(db.SemTableFromID(tableID.c_str(), table.Put()));
    TComPtr<ITerrimSemFieldInfos> infos;
    CheckEResult(table->Get_FieldInfos(infos.Put()));
    int32_t count = 0;
    CheckEResult(infos->Get_Count(&count));
    for (int32_t i = 0; i < count; ++i) {
        TComPtr<ITerrimSemFieldInfo> info;
        CheckEResult(infos->Get_Item(i, info.Put()));
        TField f;
        TBStr text;
        CheckEResult(info->Get_Name(text.Put()));
        f.Name = text.Str();
        CheckEResult(info->Get_Caption(text.Put()));
        f.Caption = text.Str();
        if (IsKeyField(f.Name)) continue;
        FFields.push_back(std::move(f));
    }
}

// Case is ignored.
bool TLayerTable::HasField(const std::string& name) const {
    for (const TField& f : FFields)
        if (SameText(f.Name, name)) return true;
    return false;
}

// The first entry is the new-map choice under kDxfNewID; only the vector maps of the project's
// area follow it.
TM2SysObjectList DxfTargetMaps(const TDxfImportHost& host) {
    TM2SysObjectList list{{sokMap, kDxfNewID, "< в новую карту >"}};
    const TM2ID area = host.Project.GetAttrs().AreaID;
    for (const TM2ID& id : host.Db.GetMapList(area).ToVector()) {
        const TM2MapAttrs map = host.Db.GetMapAttrs(id);
        if (map.MapType == kmtVect) list.push_back({sokMap, id.Get(), map.Name.Get()});
    }
    return list;
}

TM2SysObjectList DxfTargetLayers(const TDxfImportHost& host, const std::string& mapID) {
    TM2SysObjectList list{{sokLayer, kDxfNewID, "< в новый слой >"}};
    // When the map is not a host map, the new map for instance, only the new-layer choice is
    // offered.
    if (!IsHostTarget(mapID)) return list;
    for (const TM2ID& id : host.Db.GetLayerList(M2ID(mapID)).ToVector())
        list.push_back({sokLayer, id.Get(), host.Db.GetLayerAttrs(id).Name.Get()});
    return list;
}

TM2SysObjectList DxfTargetStyles(const TDxfImportHost& host, const std::string& layerID) {
    TM2SysObjectList list{{sokStyle, kDxfNewID, "< новый стиль >"}};
    // Styles are offered only for a layer that exists in the host.
    if (!IsHostTarget(layerID)) return list;
    for (const TM2ID& id : host.Db.GetStyleList(M2ID(layerID)).ToVector())
        list.push_back({sokStyle, id.Get(), host.Db.GetStyle(id).GetAttrs().Name.Get()});
    return list;
}

TM2SysObjectList DxfTargetTables(const TDxfImportHost& host, const std::string& layerID) {
    TM2SysObjectList list{{sokTable, kDxfNewID, "< новая таблица >"}};
    // Tables are offered only for a layer that exists in the host.
    if (!IsHostTarget(layerID)) return list;
    for (const TM2ID& id : host.Db.GetTableList(M2ID(layerID)).ToVector())
        list.push_back({sokTable, id.Get(), host.Db.GetTableAttrs(id).TableName.Get()});
    return list;
}

namespace {

// Answers LoadScheme's questions about IDs stored in a scheme; any host Exception is taken to mean
// the target is gone, giving nullopt or false.
class THostTargets : public TDxfSchemeTargets {
public:
    explicit THostTargets(const TDxfImportHost& host) : FHost(host) {}

    std::optional<std::string> LayerMap(const std::string& layerID) override {
        try {
            return std::string(FHost.Db.GetLayerAttrs(M2ID(layerID)).MapID.Get());
        } catch (const Exception&) {
            return std::nullopt;
        }
    }
    bool StyleExists(const std::string& styleID) override {
        try {
            FHost.Db.GetStyle(M2ID(styleID));
            return true;
        } catch (const Exception&) {
            return false;
        }
    }
    bool TableHasField(const std::string& tableID, const std::string& field) override {
        try {
            // Reads every field of the table on each call.
            return TLayerTable(*FHost.Automation, tableID).HasField(field);
        } catch (const Exception&) {
            return false;
        }
    }

private:
    const TDxfImportHost& FHost;
};

} // namespace

// ---- the import client ---------------------------------------------------------------

// Builds a host object from each import object and stores them in batches.
class TM2DxfImportClient : public TDxfImportClient {
public:
    // The outer progress counts stored objects and carries the user's stop; the inner one is the
    // reader's. onObject is held by reference and must outlive the client.
    TM2DxfImportClient(const TDxfImportHost& host, const TAffineMatrix& matrix,
                       TDxfImportResult& result, TProgress& outer, TProgress& inner,
                       const std::function<void()>& onObject, std::function<void()> makeTargets)
        : FHost(host), FMatrix(matrix), FResult(result), FOuter(outer), FInner(inner),
          FOnObject(onObject), FMakeTargets(std::move(makeTargets)), FWriter(host.Objects) {}
    ~TM2DxfImportClient() override = default;

    void ObjectRead(TDxfReader& reader, TDxfImportObject& object) override;
    void ErrorFound(const std::string& message) override { FResult.Errors.push_back(message); }
    // Stores what is pending.
    void Flush();

private:
    TM2ShapeList Shapes(const TDxfImportObject& object);
    void StoreOne(TImportedObject& object);

    const TDxfImportHost& FHost;
    const TAffineMatrix& FMatrix;
    TDxfImportResult& FResult;
    TProgress& FOuter;
    TProgress& FInner;
    const std::function<void()>& FOnObject;
    // Makes the new maps, layers, tables and styles; called once, inside the
    // first batch, when the first object that goes anywhere is read.
    std::function<void()> FMakeTargets;
    // Objects read but not yet stored; ObjectRead flushes them once there are more than
    // kDxfBatchSize.
    std::vector<TImportedObject> FPending;
    // Opens, commits or abandons the transaction that a batch of objects goes into.
    TObjectBatch FWriter;
};

namespace {

TM2Point HostPoint(const TAffineMatrix& m, const TDPoint& p) {
    const TDPoint t = m.TransformPoint(p);
    return {t.x, t.y};
}

// Every point is mapped through the matrix and arc convexities are transformed too; any command
// type not listed becomes CloseByLine.
TM2ContourCommand HostCommand(const TAffineMatrix& m, const TContourCommand& c) {
    switch (c.CommandType) {
    case ctMoveTo:
        return TM2ContourCommand::MoveTo(HostPoint(m, c.Point));
    case ctLineTo:
        return TM2ContourCommand::LineTo(HostPoint(m, c.Point));
    case ctArcTo:
        return TM2ContourCommand::ArcTo(HostPoint(m, c.Point), m.TransformConvexity(c.Convexity));
    case ctCloseByArc:
        return TM2ContourCommand::CloseByArc(m.TransformConvexity(c.Convexity));
    default:
        return TM2ContourCommand::CloseByLine();
    }
}

// True only when the style's link holds what IsHostTarget takes for a host ID, which a link still
// marked new does not.
bool ImportsStyle(const TDxfLayerStyle& style) {
    return IsHostTarget(StyleLinkOf(style).StyleID);
}

// Whether the user sends the object anywhere: its layer and one of its styles
// are linked to a host target or to a new one.
bool Wanted(const TDxfImportObject& object) {
    // Unlike ObjectRead's later check, a link to a target still to be made counts here, so the
    // targets are made for it.
    if (LayerLinkOf(*object.LayerRef).LayerID.empty()) return false;
    return std::any_of(object.Shapes.begin(), object.Shapes.end(), [](const TDxfImportShape& s) {
        return !StyleLinkOf(*s.Style).StyleID.empty();
    });
}

} // namespace

// One contour per shape with an imported style, so the list may hold fewer shapes than the object;
// each shape is stored with its style's host ID.
TM2ShapeList TM2DxfImportClient::Shapes(const TDxfImportObject& object) {
    const TM2ShapeList shapes = FHost.Objects.CreateShapeList();
    for (const TDxfImportShape& shape : object.Shapes) {
        // A style whose creation failed keeps "*": its shapes stay out, the
        // failure is in the list already.
        if (!ImportsStyle(*shape.Style)) continue;
        const TM2Contour contour = FHost.Objects.CreateContour();
        const int count = shape.Contour->GetCommandCount();
        for (int i = 0; i < count; ++i)
            contour.AddCommand(HostCommand(FMatrix, shape.Contour->GetCom(i)));
        shapes.Add(contour, M2ID(StyleLinkOf(*shape.Style).StyleID));
    }
    return shapes;
}

void TM2DxfImportClient::ObjectRead(TDxfReader&, TDxfImportObject& object) {
    // Passes the user's stop on to the reader's progress.
    if (FOuter.StopRequested()) FInner.RequestStop();
    if (FMakeTargets && Wanted(object)) {
        FWriter.Open();
        // exchange empties the member before the call, so the targets are never made twice, not
        // even after the call has thrown.
        std::exchange(FMakeTargets, {})();
    }
    const TLayerLink& layer = LayerLinkOf(*object.LayerRef);
    // Checked after the targets are made, so a layer just created counts.
    if (!IsHostTarget(layer.LayerID)) return;
    bool styled = false;
    for (const TDxfImportShape& shape : object.Shapes)
        styled = styled || ImportsStyle(*shape.Style);
    // An object with no imported style is skipped as a whole.
    if (!styled) return;
    try {
        TImportedObject imported;
        imported.LayerID = M2ID(layer.LayerID);
        imported.Shapes = Shapes(object);
        for (const TDxfImportAttr& attr : object.Attrs) {
            const TAttrLink& link = AttrLinkOf(*attr.Def);
            // Attributes not linked to a host table, with an empty value, or whose field is still
            // to be chosen are not stored.
            if (!IsHostTarget(link.TableID) || attr.Value.empty() ||
                link.FieldName == kDxfChooseField)
                continue;
            // A later attribute linked to the same field replaces the earlier value.
            imported.Data.Put(link.TableID, link.FieldName, ConvertValue(*attr.Def, attr.Value));
        }
        FPending.push_back(std::move(imported));
    } catch (const EHResultError& e) {
        ++FResult.Failed;
        FResult.Errors.push_back(ExceptionText(e));
    }
    // So a batch holds one object more than kDxfBatchSize.
    if (FPending.size() > size_t(kDxfBatchSize)) Flush();
}

// A failed Add counts the object as failed and skips its data; only added objects step the
// progress and call onObject. A failed data write is listed but the object stays and is not
// counted failed.
void TM2DxfImportClient::StoreOne(TImportedObject& object) {
    try {
        object.NewID = FWriter.Add(object.LayerID, object.Shapes);
    } catch (const EHResultError& e) {
        ++FResult.Failed;
        FResult.Errors.push_back(ExceptionText(e));
        return;
    }
    FOuter.Step();
    if (FOnObject) FOnObject();
    if (object.Data.Tables.empty()) return;
    try {
        const TObjectDataBlock block(object);
        FHost.Objects.SetObjectData(object.NewID, true, block.Data());
    } catch (const EHResultError& e) {
        FResult.Errors.push_back(ExceptionText(e));
    }
}

// One batch: its objects and their rows go into the same transaction, and
// count once it has committed.
void TM2DxfImportClient::Flush() {
    // The pending list is moved out and cleared first, so it is empty even when storing throws;
    // clear makes the moved-from vector certainly empty.
    if (FPending.empty()) return;
    std::vector<TImportedObject> batch = std::move(FPending);
    FPending.clear();
    // Only objects that committed are added to the result, taken from the writer's count before
    // and after.
    const int64_t before = FWriter.Committed();
    FWriter.Open();
    try {
        for (TImportedObject& object : batch)
            StoreOne(object);
        FWriter.Commit();
    } catch (...) {
        // Any failure abandons the whole batch and rethrows, leaving the object count unchanged.
        FWriter.Abandon();
        throw;
    }
    FResult.Objects += FWriter.Committed() - before;
}

// ---- the run -----------------------------------------------------------------------

class TDxfImportRun {
public:
    // One run per TDxfImportSession::Run; it keeps the result and the state shared by the run's
    // files.
    TDxfImportRun(TDxfImportSession& session, TProgress& progress)
        : S(session), Host(session.FHost), Progress(progress) {}

    TDxfImportResult Run();

private:
    void ImportFile(size_t index, TDxfBytes& scheme, bool reload);
    void CreateLayers();
    TM2ID NewMap();
    void CreateTables();
    void CreateTable(TDxfLayerRef& layer);
    std::string FreeTableName(const std::string& base);
    void CreateStyles();
    void CreateStyle(TDxfLayerRef& layer, TDxfLayerStyle& style, TDxfStyleKind kind);
    TM2PainterAttrs Painter(TDxfLayerRef& layer, const TDxfLayerStyle& style, TDxfStyleKind kind);
    std::string TextTemplate(TDxfLayerRef& layer, const TDxfStyleKey& key);
    void Created(const char* kind, const TM2ID& id, const std::string& name) {
        R.Created.push_back({kind, id.Get(), name});
    }

    TDxfImportSession& S;
    const TDxfImportHost& Host;
    TProgress& Progress;
    TDxfImportResult R;
    // The new map, made at most once per run and shared by every file and layer that asks for a
    // new map.
    std::optional<TM2ID> FMap;
    // Index into kColorCycle; reset for each file.
    size_t FNextColor = 0;
};

TDxfImportResult TDxfImportRun::Run() {
    try {
        // The scale and the mapping are checked before any file is read; refused links replace the
        // error list.
        if (!IsValidSizesScale(S.Settings.SizesScale)) throw Exception(kDxfBadSizesScale);
        const std::vector<std::string> refused = S.CheckMapping();
        if (!refused.empty()) {
            R.Errors = refused;
            throw Exception(kDxfNewFieldInTable);
        }
        TDxfBytes runScheme = SaveScheme(S.FFile, S.Settings);
        std::map<std::string, TDxfBytes> profiles;
        // The model's links are the run scheme's until a file with a profile
        // of its own comes.
        bool runLinks = true;
        // The loop ends once a file's import was stopped.
        for (size_t i = 0; i < S.FBatch.Files.size() && !R.Stopped; ++i) {
            const TDxfBatchFile& file = S.FBatch.Files[i];
            if (file.IgnoreImport) continue;
            TDxfBytes* scheme = &runScheme;
            if (file.Profile) {
                const TDxfScheme* stored = S.FSchemes.Find(*file.Profile);
                if (!stored) throw Exception(Printf1(kDxfUnknownProfile, *file.Profile));
                // Each profile is copied once per run, keyed by DxfKey of its name; ImportFile
                // rewrites the copy after making targets, so a later file with the same profile
                // reuses them.
                scheme = &profiles.try_emplace(DxfKey(stored->Name), stored->Bytes).first->second;
            }
            // The links need loading when this file has a profile or the last one had: for files A
            // (none), B (profile P), C (none), A loads nothing, B loads P and C reloads the run
            // scheme.
            const bool reload = file.Profile || !runLinks;
            runLinks = !file.Profile;
            ImportFile(i, *scheme, reload);
        }
    } catch (const std::exception& e) {
        // Errors end the run with their text in R.Error, and the progress is finished all the
        // same.
        R.Error = ExceptionText(e);
    }
    Progress.Finish();
    return std::move(R);
}

// The file takes its scheme when it is not the one the links hold already:
// re-applied, the run scheme would drop what the user unticked under a
// layer that is still to be made, since a scheme's layer stored as "*"
// keeps the whole default mapping.
void TDxfImportRun::ImportFile(size_t index, TDxfBytes& scheme, bool reload) {
    const TDxfBatchFile& file = S.FBatch.Files[index];
    Progress.Start("Файл: " + file.Source.string(), 0);
    // ReadFile does nothing when this file is the one the model holds.
    S.ReadFile(index, Progress);
    if (reload) {
        // Links are reset before loading so that none of the previous scheme remains.
        ResetDxfLinks(S.FFile);
        THostTargets targets(Host);
        LoadScheme(scheme, S.FFile, targets);
    }
    FNextColor = 0;
    const std::string importing = "Импорт объектов: " + file.Source.filename().string();
    // Made with the first object, inside its batch: a drawing of which
    // nothing is stored leaves no map, layer, table or style behind.
    const auto makeTargets = [&] {
        CreateLayers();
        CreateTables();
        CreateStyles();
        scheme = SaveScheme(S.FFile, S.Settings);
        Progress.Start(importing, S.FEntityCounts[index]);
    };
    TAffineMatrix matrix;
    // The file's own transform wins over the settings' chain.
    if (file.Transform) {
        matrix = *file.Transform;
    } else {
        TTransformData chain;
        chain.LoadFromString(S.Settings.Chain);
        chain.BuildMatrix(matrix);
    }
    std::ifstream stream(file.Source, std::ios::binary);
    if (!stream)
        throw EInOutError("Не удалось открыть файл \"" + file.Source.string() +
                          "\": " + std::strerror(errno));
    TDxfReader reader(stream, kReadBuffer);
    reader.SetOemToAnsi(S.FOemToAnsi);
    reader.SetFileName(file.Source.string());
    // Reading starts at the entities section position recorded in the model.
    reader.SeekGroup(S.FFile.EntitiesPosition());
    Progress.Start(importing, S.FEntityCounts[index]);
    TProgress inner;
    TM2DxfImportClient client(Host, matrix, R, Progress, inner, S.OnObject, makeTargets);
    std::string failure;
    try {
        // A failure is held until the objects read so far are flushed and the stop flags are read,
        // then thrown, which ends the run.
        S.FFile.Import(reader, 0, client, "ENDSEC", &inner, S.Tolerance);
    } catch (const std::exception& e) {
        failure = file.Source.string() + ": " + ExceptionText(e);
    }
    // What was read before a stop or a failure is stored all the same.
    client.Flush();
    R.Stopped = inner.StopRequested() || Progress.StopRequested();
    if (!failure.empty()) throw Exception(failure);
}

// Made once per run, named from the batch name cut to the host limit, and added both to the
// database and to the project.
TM2ID TDxfImportRun::NewMap() {
    if (FMap) return *FMap;
    TM2MapAttrs attrs{};
    attrs.AreaID = Host.Project.GetAttrs().AreaID;
    const std::string name = Utf8Left(S.FBatch.Name, kMapNameLength);
    attrs.Name.Set(name);
    attrs.MapType = kmtVect;
    FMap = Host.Db.AddMap(attrs);
    Host.Project.AddMap(*FMap);
    Created("карта", *FMap, name);
    return *FMap;
}

void TDxfImportRun::CreateLayers() {
    TDxfLayerRefList& layers = S.FFile.LayerRefs();
    for (int i = 0; i < layers.Count(); ++i) {
        TDxfLayerRef& layer = layers.Item(i);
        TLayerLink& link = LayerLinkOf(layer);
        // Every layer that asks for a new map gets the one map, even one whose layer link is not
        // new.
        if (IsNewTarget(link.MapID)) link.MapID = NewMap().Get();
        if (!IsNewTarget(link.LayerID) || !IsHostTarget(link.MapID)) continue;
        Progress.Start("Слой: " + layer.Name(), 0);
        TM2LayerAttrs attrs{};
        attrs.MapID = M2ID(link.MapID);
        const std::string name = Utf8Left(layer.Name(), kLayerNameLength);
        attrs.Name.Set(name);
        const TM2ID id = Host.Db.AddLayer(attrs);
        link.LayerID = id.Get();
        Created("слой", id, name);
    }
}

// Only layers that are now in the host get a table.
void TDxfImportRun::CreateTables() {
    TDxfLayerRefList& layers = S.FFile.LayerRefs();
    for (int i = 0; i < layers.Count(); ++i)
        if (IsHostTarget(LayerLinkOf(layers.Item(i)).LayerID)) CreateTable(layers.Item(i));
}

// Tries the base, then base_1, base_2 and so on: with DXFTABLE_0 and DXFTABLE_0_1 taken, the name
// is DXFTABLE_0_2.
std::string TDxfImportRun::FreeTableName(const std::string& base) {
    TComPtr<ITerrimSemDbTables> tables;
    CheckEResult(Host.Automation->Get_SemDbTables(tables.Put()));
    const auto taken = [&](const std::string& name) {
        BOOL exists = 0;
        CheckEResult(tables->Exists(name.c_str(), &exists));
        return exists != 0;
    };
    std::string name = base;
    for (int n = 1; taken(name); ++n)
        name = base + "_" + std::to_string(n);
    return name;
}

// Field names are made unique within the table (case ignored), as table
// names are in the database: "A B", "A.B" and "A_B" would otherwise all be
// A_B and the table could not be created.
void TDxfImportRun::CreateTable(TDxfLayerRef& layer) {
    std::vector<TDxfAttrDef*> defs;
    for (int k = 0; k < layer.AttrDefCount(); ++k)
        if (IsNewTarget(AttrLinkOf(layer.AttrDef(k)).TableID)) defs.push_back(&layer.AttrDef(k));
    if (defs.empty()) return;
    std::set<std::string> used;
    std::vector<std::string> names;
    std::string fields;
    for (TDxfAttrDef* def : defs) {
        std::string base = DxfFieldName(def->Name);
        if (base.empty()) base = kEmptyFieldName;
        std::string name = base;
        // "A B", "A.B" and "a_b" give "A_B", "A_B_1" and "a_b_2": the last tries "a_b" and
        // "a_b_1", whose upper cases are both taken.
        for (int n = 1; used.count(Utf8UpperCase(name)) || IsKeyField(name); ++n)
            name = base + "_" + std::to_string(n);
        used.insert(Utf8UpperCase(name));
        names.push_back(name);
        // Each column ends in a comma; since defs is not empty, the last comma exists and becomes
        // the closing bracket.
        fields += QuoteIdentifier(name) + " " + def->SqlType() + ",";
    }
    fields.back() = ')';
    const std::string tableName = FreeTableName(DxfTableBaseName(layer.Name()));
    const std::string def = "CREATE TABLE " + QuoteIdentifier(tableName) + " (" + fields;
    Progress.Start("Таблица: " + tableName, 0);
    TM2CreateTableAttrs attrs{};
    attrs.OneToOne = -1;
    attrs.UserTableName.Set(kTableUserName);
    // The pointer leads into def, which lives until AddTable returns.
    attrs.TableDef = def.c_str();
    const TM2ID id = Host.Db.AddTable(M2ID(LayerLinkOf(layer).LayerID), attrs);
    // Each attribute is linked to the new table and to its column's name, in the same order as
    // names.
    for (size_t k = 0; k < defs.size(); ++k) {
        TAttrLink& link = AttrLinkOf(*defs[k]);
        link.TableID = id.Get();
        link.FieldName = names[k];
    }
    Created("таблица", id, tableName);
}

void TDxfImportRun::CreateStyles() {
    TDxfLayerRefList& layers = S.FFile.LayerRefs();
    for (int i = 0; i < layers.Count(); ++i) {
        TDxfLayerRef& layer = layers.Item(i);
        if (!IsHostTarget(LayerLinkOf(layer).LayerID)) continue;
        // Shape and multiline styles share the colour counter, so the order of kinds decides the
        // colours of multiline styles.
        for (TDxfStyleKind kind :
             {TDxfStyleKind::skText, TDxfStyleKind::skLine, TDxfStyleKind::skShape,
              TDxfStyleKind::skMLine, TDxfStyleKind::skHatch}) {
            TDxfLayerStyleList& list = layer.Styles(kind);
            for (int k = 0; k < list.Count(); ++k)
                if (IsNewTarget(StyleLinkOf(list.Item(k)).StyleID))
                    CreateStyle(layer, list.Item(k), kind);
        }
    }
}

// A failure is listed and the style link keeps its value, so the style's shapes are not imported;
// the other styles go on.
void TDxfImportRun::CreateStyle(TDxfLayerRef& layer, TDxfLayerStyle& style, TDxfStyleKind kind) {
    Progress.Start("Стиль: " + style.Name, 0);
    try {
        const TM2PainterAttrs painter = Painter(layer, style, kind);
        TM2StyleAttrs attrs{};
        const std::string name = Utf8Left(style.Name, kStyleNameLength);
        attrs.Name.Set(name);
        attrs.Flags = ksfDefineGeometry;
        attrs.MinPoints = 1;
        const TM2ID id = Host.Db.AddStyle(M2ID(LayerLinkOf(layer).LayerID), attrs);
        Host.Db.GetStyle(id).AddPainter(painter);
        StyleLinkOf(style).StyleID = id.Get();
        Created("стиль", id, name);
    } catch (const std::exception& e) {
        R.Errors.push_back("Стиль " + style.Name + ": " + ExceptionText(e));
    }
}

// The template names the host table and field the style's attribute is stored in; an attribute not
// found or not linked to a host field gives the default template.
std::string TDxfImportRun::TextTemplate(TDxfLayerRef& layer, const TDxfStyleKey& key) {
    const TDxfAttrDef* def = layer.FindAttrDef(key.FieldName);
    if (!def) return kDefaultTextTemplate;
    const TAttrLink& link = AttrLinkOf(*def);
    if (!IsHostTarget(link.TableID) || link.FieldName == kDxfChooseField ||
        link.FieldName == kDxfNewField)
        return kDefaultTextTemplate;
    const std::string table = Host.Db.GetTableAttrs(M2ID(link.TableID)).TableName.Get();
    return "{" + table + "." + link.FieldName + "}";
}

// Sizes hold at the scale 1 : N (the painter's ForZoomScale): a text of
// height h metres is h / N metres on paper.
TM2PainterAttrs TDxfImportRun::Painter(TDxfLayerRef& layer, const TDxfLayerStyle& style,
                                       TDxfStyleKind kind) {
    // The scale N; ImportFile has checked it with IsValidSizesScale.
    const double n = S.Settings.SizesScale;
    const TDxfStyleKey& key = style.Ref->Key;
    // The ACI colour, in the 0x00BBGGRR order.
    const int32_t aci = GdiColor(AciToRgb(key.Color));
    TM2PainterAttrs p{};
    p.Name.Set(style.Name);
    switch (kind) {
    case TDxfStyleKind::skText: {
        p.PainterType = kptText;
        p.Text().Text.Set(TextTemplate(layer, key));
        TM2Font& font = p.Text().Font;
        font.Name.Set("Arial");
        font.Color = aci;
        font.CharSet = kCyrillicCharSet;
        // A text 2.5 mm high at 1 : 1 is 0.0025 × 2834.6 ≈ 7.09, so 7 points.
        const double size = std::round(key.Size / n * kPointsPerMetre);
        if (size >= kMinTextSize && size <= kMaxTextSize) {
            font.Size = int32_t(size);
            font.ForZoomScale = n;
        } else {
            // The fallback size at the scale where it is h metres high; the
            // host reads a scale below 1 as its inverse, so none is stored.
            font.Size = kFallbackTextSize;
            // A text 0.1 m high at 1 : 1 is 283 points, above the range, so it gets 10 points at
            // the scale 1 : 28.35, where 0.1 m is 3.53 mm on paper, that is 10 points; tiny sizes
            // raise the scale to 1.
            font.ForZoomScale = std::max(1.0, key.Size / kFallbackTextSize * kPointsPerMetre);
        }
        if (key.Italic) font.Style = kfsItalic;
        break;
    }
    case TDxfStyleKind::skShape:
        p.PainterType = kptSymbol;
        p.Symbol().PaintMethod = kspSingle;
        p.Symbol().Scale = 1;
        // Shape styles take no colour from the cycle but advance it.
        ++FNextColor;
        break;
    case TDxfStyleKind::skHatch:
        p.PainterType = kptSimple;
        p.Simple().Pen = {kpsSolid, 0, n, aci};
        p.Simple().Brush = HatchBrush(style.Ref->Name(), aci);
        break;
    default: {
        const bool mline = kind == TDxfStyleKind::skMLine;
        // Multiline styles take the next colour of the cycle, wrapping after its last; line styles
        // keep the ACI colour.
        const int32_t color = mline ? kColorCycle[FNextColor++ % std::size(kColorCycle)] : aci;
        p.PainterType = kptSimple;
        p.Simple().Pen = {kpsSolid, 0, mline ? 0 : n, color};
        p.Simple().Brush = {kbsClear, 0, 0, 0};
    }
    }
    return p;
}

// ---- the session ---------------------------------------------------------------------

TDxfImportSession::TDxfImportSession(TDxfImportHost host)
    : FHost(std::move(host)), FSchemes(TDxfSchemeList::Load(FHost.Db)) {}

void TDxfImportSession::ReadFile(size_t index, TProgress& progress) {
    // The model already holds this file.
    if (FCurrent == index) return;
    const TDxfBatchFile& file = FBatch.Files[index];
    std::ifstream stream(file.Source, std::ios::binary);
    if (!stream)
        throw EInOutError("Не удалось открыть файл \"" + file.Source.string() +
                          "\": " + std::strerror(errno));
    TDxfReader reader(stream, kReadBuffer);
    reader.SetOemToAnsi(FOemToAnsi);
    reader.SetFileName(file.Source.string());
    // Cleared before reading, so a failed or stopped read leaves no file current.
    FCurrent.reset();
    // Only the first read of a fresh scan clears the whole model; later files clear only blocks
    // and header.
    if (index == 0 && FEntityCounts.empty()) {
        FFile.Clear();
    } else {
        FFile.ClearBlocks();
        FFile.ClearHeader();
    }
    // Entities are counted before and after, so FEntityCounts[index] holds this file's count
    // alone.
    const int64_t before = FFile.EntityCount();
    try {
        // A read that returns false leaves no count and no current file.
        if (!FFile.Read(reader, &progress)) return;
    } catch (const Exception& e) {
        throw Exception(file.Source.string() + ": " + e.what());
    }
    if (FEntityCounts.size() <= index) FEntityCounts.resize(index + 1);
    FEntityCounts[index] = FFile.EntityCount() - before;
    FCurrent = index;
}

std::vector<std::string> TDxfImportSession::Scan(TDxfBatch batch, bool oemToAnsi,
                                                 TProgress& progress) {
    // A batch with problems is refused before any state changes.
    std::vector<std::string> problems = CheckDxfBatch(batch, FSchemes);
    if (!problems.empty()) return problems;
    FBatch = std::move(batch);
    FOemToAnsi = oemToAnsi;
    FCurrent.reset();
    FEntityCounts.clear();
    FFile.Clear();
    try {
        TDRect extents, limits;
        bool extentsSet = true;
        std::optional<TDRect> bounds;
        for (size_t i = 0; i < FBatch.Files.size(); ++i) {
            ReadFile(i, progress);
            if (progress.StopRequested()) throw Exception(kDxfStoppedText);
            // Extents count as set only when they are set in every file.
            extentsSet = extentsSet && FFile.ExtentsSet;
            if (i == 0) {
                extents = FFile.Extents;
                limits = FFile.Limits;
            } else {
                DRectUnionWith(extents, FFile.Extents);
                DRectUnionWith(limits, FFile.Limits);
            }
            // Entity bounds are joined over the files that have them; the first such file starts
            // the union.
            if (bounds && FFile.EntityBounds) DRectUnionWith(*bounds, *FFile.EntityBounds);
            if (!bounds) bounds = FFile.EntityBounds;
        }
        FFile.Extents = extents;
        FFile.Limits = limits;
        FFile.ExtentsSet = extentsSet;
        FFile.EntityBounds = bounds;
    } catch (...) {
        // Any failure leaves an empty model and no current file.
        FFile.Clear();
        FCurrent.reset();
        throw;
    }
    // The scanned model starts with fresh links.
    ResetDxfLinks(FFile);
    return {};
}

void TDxfImportSession::ApplyScheme(const std::string& name) {
    const TDxfScheme* scheme = FSchemes.Find(name);
    if (!scheme) throw Exception(Printf1(kDxfUnknownProfile, name));
    THostTargets targets(FHost);
    // The profile replaces both the links and the settings.
    Settings = LoadScheme(scheme->Bytes, FFile, targets);
}

void TDxfImportSession::SaveScheme(const std::string& name) {
    // Works on a copy, so a failing Store leaves the session's schemes unchanged.
    TDxfSchemeList list = FSchemes;
    list.Put(name, ::SaveScheme(FFile, Settings));
    list.Store(FHost.Db);
    FSchemes = std::move(list);
}

// A link to a new field in a table that exists in the host cannot be served; each such attribute
// is listed by layer and name.
std::vector<std::string> TDxfImportSession::CheckMapping() const {
    std::vector<std::string> refused;
    const TDxfLayerRefList& layers = FFile.LayerRefs();
    for (int i = 0; i < layers.Count(); ++i) {
        const TDxfLayerRef& layer = layers.Item(i);
        for (int k = 0; k < layer.AttrDefCount(); ++k) {
            const TAttrLink& link = AttrLinkOf(layer.AttrDef(k));
            if (IsHostTarget(link.TableID) && link.FieldName == kDxfNewField)
                refused.push_back(std::string(kDxfNewFieldInTable) + ": слой DXF " + layer.Name() +
                                  ", атрибут " + layer.AttrDef(k).Name);
        }
    }
    return refused;
}

TDxfImportResult TDxfImportSession::Run(TProgress& progress) {
    return TDxfImportRun(*this, progress).Run();
}
