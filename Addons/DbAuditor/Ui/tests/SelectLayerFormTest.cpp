/*
 * Tests of the layer-selection dialog over the fixture's maps: the tree it builds from the vector
 * maps with the given ids ticked, the ids it writes back when closed with OK, and the Ctrl+F
 * search that moves the current item. Each test builds the form over the fixture's main window.
 * The modal tests queue handlers in FModals before calling exec(), and each handler gets the
 * window that is open at that point. In the search test that is first the form, then the search
 * window, then the form again.
 */
#include "Addons/DbAuditor/Ui/SelectLayerForm.h"

#include "AddonLib/M2Addon.h"
#include "AddonLib/Ui/SearchInTree.h"
#include "AddonLib/Ui/XTreeView.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

namespace {

using TTexts = std::vector<std::string>;

// Кадастр: Участки (the fixture's); Дороги: Улицы, Мосты; an empty vector
// map and a raster map with a layer, which the tree leaves out.
class SelectLayerFormTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The roads map holds two layers, which appear under it in the order they were added.
        const std::string roads = AddMap("Дороги", kmtVect);
        FStreets = AddLayer(roads, "Улицы");
        FBridges = AddLayer(roads, "Мосты");
        // A vector map with no layers gets no node of its own: the expected tree has no entry for
        // it.
        AddMap("Пустая", kmtVect);
        // A raster map is left out together with its layer.
        AddLayer(AddMap("Снимок", kmtRaster), "Растр");
        FApplication = FManager.Query<ITerrimApplication>();
        // The fixture's own layer, which comes first in tree order under Кадастр.
        FParcels = FLayer.Get();
        // Known main-window geometry gives the centring check in the first test fixed numbers.
        FMainWindow->setGeometry(50, 40, 900, 700);
    }
    // Each node as "<depth dashes><caption> <state>".
    static TTexts Tree(TSelectLayerForm& form) {
        // The node's check state is used as the index, so the expected strings depend on the
        // states giving "[ ]" for unchecked, "[x]" for checked and "[-]" for a parent with only
        // some children ticked.
        static const char* marks[] = {"", "[ ]", "[x]", "[-]"};
        TTexts nodes;
        for (QTreeWidgetItemIterator it(form.LayerTree); *it; ++it) {
            const TXTreeNode* node = form.LayerTree->Node(*it);
            // One dash is added for any node that has a parent, whatever its depth; the trees here
            // are only two levels deep.
            nodes.push_back((node->Parent() ? "-" : "") + ToUtf8(node->text(0)) + " " +
                            marks[form.LayerTree->GetNodeCheckState(node)]);
        }
        return nodes;
    }
    static void Shot(QWidget& form, const char* name) {
        // A screenshot is saved only when TERRIM_UI_SHOTS names a folder; otherwise the test saves
        // nothing.
        if (const char* folder = std::getenv("TERRIM_UI_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    TComPtr<ITerrimApplication> FApplication;
    std::string FParcels, FStreets, FBridges;
};

TEST_F(SelectLayerFormTest, ListsTheLayersOfVectorMapsWithTheChosenOnesTicked) {
    // "L999" matches no layer. It adds no node and no error, so only Мосты is ticked, and its map
    // shows the partly-ticked mark.
    std::vector<std::string> ids{"L999", FBridges};
    TSelectLayerForm form(*FApplication, ids, FMainWindow.get());
    EXPECT_EQ(form.windowTitle(), "Выберите слой");
    EXPECT_EQ(Tree(form),
              (TTexts{"Кадастр [ ]", "-Участки [ ]", "Дороги [-]", "-Улицы [ ]", "-Мосты [x]"}));
    EXPECT_EQ(form.LayerNode(FStreets)->text(0), "Улицы");
    // The form is centred on the main window. For a form 400 wide, x = 50 + (900 - 400) / 2 = 300.
    EXPECT_EQ(form.pos(), QPoint(50 + (900 - form.width()) / 2, 40 + (700 - form.height()) / 2));
    form.show();
    Shot(form, "dbauditor-select-layer");
}

TEST_F(SelectLayerFormTest, OkGivesTheTickedLayersInTreeOrderAndCancelLeavesTheList) {
    const struct {
        const char* Button;
        bool Accepted;
    } cases[] = {{"OK", true}, {"Отмена", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        std::vector<std::string> ids{FBridges};
        FModals->Expect([&](QWidget& window) {
            auto& form = dynamic_cast<TSelectLayerForm&>(window);
            // Unticks the one preselected layer, then ticks Улицы, then ticks the whole first map,
            // which ticks Участки under it.
            form.LayerTree->SetNodeCheckState(form.LayerNode(FBridges), nsUnchecked);
            form.LayerTree->SetNodeCheckState(form.LayerNode(FStreets), nsChecked);
            form.LayerTree->SetNodeCheckState(form.LayerTree->TopNode(0), nsChecked);
            FindButton(form, QString::fromUtf8(c.Button))->click();
        });
        TSelectLayerForm form(*FApplication, ids, FMainWindow.get());
        EXPECT_EQ(form.exec(), c.Accepted ? QDialog::Accepted : QDialog::Rejected);
        // OK replaces the list rather than adding to it: Мосты is gone, and Участки comes before
        // Улицы in tree order even though Улицы was ticked first. Cancel leaves the list exactly
        // as passed in.
        EXPECT_EQ(ids, (c.Accepted ? TTexts{FParcels, FStreets} : TTexts{FBridges}));
    }
}

TEST_F(SelectLayerFormTest, CtrlFFindsALayer) {
    std::vector<std::string> ids;
    FModals->Expect([](QWidget& window) {
        auto& form = dynamic_cast<TSelectLayerForm&>(window);
        // Ctrl+F on the tree opens the search window, which the next queued handler receives.
        QTest::keyClick(form.LayerTree, Qt::Key_F, Qt::ControlModifier);
    });
    FModals->Expect([](QWidget& window) {
        auto& search = dynamic_cast<TSearchInTreeForm&>(window);
        search.Filter()->setText("мос");
        // The filter is applied directly so that it matches before OK is pressed.
        search.ApplyFilter(nullptr);
        search.OkButton()->click();
    });
    FModals->Expect([&](QWidget& window) {
        auto& form = dynamic_cast<TSelectLayerForm&>(window);
        // Back in the form, the found layer has become the current item.
        EXPECT_EQ(form.LayerTree->currentItem(), form.LayerNode(FBridges));
        form.CancelButton->click();
    });
    TSelectLayerForm form(*FApplication, ids, FMainWindow.get());
    form.exec();
}

} // namespace
