#include "Host/Cli/CheckCommands.h"

#include "AddonLib/M2Addon.h"
#include "Addons/DbAuditor/CheckMasterRuns.h"
#include "Host/Cli/TerminalProgress.h"
#include "Host/Model/AddOnManager.h"
#include "Platform/CodePages.h"

#include <fstream>
#include <optional>

namespace {

// The names --checks takes, and the checkers they stand for.
struct TCheckName {
    const char* Option;
    const char* Checker;
};
constexpr TCheckName kCheckNames[] = {
    {"semantic", "SemDataStructureCheck"},
    {"spatial", "SpatialObjectsCheck"},
};

enum class TReportFormat { rfCsv, rfJson };

struct TCheckOptions {
    std::string Database;
    std::vector<std::string> Layers;
    std::vector<std::string> Checks;
    bool Repair = false;
    std::optional<std::string> LogFile;
    bool NewLog = false;
    std::optional<std::string> Report;
    TReportFormat Format = TReportFormat::rfCsv;
};

TReportFormat ReportFormat(const std::string& file) {
    const std::string extension = std::filesystem::path(file).extension().string();
    if (SameText(extension, ".csv")) return TReportFormat::rfCsv;
    if (SameText(extension, ".json")) return TReportFormat::rfJson;
    throw EUsage("--report takes a .csv or .json file");
}

TCheckOptions Options(const TVerbCall& call) {
    TCheckOptions o;
    o.Database = call.Arg(0);
    o.Layers = call.Values("--layers");
    o.Checks = call.Values("--checks");
    o.Repair = call.Has("--repair");
    o.LogFile = call.Value("--log");
    o.NewLog = call.Has("--new-log");
    o.Report = call.Value("--report");
    if (o.Report) o.Format = ReportFormat(*o.Report);
    if (o.NewLog && !o.LogFile) throw EUsage("--new-log needs --log");
    return o;
}

// The checkers to run, in the registry's order.
std::vector<TTerrimDbChecker*> ChosenCheckers(const std::vector<std::string>& names) {
    std::vector<std::string> wanted;
    for (const std::string& name : names) {
        const auto known = std::ranges::find_if(
            kCheckNames, [&](const TCheckName& n) { return SameText(n.Option, name); });
        const std::string checker = known != std::end(kCheckNames) ? known->Checker : name;
        if (!TerrimDbCheck().FindByName(checker)) throw EUsage("unknown check " + name);
        wanted.push_back(checker);
    }
    std::vector<TTerrimDbChecker*> chosen;
    for (const auto& checker : TerrimDbCheck().Checkers)
        if (wanted.empty() || std::ranges::any_of(wanted, [&](const std::string& w) {
                return SameText(w, checker->Name);
            }))
            chosen.push_back(checker.get());
    return chosen;
}

// Layer ids for the names (or ids) given: every layer of the database that
// bears the name.
std::vector<std::string> LayerIDs(const TComPtr<ITerrimApplication>& application,
                                  const std::vector<std::string>& wanted) {
    const auto all = MakeRef<TDbLayerEnumerator>(application);
    const TComPtr<ITerrimDb> db = TTerrimDbScope(application).GetActiveDb();
    std::vector<std::string> ids;
    for (const std::string& name : wanted) {
        bool found = false;
        for (const std::string& id : all->LayerIDs()) {
            TComPtr<ITerrimLayer> layer;
            CheckEResult(db->LayerFromID(id.c_str(), layer.Put()));
            TBStr layerName;
            CheckEResult(layer->Get_Name(layerName.Put()));
            if (SameText(id, name) || layerName.Str() == name) {
                ids.push_back(id);
                found = true;
            }
        }
        if (!found) throw EUsage("no layer named \"" + name + "\"");
    }
    return ids;
}

// The command checks as an add-on does, so it holds the host's error info
// as an initialised add-on would: the host's messages then reach the user.
// ---- Reports ------------------------------------------------------------------------------

struct TReportRow {
    std::string Checker, ErrorType, Layer, ObjectID, Message, Repair, Outcome;
};

std::string OutcomeText(const TMasterCheckError& e, bool repairing) {
    if (!repairing) return "";
    switch (e.Result.Outcome) {
    case TRepairOutcome::roRepaired:
        return "repaired";
    case TRepairOutcome::roFailed:
        return "failed: " + e.Result.Message;
    case TRepairOutcome::roIgnored:
        return "ignored";
    case TRepairOutcome::roNotRepaired:
        return "not repaired";
    }
    return "";
}

TReportRow RowOf(const TTerrimDbChecker& checker, const TMasterCheckError& e, bool repairing) {
    const TCheckerError& error = *e.Error;
    return {checker.Name,
            error.ErrorType->Name,
            error.LayerID,
            error.TargetID(),
            error.Message,
            e.Action ? e.Action->Name : "",
            OutcomeText(e, repairing)};
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (u < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            quoted += "\\u00";
            quoted += kHex[u >> 4];
            quoted += kHex[u & 15];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

void WriteReport(const std::string& file, TReportFormat format,
                 const std::vector<TReportRow>& rows) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw EInOutError("cannot write " + file);
    if (format == TReportFormat::rfCsv) {
        out << "checker,error_type,layer,object_id,message,repair,outcome\r\n";
        for (const TReportRow& r : rows)
            out << CsvField(r.Checker) << ',' << CsvField(r.ErrorType) << ',' << CsvField(r.Layer)
                << ',' << CsvField(r.ObjectID) << ',' << CsvField(r.Message) << ','
                << CsvField(r.Repair) << ',' << CsvField(r.Outcome) << "\r\n";
    } else {
        out << "[";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TReportRow& r = rows[i];
            out << (i ? ",\n " : "\n ") << "{\"checker\": " << JsonString(r.Checker)
                << ", \"error_type\": " << JsonString(r.ErrorType)
                << ", \"layer\": " << JsonString(r.Layer)
                << ", \"object_id\": " << JsonString(r.ObjectID)
                << ", \"message\": " << JsonString(r.Message)
                << ", \"repair\": " << JsonString(r.Repair)
                << ", \"outcome\": " << JsonString(r.Outcome) << "}";
        }
        out << "\n]\n";
    }
    out.flush();
    if (!out) throw EInOutError("cannot write " + file);
}

// ---- The run --------------------------------------------------------------------------------

void PrintErrors(const TGroupedErrorList& errors, std::ostream& out) {
    const TErrorGroupedByType& byType = errors.ByType();
    for (const auto& group : byType.Groups()) {
        const TCheckerErrorType& type = *group.front()->Error->ErrorType;
        out << "  " << byType.GroupTitle(group) << " (" << type.Name
            << (type.IsWarning ? ", предупреждение" : "") << "): " << group.size() << "\n";
        for (const TMasterCheckError* e : group)
            out << "    " << e->Error->Message << "\n";
    }
}

// Each error gets its type's default repair, or the first one offered.
void ChooseRepairs(const TGroupedErrorList& errors) {
    for (const auto& e : errors.Errors())
        if (!e->Action && e->Error->ErrorType->RepairActions.Count() > 0)
            e->Action = &e->Error->ErrorType->RepairActions.Items(0);
}

void PrintRepairs(const TGroupedErrorList& errors, std::ostream& out) {
    out << "  " << kRepairStage << ":\n";
    for (const auto& e : errors.Errors()) {
        if (!e->Action) continue;
        out << "    " << e->Action->Caption << ": " << e->Error->Message << " — ";
        switch (e->Result.Outcome) {
        case TRepairOutcome::roRepaired:
            out << "исправлено\n";
            break;
        case TRepairOutcome::roFailed:
            out << "не исправлено: " << e->Result.Message << "\n";
            break;
        default:
            out << "не исправлялось\n";
        }
    }
}

struct TCheckerResult {
    bool ErrorsLeft = false;
};

TCheckerResult RunOne(TTerrimDbChecker& checker, int position, int total, TTerrimDb& scope,
                      TTaskExecution& execution, const TCheckOptions& o,
                      std::vector<TReportRow>& report, std::ostream& out) {
    TCheckMasterRun run(scope, execution);
    out << checker.Caption << "\n";
    bool left = run.RunChecker(checker, position, total);
    PrintErrors(run.Errors, out);
    const bool stopped = execution.Terminated();
    const bool repairing = o.Repair && left && !stopped;
    if (repairing) {
        ChooseRepairs(run.Errors);
        run.RepairPass(checker);
        PrintRepairs(run.Errors, out);
    }
    for (const auto& e : run.Errors.Errors())
        report.push_back(RowOf(checker, *e, repairing));
    if (repairing && !execution.Terminated()) {
        left = run.Recheck(checker);
        out << "  " << kRecheckStage << ": " << run.Errors.Count() << "\n";
        PrintErrors(run.Errors, out);
    }
    std::vector<std::string> statistics;
    checker.WriteStatistics(statistics);
    for (const std::string& line : statistics)
        out << line << "\n";
    return {left};
}

TRefPtr<TLog> OpenLog(const TCheckOptions& o) {
    if (!o.LogFile) return NullLog();
    auto log = MakeRef<TFileLog>(*o.LogFile);
    if (o.NewLog) log->Clear();
    return log;
}

int Check(TVerbCall& call) {
    const TCheckOptions o = Options(call);
    std::ostream& out = call.Out;
    std::ostream& err = call.Err;
    const std::vector<TTerrimDbChecker*> checkers = ChosenCheckers(o.Checks);
    const auto session = std::make_shared<THostSession>(call.TakeStore());
    const TComPtr<IM2AddOnManager> manager = CreateAddOnManager(session);
    const TM2ErrorInfoScope errorInfo(manager.Query<IM2ErrorInfo>());
    TTerrimDbScope scope(manager.Query<ITerrimApplication>());
    if (!o.Layers.empty()) {
        scope.Scope = TCheckScope::csSelected;
        scope.SelectedLayerIDs = LayerIDs(scope.Application, o.Layers);
    }
    const auto activity = MakeRef<TProgressTaskActivity>(call.Progress);
    TTaskExecution execution(MakeRef<TTaskOverview>(), activity, OpenLog(o));
    std::vector<TReportRow> report;
    bool errorsLeft = false;
    for (std::size_t i = 0; i < checkers.size() && !execution.Terminated(); ++i)
        errorsLeft |= RunOne(*checkers[i], static_cast<int>(i + 1),
                             static_cast<int>(checkers.size()), scope, execution, o, report, out)
                          .ErrorsLeft;
    for (const std::string& warning : activity->Warnings)
        err << "terrim: " << warning << "\n";
    if (o.Report) WriteReport(*o.Report, o.Format, report);
    if (execution.Terminated()) {
        err << "terrim: " << o.Database << ": " << kStoppedByUser << "\n";
        return 1;
    }
    return errorsLeft ? 1 : 0;
}

} // namespace

const TVerb& CheckVerb() {
    using enum TArgKind;
    static const TVerb verb{
        .Words = {"check"},
        .Usage = kCheckUsage,
        .Positional = {akDatabase},
        .Options = {{.Name = "--layers", .Values = kUpToNextOption},
                    {.Name = "--checks", .Values = kUpToNextOption},
                    {.Name = "--repair", .Values = 0},
                    {.Name = "--log", .Kind = akOutput},
                    {.Name = "--new-log", .Values = 0},
                    {.Name = "--report", .Kind = akOutput}},
        .Long = true,
        .Body = Check};
    return verb;
}

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             TProgress& progress) {
    return RunVerb(CheckVerb(), args, out, err, progress);
}
