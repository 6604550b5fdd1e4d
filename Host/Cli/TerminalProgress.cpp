/*
 * Draws a TProgress as one line on the error stream, rewritten in place, and turns SIGINT into a
 * stop request. Changed redraws on every change, and Clear wipes the line when the stage finishes
 * or the object is destroyed; FWidth carries the last width between the two. TStopOnInterrupt
 * points a global at one progress and installs a handler that asks that progress to stop.
 */
#include "Host/Cli/TerminalProgress.h"

#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>

bool IsTerminal(const std::ostream& stream) {
    // Only the std::cerr object itself counts; another stream writing to the same descriptor gives
    // false.
    return &stream == &std::cerr && isatty(STDERR_FILENO) == 1;
}

TTerminalProgress::TTerminalProgress(std::ostream& err, bool draw) : FErr(err), FDraw(draw) {}

TTerminalProgress::~TTerminalProgress() {
    Clear();
}

void TTerminalProgress::Changed() {
    if (!FDraw) return;
    if (Finished()) {
        Clear();
        return;
    }
    std::string line = Text() + ": ";
    // Example: with an expected total the line reads "Reading: 42%", without one it shows the
    // count done, as in "Reading: 1200".
    line += Expected() > 0 ? std::to_string(Percent()) + "%" : std::to_string(Done());
    // Blanks wipe what is left of a longer line drawn before.
    const std::size_t width = line.size();
    // Example: a previous width of 14 and a new line of 11 append 3 blanks; FWidth then records
    // 11, since the padding only covers leftovers.
    if (width < FWidth) line.append(FWidth - width, ' ');
    FErr << '\r' << line << std::flush;
    FWidth = width;
}

void TTerminalProgress::Clear() {
    // If nothing has been drawn there is nothing to wipe, so no stray carriage return is written.
    if (!FDraw || FWidth == 0) return;
    FErr << '\r' << std::string(FWidth, ' ') << '\r' << std::flush;
    FWidth = 0;
}

namespace {

TProgress* GInterrupted = nullptr;

extern "C" void RequestStopOnInterrupt(int) {
    if (GInterrupted) GInterrupted->RequestStop();
    // The next Ctrl+C ends the process, for a worker that does not poll.
    std::signal(SIGINT, SIG_DFL);
}

} // namespace

TStopOnInterrupt::TStopOnInterrupt(TProgress& progress) {
    GInterrupted = &progress;
    std::signal(SIGINT, RequestStopOnInterrupt);
}

TStopOnInterrupt::~TStopOnInterrupt() {
    // Default handling is restored first, so the handler cannot run again after this scope ends.
    std::signal(SIGINT, SIG_DFL);
    GInterrupted = nullptr;
}
