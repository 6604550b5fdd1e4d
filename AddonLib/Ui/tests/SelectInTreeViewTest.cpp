/*
 * Checks the project-tree picker that lets a user choose a map, layer or style and returns its ID.
 * Some tests fill a TProjectTreeForm through SetData for one kind and inspect the tree, the OK
 * button and ResultID. Others call SelectID, which shows the form modally, so planned FModals
 * actions drive it. Outline renders the tree with one dot per depth level, and NodeOf finds a node
 * by its caption.
 */
#include "AddonLib/Ui/SelectInTreeView.h"

#include "AddonLib/AddOnUtils.h"
#include "AddonLib/Ui/SearchInTree.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The fixture's map "Кадастр" with "Участки" (style "Граница"), plus a layer
// "Дороги" with two styles and a second map without layers.
class SelectInTreeViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TM2LayerAttrs layer{};
        layer.MapID = FMap;
        layer.Name.Set("Дороги");
        // Each database call returns S_OK on success and writes the new ID through its pointer;
        // ASSERT stops SetUp at the first failure.
        ASSERT_EQ(FDatabase->i_AddLayer(layer, &FRoads), S_OK);
        TM2StyleAttrs style{};
        style.Name.Set("Ось");
        ASSERT_EQ(FDatabase->i_AddStyle(FRoads, style, &FAxis), S_OK);
        style.Name.Set("Кромка");
        ASSERT_EQ(FDatabase->i_AddStyle(FRoads, style, &FEdge), S_OK);
        TM2MapAttrs map{};
        map.AreaID = FArea;
        map.Name.Set("Пустая");
        map.MapType = kmtVect;
        ASSERT_EQ(FDatabase->i_AddMap(map, &FEmptyMap), S_OK);
        // The empty map is added to the database, then to the project; the outlines below expect
        // it after Кадастр.
        ASSERT_EQ(FProject->i_AddMap(FEmptyMap), S_OK);
    }

    static std::string Outline(const TProjectTreeForm& form) {
        std::string text;
        for (QTreeWidgetItemIterator it(form.ProjectTree()); *it; ++it) {
            int depth = 0;
            // Depth counts parents up to a top-level item, so a style under a layer under a map
            // gets two dots.
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                ++depth;
            text += std::string(static_cast<std::size_t>(depth), '.') +
                    (*it)->text(0).toStdString() + ";";
        }
        return text;
    }

    TXTreeNode* NodeOf(const TProjectTreeForm& form, const std::string& caption) {
        for (QTreeWidgetItemIterator it(form.ProjectTree()); *it; ++it)
            if ((*it)->text(0).toStdString() == caption) return form.ProjectTree()->Node(*it);
        return nullptr;
    }

    TM2ID FRoads{}, FAxis{}, FEdge{}, FEmptyMap{};
};

TEST_F(SelectInTreeViewTest, TheTreeHoldsWhatTheKindNeedsInTheHostsOrder) {
    struct TCase {
        TIDHolderKind Kind;
        const char* Label;
        const char* Outline;
    };
    // Each kind shows the levels down to itself: maps alone, maps with layers, or all three. A map
    // without layers still appears.
    const TCase cases[] = {
        {idMap, "&Список карт:", "Кадастр;Пустая;"},
        {idLayer, "&Список слоев:", "Кадастр;.Участки;.Дороги;Пустая;"},
        {idStyle, "&Список стилей:", "Кадастр;.Участки;..Граница;.Дороги;..Ось;..Кромка;Пустая;"},
    };
    for (const TCase& c : cases) {
        TProjectTreeForm form;
        form.SetData(*FAddon, c.Kind);
        EXPECT_EQ(form.TreeLabel()->text(), c.Label);
        EXPECT_EQ(Outline(form), c.Outline);
    }
}

TEST_F(SelectInTreeViewTest, OkIsEnabledOnlyForANodeOfTheKindAskedFor) {
    TProjectTreeForm form;
    form.SetData(*FAddon, idStyle);
    // Selecting a layer ID in a style picker makes the layer current but leaves OK disabled and
    // ResultID empty.
    form.SelectID(FRoads);
    EXPECT_EQ(form.ProjectTree()->currentItem(), NodeOf(form, "Дороги"));
    EXPECT_FALSE(form.OkButton()->isEnabled());
    EXPECT_TRUE(IsNoID(form.ResultID()));
    form.ProjectTree()->setCurrentItem(NodeOf(form, "Кромка"));
    EXPECT_TRUE(form.OkButton()->isEnabled());
    EXPECT_EQ(form.ResultID(), FEdge);
}

TEST_F(SelectInTreeViewTest, PickingAStyleReplacesTheIdAndCancelKeepsIt) {
    FModals->Expect([&](QWidget& window) {
        auto& form = dynamic_cast<TProjectTreeForm&>(window);
        EXPECT_EQ(form.windowTitle(), "Выберите стиль");
        // SelectID opens with the node of the passed ID current.
        EXPECT_EQ(form.ProjectTree()->currentItem(), NodeOf(form, "Граница"));
        form.ProjectTree()->setCurrentItem(NodeOf(form, "Ось"));
        form.OkButton()->click();
    });
    // The second call is rejected: it returns false and leaves id as the first call set it.
    FModals->Expect([&](QWidget& window) { dynamic_cast<QDialog&>(window).reject(); });
    TM2ID id = FStyle;
    EXPECT_TRUE(SelectID(*FAddon, "Выберите стиль", idStyle, id));
    EXPECT_EQ(id, FAxis);
    EXPECT_FALSE(SelectID(*FAddon, "Выберите стиль", idStyle, id));
    EXPECT_EQ(id, FAxis);
}

TEST_F(SelectInTreeViewTest, AnUnknownIdSelectsNothingAndOkGivesTheEmptyId) {
    FModals->Expect([](QWidget& window) {
        auto& form = dynamic_cast<TProjectTreeForm&>(window);
        EXPECT_EQ(form.ProjectTree()->Selected(), nullptr);
        form.OkButton()->click();
    });
    // No node carries this ID, so the picker opens with nothing selected; OK then succeeds and
    // yields the empty ID.
    TM2ID id = M2ID("999999");
    EXPECT_TRUE(SelectID(*FAddon, "Выбор стиля", idStyle, id));
    EXPECT_TRUE(IsNoID(id));
}

TEST_F(SelectInTreeViewTest, ADoubleClickConfirmsOnlyANodeOfTheKind) {
    FModals->Expect([&](QWidget& window) {
        auto& form = dynamic_cast<TProjectTreeForm&>(window);
        // In a layer picker, a double-click on the map must leave the form open, while one on the
        // layer accepts it.
        TXTreeNode* map = NodeOf(form, "Кадастр");
        form.ProjectTree()->setCurrentItem(map);
        emit form.ProjectTree()->itemDoubleClicked(map, 0);
        EXPECT_TRUE(form.isVisible());
        TXTreeNode* layer2 = NodeOf(form, "Участки");
        form.ProjectTree()->setCurrentItem(layer2);
        emit form.ProjectTree()->itemDoubleClicked(layer2, 0);
    });
    TM2ID id{};
    EXPECT_TRUE(SelectID(*FAddon, "Выбор слоя", idLayer, id));
    EXPECT_EQ(id, FLayer);
}

TEST_F(SelectInTreeViewTest, CtrlFSearchesThePickerTree) {
    // Ctrl+F opens the search window, which the second plan handles while the picker waits. When
    // the search closes, the picker is the active modal again, so the driver hands it the third
    // plan.
    FModals->Expect([](QWidget& window) {
        auto& form = dynamic_cast<TProjectTreeForm&>(window);
        QTest::keyClick(form.ProjectTree(), Qt::Key_F, Qt::ControlModifier);
    });
    FModals->Expect([](QWidget& window) {
        auto& search = dynamic_cast<TSearchInTreeForm&>(window);
        EXPECT_TRUE(search.Filter()->text().isEmpty());
        search.Filter()->setText("кро");
        // Calling ApplyFilter directly applies the filter without waiting for the typing pause.
        search.ApplyFilter(nullptr);
        search.OkButton()->click();
    });
    FModals->Expect([](QWidget& window) {
        auto& form = dynamic_cast<TProjectTreeForm&>(window);
        EXPECT_EQ(form.ProjectTree()->currentItem()->text(0), "Кромка");
        form.OkButton()->click();
    });
    TM2ID id{};
    EXPECT_TRUE(SelectID(*FAddon, "Выбор стиля", idStyle, id));
    EXPECT_EQ(id, FEdge);
}

TEST_F(SelectInTreeViewTest, CaptionsFallBackToTheDefault) {
    EXPECT_EQ(LayerIDFromStyleID(*FAddon, FAxis), FRoads);
    // An unknown or empty style ID gives the empty layer ID.
    EXPECT_TRUE(IsNoID(LayerIDFromStyleID(*FAddon, M2ID("999999"))));
    EXPECT_TRUE(IsNoID(LayerIDFromStyleID(*FAddon, kNoID)));
    EXPECT_EQ(GetStyleCaption(*FAddon, FEdge, "-"), "Кромка");
    EXPECT_EQ(GetStyleCaption(*FAddon, kNoID, "нет"), "нет");
    EXPECT_EQ(GetStyleCaption(*FAddon, M2ID("999999"), "нет"), "нет");
    // A layer caption carries its map's name in brackets, and a style ID passed as a layer falls
    // back to the default.
    EXPECT_EQ(GetLayerCaption(*FAddon, FRoads, "-"), "[Кадастр] Дороги");
    EXPECT_EQ(GetLayerCaption(*FAddon, kNoID, "нет"), "нет");
    EXPECT_EQ(GetLayerCaption(*FAddon, FStyle, "нет"), "нет");
}

TEST_F(SelectInTreeViewTest, MultiSelectGivesEveryChosenNodeOfTheKind) {
    TProjectTreeForm form;
    form.SetData(*FAddon, idStyle);
    form.SetMultiSelect(true);
    for (const char* caption : {"Дороги", "Кромка", "Ось"})
        NodeOf(form, caption)->setSelected(true);
    // The selected layer is ignored, and the styles come in tree order, Ось before Кромка,
    // whatever order they were selected in.
    EXPECT_EQ(form.ResultIDs(), (std::vector<TM2ID>{FAxis, FEdge})) << "in tree order";
    EXPECT_TRUE(form.OkButton()->isEnabled());
    form.ProjectTree()->clearSelection();
    NodeOf(form, "Дороги")->setSelected(true);
    EXPECT_TRUE(form.ResultIDs().empty());
    EXPECT_FALSE(form.OkButton()->isEnabled());

    // Back in single selection only the current node counts, even while another stays selected.
    form.SetMultiSelect(false);
    form.ProjectTree()->setCurrentItem(NodeOf(form, "Ось"));
    NodeOf(form, "Кромка")->setSelected(true);
    EXPECT_EQ(form.ResultIDs(), std::vector<TM2ID>{FAxis}) << "the current node alone";
}

} // namespace
