#include "Addons/DbAuditor/ExecuteSequenses.h"

void TProgressTaskActivity::Start(const std::string& caption, std::int32_t count) {
    if (FDepth++ == 0) FProgress.Start(caption, count);
}

void TProgressTaskActivity::Step(const std::string&) {
    if (FDepth == 1) FProgress.Step();
}

void TProgressTaskActivity::Finish() {
    if (FDepth > 0 && --FDepth == 0) FProgress.Finish();
}

TTaskExecution::TTaskExecution(TRefPtr<TTaskOverview> overview, TRefPtr<TTaskActivity> activity,
                               TRefPtr<TLog> log)
    : FOverview(std::move(overview)), FActivity(std::move(activity)), FLog(std::move(log)) {}

void TTaskExecution::Start(const std::string& caption, std::int32_t count) {
    FActivity->Start(caption, count);
    if (!LogSteps || caption.empty()) return;
    LogInfo(count != 0 ? "started " + caption + " (" + std::to_string(count) + ")" : caption);
}

void TTaskExecution::Step(const std::string& text) {
    FActivity->Step(text);
    if (LogSteps && !text.empty()) LogInfo("iteration " + text);
}

void TTaskExecution::Finish() {
    if (LogSteps) LogInfo("completed");
    FActivity->Finish();
}

void TTaskExecution::Write(int level, const std::string& text) {
    try {
        FLog->Log(level, text);
    } catch (const std::exception& e) {
        FLog = NullLog();
        FActivity->Warn(kLogLostWarning + std::string(e.what()));
    }
}

TTaskExecution& SilentExecution() {
    static const TRefPtr<TTaskExecution> execution =
        MakeRef<TTaskExecution>(MakeRef<TTaskOverview>(), MakeRef<TNullTaskActivity>(), NullLog());
    return *execution;
}
