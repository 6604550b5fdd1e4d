/*
 * Runs a checker through a check, a repair pass and a recheck, all sharing one Errors list. Each
 * run subscribes Errors to the checker's notify list only while the checker works, through the
 * scoped TSubscription, so the errors the checker reports land in the list. Every checker driven
 * is recorded once in FDriven and told to ForgetRun when the run is destroyed. RunChecker or
 * Recheck fills Errors, and RepairPass then acts on what they left there.
 */
#include "Addons/DbAuditor/CheckMasterRuns.h"

#include <algorithm>

TCheckMasterRun::TSubscription::TSubscription(TTerrimDbChecker& checker,
                                              TCheckerNotifyClient& client)
    : FChecker(checker), FClient(client) {
    // The subscription pairs Add here with Remove in the destructor, so the list is detached even
    // when Check throws.
    FChecker.NotifyList.Add(FClient);
}

TCheckMasterRun::TSubscription::~TSubscription() {
    FChecker.NotifyList.Remove(FClient);
}

TCheckMasterRun::TCheckMasterRun(TTerrimDb& scope, TTaskExecution& execution)
    : FScope(scope), FExecution(execution) {}

TCheckMasterRun::~TCheckMasterRun() {
    // Drive records each checker once, so each gets exactly one ForgetRun call.
    for (TTerrimDbChecker* checker : FDriven)
        checker->ForgetRun();
}

void TCheckMasterRun::Drive(TTerrimDbChecker& checker) {
    if (std::ranges::find(FDriven, &checker) == FDriven.end()) FDriven.push_back(&checker);
}

bool TCheckMasterRun::RunChecker(TTerrimDbChecker& checker, int position, int total) {
    Drive(checker);
    // Both lists are emptied so that errors from a previous run do not mix with this one.
    Errors.Clear();
    checker.Errors.Clear();
    FExecution.Activity().PrepareStage(checker.Caption, position, total);
    {
        // The braces end the subscription before default actions are chosen, so no later
        // notification can change the list being preselected.
        const TSubscription subscription(checker, Errors.Client());
        checker.Check(FScope, FExecution);
    }
    Errors.SelectDefaultActions();
    return Errors.Count() > 0;
}

void TCheckMasterRun::RepairPass(TTerrimDbChecker& checker) {
    const TSubscription subscription(checker, Errors.Client());
    // The total is taken before any repair, so the labels keep the starting count, e.g. " (3 /
    // 10)", even if repairs shrink the list.
    const auto total = static_cast<std::int32_t>(Errors.Count());
    const TTaskStage stage(FExecution, kRepairStage, total);
    // A repair may change the checker's list and so this one: walk the
    // errors held, and find each one's master error afresh.
    std::vector<TRefPtr<TCheckerError>> errors;
    for (const auto& e : Errors.Errors())
        errors.push_back(e->Error);
    for (std::size_t i = 0; i < errors.size() && !FExecution.Terminated(); ++i) {
        TMasterCheckError* master = Errors.Find(*errors[i]);
        // An error no longer in the list, for example removed by an earlier repair, is skipped
        // with no progress step, so there can be fewer steps than total.
        if (!master) continue;
        TMasterCheckError& e = *master;
        const std::string position =
            " (" + std::to_string(i + 1) + " / " + std::to_string(total) + ")";
        if (e.Action) {
            e.Result = checker.Repair(*e.Error, *e.Action);
            FExecution.Step(e.Action->Description + position);
        } else {
            FExecution.Step(kIgnoreErrorText + position);
        }
    }
}

// The stage is given a total of 0 steps.
bool TCheckMasterRun::Recheck(TTerrimDbChecker& checker) {
    Drive(checker);
    Errors.Clear();
    {
        const TSubscription subscription(checker, Errors.Client());
        const TTaskStage stage(FExecution, kRecheckStage, 0);
        checker.Recheck(FScope, FExecution);
    }
    Errors.SelectDefaultActions();
    return Errors.Count() > 0;
}
