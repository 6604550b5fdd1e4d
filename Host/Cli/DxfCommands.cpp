/*
 * Implements "dxf info" and gathers the DXF verbs. ShowInfo reads every named file with a
 * TDxfReader into one TDxfFile model and prints each file's header as it is read. It then prints
 * the layers with their styles and attributes, the entity counts and the scan warnings gathered
 * over the whole run. With --import it reads the files again and feeds their entities to
 * TCountingClient, which only tallies what an import would hand to the host. Errors from any file
 * are re-raised with that file's path, and a user's stop ends the verb as a failure.
 */
#include "Host/Cli/DxfCommands.h"

#include "Addons/DxfBridge/ACAD13.h"
#include "Addons/DxfBridge/DxfCurves.h"
#include "Host/Cli/DxfExportCommands.h"
#include "Host/Cli/DxfImportCommands.h"
#include "Host/Cli/TerminalProgress.h"
#include "Host/Cli/VerbRunner.h"
#include "TmLib/Parsers.h"
#include "TmLib/Transformer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

// The command is not the import dialog: a larger buffer than its 4096 bytes
// reads big drawings faster and changes nothing else.
constexpr uint16_t kReadBuffer = 65535;

std::string Real(double value) {
    return FormatGeneral(value);
}

// Corners are printed as (x1, y1) - (x2, y2), the same form the db verbs use for boxes.
std::string Rect(const TDRect& r) {
    return "(" + Real(r.x1) + ", " + Real(r.y1) + ") - (" + Real(r.x2) + ", " + Real(r.y2) + ")";
}

// A pass ended by the user's stop: ends the verb like a failure, naming what
// it was doing.
void CheckNotStopped(bool completed, const TProgress& progress) {
    // The message ends with the progress text and the percentage current at the stop.
    if (!completed)
        throw Exception(std::string(kStoppedByUser) + " (" + progress.Text() + ", " +
                        std::to_string(progress.Percent()) + "%)");
}

// Opens one file of the run and hands a reader over it to `work`; errors come
// back naming the file (and the line, which the reader's errors carry).
void WithReader(const std::filesystem::path& path, bool oem,
                const std::function<void(TDxfReader&)>& work) {
    // Binary mode hands the reader the bytes unchanged, line ends included.
    std::ifstream stream(path, std::ios::binary);
    // This failure already names the file and is thrown before the try, so it is not prefixed a
    // second time.
    if (!stream)
        throw EInOutError("Не удалось открыть файл \"" + path.string() +
                          "\": " + std::strerror(errno));
    try {
        TDxfReader reader(stream, kReadBuffer);
        reader.SetOemToAnsi(oem);
        reader.SetFileName(path.string());
        work(reader);
    } catch (const Exception& e) {
        throw Exception(path.string() + ": " + e.what());
    }
}

// What the text was read in and why: "AC1021: UTF-8", "$DWGCODEPAGE ANSI_1251:
// code page 1251", "--oem: code page 866".
std::string EncodingText(const TDxfEncoding& encoding, bool oem) {
    // UTF-8 is shown by name; any other code page is shown by its numeric value.
    const std::string page =
        encoding.CodePage == TCodePage::cpUtf8
            ? "UTF-8"
            : "code page " + std::to_string(static_cast<int>(encoding.CodePage));
    switch (encoding.Source) {
    case TDxfEncodingSource::esVersion:
        // When the version fixes the encoding, a --oem given by the user is only mentioned, since
        // the page shown is the one the version chose.
        return encoding.Name + ": " + page + (oem ? " (--oem is for older drawings)" : "");
    case TDxfEncodingSource::esCodePage:
        return "$DWGCODEPAGE " + encoding.Name + ": " + page;
    case TDxfEncodingSource::esOem:
        return "--oem: " + page;
    // For any other source, the line says whether the drawing had no $DWGCODEPAGE name or one that
    // was not recognised, beside the page in use.
    default:
        return encoding.Name.empty()
                   ? "no $DWGCODEPAGE: " + page
                   : "$DWGCODEPAGE " + encoding.Name + " (not one we know): " + page;
    }
}

void ShowFile(const std::filesystem::path& path, const TDxfFile& file, const TDxfReader& reader,
              std::ostream& out) {
    const TDxfGroupList* version = file.HeaderVariable("$ACADVER");
    out << path.string() << "\n";
    // The version is group 1 of $ACADVER; "?" is shown when that group is absent, and "(none)"
    // when the variable itself is.
    out << "  version " << (version ? version->GetString(1, "?") : "(none)") << "\n";
    out << "  encoding " << EncodingText(reader.Encoding(), reader.OemToAnsi()) << "\n";
    out << "  extents " << Rect(file.Extents) << "\n";
    out << "  limits " << Rect(file.Limits) << "\n";
}

std::string KeyText(const TDxfTableItemRef& ref) {
    const TDxfStyleKey& k = ref.Key;
    switch (ref.Kind) {
    case TDxfStyleKind::skLine:
    case TDxfStyleKind::skHatch:
        // Each branch ends in ", " so that ShowStyles can append "used N" directly; line and hatch
        // keys share one form, for example "colour 7, scale 1, used 3".
        return "colour " + std::to_string(k.Color) + ", scale " + Real(k.Size) + ", ";
    case TDxfStyleKind::skText:
        return "colour " + std::to_string(k.Color) + ", height " + Real(k.Size) +
               (k.Italic ? ", italic" : "") +
               (k.Align.Aligned()
                    ? ", aligned " + std::to_string(k.Align.H) + "/" + std::to_string(k.Align.V)
                    : "") +
               ", field " + k.FieldName + ", ";
    // Shape and multiline styles have no key text, which leaves just "(used N)".
    default:
        return "";
    }
}

void ShowStyles(const char* title, const TDxfLayerStyleList& list, std::ostream& out) {
    // An empty style kind prints nothing, not even its title.
    if (list.Count() == 0) return;
    out << "    " << title << ": " << list.Count() << "\n";
    for (int i = 0; i < list.Count(); ++i) {
        const TDxfLayerStyle& s = list.Item(i);
        out << "      " << s.Name << "  (" << KeyText(*s.Ref) << "used " << s.Ref->UseCount
            << ")\n";
    }
}

void ShowLayer(const TDxfLayerRef& layer, std::ostream& out) {
    out << "  " << layer.Name() << "\n";
    ShowStyles("line styles", layer.Styles(TDxfStyleKind::skLine), out);
    ShowStyles("text styles", layer.Styles(TDxfStyleKind::skText), out);
    ShowStyles("shape styles", layer.Styles(TDxfStyleKind::skShape), out);
    ShowStyles("multiline styles", layer.Styles(TDxfStyleKind::skMLine), out);
    ShowStyles("hatch styles", layer.Styles(TDxfStyleKind::skHatch), out);
    // Layers without attribute definitions end after their styles.
    if (layer.AttrDefCount() == 0) return;
    out << "    attributes: " << layer.AttrDefCount() << "\n";
    for (int i = 0; i < layer.AttrDefCount(); ++i) {
        const TDxfAttrDef& a = layer.AttrDef(i);
        out << "      " << a.Name << "  \"" << a.Caption << "\" " << a.SqlType() << ", used "
            << a.UseCount << "\n";
    }
}

// Counts what the import would hand to the host.
class TCountingClient : public TDxfImportClient {
public:
    // Counts objects and shapes and sums each shape's contour commands; Bounds grows only by
    // contours whose GetBounds succeeds.
    void ObjectRead(TDxfReader&, TDxfImportObject& object) override {
        ++Objects;
        for (const TDxfImportShape& shape : object.Shapes) {
            ++Shapes;
            Commands += shape.Contour->GetCommandCount();
            TDRect r;
            if (!shape.Contour->GetBounds(r)) continue;
            // HasBounds separates the first box, which seeds Bounds, from later boxes that are
            // merged into it.
            if (HasBounds)
                DRectUnionWith(Bounds, r);
            else
                Bounds = r;
            HasBounds = true;
        }
    }
    // Errors are kept in order and printed as warnings after the counts.
    void ErrorFound(const std::string& message) override { Errors.push_back(message); }

    int64_t Objects = 0, Shapes = 0, Commands = 0;
    TDRect Bounds;
    bool HasBounds = false;
    std::vector<std::string> Errors;
};

void ShowWarnings(const std::vector<std::string>& warnings, std::ostream& out) {
    for (const std::string& w : warnings)
        out << "  warning: " << w << "\n";
}

// Each file again: its blocks are re-read (the scan of a later file of the
// run dropped them), then its entities imported. The file whose header and
// blocks the model holds (the last one scanned) is not scanned twice.
void ShowImport(const std::vector<std::filesystem::path>& files, bool oem, double tolerance,
                TDxfFile& file, std::ostream& out, TProgress& progress) {
    TCountingClient client;
    // ShowDxf leaves the model holding the last file's blocks and header, so loaded starts at that
    // index. With one file the rescan is skipped. With more, every file is rescanned before its
    // import, and loaded follows the file just read.
    size_t loaded = files.size() - 1;
    for (size_t i = 0; i < files.size(); ++i)
        WithReader(files[i], oem, [&](TDxfReader& reader) {
            if (i != loaded) {
                file.ClearBlocks();
                file.ClearHeader();
                CheckNotStopped(file.Read(reader, &progress), progress);
                loaded = i;
            }
            // The seek uses the entities position recorded by the model's latest scan, which is a
            // scan of this same file.
            reader.SeekGroup(file.EntitiesPosition());
            // The import runs to ENDSEC using the given curve tolerance; a stop by the user throws
            // through CheckNotStopped.
            CheckNotStopped(file.Import(reader, 0, client, "ENDSEC", &progress, tolerance),
                            progress);
        });
    out << "import: " << client.Objects << " objects, " << client.Shapes << " shapes, "
        << client.Commands << " contour commands\n";
    out << "  bounds " << (client.HasBounds ? Rect(client.Bounds) : "(none)") << "\n";
    ShowWarnings(client.Errors, out);
}

} // namespace

namespace {

void ShowDxf(const std::vector<std::filesystem::path>& files, bool import, bool oem,
             double tolerance, std::ostream& out, TProgress& progress) {
    TDxfFile file;
    // One run: the first file clears the model, later ones add to it.
    for (size_t i = 0; i < files.size(); ++i)
        WithReader(files[i], oem, [&](TDxfReader& reader) {
            if (i == 0) {
                file.Clear();
            } else {
                file.ClearBlocks();
                file.ClearHeader();
            }
            CheckNotStopped(file.Read(reader, &progress), progress);
            ShowFile(files[i], file, reader, out);
        });
    // Layers, entity counts and warnings are kept across the files, so these lists are totals for
    // the whole run, while ShowFile printed each file's own header.
    out << "layers: " << file.LayerRefs().Count() << "\n";
    for (int i = 0; i < file.LayerRefs().Count(); ++i)
        ShowLayer(file.LayerRefs().Item(i), out);
    out << "handled entities: " << file.EntityCount() << "\n";
    for (const auto& [type, count] : file.EntityCounts())
        out << "  " << type << " " << count << "\n";
    ShowWarnings(file.ScanWarnings(), out);
    // The import pass reuses the model, so it runs only after every file has been scanned.
    if (import) ShowImport(files, oem, tolerance, file, out, progress);
}

} // namespace

namespace {

// A positive number of drawing units.
double Tolerance(const TVerbCall& call) {
    double tolerance = kDxfCurveTolerance;
    const std::optional<std::string> text = call.Value("--tolerance");
    // The default holds when --tolerance is absent; given text must parse, be above zero and be
    // finite, so "0" or "-1" raises EUsage.
    if (text &&
        !(TryStrToRealAnySep(*text, tolerance) && tolerance > 0 && std::isfinite(tolerance)))
        throw EUsage("--tolerance takes a positive number, not \"" + *text + "\"");
    return tolerance;
}

int ShowInfo(TVerbCall& call) {
    const double tolerance = Tolerance(call);
    // Every positional argument is taken as a file path; LastRepeats in the verb allows more than
    // one.
    const std::vector<std::filesystem::path> files(call.Args().begin(), call.Args().end());
    ShowDxf(files, call.Has("--import"), call.Has("--oem"), tolerance, call.Out, call.Progress);
    return 0;
}

const TVerb& InfoVerb() {
    // The verb is built once as a static, so DxfVerbs and RunDxfInfo share the same definition.
    static const TVerb verb{
        .Words = {"dxf", "info"},
        .Usage = "  terrim dxf info FILE.dxf... [--import] [--oem] [--tolerance T]\n"
                 "                                     version, text encoding, extents, layers "
                 "with\n"
                 "                                     their styles and attributes (the files "
                 "read as\n"
                 "                                     one import run); --import: objects, shapes "
                 "and\n"
                 "                                     bounds the import makes; --oem: the text "
                 "of\n"
                 "                                     drawings before AC1021 is in the DOS code "
                 "page;\n"
                 "                                     --tolerance: how far the arcs drawn for "
                 "ellipses,\n"
                 "                                     splines and unequally scaled arcs may "
                 "stray from\n"
                 "                                     the curve, in drawing units (default "
                 "0.001)\n",
        .Positional = {TArgKind::akInput},
        .LastRepeats = true,
        .Options = {{.Name = "--import", .Values = 0},
                    {.Name = "--oem", .Values = 0},
                    {.Name = "--tolerance"}},
        .Long = true,
        .Body = ShowInfo};
    return verb;
}

} // namespace

std::vector<TVerb> DxfVerbs() {
    // info comes first, then the import verbs moved in from DxfImportVerbs, then the export verb.
    std::vector<TVerb> verbs{InfoVerb()};
    for (TVerb& verb : DxfImportVerbs())
        verbs.push_back(std::move(verb));
    verbs.push_back(DxfExportVerb());
    return verbs;
}

int RunDxfInfo(const std::vector<std::filesystem::path>& files, bool import, bool oem,
               std::ostream& out, std::ostream& err, TProgress& progress) {
    // The paths become command-line words again and run through RunVerb, so they are parsed as
    // typed arguments would be; no --tolerance is passed, so the default applies.
    std::vector<std::string> args(files.begin(), files.end());
    if (import) args.push_back("--import");
    if (oem) args.push_back("--oem");
    return RunVerb(InfoVerb(), args, out, err, progress);
}
