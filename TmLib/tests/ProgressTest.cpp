/*
 * Unit tests for progress reporting: a stage started with an expected count is advanced by steps
 * or set directly, Changed is called for each report, a reporting interval holds back reports
 * between Start and Finish, and a stop request keeps the count reached.
 */
#include "TmLib/Progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records every report it is given, as a window would draw it.
class TRecordingProgress : public TProgress {
public:
    // A zero interval lets every change be reported.
    TRecordingProgress() : TProgress(std::chrono::milliseconds(0)) {}
    std::vector<std::int64_t> Reports;

protected:
    void Changed() override { Reports.push_back(Done()); }
};

TEST(ProgressTest, ReportsStagesAndSteps) {
    TRecordingProgress progress;
    progress.Start("Чтение", 4);
    progress.Step();
    progress.Step(2);
    EXPECT_EQ(progress.Percent(), 75);
    progress.Finish();
    // Start reports 0, the steps report 1 and 3 (3 of 4 being 75%), and Finish reports 4.
    EXPECT_EQ(progress.Reports, (std::vector<std::int64_t>{0, 1, 3, 4}));
    EXPECT_TRUE(progress.Finished());
    EXPECT_EQ(progress.Percent(), 100);
}

TEST(ProgressTest, AnIntervalHoldsBackReportsBetweenStartAndFinish) {
    class TCounting : public TProgress {
    public:
        // A one-hour interval holds back every step within the test, so only Start and Finish
        // report.
        TCounting() : TProgress(std::chrono::hours(1)) {}
        int Count = 0;

    protected:
        void Changed() override { ++Count; }
    } progress;
    progress.Start("Чтение", 0);
    for (int i = 0; i < 1000; ++i)
        progress.Step();
    progress.Finish();
    EXPECT_EQ(progress.Count, 2);
    EXPECT_EQ(progress.Done(), 1000);
    // With an expected count of 0 the percentage is 0 even though 1000 steps were done.
    EXPECT_EQ(progress.Percent(), 0); // nothing was expected
}

TEST(ProgressTest, AStoppedStageKeepsWhatItReached) {
    TRecordingProgress progress;
    progress.Start("Импорт", 10);
    progress.SetDone(3);
    progress.RequestStop();
    EXPECT_TRUE(progress.StopRequested());
    // After a stop request Finish keeps the count at 3 rather than the expected 10, so the
    // percentage is 3 / 10 = 30.
    progress.Finish();
    EXPECT_EQ(progress.Done(), 3);
    EXPECT_EQ(progress.Percent(), 30);
}

} // namespace
