/*
 * Defines two verbs over a MIF/MID pair. "mif info" opens the MIF and the MID beside it with a
 * parser and runs the scan pass. It then prints the header and the scan summary through small
 * formatters that write each clause in MIF's own syntax. "mif import" scans the file, takes the
 * default style choices, optionally points them all at one map, builds the targets through the
 * add-on host and runs the import. Before the import, failures become ECannotStart unless the user
 * asked to stop.
 */
#include "Host/Cli/MifCommands.h"

#include "Addons/MifBridge/MifImport.h"
#include "Addons/MifBridge/MifScan.h"
#include "Host/Cli/TerminalProgress.h"
#include "Host/Model/AddOnManager.h"
#include "Platform/Quoting.h"
#include "TmLib/Transformer.h"

#include <optional>
#include <sstream>

namespace {

// A TAB would vanish on the terminal, and "\t" is what some files write for it.
std::string DelimiterText(const std::string& delimiter) {
    // A delimiter that is a single TAB prints as the word TAB. TABs inside a longer delimiter
    // become "<TAB>" and the whole text is quoted, so ";\t" prints as a quoted ";<TAB>".
    if (delimiter == "\t") return "TAB";
    std::string result;
    for (const char c : delimiter)
        if (c == '\t')
            result += "<TAB>";
        else
            result += c;
    return QuotedText(result);
}

std::string Real(double value) {
    return FormatGeneral(value);
}

// Tries the three spellings in order and returns the first that exists. The mid != mif test keeps
// a file already named ".mid" from being returned as its own MID. An empty path means none was
// found.
std::filesystem::path MidBeside(const std::filesystem::path& mif) {
    for (const char* extension : {".mid", ".MID", ".Mid"}) {
        std::filesystem::path mid = mif;
        mid.replace_extension(extension);
        if (mid != mif && std::filesystem::exists(mid)) return mid;
    }
    return {};
}

std::string PenText(const TMIFPen& p) {
    std::ostringstream text;
    // Prints the clause as MIF writes it: a pen of width 1, pattern 2, colour 0 prints "Pen
    // (1,2,0)".
    text << "Pen (" << p.Width << "," << p.Pattern << "," << p.Color << ")";
    return text.str();
}

std::string BrushText(const TMIFBrush& b) {
    std::ostringstream text;
    text << "Brush (" << b.Pattern << "," << b.ForeColor;
    // The background colour is printed only when the brush has one, giving two or three values.
    if (b.HasBackColor) text << "," << b.BackColor;
    text << ")";
    return text.str();
}

std::string SymbolText(const TMIFSymbol& s) {
    std::ostringstream text;
    text << "Symbol (";
    // Variant 2 prints the quoted file name and custom style in place of the shape; variant 1 adds
    // the quoted font name, font style and rotation after colour and size.
    if (s.Variant == 2)
        text << QuotedText(s.FileName) << "," << s.Color << "," << s.Size << "," << s.CustomStyle;
    else
        text << s.Shape << "," << s.Color << "," << s.Size;
    if (s.Variant == 1)
        text << "," << QuotedText(s.FontName) << "," << s.FontStyle << "," << Real(s.Rotation);
    text << ")";
    return text.str();
}

std::string FontText(const TMIFFont& f) {
    std::ostringstream text;
    text << "Font (" << QuotedText(f.Name) << "," << f.Style << "," << f.Size << "," << f.ForeColor;
    if (f.HasBackColor) text << "," << f.BackColor;
    text << ")";
    return text.str();
}

template <class T>
void ShowDistinct(const char* title, const TMIFDistinct<T>& list, std::string (*format)(const T&),
                  std::ostream& out) {
    // A "+" after the count marks a list that stopped collecting distinct values, such as "pens:
    // 50+", and a closing line says more exist.
    out << "  " << title << ": " << list.Items.size() << (list.Truncated ? "+" : "") << "\n";
    for (const T& item : list.Items)
        out << "    " << format(item) << "\n";
    if (list.Truncated) out << "    ... (more distinct values than shown)\n";
}

// Comma-separated, with no separator before the first: {1, 3} gives "1, 3".
std::string Integers(const std::vector<int32_t>& list) {
    std::string text;
    for (const int32_t n : list)
        text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

void ShowHeader(const TMIFInfo& h, std::ostream& out) {
    out << "  version " << h.Version << "\n";
    out << "  charset " << (h.Charset.empty() ? "(none)" : QuotedText(h.Charset)) << "\n";
    out << "  encoding " << EncodingDescription(h) << "\n";
    out << "  delimiter " << DelimiterText(h.Delimiter) << "\n";
    out << "  coordinate system " << (h.CoordSys.empty() ? "(none)" : h.CoordSys) << "\n";
    // Prints the four values and then the formula they apply. Elements 0 and 1 scale x and y, and
    // 2 and 3 add to them: 2, 2, 10, 0 prints "x*2 + 10, y*2 + 0".
    if (h.HasTransform)
        out << "  transform " << Real(h.Transform[0]) << ", " << Real(h.Transform[1]) << ", "
            << Real(h.Transform[2]) << ", " << Real(h.Transform[3]) << " (applied: x*"
            << Real(h.Transform[0]) << " + " << Real(h.Transform[2]) << ", y*"
            << Real(h.Transform[1]) << " + " << Real(h.Transform[3]) << ")\n";
    if (!h.Unique.empty()) out << "  unique " << Integers(h.Unique) << "\n";
    if (!h.Index.empty()) out << "  index " << Integers(h.Index) << "\n";
    out << "  columns: " << h.Columns.size() << "\n";
    for (const TMIFColumnInfo& c : h.Columns) {
        // The column's type indexes kMIFColumnTypes directly. The type's flags decide the bracket:
        // a decimal column of width 10 with 2 decimals shows "(10,2)", and a width-only type shows
        // "(10)".
        const TMIFColumnTypeDesc& type = kMIFColumnTypes[c.Type];
        out << "    " << c.Name << " " << type.Keyword;
        if (type.HasDecimals)
            out << "(" << c.Width << "," << c.Decimals << ")";
        else if (type.HasWidth)
            out << "(" << c.Width << ")";
        out << "  " << type.Caption << "\n";
    }
}

void ShowSummary(const TMIFScanSummary& s, std::ostream& out) {
    out << "  objects: " << s.Objects << "\n";
    // Only object kinds with a nonzero count are listed. A second pass lists, further indented,
    // the kinds counted inside collections.
    for (int type = 0; type < kMIFObjectTypeCount; ++type)
        if (s.ObjectCounts[size_t(type)])
            out << "    " << kMIFObjectKeywords[size_t(type)] << " " << s.ObjectCounts[size_t(type)]
                << "\n";
    for (int type = 0; type < kMIFObjectTypeCount; ++type)
        if (s.PartCounts[size_t(type)])
            out << "      in collections: " << kMIFObjectKeywords[size_t(type)] << " "
                << s.PartCounts[size_t(type)] << "\n";
    ShowDistinct("pens", s.Pens, PenText, out);
    ShowDistinct("brushes", s.Brushes, BrushText, out);
    ShowDistinct("symbols", s.Symbols, SymbolText, out);
    ShowDistinct("fonts", s.Fonts, FontText, out);
    // Styles show only their count, with "+" when the list was truncated.
    out << "  styles (objects of one kind and equal clauses): " << s.Styles.Items.size()
        << (s.Styles.Truncated ? "+" : "") << "\n";
    if (s.HasExtent)
        out << "  extent (" << Real(s.Extent.x1) << ", " << Real(s.Extent.y1) << ") - ("
            << Real(s.Extent.x2) << ", " << Real(s.Extent.y2) << ")\n";
    else
        out << "  extent (none)\n";
}

// ---- import ----------------------------------------------------------------------

TMifImportOptions ImportOptions(const TVerbCall& call) {
    TMifImportOptions options;
    // Both options are optional, and an invalid one is a usage error naming the option and the
    // value. Without --transform, the matrix is built from a TTransformData that was never loaded.
    const std::optional<std::string> approx = call.Value("--approx");
    const std::optional<std::string> transformText = call.Value("--transform");
    try {
        if (approx) options.ApproxCount = ParseApproxCount(*approx);
    } catch (const Exception& e) {
        throw EUsage(std::string("--approx: ") + e.what());
    }
    TTransformData transform;
    if (transformText) try {
            transform.LoadFromString(*transformText);
        } catch (const Exception& e) {
            throw EUsage("--transform " + QuotedText(*transformText) + ": " + e.what());
        }
    transform.BuildMatrix(options.Matrix);
    return options;
}

// The project's map named by id or by its name.
TM2ID FindMap(const TMifHost& host, const std::string& wanted) {
    // Matches by id text or exact name. Several hits are refused and the user is asked for the id,
    // rather than one being taken.
    std::vector<TM2ID> found;
    for (const TM2ID& map : host.Project.GetMapList().ToVector())
        if (SameText(map.Get(), wanted) || host.Db.GetMapAttrs(map).Name.Get() == wanted)
            found.push_back(map);
    if (found.empty()) throw ECannotStart("no map " + QuotedText(wanted) + " in the project");
    if (found.size() > 1)
        throw ECannotStart("more than one map is named " + QuotedText(wanted) + ": give its id");
    return found[0];
}

void ReportImport(const TMifImportResult& r, std::ostream& out) {
    if (r.TerritoryGrown)
        out << "  territory grown to (" << Real(r.Territory.x1) << ", " << Real(r.Territory.y1)
            << ") - (" << Real(r.Territory.x2) << ", " << Real(r.Territory.y2) << ")\n";
    for (const std::string& created : r.Created)
        out << "  created " << created << "\n";
    out << "  objects read " << r.ObjectsRead << ", imported " << r.Imported
        << ", not imported (no geometry or no target) " << r.Skipped << "\n";
    // Problems may hold fewer texts than ProblemCount; the rest are summed up, so 120 problems
    // with 100 kept prints "... (20 more)".
    if (!r.ProblemCount) return;
    out << "  problems: " << r.ProblemCount << "\n";
    for (const std::string& problem : r.Problems)
        out << "    " << problem << "\n";
    if (r.ProblemCount > std::int64_t(r.Problems.size()))
        out << "    ... (" << r.ProblemCount - std::int64_t(r.Problems.size()) << " more)\n";
}

int ImportMif(TVerbCall& call) {
    std::ostream& out = call.Out;
    TProgress& progress = call.Progress;
    const TMifImportOptions options = ImportOptions(call);
    // Semantic data is read unless --no-semantic is given, and --oem selects the DOS code page as
    // in "mif info".
    const TMifImportSource source{call.Arg(1), !call.Has("--no-semantic"), call.Has("--oem")};
    // The session takes the store and the add-on manager is built over it, so the import writes
    // through the same host interfaces an add-on gets.
    auto session = std::make_shared<THostSession>(call.TakeStore());
    const TComPtr<IM2AddOnManager> manager = CreateAddOnManager(session);
    const TMifHost host = TMifHost::FromManager(manager);
    // The host's messages reach the user as an add-on's would.
    const TM2ErrorInfoScope errorInfo(manager.Query<IM2ErrorInfo>());
    TMifScanResult scan;
    std::vector<TMifStyleChoice> choices;
    try {
        // An ECannotStart from FindMap passes unchanged. Other failures become ECannotStart unless
        // a stop was requested, in which case the original exception goes on.
        scan = ScanMifFile(source, progress);
        choices = DefaultStyleChoices(scan);
        if (const auto wanted = call.Value("--map")) {
            const TM2ID map = FindMap(host, *wanted);
            for (TMifStyleChoice& c : choices)
                c.MapID = map;
        }
    } catch (const ECannotStart&) {
        throw;
    } catch (const Exception& e) {
        if (progress.StopRequested()) throw;
        throw ECannotStart(e.what());
    }
    TMifTargets targets = BuildTargets(choices, scan.Header, host);
    // Every layer's new table gets the --table name, or an empty name when the option is absent.
    for (TMifLayerSemHolder& layer : targets.Layers)
        layer.NewTableName = call.Value("--table").value_or("");
    out << source.MifPath.string() << " -> " << call.Arg(0) << "\n";
    out << "  encoding " << EncodingDescription(scan.Header) << "\n";
    // The wizard asks; the command answers Yes and reports the new territory.
    const TMifImportResult r = RunMifImport(source, scan, targets, options, host, progress,
                                            [] { return TTerritoryAnswer::taYes; });
    ReportImport(r, out);
    // The report is printed before the error, so the counts of a failed import still show; an
    // error alone makes the status 1.
    if (!r.Error.empty()) {
        call.Err << "terrim: " << source.MifPath.string() << ": " << r.Error << "\n";
        return 1;
    }
    return 0;
}

// The scan pass over the MIF file and the MID file beside it (same name,
// extension .mid or .MID), and what it found.
int ShowMif(TVerbCall& call) {
    // The first positional argument here is the MIF path itself; this verb takes no database.
    const std::filesystem::path mifPath = call.Arg(0);
    const bool oem = call.Has("--oem");
    std::ostream& out = call.Out;
    const std::filesystem::path midPath = MidBeside(mifPath);
    TMIFInfo header;
    std::unique_ptr<TMIFMIDParser> parser;
    TMIFScanSummary summary;
    try {
        // The parser gets the MID path, which is empty when none was found beside the MIF.
        parser = std::make_unique<TMIFMIDParser>(mifPath, oem, nullptr, header, midPath);
        ScanMif(*parser, summary, &call.Progress);
    } catch (const EInOutError&) {
        throw;
    } catch (const EMIFHeaderError& e) {
        throw Exception(mifPath.string() + ": " + e.what() + " (MIF " + std::to_string(e.MifLine) +
                        " стр.)");
    } catch (const std::exception& e) {
        // The counters stand at the next line to be read, as the import reports them.
        throw Exception(mifPath.string() + ": " + e.what() + " (MIF " +
                        std::to_string(parser->MifLineNumber()) + " стр., MID " +
                        std::to_string(parser->MidLineNumber()) + " стр.)");
    }
    // A stopped scan prints how many objects were read and returns 1, without the header or
    // summary.
    if (summary.Stopped) {
        call.Err << "terrim: " << mifPath.string() << ": " << kStoppedByUser
                 << " (прочитано объектов: " << summary.Objects << ")\n";
        return 1;
    }
    out << mifPath.string() << (oem ? " (DOS code page)" : "") << "\n";
    ShowHeader(header, out);
    ShowSummary(summary, out);
    // The MID line appears only when a MID file was found, with its row counts split into short,
    // long and missing rows.
    if (midPath.empty())
        out << "  MID file: none\n";
    else
        out << "  MID " << midPath.string() << ": " << summary.MidRows << " rows read; "
            << summary.ShortRows << " short, " << summary.LongRows << " long, "
            << summary.MissingRows << " missing\n";
    return 0;
}

} // namespace

std::vector<TVerb> MifVerbs() {
    using enum TArgKind;
    return {
        {.Words = {"mif", "info"},
         .Usage = "  terrim mif info FILE.mif [--oem]   header, objects by type, styles, extent, "
                  "MID rows\n"
                  "                                     (--oem: the text is in the DOS code "
                  "page)\n",
         .Positional = {akInput},
         .Options = {{.Name = "--oem", .Values = 0}},
         .Long = true,
         .Body = ShowMif},
        {.Words = {"mif", "import"},
         .Usage =
             "  terrim mif import DB FILE.mif [--no-semantic] [--oem] [--approx N] [--transform "
             "\"<...>\"]\n"
             "                    [--map NAME|ID] [--table NAME]\n"
             "                                     every style a new style of a new layer of a "
             "new map\n"
             "                                     (or of --map), the MID columns a new table of "
             "each\n"
             "                                     layer (named --table); arcs and ellipses in N\n"
             "                                     segments a turn (100); the territory grown to "
             "hold\n"
             "                                     the objects\n",
         .Positional = {akDatabase, akInput},
         .Options = {{.Name = "--no-semantic", .Values = 0},
                     {.Name = "--oem", .Values = 0},
                     {.Name = "--approx"},
                     {.Name = "--transform"},
                     {.Name = "--map"},
                     {.Name = "--table"}},
         .Long = true,
         .Body = ImportMif},
    };
}
