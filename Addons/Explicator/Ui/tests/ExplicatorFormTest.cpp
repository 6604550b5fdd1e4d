/*
 * Drives the explication window through the real add-on running over a host session. SetUp builds
 * layers, styles and two parcels whose areas are known, starts the add-on and finds its form.
 * Helpers play the user's part: they tick the picker through a queued modal handler, plan message
 * box answers and file dialog results, and read the scheme tree and the report list back as text.
 * Each test calls the form's public actions in the order a person would, then checks the tree, the
 * rows, the map selection, the files written and the boxes shown. Each planned answer must be
 * queued before the call that asks for it.
 */
#include "Addons/Explicator/Ui/ExplicatorForm.h"

#include "AddonLib/Ui/XTreeView.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Addons/Explicator/ExplAutomation.h"
#include "Addons/Explicator/ExplFiles.h"
#include "Addons/Explicator/ExplSchemeDoc.h"
#include "Addons/Explicator/Explication.h"
#include "Addons/Explicator/ExplicatorAddOn.h"
#include "Addons/Explicator/Ui/ExplParamsForm.h"
#include "Addons/Explicator/Ui/ExplProgressForm.h"
#include "Addons/Explicator/Ui/ExplProjectTreeForm.h"
#include "Addons/Explicator/Ui/ShowErrorsForm.h"
#include "Host/Model/HostSession.h"
#include "Host/Store/StoreIds.h"
#include "Platform/CodePages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <fstream>

namespace {

using C = TM2ContourCommand;
using TTexts = std::vector<std::string>;

// Closed outline whose corners run (x1,y1), (x2,y1), (x2,y2), (x1,y2); for (0,0,60,100) it
// encloses 60 x 100 = 6000.
std::vector<C> Rectangle(double x1, double y1, double x2, double y2) {
    return {C::MoveTo({x1, y1}), C::LineTo({x2, y1}), C::LineTo({x2, y2}), C::LineTo({x1, y2}),
            C::CloseByLine()};
}

// Two parcels of 100 x 100 and land categories whose areas are known:
//
//   P1 [0,100]²:        arable [0,60]x[0,100] (6000), conifer [60,100]x[0,100] (4000)
//   P2 [200,300]x[0,100]: arable [200,300]x[0,50] (5000), broadleaf [200,300]x[50,90]
//                         (4000): 1000 short of the parcel.
//
// The add-on is the real one over the host, with its registry in the test's folder.
class ExplicatorFormTest : public UiTest {
protected:
    // Order matters: each style needs its layer first, and each object needs its layer and style.
    // The parcels go to the fixture's own layer and style.
    void SetUp() override {
        UiTest::SetUp();
        FArable = M2ID(AddLayer(FMap.Get(), "Пашня"));
        FArableStyle = AddStyle(FArable, "Пашня");
        FForest = M2ID(AddLayer(FMap.Get(), "Лес"));
        FConifer = AddStyle(FForest, "Хвойный");
        FBroadleaf = AddStyle(FForest, "Лиственный");
        FP1 = Add(FLayer, Rectangle(0, 0, 100, 100), FStyle);
        FP2 = Add(FLayer, Rectangle(200, 0, 300, 100), FStyle);
        Add(FArable, Rectangle(0, 0, 60, 100), FArableStyle);
        Add(FArable, Rectangle(200, 0, 300, 50), FArableStyle);
        FConiferObject = Add(FForest, Rectangle(60, 0, 100, 100), FConifer);
        Add(FForest, Rectangle(200, 50, 300, 90), FBroadleaf);
        // The add-on's home folder, where its parameters are stored (ReadExplParams reads them
        // back from here). It must exist before StartAddOn.
        FHome = FFolder / "home";
        std::filesystem::create_directories(FHome);
        StartAddOn();
    }
    // The add-on is uninitialised and freed before the base fixture tears down the host it was
    // given.
    void TearDown() override {
        FExplicator->Uninitialize();
        FExplicator.reset();
        UiTest::TearDown();
    }

    void StartAddOn() {
        FExplicator = std::make_unique<TExplicatorAddOn>(FHome);
        FExplicator->Initialize(TM2AddOnManager(FManager));
        // Running the command is what creates and shows the window; Form then finds it among the
        // add-on's forms.
        FExplicator->ExecuteMacro(kCalcExplicationCommand, 0);
        FForm = Form();
        ASSERT_NE(FForm, nullptr);
    }
    // Returns the first of the add-on's forms that is an explication window, or null when there is
    // none.
    TExplicatorForm* Form() const {
        for (int i = 0; i < FExplicator->FormCount(); ++i)
            if (auto* form = dynamic_cast<TExplicatorForm*>(FExplicator->Forms(i))) return form;
        return nullptr;
    }

    // A style that defines geometry with at least three points. EXPECT rather than ASSERT lets the
    // test go on with an empty id and a logged failure.
    TM2ID AddStyle(const TM2ID& layer, const char* name) {
        TM2StyleAttrs style{};
        style.Name.Set(name);
        style.Flags = ksfDefineGeometry;
        style.MinPoints = 3;
        TM2ID id{};
        EXPECT_EQ(FDatabase->i_AddStyle(layer, style, &id), S_OK) << ErrorText();
        return id;
    }
    TM2ID Add(const TM2ID& layer, const std::vector<C>& commands, const TM2ID& style) {
        TM2ID id{};
        EXPECT_EQ(FObjects->i_AddObject(layer, Shapes(commands, style).Get(), &id), S_OK)
            << ErrorText();
        return id;
    }
    // The session key of an object, used to check and set the map selection.
    TKey Key(const TM2ID& object) const {
        return KeyOfText(TIdKind::ikObject, object.Get().c_str());
    }
    void Select(std::initializer_list<TM2ID> objects) {
        for (const TM2ID& object : objects)
            FSession->Select(Key(object));
    }

    // The picker, as a person ticks `ids` (layers or styles) and presses "ОК".
    void PlanPicker(std::vector<TM2ID> ids) {
        // The handler runs on the next modal window the form opens. The ids are copied into it
        // because it runs after this call returns.
        FModals->Expect([ids](QWidget& window) {
            auto& picker = dynamic_cast<TExplProjectTreeForm&>(window);
            EXPECT_EQ(picker.windowTitle(), "Карты, слои и стили");
            for (const TM2ID& id : ids)
                picker.ProjectTree()->SetNodeCheckState(picker.NodeOf(id), nsChecked);
            picker.accept();
        });
    }
    std::string Item(const TM2ID& layer, const char* layerName, const TM2ID& style = kNoID,
                     const char* styleName = "") {
        // Text of a scheme item under map "Кадастр", made by the same function the form uses.
        // kNoID for the style means the whole layer.
        return SchemeItemText({"Кадастр", layerName, styleName, layer, style, 0});
    }
    // "caption" and "\titem" lines of the scheme tree.
    TTexts Tree() const {
        // Flattens the two levels: each scheme layer's caption, then its items prefixed with a
        // tab.
        TTexts lines;
        QTreeWidget& tree = *FForm->SchemeTree();
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            lines.push_back(ToUtf8(tree.topLevelItem(i)->text(0)));
            for (int k = 0; k < tree.topLevelItem(i)->childCount(); ++k)
                lines.push_back("\t" + ToUtf8(tree.topLevelItem(i)->child(k)->text(0)));
        }
        return lines;
    }
    void SelectNode(int layer, int item = -1) {
        // An item of -1 makes the scheme layer itself current rather than one of its items.
        QTreeWidgetItem* node = FForm->SchemeTree()->topLevelItem(layer);
        FForm->SchemeTree()->setCurrentItem(item < 0 ? node : node->child(item));
    }
    // The rows of the report list as shown, cells joined by "|".
    TTexts Shown() const {
        // Walks every column, empty ones included, so each row has eight "|" separators.
        TTexts rows;
        QTreeWidget& list = *FForm->ReportList();
        for (int r = 0; r < list.topLevelItemCount(); ++r) {
            std::string row;
            for (int c = 0; c < list.columnCount(); ++c)
                row += (c ? "|" : "") + ToUtf8(list.topLevelItem(r)->text(c));
            rows.push_back(row);
        }
        return rows;
    }
    void SelectRow(int row) {
        FForm->ReportList()->setCurrentItem(FForm->ReportList()->topLevelItem(row));
    }
    // The scheme "Пашня" (the whole arable layer) and "Лес" (both forest styles).
    void BuildScheme() {
        // A new scheme layer takes the name of its first pick. Here that is "Пашня"; the second
        // layer first shows "Хвойный", which the rename below replaces.
        PlanPicker({FArable});
        FForm->AddSchemeLayer();
        PlanPicker({FConifer});
        FForm->AddSchemeLayer();
        // The second scheme layer is made current so that AddMapLayerOrStyle puts the broadleaf
        // style into it.
        SelectNode(1);
        PlanPicker({FBroadleaf});
        FForm->AddMapLayerOrStyle();
        // The picker's going hands the focus back later; let it settle
        // before editing in place, which a loss of focus would end.
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(FForm);
        QCoreApplication::processEvents();
        // Renaming opens an in-place editor. It is found as the visible QLineEdit inside the tree.
        FForm->RenameSchemeLayer();
        QLineEdit* editor = nullptr;
        for (QLineEdit* edit : FForm->SchemeTree()->findChildren<QLineEdit*>())
            if (edit->isVisible()) editor = edit;
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), "Хвойный");
        editor->setText("Лес");
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits an edit ended by Return on the next turn of the loop.
        QCoreApplication::processEvents();
    }
    TTexts ExpectedRows() const {
        // P1 = 6000 arable + 4000 conifer = 10000, which equals the parcel, so no error rows. P2 =
        // 5000 + 4000 = 9000 against 10000, giving an absolute error of -1000.00 and a relative
        // error of 1000/10000 = 0.10. An empty row closes each parcel.
        const std::string p1 = FP1.Get(), p2 = FP2.Get();
        return {"Граница [Участки]|10000.0|1|0|||0:00:00|" + p1 + "|",
                "    Пашня|6000.0|1|0||1|0:00:00|" + p1 + "|",
                "    Лес|4000.0|1|0||2|0:00:00|" + p1 + "|",
                "-------------|||||||" + p1 + "|",
                "ВСЕГО|10000.0|2|0||3|0:00:00|" + p1 + "|",
                "|||||||" + p1 + "|",
                "Граница [Участки]|10000.0|1|0|||0:00:00|" + p2 + "|",
                "    Пашня|5000.0|1|0||1|0:00:00|" + p2 + "|",
                "    Лес|4000.0|1|0||2|0:00:00|" + p2 + "|",
                "-------------|||||||" + p2 + "|",
                "ВСЕГО|9000.0|2|0||3|0:00:00|" + p2 + "|",
                "Абсолютная ошибка|-1000.00||||||" + p2 + "|",
                "Относительная ошибка|0.10||||||" + p2 + "|",
                "|||||||" + p2 + "|"};
    }
    // A file in the test's folder, outside the add-on's home.
    std::string Path(const char* name) const { return (FFolder / name).string(); }

    std::filesystem::path FHome;
    std::unique_ptr<TExplicatorAddOn> FExplicator;
    TExplicatorForm* FForm = nullptr;
    TM2ID FArable{}, FArableStyle{}, FForest{}, FConifer{}, FBroadleaf{};
    TM2ID FP1{}, FP2{}, FConiferObject{};
};

TEST_F(ExplicatorFormTest, TheCommandShowsOneWindowWhoseHintsFollowThePage) {
    TM2MacroAttrsList list;
    FExplicator->GetMacroList(list);
    // The add-on offers exactly one command.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).Name.Get(), "CalcExplication");
    EXPECT_EQ(list.Items(0).MenuPath.Get(), "С&ервис\\&Экспликация");
    EXPECT_EQ(list.Items(0).ToolbarName.Get(), "Сервис");
    EXPECT_EQ(list.Items(0).ToolbarGroup.Get(), "Сервис");
    EXPECT_NE(list.Items(0).Bitmap, 0);

    // A second run of the command while the window is open still leaves one form.
    FExplicator->ExecuteMacro(kCalcExplicationCommand, 0);
    EXPECT_EQ(FExplicator->FormCount(), 1);
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FForm->windowTitle(), "Расчет Экспликации");
    EXPECT_EQ(FForm->FrontPage(), epScheme);
    EXPECT_EQ(FForm->Action("btnExplicate")->toolTip(), "Выполнить расчет экспликации.");
    // The hints are read again on each call, because they change with the front page.
    const auto hints = [this] {
        return TTexts{ToUtf8(FForm->Action("btnNew")->toolTip()),
                      ToUtf8(FForm->Action("btnLoad")->toolTip()),
                      ToUtf8(FForm->Action("btnSave")->toolTip()),
                      ToUtf8(FForm->Action("btnCopyToClip")->toolTip())};
    };
    EXPECT_EQ(hints(), (TTexts{"Новая схема экспликации.", "Открыть схему экспликации.",
                               "Сохранить схему экспликации.",
                               "Скопировать схему экспликации в буфер обмена."}));
    FForm->ShowPage(epResults);
    EXPECT_EQ(hints(), (TTexts{"Новый расчет.", "Открыть результаты расчета.",
                               "Сохранить результаты расчета.",
                               "Скопировать результаты расчета в буфер обмена."}));
    // Closing hides the window and keeps it for the next command.
    FForm->close();
    FExplicator->ExecuteMacro(kCalcExplicationCommand, 0);
    EXPECT_EQ(Form(), FForm);
    EXPECT_TRUE(FForm->isVisible());
}

// The whole way: a scheme made with the picker, renamed and given a buffer
// zone, computed over the selection, results and scheme saved, the window
// emptied, both reopened the same, and a reopened row leads to its object.
TEST_F(ExplicatorFormTest, EditComputeSaveReopenAndGoToAnObject) {
    BuildScheme();
    // The scheme layer "Лес" holds two styles of the forest layer, not the layer itself.
    EXPECT_EQ(Tree(), (TTexts{"Пашня", "\t" + Item(FArable, "Пашня"), "Лес",
                              "\t" + Item(FForest, "Лес", FConifer, "Хвойный"),
                              "\t" + Item(FForest, "Лес", FBroadleaf, "Лиственный")}));
    EXPECT_TRUE(FForm->SchemeChanged());

    // Both parcels are selected on the map before the run, since the run explicates the selection.
    Select({FP1, FP2});
    FForm->Action("btnExplicate")->trigger();
    EXPECT_EQ(FForm->FrontPage(), epResults);
    EXPECT_EQ(Shown(), ExpectedRows());
    EXPECT_TRUE(FForm->Report().Changed());
    // Only the parcel with error rows stays selected on the map.
    EXPECT_FALSE(FSession->IsSelected(Key(FP1)));
    EXPECT_TRUE(FSession->IsSelected(Key(FP2)));
    EXPECT_TRUE(FForm->ToolBar()->isEnabled());
    EXPECT_FALSE(FForm->ProgressForm().isVisible());

    // The next file dialog returns this path. With the results page in front, Save writes the
    // ".exr".
    Dialogs().Plan(Path("land.exr"));
    FForm->Save();
    EXPECT_FALSE(FForm->Report().Changed());
    EXPECT_EQ(ToUtf8(FForm->FileLabel()->text()), Path("land.exr"));
    FForm->ShowPage(epScheme);
    // The label shows the file of the page in front; the scheme has not been saved yet.
    EXPECT_EQ(FForm->FileLabel()->text(), "");
    SelectNode(1, 0);
    // The value is entered with a comma and shows as 0.5 in the item's text.
    Dialogs().Plan("0,5");
    FForm->EditBufferZone();
    // Entry 3 of the flattened tree is the conifer item.
    EXPECT_EQ(Tree()[3], "\t" + Item(FForest, "Лес", FConifer, "Хвойный") + " <БЗ 0.5 БЗ>");
    Dialogs().Plan(Path("land.exs"));
    FForm->Save();
    EXPECT_FALSE(FForm->SchemeChanged());
    const TTexts scheme = Tree();

    // The scheme was just saved, so New clears it without asking.
    FForm->New();
    EXPECT_TRUE(Tree().empty());
    EXPECT_EQ(FForm->SchemeFile(), "");
    Dialogs().Plan(Path("land.exs"));
    FForm->Open();
    EXPECT_EQ(Tree(), scheme);
    EXPECT_FALSE(FForm->SchemeChanged());

    FForm->ShowPage(epResults);
    // The results were saved too, so no prompt is planned here either.
    FForm->New();
    EXPECT_TRUE(Shown().empty());
    Dialogs().Plan(Path("land.exr"));
    FForm->Open();
    // The file drops each row's trailing empty value; the list shows the same.
    EXPECT_EQ(Shown(), ExpectedRows());
    EXPECT_EQ(Dialogs().Requests().back().Caption, "Открыть результаты расчета");
    EXPECT_EQ(Dialogs().Requests().back().Text, "Результаты расчета экспликации|*.EXR");

    // Row 8 is P2's "    Лес" row: rows 0 to 5 belong to P1, and 6 and 7 are P2's border and
    // arable rows.
    SelectRow(8);
    FForm->PrepareReportMenu();
    EXPECT_TRUE(FForm->Action("ShowWhere")->isVisible());
    FForm->ShowWhere();
    EXPECT_TRUE(FSession->IsSelected(Key(FP2)));
    EXPECT_FALSE(FSession->IsSelected(Key(FP1)));
    // The view is fitted to the parcel.
    EXPECT_EQ(FSession->View().Shown.Centre().X, 250);
    EXPECT_EQ(FSession->View().Shown.Centre().Y, 50);
}

// While "Режим сопровождения" is ticked a row's object is selected alone as
// the row is chosen, without moving the view; a run unticks it.
TEST_F(ExplicatorFormTest, TheFollowModeSelectsEachChosenRowsObject) {
    Select({FP1, FP2});
    FForm->Explicate();
    // With no scheme built, each parcel gives a single row.
    ASSERT_EQ(Shown().size(), 2u);
    FForm->Action("FollowMode")->setChecked(true);
    // The view's centre is taken before the rows are chosen, to show that following does not move
    // it.
    const TPlanePoint centre = FSession->View().Shown.Centre();
    SelectRow(0);
    EXPECT_TRUE(FSession->IsSelected(Key(FP1)));
    EXPECT_FALSE(FSession->IsSelected(Key(FP2)));
    SelectRow(1);
    EXPECT_TRUE(FSession->IsSelected(Key(FP2)));
    EXPECT_FALSE(FSession->IsSelected(Key(FP1)));
    EXPECT_EQ(FSession->View().Shown.Centre().X, centre.X);
    EXPECT_EQ(FSession->View().Shown.Centre().Y, centre.Y);
    // Running again must untick the follow mode.
    FForm->Explicate();
    EXPECT_FALSE(FForm->Action("FollowMode")->isChecked());
}

TEST_F(ExplicatorFormTest, TheMenusFollowTheSelection) {
    BuildScheme();
    const struct {
        int Layer, Item;
        TTexts Visible, Enabled;
    } cases[] = {
        {-1,
         -1,
         {"AddSchemeLayer", "AddMapLayer", "RenameSchemeLayer", "DeleteNode"},
         {"AddSchemeLayer"}},
        {0,
         -1,
         {"AddSchemeLayer", "AddMapLayer", "RenameSchemeLayer", "DeleteNode"},
         {"AddSchemeLayer", "AddMapLayer", "RenameSchemeLayer", "DeleteNode"}},
        {1, 0, {"DeleteNode", "BufferZone"}, {"DeleteNode", "BufferZone"}},
    };
    for (const auto& c : cases) {
        if (c.Layer < 0)
            FForm->SchemeTree()->clearSelection();
        else
            SelectNode(c.Layer, c.Item);
        FForm->PrepareSchemeMenu();
        TTexts visible, enabled;
        for (QAction* action : FForm->SchemeMenu()->actions()) {
            if (action->isVisible()) visible.push_back(ToUtf8(action->objectName()));
            if (action->isVisible() && action->isEnabled())
                enabled.push_back(ToUtf8(action->objectName()));
        }
        EXPECT_EQ(visible, c.Visible) << c.Layer << " " << c.Item;
        EXPECT_EQ(enabled, c.Enabled) << c.Layer << " " << c.Item;
    }
    // No calculation has run, so the report is empty: the two actions tied to a row's object are
    // hidden, and "ShowErrors" stays visible.
    FForm->PrepareReportMenu();
    EXPECT_FALSE(FForm->Action("ShowWhere")->isVisible());
    EXPECT_FALSE(FForm->Action("FollowMode")->isVisible());
    EXPECT_TRUE(FForm->Action("ShowErrors")->isVisible());
}

// A style of a layer the scheme layer holds whole adds nothing, nor does an
// item it holds already; a whole layer goes in beside styles of its own.
TEST_F(ExplicatorFormTest, AddingToASchemeLayerSkipsWhatItHolds) {
    BuildScheme();
    SelectNode(0);
    // Scheme layer 0 holds the arable layer whole, so the arable style is skipped and the conifer
    // style is added.
    PlanPicker({FArableStyle, FConifer});
    FForm->AddMapLayerOrStyle();
    SelectNode(1);
    // The whole forest layer goes in beside its styles; the broadleaf style is already there and
    // is skipped.
    PlanPicker({FForest, FBroadleaf});
    FForm->AddMapLayerOrStyle();
    EXPECT_EQ(Tree(), (TTexts{"Пашня", "\t" + Item(FArable, "Пашня"),
                              "\t" + Item(FForest, "Лес", FConifer, "Хвойный"), "Лес",
                              "\t" + Item(FForest, "Лес", FConifer, "Хвойный"),
                              "\t" + Item(FForest, "Лес", FBroadleaf, "Лиственный"),
                              "\t" + Item(FForest, "Лес")}));
    // A picker left with "Отмена" changes nothing.
    FModals->Expect([](QWidget& window) { static_cast<QDialog&>(window).reject(); });
    FForm->AddSchemeLayer();
    // Still the seven lines of the tree shown above.
    EXPECT_EQ(Tree().size(), 7u);
}

TEST_F(ExplicatorFormTest, DeletingAsksAndTheLastItemTakesItsSchemeLayer) {
    BuildScheme();
    SelectNode(1, 0);
    // "No" keeps the node, so the tree keeps all five lines.
    Messages().Plan(TMsgResult::mrNo);
    FForm->DeleteSchemeNode();
    EXPECT_EQ(Tree().size(), 5u);
    EXPECT_EQ(Messages().Shown().back().Box.Caption, "Удалить");
    EXPECT_EQ(Messages().Shown().back().Box.Text,
              "Удалить элемент " + Item(FForest, "Лес", FConifer, "Хвойный") + " ?");
    // "Yes" deletes the conifer item, which is still the selected node.
    Messages().Plan(TMsgResult::mrYes);
    FForm->DeleteSchemeNode();
    // The arable item is the only item in its scheme layer, so deleting it removes that scheme
    // layer as well.
    SelectNode(0, 0);
    Messages().Plan(TMsgResult::mrYes);
    FForm->DeleteSchemeNode();
    EXPECT_EQ(Tree(), (TTexts{"Лес", "\t" + Item(FForest, "Лес", FBroadleaf, "Лиственный")}));
    // Deleting a scheme layer itself, with its last item, leaves an empty tree.
    SelectNode(0);
    Messages().Plan(TMsgResult::mrYes);
    FForm->DeleteSchemeNode();
    EXPECT_TRUE(Tree().empty());
}

// A changed scheme is asked about before it is dropped: Cancel keeps it, Yes
// saves it first (and a save dialog left with Cancel keeps it too), No drops
// it. An empty scheme is nothing to save.
TEST_F(ExplicatorFormTest, SavePromptsGuardAChangedScheme) {
    BuildScheme();
    Messages().Plan(TMsgResult::mrCancel);
    FForm->New();
    EXPECT_EQ(Tree().size(), 5u);
    EXPECT_EQ(Messages().Shown().back().Box.Caption, "Сохранить");
    EXPECT_EQ(Messages().Shown().back().Box.Text,
              "Схема экспликации  была изменена.\r\n\r\nСохранить изменения?");
    EXPECT_EQ(Messages().Shown().back().Box.Buttons, TMsgButtons::mbYesNoCancel);
    Messages().Plan(TMsgResult::mrYes);
    // A save dialog left with Cancel: the save does not happen and the scheme is kept.
    Dialogs().Plan(std::nullopt);
    FForm->New();
    EXPECT_EQ(Tree().size(), 5u);
    Messages().Plan(TMsgResult::mrYes);
    // Saved first, then cleared; the file is left on disk.
    Dialogs().Plan(Path("kept.exs"));
    FForm->New();
    EXPECT_TRUE(Tree().empty());
    EXPECT_TRUE(std::filesystem::exists(Path("kept.exs")));

    BuildScheme();
    // "No" drops the rebuilt scheme; Open then loads the saved one unchanged.
    Messages().Plan(TMsgResult::mrNo);
    Dialogs().Plan(Path("kept.exs"));
    FForm->Open();
    EXPECT_EQ(Tree().size(), 5u);
    EXPECT_FALSE(FForm->SchemeChanged());

    // The opened scheme is unchanged, so New asks nothing. Saving the empty scheme then shows the
    // box answered here.
    FForm->New();
    Messages().Plan(TMsgResult::mrOk);
    FForm->Save();
    EXPECT_EQ(Messages().Shown().back().Box.Text, "Нечего сохранять");
}

// Unsaved results are asked about before a new calculation or another file.
TEST_F(ExplicatorFormTest, SavePromptsGuardChangedResults) {
    // With no scheme, the one parcel gives one "Объект" row.
    Select({FP1});
    FForm->Explicate();
    Messages().Plan(TMsgResult::mrCancel);
    FForm->New();
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Messages().Shown().back().Box.Text,
              "Результаты расчета  были изменены.\r\n\r\nСохранить изменения?");
    Messages().Plan(TMsgResult::mrYes);
    Dialogs().Plan(Path("one.exr"));
    FForm->New();
    EXPECT_TRUE(Shown().empty());
    // The file is tab-separated with CRLF line ends, and the row's empty error ids are left out.
    EXPECT_EQ(ReadAnsiFile(Path("one.exr")),
              "Объект [Участки]\t10000.0\t1\t0\t\t\t0:00:00\t" + FP1.Get() + "\r\n");
    Messages().Plan(TMsgResult::mrOk);
    FForm->Save();
    EXPECT_EQ(Messages().Shown().back().Box.Text, "Нечего сохранять");
}

// The ".exm" form keeps global ids; opened where some layers or styles are
// gone, each costs its item and one message, and the rest is kept.
TEST_F(ExplicatorFormTest, SchemeDocumentsRoundTripAndMissingItemsAreToldOneByOne) {
    BuildScheme();
    // The ".exm" extension makes Save write a scheme document rather than tree text.
    Dialogs().Plan(Path("land.exm"));
    FForm->Save();
    const TTexts scheme = Tree();
    FForm->New();
    Dialogs().Plan(Path("land.exm"));
    FForm->Open();
    EXPECT_EQ(Tree(), scheme);
    EXPECT_EQ(Dialogs().Requests().back().Text, "Схемы экспликаций (*.exm;*.exs)|*.exm;*.exs");

    // As if carried to a database without the conifer style.
    const TGlobalID conifer =
        GlobalIDOf(*ActiveDb(*FManager.Query<ITerrimApplication>()), FConifer.Get());
    std::string bytes = Utf8ToAnsi(ReadAnsiFile(Path("land.exm")));
    const std::string number = "id-number=\"" + std::to_string(conifer.Number) + "\"";
    ASSERT_NE(bytes.find(number), std::string::npos);
    // The conifer style's number is replaced by one the database does not hold, so that style
    // cannot be found.
    bytes.replace(bytes.find(number), number.size(), "id-number=\"999999\"");
    std::ofstream(Path("land.exm"), std::ios::binary) << bytes;
    FForm->New();
    // One answer is planned because only one item is missing.
    Messages().Plan(TMsgResult::mrOk);
    Dialogs().Plan(Path("land.exm"));
    FForm->Open();
    EXPECT_EQ(Messages().Shown().back().Box.Text,
              "Не найден стиль \"Хвойный\". Часть информации будет потеряна.");
    EXPECT_EQ(Tree(), (TTexts{"Пашня", "\t" + Item(FArable, "Пашня"), "Лес",
                              "\t" + Item(FForest, "Лес", FBroadleaf, "Лиственный")}));

    // Well-formed XML whose root is not "scheme": the open fails with a message and leaves the
    // scheme empty.
    std::ofstream(Path("bad.exm")) << "<?xml version=\"1.0\"?><root/>";
    Messages().Plan(TMsgResult::mrOk);
    Dialogs().Plan(Path("bad.exm"));
    FForm->Open();
    EXPECT_EQ(Messages().Shown().back().Box.Text,
              "Ошибка: ожидается элемент \"scheme\", а получен \"root\"");
    EXPECT_TRUE(Tree().empty());
}

TEST_F(ExplicatorFormTest, CopiesTheSchemeOrTheResultsAsText) {
    BuildScheme();
    FForm->CopyToClipboard();
    EXPECT_EQ(Dialogs().ClipboardText(), SchemeTreeText(FForm->Scheme()));
    EXPECT_TRUE(Dialogs().ClipboardText().starts_with("Пашня\r\n\t(Кадастр).[Пашня]. {"));
    FForm->ShowPage(epResults);
    // The results page is emptied before a one-parcel run, so the clipboard holds only that run's
    // rows.
    FForm->New();
    Select({FP1});
    FForm->Explicate();
    FForm->CopyToClipboard();
    EXPECT_EQ(Dialogs().ClipboardText(),
              "Слой\tПлощадь (кв.м)\tКол-во\tОшибки\tОписание ошибки\tВ границе\tВремя\tОбъект "
              "ID\tОшибочные ID\r\n\r\n" +
                  FForm->Report().ResultsText());
    EXPECT_NE(Dialogs().ClipboardText().find("ВСЕГО\t10000.0"), std::string::npos);
}

// "Ошибки..." lists the failed objects of a row with their layers; a row
// without them, or no row, says so; "Выделить объект на карте" makes the
// object's layer active and selects it alone.
TEST_F(ExplicatorFormTest, TheErrorListLeadsToTheFailedObjects) {
    const std::string p1 = FP1.Get(), conifer = FConiferObject.Get();
    // Row 0 (ВСЕГО) lists the conifer object, a blank entry and an id no object has. Row 1 has
    // empty error ids, and row 2 has only two values.
    WriteAnsiFile(Path("errors.exr"), "ВСЕГО\t1.0\t1\t2\t\t3\t0:00:00\t" + p1 + "\t" + conifer +
                                          "; ;O999999\r\n    Лес\t1.0\t1\t0\t\t3\t0:00:00\t" + p1 +
                                          "\t\r\n    Пашня\t1.0\r\n");
    FForm->ShowPage(epResults);
    Dialogs().Plan(Path("errors.exr"));
    FForm->Open();
    // No row is selected yet, so ShowErrors only shows a box.
    Messages().Plan(TMsgResult::mrOk);
    FForm->ShowErrors();
    EXPECT_EQ(Messages().Shown().back().Box.Text, "Не выделен элемент с ошибкой");
    // A row of eight values (its empty error ids dropped by the file) and one of two.
    for (const int row : {1, 2}) {
        SelectRow(row);
        Messages().Plan(TMsgResult::mrOk);
        FForm->ShowErrors();
        EXPECT_EQ(Messages().Shown().back().Box.Text, "Не выделен элемент с ошибкой") << row;
    }
    // Only two entries are listed because the blank one is dropped. The unknown id still gets a
    // row, with the lookup failure as its layer text.
    SelectRow(0);
    FModals->Expect([&](QWidget& window) {
        auto& errors = dynamic_cast<TShowErrorsForm&>(window);
        EXPECT_EQ(errors.windowTitle(), "Список ошибок");
        ASSERT_EQ(errors.List()->topLevelItemCount(), 2);
        EXPECT_EQ(ToUtf8(errors.List()->topLevelItem(0)->text(0)), conifer);
        EXPECT_EQ(ToUtf8(errors.List()->topLevelItem(0)->text(1)), "Лес");
        EXPECT_EQ(ToUtf8(errors.List()->topLevelItem(1)->text(0)), "O999999");
        EXPECT_FALSE(errors.SelectButton()->isEnabled());
        errors.List()->setCurrentItem(errors.List()->topLevelItem(0));
        EXPECT_TRUE(errors.SelectButton()->isEnabled());
        // The click selects the conifer object, and reject then closes the modal list.
        errors.SelectButton()->click();
        errors.reject();
    });
    FForm->ShowErrors();
    EXPECT_TRUE(FSession->IsSelected(Key(FConiferObject)));
    // Selecting from the list also makes the forest layer the active one.
    EXPECT_EQ(FSession->Store().Project().ActiveLayerKey,
              KeyOfText(TIdKind::ikLayer, FForest.Get().c_str()));
}

TEST_F(ExplicatorFormTest, ARowWithoutFailedObjectsSaysSo) {
    BuildScheme();
    Select({FP1});
    FForm->Explicate();
    // With the scheme, P1's rows are its border, the two scheme layers, the separator and then
    // ВСЕГО at index 4; the row has no failed objects.
    ASSERT_EQ(ToUtf8(FForm->ReportList()->topLevelItem(4)->text(0)), "ВСЕГО");
    SelectRow(4);
    Messages().Plan(TMsgResult::mrOk);
    FForm->Action("ShowErrors")->trigger();
    EXPECT_EQ(Messages().Shown().back().Box.Text, "Выделенный элемент не содержит ошибок");
}

// "Стоп!" ends the run at its next report; the run's failure is shown and
// the window is ready again, its objects still selected.
TEST_F(ExplicatorFormTest, StopEndsTheRunAndTheWindowComesBack) {
    Select({FP1, FP2});
    // The zero-delay timer fires when the event loop turns during the run, so "Стоп!" is pressed
    // while the progress window is up.
    QTimer::singleShot(0, FForm, [this] { FForm->ProgressForm().StopButton()->click(); });
    Messages().Plan(TMsgResult::mrOk);
    FForm->Explicate();
    EXPECT_EQ(Messages().Shown().back().Box.Text, "Расчет прерван");
    EXPECT_EQ(Messages().Shown().back().Box.Icon, TMsgIcon::miError);
    EXPECT_TRUE(FSession->IsSelected(Key(FP1)));
    EXPECT_TRUE(FSession->IsSelected(Key(FP2)));
    // After a stopped run the pages are enabled again and the progress window is reset.
    EXPECT_TRUE(FForm->Pages()->isEnabled());
    EXPECT_FALSE(FForm->ProgressForm().isVisible());
    EXPECT_TRUE(FForm->ProgressForm().Bar(0)->isHidden());
    // Nothing selected: the run fails before any row.
    FSession->UnselectAll();
    Messages().Plan(TMsgResult::mrOk);
    FForm->Explicate();
    EXPECT_EQ(Messages().Shown().back().Box.Text, "Нет выбранных объектов");
}

TEST_F(ExplicatorFormTest, TheProgressWindowShowsEachLevelAndRefusesAnUnknownOne) {
    TExplProgressForm& progress = FForm->ProgressForm();
    // Level 0, item 1 of 3: the label counts from one ("2-й из 3"), while the bar takes the index
    // itself as its value.
    progress.Report(0, "", 3, 1);
    progress.Report(1, "Лес", 2, 0);
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.Label(0)->text(), "Помеченный объект  2-й из 3");
    EXPECT_EQ(progress.Label(1)->text(), "Слой схемы: Лес (1-й из 2)");
    EXPECT_EQ(progress.Bar(0)->maximum(), 3);
    EXPECT_EQ(progress.Bar(0)->value(), 1);
    // Level 2 was never reported, so its bar stays hidden.
    EXPECT_TRUE(progress.Bar(2)->isHidden());
    // Level 5 is accepted and level 4 throws.
    progress.Report(5, "", 1, 0);
    EXPECT_THROW(progress.Report(4, "", 1, 0), Exception);
    // After RequestStop, the next Report throws EExplStopped rather than drawing.
    progress.RequestStop();
    EXPECT_THROW(progress.Report(5, "", 1, 0), EExplStopped);
    progress.Reset();
    EXPECT_FALSE(progress.isVisible());
}

// The parameter dialog: its controls show the parameters, the defaults
// button fills them in, "ОК" hands them to the add-on. A registry that
// cannot be written costs a message, not the parameters: the next run uses
// them.
TEST_F(ExplicatorFormTest, ParametersChosenAreUsedEvenWhenTheyCannotBeStored) {
    // The add-on's parameters are set before the dialog opens, so the dialog must show them.
    FExplicator->Params().SquarePrecision = "0.000";
    FExplicator->Params().UseCadastreNo = false;
    FModals->Expect([](QWidget& window) {
        auto& dialog = dynamic_cast<TExplParamsForm&>(window);
        EXPECT_EQ(dialog.windowTitle(), "Параметры Расчета Экспликации");
        EXPECT_EQ(dialog.SquarePrecision()->currentText(), "0.000");
        EXPECT_EQ(dialog.SquarePrecision()->count(), 15);
        // The cadastre group is disabled while UseCadastreNo is false; the defaults turn it back
        // on.
        EXPECT_FALSE(dialog.CadastreGroup()->isEnabled());
        dialog.DefaultsButton()->click();
        EXPECT_EQ(dialog.Params(), TExplParams{});
        EXPECT_TRUE(dialog.CadastreGroup()->isEnabled());
        dialog.SquarePrecision()->setCurrentText("0");
        dialog.BorderSquare()->setChecked(false);
        dialog.accept();
    });
    FForm->EditParams();
    // "ОК" stored the chosen precision in the registry under the home folder.
    EXPECT_EQ(ReadExplParams(FHome).SquarePrecision, "0");

    // The registry's folder becomes a file: nothing can be written there.
    std::filesystem::remove_all(FHome);
    std::ofstream(FHome) << "x";
    FModals->Expect([](QWidget& window) {
        auto& dialog = dynamic_cast<TExplParamsForm&>(window);
        dialog.ObjectSeparator()->setChecked(false);
        dialog.accept();
    });
    Messages().Plan(TMsgResult::mrOk);
    FForm->EditParams();
    EXPECT_NE(Messages().Shown().back().Box.Text.find("не сохранены"), std::string::npos);
    Select({FP1});
    FForm->Explicate();
    const std::string p1 = FP1.Get();
    // Precision "0", kept from the first dialog, shows the area as "10000" instead of "10000.0",
    // so the run used the parameters that could not be stored.
    EXPECT_EQ(Shown(), TTexts{"Объект [Участки]|10000|1|0|||0:00:00|" + p1 + "|"});
}

} // namespace
