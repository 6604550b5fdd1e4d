/*
 * Drives a three-page wizard with real mouse and key events. The tests cover page moves, a page
 * check that blocks going forward and shows a message, per-page forward captions, the busy state
 * between BeginRun and EndRun, and where Enter acts depending on focus. TProbeWizard records each
 * entered page and each Finish call, and the tests compare those records with expected values. Any
 * message box must be planned in the fixture's script before the click that opens it.
 */
#include "AddonLib/Ui/WizardForm.h"

#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "TmLib/Progress.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Three pages, the first with a button of its own; the second keeps the user
// until its box is ticked, telling why.
class TProbeWizard : public TWizardForm {
public:
    // The first page is a bare widget holding Browse, so a test can put focus on a control of the
    // page. The last page passes its own forward caption.
    TProbeWizard() {
        auto* file = new QWidget;
        Browse = new QPushButton("Обзор...", file);
        AddPage(file);
        AddPage(new QLabel("Слои"));
        AddPage(new QLabel("Итог"), "Экспорт");
    }

    QPushButton* Browse;
    bool Ready = false;
    std::vector<int> Entered;
    int Finished = 0;

protected:
    // Only leaving page 1 forward is guarded. Going back, any other page, or page 1 once Ready is
    // set always passes.
    bool CanLeavePage(int page, bool forward) override {
        if (page != 1 || !forward || Ready) return true;
        ShowMessage("Выберите слой");
        return false;
    }
    // The first test expects {1, 2, 1}, so showing the wizard on page 0 adds nothing here.
    void PageEntered(int page) override { Entered.push_back(page); }
    void Finish() override { ++Finished; }
};

class WizardFormTest : public UiTest {};

TEST_F(WizardFormTest, APageCheckKeepsTheUserAndEachPageNamesItsForwardButton) {
    TProbeWizard wizard;
    wizard.show();
    EXPECT_EQ(wizard.PageIndex(), 0);
    EXPECT_FALSE(wizard.BackButton()->isEnabled());
    EXPECT_EQ(wizard.CloseButton()->text(), "Отмена");

    QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
    EXPECT_EQ(wizard.PageIndex(), 1);
    EXPECT_TRUE(wizard.BackButton()->isEnabled());

    // The box is planned before the click, since an unplanned box fails the test at teardown.
    Messages().Plan(TMsgResult::mrOk);
    QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
    // CanLeavePage refused, so the page stays at 1 and its message is the only box shown.
    EXPECT_EQ(wizard.PageIndex(), 1);
    ASSERT_EQ(Messages().Shown().size(), 1u);
    EXPECT_EQ(Messages().Shown()[0].Box.Text, "Выберите слой");

    wizard.Ready = true;
    QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
    EXPECT_EQ(wizard.PageIndex(), 2);
    EXPECT_EQ(wizard.NextButton()->text(), "Экспорт");
    // On the last page the forward button calls Finish instead of moving.
    QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
    EXPECT_EQ(wizard.Finished, 1);

    // A new caption for the current page shows at once. Going back to page 1 brings the default
    // caption back.
    wizard.SetNextCaption(2, "Готово");
    EXPECT_EQ(wizard.NextButton()->text(), "Готово");
    QTest::mouseClick(wizard.BackButton(), Qt::LeftButton);
    EXPECT_EQ(wizard.NextButton()->text(), "Далее >");
    // The list holds 1 and 2 going forward, then 1 going back. The refused step and the Finish
    // click add nothing.
    EXPECT_EQ(wizard.Entered, (std::vector<int>{1, 2, 1}));
}

// After BeginRun only the close button, captioned for stopping, responds. GoNext, close() and
// Escape are ignored, and the stop flag stays clear until that button is clicked.
TEST_F(WizardFormTest, WhileBusyOnlyTheStopButtonActs) {
    TProbeWizard wizard;
    wizard.Ready = true;
    wizard.show();
    wizard.GoNext();
    TProgress progress;
    wizard.BeginRun(progress);

    EXPECT_EQ(wizard.CloseButton()->text(), "Прервать");
    EXPECT_FALSE(wizard.BackButton()->isEnabled());
    EXPECT_FALSE(wizard.NextButton()->isEnabled());
    EXPECT_TRUE(wizard.CloseButton()->isEnabled());
    wizard.GoNext();
    EXPECT_EQ(wizard.PageIndex(), 1);
    // close() is refused while busy, so the window stays up.
    EXPECT_FALSE(wizard.close());
    QTest::keyClick(&wizard, Qt::Key_Escape);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_FALSE(progress.StopRequested());

    // The click only asks the progress to stop. The wizard stays open until EndRun.
    QTest::mouseClick(wizard.CloseButton(), Qt::LeftButton);
    EXPECT_TRUE(progress.StopRequested());
    EXPECT_TRUE(wizard.isVisible());

    // EndRun with wcClose restores the close caption and navigation. The next click on the close
    // button hides the wizard with Rejected.
    wizard.EndRun(TWizardClose::wcClose);
    EXPECT_EQ(wizard.CloseButton()->text(), "Закрыть");
    EXPECT_TRUE(wizard.BackButton()->isEnabled());
    QTest::mouseClick(wizard.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
}

// Enter as the user presses it, to the widget that has the focus.
void PressEnter() {
    // An ASSERT in a void helper returns from the helper only. The test is still marked failed and
    // goes on.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Enter goes forward wherever the focus is: on a button of the page, or on
// the close button that took it while a run disabled "Далее >".
TEST_F(WizardFormTest, EnterGoesForwardWhereverTheFocusIs) {
    TProbeWizard wizard;
    wizard.Ready = true;
    wizard.show();
    wizard.activateWindow();
    // Focus is checked below, and focus moves only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    // Clicking Browse gives it the focus, and Enter there must still go forward.
    QTest::mouseClick(wizard.Browse, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), wizard.Browse);
    PressEnter();
    EXPECT_EQ(wizard.PageIndex(), 1);

    // Focus starts on NextButton, so disabling it during the run pushes the focus to CloseButton,
    // which still has it after EndRun.
    wizard.NextButton()->setFocus();
    TProgress progress;
    wizard.BeginRun(progress);
    wizard.EndRun(TWizardClose::wcClose);
    ASSERT_EQ(QApplication::focusWidget(), wizard.CloseButton());
    // NextButton stays the default button even with focus on CloseButton, so Enter goes forward
    // instead of closing.
    EXPECT_TRUE(wizard.NextButton()->isDefault());
    EXPECT_FALSE(wizard.CloseButton()->isDefault());
    PressEnter();
    EXPECT_EQ(wizard.PageIndex(), 2);
    PressEnter();
    EXPECT_EQ(wizard.Finished, 1);
    // Finish ran without closing the wizard.
    EXPECT_TRUE(wizard.isVisible());
}

} // namespace
