/*
 * Implements the "explicate" verb. It marks objects either by an id list or by a layer, optionally
 * limited to a box. It reads an optional .exs scheme and the add-on's parameters, runs the
 * explication, and prints the report rows as an aligned table. With --report, it also writes the
 * rows as CSV or JSON, or as the report's own .exr file. The report format is checked before the
 * store is taken, so a wrong extension fails early. A stop during the run still prints and writes
 * the rows gathered so far, and then gives status 1.
 */
#include "Host/Cli/ExplicateCommands.h"

#include "Addons/Explicator/Explication.h"
#include "Host/Cli/CliHost.h"
#include "Host/Cli/TerminalProgress.h"
#include "Platform/CodePages.h"
#include "Platform/Quoting.h"
#include "Platform/Registry.h"

#include <algorithm>
#include <fstream>

namespace {

enum class TReportFormat { rfCsv, rfJson, rfResults };

// The keys of the JSON report, column by column.
constexpr const char* kJsonKeys[kReportColumns] = {
    "layer", "area", "count", "errors", "error_text", "within_bounds", "time", "object_id",
    "error_ids"};

// Only the last extension counts, so "r.csv.json" is written as JSON; a file with no extension or
// any other one is a usage error.
TReportFormat ReportFormat(const std::string& file) {
    const std::string extension = std::filesystem::path(file).extension().string();
    if (SameText(extension, ".csv")) return TReportFormat::rfCsv;
    if (SameText(extension, ".json")) return TReportFormat::rfJson;
    if (SameText(extension, ".exr")) return TReportFormat::rfResults;
    throw EUsage("--report takes a .csv, .json or .exr file");
}

// Each id must parse as an object id and be found through GetObjectLayerID. Any Exception from
// either step, including the empty EUsage thrown only to reach the catch, becomes one usage error
// naming the id. Order and duplicates are kept.
std::vector<TM2ID> NamedObjects(const TCliHost& host, const std::vector<std::string>& ids) {
    std::vector<TM2ID> objects;
    for (const std::string& id : ids) {
        try {
            if (!ParseId(TIdKind::ikObject, id)) throw EUsage("");
            host.Objects.GetObjectLayerID(M2ID(id));
        } catch (const Exception&) {
            throw EUsage("no object " + QuotedText(id));
        }
        objects.push_back(M2ID(id));
    }
    return objects;
}

std::vector<TM2ID> MarkedObjects(const TCliHost& host, const TVerbCall& call) {
    const std::vector<std::string> ids = ListOption(call, "--objects");
    const std::optional<std::string> layer = call.Value("--layer");
    const std::optional<TBounds> bounds = BoundsOption(call);
    // ids.empty() == !layer is true when both options are absent or both are present, so exactly
    // one of them is needed.
    if (ids.empty() == !layer) throw EUsage("give either --objects or --layer");
    if (bounds && !layer) throw EUsage("--bounds goes with --layer");
    if (layer) {
        std::vector<TM2ID> objects = LayerObjects(host, FindLayer(host, *layer), bounds);
        if (objects.empty()) throw EUsage("no object of layer " + QuotedText(*layer) + " to explicate");
        return objects;
    }
    return NamedObjects(host, ids);
}

// ---- Output ---------------------------------------------------------------------------------

void PrintTable(const std::vector<TReportRow>& rows, std::ostream& out) {
    std::vector<std::size_t> widths;
    for (const char* heading : kReportHeadings)
        widths.push_back(Utf8Length(heading));
    for (const TReportRow& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], Utf8Length(row[i]));
    const auto print = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i)
            line += cells[i] + std::string(i + 1 < cells.size() ? widths[i] - Utf8Length(cells[i]) + 2 : 0, ' ');
        // Trailing spaces are trimmed. An all-space line makes find_last_not_of return npos, and
        // npos + 1 wraps to 0, which empties the line.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    };
    print({kReportHeadings.begin(), kReportHeadings.end()});
    for (const TReportRow& row : rows)
        print(row);
}

void WriteTextReport(const std::string& file, TReportFormat format,
                     const std::vector<TReportRow>& rows) {
    // Binary mode, so the CRLF line ends are written exactly as given.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw EInOutError("cannot write " + file);
    if (format == TReportFormat::rfCsv) {
        for (std::size_t i = 0; i < kReportColumns; ++i)
            out << (i ? "," : "") << CsvField(kReportHeadings[i]);
        out << "\r\n";
        for (const TReportRow& row : rows) {
            for (std::size_t i = 0; i < kReportColumns; ++i)
                out << (i ? "," : "") << CsvField(i < row.size() ? row[i] : "");
            out << "\r\n";
        }
    } else {
        out << "[";
        // Each row becomes an object keyed by kJsonKeys with string values; no rows give "[\n]\n".
        for (std::size_t r = 0; r < rows.size(); ++r) {
            out << (r ? ",\n " : "\n ") << "{";
            for (std::size_t i = 0; i < kReportColumns; ++i)
                out << (i ? ", " : "") << '"' << kJsonKeys[i]
                    << "\": " << JsonString(i < rows[r].size() ? rows[r][i] : "");
            out << "}";
        }
        out << "\n]\n";
    }
    // Closing flushes the buffer, and the check after it catches write failures the flush reveals.
    out.close();
    if (!out) throw EInOutError("cannot write " + file);
}

void WriteReport(const std::string& file, const TExplReport& report) {
    const TReportFormat format = ReportFormat(file);
    if (format == TReportFormat::rfResults)
        report.WriteResultsFile(file);
    else
        WriteTextReport(file, format, report.Rows());
}

// ---- The run --------------------------------------------------------------------------------

int Explicate(TVerbCall& call) {
    const std::optional<std::string> reportFile = call.Value("--report");
    // The result is discarded; the call only rejects a bad extension before any store work.
    if (reportFile) ReportFormat(*reportFile);
    TExplScheme scheme;
    // Only EInOutError is turned into ECannotStart; other failures from reading the scheme pass
    // through.
    if (const auto schemeFile = call.Value("--scheme")) try {
            scheme = ReadSchemeFile(*schemeFile);
        } catch (const EInOutError& e) {
            throw ECannotStart(e.what());
        }
    const TCliHost host(call.TakeStore());
    const std::vector<TM2ID> marked = MarkedObjects(host, call);
    const TExplParams params = ReadExplParams(TerrimHome());
    TExplReport report;
    TExplication explication({host.Db, host.Objects,
                              TM2GeometryLib(host.Manager.Query<IM2GeometryLib>())},
                             params, report);
    explication.ReportProgress = ProgressReporter(call.Progress);
    std::vector<TM2ID> failed;
    bool stopped = false;
    try {
        // On a stop, failed stays empty and the rows gathered so far are still printed and written
        // below.
        failed = explication.Explicate(scheme, marked);
    } catch (const EExplStopped&) {
        stopped = true;
    }
    // Progress is finished before any output, whether the run stopped or completed.
    call.Progress.Finish();
    PrintTable(report.Rows(), call.Out);
    if (reportFile) WriteReport(*reportFile, report);
    if (stopped) {
        call.Err << "terrim: " << call.Arg(0) << ": " << kStoppedByUser << "\n";
        return 1;
    }
    // For example, "3 objects explicated, 1 with errors: 42".
    call.Out << marked.size() << " objects explicated, " << failed.size() << " with errors";
    for (std::size_t i = 0; i < failed.size(); ++i)
        call.Out << (i ? ", " : ": ") << failed[i].Get();
    call.Out << "\n";
    return failed.empty() ? 0 : 1;
}

} // namespace

// The verb is built once on the first call, and the same reference is returned every time.
const TVerb& ExplicateVerb() {
    using enum TArgKind;
    static const TVerb verb{
        .Words = {"explicate"},
        .Usage = kExplicateUsage,
        .Positional = {akDatabase},
        .Options = {{.Name = "--scheme", .Kind = akInput},
                    {.Name = "--objects", .Values = kUpToNextOption},
                    {.Name = "--layer"},
                    {.Name = "--bounds", .Values = 4, .Needs = "X1 Y1 X2 Y2"},
                    {.Name = "--report", .Kind = akOutput}},
        .Long = true,
        .Body = Explicate};
    return verb;
}
