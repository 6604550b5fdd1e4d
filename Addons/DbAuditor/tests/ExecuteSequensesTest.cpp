/*
 * Tests of task execution and its activities. TTaskExecution forwards starts, steps and finishes
 * to a TTaskActivity and, while LogSteps is on, also writes them to a log. The progress activity
 * turns the same calls into a progress object's text and count, and the stage activity turns them
 * into drawn labels and a bar. TRecordingActivity records each call it gets as a line, so the
 * tests can compare the exact order of calls.
 */
#include "Addons/DbAuditor/ExecuteSequenses.h"
#include "Addons/DbAuditor/tests/MemoryLog.h"
#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Only these four calls are recorded; any other call goes to the null base.
struct TRecordingActivity : TNullTaskActivity {
    std::vector<std::string> Calls;
    void Start(const std::string& caption, std::int32_t count) override {
        Calls.push_back("start " + caption + " " + std::to_string(count));
    }
    void Step(const std::string& text) override { Calls.push_back("step " + text); }
    void Finish() override { Calls.push_back("finish"); }
    void Warn(const std::string& text) override { Calls.push_back("warn " + text); }
};

TEST(ExecuteSequensesTest, StepsAreLoggedOnlyWithTheSwitchOn) {
    const auto log = MakeRef<TMemoryLog>();
    const auto activity = MakeRef<TRecordingActivity>();
    TTaskExecution execution(MakeRef<TTaskOverview>(), activity, log);
    // %s is filled from the list. The log line reads "started <caption> (<count>)" in cp1251.
    execution.StartFmt("Проверка \"%s\"", {"Дороги"}, 12);
    execution.Step("one");
    // An empty step writes nothing to the log.
    execution.Step("");
    // A start with a count of 0 is logged as its bare caption, and a start with an empty caption
    // logs nothing.
    execution.Start("no count", 0);
    execution.Start("", 5);
    // One finish for two nested starts logs "completed" once.
    execution.Finish();
    // With LogSteps off, the next start, step and finish reach the activity but not the log;
    // LogInfo is still logged.
    execution.LogSteps = false;
    execution.Start("quiet", 3);
    execution.Step("quiet step");
    execution.Finish();
    execution.LogInfo("info");
    EXPECT_EQ(log->Lines, (std::vector<std::string>{
                              "inform  started " +
                                  FromUtf8("Проверка \"Дороги\" (12)", TCodePage::cp1251) + "\r\n",
                              "inform  iteration one\r\n", "inform  no count\r\n",
                              "inform  completed\r\n", "inform  info\r\n"}));
    // The activity gets every call whatever LogSteps is set to: six before the switch and three
    // after, 9 in all. LogInfo does not reach it.
    EXPECT_EQ(activity->Calls.size(), 9u);
    // The activity receives the formatted caption in UTF-8, with the count passed separately.
    EXPECT_EQ(activity->Calls[0], "start Проверка \"Дороги\" 12");
}

// A log that cannot be written costs one warning, never the task.
TEST(ExecuteSequensesTest, ALogThatFailsIsGivenUpAfterOneWarning) {
    struct TBrokenLog : TNullLog {
    protected:
        // Every attempt to open the log fails.
        void Open() override { throw EInOutError("locked"); }
    };
    const auto activity = MakeRef<TRecordingActivity>();
    TTaskExecution execution(MakeRef<TTaskOverview>(), activity, MakeRef<TBrokenLog>());
    // The first failed write costs one warning, made of kLogLostWarning followed by the exception
    // text. The step after it raises no second warning, and no call throws.
    EXPECT_NO_THROW(execution.Start("a", 1));
    EXPECT_NO_THROW(execution.Step("b"));
    EXPECT_EQ(activity->Calls,
              (std::vector<std::string>{
                  "start a 1", std::string("warn ") + kLogLostWarning + "locked", "step b"}));
}

TEST(ExecuteSequensesTest, AProgressShowsTheOutermostStageAndCarriesTheStop) {
    // A progress object with an interval of zero.
    TProgress progress(std::chrono::milliseconds(0));
    const auto activity = MakeRef<TProgressTaskActivity>(progress);
    activity->Start("outer", 2);
    activity->Step("");
    // The inner stage's start and step change neither the text nor the done count: both stay as
    // the outer stage set them, "outer" and 1.
    activity->Start("inner", -1);
    activity->Step("");
    activity->Finish();
    EXPECT_EQ(progress.Text(), "outer");
    EXPECT_EQ(progress.Done(), 1);
    EXPECT_FALSE(activity->Terminated());
    // A stop requested on the progress object is seen by the activity.
    progress.RequestStop();
    EXPECT_TRUE(activity->Terminated());
}

// What the window's activity draws for a checker's run: the bar over the
// layers, layer texts at the outermost level, table texts below it.
TEST(ExecuteSequensesTest, TheStageActivityDrawsLabelsAndBar) {
    struct TDrawn : TStageTaskActivity {
        std::vector<std::string> Drawn;
        int Pumps = 0;

    protected:
        void ShowStage(const std::string& text) override { Drawn.push_back("stage " + text); }
        void ShowLayerText(const std::string& text) override { Drawn.push_back("layer " + text); }
        void ShowProgressText(const std::string& text) override {
            Drawn.push_back("detail " + text);
        }
        void ShowProgress(std::int32_t position, std::int32_t maximum) override {
            Drawn.push_back("bar " + std::to_string(position) + "/" + std::to_string(maximum));
        }
        void ProcessEvents() override { ++Pumps; }
    };
    const auto activity = MakeRef<TDrawn>();
    // PrepareStage draws the stage label with "(шаг 2 из 3)" added and clears the layer and detail
    // labels.
    activity->PrepareStage("Проверка", 2, 3);
    // The outermost start sets the bar to 0/4, shows its caption as the layer text and redraws the
    // stage.
    activity->Start("Проверка", 4);
    activity->Step("Слой 1");
    // The nested start and its step draw nothing; only the outermost level moves the bar.
    activity->Start("", -1);
    activity->Step("");
    // Text set inside the nested level goes to the detail label.
    activity->SetText("Таблица 1");
    activity->Finish();
    EXPECT_EQ(activity->Drawn,
              (std::vector<std::string>{"stage Проверка (шаг 2 из 3)", "layer ", "detail ",
                                        "bar 0/4", "layer Проверка", "stage Проверка (шаг 2 из 3)",
                                        "bar 1/4", "layer Слой 1", "stage Проверка (шаг 2 из 3)",
                                        "detail Таблица 1", "stage Проверка (шаг 2 из 3)"}));
    // Three event pumps over the calls after PrepareStage.
    EXPECT_EQ(activity->Pumps, 3);
    // The finish closed the nested level, so one level is still open.
    EXPECT_EQ(activity->Depth(), 1);
    EXPECT_FALSE(activity->Terminated());
    activity->Cancel();
    EXPECT_TRUE(activity->Terminated());
    // Preparing a new stage clears the cancel, and with a step count of 0 the stage text gets no
    // step suffix.
    activity->PrepareStage("Исправление ошибок", 0, 0);
    EXPECT_FALSE(activity->Terminated());
    EXPECT_EQ(activity->StageText(), "Исправление ошибок");
}

TEST(ExecuteSequensesTest, TheSilentExecutionDoesNothing) {
    // One shared execution that ignores every call and is never terminated.
    TTaskExecution& silent = SilentExecution();
    silent.Start("x", 1);
    silent.Step("y");
    silent.Finish();
    EXPECT_FALSE(silent.Terminated());
    EXPECT_EQ(&SilentExecution(), &silent);
}

} // namespace
