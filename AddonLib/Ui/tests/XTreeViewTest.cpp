/*
 * Tests a checkbox tree view on a fixed five-node tree. The tests cover state propagation in
 * hierarchical mode, the order of the can-check, checking and checked events, a refused node,
 * independent and disabled modes, toggling by mouse and Space, bold nodes, the Shift handler,
 * right-click selection and the wrapped info tip. States() renders the five check states as one
 * letter each, in the order root, A, A1, A2, B, and each step is compared with that string.
 * LogEvents() installs handlers that record each event with the node's caption, and Refused names
 * the one node whose check is vetoed.
 */
#include "AddonLib/Ui/XTreeView.h"

#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>

namespace {

// root ─┬─ A ─┬─ A1
//       │     └─ A2
//       └─ B
class XTreeViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Root = View.AddNode(nullptr, "root");
        A = View.AddNode(Root, "A");
        A1 = View.AddNode(A, "A1");
        A2 = View.AddNode(A, "A2");
        B = View.AddNode(Root, "B");
        View.expandAll();
    }

    // The state value indexes the string directly, so it must lie in 0..3. The expected strings
    // show u for unchecked, c for checked and x for indeterminate.
    std::string States() {
        std::string text;
        for (TXTreeNode* node : {Root, A, A1, A2, B})
            text += "?ucx"[View.GetNodeCheckState(node)];
        return text;
    }

    void LogEvents() {
        // can is false only for the node in Refused, so a test can veto exactly one node.
        View.OnNodeCanCheck = [this](TXTreeNode* node, bool& can, bool checking) {
            Events.push_back("can " + node->text(0).toStdString() + (checking ? "+" : "-"));
            can = node != Refused;
        };
        View.OnNodeChecking = [this](TXTreeNode* node, bool checking) {
            Events.push_back("checking " + node->text(0).toStdString() + (checking ? "+" : "-"));
        };
        View.OnNodeChecked = [this](TXTreeNode* node) {
            Events.push_back("checked " + node->text(0).toStdString());
        };
    }

    TXTreeView View;
    TXTreeNode *Root, *A, *A1, *A2, *B;
    TXTreeNode* Refused = nullptr;
    std::vector<std::string> Events;
};

TEST_F(XTreeViewTest, HierarchicalStatesRunUpToTheTop) {
    View.SetCheckboxes(TCheckboxesMode::cbmHierarchical);
    EXPECT_EQ(States(), "uuuuu");
    struct TStep {
        TXTreeNode* Node;
        TNodeCheckState State;
        const char* Expected; // root, A, A1, A2, B
    };
    // Each step builds on the one before. After A1, A and root become x. After A2 too, A is c but
    // root stays x until B is checked. Unchecking reverses this, and checking root checks
    // everything below it. Setting A2 indeterminate makes A and root x, while A1 and B keep c.
    const TStep steps[] = {
        {A1, nsChecked, "xxcuu"},   {A2, nsChecked, "xcccu"},       {B, nsChecked, "ccccc"},
        {A1, nsUnchecked, "xxucc"}, {A2, nsUnchecked, "xuuuc"},     {B, nsUnchecked, "uuuuu"},
        {Root, nsChecked, "ccccc"}, {A2, nsIndeterminate, "xxcxc"},
    };
    for (const TStep& step : steps) {
        View.SetNodeCheckState(step.Node, step.State);
        EXPECT_EQ(States(), step.Expected) << step.Node->text(0).toStdString();
    }
}

TEST_F(XTreeViewTest, ARefusedNodeKeepsItsStateAndItsSubtreeInTheEventOrder) {
    View.SetCheckboxes(TCheckboxesMode::cbmHierarchical);
    LogEvents();
    Refused = A;
    // With A refused, A keeps its state and its children are never asked, so only root and B end
    // up checked.
    View.SetNodeCheckState(Root, nsChecked);
    EXPECT_EQ(States(), "cuuuc");
    // Root is asked and announced before its children, and each child is asked in turn. Checked
    // fires bottom-up, with root last.
    EXPECT_EQ(Events, (std::vector<std::string>{"can root+", "checking root+", "can A+", "can B+",
                                                "checking B+", "checked B", "checked root"}));

    Events.clear();
    Refused = nullptr;
    // Setting A indeterminate fires only checked events, children first and then A, with no can or
    // checking events.
    View.SetNodeCheckState(A, nsIndeterminate);
    EXPECT_EQ(Events, (std::vector<std::string>{"checked A1", "checked A2", "checked A"}));
}

TEST_F(XTreeViewTest, IndependentBoxesTouchOnlyTheirNode) {
    View.SetCheckboxes(TCheckboxesMode::cbmIndependent);
    View.SetNodeCheckState(A, nsChecked);
    EXPECT_EQ(States(), "ucuuu");
    // A node added later starts unchecked in this mode.
    TXTreeNode* later = View.AddNode(B, "B1");
    EXPECT_EQ(View.GetNodeCheckState(later), nsUnchecked);
    // With checkboxes off, the node's image index is nsNone, yet GetNodeCheckState reports
    // indeterminate, as it does for a null node. Setting a state then throws.
    View.SetCheckboxes(TCheckboxesMode::cbmNone);
    EXPECT_EQ(A->StateIndex(), nsNone);
    EXPECT_EQ(View.GetNodeCheckState(A), nsIndeterminate);
    EXPECT_EQ(View.GetNodeCheckState(nullptr), nsIndeterminate);
    EXPECT_THROW(View.SetNodeCheckState(A, nsChecked), Exception);
}

TEST_F(XTreeViewTest, AClickOnTheBoxAndTheSpaceKeyToggle) {
    View.SetCheckboxes(TCheckboxesMode::cbmHierarchical);
    View.resize(300, 200);
    View.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
    // The click goes to the viewport at the centre of A1's box, so it toggles instead of just
    // selecting.
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, View.StateImageRect(A1).center());
    EXPECT_EQ(States(), "xxcuu");
    // A second click unchecks A1, and A and root fall back to u.
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, View.StateImageRect(A1).center());
    EXPECT_EQ(States(), "uuuuu");
    // A click on the caption selects without toggling.
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, View.visualItemRect(B).center());
    EXPECT_EQ(View.Selected(), B);
    EXPECT_EQ(States(), "uuuuu");
    // Space toggles the selected node B, which makes its parent root indeterminate.
    QTest::keyClick(&View, Qt::Key_Space);
    EXPECT_EQ(States(), "xuuuc");
    QTest::keyClick(&View, Qt::Key_Space);
    EXPECT_EQ(States(), "uuuuu");
}

TEST_F(XTreeViewTest, BoldAndTheShiftKeyAndTheRightClick) {
    A->SetBold(true);
    EXPECT_TRUE(A->Bold());
    std::vector<bool> shifts;
    View.OnShiftStateChanged = [&](bool down) { shifts.push_back(down); };
    View.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
    QTest::keyPress(&View, Qt::Key_Shift);
    QTest::keyRelease(&View, Qt::Key_Shift);
    EXPECT_EQ(shifts, (std::vector<bool>{true, false}));
    // A right click selects the node under it.
    QTest::mouseClick(View.viewport(), Qt::RightButton, {}, View.visualItemRect(A2).center());
    EXPECT_EQ(View.Selected(), A2);
}

TEST_F(XTreeViewTest, TheInfoTipIsTheHandlersTextAtMostTheViewWide) {
    View.resize(160, 120);
    View.show();
    const QPoint at = View.visualItemRect(A).center();
    const auto hover = [&] {
        // Sending the ToolTip help event directly shows the hint at once, with no hover delay.
        QHelpEvent help(QEvent::ToolTip, at, View.viewport()->mapToGlobal(at));
        QApplication::sendEvent(View.viewport(), &help);
    };
    hover();
    // Without OnInfoTip the view creates no hint label.
    EXPECT_EQ(View.InfoTip(), nullptr) << "no handler, no hint of ours";

    QString given;
    View.OnInfoTip = [&](TXTreeNode* node, QString& text) { text = given + node->text(0); };
    // Twenty-four characters repeated six times is far wider than the 160-pixel view, so the hint
    // must fill the viewport width and wrap onto more than two lines.
    given = QString("очень длинная подсказка ").repeated(6);
    hover();
    ASSERT_NE(View.InfoTip(), nullptr);
    EXPECT_TRUE(View.InfoTip()->isVisible());
    EXPECT_EQ(View.InfoTip()->text(), given + "A");
    EXPECT_EQ(View.InfoTip()->width(), View.viewport()->width());
    EXPECT_GT(View.InfoTip()->height(), 2 * View.InfoTip()->fontMetrics().height()) << "wrapped";

    // With only the caption left, the hint is narrower than the viewport, because its width
    // follows the text up to the view's width. A Leave event hides it.
    given = "";
    hover();
    EXPECT_LT(View.InfoTip()->width(), View.viewport()->width()) << "a short hint stays short";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View.viewport(), &leave);
    EXPECT_FALSE(View.InfoTip()->isVisible());
}

} // namespace
