/*
 * Implements the shp info and shp import verbs. Info opens a TShapeFile, optionally with a forced
 * code page, and prints its header, record count, bounds, encoding and dBASE fields, putting the
 * file name in front of any error. Import parses --transform and --encoding, opens the file, takes
 * the store into a TCliHost, resolves --style or defers a new map, layer and style until the
 * importer asks for a style, checks that the table name is free, then runs ImportShapeFile and
 * reports. RunShpImport lets another caller run the same import verb with its own progress.
 */
#include "Host/Cli/ShpCommands.h"
#include "Host/Cli/CliHost.h"

#include "Addons/ShapeLoader/ShapeImport.h"
#include "Host/Cli/TerminalProgress.h"
#include "Host/Model/AddOnManager.h"
#include "Platform/Quoting.h"
#include "TmLib/Transformer.h"

#include <optional>
#include <set>

namespace {

std::string Real(double value) {
    return FormatGeneral(value);
}

// Maps the header's shape type code to its name; a code outside the listed enumerators prints as
// "not imported".
const char* ShapeTypeName(std::int32_t type) {
    switch (TShapeType(type)) {
    case TShapeType::stNull:
        return "Null";
    case TShapeType::stPoint:
        return "Point";
    case TShapeType::stPolyLine:
        return "PolyLine";
    case TShapeType::stPolygon:
        return "Polygon";
    case TShapeType::stMultiPoint:
        return "MultiPoint";
    case TShapeType::stPointZ:
        return "PointZ";
    case TShapeType::stPolyLineZ:
        return "PolyLineZ";
    case TShapeType::stPolygonZ:
        return "PolygonZ";
    case TShapeType::stMultiPointZ:
        return "MultiPointZ";
    case TShapeType::stPointM:
        return "PointM";
    case TShapeType::stPolyLineM:
        return "PolyLineM";
    case TShapeType::stPolygonM:
        return "PolygonM";
    case TShapeType::stMultiPointM:
        return "MultiPointM";
    default:
        return "not imported";
    }
}

// With no --encoding the result is empty, so the .cpg file and the dBASE language driver decide;
// an unknown name is a usage error rather than a fallback.
std::optional<TCodePage> Encoding(const TVerbCall& call) {
    const std::optional<std::string> name = call.Value("--encoding");
    if (!name) return std::nullopt;
    const std::optional<TCodePage> encoding = CodePageFromName(*name);
    if (!encoding) throw EUsage("unknown code page " + QuotedText(*name));
    return encoding;
}

// Example: Name "AREA", NativeType "N", Width 12, Decimals 3, HostType "Float", HostName "AREA"
// gives "    AREA N(12,3) -> Float". Zero decimals drop the ",3", a differing HostName appends
// "as" and the quoted name, and an empty HostType prints "not imported" with no rename.
std::string FieldText(const TShapeField& f) {
    std::string text = "    " + f.Name + " " + f.NativeType + "(" + std::to_string(f.Width);
    if (f.Decimals) text += "," + std::to_string(f.Decimals);
    text += ") -> " + (f.HostType.empty() ? "not imported" : f.HostType);
    if (!f.HostType.empty() && f.HostName != f.Name) text += " as " + QuotedText(f.HostName);
    return text;
}

void ShowShp(const std::string& path, const std::optional<TCodePage>& encoding, std::ostream& out) {
    const TShapeFile file(path, encoding);
    const TShapeHeader& h = file.Header();
    out << path << "\n";
    out << "  size " << file.FileSize() << " bytes\n";
    // A record count of zero is taken to mean the index gives no count, not an empty file.
    if (file.RecordCount())
        out << "  records " << file.RecordCount() << "\n";
    else
        out << "  records not known (the index lists none)\n";
    // For Z and M shape types the note says that the extra coordinates are dropped on import.
    out << "  shape type " << h.ShapeType << " (" << ShapeTypeName(h.ShapeType)
        << (CarriesZOrM(h.ShapeType) ? ": only X and Y are imported" : "") << ")\n";
    if (!file.HeaderWarning().empty()) out << "  warning: " << file.HeaderWarning() << "\n";
    out << "  bounds (" << Real(h.XMin) << ", " << Real(h.YMin) << ") - (" << Real(h.XMax) << ", "
        << Real(h.YMax) << ")\n";
    out << "  encoding " << EncodingDescription(file.Encoding()) << "\n";
    out << "  table: " << file.RowCount() << " rows, " << file.FieldCount() << " fields\n";
    for (const TShapeField& f : file.Fields())
        out << FieldText(f) << "\n";
}

// Errors of the file name it.
int ShowShpFile(TVerbCall& call) {
    const std::optional<TCodePage> encoding = Encoding(call);
    // Only errors from opening and reading the file get the file name in front; a bad --encoding
    // is thrown before the try and stays a usage error.
    try {
        ShowShp(call.Arg(0), encoding, call.Out);
    } catch (const std::exception& e) {
        throw Exception(call.Arg(0) + ": " + e.what());
    }
    return 0;
}

// ---- import ----------------------------------------------------------------------

// Table names are unique in the whole database: a file whose table another
// import made is refused before anything is written.
void CheckTableNameFree(const TCliHost& host, const TShapeFile& file) {
    // A file that yields no table definition creates no table, so there is nothing that could
    // clash.
    if (ShapeTableDef(file).empty()) return;
    const std::string name = ShapeTableName(file);
    // Walks every table of every layer of every map in the project and compares names without
    // regard to case; the first match stops the import before ImportShapeFile runs.
    for (const TM2ID& map : host.Project.GetMapList().ToVector())
        for (const TM2ID& layer : host.Db.GetLayerList(map).ToVector())
            for (const TM2ID& table : host.Db.GetTableList(layer).ToVector())
                if (SameText(host.Db.GetTableAttrs(table).TableName.Get(), name))
                    throw Exception("таблица " + QuotedText(name) + " уже есть в базе (слой " +
                                    layer.Get() + "): импортируйте файл под другим именем");
}

// A map, a layer and a style named after the file, for a newcomer's import.
TStyleChoice NewStyle(const TCliHost& host, const std::filesystem::path& shp) {
    // The description string is what Report-time output prints when objects were stored.
    const TShapeNewTarget made = NewShapeStyle(host.Db, host.Project, shp);
    return {made.Style, made.Layer, "new style " + std::string(made.Style.Get()) + " " +
                            QuotedText(made.Name) + " of new layer " + made.Layer.Get() +
                            " in new map " + made.Map.Get()};
}

// Without --transform, the matrix comes from a default TTransformData; a parse failure becomes a
// usage error that quotes the given text.
TAffineMatrix Matrix(const std::optional<std::string>& text) {
    TAffineMatrix matrix;
    TTransformData transform;
    if (text) try {
            transform.LoadFromString(*text);
        } catch (const Exception& e) {
            throw EUsage("--transform " + QuotedText(*text) + ": " + e.what());
        }
    transform.BuildMatrix(matrix);
    return matrix;
}

void Report(const TShapeImportResult& r, const TVerbCall& call) {
    std::ostream& out = call.Out;
    out << "  records read " << r.RecordsRead << ", objects imported " << r.Objects
        << ", records refused " << r.Refused << "\n";
    // With no objects stored, the message lists what was not created; with --style the map, layer
    // and style already exist, so only the table is named.
    if (r.Objects == 0)
        out << "  nothing stored, so nothing was made for it ("
            << (call.Has("--style") ? "table" : "map, layer, style, table") << ")\n";
    else
        out << "  layer " << r.LayerID.Get() << ", table "
            << (IsNoID(r.TableID) ? std::string("none (no field to import)") : r.TableID.Get())
            << "\n";
    for (const std::string& w : r.Warnings)
        out << "  warning: " << w << "\n";
    // --quiet-records hides the per-record messages but still prints the counts and warnings
    // above.
    if (call.Has("--quiet-records")) return;
    for (const std::string& m : r.Messages)
        out << "  " << m << "\n";
}

int ImportShp(TVerbCall& call) {
    std::ostream& out = call.Out;
    // The matrix and the encoding are parsed before the store is taken, so option errors surface
    // before the database is touched.
    const TAffineMatrix matrix = Matrix(call.Value("--transform"));
    const std::filesystem::path shp = call.Arg(1);
    TShapeFile file(shp, Encoding(call));
    const TCliHost host(call.TakeStore());
    std::optional<TStyleChoice> chosen;
    if (const auto style = call.Value("--style")) chosen = FindStyle(host, *style);
    CheckTableNameFree(host, file);
    // A new map, layer and style are made with the first object, so a file of
    // which nothing is stored leaves none of them behind.
    std::optional<TStyleChoice> made;
    // The style source is called by the importer; each call returns the chosen style, or creates
    // the new map, layer and style on the first call and reuses them afterwards. Capturing `made`
    // by reference lets the code below see whether the creation happened.
    const TShapeStyleSource style = [&] {
        if (chosen) return chosen->Style;
        if (!made) made = NewStyle(host, shp);
        return made->Style;
    };
    out << shp.string() << " -> "
        << (chosen ? chosen->Description : "a new map, layer and style named after the file")
        << "\n";
    // The dialog asks; the command answers Yes and says so.
    if (!ShapeFitsTerritory(file, host.Db, host.Project))
        out << "  Объекты из файла не умещаются в территорию проекта: импортированы всё же\n";
    const TShapeImportResult r =
        ImportShapeFile(file, host.Db, host.Objects, style, matrix, call.Progress);
    // The description of what was made is printed only when objects were stored.
    if (made && r.Objects > 0) out << "  " << made->Description << "\n";
    Report(r, call);
    // An error is checked before a stop; both end with status 1 after the report has been printed.
    if (!r.Error.empty()) {
        call.Err << "terrim: " << shp.string() << ": " << r.Error << "\n";
        return 1;
    }
    if (r.Stopped) {
        call.Err << "terrim: " << shp.string() << ": " << kStoppedByUser
                 << " (прочитано записей: " << r.RecordsRead << ")\n";
        return 1;
    }
    return 0;
}

const TVerb& ShpImportVerb() {
    using enum TArgKind;
    // A function-local static gives ShpVerbs and RunShpImport one shared definition of the import
    // verb.
    static const TVerb verb{
        .Words = {"shp", "import"},
        .Usage =
            "  terrim shp import DB FILE.shp [--style NAME|ID] [--transform \"<...>\"] "
            "[--quiet-records]\n"
            "                    [--encoding CP]\n"
            "                                     every record an object of the style, the table "
            "its\n"
            "                                     layer's new semantic table; with no --style a "
            "new\n"
            "                                     map, layer and style named after the file;\n"
            "                                     --encoding: 1251, 1252, 1250, 866 or UTF-8, over "
            "the\n"
            "                                     .cpg file and the dBASE language driver\n",
        .Positional = {akDatabase, akInput},
        .Options = {{.Name = "--style"},
                    {.Name = "--transform"},
                    {.Name = "--quiet-records", .Values = 0},
                    {.Name = "--encoding"}},
        .Long = true,
        .Body = ImportShp};
    return verb;
}

} // namespace

std::vector<TVerb> ShpVerbs() {
    return {
        {.Words = {"shp", "info"},
         .Usage = "  terrim shp info FILE.shp [--encoding CP]\n"
                  "                                     size, records, shape type, bounds, the "
                  "dBASE fields\n"
                  "                                     and the code page of their text (and "
                  "why)\n",
         .Positional = {TArgKind::akInput},
         .Options = {{.Name = "--encoding"}},
         .Body = ShowShpFile},
        ShpImportVerb(),
    };
}

int RunShpImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 TProgress& progress) {
    // Drops args[0] ("import") before running the verb; an empty list stays empty, because the
    // offset is zero then and the iterator range stays valid.
    return RunVerb(ShpImportVerb(),
                   std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()), out,
                   err, progress);
}
