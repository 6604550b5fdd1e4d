/*
 * Writes one map layer's objects as a MIF/MID pair. The constructor reads the layer and map names,
 * the semantic fields and the style painters, applies the caller's style choice, opens temporary
 * files beside the target names and writes the MIF header with its columns. Each WriteObject
 * gathers the object's shapes by style and turns their contours into transformed points, cutting
 * arcs into chords. It emits one MIF graphic and one MID row for each painter output. Finish
 * closes both streams and renames the temporaries into place, and a writer destroyed before that
 * deletes them. All text is built in UTF-8 and converted with Utf8ToAnsi only as it is written.
 */
#include "Addons/MifBridge/MifMidWriter.h"

#include "AddonLib/AddOnUtils.h"
#include "AddonLib/GraphicUtils.h"
#include "Platform/CodePages.h"
#include "Platform/OleDate.h"
#include "Platform/Quoting.h"
#include "Platform/TemporaryFiles.h"
#include "TmLib/Geomet.h"
#include "TmLib/TmSysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>

namespace {

// Every MIF line and every MID row ends with CR LF. The files are opened in binary mode so that
// this pair reaches them unchanged.
constexpr const char* kLineEnd = "\r\n";
// Below this a segment's convexity is straight.
constexpr double kFlatConvexity = 1e-15;
// An arc is cut into at most this many chords: a tolerance far below the
// radius would otherwise ask for millions of points.
constexpr int kMaxArcChords = 4096;
// A lone point's text runs 5 map units to the right.
constexpr double kLoneTextRun = 5;
// The map name and the layer name are each cut by Utf8Left to this length before they go into the
// file name format.
constexpr std::size_t kMaxNamePart = 260;
constexpr double kDefaultCharWidth = 0.6; // of the size, when nothing measures
// A point is 1/72 of an inch of 0.0254 m, so a 10-point font is about 0.00353 m high in Measure's
// fallback.
constexpr double kMetresPerPoint = 0.0254 / 72;

// Only TypeName's text is written, never these values. mtNone marks a field that ReadTableFields
// drops.
enum TMifType { mtNone = 0, mtChar = 1, mtInteger = 2, mtSmallint = 3, mtFloat = 5, mtDate = 6, mtLogical = 7 };

// Host data type codes are grouped into MIF column types. Any code not listed yields mtNone, and
// such a field gets no column.
TMifType MifTypeOf(std::int32_t hostType) {
    switch (hostType) {
    case 10: case 11: return mtChar;
    case 20: case 21: return mtSmallint;
    case 22: case 23: return mtInteger;
    case 30: case 31: case 32: return mtFloat;
    case 40: case 42: return mtDate;
    case 50: return mtLogical;
    default: return mtNone;
    }
}

// mtLogical and any unlisted value fall to "Logical". mtNone never gets here, because fields of
// that type are dropped and reference fields are forced to mtChar.
const char* TypeName(TMifType type) {
    switch (type) {
    case mtChar: return "Char";
    case mtInteger: return "Integer";
    case mtSmallint: return "Smallint";
    case mtFloat: return "Float";
    case mtDate: return "Date";
    default: return "Logical";
    }
}

// One exported column. TableId finds the field's values among the object's data in MidValues, and
// TableName with FieldName address GetDisplayText for reference fields.
struct TMifFieldDesc {
    TM2ID TableId{};
    std::string TableName; // by which the object's values are addressed
    std::string FieldName;
    std::string Caption;
    TMifType Type = mtNone;
    // Read from the database field. It is only written for Char columns, where the header raises
    // it to at least 1.
    std::int32_t Size = 0;
    // When set, ReadFieldInfo has also forced Type to mtChar and Size to the RefFieldSize setting.
    bool Reference = false; // written as its display text
};

// A style painter as it is exported. The three clauses are formatted once when styles are read and
// reused for every object. ApplyChoice clears Exported for painters the caller deselected.
struct TMifPainterDesc {
    TM2PainterType Type = kptSimple;
    TM2Pen Pen{};
    TM2Brush Brush{};
    TM2Font Font{};
    std::string TextTemplate;
    // Used only by symbol painters, to pick the branch in WriteSymbols.
    std::int32_t PaintMethod = 0;
    bool Exported = true;
    std::string PenClause, BrushClause, FontClause;
};

struct TMifStyleDesc {
    std::string Name;
    std::vector<TMifPainterDesc> Painters;
};

using TPart = std::vector<TDPoint>;

// What one object's shapes of one style give: parts by kind and the anchors
// of its texts.
struct TGeomData {
    // Geometry keeps one TGeomData per distinct style, in the order the styles first appear among
    // the object's shapes.
    std::string StyleId;
    std::vector<TPart> Points, Lines, Polygons;
    // One pair per non-empty contour part: its first transformed vertex and its second, or a point
    // kLoneTextRun to the right for a one-vertex part. Texts are placed and turned along it.
    std::vector<std::pair<TDPoint, TDPoint>> Anchors;
};

// The call result is checked before the out string is read. Callers write Text(obj.Get_X(s.Put()),
// s), so the getter has already run as the argument.
std::string Text(HRESULT result, TBStr& text) {
    CheckEResult(result);
    return text.Str();
}

int Rgb(std::int32_t hostColor) {
    return static_cast<int>(HostColorRgb(hostColor));
}

// Pen styles 0 to 5 index the table. Any other style, negative ones included, gets the same
// pattern as style 0.
int PenPattern(std::int32_t style) {
    static constexpr int kPatterns[] = {2, 6, 3, 23, 24, 1};
    return style >= 0 && style < 6 ? kPatterns[style] : 2;
}

// Brush styles 0 to 7 index the table. Any other style falls back to the pattern of style 0.
int BrushPattern(std::int32_t style) {
    static constexpr int kPatterns[] = {2, 1, 3, 4, 6, 5, 7, 8};
    return style >= 0 && style < 8 ? kPatterns[style] : 2;
}

// Formats into a 512-byte buffer. snprintf cuts output longer than 511 characters rather than
// overrunning it.
std::string Printed(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string PenClause(const TM2Pen& pen) {
    // The first value is the fixed 1. The pattern comes from PenPattern and the colour from Rgb,
    // as a decimal integer.
    return Printed("Pen (1,%d,%d)", PenPattern(pen.Style), Rgb(pen.Color));
}

std::string BrushClause(const TM2Brush& brush) {
    const std::int32_t style = brush.Style;
    std::string clause = "Brush (" + std::to_string(BrushPattern(style));
    // Styles above 1 write the hatch colour, and add the back colour only when the back is not
    // hollow. Styles 0 and 1, and negative ones, write the back colour twice. For example, a solid
    // brush with back colour c writes "Brush (p,c,c)".
    if (style > 1) {
        clause += "," + std::to_string(Rgb(brush.HatchColor));
        if (!brush.HollowBack) clause += "," + std::to_string(Rgb(brush.BackColor));
    } else {
        clause += Printed(",%d,%d", Rgb(brush.BackColor), Rgb(brush.BackColor));
    }
    return clause + ")";
}

// With char set 204, a name that does not already end in " CYR" (compared through SameText) gets
// that suffix. "Arial" becomes "Arial CYR" and "Arial cyr" is left as it is.
std::string FontClause(const TM2Font& font) {
    std::string name = font.Name.Get();
    constexpr std::string_view kCyr = " CYR";
    if (font.CharSet == 204 &&
        !(name.size() >= kCyr.size() && SameText(name.substr(name.size() - kCyr.size()), kCyr)))
        name += kCyr;
    // Only the three low style bits are kept. The 0 after them is the same in every font clause.
    return "Font (\"" + EscapeMifText(name) + "\"," + std::to_string(font.Style & 7) + ",0," +
           std::to_string(Rgb(font.Color)) + ")";
}

// The single unoriented clause that paint method 0 puts on every vertex.
constexpr const char* kPointSymbol = "Symbol (35,0,12)";

// Only the last value varies: the angle in degrees, formatted by FormatMifReal.
std::string OrientedSymbol(double degrees) {
    return "Symbol (55,0,12,\"MapInfo Symbols\",0," + FormatMifReal(degrees) + ")";
}

// GetAngle's result is converted from radians, so a result of pi/2 gives 90.
double Degrees(const TDPoint& from, const TDPoint& to) {
    return GetAngle(from, to) * 180 / std::numbers::pi;
}

// A number of FormatMifReal in `text`, without allocating: a region is
// thousands of them.
std::string_view MifNumber(double value, TFixedNumberText& text) {
    // NaN and infinities raise here, so no object or header is written with them.
    if (!std::isfinite(value)) throw Exception("Число вне допустимого диапазона");
    // The shortest text that reads back exactly: the full precision without
    // the noise digits a fixed count of 18 would add.
    constexpr int kMaxDecimals = 18;
    const std::string_view number = FixedNumber(value, kMaxDecimals, text);
    if (number.find('.') != std::string_view::npos) return number;
    // The view points into text, so the end is found from its offset in the buffer. ".0" is then
    // appended in place right after the digits.
    char* end = text.data() + (number.data() - text.data()) + number.size();
    *end++ = '.';
    *end++ = '0';
    // A whole number gains ".0", so 5 becomes "5.0", while "2.5" already has a point and is
    // returned as it is.
    return {number.data(), number.size() + 2};
}

// Writes x and y separated by one space. One buffer serves both numbers because the x text is
// copied into out before y overwrites it.
void AppendPoint(std::string& out, const TDPoint& p) {
    TFixedNumberText text;
    out += MifNumber(p.x, text);
    out += ' ';
    out += MifNumber(p.y, text);
}

std::string PointText(const TDPoint& p) {
    std::string text;
    AppendPoint(text, p);
    return text;
}

// The UTF-8 characters of a text, one by one.
std::vector<std::string_view> Characters(std::string_view text) {
    std::vector<std::string_view> characters;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte alone: below 0x80 one byte, below 0xE0 two, below
        // 0xF0 three, otherwise four.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence that would run past the end is clipped to the bytes left, and i then passes
        // size, which ends the loop.
        characters.push_back(text.substr(i, std::min(length, text.size() - i)));
        i += length;
    }
    return characters;
}

// Each UTF-8 character of text that occurs anywhere in set is replaced by the whole of with. With
// set ":*" and with "_", "a:b*c" becomes "a_b_c". An empty with deletes those characters, and an
// empty set changes nothing.
std::string Substituted(std::string_view text, std::string_view set, std::string_view with) {
    const std::vector<std::string_view> replaced = Characters(set);
    std::string result;
    for (std::string_view c : Characters(text))
        result += std::find(replaced.begin(), replaced.end(), c) != replaced.end() ? with : c;
    return result;
}

// The zoom of a ForZoomScale: the scale denominator at which a size holds;
// below 1 it is read as 1 / F, as the text importers write 0.0001 for 1:10000.
double ZoomDenominator(double forZoomScale) {
    const double f = std::fabs(forZoomScale);
    // The sign is dropped, so -10000 is read like 10000. Zero or a non-finite value gives 1, which
    // leaves sizes unscaled.
    if (f == 0 || !std::isfinite(f)) return 1;
    return f < 1 ? 1 / f : f;
}

} // namespace

// ---- Texts ------------------------------------------------------------------

std::string FormatMifReal(double value) {
    // The view is copied into a string before its local buffer goes out of scope.
    TFixedNumberText text;
    return std::string(MifNumber(value, text));
}

// A double quote is doubled and CR becomes the two characters backslash n. Any other byte below
// 32, LF and tab included, becomes '?', so a CR LF pair becomes "\n?". Bytes from 0x80 upward pass
// unchanged, so UTF-8 text is kept for the later Utf8ToAnsi.
std::string EscapeMifText(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '"')
            escaped += "\"\"";
        else if (c == '\r')
            escaped += "\\n";
        else if (static_cast<unsigned char>(c) < 32)
            escaped += '?';
        else
            escaped += c;
    }
    return escaped;
}

std::string ExpandMifFileName(const std::string& format, const std::string& map,
                              const std::string& layer, const std::string& substitution,
                              const std::string& substituteWith) {
    // Only the map and layer names are substituted and cut to kMaxNamePart. The format itself
    // reaches ExpandMapLayerFormat untouched.
    const auto part = [&](const std::string& name) {
        return Utf8Left(Substituted(name, substitution, substituteWith), kMaxNamePart);
    };
    return ExpandMapLayerFormat(format, part(map), part(layer));
}

// ---- The writer ---------------------------------------------------------------

struct TMifMidWriter::TImpl {
    // The host, settings and services are held by reference, so they must outlive the writer.
    const TMifHost& Host;
    const TMifWriterSettings& Settings;
    const TMifWriterServices& Services;
    // Taken from ActiveDb when the writer is built. MapObjects is obtained from it in the
    // constructor body and serves every WriteObject.
    TComPtr<ITerrimDb> Db;
    TComPtr<ITerrimMapObjects> MapObjects;
    std::string LayerName, MapName;
    std::vector<TMifFieldDesc> Fields;
    std::map<std::string, TMifStyleDesc> Styles; // by style id
    // Absent when the choice names no styles, and then every shape is exported. When present,
    // Geometry skips shapes of any other style, and an empty set skips them all.
    std::optional<std::set<std::string>> StyleFilter;
    // The streams write to the temporaries. MifPath and MidPath are only the final names that
    // Finish renames them to.
    std::filesystem::path MifPath, MidPath, MifTemporary, MidTemporary;
    std::ofstream Mif, Mid;
    // Set by Finish once both renames have succeeded. Until then WriteObject is allowed and the
    // destructor deletes the temporaries.
    bool Finished = false;

    TImpl(const TMifHost& host, const TMifWriterSettings& settings,
          const TMifWriterServices& services)
        : Host(host), Settings(settings), Services(services), Db(ActiveDb(host)) {
        CheckEResult(Db->Get_MapObjects(MapObjects.Put()));
    }

    // A finished writer's temporaries have already been renamed away. Otherwise the streams are
    // closed first so the files are not held open when removed, and missing files are ignored
    // through the error code.
    ~TImpl() {
        if (Finished) return;
        Mif.close();
        Mid.close();
        std::error_code ignored; // nothing to report from a destructor
        std::filesystem::remove(MifTemporary, ignored);
        std::filesystem::remove(MidTemporary, ignored);
    }

    // ---- Creation ----

    void ReadNames(const TM2ID& layer) {
        // The names are used only by OpenFiles, for the file name format.
        const TM2LayerAttrs attrs = Host.Db.GetLayerAttrs(layer);
        LayerName = attrs.Name.Get();
        MapName = Host.Db.GetMapAttrs(attrs.MapID).Name.Get();
    }

    // Tables are read in index order and their fields in order. This order fixes the column order
    // of the header and of each MID row.
    void ReadFields(const TM2ID& layerId) {
        TComPtr<ITerrimLayer> layer;
        TComPtr<ITerrimSemTables> tables;
        CheckEResult(Db->LayerFromID(layerId.Get().c_str(), layer.Put()));
        CheckEResult(layer->Get_SemTables(tables.Put()));
        std::int32_t count = 0;
        CheckEResult(tables->Get_Count(&count));
        for (std::int32_t t = 0; t < count; ++t) {
            TComPtr<ITerrimSemTable> table;
            CheckEResult(tables->Get_Item(t, table.Put()));
            ReadTableFields(*table);
        }
    }

    // A field is skipped after its type and size are read when IsKeyField accepts its name or
    // MifTypeOf gives mtNone. Every other field gets its caption and reference data and is
    // appended.
    void ReadTableFields(ITerrimSemTable& table) {
        TBStr tableName, tableId;
        const std::string name = Text(table.Get_Name(tableName.Put()), tableName);
        const TM2ID id = M2ID(Text(table.Get_ID(tableId.Put()), tableId));
        TComPtr<ITerrimSemDbTable> dbTable;
        TComPtr<ITerrimSemDbFields> dbFields;
        TComPtr<ITerrimSemFieldInfos> infos;
        CheckEResult(table.Get_SemDbTable(dbTable.Put()));
        CheckEResult(dbTable->Get_Fields(dbFields.Put()));
        CheckEResult(table.Get_FieldInfos(infos.Put()));
        std::int32_t count = 0;
        CheckEResult(dbFields->Get_Count(&count));
        for (std::int32_t i = 0; i < count; ++i) {
            TComPtr<ITerrimSemDbField> field;
            CheckEResult(dbFields->Get_Item(i, field.Put()));
            TBStr fieldName;
            // Built in member order: table id, table name, field name, empty caption, type and
            // size filled in below, not a reference.
            TMifFieldDesc f{id, name, Text(field->Get_Name(fieldName.Put()), fieldName), {}, mtNone, 0, false};
            std::int32_t type = 0;
            CheckEResult(field->Get_DataType(&type));
            CheckEResult(field->Get_DataSize(&f.Size));
            f.Type = MifTypeOf(type);
            if (IsKeyField(f.FieldName) || f.Type == mtNone) continue;
            ReadFieldInfo(*infos, f);
            Fields.push_back(std::move(f));
        }
    }

    void ReadFieldInfo(ITerrimSemFieldInfos& infos, TMifFieldDesc& f) {
        TComPtr<ITerrimSemFieldInfo> info;
        // A field without an info entry, or whose lookup returns anything other than S_OK (S_FALSE
        // included), keeps its database name, type and size and has no caption.
        if (infos.ItemByName(f.FieldName.c_str(), info.Put()) != S_OK || !info) return;
        TBStr caption, refBook;
        if (SUCCEEDED(info->Get_Caption(caption.Put()))) f.Caption = caption.Str();
        // With ResolveRefFields on, a field whose reference book id is non-empty becomes a Char
        // column of RefFieldSize, whatever its own type. FieldValue then writes its display text.
        if (Settings.ResolveRefFields && SUCCEEDED(info->Get_RefBookID(refBook.Put())) &&
            !std::string(refBook.Str()).empty()) {
            f.Type = mtChar;
            f.Size = Settings.RefFieldSize;
            f.Reference = true;
        }
    }

    // Every style of the layer is read, filtered or not, because ApplyChoice and Geometry both
    // look styles up in this map and raise on a miss.
    void ReadStyles(const TM2ID& layer) {
        for (const TM2ID& id : Host.Db.GetStyleList(layer).ToVector()) {
            const TM2Style style = Host.Db.GetStyle(id);
            TMifStyleDesc desc{style.GetAttrs().Name.Get(), {}};
            const std::int32_t count = style.PainterCount();
            for (std::int32_t i = 0; i < count; ++i)
                desc.Painters.push_back(PainterDesc(style.GetPainterAttrs(i)));
            // Keyed by the id text, so a repeated id keeps the later description.
            Styles[id.Get()] = std::move(desc);
        }
    }

    // Starts from fixed defaults for pen, brush and font, then overwrites only what its painter
    // type owns. A symbol painter keeps all three defaults. Every clause is formatted anyway,
    // because symbol methods 2 and 7 write regions with the pen and brush clauses, and methods 1
    // and 8 write lines with the pen clause.
    static TMifPainterDesc PainterDesc(const TM2PainterAttrs& attrs) {
        TMifPainterDesc p;
        p.Type = attrs.PainterType;
        p.Pen = TM2Pen{kpsSolid, 0, 0, 255};
        p.Brush = TM2Brush{kbsSolid, 0xFFFF, 0xFFFF, 0};
        p.Font.Name.Set("Arial");
        p.Font.Color = 0x800000;
        p.Font.Size = 10;
        p.Font.ForZoomScale = 10000.0;
        p.Font.CharSet = 204;
        switch (attrs.PainterType) {
        case kptSimple:
            p.Pen = attrs.Simple().Pen;
            p.Brush = attrs.Simple().Brush;
            break;
        case kptText:
            p.Font = attrs.Text().Font;
            p.TextTemplate = attrs.Text().Text.Get();
            break;
        case kptSymbol:
            p.PaintMethod = attrs.Symbol().PaintMethod;
            break;
        default:
            throw Exception(
                "Внутренняя ошибка: Неизвестный метод отображения (TMifMidWriter.GetStyles)");
        }
        p.PenClause = PenClause(p.Pen);
        p.BrushClause = BrushClause(p.Brush);
        p.FontClause = FontClause(p.Font);
        return p;
    }

    // The choice's flags follow painter order. Flags beyond the style's painters are ignored, and
    // painters beyond the flags stay exported. For example, three painters and the flags {false}
    // turn off painter 0 only. An id that the layer does not have raises.
    void ApplyChoice(const TMifLayerChoice& choice) {
        if (!choice.Styles) return;
        StyleFilter.emplace();
        for (const auto& [id, painters] : *choice.Styles) {
            const auto style = Styles.find(id);
            if (style == Styles.end()) throw Exception("Не найден стиль " + id);
            StyleFilter->insert(id);
            for (std::size_t i = 0; i < painters.size() && i < style->second.Painters.size(); ++i)
                style->second.Painters[i].Exported = painters[i];
        }
    }

    // ---- Files ----

    void OpenFiles() {
        const std::filesystem::path expanded =
            ExpandMifFileName(Settings.FileNameFormat, MapName, LayerName,
                              Settings.FileSubstitution, Settings.FileSubstituteWith);
        const std::filesystem::path folder = expanded.parent_path();
        std::string name = expanded.filename().string();
        // Each pass cuts the name to FileNameLimit, names typed by the user included. The loop
        // ends when no prompt is asked for, no .mif of that name exists, no confirm callback is
        // set, or the callback accepts. Otherwise AskNewName must give a new name to check again.
        // Without that callback, or without an answer, the export is aborted. Only the .mif is
        // checked for existence.
        for (;;) {
            if (Settings.FileNameLimit > 0)
                name = Utf8Left(name, std::size_t(Settings.FileNameLimit));
            if (!Settings.OverwritePrompt || !std::filesystem::exists(folder / (name + ".mif")) ||
                !Services.ConfirmOverwrite || Services.ConfirmOverwrite(name))
                break;
            const std::optional<std::string> other =
                Services.AskNewName ? Services.AskNewName(name) : std::nullopt;
            if (!other) throw Exception("Пользователь прервал экспорт");
            name = *other;
        }
        MifPath = folder / (name + ".mif");
        MidPath = folder / (name + ".mid");
        // The streams are opened on these paths, not on MifPath and MidPath, so any existing files
        // under the final names are not opened here.
        MifTemporary = TemporaryBeside(MifPath);
        MidTemporary = TemporaryBeside(MidPath);
        for (auto [stream, path] : {std::pair{&Mif, &MifTemporary}, std::pair{&Mid, &MidTemporary}}) {
            // Binary mode keeps the explicit CR LF from being expanded again, and trunc empties a
            // temporary that already exists.
            stream->open(*path, std::ios::binary | std::ios::trunc);
            if (!*stream) throw EInOutError("Не удалось создать файл " + QuotedText(path->string()));
        }
    }

    void WriteHeader() {
        // The bounds come from the project's area, whatever objects are written later.
        const TM2Rect area =
            Host.Db.GetAreaAttrs(Host.Project.GetAttrs().AreaID).Bounds;
        const double ax1 = area.X1, ay1 = area.Y1, ax2 = area.X2, ay2 = area.Y2;
        double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
        // All four corners pass through the settings matrix and their min/max box is taken, so a
        // rotated area still lies within the bounds. For example, area (0,0)-(10,20) rotated 90
        // degrees about the origin gives (-20,0)-(0,10).
        for (const TDPoint& corner : {TDPoint(ax1, ay1), TDPoint(ax2, ay1), TDPoint(ax2, ay2), TDPoint(ax1, ay2)}) {
            const TDPoint p = Settings.Matrix.TransformPoint(corner);
            x1 = std::min(x1, p.x), y1 = std::min(y1, p.y);
            x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
        }
        std::string header = "Version 300\r\nCharset \"WindowsCyrillic\"\r\nDelimiter \",\"\r\n";
        header += "CoordSys NonEarth Units \"m\" Bounds (" + FormatMifReal(x1) + ", " +
                  FormatMifReal(y1) + ") (" + FormatMifReal(x2) + ", " + FormatMifReal(y2) + ")" +
                  kLineEnd;
        // The count is the fields, plus the ID column, plus one more when style names are
        // exported. It matches the column lines below and the values in every MID row that
        // WriteObject builds.
        header += "Columns " +
                  std::to_string(Fields.size() + (Settings.ExportStyleNames ? 2 : 1)) + kLineEnd;
        // As wide as an object id.
        header += "  ID Char(15)\r\n";
        if (Settings.ExportStyleNames) header += "  Terrim_Style Char(64)\r\n";
        for (const auto& [column, field] : ColumnNames()) {
            header += "  " + column + " " + TypeName(field->Type);
            // A size of 0 or less is written as Char(1).
            if (field->Type == mtChar) header += "(" + std::to_string(std::max(field->Size, 1)) + ")";
            header += kLineEnd;
        }
        header += "Data\r\n\r\n";
        // The header is built whole in UTF-8 and converted once, so column names taken from
        // captions go through the same Utf8ToAnsi as the object text.
        Mif << Utf8ToAnsi(header);
    }

    // Column names as the options make them, each unique (a MIF reader refuses
    // a table whose columns repeat a name).
    std::vector<std::pair<std::string, const TMifFieldDesc*>> ColumnNames() const {
        // The fixed columns are taken first, and names are compared case-insensitively through
        // SameText.
        std::vector<std::string> taken{"ID"};
        if (Settings.ExportStyleNames) taken.push_back("Terrim_Style");
        const auto isTaken = [&](const std::string& name) {
            return std::any_of(taken.begin(), taken.end(),
                               [&](const std::string& t) { return SameText(t, name); });
        };
        std::vector<std::pair<std::string, const TMifFieldDesc*>> columns;
        for (std::size_t i = 0; i < Fields.size(); ++i) {
            const TMifFieldDesc& f = Fields[i];
            // The base is the caption when captions are enabled and present, otherwise the field
            // name. It gains "__i" when an earlier field's name equals it.
            std::string base =
                Settings.UseFieldCaptions && !f.Caption.empty() ? f.Caption : f.FieldName;
            const std::string suffix = "__" + std::to_string(i);
            const bool repeated = std::any_of(Fields.begin(), Fields.begin() + std::ptrdiff_t(i),
                                              [&](const TMifFieldDesc& e) { return e.FieldName == base; });
            if (repeated) base += suffix;
            base = Substituted(base, Settings.FieldSubstitution, Settings.FieldSubstituteWith);
            std::string name = Cut(base, 0);
            // On a collision the base is cut again to leave room for "__i", then for "__i_1",
            // "__i_2" and so on. With a limit of 10 and two fields named "Description", the first
            // becomes "Descriptio". The second's base "Description__1" also cuts to "Descriptio",
            // which is taken, so it becomes "Descrip__1".
            if (isTaken(name)) name = Cut(base, suffix.size()) + suffix;
            for (int n = 1; isTaken(name); ++n) {
                const std::string more = suffix + "_" + std::to_string(n);
                name = Cut(base, more.size()) + more;
            }
            taken.push_back(name);
            columns.emplace_back(name, &f);
        }
        return columns;
    }

    // The name cut to the field name limit, leaving room for a suffix.
    std::string Cut(const std::string& name, std::size_t room) const {
        // A limit of zero or less means names are never cut.
        if (Settings.FieldNameLimit <= 0) return name;
        const std::size_t limit = std::size_t(Settings.FieldNameLimit);
        // When the room reaches the limit, one character of the name is kept.
        return Utf8Left(name, limit > room ? limit - room : 1);
    }

    // ---- Objects ----

    struct TObjectText {
        std::string Mif, Mid;
        int Objects = 0;
    };

    // The MID values are read once and shared by every row of the object. One map object can
    // become several MIF objects, one per exported painter output for each style group, or none at
    // all.
    TObjectText WriteObject(const TM2ID& id) {
        TComPtr<ITerrimMapObject> object;
        CheckEResult(MapObjects->GetObject(id.Get().c_str(), object.Put()));
        std::vector<TGeomData> data = Geometry(*object);
        TObjectText out;
        const std::string values = MidValues(*object, id);
        for (const TGeomData& d : data) {
            // at cannot miss here, because Geometry has already raised for any style absent from
            // Styles.
            const TMifStyleDesc& style = Styles.at(d.StyleId);
            const std::string styleRow =
                "\"" + EscapeMifText(id.Get()) + "\"" +
                (Settings.ExportStyleNames ? ",\"" + EscapeMifText(style.Name) + "\"" : "") +
                values;
            for (const TMifPainterDesc& painter : style.Painters) {
                if (!painter.Exported) continue;
                WritePainter(*object, painter, d, styleRow, out);
                // The break comes after the first exported painter even when that painter emitted
                // nothing, as a simple painter does for a group that has only points.
                if (Settings.OnlyFirstPainter) break;
            }
        }
        return out;
    }

    std::vector<TGeomData> Geometry(ITerrimMapObject& object) {
        TComPtr<ITerrimShapes> shapes;
        CheckEResult(object.Get_Shapes(shapes.Put()));
        std::int32_t count = 0;
        CheckEResult(shapes->Get_Count(&count));
        std::vector<TGeomData> data;
        for (std::int32_t s = 0; s < count; ++s) {
            TComPtr<ITerrimShape> shape;
            CheckEResult(shapes->Get_Item(s, shape.Put()));
            TBStr styleId;
            const std::string style = Text(shape->Get_StyleID(styleId.Put()), styleId);
            // The filter is applied before the existence check, so a filtered-out shape with an
            // unknown style is not an error.
            if (StyleFilter && !StyleFilter->contains(style)) continue;
            if (!Styles.contains(style)) throw Exception("Не найден стиль " + style);
            auto d = std::find_if(data.begin(), data.end(),
                                  [&](const TGeomData& g) { return g.StyleId == style; });
            // Shapes of a style already seen merge their parts into that style's group.
            if (d == data.end()) d = data.insert(data.end(), TGeomData{style, {}, {}, {}, {}});
            TComPtr<ITerrimContour> contour;
            CheckEResult(shape->Get_Contour(contour.Put()));
            AddContour(*contour, *d);
        }
        return data;
    }

    // Each non-empty part is read whole, transformed through the settings matrix and has its arcs
    // expanded. A part with no vertices adds neither geometry nor an anchor.
    void AddContour(ITerrimContour& contour, TGeomData& d) {
        std::int32_t parts = 0;
        CheckEResult(contour.Get_Count(&parts));
        for (std::int32_t p = 0; p < parts; ++p) {
            TComPtr<ITerrimContourPart> part;
            CheckEResult(contour.Get_Item(p, part.Put()));
            std::int32_t count = 0;
            CheckEResult(part->Get_VertexCount(&count));
            if (count < 1) continue;
            struct TVertex { double X, Y, C; };
            std::vector<TVertex> v(static_cast<std::size_t>(count));
            for (std::int32_t i = 0; i < count; ++i)
                CheckEResult(part->GetVertex(i, &v[i].X, &v[i].Y, &v[i].C));
            BOOL closed = 0;
            CheckEResult(part->Get_Closed(&closed));
            const auto at = [&](std::size_t i) {
                return Settings.Matrix.TransformPoint(TDPoint(v[i].X, v[i].Y));
            };
            // A vertex's C belongs to the segment that ends at that vertex, so the closing segment
            // back to vertex 0 uses v[0].C.
            TPart points{at(0)};
            for (std::size_t k = 1; k < v.size(); ++k)
                AddSegment(points, at(k), v[k].C);
            if (closed) AddSegment(points, at(0), v[0].C);
            // A closed part with more than two commands is a ring.
            if (closed && points.size() > 2)
                d.Polygons.push_back(std::move(points));
            else if (points.size() == 1)
                d.Points.push_back(std::move(points));
            else
                d.Lines.push_back(std::move(points));
            // The anchor uses the first two transformed vertices, not the arc points, so a text
            // follows the chord of the part's first segment.
            const TDPoint first = at(0);
            d.Anchors.emplace_back(first, v.size() > 1 ? at(1) : TDPoint(first.x + kLoneTextRun, first.y));
        }
    }

    void AddSegment(TPart& points, const TDPoint& to, double convexity) {
        // The convexity goes through the same matrix as the points before the flatness test.
        const double c = Settings.Matrix.TransformConvexity(convexity);
        if (std::fabs(c) > kFlatConvexity) ApproximateArc(points, points.back(), to, c);
        points.push_back(to);
    }

    // Chords within the tolerance: their count is bounded, and an arc whose
    // step is not usable (a radius below the tolerance, a step that rounds to
    // nothing or spans the arc) stays its chord.
    void ApproximateArc(TPart& points, const TDPoint& p1, const TDPoint& p2, double c) const {
        TArcGeometry arc;
        const double t = Settings.ArcTolerance;
        if (!GetArcGeometry(p1, p2, c, arc) || arc.Radius < t) return;
        // This step is the central angle of a chord that deviates by t from a circle of radius R.
        // With R 100 and t 1 the step is 2·acos(0.99), about 0.283 rad, so a half circle needs
        // ceil(3.1416/0.283) = 12 chords.
        const double step = 2 * std::acos(1 - t / arc.Radius);
        const double sweep = std::fabs(arc.Sweep);
        if (!(step > 0) || step >= sweep) return;
        const int chords = int(std::min(std::ceil(sweep / step), double(kMaxArcChords)));
        // Only the inner points are added, from 1 to chords-1. The start is already the last
        // point, and AddSegment pushes the end. The sign of Sweep sets the direction.
        for (int i = 1; i < chords; ++i) {
            const double a = arc.StartAngle + arc.Sweep * i / chords;
            points.push_back(TDPoint(arc.Center.x + arc.Radius * std::cos(a),
                                     arc.Center.y + arc.Radius * std::sin(a)));
        }
    }

    // ---- Painters ----

    void WritePainter(ITerrimMapObject& object, const TMifPainterDesc& painter, const TGeomData& d,
                      const std::string& row, TObjectText& out) {
        // A simple painter writes lines and rings but never lone points. A text painter writes
        // nothing unless ExportTexts is set.
        switch (painter.Type) {
        case kptSimple:
            WriteLines(d.Lines, painter, row, out);
            WriteRegions(d.Polygons, painter, row, out);
            break;
        case kptText:
            if (Settings.ExportTexts) WriteTexts(object, painter, d, row, out);
            break;
        case kptSymbol:
            WriteSymbols(painter, d, row, out);
            break;
        default:
            throw Exception(
                "Внутренняя ошибка: Неизвестный метод отображения (WriteGeomData)");
        }
    }

    // The MIF object and its MID row are appended together, so the nth object of the MIF and the
    // nth row of the MID stay in step.
    static void Emit(TObjectText& out, const std::string& mif, const std::string& row) {
        out.Mif += mif;
        out.Mid += row + kLineEnd;
        ++out.Objects;
    }

    // Each part is written as its point count on its own line, then one point per line. The caller
    // puts the object keyword in front, so a single polyline reads "Pline  n".
    static std::string VertexList(const std::vector<TPart>& parts) {
        std::string text;
        for (const TPart& part : parts) {
            text += "  " + std::to_string(part.size()) + kLineEnd;
            for (const TDPoint& p : part) {
                AppendPoint(text, p);
                text += kLineEnd;
            }
        }
        return text;
    }

    static void WriteLines(const std::vector<TPart>& lines, const TMifPainterDesc& painter,
                           const std::string& row, TObjectText& out) {
        if (lines.empty()) return;
        std::string mif;
        // One two-point part becomes a Line, one longer part a Pline, and several parts one Pline
        // Multiple. Each case writes a single pen and a single MID row.
        if (lines.size() == 1 && lines[0].size() == 2)
            mif = "Line " + PointText(lines[0][0]) + " " + PointText(lines[0][1]) + kLineEnd;
        else if (lines.size() == 1)
            mif = "Pline" + VertexList(lines);
        else
            mif = "Pline Multiple " + std::to_string(lines.size()) + kLineEnd + VertexList(lines);
        Emit(out, mif + "    " + painter.PenClause + kLineEnd, row);
    }

    static void WriteRegions(const std::vector<TPart>& polygons, const TMifPainterDesc& painter,
                             const std::string& row, TObjectText& out) {
        // All rings of the style group go into one Region object with one row. The pen draws the
        // outline and the brush fills it.
        if (polygons.empty()) return;
        Emit(out,
             "Region " + std::to_string(polygons.size()) + kLineEnd + VertexList(polygons) +
                 "    " + painter.PenClause + kLineEnd + "    " + painter.BrushClause + kLineEnd,
             row);
    }

    TMifTextExtent Measure(const TM2Font& font, const std::string& text) const {
        // Without a MeasureText service, the height is the point size in metres and the width is
        // 0.6 of it per UTF-8 character. For example, 10 points and 4 characters give about
        // 0.00847 by 0.00353 m before zoom.
        if (Services.MeasureText) return Services.MeasureText(font, text);
        const double size = font.Size * kMetresPerPoint;
        return {size * kDefaultCharWidth * double(Characters(text).size()), size};
    }

    void WriteTexts(ITerrimMapObject& object, const TMifPainterDesc& painter, const TGeomData& d,
                    const std::string& row, TObjectText& out) {
        TBStr formatted;
        // The template is formatted once per painter through the object's FormatText, and every
        // anchor repeats the same text.
        const std::string text =
            Text(object.FormatText(painter.TextTemplate.c_str(), formatted.Put()), formatted);
        const TMifTextExtent extent = Measure(painter.Font, text);
        const double zoom = ZoomDenominator(painter.Font.ForZoomScale);
        // The extent is scaled by the zoom denominator, so 0.00353 m at 10000 becomes about 35.3
        // map units.
        const double w = extent.Width * zoom, h = extent.Height * zoom;
        for (const auto& [p1, p2] : d.Anchors) {
            TCoordSys frame;
            frame.InitAngle(p1, GetAngle(p1, p2));
            // top is the frame's local point (0, h) in global coordinates. The box written runs
            // from h below it to w right of it along the axes, and the Angle line gives the turn
            // along the anchor.
            const TDPoint top = frame.ToGlobal(TDPoint(0, h));
            Emit(out,
                 std::string("Text") + kLineEnd + "    \"" + EscapeMifText(text) + "\"" + kLineEnd +
                     "    " + PointText(TDPoint(top.x, top.y - h)) + " " +
                     PointText(TDPoint(top.x + w, top.y)) + kLineEnd + "    " +
                     painter.FontClause + kLineEnd + "    Angle " +
                     FormatMifReal(Degrees(p1, p2)) + kLineEnd,
                 row);
        }
    }

    // Each call writes one Point object with its own copy of the row.
    static void Symbol(TObjectText& out, const TDPoint& at, const std::string& clause,
                       const std::string& row) {
        Emit(out, "Point " + PointText(at) + kLineEnd + "    " + clause + kLineEnd, row);
    }

    // Segments of the line parts, then of the rings (which already end at
    // their first point: a ring is closed once).
    template <class F>
    static void ForEachSegment(const TGeomData& d, F&& segment) {
        for (const std::vector<TPart>* parts : {&d.Lines, &d.Polygons})
            for (const TPart& part : *parts)
                for (std::size_t i = 1; i < part.size(); ++i)
                    segment(part[i - 1], part[i]);
    }

    // Method 0 puts a symbol on every point, so a ring's start gets two. Method 3 puts one at each
    // segment's end turned toward its start, and 4 at each start turned toward its end. Method 5
    // puts one at each part's start, and 6 at each end turned back along the last segment. Methods
    // 2 and 7 write rings as regions, and 1 and 8 write lines and rings as polylines. Any other
    // value raises.
    void WriteSymbols(const TMifPainterDesc& painter, const TGeomData& d, const std::string& row,
                      TObjectText& out) const {
        switch (painter.PaintMethod) {
        case 0:
            for (const std::vector<TPart>* parts : {&d.Points, &d.Lines, &d.Polygons})
                for (const TPart& part : *parts)
                    for (const TDPoint& p : part)
                        Symbol(out, p, kPointSymbol, row);
            break;
        case 2:
        case 7:
            WriteRegions(d.Polygons, painter, row, out);
            break;
        case 3:
            ForEachSegment(d, [&](const TDPoint& p, const TDPoint& q) {
                Symbol(out, q, OrientedSymbol(Degrees(q, p)), row);
            });
            break;
        case 4:
            ForEachSegment(d, [&](const TDPoint& p, const TDPoint& q) {
                Symbol(out, p, OrientedSymbol(Degrees(p, q)), row);
            });
            break;
        case 5:
            for (const std::vector<TPart>* parts : {&d.Lines, &d.Polygons})
                for (const TPart& part : *parts)
                    if (part.size() > 1) Symbol(out, part[0], OrientedSymbol(Degrees(part[0], part[1])), row);
            break;
        case 6:
            // A ring's last segment ends at its first point.
            for (const std::vector<TPart>* parts : {&d.Lines, &d.Polygons})
                for (const TPart& part : *parts)
                    if (part.size() > 1) {
                        const TDPoint& q = part.back();
                        Symbol(out, q, OrientedSymbol(Degrees(q, part[part.size() - 2])), row);
                    }
            break;
        case 1:
        case 8: {
            WriteLines(d.Lines, painter, row, out);
            // Rings are written as polylines here, already closed by their repeated first point,
            // and get their own object and MID row apart from the lines.
            WriteLines(d.Polygons, painter, row, out);
            break;
        }
        default:
            throw Exception("Внутренняя ошибка: Неизвестный способ рисования символьного метода "
                            "отображения (WriteSymbolGeomData)");
        }
    }

    // ---- The MID row ----

    // The object's values of a MID row, each after its comma: record 0 of
    // each field's table, read in one call for the whole object.
    std::string MidValues(ITerrimMapObject& object, const TM2ID& id) {
        std::string row;
        if (Fields.empty()) return row;
        // The object's data is fetched once, even when it has many fields, and only if there are
        // fields at all.
        const TM2ObjectData data = Host.Objects.GetObjectData(id, false);
        bool oneToMany = false;
        for (const TMifFieldDesc& f : Fields) {
            const TM2Variant* value = nullptr;
            for (std::int32_t t = 0; t < data.Count; ++t) {
                const TM2TableData& table = data.Data[t];
                if (!SameID(table.TableID, f.TableId) || table.FieldCount <= 0) continue;
                oneToMany = oneToMany || table.ElemCount > table.FieldCount;
                // Only the first FieldCount elements, the first record, are searched, and names
                // are compared through SameText. If tables or names repeat, the last match wins.
                for (std::int32_t i = 0; i < table.FieldCount && i < table.ElemCount; ++i) {
                    const TM2Variant& name = table.FieldNames[i];
                    if (name.vt == VT_BSTR && name.strVal && SameText(name.strVal, f.FieldName))
                        value = &table.Data[i];
                }
            }
            row += "," + FieldValue(object, f, value);
        }
        // The warning is given at most once per object, however many tables have more elements
        // than field names.
        if (oneToMany && !Settings.SuppressWarnings && Services.Warning)
            Services.Warning("[" + std::string(id.Get()) +
                             "] Игнорируются записи таблицы со связью 1:M");
        return row;
    }

    std::string FieldValue(ITerrimMapObject& object, const TMifFieldDesc& f,
                           const TM2Variant* value) {
        // A field that is missing, empty or null gets its type's default. This includes reference
        // fields, which are Char and so get "".
        if (!value || value->vt == VT_EMPTY || value->vt == VT_NULL) return DefaultValue(f.Type);
        if (f.Reference) {
            TComPtr<ITerrimSemData> data;
            CheckEResult(object.Get_SemData(data.Put()));
            TBStr display;
            // A reference field writes the display text of record 0 from the object's semantic
            // data, quoted and escaped, instead of the stored value.
            return "\"" +
                   EscapeMifText(Text(data->GetDisplayText(f.TableName.c_str(), f.FieldName.c_str(),
                                                           0, display.Put()),
                                      display)) +
                   "\"";
        }
        return ValueText(*value, f.Type);
    }

    // Dates and any other type default to empty text, so the row still gets its comma with nothing
    // after it.
    static std::string DefaultValue(TMifType type) {
        switch (type) {
        case mtChar: return "\"\"";
        case mtInteger: case mtSmallint: return "0";
        case mtFloat: return "0.0";
        case mtLogical: return "F";
        default: return "";
        }
    }

    // Used for Char columns. Strings stay as they are, and a null string pointer gives empty text.
    // Integers and booleans become digits. Other types, dates and currency included, go through
    // Number and are written with up to 18 decimals.
    static std::string AsText(const TM2Variant& v) {
        switch (v.vt) {
        case VT_BSTR: return v.strVal ? v.strVal : "";
        case VT_I2: return std::to_string(v.iVal);
        case VT_I4: return std::to_string(v.lVal);
        case VT_BOOL: return v.boolVal ? "1" : "0";
        default: {
            TFixedNumberText text;
            return std::string(FixedNumber(Number(v), 18, text));
        }
        }
    }

    // Currency is divided by kCurrencyScale. A string must start with a number that strtod
    // accepts, so "12abc" gives 12 and "abc" raises EConvertError. Unlisted variant types give 0.
    static double Number(const TM2Variant& v) {
        switch (v.vt) {
        case VT_I2: return v.iVal;
        case VT_I4: return v.lVal;
        case VT_BOOL: return v.boolVal ? 1 : 0;
        case VT_R8: return v.dblVal;
        case VT_DATE: return v.dateVal;
        case VT_CY: return double(v.cyVal) / kCurrencyScale;
        case VT_BSTR: {
            const char* text = v.strVal ? v.strVal : "";
            char* end = nullptr;
            const double number = std::strtod(text, &end);
            if (end == text) throw EConvertError("\"" + std::string(text) + "\" не является числом");
            return number;
        }
        default: return 0;
        }
    }

    // Integer columns truncate toward zero, so 2.9 gives 2 and -2.9 gives -2. Logicals are T for
    // any nonzero number.
    std::string ValueText(const TM2Variant& value, TMifType type) const {
        switch (type) {
        case mtChar: return "\"" + EscapeMifText(AsText(value)) + "\"";
        case mtInteger:
        case mtSmallint: return std::to_string(static_cast<long long>(std::trunc(Number(value))));
        case mtFloat: return FormatMifReal(Number(value));
        case mtLogical: return Number(value) != 0 ? "T" : "F";
        default: {
            const double date = Number(value);
            // The default case serves mtDate. A value whose whole part is 0, such as 0.75, writes
            // nothing, and so does a date that OleDateFormat cannot format.
            if (std::trunc(date) == 0) return "";
            return OleDateFormat(date, Settings.DateFormat).value_or("");
        }
        }
    }
};

// The order of the steps matters. The names feed OpenFiles, fields and styles must exist before
// ApplyChoice and WriteHeader, and the header precedes all objects. If any step throws, FImpl is
// destroyed and its destructor removes the temporaries created so far.
TMifMidWriter::TMifMidWriter(const TMifHost& host, const TMifWriterSettings& settings,
                             const TMifLayerChoice& choice, const TMifWriterServices& services)
    : FImpl(std::make_unique<TImpl>(host, settings, services)) {
    FImpl->ReadNames(choice.Layer);
    FImpl->ReadFields(choice.Layer);
    FImpl->ReadStyles(choice.Layer);
    FImpl->ApplyChoice(choice);
    FImpl->OpenFiles();
    FImpl->WriteHeader();
    FMifPath = FImpl->MifPath;
}

TMifMidWriter::~TMifMidWriter() = default;

// The object's text is converted and appended right away. The result is the number of MIF objects
// it gave, possibly 0, and FObjects keeps the running total.
int TMifMidWriter::WriteObject(const TM2ID& object) {
    if (FImpl->Finished) throw Exception("Файл " + QuotedText(FMifPath.string()) + " уже закрыт");
    const TImpl::TObjectText text = FImpl->WriteObject(object);
    FImpl->Mif << Utf8ToAnsi(text.Mif);
    FImpl->Mid << Utf8ToAnsi(text.Mid);
    FObjects += text.Objects;
    return text.Objects;
}

void TMifMidWriter::Finish() {
    TImpl& i = *FImpl;
    // Closing flushes the streams, so a failure from any earlier write or from the flush raises
    // here, before anything is renamed. Any throw leaves Finished false, and the destructor then
    // removes the temporaries that remain.
    for (auto [stream, path] : {std::pair{&i.Mif, &i.MifPath}, std::pair{&i.Mid, &i.MidPath}}) {
        stream->close();
        if (!*stream) throw EInOutError("Не удалось записать файл " + QuotedText(path->string()));
    }
    // The MID first: a MIF in place always has its rows.
    for (auto [from, to] : {std::pair{&i.MidTemporary, &i.MidPath}, std::pair{&i.MifTemporary, &i.MifPath}}) {
        std::error_code error;
        std::filesystem::rename(*from, *to, error);
        if (error)
            throw EInOutError("Не удалось записать файл " + QuotedText(to->string()) + ": " +
                              error.message());
    }
    // Set only after both renames succeed. From then on WriteObject raises and the destructor
    // leaves the files alone.
    i.Finished = true;
}
