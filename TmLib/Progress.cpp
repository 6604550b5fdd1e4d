/*
 * Tracks one stage of work and shows it through the virtual Changed. Start resets the counters and
 * reports at once; SetDone reports only when FInterval has passed since the last report; Finish
 * reports the final state.
 */
#include "TmLib/Progress.h"

#include <algorithm>

TProgress::TProgress(std::chrono::milliseconds interval) : FInterval(interval) {}

void TProgress::Start(std::string text, std::int64_t expected) {
    FText = std::move(text);
    FExpected = std::max<std::int64_t>(expected, 0);
    FDone = 0;
    FFinished = false;
    Report(std::chrono::steady_clock::now());
}

void TProgress::SetDone(std::int64_t done) {
    FDone = done;
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastReport >= FInterval) Report(now);
}

void TProgress::Finish() {
    // A stopped stage keeps its real count; otherwise it shows full: 97 of 100 becomes 100.
    if (FExpected > 0 && !StopRequested()) FDone = std::max(FDone, FExpected);
    FFinished = true;
    Report(std::chrono::steady_clock::now());
}

int TProgress::Percent() const {
    if (FExpected <= 0) return 0;
    // Done beyond expected is clamped: 250 of 1000 gives 25, 1200 of 1000 gives 100.
    return int(std::clamp<std::int64_t>(FDone * 100 / FExpected, 0, 100));
}

void TProgress::Report(std::chrono::steady_clock::time_point now) {
    FLastReport = now;
    Changed();
}
