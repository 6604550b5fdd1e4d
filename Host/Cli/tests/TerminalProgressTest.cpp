/*
 * Tests the terminal progress line: it is drawn in place on the error stream when enabled and
 * erased on `Finish`, and nothing is written when disabled. It also checks that `TStopOnInterrupt`
 * turns Ctrl+C into a stop request only for its own lifetime.
 */
#include "Host/Cli/TerminalProgress.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

namespace {

TEST(TerminalProgressTest, DrawsOneLineInPlaceAndClearsItWhenDone) {
    std::ostringstream err;
    {
        TTerminalProgress progress(err, true);
        progress.Start("Просмотр", 200);
        EXPECT_EQ(err.str(), "\rПросмотр: 0%");
        progress.Finish();
        const std::string line = "\rПросмотр: 0%";
        // `Finish` returns to the line start, blanks it with one space per byte of the text after
        // the leading "\r", and returns again.
        EXPECT_EQ(err.str(), line + "\r" + std::string(line.size() - 1, ' ') + "\r");
    }
    std::ostringstream none;
    TTerminalProgress hidden(none, false);
    hidden.Start("Просмотр", 10);
    hidden.Finish();
    EXPECT_TRUE(none.str().empty());
}

TEST(TerminalProgressTest, CtrlCRequestsAStopOnlyWhileTheScopeLives) {
    std::ostringstream err;
    TTerminalProgress progress(err, false);
    {
        // While the scope lives, SIGINT sets the stop request instead of ending the process.
        const TStopOnInterrupt scope(progress);
        std::raise(SIGINT);
        EXPECT_TRUE(progress.StopRequested());
    }
    struct sigaction action {};
    sigaction(SIGINT, nullptr, &action);
    // After the scope ends the SIGINT disposition is the default again, so the handler does not
    // outlive it.
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

} // namespace
