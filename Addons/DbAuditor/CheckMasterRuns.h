#pragma once
// The three protocols by which the check master drives a checker: a check
// run, a repair pass over the chosen repairs, and a recheck of the objects
// that were wrong. The window and the terrim command both drive checkers
// through this class; the window adds its pages and questions around it.

#include "Addons/DbAuditor/MasterCheckErrors.h"

class TCheckMasterRun {
public:
    TCheckMasterRun(TTerrimDb& scope, TTaskExecution& execution);
    // The checkers driven forget the scope and execution, which may go next.
    ~TCheckMasterRun();
    TCheckMasterRun(const TCheckMasterRun&) = delete;
    TCheckMasterRun& operator=(const TCheckMasterRun&) = delete;

    TGroupedErrorList Errors;

    // Clears the list and the checker's errors, runs the checker with this
    // list subscribed, then preselects the default repairs. `position`
    // (from 1) and `total` place the checker among those ticked. True when it
    // found something to show.
    bool RunChecker(TTerrimDbChecker& checker, int position, int total);
    // Repairs each error with its chosen action (or ignores it), in arrival
    // order, one progress step each; stops early when the execution is
    // terminated. Each master error keeps the outcome.
    void RepairPass(TTerrimDbChecker& checker);
    // Clears the list, rechecks the objects of the checker's errors and
    // preselects the default repairs. True when errors remain.
    bool Recheck(TTerrimDbChecker& checker);

private:
    // Subscribes the list to the checker for the scope's life.
    class TSubscription {
    public:
        TSubscription(TTerrimDbChecker& checker, TCheckerNotifyClient& client);
        ~TSubscription();

    private:
        TTerrimDbChecker& FChecker;
        TCheckerNotifyClient& FClient;
    };

    void Drive(TTerrimDbChecker& checker);

    TTerrimDb& FScope;
    TTaskExecution& FExecution;
    std::vector<TTerrimDbChecker*> FDriven;
};

inline constexpr const char* kRepairStage = "Исправление ошибок";
inline constexpr const char* kRecheckStage = "Перепроверка ошибочных объектов";
inline constexpr const char* kIgnoreErrorText = "Игнорирование ошибки";
