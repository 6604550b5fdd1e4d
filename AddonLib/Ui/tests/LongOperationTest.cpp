/*
 * Runs a simulated import against the wait and progress windows and checks how their cancel and
 * stop buttons end it. RunEngine calls Start, then Step once per object while StopRequested stays
 * false, then Finish. The tests queue button clicks with zero-delay timers, and these clicks fire
 * during the run itself. Question answers are planned in advance through Messages, and the
 * recorded boxes are checked afterwards.
 */
#include "AddonLib/Ui/LongOperation.h"

#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// An engine as the add-ons run them: one object at a time, the stop flag
// read between objects. Returns the objects done.
int RunEngine(TProgress& progress, int objects) {
    progress.Start("Импорт объектов", objects);
    int done = 0;
    // The stop flag is read before each step, so done counts only the objects stepped before a
    // stop was seen.
    for (; done < objects && !progress.StopRequested(); ++done)
        progress.Step();
    progress.Finish();
    return done;
}

class LongOperationTest : public UiTest {
protected:
    static constexpr int kObjects = 1000;
    static constexpr std::chrono::milliseconds kEveryStep{0};
};

TEST_F(LongOperationTest, TheWaitWindowAsksBeforeStoppingAndStopsOnlyOnYes) {
    TWaitForm wait(QString(), kEveryStep);
    EXPECT_EQ(wait.windowTitle(), "Подождите...");
    EXPECT_EQ(wait.TextLabel()->text(), "Идет процесс ...");

    // The user presses Cancel twice while the engine runs: No, then Yes.
    Messages().Plan(TMsgResult::mrNo);
    Messages().Plan(TMsgResult::mrYes);
    // The second click is queued from inside the first, so it lands on a later pass of the event
    // loop, after the No answer was handled.
    QTimer::singleShot(0, [&] {
        wait.CancelButton()->click();
        QTimer::singleShot(0, wait.CancelButton(), &QPushButton::click);
    });
    const int done = RunEngine(wait, kObjects);

    EXPECT_TRUE(wait.StopRequested());
    // A stop that arrives mid-run leaves done strictly between 0 and kObjects.
    EXPECT_LT(done, kObjects);
    EXPECT_GT(done, 0);
    EXPECT_EQ(wait.TextLabel()->text(), "Импорт объектов");
    // A nonzero animation frame shows the animation advanced while the run went on.
    EXPECT_NE(wait.Animation()->Frame(), 0);
    ASSERT_EQ(Messages().Shown().size(), 2u);
    const TMessageBox& box = Messages().Shown()[0].Box;
    EXPECT_EQ(box.Caption, "Предупреждение");
    EXPECT_EQ(box.Text, "Операция будет прервана. Завершить?");
    EXPECT_EQ(box.Buttons, TMsgButtons::mbYesNo);
    EXPECT_EQ(box.Default, TMsgResult::mrNo);
}

TEST_F(LongOperationTest, TheWaitWindowRunsToTheEndWhenTheUserSaysNo) {
    TWaitForm wait("Экспорт", kEveryStep);
    EXPECT_EQ(wait.TextLabel()->text(), "Экспорт");
    Messages().Plan(TMsgResult::mrNo);
    QTimer::singleShot(0, wait.CancelButton(), &QPushButton::click);
    // With only a No answered, all objects are processed and the window is still visible after
    // Finish.
    EXPECT_EQ(RunEngine(wait, kObjects), kObjects);
    EXPECT_FALSE(wait.StopRequested());
    EXPECT_EQ(Messages().Shown().size(), 1u);
    EXPECT_TRUE(wait.isVisible());
}

TEST_F(LongOperationTest, TheProgressWindowCountsAndItsStopButtonEndsTheRun) {
    TProgressForm progress("Проверка", kEveryStep);
    int seenAtClick = -1;
    QTimer::singleShot(0, [&] {
        // Reads the bar just before pressing Stop; any value from 0 up is accepted.
        seenAtClick = progress.Bar()->value();
        progress.StopButton()->click();
    });
    const int done = RunEngine(progress, kObjects);
    EXPECT_LT(done, kObjects);
    EXPECT_GE(seenAtClick, 0);
    EXPECT_EQ(progress.TextLabel()->text(), "Импорт объектов");
    // The count label must show the final count, and the percent uses integer division: 250 done
    // of 1000 gives 25.
    EXPECT_EQ(progress.CountLabel()->text(),
              TProgressForm::CountText(done, kObjects, done * 100 / kObjects));
}

TEST(ProgressCount, CountAndPercentOrCountAlone) {
    EXPECT_EQ(TProgressForm::CountText(25, 100, 25), "Обработано: 25 из 100 (25%)");
    // With a total of 0, only the count is shown and no percent is computed.
    EXPECT_EQ(TProgressForm::CountText(7, 0, 0), "Обработано: 7");
}

} // namespace
