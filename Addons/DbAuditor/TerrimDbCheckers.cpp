/*
 * Implements the shared machinery of the checkers: each error type's repair actions and default, a
 * name-keyed registry of the methods behind those actions, the Russian counter lines of the
 * statistics, forwarding of error-list changes to subscribers, and the process-wide registry of
 * checkers. TCommonDbChecker ties these together. BeginRun or BeginRecheck stores the scope and
 * execution and resets counters; EndRun or EndRecheck derives the counters from the error list.
 * Repair looks up the action's method by name and moves the repaired and not-repaired counters one
 * step each.
 */
#include "Addons/DbAuditor/TerrimDbCheckers.h"

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"
#include "TmLib/TmSysUtils.h"

#include <algorithm>

namespace {

// The three forms of each counter line of the statistics.
struct TCounterForms {
    // The slots are indexed by PluralForm(n) - 1: the singular, the form for 2–4, and the form for
    // the rest.
    const char* Forms[3];
};
constexpr TCounterForms kLayerForms{
    {"Проверен  %d  слой", "Проверено  %d  слоя", "Проверено  %d  слоёв"}};
constexpr TCounterForms kFoundForms{
    {"Найдена  %d  ошибка", "Найдено  %d  ошибки", "Найдено  %d  ошибок"}};
constexpr TCounterForms kRepairedForms{
    {"Исправлена  %d  ошибка", "Исправлено  %d  ошибки", "Исправлено  %d  ошибок"}};
constexpr TCounterForms kNotRepairedForms{
    {"Не исправлена  %d  ошибка", "Не исправлено  %d  ошибки", "Не исправлено  %d  ошибок"}};

std::string CounterLine(const TCounterForms& forms, std::int32_t n) {
    // For example, n = 22 gives PluralForm 2, so slot 1, the "слоя"/"ошибки" form, is used. The
    // four-space indent nests these lines under the two-space title that WriteTo writes.
    return "    " + FormatText(forms.Forms[PluralForm(n) - 1], {std::to_string(n)});
}

} // namespace

// ---- Repair actions and error types ---------------------------------------------------

TRepairAction& TRepairActions::Add(std::unique_ptr<TRepairAction> action) {
    FItems.push_back(std::move(action));
    // The returned reference points into a unique_ptr kept in FItems, so it stays valid while this
    // list lives; AddRepairAction registers its method against that same object.
    return *FItems.back();
}

bool TRepairActions::Contains(const TRepairAction* action) const {
    // Matches by identity, not by name, so an equal-named action from another type does not count.
    return std::ranges::any_of(FItems, [&](const auto& a) { return a.get() == action; });
}

void TCheckerErrorType::SetDefaultAction(TRepairAction* action) {
    if (action && !RepairActions.Contains(action)) throw Exception("Invalid parameter");
    FDefaultAction = action;
}

TCheckerErrorType& UnknownErrorType() {
    // A function-local static, made once on first call; every caller gets the same address, which
    // Repair compares against.
    static const TRefPtr<TCheckerErrorType> type =
        MakeRef<TCheckerErrorType>(true, "UNKNOWNERROR", "Не известный тип ошибки");
    return *type;
}

// ---- Repair methods ---------------------------------------------------------------------

std::ptrdiff_t TRepairActionMethods::IndexOf(const TRepairAction& action) const {
    // A linear scan comparing names in any case, so actions of two different error types that
    // share a name collide here.
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i].Action->Name, action.Name)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void TRepairActionMethods::Register(const TRepairAction& action, TRepairMethod method,
                                    TTerrimDbChecker& checker) {
    if (IndexOf(action) >= 0)
        throw Exception(
            FormatText("Метод обработки уже зарегистрирован в списке для \"%s\"", {action.Name}));
    // Only pointers are kept; the action must outlive this registry, which holds when it is owned
    // by a type of the same checker.
    FItems.push_back({&action, std::move(method), &checker});
}

bool TRepairActionMethods::Invoke(const TRepairAction& action, TCheckerError& error) const {
    const std::ptrdiff_t index = IndexOf(action);
    if (index < 0)
        throw Exception(
            FormatText("Метод обработки не зарегистрирован в списке для \"%s\"", {action.Name}));
    // Whatever the method returns or raises passes straight to the caller; Repair turns a raise
    // into roFailed.
    return FItems[static_cast<std::size_t>(index)].Method(error);
}

// ---- Statistics -------------------------------------------------------------------------

int PluralForm(std::int64_t n) {
    // Worked values: 12 and 112 fall in 11–19 and give 3; 21 gives 1; 23 gives 2; 25 and 0 give 3.
    // Any negative n gives 3, since both remainders are then negative or out of range.
    const std::int64_t hundreds = n % 100;
    if (hundreds >= 11 && hundreds <= 19) return 3;
    switch (n % 10) {
    case 1:
        return 1;
    case 2:
    case 3:
    case 4:
        return 2;
    default:
        return 3;
    }
}

void TCheckStatistics::Clear() {
    LayerCount = FoundCount = RepairedCount = NotRepairedCount = 0;
}

void TCheckStatistics::WriteTo(std::vector<std::string>& lines) const {
    lines.push_back("  " + Title);
    lines.push_back(CounterLine(kLayerForms, LayerCount));
    lines.push_back(CounterLine(kFoundForms, FoundCount));
    lines.push_back(CounterLine(kRepairedForms, RepairedCount));
    lines.push_back(CounterLine(kNotRepairedForms, NotRepairedCount));
}

// ---- Notifications ----------------------------------------------------------------------

void TCheckerNotifyList::Notify(TTerrimDbChecker& checker, const TCheckerArguments& arguments) {
    Walk([&](TNotifyClient& client) {
        // Every client in this list is taken to be a TCheckerNotifyClient; a client without a
        // Method is skipped.
        const auto& c = static_cast<TCheckerNotifyClient&>(client);
        if (c.Method) c.Method(checker, arguments);
    });
}

void TCheckerErrorList::Notify(TCheckerError& error, TListNotification action) {
    // Any notification other than an addition is reported as a removal.
    FChecker.NotifyErrorListChange(action == TListNotification::lnAdded
                                       ? TErrorListChange::ecAdded
                                       : TErrorListChange::ecRemoved,
                                   error);
}

TCheckerErrorType* TCheckerErrorTypes::FindByName(std::string_view name) const {
    for (const auto& type : All())
        if (SameText(type->Name, name)) return type.Get();
    return nullptr;
}

// ---- Checkers ---------------------------------------------------------------------------

TTerrimDbChecker::TTerrimDbChecker(std::string name, std::string caption, std::string description)
    : Name(std::move(name)), Caption(std::move(caption)), Description(std::move(description)),
      Errors(*this) {}

std::unique_ptr<TTerrimDbCheckerOption> TTerrimDbChecker::CreateOption() {
    return std::make_unique<TTerrimDbCheckerOptionNull>(*this);
}

TTerrimDbCheckerOption& TTerrimDbChecker::GetOption() {
    // Made lazily because CreateOption is virtual, and a call from the base constructor would not
    // reach a subclass's override.
    if (!FOption) FOption = CreateOption();
    return *FOption;
}

void TTerrimDbChecker::NotifyErrorListChange(TErrorListChange kind, TCheckerError& error) {
    NotifyList.Notify(*this, TCheckerErrorListArguments(kind, error));
}

TCommonDbChecker::TCommonDbChecker(std::string name, std::string caption, std::string description,
                                   std::string statisticsTitle)
    : TTerrimDbChecker(std::move(name), std::move(caption), std::move(description)) {
    Statistics.SetTitle(std::move(statisticsTitle));
}

TRepairResult TCommonDbChecker::Repair(TCheckerError& error, const TRepairAction& action) {
    // Recognised by address, so only errors made by AddExceptionError are ignored here.
    if (error.ErrorType.Get() == &UnknownErrorType()) return {TRepairOutcome::roIgnored, {}};
    try {
        // A false return leaves every counter untouched.
        if (!RepairMethods.Invoke(action, error)) return {TRepairOutcome::roNotRepaired, {}};
    } catch (const std::exception& e) {
        // CurrentExecution falls back to SilentExecution after ForgetRun, so the log then goes
        // nowhere.
        CurrentExecution().LogException(e);
        return {TRepairOutcome::roFailed, e.what()};
    }
    // For example, after a run with 5 errors (found 5, not repaired 5), one successful repair
    // gives repaired 1 and not repaired 4.
    Statistics.IncRepaired();
    Statistics.DecNotRepaired();
    return {TRepairOutcome::roRepaired, {}};
}

TRefPtr<TCheckerErrorType> TCommonDbChecker::AddErrorType(bool isWarning, std::string name,
                                                          std::string description) {
    auto type = MakeRef<TCheckerErrorType>(isWarning, std::move(name), std::move(description));
    ErrorTypes.Add(type);
    return type;
}

void TCommonDbChecker::AddRepairAction(TCheckerErrorType& type,
                                       std::unique_ptr<TRepairAction> action,
                                       TRepairMethod method) {
    const TRepairAction& added = type.RepairActions.Add(std::move(action));
    RepairMethods.Register(added, std::move(method), *this);
}

void TCommonDbChecker::AddError(TRefPtr<TCheckerError> error, const std::string& layerID) {
    // Overwrites any layer id the error already had.
    error->LayerID = layerID;
    Errors.Add(std::move(error));
}

void TCommonDbChecker::AddExceptionError(const std::exception& e, const std::string& objectID,
                                         const std::string& caption, const std::string& layerID) {
    CurrentExecution().LogException(e);
    // The message is the exception's text, and the unknown type makes Repair ignore this error.
    AddError(MakeRef<TCheckerError>(objectID, e.what(), caption,
                                    TRefPtr<TCheckerErrorType>(&UnknownErrorType())),
             layerID);
}

void TCommonDbChecker::BeginRun(TTerrimDb& scope, TTaskExecution& execution) {
    ScopeProvider = &scope;
    Execution = &execution;
    Statistics.Clear();
}

void TCommonDbChecker::EndRun(std::int32_t layersVisited) {
    Statistics.SetLayerCount(layersVisited);
    // Both counters take the whole error count, so before any repair every error found counts as
    // not repaired.
    Statistics.SetFoundCount(static_cast<std::int32_t>(Errors.Count()));
    Statistics.SetNotRepairedCount(static_cast<std::int32_t>(Errors.Count()));
}

void TCommonDbChecker::BeginRecheck(TTerrimDb& scope, TTaskExecution& execution) {
    ScopeProvider = &scope;
    Execution = &execution;
    // Worked case: a run found 10 errors and 3 were repaired. The recheck starts with found 3 and
    // not repaired 0; if 2 errors remain, EndRecheck gives found 5 and not repaired 2, while
    // repaired stays 3.
    Statistics.SetFoundCount(Statistics.RepairedCount);
    Statistics.SetNotRepairedCount(0);
}

void TCommonDbChecker::EndRecheck() {
    const auto remaining = static_cast<std::int32_t>(Errors.Count());
    Statistics.SetFoundCount(Statistics.FoundCount + remaining);
    Statistics.SetNotRepairedCount(remaining);
}

// ---- Registry ---------------------------------------------------------------------------

void TTerrimDbCheck::Register(std::unique_ptr<TTerrimDbChecker> checker) {
    // Names compare in any case. On a raise the unique_ptr parameter still owns the checker and
    // destroys it.
    if (FindByName(checker->Name))
        throw Exception("Данный тип проверки уже зарегистрирован в системе.");
    Checkers.push_back(std::move(checker));
}

TTerrimDbChecker* TTerrimDbCheck::FindByName(std::string_view name) const {
    for (const auto& checker : Checkers)
        if (SameText(checker->Name, name)) return checker.get();
    return nullptr;
}

TTerrimDbCheck& TerrimDbCheck() {
    // The lambda runs once, on the first call, under C++'s rule for static local initialisation,
    // so the built-in checkers are registered a single time.
    static TTerrimDbCheck* registry = [] {
        static TTerrimDbCheck made;
        RegisterStandardCheckers(made);
        return &made;
    }();
    return *registry;
}
