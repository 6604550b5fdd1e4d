#pragma once
// The progress and stop of a long operation (a scan, an import, a check, a
// repair). The engine that does the work holds a reference to one TProgress:
// it says what stage it is in and how far it has got, and polls
// StopRequested between objects; it never touches a window. Whoever started
// the work owns the object and shows it: a window draws a bar and processes
// its events in Changed (so that its stop button can be pressed), the
// command line rewrites a line on the terminal, a test requests a stop at a
// chosen count.
//
// Stopping is cooperative: a worker that sees StopRequested ends at the next
// object with what it has done so far, leaving nothing half-written.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

class TProgress {
public:
    // Changed is called at most once per `interval` while the work runs (and
    // always at Start and Finish); 0 calls it at every step.
    explicit TProgress(std::chrono::milliseconds interval = kDefaultInterval);
    virtual ~TProgress() = default;
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    // A new stage of the work: what it is, for the user, and how many units
    // (bytes, objects, lines) it expects; 0 when that is not known.
    void Start(std::string text, std::int64_t expected);
    // The units done so far in the stage.
    void SetDone(std::int64_t done);
    void Step(std::int64_t units = 1) { SetDone(FDone + units); }
    // The stage is over, whether or not it reached what it expected.
    void Finish();

    // Asks the worker to stop at its next object. Safe to call from a signal
    // handler: it only stores a lock-free flag.
    void RequestStop() noexcept { FStopRequested.store(true, std::memory_order_relaxed); }
    bool StopRequested() const noexcept { return FStopRequested.load(std::memory_order_relaxed); }

    const std::string& Text() const { return FText; }
    std::int64_t Done() const { return FDone; }
    std::int64_t Expected() const { return FExpected; }
    bool Finished() const { return FFinished; }
    // The share done in percent, 0..100; 0 when nothing is expected.
    int Percent() const;

    // Ten updates a second keep a bar moving and a stop button answering
    // without the drawing costing the work anything.
    static constexpr std::chrono::milliseconds kDefaultInterval{100};

protected:
    // The state changed: show it. The default shows nothing.
    virtual void Changed() {}

private:
    void Report(std::chrono::steady_clock::time_point now);

    std::atomic<bool> FStopRequested{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::chrono::milliseconds FInterval;
    std::chrono::steady_clock::time_point FLastReport;
    std::string FText;
    std::int64_t FDone = 0;
    std::int64_t FExpected = 0;
    bool FFinished = false;
};
