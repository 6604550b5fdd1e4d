#pragma once
// What every checker of the check master is made of, and what travels between
// a checker and whoever drives it (the check master window, the terrim
// command): errors with their types, the repair actions a type offers and the
// checker methods behind them, statistics, and notifications of changes to a
// checker's error list.
//
// Ownership: the registry owns the checkers; a checker owns its error list,
// error types and repair methods. Errors and error types are counted: an
// error keeps its type alive, and outlives its removal from a checker's list
// while a grouped list still holds it.

#include "Addons/DbAuditor/CheckScopes.h"
#include "Addons/DbAuditor/ExecuteSequenses.h"
#include "TmLib/NotifyLists.h"
#include "TmLib/RefObjects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TTerrimDbChecker;

// ---- Repair actions and error types ---------------------------------------------------

class TRepairAction {
public:
    TRepairAction(std::string name, std::string caption, std::string description)
        : Name(std::move(name)), Caption(std::move(caption)), Description(std::move(description)) {}

    const std::string Name;        // key, unique in its checker
    const std::string Caption;     // offered to the user
    const std::string Description; // the stage text while it runs
};

// The actions of one error type, in registration order (owning).
class TRepairActions {
public:
    TRepairAction& Add(std::unique_ptr<TRepairAction> action);
    std::size_t Count() const { return FItems.size(); }
    TRepairAction& Items(std::size_t index) const { return *FItems.at(index); }
    bool Contains(const TRepairAction* action) const;

private:
    std::vector<std::unique_ptr<TRepairAction>> FItems;
};

class TCheckerErrorType : public TRefObject {
public:
    TCheckerErrorType(bool isWarning, std::string name, std::string description)
        : IsWarning(isWarning), Name(std::move(name)), Description(std::move(description)) {}

    // Whether the test behind this type runs at all.
    bool Checked = true;
    // A warning shows another icon and never counts as left unrepaired.
    const bool IsWarning;
    const std::string Name;        // key in the configuration
    const std::string Description; // group title and options grid text
    TRepairActions RepairActions;

    // Preselected for each new error of this type; none at creation.
    TRepairAction* DefaultAction() const { return FDefaultAction; }
    // One of RepairActions or none; anything else raises "Invalid parameter"
    // and keeps the previous default.
    void SetDefaultAction(TRepairAction* action);

private:
    TRepairAction* FDefaultAction = nullptr;
};

// The type of errors made from exceptions during a check: a warning that
// no repair touches. Lives as long as the process.
TCheckerErrorType& UnknownErrorType();

class TCheckerError : public TRefObject {
public:
    TCheckerError(std::string objectID, std::string message, std::string caption,
                  TRefPtr<TCheckerErrorType> errorType)
        : ObjectID(std::move(objectID)), Message(std::move(message)), Caption(std::move(caption)),
          ErrorType(std::move(errorType)) {}

    std::string ObjectID; // host id of the object or table the error is about
    std::string Message;  // the full sentence
    std::string Caption;  // short title of the subject
    TRefPtr<TCheckerErrorType> ErrorType;
    // The layer the subject was found in, for reports; empty when not known.
    std::string LayerID;

    virtual std::string GetCaption() const { return Caption; }
    // The id of what a user has to mend: ObjectID unless a subclass knows
    // better (the map object of a missing row).
    virtual std::string TargetID() const { return ObjectID; }
};

// The outcome of one repair, for the statistics and the reports.
enum class TRepairOutcome {
    roNotRepaired, // no repair was chosen, or the pass stopped before it
    roRepaired,
    roFailed,  // the repair method raised; Message says why
    roIgnored, // an error of the unknown type: nothing to repair
};

struct TRepairResult {
    TRepairOutcome Outcome = TRepairOutcome::roNotRepaired;
    std::string Message;
};

// ---- Repair methods ---------------------------------------------------------------------

// True when the method changed what the error is about; false when it found
// a reason to leave it (the error then stays, not repaired, and no counter
// moves).
using TRepairMethod = std::function<bool(TCheckerError&)>;

struct TRepairActionListItem {
    const TRepairAction* Action;
    TRepairMethod Method;
    TTerrimDbChecker* Checker;
};

// A checker's registry of the methods behind its repair actions.
class TRepairActionMethods {
public:
    // By action name, any case; -1 when absent.
    std::ptrdiff_t IndexOf(const TRepairAction& action) const;
    // Raises when an action of that name is registered already.
    void Register(const TRepairAction& action, TRepairMethod method, TTerrimDbChecker& checker);
    // Raises when no method is registered for the action.
    bool Invoke(const TRepairAction& action, TCheckerError& error) const;

private:
    std::vector<TRepairActionListItem> FItems;
};

// ---- Statistics -------------------------------------------------------------------------

class TCheckStatistics {
public:
    std::int32_t LayerCount = 0;
    std::int32_t FoundCount = 0;
    std::int32_t RepairedCount = 0;
    std::int32_t NotRepairedCount = 0;
    std::string Title;

    void SetLayerCount(std::int32_t n) { LayerCount = n; }
    void SetFoundCount(std::int32_t n) { FoundCount = n; }
    void SetRepairedCount(std::int32_t n) { RepairedCount = n; }
    void SetNotRepairedCount(std::int32_t n) { NotRepairedCount = n; }
    void IncRepaired() { ++RepairedCount; }
    void DecNotRepaired() { --NotRepairedCount; }
    // The counters to 0; the title stays.
    void Clear();
    void SetTitle(std::string title) { Title = std::move(title); }
    // Appends the title line and the four counter lines.
    void WriteTo(std::vector<std::string>& lines) const;
};

// Which of the three Russian forms goes with n: 1 ("ошибка"), 2 ("ошибки")
// or 3 ("ошибок").
int PluralForm(std::int64_t n);

// ---- Error-list notifications -----------------------------------------------------------

class TCheckerArguments {
public:
    virtual ~TCheckerArguments() = default;
};

enum class TErrorListChange : std::uint8_t { ecAdded = 0, ecRemoved = 1 };

class TCheckerErrorListArguments : public TCheckerArguments {
public:
    TCheckerErrorListArguments(TErrorListChange kind, TCheckerError& error)
        : Kind(kind), Error(error) {}
    const TErrorListChange Kind;
    TCheckerError& Error;
};

class TCheckerNotifyClient : public TNotifyClient {
public:
    using TMethod = std::function<void(TTerrimDbChecker&, const TCheckerArguments&)>;
    // `subscriber` is whoever listens (the window), for its own use.
    explicit TCheckerNotifyClient(TMethod method, void* subscriber = nullptr, bool last = false)
        : TNotifyClient(last), Method(std::move(method)), Subscriber(subscriber) {}

    TMethod Method;
    void* const Subscriber;
};

class TCheckerNotifyList : public TNotifyList {
public:
    void Notify(TTerrimDbChecker& checker, const TCheckerArguments& arguments);
};

// A checker's errors; every addition and removal reaches its subscribers.
class TCheckerErrorList : public TRefObjectList<TCheckerError> {
public:
    explicit TCheckerErrorList(TTerrimDbChecker& checker) : FChecker(checker) {}

protected:
    void Notify(TCheckerError& error, TListNotification action) override;

private:
    TTerrimDbChecker& FChecker;
};

class TCheckerErrorTypes : public TRefObjectList<TCheckerErrorType> {
public:
    // By name, any case; none when absent.
    TCheckerErrorType* FindByName(std::string_view name) const;
};

// ---- Options ----------------------------------------------------------------------------

// What an option's editor may ask of the window that opened it; the window
// code supplies it, so that options stay free of any toolkit.
class TCheckerOptionUi {
public:
    virtual ~TCheckerOptionUi() = default;
    virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
    // Shows the checker's own options dialog; true when accepted.
    virtual bool ShowCheckerOptions(TTerrimDbChecker&) { return false; }
};

class TTerrimDbCheckerOption {
public:
    explicit TTerrimDbCheckerOption(TTerrimDbChecker& checker) : Checker(checker) {}
    virtual ~TTerrimDbCheckerOption() = default;

    TTerrimDbChecker& Checker;

    // Copies the checker's option values into this object.
    virtual void Snapshot() {}
    // Shows the checker's options and writes accepted values into the
    // checker; true when accepted.
    virtual bool Edit(TCheckerOptionUi& ui) = 0;
    // Copies the snapshot back into the checker.
    virtual void Restore() {}
    // False for a checker that has no options at all: the window then
    // disables its "Дополнительные настройки ..." button.
    virtual bool Editable() const { return true; }
};

class TTerrimDbCheckerOptionNull : public TTerrimDbCheckerOption {
public:
    using TTerrimDbCheckerOption::TTerrimDbCheckerOption;
    bool Edit(TCheckerOptionUi&) override { return false; }
    bool Editable() const override { return false; }
};

// ---- Checkers ---------------------------------------------------------------------------

class TTerrimDbChecker {
public:
    TTerrimDbChecker(std::string name, std::string caption, std::string description);
    TTerrimDbChecker(const TTerrimDbChecker&) = delete;
    TTerrimDbChecker& operator=(const TTerrimDbChecker&) = delete;
    virtual ~TTerrimDbChecker() = default;

    const std::string Name;        // registry and configuration key
    const std::string Caption;     // list of checks, stage caption
    const std::string Description; // shown under the list of checks
    TCheckerErrorList Errors;      // of the last run
    TCheckerErrorTypes ErrorTypes; // in registration order
    TCheckerNotifyList NotifyList;

    virtual std::unique_ptr<TTerrimDbCheckerOption> CreateOption();
    // Clears the statistics and the errors, visits the scope's layers and
    // adds what it finds to Errors. Stops at the next object when the
    // execution is terminated.
    virtual void Check(TTerrimDb& scope, TTaskExecution& execution) = 0;
    // Checks again the distinct objects named by the current errors that
    // still exist, after clearing Errors.
    virtual void Recheck(TTerrimDb& scope, TTaskExecution& execution) = 0;
    virtual TRepairResult Repair(TCheckerError& error, const TRepairAction& action) = 0;
    // Shows the error's subject in the host; raises when it is gone.
    virtual bool ShowError(ITerrimApplication& application, TCheckerError& error) = 0;
    virtual void WriteStatistics(std::vector<std::string>& lines) = 0;

    // The scope and execution of the last run are going away: a checker that
    // kept them lets go (a later repair then logs nowhere).
    virtual void ForgetRun() {}

    // The option object, made on first request.
    TTerrimDbCheckerOption& GetOption();
    void NotifyErrorListChange(TErrorListChange kind, TCheckerError& error);

private:
    std::unique_ptr<TTerrimDbCheckerOption> FOption;
};

// The common part of the concrete checkers: the scope and execution of the
// current run, the repair methods, the statistics and the repair protocol.
class TCommonDbChecker : public TTerrimDbChecker {
public:
    TCommonDbChecker(std::string name, std::string caption, std::string description,
                     std::string statisticsTitle);

    TCheckStatistics Statistics;
    TRepairActionMethods RepairMethods;

    // Errors of the unknown type do nothing; otherwise the action's method
    // runs and counts as repaired unless it says it left the error. A method
    // that raises is logged and leaves the counters as they were.
    TRepairResult Repair(TCheckerError& error, const TRepairAction& action) override;
    void WriteStatistics(std::vector<std::string>& lines) override { Statistics.WriteTo(lines); }
    void ForgetRun() override {
        ScopeProvider = nullptr;
        Execution = nullptr;
    }

protected:
    TTerrimDb* ScopeProvider = nullptr;
    TTaskExecution* Execution = nullptr;

    TRefPtr<TCheckerErrorType> AddErrorType(bool isWarning, std::string name,
                                            std::string description);
    void AddRepairAction(TCheckerErrorType& type, std::unique_ptr<TRepairAction> action,
                         TRepairMethod method);
    void AddError(TRefPtr<TCheckerError> error, const std::string& layerID);
    // An error of the unknown type made from an exception, after logging it.
    void AddExceptionError(const std::exception& e, const std::string& objectID,
                           const std::string& caption, const std::string& layerID);

    // The statistics of a run: counters cleared at the start; at the end
    // (normal or stopped) the layers visited and the errors found.
    void BeginRun(TTerrimDb& scope, TTaskExecution& execution);
    void EndRun(std::int32_t layersVisited);
    // Ends the run when it goes, however the run ends, with the layers
    // counted in Visited.
    class TRunEnd {
    public:
        explicit TRunEnd(TCommonDbChecker& checker) : FChecker(checker) {}
        ~TRunEnd() { FChecker.EndRun(Visited); }
        TRunEnd(const TRunEnd&) = delete;
        TRunEnd& operator=(const TRunEnd&) = delete;
        std::int32_t Visited = 0;

    private:
        TCommonDbChecker& FChecker;
    };
    // A recheck counts what was repaired as found, plus what is still wrong.
    void BeginRecheck(TTerrimDb& scope, TTaskExecution& execution);
    void EndRecheck();
    TTaskExecution& CurrentExecution() const { return Execution ? *Execution : SilentExecution(); }
};

// ---- Registry ---------------------------------------------------------------------------

class TTerrimDbCheck {
public:
    // Raises when a checker of that name (any case) is registered already.
    void Register(std::unique_ptr<TTerrimDbChecker> checker);
    std::size_t Count() const { return Checkers.size(); }
    TTerrimDbChecker& Items(std::size_t index) const { return *Checkers.at(index); }
    // First match by name, any case; none when absent.
    TTerrimDbChecker* FindByName(std::string_view name) const;

    std::vector<std::unique_ptr<TTerrimDbChecker>> Checkers;
};

// The process-wide registry, made with the built-in checkers on first use
// (the semantic table checker first).
TTerrimDbCheck& TerrimDbCheck();

// Registers the built-in checkers in their order; the registry calls it.
void RegisterStandardCheckers(TTerrimDbCheck& registry);
