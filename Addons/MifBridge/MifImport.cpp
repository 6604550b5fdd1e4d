#include "Addons/MifBridge/MifImport.h"

#include "AddonLib/ObjectBatch.h"
#include "TmLib/Transformer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <numbers>
#include <optional>
#include <set>

namespace {

constexpr double kTurn = 2 * std::numbers::pi;
// The host's BOOL true, as OLE writes it.
constexpr BOOL kTrue = -1;
constexpr std::size_t kMapNameLength = 63;
constexpr std::size_t kLayerNameLength = 127;
constexpr std::size_t kTableNameLength = 63;
// Room for the "1".."99" that makes a taken name free.
constexpr std::size_t kTableBaseLength = kTableNameLength - 2;
constexpr int kMaxTableSuffix = 99;
// Text heights that agree in this many significant digits share a style: the
// size then differs from the box by half a unit of the last digit at most.
constexpr int kTextHeightDigits = 3;
// New text styles keep the nominal size of 10 points, so the wizard's sample
// shows it; the scale at which it holds gives the height on the map.
constexpr std::int32_t kNewTextSize = 10;
constexpr double kPointsPerMetre = 72 / 0.0254;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string WithCounters(const std::string& message, int mifLine, int midLine) {
    return message + " (MIF " + std::to_string(mifLine) + " стр., MID " + std::to_string(midLine) +
           " стр.)";
}

// The error a host call leaves without a text of its own still says something.
std::string ErrorText(const std::exception& e) {
    return *e.what() ? e.what() : std::string(kUnexpectedErrorText);
}

void Check(HRESULT result) {
    CheckEResult(result);
}

bool IsKeyField(std::string_view name) {
    return SameText(name, "ID") || SameText(name, "SIMID");
}

// ------------------------------------------------------------------ automation

TComPtr<ITerrimDb> ActiveDb(const TMifHost& host) {
    TComPtr<ITerrimDb> db;
    if (!host.Application) throw Exception("Нет объекта приложения");
    Check(host.Application->Get_ActiveDb(db.Put()));
    return db;
}

// The project view, or none when the host has none to give.
TComPtr<ITerrimProjectView> ProjectView(const TMifHost& host) {
    TComPtr<ITerrimProjectView> view;
    if (host.Application && host.Application->Get_ActiveProjectView(view.Put()) != S_OK)
        view.Reset();
    return view;
}

TComPtr<ITerrimArea> ProjectArea(const TMifHost& host) {
    const TComPtr<ITerrimProjectView> view = ProjectView(host);
    TComPtr<ITerrimProject> project;
    TComPtr<ITerrimArea> area;
    if (!view || view->Get_Project(project.Put()) != S_OK || !project) return {};
    if (project->Get_Area(area.Put()) != S_OK) area.Reset();
    return area;
}

// The late-bound call the cache drop is; whatever it answers, the import goes on.
void DropCache(const TMifHost& host) {
    TComPtr<ITerrimDb> db;
    if (!host.Application || FAILED(host.Application->Get_ActiveDb(db.Put()))) return;
    if (const TComPtr<ITerrimDispatch> late = db.Query<ITerrimDispatch>())
        late->InvokeByName("DropCache");
}

std::string BStrOf(HRESULT result, TBStr& text) {
    Check(result);
    return text.Str();
}

std::vector<TLayerTableField> ReadTableFields(const TMifHost& host, const TM2ID& tableID) {
    TComPtr<ITerrimSemTable> table;
    Check(ActiveDb(host)->SemTableFromID(tableID.Get().c_str(), table.Put()));
    TComPtr<ITerrimSemDbTable> dbTable;
    TComPtr<ITerrimSemDbFields> dbFields;
    TComPtr<ITerrimSemFieldInfos> infos;
    Check(table->Get_SemDbTable(dbTable.Put()));
    Check(dbTable->Get_Fields(dbFields.Put()));
    Check(table->Get_FieldInfos(infos.Put()));
    std::int32_t count = 0;
    Check(dbFields->Get_Count(&count));
    std::vector<TLayerTableField> fields;
    for (std::int32_t i = 0; i < count; ++i) {
        TComPtr<ITerrimSemDbField> field;
        Check(dbFields->Get_Item(i, field.Put()));
        TBStr name;
        TLayerTableField f;
        f.FieldName = BStrOf(field->Get_Name(name.Put()), name);
        if (IsKeyField(f.FieldName)) continue;
        Check(field->Get_DataType(&f.DataType));
        TComPtr<ITerrimSemFieldInfo> info;
        TBStr caption;
        if (infos->ItemByName(f.FieldName.c_str(), info.Put()) == S_OK && info &&
            SUCCEEDED(info->Get_Caption(caption.Put())))
            f.Caption = caption.Str();
        if (f.Caption.empty()) f.Caption = f.FieldName;
        fields.push_back(std::move(f));
    }
    return fields;
}

TLayerTable ReadLayerTable(const TMifHost& host, const TM2ID& tableID) {
    const TM2TableAttrs attrs = host.Db.GetTableAttrs(tableID);
    return {tableID, attrs.TableName.Get(), attrs.UserTableName.Get(), attrs.OneToOne != 0,
            ReadTableFields(host, tableID)};
}

std::vector<TLayerTable> ReadLayerTables(const TMifHost& host, const TM2ID& layerID) {
    std::vector<TLayerTable> tables;
    for (const TM2ID& table : host.Db.GetTableList(layerID).ToVector())
        tables.push_back(ReadLayerTable(host, table));
    return tables;
}

// ------------------------------------------------------------------ values

std::optional<double> OleDate(int y, int m, int d) {
    using namespace std::chrono;
    const year_month_day date{year{y}, month{unsigned(m)}, day{unsigned(d)}};
    if (m < 1 || d < 1 || !date.ok()) return std::nullopt;
    constexpr sys_days kOleEpoch = year{1899} / December / 30;
    return double((sys_days(date) - kOleEpoch).count());
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// YYYYMMDD as MIF writes dates, or the user's day.month.year.
std::optional<double> MifDate(std::string_view text) {
    int32_t y = 0, m = 0, d = 0;
    if (text.find('.') == std::string_view::npos && text.size() == 8) {
        if (!AllDigits(text)) return std::nullopt;
        y = StrToInt(text.substr(0, 4)), m = StrToInt(text.substr(4, 2));
        d = StrToInt(text.substr(6, 2));
        return OleDate(y, m, d);
    }
    const std::size_t a = text.find('.'), b = text.find('.', a + 1);
    if (a == std::string_view::npos || b == std::string_view::npos) return std::nullopt;
    const std::string_view ds = text.substr(0, a), ms = text.substr(a + 1, b - a - 1),
                           ys = text.substr(b + 1);
    if (!AllDigits(ds) || !AllDigits(ms) || !AllDigits(ys) || ys.size() > 4 || ds.size() > 2 ||
        ms.size() > 2)
        return std::nullopt;
    return OleDate(StrToInt(ys), StrToInt(ms), StrToInt(ds));
}

// One cell of a value of the column's type; false when the text does not
// read as that type (the cell is then null).
bool ValueCell(const std::string& value, TMIFColumnType type, TM2Variant& cell) {
    cell = {};
    cell.vt = VT_NULL;
    if (value.empty()) return true;
    const std::string_view trimmed = TrimBlanks(value);
    switch (type) {
    case mctChar:
        cell.vt = VT_BSTR, cell.strVal = value.c_str();
        return true;
    case mctInteger:
    case mctSmallInt:
        if (!TryStrToInt(trimmed, cell.lVal)) return false;
        cell.vt = VT_I4;
        return true;
    case mctDecimal:
    case mctFloat:
        if (!TryStrToRealAnySep(trimmed, cell.dblVal) || !std::isfinite(cell.dblVal)) return false;
        cell.vt = VT_R8;
        return true;
    case mctDate:
        if (const std::optional<double> date = MifDate(trimmed)) {
            cell.vt = VT_DATE, cell.dateVal = *date;
            return true;
        }
        return false;
    case mctLogical:
        cell.vt = VT_BOOL, cell.boolVal = value == "T" || value == "t" ? kTrue : 0;
        return true;
    }
    return false;
}

std::string NewTableType(const TMIFColumnInfo& column) {
    switch (column.Type) {
    case mctChar:
        return "CHAR(" + std::to_string(std::max(column.Width, 1)) + ")";
    case mctInteger:
        return "INTEGER";
    case mctSmallInt:
        return "SMALLINT";
    case mctDecimal:
    case mctFloat:
        return "FLOAT";
    case mctDate:
        return "DATETIME";
    case mctLogical:
        return "BOOLEAN";
    }
    throw Exception("Import: Internal error #14");
}

// The fields of a new table for the mapped columns, in column order: names
// made safe for CREATE TABLE and unique (case ignored, the key fields' names
// taken), so that the "Text" field, which comes last, never meets a column
// of the file of that name.
std::vector<std::string> NewFieldNames(const std::vector<TMIFColumnInfo>& columns,
                                       const std::vector<std::size_t>& mapped) {
    std::set<std::string> used;
    std::vector<std::string> names;
    for (const std::size_t c : mapped) {
        const std::string base = CleanSqlName(columns[c].Name);
        std::string name = base;
        for (int n = 1; used.count(Utf8UpperCase(name)) || IsKeyField(name); ++n)
            name = base + "_" + std::to_string(n);
        used.insert(Utf8UpperCase(name));
        names.push_back(name);
    }
    return names;
}

std::string RowFitProblem(const TMIFObject& object) {
    const std::string line = "строка MID " + std::to_string(object.MidLine);
    switch (object.RowFit) {
    case mrfShort:
        return line + ": значений меньше, чем колонок; недостающие пусты";
    case mrfLong:
        return line + ": значений больше, чем колонок; лишние отброшены";
    case mrfMissing:
        return "MID-файл кончился: объект без семантики";
    case mrfFits:
        break;
    }
    return {};
}

// ------------------------------------------------------------------ geometry

class TCommands {
public:
    TCommands(const TAffineMatrix& matrix) : FMatrix(matrix) {}

    TDPoint Map(const TDPoint& p) const { return FMatrix.TransformPoint(p); }
    void MoveTo(const TDPoint& p) { Add(TM2ContourCommand::MoveTo(Point(p))); }
    void LineTo(const TDPoint& p) { Add(TM2ContourCommand::LineTo(Point(p))); }
    void ArcTo(const TDPoint& p, double convexity) {
        Add(TM2ContourCommand::ArcTo(Point(p), convexity));
    }
    void Close() { Add(TM2ContourCommand::CloseByLine()); }

    std::vector<TM2ContourCommand> Commands;

private:
    TM2Point Point(const TDPoint& p) const {
        const TDPoint q = Map(p);
        return {q.x, q.y};
    }
    void Add(const TM2ContourCommand& command) { Commands.push_back(command); }

    const TAffineMatrix& FMatrix;
};

struct TEllipse {
    TDPoint Center;
    double Rx = 0;
    double Ry = 0;

    explicit TEllipse(const TMifObjectTwoPointData& box)
        : Center((box.P1.x + box.P2.x) / 2, (box.P1.y + box.P2.y) / 2),
          Rx(std::abs(box.P2.x - box.P1.x) / 2), Ry(std::abs(box.P2.y - box.P1.y) / 2) {}
    TDPoint At(double t) const {
        return {Center.x + Rx * std::cos(t), Center.y + Ry * std::sin(t)};
    }
};

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// The angles come from the file: the start is brought into one turn and the
// sweep into (0, 2π], so the steps always advance and end.
void ConvertArc(const TMifObjectArcData& arc, TCommands& out, int n) {
    if (!std::isfinite(arc.StartAngle) || !std::isfinite(arc.EndAngle))
        throw Exception("Недопустимый угол дуги");
    const TEllipse e(arc);
    const double start = std::fmod(Radians(arc.StartAngle), kTurn);
    double sweep = std::fmod(Radians(arc.EndAngle) - Radians(arc.StartAngle), kTurn);
    if (sweep < 0) sweep += kTurn;
    if (sweep == 0 && arc.EndAngle != arc.StartAngle) sweep = kTurn;
    const double end = start + sweep;
    const double step = kTurn / n;
    out.MoveTo(e.At(start));
    for (double t = start + step; t < end; t += step)
        out.LineTo(e.At(t));
    out.LineTo(e.At(end));
}

void ConvertEllipse(const TMifObjectEllipseData& box, TCommands& out, int n) {
    const TEllipse e(box);
    const double step = kTurn / n;
    out.MoveTo(e.At(0));
    for (double t = step; t < kTurn; t += step)
        out.LineTo(e.At(t));
    out.Close();
}

void ConvertRect(const TMifObjectTwoPointData& r, TCommands& out) {
    out.MoveTo(r.P1);
    out.LineTo({r.P2.x, r.P1.y});
    out.LineTo(r.P2);
    out.LineTo({r.P1.x, r.P2.y});
    out.Close();
}

void ConvertRoundRect(const TMifObjectRoundRectData& rr, TCommands& out) {
    const double x1 = rr.P1.x, y1 = rr.P1.y, x2 = rr.P2.x, y2 = rr.P2.y;
    const double r = std::min({x2 - x1, y2 - y1, rr.Rounding}) / 2;
    const double inset = r - r / std::numbers::sqrt2;
    double c = 0;
    const bool computed = GetConvexity(out.Map({x1, y1 + r}), out.Map({x1 + inset, y1 + inset}),
                                       out.Map({x1 + r, y1}), c);
    const double k = !computed || c > 0 ? 0.5 : -0.5;
    out.MoveTo({x1, y1 + r});
    out.ArcTo({x1 + r, y1}, k);
    out.LineTo({x2 - r, y1});
    out.ArcTo({x2, y1 + r}, k);
    out.LineTo({x2, y2 - r});
    out.ArcTo({x2 - r, y2}, k);
    out.LineTo({x1 + r, y2});
    out.ArcTo({x1, y2 - r}, k);
    out.Close();
}

void ConvertRegion(const TMifObjectRegionData& region, TCommands& out) {
    for (const TMIFSection& polygon : region.Sections) {
        if (polygon.empty()) continue;
        if (polygon.size() == 1) throw Exception("В полигоне только одна точка");
        out.MoveTo(polygon.front());
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
            out.LineTo(polygon[i]);
        if (!polygon.back().IsEqual(polygon.front())) out.LineTo(polygon.back());
        out.Close();
    }
}

void ConvertPline(const TMifObjectPolylineData& pline, TCommands& out) {
    for (const TMIFSection& section : pline.Sections) {
        if (section.empty()) continue;
        out.MoveTo(section.front());
        for (std::size_t i = 1; i < section.size(); ++i)
            out.LineTo(section[i]);
    }
}

TDPoint Rotated(const TDPoint& v, double a) {
    return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)};
}

// A point of the text's box, (dx, dy) from its corner (x1, y2), turned about
// that corner by the text's angle.
TDPoint TextBoxPoint(const TMifObjectTextData& text, double dx, double dy) {
    const double a = text.HasAngle ? Radians(text.Angle) : 0;
    return DPointAdd({text.P1.x, text.P2.y}, Rotated({dx, dy}, a));
}

// The lines of a text: the parser gives its line breaks as CR, LF or CR LF.
int TextLineCount(const std::string& text) {
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    return lines;
}

// How far below the box's top the first line stands: the box holds every
// line, one under another, so each is its share of the box's height.
double FirstLineDown(const TMifObjectTextData& text) {
    return (text.P1.y - text.P2.y) / TextLineCount(text.Text);
}

// The baseline of the first line: the host draws the further lines below it.
void ConvertText(const TMifObjectTextData& text, TCommands& out) {
    const double down = FirstLineDown(text);
    out.MoveTo(TextBoxPoint(text, 0, down));
    out.LineTo(TextBoxPoint(text, text.P2.x - text.P1.x, down));
}

// The height of a line on the map: its share of the box's side edge, turned
// and mapped as the box is.
double TextHeight(const TMifObjectTextData& text, const TAffineMatrix& matrix) {
    const TDPoint top = matrix.TransformPoint(TextBoxPoint(text, 0, 0));
    return top.DistanceFrom(matrix.TransformPoint(TextBoxPoint(text, 0, FirstLineDown(text))));
}

// The height to kTextHeightDigits significant digits; 0 for a box of no height.
double RoundedHeight(double height) {
    if (!(height > 0) || !std::isfinite(height)) return 0;
    const double unit = std::pow(10.0, std::floor(std::log10(height)) - (kTextHeightDigits - 1));
    return std::round(height / unit) * unit;
}

// ------------------------------------------------------------------ targets

constexpr TMIFGeometryKind kTreeGroups[] = {mgkPoint, mgkLinear, mgkPolygonal, mgkText};

bool HasTextField(const TMifLayerSemHolder& layer, const TMIFInfo& header) {
    return layer.Fields.size() > header.Columns.size();
}

std::size_t LayerOf(TMifTargets& targets, const TPropsHolder& target, const TMIFInfo& header,
                    const TMifHost& host) {
    for (std::size_t i = 0; i < targets.Layers.size(); ++i)
        if (SameID(targets.Layers[i].MapID, target.MapID) &&
            SameID(targets.Layers[i].LayerID, target.LayerID))
            return i;
    TMifLayerSemHolder layer;
    layer.MapID = target.MapID;
    layer.LayerID = target.LayerID;
    layer.Fields.resize(header.Columns.size());
    if (!IsNoID(target.LayerID)) layer.Tables = ReadLayerTables(host, target.LayerID);
    targets.Layers.push_back(std::move(layer));
    return targets.Layers.size() - 1;
}

void CheckIndexes(const TMifLayerSemHolder& layer, const TMifSemField& f) {
    if (f.Table < kIgnoreColumn || f.Table >= int(layer.Tables.size()) || f.Field < kNewField ||
        (f.Table >= 0 && f.Field >= int(layer.Tables[std::size_t(f.Table)].Fields.size())))
        throw Exception("Import: Internal error #14");
}

std::string TypeRefusal(const TLayerTableField& field, const TMIFColumnInfo& column) {
    return "Поле " + Quoted(field.Caption) + " не может хранить значения колонки " +
           Quoted(column.Name) + " типа " +
           Quoted(std::string(kMIFColumnTypes[column.Type].Caption));
}

// ------------------------------------------------------------------ run

struct TMifObjectSem {
    TM2ID ID{};
    std::vector<std::string> Values;
    std::int64_t Number = 0; // of the object in the file, from 1
};

struct TMappingField {
    int Column = 0; // -1: the key field "SIMID"
    std::string FieldName;
};

struct TMappingTable {
    int Table = 0;
    TM2ID TableID{};
    std::vector<TMappingField> Fields;
};

struct TLayerMapping {
    std::vector<TMappingTable> Tables;
    std::vector<TMIFColumnInfo> Columns;
};

// Layer views hidden while the objects go in, shown again when it is over.
class THiddenViews {
public:
    explicit THiddenViews(const TMifHost& host) : FView(ProjectView(host)) {}
    // Hides the views of the targets' layers, those made since the last call too.
    void Hide(const TMifTargets& targets) {
        if (!FView) return;
        for (const TPropsHolder& target : targets.Targets)
            if (!IsNoID(target.LayerID)) Hide(target.LayerID.Get());
    }
    ~THiddenViews() {
        for (const std::string& layer : FHidden) {
            TComPtr<ITerrimLayerView> view;
            if (FView->FindLayerView(layer.c_str(), view.Put()) == S_OK && view)
                view->Set_Visible(kTrue);
        }
    }
    THiddenViews(const THiddenViews&) = delete;
    THiddenViews& operator=(const THiddenViews&) = delete;

private:
    void Hide(const std::string& layer) {
        if (std::find(FHidden.begin(), FHidden.end(), layer) != FHidden.end()) return;
        TComPtr<ITerrimLayerView> view;
        BOOL visible = 0;
        if (FView->FindLayerView(layer.c_str(), view.Put()) != S_OK || !view ||
            FAILED(view->Get_Visible(&visible)) || !visible)
            return;
        if (SUCCEEDED(view->Set_Visible(0))) FHidden.push_back(layer);
    }

    TComPtr<ITerrimProjectView> FView;
    std::vector<std::string> FHidden;
};

class TImportRun {
public:
    TImportRun(const TMifImportSource& source, const TMifScanResult& scan, TMifTargets& targets,
               const TMifImportOptions& options, const TMifHost& host, TProgress& progress)
        : FSource(source), FScan(scan), FTargets(targets), FOptions(options), FHost(host),
          FProgress(progress), FWriter(host.Objects) {}

    TMifImportResult Run(const TTerritoryQuestion& question);

private:
    bool CheckProjectTerritory(const TTerritoryQuestion& question);
    void EnsureTargets();
    void CreateMapsAndLayers();
    void CreateTables();
    std::string MakeUniqueTableName(const TMifLayerSemHolder& layer);
    void CreateStyles();
    TM2ID AddStyle(const TPropsHolder& target, const TM2PainterAttrs& painter);
    TM2ID StyleOf(TPropsHolder& target, const TMifObjectData& data);
    std::string TextReference(const TPropsHolder& target) const;
    void ReadObjects();
    void ImportObject(TMIFObject& object);
    TPropsHolder* FindTarget(const TMIFObjectProps& props);
    void AddObject(TPropsHolder& target, TMIFObjectType type, const TMifObjectData& data,
                   const std::vector<std::string>& values);
    void WritePending();
    void FlushSemantics();
    void WriteRows();
    std::vector<TMappingTable> MappingTables(const TMifLayerSemHolder& layer) const;
    void WriteRow(const TMifObjectSem& sem, const std::vector<TMappingTable>& tables,
                  const std::vector<TMIFColumnInfo>& columns);
    void Problem(std::int64_t object, const std::string& text);
    void Created(const std::string& text) { FResult.Created.push_back(text); }

    const TMifImportSource& FSource;
    const TMifScanResult& FScan;
    TMifTargets& FTargets;
    const TMifImportOptions& FOptions;
    const TMifHost& FHost;
    TProgress& FProgress;
    TMifImportResult FResult;
    TPropsHolder* FCurrent = nullptr;
    TObjectBatch FWriter;
    int FInBatch = 0; // objects in the open bracket
    int FSinceDrop = 0;
    std::vector<TMifObjectSem> FPending;                 // of the current target
    std::vector<std::optional<TLayerMapping>> FMappings; // per layer
    std::vector<std::int64_t> FProblemObjects;           // the object of each kept problem
    // The host sizes a text by its style alone: a new text style is made for
    // each height as its first text comes.
    std::set<const TPropsHolder*> FSizedTexts;
    std::map<std::pair<const TPropsHolder*, double>, TM2ID> FTextStyles;
    bool FTargetsMade = false;
    std::optional<THiddenViews> FHidden;
};

TMifImportResult TImportRun::Run(const TTerritoryQuestion& question) {
    try {
        FSource.CheckFiles();
        if (FOptions.ApproxCount < 1 || FOptions.ApproxCount > kMaxApproxCount)
            ParseApproxCount(std::to_string(FOptions.ApproxCount));
        if (!CheckProjectTerritory(question)) {
            FResult.Cancelled = true;
            return FResult;
        }
        FHidden.emplace(FHost);
        FHidden->Hide(FTargets);
        ReadObjects();
    } catch (const std::exception& e) {
        FResult.Error = ErrorText(e);
    }
    try {
        FlushSemantics();
    } catch (const std::exception& e) {
        if (FResult.Error.empty()) FResult.Error = ErrorText(e);
        FWriter.Abandon();
    }
    FResult.Imported = FWriter.Committed();
    FHidden.reset();
    FProgress.Finish();
    return FResult;
}

bool TImportRun::CheckProjectTerritory(const TTerritoryQuestion& question) {
    const TComPtr<ITerrimArea> area = ProjectArea(FHost);
    if (!area || !FScan.HasExtent) return true;
    TDRect territory;
    Check(area->Get_X1(&territory.x1));
    Check(area->Get_Y1(&territory.y1));
    Check(area->Get_X2(&territory.x2));
    Check(area->Get_Y2(&territory.y2));
    territory.Normalized();
    const TDRect& e = FScan.Extent;
    TDRect moved;
    moved.AssignPoints(FOptions.Matrix.TransformPoint({e.x1, e.y1}),
                       FOptions.Matrix.TransformPoint({e.x2, e.y2}));
    moved.Expand(FOptions.Matrix.TransformPoint({e.x1, e.y2}));
    moved.Expand(FOptions.Matrix.TransformPoint({e.x2, e.y1}));
    if (territory.x1 <= moved.x1 && territory.y1 <= moved.y1 && moved.x2 <= territory.x2 &&
        moved.y2 <= territory.y2)
        return true;
    switch (question ? question() : TTerritoryAnswer::taYes) {
    case TTerritoryAnswer::taCancel:
        return false;
    case TTerritoryAnswer::taNo:
        return true;
    case TTerritoryAnswer::taYes:
        break;
    }
    const TDRect grown = EnlargedTerritory(territory, moved);
    Check(area->Set_X1(grown.x1));
    Check(area->Set_Y1(grown.y1));
    Check(area->Set_X2(grown.x2));
    Check(area->Set_Y2(grown.y2));
    Check(area->Update());
    FResult.TerritoryGrown = true;
    FResult.Territory = grown;
    return true;
}

// The new maps, layers, tables and styles are made with the first object,
// inside its batch: a file of which nothing is stored leaves none of them, and
// a first batch the host does not store takes them back with its objects.
void TImportRun::EnsureTargets() {
    if (FTargetsMade) return;
    FTargetsMade = true;
    FProgress.Start("Подготовка к импорту", 0);
    CreateMapsAndLayers();
    if (FSource.ImportSemantic) CreateTables();
    CreateStyles();
    FHidden->Hide(FTargets);
    FProgress.Start(kMifImportCaption, FScan.ObjectCount);
    FProgress.SetDone(FResult.ObjectsRead);
}

void TImportRun::CreateMapsAndLayers() {
    const std::string name = FSource.MifPath.stem().string();
    for (TPropsHolder& target : FTargets.Targets) {
        if (IsNoID(target.MapID)) {
            FProgress.Start("Cоздание новой карты", 0);
            TM2MapAttrs map{};
            map.AreaID = FHost.Project.GetAttrs().AreaID;
            map.Name.Set(Utf8Left(name, kMapNameLength));
            map.MapType = kmtVect;
            const TM2ID id = FHost.Db.AddMap(map);
            FHost.Project.AddMap(id);
            for (TPropsHolder& t : FTargets.Targets)
                if (IsNoID(t.MapID)) t.MapID = id;
            for (TMifLayerSemHolder& l : FTargets.Layers)
                if (IsNoID(l.MapID)) l.MapID = id;
            Created("map " + id.Get() + " " + Quoted(map.Name.Get()));
        }
        if (IsNoID(target.LayerID)) {
            FProgress.Start("Cоздание нового слоя", 0);
            TM2LayerAttrs layer{};
            layer.MapID = target.MapID;
            layer.Name.Set(Utf8Left(name, kLayerNameLength));
            const TM2ID id = FHost.Db.AddLayer(layer);
            for (TPropsHolder& t : FTargets.Targets)
                if (SameID(t.MapID, target.MapID) && IsNoID(t.LayerID)) {
                    t.LayerID = id;
                    FTargets.Layers[t.Layer].LayerID = id;
                }
            Created("layer " + id.Get() + " " + Quoted(layer.Name.Get()) + " in map " +
                    target.MapID.Get());
        }
    }
}

void TImportRun::CreateTables() {
    FProgress.Start("Подготовка к импорту", 0);
    for (TMifLayerSemHolder& layer : FTargets.Layers) {
        const std::vector<TMIFColumnInfo> columns = LayerColumns(FScan.Header, layer);
        std::vector<std::size_t> mapped;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (layer.Fields[c].Table == kNewTable) mapped.push_back(c);
        if (mapped.empty()) continue;
        const std::vector<std::string> names = NewFieldNames(columns, mapped);
        std::string definitions;
        for (std::size_t k = 0; k < mapped.size(); ++k)
            definitions +=
                (k ? ", " : "") + Quoted(names[k]) + " " + NewTableType(columns[mapped[k]]);
        FProgress.Start("Создание новой таблицы", 0);
        const std::string name = MakeUniqueTableName(layer);
        const std::string def = "CREATE TABLE " + Quoted(name) + " (" + definitions + ")";
        TM2CreateTableAttrs attrs{};
        attrs.OneToOne = kTrue;
        attrs.UserTableName.Set(name);
        attrs.TableDef = def.c_str();
        const TM2ID id = FHost.Db.AddTable(layer.LayerID, attrs);
        layer.Tables.push_back(ReadLayerTable(FHost, id));
        const int table = int(layer.Tables.size()) - 1;
        for (std::size_t k = 0; k < mapped.size(); ++k)
            layer.Fields[mapped[k]] = {table, int(k)};
        Created("table " + id.Get() + " " + Quoted(name) + " of layer " + layer.LayerID.Get());
    }
}

std::string TImportRun::MakeUniqueTableName(const TMifLayerSemHolder& layer) {
    std::string base = CleanSqlName(std::string(TrimBlanks(layer.NewTableName)));
    if (base.empty()) try {
            base = CleanSqlName(FHost.Db.GetLayerAttrs(layer.LayerID).Name.Get());
        } catch (const Exception&) {
            base = "NewTable";
        }
    base = Utf8Left(base, kTableBaseLength);
    std::vector<std::string> taken;
    const TM2GISDatabase& db = FHost.Db;
    for (const TM2ID& area : db.GetAreaList().ToVector())
        for (const TM2ID& map : db.GetMapList(area).ToVector())
            for (const TM2ID& l : db.GetLayerList(map).ToVector())
                for (const TM2ID& table : db.GetTableList(l).ToVector())
                    taken.push_back(Utf8UpperCase(db.GetTableAttrs(table).TableName.Get()));
    // A table whose description was deleted keeps its SQL table, and its name.
    TComPtr<ITerrimSemDbTables> sqlTables;
    if (FHost.Application) Check(ActiveDb(FHost)->Get_SemDbTables(sqlTables.Put()));
    const auto isFree = [&](const std::string& name) {
        BOOL exists = 0;
        if (sqlTables) Check(sqlTables->Exists(name.c_str(), &exists));
        return !exists && std::find(taken.begin(), taken.end(), Utf8UpperCase(name)) == taken.end();
    };
    for (int suffix = 0; suffix <= kMaxTableSuffix; ++suffix) {
        const std::string name = suffix ? base + std::to_string(suffix) : base;
        if (isFree(name)) return name;
    }
    throw Exception("Невозможно создать новую таблицу: таблица " + Quoted(base) +
                    " уже существует");
}

std::string TImportRun::TextReference(const TPropsHolder& target) const {
    const TMifLayerSemHolder& layer = FTargets.Layers[target.Layer];
    if (target.Kind != mgkText || !FSource.ImportSemantic || !HasTextField(layer, FScan.Header))
        return {};
    const TMifSemField& f = layer.Fields.back();
    if (f.Table < 0 || f.Field < 0) return {};
    const TLayerTable& table = layer.Tables[std::size_t(f.Table)];
    return "{" + table.UserTableName + "." + table.Fields[std::size_t(f.Field)].FieldName + "}";
}

void TImportRun::CreateStyles() {
    for (TPropsHolder& target : FTargets.Targets) {
        if (!IsNoID(target.StyleID)) continue;
        if (target.Kind == mgkText) {
            FSizedTexts.insert(&target);
            continue;
        }
        FProgress.Start("Cоздание нового стиля", 0);
        target.StyleID = AddStyle(target, BuildPainter(target, {}));
    }
}

TM2ID TImportRun::AddStyle(const TPropsHolder& target, const TM2PainterAttrs& painter) {
    TM2StyleAttrs style{};
    style.Name.Set(kNewStyleName);
    style.Flags = ksfDefineGeometry;
    style.EndCreationType = 2;
    style.MinPoints = 1;
    style.MaxPoints = target.Kind == mgkPoint ? 1 : 0;
    const TM2ID id = FHost.Db.AddStyle(target.LayerID, style);
    FHost.Db.GetStyle(id).AddPainter(painter);
    Created("style " + id.Get() + " " + Quoted(kNewStyleName) + " of layer " +
            target.LayerID.Get());
    return id;
}

// The target's first text height gives it its style id; each further height
// a style of its own.
TM2ID TImportRun::StyleOf(TPropsHolder& target, const TMifObjectData& data) {
    if (!FSizedTexts.count(&target)) return target.StyleID;
    const double height =
        RoundedHeight(TextHeight(dynamic_cast<const TMifObjectTextData&>(data), FOptions.Matrix));
    const auto [style, added] = FTextStyles.try_emplace({&target, height});
    if (!added) return style->second;
    TM2PainterAttrs painter = BuildPainter(target, TextReference(target));
    SizeTextFont(painter.Text().Font, height);
    style->second = AddStyle(target, painter);
    if (IsNoID(target.StyleID)) target.StyleID = style->second;
    return style->second;
}

void TImportRun::ReadObjects() {
    TMIFInfo header;
    TMIFMIDParser parser(FSource.MifPath, FSource.OemToWin, MifColumnName, header,
                         FSource.MidPath());
    FProgress.Start(kMifImportCaption, FScan.ObjectCount);
    TMIFObject object;
    try {
        if (header.Columns.size() != FScan.Header.Columns.size()) throw Exception(kMifFileChanged);
        while (parser.ReadObject(object)) {
            if (FResult.ObjectsRead == FScan.ObjectCount) throw Exception(kMifFileChanged);
            ++FResult.ObjectsRead;
            ImportObject(object);
            FProgress.SetDone(FResult.ObjectsRead);
            if (FProgress.StopRequested()) {
                FResult.Stopped = true;
                throw Exception(kMifImportStopped);
            }
        }
    } catch (const std::exception& e) {
        if (FResult.Stopped) throw;
        throw Exception(
            WithCounters(ErrorText(e), parser.MifLineNumber() - 1, parser.MidLineNumber()));
    }
}

void TImportRun::ImportObject(TMIFObject& object) {
    if (FSource.ImportSemantic && object.RowFit != mrfFits)
        Problem(FResult.ObjectsRead, RowFitProblem(object));
    std::vector<std::string>& values = object.Values;
    values.resize(FScan.Header.Columns.size());
    if (object.ObjectType == motCollection) {
        // Each part becomes an object of its own style, with the row of the whole.
        values.emplace_back();
        bool imported = false;
        for (const TMIFCollectionPart& part : object.DataAs<TMifObjectCollectionData>().Parts)
            if (TPropsHolder* target = FindTarget(part)) {
                AddObject(*target, part.ObjectType, *part.Data, values);
                imported = true;
            }
        FResult.Skipped += !imported;
        return;
    }
    values.push_back(object.ObjectType == motText ? object.DataAs<TMifObjectTextData>().Text
                                                  : std::string());
    if (TPropsHolder* target = FindTarget(object))
        AddObject(*target, object.ObjectType, *object.Data, values);
    else
        ++FResult.Skipped;
}

TPropsHolder* TImportRun::FindTarget(const TMIFObjectProps& props) {
    if (FCurrent && FCurrent->Props.Matches(props)) return FCurrent;
    for (TPropsHolder& target : FTargets.Targets)
        if (target.Props.Matches(props)) return &target;
    return nullptr;
}

void TImportRun::AddObject(TPropsHolder& target, TMIFObjectType type, const TMifObjectData& data,
                           const std::vector<std::string>& values) {
    if (&target != FCurrent) {
        WritePending();
        FCurrent = &target;
    }
    const std::vector<TM2ContourCommand> commands =
        ConvertGeometry(type, data, FOptions.Matrix, FOptions.ApproxCount);
    FWriter.Open();
    EnsureTargets();
    const TM2ID style = StyleOf(target, data);
    const TM2Contour contour = FHost.Objects.CreateContour();
    for (const TM2ContourCommand& command : commands)
        contour.AddCommand(command);
    const TM2ShapeList shapes = FHost.Objects.CreateShapeList();
    shapes.Add(contour, style);
    const TM2ID id = FWriter.Add(target.LayerID, shapes);
    FPending.push_back(
        {id, FSource.ImportSemantic ? values : std::vector<std::string>(), FResult.ObjectsRead});
    if (++FInBatch == kMifBatchSize) FlushSemantics();
}

// The rows of the current target's objects: written when the target changes
// (a layer's rows need its own mapping) and before the bracket closes.
void TImportRun::WritePending() {
    if (!FPending.empty() && FSource.ImportSemantic) WriteRows();
    FSinceDrop += int(FPending.size());
    FPending.clear();
}

// The rows go in before the bracket closes: a batch's objects and their rows
// are stored together, in one commit, or not at all. The bracket spans
// kMifBatchSize objects whatever their targets, as a commit per target change
// would cost a disk flush for nearly every object of a file of mixed styles.
void TImportRun::FlushSemantics() {
    WritePending();
    FInBatch = 0;
    FWriter.Commit();
    FResult.Imported = FWriter.Committed();
    if (FSinceDrop >= kMifCacheDropCount) {
        FSinceDrop = 0;
        DropCache(FHost);
    }
}

std::vector<TMappingTable> TImportRun::MappingTables(const TMifLayerSemHolder& layer) const {
    std::vector<TMappingTable> tables;
    for (std::size_t c = 0; c < layer.Fields.size(); ++c) {
        const TMifSemField& f = layer.Fields[c];
        if (f.Table == kIgnoreColumn) continue;
        if (f.Table == kNewTable) throw Exception("Internal error #16");
        CheckIndexes(layer, f);
        const TLayerTable& table = layer.Tables[std::size_t(f.Table)];
        auto mt = std::find_if(tables.begin(), tables.end(),
                               [&](const TMappingTable& t) { return t.Table == f.Table; });
        if (mt == tables.end()) {
            tables.push_back({f.Table, table.TableID, {}});
            mt = tables.end() - 1;
            if (!table.OneToOne) mt->Fields.push_back({-1, "SIMID"});
        }
        mt->Fields.push_back({int(c), table.Fields[std::size_t(f.Field)].FieldName});
    }
    return tables;
}

// The tables are all made before the first object: each layer's mapping is
// built once.
void TImportRun::WriteRows() {
    const std::size_t index = FCurrent->Layer;
    if (FMappings.size() <= index) FMappings.resize(FTargets.Layers.size());
    if (!FMappings[index]) {
        const TMifLayerSemHolder& layer = FTargets.Layers[index];
        FMappings[index] = TLayerMapping{MappingTables(layer), LayerColumns(FScan.Header, layer)};
    }
    const TLayerMapping& mapping = *FMappings[index];
    if (mapping.Tables.empty()) return;
    for (const TMifObjectSem& sem : FPending)
        WriteRow(sem, mapping.Tables, mapping.Columns);
}

void TImportRun::WriteRow(const TMifObjectSem& sem, const std::vector<TMappingTable>& tables,
                          const std::vector<TMIFColumnInfo>& columns) {
    std::vector<std::vector<TM2Variant>> names(tables.size()), cells(tables.size());
    std::vector<std::string> ids;
    ids.reserve(tables.size());
    std::vector<TM2TableData> data;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        for (const TMappingField& f : tables[t].Fields) {
            TM2Variant name{};
            name.vt = VT_BSTR, name.strVal = f.FieldName.c_str();
            names[t].push_back(name);
            TM2Variant cell{};
            if (f.Column < 0) {
                ids.push_back(FHost.Db.GetUniqueID().Get());
                cell.vt = VT_BSTR, cell.strVal = ids.back().c_str();
            } else if (const std::string& value = sem.Values[std::size_t(f.Column)];
                       !ValueCell(value, columns[std::size_t(f.Column)].Type, cell)) {
                Problem(
                    sem.Number,
                    "значение " + Quoted(value) + " колонки " +
                        Quoted(columns[std::size_t(f.Column)].Name) + " не читается как " +
                        std::string(kMIFColumnTypes[columns[std::size_t(f.Column)].Type].Caption) +
                        ": записано пустым");
            }
            cells[t].push_back(cell);
        }
        data.push_back({tables[t].TableID, names[t].data(), std::int32_t(names[t].size()),
                        cells[t].data(), std::int32_t(cells[t].size())});
    }
    try {
        FHost.Objects.SetObjectData(sem.ID, true, {data.data(), std::int32_t(data.size())});
    } catch (const std::exception& e) {
        Problem(sem.Number, "семантика не записана: " + ErrorText(e));
    }
}

// Rows are read before their values are written: the list is kept in object order.
void TImportRun::Problem(std::int64_t object, const std::string& text) {
    ++FResult.ProblemCount;
    if (FResult.Problems.size() == kMifProblemsKept) return;
    const auto at = std::upper_bound(FProblemObjects.begin(), FProblemObjects.end(), object);
    FResult.Problems.insert(FResult.Problems.begin() + (at - FProblemObjects.begin()),
                            "объект " + std::to_string(object) + ": " + text);
    FProblemObjects.insert(at, object);
}

} // namespace

// ------------------------------------------------------------------ scan

std::filesystem::path TMifImportSource::MidPath() const {
    if (!ImportSemantic) return {};
    for (const char* extension : {".mid", ".MID", ".Mid"}) {
        std::filesystem::path mid = MifPath;
        mid.replace_extension(extension);
        if (std::filesystem::exists(mid)) return mid;
    }
    std::filesystem::path mid = MifPath;
    return mid.replace_extension(".mid");
}

void TMifImportSource::CheckFiles() const {
    for (const std::filesystem::path& file : {MifPath, MidPath()})
        if (!file.empty() && !std::filesystem::is_regular_file(file))
            throw Exception("Не найден файл " + Quoted(file.string()));
}

std::string MifColumnName(const std::string& name) {
    return SameText(name, "ID") ? "_ID" : name;
}

TMifScanResult ScanMifFile(const TMifImportSource& source, TProgress& progress) {
    source.CheckFiles();
    TMifScanResult result;
    std::unique_ptr<TMIFMIDParser> parser;
    try {
        parser = std::make_unique<TMIFMIDParser>(source.MifPath, source.OemToWin, MifColumnName,
                                                 result.Header, source.MidPath());
        progress.Start(kMifScanCaption, parser->MifSize());
        for (TMIFObject object; parser->ReadObject(object);) {
            ++result.ObjectCount;
            ForEachStyle(object,
                         [&](const TMIFObjectProps& style) { result.Styles.FindOrAdd(style); });
            if (object.Data->HasExtent) {
                if (result.HasExtent)
                    DRectUnionWith(result.Extent, object.Data->Extent);
                else
                    result.Extent = object.Data->Extent;
                result.HasExtent = true;
            }
            progress.SetDone(parser->MifPosition());
            if (progress.StopRequested()) break;
        }
    } catch (const EMIFHeaderError& e) {
        throw Exception(WithCounters(e.what(), e.MifLine, 0));
    } catch (const EInOutError&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(
            WithCounters(ErrorText(e), parser->MifLineNumber(), parser->MidLineNumber()));
    }
    progress.Finish();
    if (progress.StopRequested()) throw Exception(kMifScanStopped);
    return result;
}

TMIFColumnInfo TextColumn() {
    return {"Text", mctChar, kTextColumnWidth, 0};
}

// ------------------------------------------------------------------ host

TMifHost TMifHost::FromManager(const TComPtr<IM2AddOnManager>& manager) {
    return {TM2GISDatabase(manager.Query<IM2GISDatabase>()),
            TM2MapProject(manager.Query<IM2MapProject>()),
            TM2MapObjects(manager.Query<IM2MapObjects>()), manager.Query<ITerrimApplication>()};
}

// ------------------------------------------------------------------ targets

std::vector<TMifStyleChoice> DefaultStyleChoices(const TMifScanResult& scan) {
    std::vector<TMifStyleChoice> choices;
    for (int i = 0; i < scan.Styles.Count(); ++i)
        choices.push_back({scan.Styles.Items(i)});
    return choices;
}

TMifTargets BuildTargets(const std::vector<TMifStyleChoice>& choices, const TMIFInfo& header,
                         const TMifHost& host) {
    TMifTargets targets;
    for (const TMIFGeometryKind kind : kTreeGroups)
        for (const TMifStyleChoice& choice : choices) {
            if (choice.NoImport || GeometryKind(choice.Props.ObjectType) != kind) continue;
            TPropsHolder target{choice.Props, kind, choice.MapID, choice.LayerID, choice.StyleID};
            // A new layer belongs to a new map, a new map has only new layers.
            if (IsNoID(target.MapID)) target.LayerID = kNoID;
            if (IsNoID(target.LayerID)) target.StyleID = kNoID;
            target.Layer = LayerOf(targets, target, header, host);
            targets.Targets.push_back(target);
        }
    for (const TPropsHolder& target : targets.Targets) {
        TMifLayerSemHolder& layer = targets.Layers[target.Layer];
        if (target.Kind == mgkText && !HasTextField(layer, header)) layer.Fields.emplace_back();
    }
    return targets;
}

std::vector<TMIFColumnInfo> LayerColumns(const TMIFInfo& header, const TMifLayerSemHolder& layer) {
    std::vector<TMIFColumnInfo> columns = header.Columns;
    if (HasTextField(layer, header)) columns.push_back(TextColumn());
    return columns;
}

bool FieldAcceptsColumn(std::int32_t dataType, TMIFColumnType type) {
    switch (dataType) {
    case 10:
        return true;
    case 20:
        return type == mctSmallInt;
    case 22:
        return type == mctInteger || type == mctSmallInt;
    case 30:
        return type == mctInteger || type == mctSmallInt || type == mctDecimal || type == mctFloat;
    case 40:
    case 42:
        return type == mctDate;
    case 50:
        return type == mctLogical;
    default:
        return false;
    }
}

void ChooseTable(TMifLayerSemHolder& layer, const std::vector<TMIFColumnInfo>& columns,
                 std::size_t column, int table) {
    TMifSemField& f = layer.Fields.at(column);
    f = {table, kNewField};
    CheckIndexes(layer, f);
    if (table < 0) return;
    const std::vector<TLayerTableField>& fields = layer.Tables[std::size_t(table)].Fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (FieldAcceptsColumn(fields[i].DataType, columns.at(column).Type) &&
            SameText(fields[i].Caption, columns[column].Name)) {
            f.Field = int(i);
            return;
        }
}

void ChooseField(TMifLayerSemHolder& layer, const std::vector<TMIFColumnInfo>& columns,
                 std::size_t column, int field) {
    TMifSemField& f = layer.Fields.at(column);
    const TMifSemField chosen{f.Table, field};
    CheckIndexes(layer, chosen);
    if (field >= 0 && f.Table >= 0) {
        const TLayerTableField& target =
            layer.Tables[std::size_t(f.Table)].Fields[std::size_t(field)];
        if (!FieldAcceptsColumn(target.DataType, columns.at(column).Type))
            throw Exception(TypeRefusal(target, columns[column]));
    }
    f = chosen;
}

void CheckSemanticMapping(const TMifTargets& targets, const TMIFInfo& header) {
    for (const TMifLayerSemHolder& layer : targets.Layers) {
        const std::vector<TMIFColumnInfo> columns = LayerColumns(header, layer);
        for (std::size_t c = 0; c < layer.Fields.size(); ++c) {
            const TMifSemField& f = layer.Fields[c];
            CheckIndexes(layer, f);
            if (f.Table < 0) continue;
            if (f.Field == kNewField) throw Exception(kNewFieldInExistingTable);
            const TLayerTableField& field =
                layer.Tables[std::size_t(f.Table)].Fields[std::size_t(f.Field)];
            if (!FieldAcceptsColumn(field.DataType, columns[c].Type))
                throw Exception(TypeRefusal(field, columns[c]));
        }
    }
}

// ------------------------------------------------------------------ run

int ParseApproxCount(const std::string& text) {
    int32_t n = 0;
    if (!TryStrToInt(TrimBlanks(text), n) || n < 1 || n > kMaxApproxCount)
        throw Exception("Число отрезков аппроксимации должно быть целым от 1 до " +
                        std::to_string(kMaxApproxCount) + ": " + Quoted(text));
    return n;
}

TMifImportResult RunMifImport(const TMifImportSource& source, const TMifScanResult& scan,
                              TMifTargets& targets, const TMifImportOptions& options,
                              const TMifHost& host, TProgress& progress,
                              const TTerritoryQuestion& question) {
    return TImportRun(source, scan, targets, options, host, progress).Run(question);
}

// ------------------------------------------------------------------ pieces

std::int32_t HostColor(std::int32_t mifColor) {
    const std::uint32_t c = std::uint32_t(mifColor);
    return std::int32_t(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

TM2PenStyle HostPenStyle(std::int32_t p) {
    if (p == 1) return kpsClear;
    if (p == 3 || p == 4 || p == 10) return kpsDot;
    if ((p >= 5 && p <= 9) || (p >= 11 && p <= 13)) return kpsDash;
    if ((p >= 14 && p <= 17) || p == 23 || p == 25) return kpsDashDot;
    if ((p >= 18 && p <= 22) || p == 24) return kpsDashDotDot;
    return kpsSolid;
}

TM2BrushStyle HostBrushStyle(std::int32_t p) {
    const auto in = [p](int a, int b) { return p >= a && p <= b; };
    if (p == 1) return kbsClear;
    if (p == 3 || in(19, 23)) return kbsHorizontal;
    if (p == 4 || in(24, 28)) return kbsVertical;
    if (p == 5 || in(29, 33)) return kbsBDiagonal;
    if (p == 6 || in(34, 38)) return kbsFDiagonal;
    if (p == 7 || in(39, 43)) return kbsCross;
    if (p == 8 || in(44, 47)) return kbsDiagCross;
    return kbsSolid;
}

TM2PainterAttrs BuildPainter(const TPropsHolder& target, const std::string& textReference) {
    TM2PainterAttrs painter{};
    const TMIFPropSet& props = target.Props.Props;
    switch (target.Kind) {
    case mgkPoint:
        painter.PainterType = kptSymbol;
        return painter;
    case mgkText: {
        painter.PainterType = kptText;
        TM2PainterAttrs::TText& text = painter.Text();
        text.Text.Set(textReference.empty() ? std::string("Текст") : textReference);
        text.Font.Name.Set("Arial");
        text.Font.Size = 10;
        text.Font.ForZoomScale = 0.0001;
        text.Font.CharSet = 204;
        if (props.Font) {
            text.Font.Name.Set(Utf8Left(props.Font->Name, 63));
            text.Font.Style = props.Font->Style & 7;
            text.Font.Color = HostColor(props.Font->ForeColor);
        }
        return painter;
    }
    case mgkLinear:
    case mgkPolygonal:
        break;
    default:
        throw Exception("Import MifMid: Internal error #101");
    }
    painter.PainterType = kptSimple;
    TM2PainterAttrs::TSimple& simple = painter.Simple();
    if (props.Pen) {
        simple.Pen.Style = HostPenStyle(props.Pen->Pattern);
        simple.Pen.WidthInMM = props.Pen->Width;
        simple.Pen.ForZoomScale = 4.0;
        simple.Pen.Color = HostColor(props.Pen->Color);
    }
    TM2Brush& brush = simple.Brush;
    if (!props.Brush) {
        brush.BackColor = brush.HatchColor = 0xFFFFFF;
        return painter;
    }
    brush.Style = HostBrushStyle(props.Brush->Pattern);
    if (brush.Style == kbsSolid) {
        brush.BackColor = HostColor(props.Brush->ForeColor);
        return painter;
    }
    brush.HatchColor = HostColor(props.Brush->ForeColor);
    if (props.Brush->HasBackColor)
        brush.BackColor = HostColor(props.Brush->BackColor);
    else
        brush.HollowBack = kTrue;
    return painter;
}

void SizeTextFont(TM2Font& font, double height) {
    const double points = height * kPointsPerMetre;
    if (!std::isfinite(points) || points < 1) {
        font.Size = 1;
        font.ForZoomScale = 1;
        return;
    }
    font.Size = std::int32_t(std::min(points, double(kNewTextSize)));
    font.ForZoomScale = points / font.Size;
}

std::vector<TM2ContourCommand> ConvertGeometry(TMIFObjectType type, const TMifObjectData& data,
                                               const TAffineMatrix& matrix, int approxCount) {
    if (approxCount < 1 || approxCount > kMaxApproxCount)
        ParseApproxCount(std::to_string(approxCount));
    TCommands out(matrix);
    switch (type) {
    case motPoint:
        out.MoveTo(dynamic_cast<const TMifObjectPointData&>(data).Point);
        break;
    case motLine: {
        const auto& line = dynamic_cast<const TMifObjectLineData&>(data);
        out.MoveTo(line.P1);
        out.LineTo(line.P2);
        break;
    }
    case motPline:
        ConvertPline(dynamic_cast<const TMifObjectPolylineData&>(data), out);
        break;
    case motArc:
        ConvertArc(dynamic_cast<const TMifObjectArcData&>(data), out, approxCount);
        break;
    case motRect:
        ConvertRect(dynamic_cast<const TMifObjectTwoPointData&>(data), out);
        break;
    case motRoundRect:
        ConvertRoundRect(dynamic_cast<const TMifObjectRoundRectData&>(data), out);
        break;
    case motEllipse:
        ConvertEllipse(dynamic_cast<const TMifObjectEllipseData&>(data), out, approxCount);
        break;
    case motRegion:
        ConvertRegion(dynamic_cast<const TMifObjectRegionData&>(data), out);
        break;
    case motText:
        ConvertText(dynamic_cast<const TMifObjectTextData&>(data), out);
        break;
    case motMultipoint:
        for (const TDPoint& p : dynamic_cast<const TMifObjectMultipointData&>(data).Points)
            out.MoveTo(p);
        break;
    case motNone:
    case motCollection:
        throw Exception("'None' object is not supported");
    }
    return std::move(out.Commands);
}

std::string CleanSqlName(const std::string& name) {
    std::string clean = name;
    for (char& c : clean)
        if (c == '"' || (unsigned char)c < 0x20 || c == 0x7F) c = '_';
    return clean;
}

TDRect EnlargedTerritory(const TDRect& territory, const TDRect& extent) {
    TDRect grown = territory;
    DRectUnionWith(grown, DRect(std::floor(extent.x1), std::floor(extent.y1), std::ceil(extent.x2),
                                std::ceil(extent.y2)));
    return grown;
}
