/*
 * Checks the word filter and the search window over a small tree view. TWordsFilter splits the
 * filter into upper-cased words and accepts a caption when every word begins some word of it. The
 * search form builds a filtered copy of the tree from a TTreeViewSearchSource, marks matches in
 * bold, and keeps their ancestors so each match keeps its path. The fixture builds the tree drawn
 * above it, and Shown lists the copy in visit order, with * before bold nodes.
 */
#include "AddonLib/Ui/SearchInTree.h"

#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

TEST(WordsFilter, EachWordBeginsAWordOfTheCaption) {
    struct TCase {
        const char* Filter;
        const char* Caption;
        bool Accepted;
    };
    // Hyphens, spaces and brackets separate words, so "Cd-Abc" starts words with Cd and Abc, while
    // "ab" inside "xab" or "1" inside "слой1" starts none. An empty or blank filter accepts
    // everything.
    const TCase cases[] = {
        {"ab cd", "Cd-Abc", true},  {"ab cd", "xab cd", false}, {"", "что угодно", true},
        {"  ", "что угодно", true}, {"уч", "Участки", true},    {"ки", "Участки", false},
        {"ab", "xab ab", true},     {"1", "слой1 2", false},    {"гр", "[Кадастр] Граница", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TWordsFilter(QString::fromUtf8(c.Filter)).Check(QString::fromUtf8(c.Caption)),
                  c.Accepted)
            << c.Filter << " / " << c.Caption;
    // Tabs separate words too.
    EXPECT_EQ(TWordsFilter("ab\tcd").Words(), (QStringList{"AB", "CD"}));
}

// Улицы ─┬─ Abc road
//        └─ Side ── Cd-Abc
// xab cd
class SearchInTreeTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Streets = View.AddNode(nullptr, "Улицы");
        Road = View.AddNode(Streets, "Abc road");
        Side = View.AddNode(Streets, "Side");
        Deep = View.AddNode(Side, "Cd-Abc");
        Other = View.AddNode(nullptr, "xab cd");
    }

    std::vector<std::string> Shown(TSearchInTreeForm& form) {
        std::vector<std::string> shown;
        for (QTreeWidgetItemIterator it(form.SearchTree()); *it; ++it)
            shown.push_back((form.SearchTree()->Node(*it)->Bold() ? "*" : "") +
                            (*it)->text(0).toStdString());
        return shown;
    }

    TXTreeView View;
    TXTreeNode *Streets, *Road, *Side, *Deep, *Other;
};

TEST_F(SearchInTreeTest, TheFilterKeepsMatchesWithTheirAncestorsAndSelectsTheDeepestFirst) {
    TTreeViewSearchSource source(View, nullptr, nullptr, {});
    TSearchInTreeForm form(source);
    // With no node given, the deepest match is selected, here Cd-Abc under Side.
    form.Init(nullptr, "ab cd");
    // Abc road lacks "cd" and is dropped, while Улицы and Side stay as ancestors of the match.
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"Улицы", "Side", "*Cd-Abc"}));
    EXPECT_EQ(form.SelectedNode(), Deep);

    form.Filter()->setText("abc");
    // Road now matches, so passing it to ApplyFilter selects it.
    form.ApplyFilter(Road);
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"Улицы", "*Abc road", "Side", "*Cd-Abc"}));
    EXPECT_EQ(form.SelectedNode(), Road);
}

TEST_F(SearchInTreeTest, ANodeTestLeavesABranchOut) {
    int calls = 0;
    // The node test gets each node plus the data pointer. Returning false for Side removes it with
    // its subtree, so Cd-Abc is gone even though it matches.
    TTreeViewSearchSource source(View, nullptr, &calls, [](QTreeWidgetItem* node, void* data) {
        ++*static_cast<int*>(data);
        return node->text(0) != "Side";
    });
    TSearchInTreeForm form(source);
    form.Init(nullptr, "abc");
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"Улицы", "*Abc road"}));
    EXPECT_GT(calls, 0);
}

TEST_F(SearchInTreeTest, AnEmptyFilterShowsNothingAndOkWarns) {
    TTreeViewSearchSource source(View, nullptr, nullptr, {});
    TSearchInTreeForm form(source);
    // A blank filter shows an empty tree, so OK has nothing to confirm and warns instead of
    // accepting.
    form.Init(Road, "  ");
    EXPECT_EQ(form.SearchTree()->topLevelItemCount(), 0);
    Messages().Plan(TMsgResult::mrOk);
    form.OkButton()->click();
    ASSERT_EQ(Messages().Shown().size(), 1u);
    EXPECT_EQ(Messages().Shown()[0].Box.Text, "ВНИМАНИЕ! Необходимо выбрать элемент.");
    EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST_F(SearchInTreeTest, TypingFiltersAfterThePauseAndOkSelectsTheNodeInTheView) {
    // Runs once the window opened by DoSearchInTreeView becomes modal.
    FModals->Expect([](QWidget& window) {
        auto& form = dynamic_cast<TSearchInTreeForm&>(window);
        EXPECT_EQ(form.windowTitle(), "Поиск");
        QTest::keyClicks(form.Filter(), "xab");
        // Typing alone does not filter; QTRY_COMPARE waits out the pause until the single match
        // appears.
        EXPECT_EQ(form.SearchTree()->topLevelItemCount(), 0); // not before the pause
        QTRY_COMPARE(form.SearchTree()->topLevelItemCount(), 1);
        form.OkButton()->click();
    });
    // OK returns the chosen node and makes it current in the searched view.
    EXPECT_EQ(DoSearchInTreeView(&View, nullptr, ""), Other);
    EXPECT_EQ(View.currentItem(), Other);
}

TEST_F(SearchInTreeTest, ArrowKeysInTheFilterMoveInTheTree) {
    TTreeViewSearchSource source(View, nullptr, nullptr, {});
    TSearchInTreeForm form(source);
    form.Init(Road, "abc");
    form.show();
    // Down in the filter moves the tree selection to the next shown node and leaves the text
    // unchanged.
    QTest::keyClick(form.Filter(), Qt::Key_Down);
    EXPECT_EQ(form.SelectedNode(), Side);
    EXPECT_EQ(form.Filter()->text(), "abc");
}

TEST_F(SearchInTreeTest, TheViewSourceRefusesInvalidChildren) {
    TTreeViewSearchSource source(View, nullptr, nullptr, {});
    // Children are counted from 0, so top-level index 1 is Other. Any index outside the range
    // throws, even on an empty view.
    EXPECT_EQ(source.GetChild(nullptr, 1), Other);
    EXPECT_EQ(source.GetChild(Streets, 1), Side);
    EXPECT_THROW(source.GetChild(nullptr, -1), Exception);
    EXPECT_THROW(source.GetChild(nullptr, 2), Exception);
    TXTreeView empty;
    TTreeViewSearchSource none(empty, nullptr, nullptr, {});
    EXPECT_THROW(none.GetChild(nullptr, 0), Exception);
    // A null node has no options, and a real one is both visible and searchable.
    EXPECT_EQ(source.GetNodeSearchOptions(nullptr), 0);
    EXPECT_EQ(source.GetNodeSearchOptions(Road), nsoVisible | nsoSearchable);
    EXPECT_EQ(DoSearchInTreeView(nullptr, nullptr, "a"), nullptr);
}

} // namespace
