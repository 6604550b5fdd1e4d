/*
 * Tests the lifetime of add-on forms. A form made while an add-on is set with SetAddonForDllForms
 * is tracked in that add-on's list and parented to the host main window. Uninitialize frees the
 * tracked forms, and a form freed any other way leaves the list. TLoggedForm writes its id to a
 * shared log in its destructor, so the log gives the order of freeing.
 */
#include "AddonLib/Ui/DllForm.h"

#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QApplication>
#include <QPointer>

#include <vector>

namespace {

class TLoggedForm : public TM2AddonForm {
public:
    TLoggedForm(std::vector<int>& log, int id) : FLog(log), FId(id) {}
    ~TLoggedForm() override { FLog.push_back(FId); }

private:
    std::vector<int>& FLog;
    int FId;
};

class DllFormTest : public UiTest {};

TEST_F(DllFormTest, FormsLiveUnderTheHostWindowAndTakeItsTitle) {
    TDllForm plain;
    EXPECT_EQ(plain.parentWidget(), FMainWindow.get());
    EXPECT_TRUE(plain.isWindow());
    EXPECT_EQ(ApplicationTitle(), "Terrim ГИС");
    EXPECT_EQ(Application().Title, "Terrim ГИС");

    FAddon->Uninitialize();
    TDllForm headless;
    EXPECT_EQ(headless.parentWidget(), nullptr);
}

TEST_F(DllFormTest, UninitializeFreesEachTrackedFormOnceNewestFirst) {
    std::vector<int> destroyed;
    // With no add-on set, form 0 is not tracked, so the count of five leaves it out.
    SetAddonForDllForms(nullptr);
    auto* untracked = new TLoggedForm(destroyed, 0);
    SetAddonForDllForms(FAddon.get());
    new TLoggedForm(destroyed, 1);
    auto* freedByUser = new TLoggedForm(destroyed, 2);
    auto* closedPendingFree = new TLoggedForm(destroyed, 3);
    auto* hidden = new TLoggedForm(destroyed, 4);
    new TLoggedForm(destroyed, 5);
    ASSERT_EQ(FAddon->FormCount(), 5);

    freedByUser->setAttribute(Qt::WA_DeleteOnClose);
    freedByUser->show();
    freedByUser->close();
    // Closing with WA_DeleteOnClose only posts a deferred delete; sending those events frees form
    // 2, which then leaves the list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(destroyed, std::vector<int>{2});
    EXPECT_EQ(FAddon->FormCount(), 4);

    // Closed by the user, its freeing still pending when the add-on stops.
    closedPendingFree->setAttribute(Qt::WA_DeleteOnClose);
    closedPendingFree->show();
    closedPendingFree->close();
    hidden->show();
    hidden->hide();

    FAddon->Uninitialize();
    // Form 2 is already gone and the rest go newest first, including form 3, whose deferred delete
    // was still pending, and the hidden form 4. The pending delete sent next frees nothing twice.
    EXPECT_EQ(destroyed, (std::vector<int>{2, 5, 4, 3, 1}));
    EXPECT_EQ(FAddon->FormCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(destroyed.size(), 5u);

    // Not tracked: freed with the host window that owns it.
    QPointer<QDialog> guard(untracked);
    FMainWindow.reset();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(destroyed.back(), 0);
}

TEST_F(DllFormTest, AFormFreedWithTheHostWindowLeavesTheList) {
    std::vector<int> destroyed;
    new TLoggedForm(destroyed, 1);
    ASSERT_EQ(FAddon->FormCount(), 1);
    FMainWindow.reset();
    EXPECT_EQ(destroyed, std::vector<int>{1});
    EXPECT_EQ(FAddon->FormCount(), 0);
}

} // namespace
