#pragma once
// How a long check-master operation (a checker run, a repair pass, building a
// topology net) reports progress, hears a stop and writes its log: one task
// execution joins an activity (what the user sees), a log, and the switch
// that also logs the progress steps. Library code that runs without a window
// takes the silent execution.

#include "Addons/DbAuditor/Logs.h"
#include "TmLib/Progress.h"
#include "TmLib/TmSysUtils.h"

#include <cstdint>

#include <string>
#include <vector>

// The progress sink. Start/Finish nest: a stage may hold sub-stages.
class TTaskActivity : public TRefObject {
public:
    // Before each stage of a run: the stage's caption, its place (from 1)
    // among the stages and their number. Shown by the window's activity.
    virtual void PrepareStage(const std::string&, int, int) {}
    virtual void Start(const std::string& caption, std::int32_t count) = 0;
    virtual void Step(const std::string& text) = 0;
    virtual void SetText(const std::string& text) = 0;
    // Lets the user interface breathe.
    virtual void Idle() = 0;
    virtual void Finish() = 0;
    // The user asked to stop.
    virtual bool Terminated() = 0;
    // Something the user should know that does not stop the work.
    virtual void Warn(const std::string&) {}
};

class TNullTaskActivity : public TTaskActivity {
public:
    void Start(const std::string&, std::int32_t) override {}
    void Step(const std::string&) override {}
    void SetText(const std::string&) override {}
    void Idle() override {}
    void Finish() override {}
    bool Terminated() override { return false; }
};

// An activity shown through a TProgress: the outermost stage is the
// progress's stage and its steps its units; inner stages only set texts.
// A stop requested on the progress terminates the task.
class TProgressTaskActivity : public TTaskActivity {
public:
    explicit TProgressTaskActivity(TProgress& progress) : FProgress(progress) {}
    void Start(const std::string& caption, std::int32_t count) override;
    void Step(const std::string& text) override;
    void SetText(const std::string&) override {}
    void Idle() override {}
    void Finish() override;
    bool Terminated() override { return FProgress.StopRequested(); }
    void Warn(const std::string& text) override { Warnings.push_back(text); }

    // What Warn was told, for the caller to show.
    std::vector<std::string> Warnings;

private:
    TProgress& FProgress;
    int FDepth = 0;
};

// The check master window's activity without its widgets: the stage label,
// the layer and progress labels and the bar are drawn by a subclass through
// the Show... hooks, so the rules live here and the window only draws.
//
// A stage is prepared with its caption and place among the stages; its
// outermost Start sets the bar's range and its steps advance the bar; texts
// go to the layer label at the outermost level and to the progress label
// below it; every text shows the stage label again and lets the window
// process its events, so a stop button can be pressed.
class TStageTaskActivity : public TTaskActivity {
public:
    void PrepareStage(const std::string& caption, int position, int total) override;
    void Start(const std::string& caption, std::int32_t count) override;
    void Step(const std::string& text) override;
    void SetText(const std::string& text) override;
    void Idle() override { ProcessEvents(); }
    void Finish() override { --FDepth; }
    bool Terminated() override { return FCancelled; }
    // The window's stop button.
    void Cancel() { FCancelled = true; }

    int Position() const { return FPosition; }
    int Total() const { return FTotal; }
    int Depth() const { return FDepth; }
    // The stage label: the caption alone, or "%s (шаг %d из %d)".
    std::string StageText() const;

protected:
    virtual void ShowStage(const std::string& text) = 0;
    virtual void ShowLayerText(const std::string& text) = 0;
    virtual void ShowProgressText(const std::string& text) = 0;
    virtual void ShowProgress(std::int32_t position, std::int32_t maximum) = 0;
    virtual void ProcessEvents() = 0;

private:
    std::string FCaption;
    int FPosition = 0;
    int FTotal = 0;
    int FDepth = 0;
    std::int32_t FDone = 0;
    std::int32_t FMaximum = 0;
    bool FCancelled = false;
};

// Only the null overview exists; the type keeps the execution's shape.
class TTaskOverview : public TRefObject {};

class TTaskExecution : public TRefObject {
public:
    TTaskExecution(TRefPtr<TTaskOverview> overview, TRefPtr<TTaskActivity> activity,
                   TRefPtr<TLog> log);

    TTaskOverview& Overview() const { return *FOverview; }
    TTaskActivity& Activity() const { return *FActivity; }
    TLog& Log() const { return *FLog; }
    // Whether Start, Step and Finish are logged too; true at creation.
    bool LogSteps = true;

    void Start(const std::string& caption, std::int32_t count);
    // The caption from a pattern of FormatText.
    void StartFmt(std::string_view format, std::initializer_list<std::string_view> args,
                  std::int32_t count) {
        Start(FormatText(format, args), count);
    }
    void Step(const std::string& text);
    void Finish();
    void SetText(const std::string& text) { FActivity->SetText(text); }
    void SetTextFmt(std::string_view format, std::initializer_list<std::string_view> args) {
        SetText(FormatText(format, args));
    }
    void Idle() { FActivity->Idle(); }
    bool Terminated() { return FActivity->Terminated(); }
    void LogInfo(const std::string& text) { Write(llInformation, text); }
    void LogException(const std::exception& e) { Write(llError, e.what()); }

private:
    // A log that cannot be written is given up after one warning: a locked
    // or unwritable file must not stop the check it only records.
    void Write(int level, const std::string& text);

    TRefPtr<TTaskOverview> FOverview;
    TRefPtr<TTaskActivity> FActivity;
    TRefPtr<TLog> FLog;
};

// A stage of an execution, finished however the scope is left, so that a
// failure inside it never leaves the activity's nesting off by one.
class TTaskStage {
public:
    TTaskStage(TTaskExecution& execution, const std::string& caption, std::int32_t count)
        : FExecution(execution) {
        FExecution.Start(caption, count);
    }
    ~TTaskStage() { FExecution.Finish(); }
    TTaskStage(const TTaskStage&) = delete;
    TTaskStage& operator=(const TTaskStage&) = delete;

private:
    TTaskExecution& FExecution;
};

// The warning given once when the log cannot be written.
inline constexpr const char* kLogLostWarning =
    "Журнал недоступен, проверка продолжается без журнала: ";

// The process-wide silent execution: null overview, activity and log.
TTaskExecution& SilentExecution();
