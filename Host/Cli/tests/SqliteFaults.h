#pragma once
// Faults set on every SQLite connection the process opens, through SQLite's
// auto-extension hook, so that a command runs exactly as it always does: the
// n-th COMMIT of the process fails, or the process is killed at the n-th
// progress callback of SQLite's virtual machine.

#include <sqlite3.h>

#include <csignal>

namespace SqliteFaults {

inline int GCommits = 0;
inline int GFailingCommit = 0;       // the n-th COMMIT of the process fails; 0: none
inline long GSteps = 0;              // progress callbacks so far
inline long GKillingStep = 0;        // the process dies at this callback; 0: never
inline constexpr int kStepOps = 500; // virtual machine operations per callback

inline int OnCommit(void*) {
    return ++GCommits == GFailingCommit; // non-zero turns the COMMIT into a rollback
}

inline int OnProgress(void*) {
    if (++GSteps == GKillingStep) std::raise(SIGKILL);
    return 0;
}

inline int InstallFaults(sqlite3* db, const char**, const void*) {
    sqlite3_commit_hook(db, OnCommit, nullptr);
    sqlite3_progress_handler(db, kStepOps, OnProgress, nullptr);
    return SQLITE_OK;
}

inline void Reset(int failingCommit, long killingStep) {
    GCommits = 0;
    GFailingCommit = failingCommit;
    GSteps = 0;
    GKillingStep = killingStep;
}

// For the connections opened from now on.
inline void Install() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(InstallFaults)); }
inline void Uninstall() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(InstallFaults));
}

} // namespace SqliteFaults
