/*
 * Implements the progress activities and the task execution. TProgressTaskActivity counts nesting
 * so that only the outermost Start, Step and Finish reach the TProgress. TStageTaskActivity keeps
 * its own depth and step counter and draws through the subclass hooks. TTaskExecution passes each
 * call on to its activity and, when LogSteps is set, also writes it to the log; after the first
 * failed write it drops that log.
 */
#include "Addons/DbAuditor/ExecuteSequenses.h"

void TProgressTaskActivity::Start(const std::string& caption, std::int32_t count) {
    // Post-increment: only a Start at depth 0 starts the progress, and inner Starts just deepen
    // the nesting.
    if (FDepth++ == 0) FProgress.Start(caption, count);
}

void TProgressTaskActivity::Step(const std::string&) {
    // Steps of nested stages (depth 2 or more) do not move the progress.
    if (FDepth == 1) FProgress.Step();
}

void TProgressTaskActivity::Finish() {
    // A Finish at depth 0 is ignored, so the depth never goes negative.
    if (FDepth > 0 && --FDepth == 0) FProgress.Finish();
}

void TStageTaskActivity::PrepareStage(const std::string& caption, int position, int total) {
    FCaption = caption;
    FPosition = position;
    FTotal = total;
    // A new stage resets the nesting and clears an earlier stop, so a cancel applies only to the
    // stage it was given in.
    FDepth = 0;
    FCancelled = false;
    ShowStage(StageText());
    ShowLayerText("");
    ShowProgressText("");
}

void TStageTaskActivity::Start(const std::string& caption, std::int32_t count) {
    // Only the outermost Start sets the bar. After Start("A", 10) and then Start("B", 3), the
    // range stays 10 and only A's steps move it.
    if (FDepth++ == 0) {
        FMaximum = count;
        FDone = 0;
        ShowProgress(FDone, FMaximum);
    }
    if (!caption.empty()) SetText(caption);
}

void TStageTaskActivity::Step(const std::string& text) {
    if (FDepth == 1) ShowProgress(++FDone, FMaximum);
    if (!text.empty()) SetText(text);
}

void TStageTaskActivity::SetText(const std::string& text) {
    // At depth 0 or 1 the text goes to the layer label; deeper stages write the progress label.
    if (FDepth <= 1)
        ShowLayerText(text);
    else
        ShowProgressText(text);
    ShowStage(StageText());
    ProcessEvents();
}

std::string TStageTaskActivity::StageText() const {
    // With total 0 the label is the caption alone. Caption "Check", position 2 and total 5 give
    // "Check (шаг 2 из 5)".
    if (FTotal <= 0) return FCaption;
    return FormatText("%s (шаг %d из %d)",
                      {FCaption, std::to_string(FPosition), std::to_string(FTotal)});
}

TTaskExecution::TTaskExecution(TRefPtr<TTaskOverview> overview, TRefPtr<TTaskActivity> activity,
                               TRefPtr<TLog> log)
    : FOverview(std::move(overview)), FActivity(std::move(activity)), FLog(std::move(log)) {}

void TTaskExecution::Start(const std::string& caption, std::int32_t count) {
    FActivity->Start(caption, count);
    // An empty caption is never logged. A count of 0 logs the bare caption; otherwise "started X
    // (n)" is logged.
    if (!LogSteps || caption.empty()) return;
    LogInfo(count != 0 ? "started " + caption + " (" + std::to_string(count) + ")" : caption);
}

void TTaskExecution::Step(const std::string& text) {
    FActivity->Step(text);
    if (LogSteps && !text.empty()) LogInfo("iteration " + text);
}

void TTaskExecution::Finish() {
    // The log line is written before the activity's depth drops.
    if (LogSteps) LogInfo("completed");
    FActivity->Finish();
}

void TTaskExecution::Write(int level, const std::string& text) {
    try {
        FLog->Log(level, text);
    } catch (const std::exception& e) {
        // The null log takes the place of the failed one, so the warning is given once and later
        // writes are silently dropped.
        FLog = NullLog();
        FActivity->Warn(kLogLostWarning + std::string(e.what()));
    }
}

TTaskExecution& SilentExecution() {
    // Built on the first call and shared by every later caller.
    static const TRefPtr<TTaskExecution> execution =
        MakeRef<TTaskExecution>(MakeRef<TTaskOverview>(), MakeRef<TNullTaskActivity>(), NullLog());
    return *execution;
}
