#pragma once
// Progress of a long terrim verb on the terminal, and Ctrl+C as its stop
// button. The line is drawn only when standard error is a terminal, so that
// logs and pipes get nothing but the messages.

#include "TmLib/Progress.h"

#include <ostream>

// Whether `stream` is standard error and standard error is a terminal.
bool IsTerminal(const std::ostream& stream);

// One line, rewritten in place: "text: 42%" (or the count done when nothing
// is expected), cleared when the stage finishes.
class TTerminalProgress : public TProgress {
public:
    TTerminalProgress(std::ostream& err, bool draw);
    ~TTerminalProgress() override;

protected:
    void Changed() override;

private:
    void Clear();

    std::ostream& FErr;
    bool FDraw;
    std::size_t FWidth = 0; // of the line drawn last, in bytes
};

// While it lives, SIGINT (Ctrl+C) requests a stop of `progress` instead of
// killing the process; a second Ctrl+C kills it as usual. Scopes do not nest.
class TStopOnInterrupt {
public:
    explicit TStopOnInterrupt(TProgress& progress);
    ~TStopOnInterrupt();
    TStopOnInterrupt(const TStopOnInterrupt&) = delete;
    TStopOnInterrupt& operator=(const TStopOnInterrupt&) = delete;
};

// The message a verb ends with when the user stopped it.
inline constexpr const char* kStoppedByUser = "Прервано пользователем";
