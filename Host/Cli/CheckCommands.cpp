/*
 * Runs the check verb. It parses the options, chooses the database checkers and any forced
 * repairs, and rejects unknown names before touching the database. Each checker then runs over the
 * database through a host session that acts as an add-on, printing errors, optional repairs, a
 * recheck and statistics. Every error becomes a report row, and the rows are written at the end as
 * CSV or JSON when --report is given. The loop stops once the task is terminated. The exit status
 * is 1 when the user stopped the run or any checker left errors, and 0 otherwise.
 */
#include "Host/Cli/CheckCommands.h"

#include "AddonLib/M2Addon.h"
#include "Addons/DbAuditor/CheckMasterRuns.h"
#include "Addons/DbAuditor/SpatialObjectCheckers.h"
#include "Host/Cli/TerminalProgress.h"
#include "Host/Model/AddOnManager.h"
#include "Platform/CodePages.h"

#include <array>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>

namespace {

// The names --checks takes, and the checkers they stand for.
struct TCheckName {
    const char* Option;
    const char* Checker;
};
// Any name not in this table is taken as a checker's own name.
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
    double Tolerance = TSpatialObjectsChecker::kDefaultTolerance;
    // The repair to apply per error type name, as --action TYPE=ACTION gave it.
    std::vector<std::pair<std::string, std::string>> Actions;
};

// The extension is compared without regard to case, so "out.JSON" gives JSON and "out.txt" is a
// usage error.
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
    // "semantic,spatial" or "semantic spatial".
    o.Checks = ListOption(call, "--checks");
    o.Repair = call.Has("--repair");
    o.LogFile = call.Value("--log");
    o.NewLog = call.Has("--new-log");
    o.Report = call.Value("--report");
    if (o.Report) o.Format = ReportFormat(*o.Report);
    if (o.NewLog && !o.LogFile) throw EUsage("--new-log needs --log");
    if (const auto tolerance = call.Value("--tolerance")) {
        o.Tolerance = NumberArg(*tolerance);
        // Writing the test as !(x >= 0) rejects a NaN tolerance as well as a negative one.
        if (!(o.Tolerance >= 0)) throw EUsage("--tolerance takes a number of 0 or more");
    }
    for (const std::string& given : call.Values("--action")) {
        const std::size_t equals = given.find('=');
        // This rejects a missing '=', an empty type ("=fix") and an empty action ("type="). The
        // split is at the first '=', so "a=b=c" gives type a and action b=c.
        if (equals == std::string::npos || equals == 0 || equals + 1 == given.size())
            throw EUsage("--action takes TYPE=ACTION, not \"" + given + "\"");
        o.Actions.emplace_back(given.substr(0, equals), given.substr(equals + 1));
    }
    return o;
}

// The checkers to run, in the registry's order.
std::vector<TTerrimDbChecker*> ChosenCheckers(const std::vector<std::string>& names) {
    // Every name is checked first, so one unknown name fails the whole command. An empty list
    // chooses all checkers.
    std::vector<std::string> wanted;
    for (const std::string& name : names) {
        const auto known = std::ranges::find_if(
            kCheckNames, [&](const TCheckName& n) { return SameText(n.Option, name); });
        const std::string checker = known != std::end(kCheckNames) ? known->Checker : name;
        if (!TerrimDbCheck().FindByName(checker)) throw EUsage("unknown check " + name);
        wanted.push_back(checker);
    }
    std::vector<TTerrimDbChecker*> chosen;
    // The result follows the registry's order rather than the order given, and a name given twice
    // still picks its checker only once.
    for (const auto& checker : TerrimDbCheck().Checkers)
        if (wanted.empty() || std::ranges::any_of(wanted, [&](const std::string& w) {
                return SameText(w, checker->Name);
            }))
            chosen.push_back(checker.get());
    return chosen;
}

// The repair chosen per error type: --action's, by the type's name and the
// action's name or caption, any case.
using TChosenActions = std::map<const TCheckerErrorType*, const TRepairAction*>;

TChosenActions ChosenActions(const std::vector<TTerrimDbChecker*>& checkers,
                             const std::vector<std::pair<std::string, std::string>>& given) {
    // The first checker whose error types include the name supplies the type. An action matches by
    // name or caption. When the same type is given twice, the later action wins because
    // chosen[type] is overwritten.
    TChosenActions chosen;
    for (const auto& [typeName, actionName] : given) {
        const TCheckerErrorType* type = nullptr;
        for (const TTerrimDbChecker* checker : checkers)
            if (!type) type = checker->ErrorTypes.FindByName(typeName);
        if (!type) throw EUsage("no error type \"" + typeName + "\" among the checks run");
        const TRepairAction* action = nullptr;
        for (std::size_t i = 0; i < type->RepairActions.Count() && !action; ++i) {
            const TRepairAction& a = type->RepairActions.Items(i);
            if (SameText(a.Name, actionName) || SameText(a.Caption, actionName)) action = &a;
        }
        if (!action)
            throw EUsage("error type \"" + typeName + "\" offers no repair \"" + actionName + "\"");
        chosen[type] = action;
    }
    return chosen;
}

// Layer ids for the names (or ids) given: every layer of the database that
// bears the name.
std::vector<std::string> LayerIDs(const TComPtr<ITerrimApplication>& application,
                                  const std::vector<std::string>& wanted) {
    // Each wanted name is compared with every layer: the id without regard to case, the name
    // exactly. A name matching several layers adds them all, and a name matching none is a usage
    // error.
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
    // Of a geometry error: the shape, and the point or rectangle where the
    // error lies (x1 y1 x2 y2, a point when both corners are one); empty
    // otherwise.
    std::string ShapeIndex;
    std::array<std::string, 4> Place;
};

// Without a format argument, to_chars writes the shortest text that reads back as the same double,
// so 0.1 becomes "0.1" and 2 becomes "2".
std::string ShortestNumber(double value) {
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

std::string OutcomeText(const TMasterCheckError& e, bool repairing) {
    // When no repair pass ran, the outcome column stays blank.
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
    TReportRow row{checker.Name,
                   error.ErrorType->Name,
                   error.LayerID,
                   error.TargetID(),
                   error.Message,
                   e.Action ? e.Action->Name : "",
                   OutcomeText(e, repairing),
                   {},
                   {}};
    // Only spatial errors fill in the shape index, and the place only when the error has one; all
    // other rows leave those columns empty.
    if (const auto* spatial = dynamic_cast<const TSpatialObjectsCheckerError*>(&error)) {
        row.ShapeIndex = std::to_string(spatial->ShapeIndex);
        if (const auto& r = spatial->Place)
            row.Place = {ShortestNumber(r->x1), ShortestNumber(r->y1), ShortestNumber(r->x2),
                         ShortestNumber(r->y2)};
    }
    return row;
}

void WriteReport(const std::string& file, TReportFormat format,
                 const std::vector<TReportRow>& rows) {
    // Text columns go through CsvField or JsonString, while the shape index and coordinates are
    // written bare as numbers. CSV lines end in CR LF. In JSON, shape_index and place are left out
    // when empty, and an empty report is written as "[" then "]" on a line of its own.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw EInOutError("cannot write " + file);
    if (format == TReportFormat::rfCsv) {
        out << "checker,error_type,layer,object_id,message,repair,outcome,shape_index,x1,y1,x2,y2"
               "\r\n";
        for (const TReportRow& r : rows)
            out << CsvField(r.Checker) << ',' << CsvField(r.ErrorType) << ',' << CsvField(r.Layer)
                << ',' << CsvField(r.ObjectID) << ',' << CsvField(r.Message) << ','
                << CsvField(r.Repair) << ',' << CsvField(r.Outcome) << ',' << r.ShapeIndex << ','
                << r.Place[0] << ',' << r.Place[1] << ',' << r.Place[2] << ',' << r.Place[3]
                << "\r\n";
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
                << ", \"outcome\": " << JsonString(r.Outcome);
            if (!r.ShapeIndex.empty()) out << ", \"shape_index\": " << r.ShapeIndex;
            if (!r.Place[0].empty())
                out << ", \"place\": [" << r.Place[0] << ", " << r.Place[1] << ", " << r.Place[2]
                    << ", " << r.Place[3] << "]";
            out << "}";
        }
        out << "\n]\n";
    }
    // The stream is flushed before the second check so that write failures that appear only when
    // the buffer empties are still caught.
    out.flush();
    if (!out) throw EInOutError("cannot write " + file);
}

// ---- The run --------------------------------------------------------------------------------

void PrintErrors(const TGroupedErrorList& errors, std::ostream& out) {
    // Each error type gets one line with its count, marked when the type is a warning, followed by
    // each message in its group.
    const TErrorGroupedByType& byType = errors.ByType();
    for (const auto& group : byType.Groups()) {
        const TCheckerErrorType& type = *group.front()->Error->ErrorType;
        out << "  " << byType.GroupTitle(group) << " (" << type.Name
            << (type.IsWarning ? ", предупреждение" : "") << "): " << group.size() << "\n";
        for (const TMasterCheckError* e : group)
            out << "    " << e->Error->Message << "\n";
    }
}

// Each error gets the repair --action chose for its type, else its type's
// default repair, else the first one offered.
void ChooseRepairs(const TGroupedErrorList& errors, const TChosenActions& chosen) {
    for (const auto& e : errors.Errors()) {
        const TCheckerErrorType& type = *e->Error->ErrorType;
        // An action already on the error stays in place unless --action named its type.
        if (const auto given = chosen.find(&type); given != chosen.end())
            e->Action = given->second;
        else if (!e->Action && type.RepairActions.Count() > 0)
            e->Action = &type.RepairActions.Items(0);
    }
}

void PrintRepairs(const TGroupedErrorList& errors, std::ostream& out) {
    out << "  " << kRepairStage << ":\n";
    // Only errors with an action are listed, and any outcome other than repaired or failed prints
    // as not repaired.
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
                      const TChosenActions& actions, std::vector<TReportRow>& report,
                      std::ostream& out) {
    // The order of steps matters. Repairs run only with --repair, when errors were found and when
    // the user has not stopped the run. Report rows are taken after the repair pass, so they carry
    // each outcome but describe the errors found before any recheck. A recheck follows only after
    // repairs that were not stopped, and its result replaces left.
    TCheckMasterRun run(scope, execution);
    out << checker.Caption << "\n";
    bool left = run.RunChecker(checker, position, total);
    PrintErrors(run.Errors, out);
    const bool stopped = execution.Terminated();
    const bool repairing = o.Repair && left && !stopped;
    if (repairing) {
        ChooseRepairs(run.Errors, actions);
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
    // Without --log the run writes to a log that discards everything, and --new-log empties the
    // named file first.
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
    const TChosenActions actions = ChosenActions(checkers, o.Actions);
    for (TTerrimDbChecker* checker : checkers)
        if (auto* spatial = dynamic_cast<TSpatialObjectsChecker*>(checker))
            spatial->SetTolerance(o.Tolerance);
    const auto session = std::make_shared<THostSession>(call.TakeStore());
    const TComPtr<IM2AddOnManager> manager = CreateAddOnManager(session);
    // The error-info scope is held for the whole function, so messages the host raises during any
    // checker's run reach the user.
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
    // A terminated task ends the loop before the next checker starts. Positions count from 1, as
    // in checker 2 of 3.
    for (std::size_t i = 0; i < checkers.size() && !execution.Terminated(); ++i)
        errorsLeft |= RunOne(*checkers[i], static_cast<int>(i + 1),
                             static_cast<int>(checkers.size()), scope, execution, o, actions,
                             report, out)
                          .ErrorsLeft;
    for (const std::string& warning : activity->Warnings)
        err << "terrim: " << warning << "\n";
    // The report is written even after a stop, holding the rows gathered so far.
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
    // The verb is built once, as a function-local static. --layers and --checks take values up to
    // the next option.
    static const TVerb verb{
        .Words = {"check"},
        .Usage = kCheckUsage,
        .Positional = {akDatabase},
        .Options = {{.Name = "--layers", .Values = kUpToNextOption},
                    {.Name = "--checks", .Values = kUpToNextOption},
                    {.Name = "--repair", .Values = 0},
                    {.Name = "--tolerance"},
                    {.Name = "--action", .Repeats = true, .Needs = "TYPE=ACTION"},
                    {.Name = "--log", .Kind = akOutput},
                    {.Name = "--new-log", .Values = 0},
                    {.Name = "--report", .Kind = akOutput}},
        .Long = true,
        .Body = Check};
    return verb;
}

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             TProgress& progress) {
    // Runs the check verb on an argument list, just as the command line would.
    return RunVerb(CheckVerb(), args, out, err, progress);
}
