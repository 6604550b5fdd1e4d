/*
 * Walks the DXF import wizard page by page over drawings written into the fixture's folder,
 * checking what each page shows and what the run leaves in the store. Dxf() turns compact "code
 * value" groups into DXF text, so each test can state its drawing inline. Pick() sets the file
 * page's folder and selects a file, after which the Next clicks scan, map, transform and finally
 * run. Modal windows and message boxes are answered from plans queued before the click that raises
 * them, and the tests check both where the wizard stays and the exact texts shown.
 */
#include "Addons/DxfBridge/Ui/DxfImportForm.h"

#include "AddonLib/Ui/TransformControl.h"
#include "AddonLib/Ui/ValidatingFloatEdit.h"
#include "AddonLib/Ui/XTreeView.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Addons/DxfBridge/DxfBridgeAddon.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fstream>

namespace {

// "code value|code value|..." as DXF lines.
std::string Dxf(std::string_view groups) {
    // Splits at each "|" into a group and each group at its first space into code and value,
    // writing each on its own line; "0 LINE|8 A" gives "0\nLINE\n8\nA\n". Because only the first
    // space splits, a value such as "Roads 2/East" keeps its spaces; a group with no space yields
    // an empty value line.
    std::string text;
    while (!groups.empty()) {
        const size_t bar = groups.find('|');
        const std::string_view group = groups.substr(0, bar);
        const size_t space = group.find(' ');
        text += std::string(group.substr(0, space)) + "\n" +
                (space == std::string_view::npos ? "" : std::string(group.substr(space + 1))) +
                "\n";
        // With no bar left the whole rest is consumed, which ends the loop; otherwise the group
        // and its bar are dropped.
        groups.remove_prefix(bar == std::string_view::npos ? groups.size() : bar + 1);
    }
    return text;
}

// Two layers: roads with a line, an arc and a text; wells as a block with an
// attribute.
const char* const kPlan =
    "0 SECTION|2 HEADER|9 $ACADVER|1 AC1021|9 $EXTMIN|10 0|20 0|9 $EXTMAX|10 100|20 100|"
    "9 $LIMMIN|10 -10|20 -10|9 $LIMMAX|10 420|20 297|0 ENDSEC|"
    "0 SECTION|2 TABLES|0 TABLE|2 LAYER|0 LAYER|2 Roads 2/East|62 3|6 CONTINUOUS|0 ENDTAB|"
    "0 ENDSEC|0 SECTION|2 BLOCKS|0 BLOCK|2 WELL|10 0|20 0|"
    "0 ATTDEF|2 id|1 0|3 Номер|70 1|10 0|20 0|40 1|0 CIRCLE|10 0|20 0|40 1|0 ENDBLK|0 ENDSEC|"
    "0 SECTION|2 ENTITIES|"
    "0 LINE|8 Roads 2/East|62 1|10 0|20 0|11 10|21 0|"
    "0 ARC|8 Roads 2/East|10 0|20 0|40 5|50 0|51 90|"
    "0 TEXT|8 Roads 2/East|10 1|20 1|40 2.5|1 Тверская|"
    "0 INSERT|8 Wells|2 WELL|10 100|20 100|66 1|0 ATTRIB|2 id|1 abc|70 1|10 100|20 100|"
    "0 SEQEND|0 ENDSEC|0 EOF";

class DxfImportFormTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetM2ErrorInfo(FErrors);
    }
    void TearDown() override {
        if (FDxfAddon) FDxfAddon->Uninitialize();
        FDxfAddon.reset();
        SetM2ErrorInfo({});
        UiTest::TearDown();
    }
    void WriteDxf(const std::string& name, const std::string& groups) {
        // Binary mode, so the "\n" line ends reach the file unchanged on every platform.
        std::ofstream(FFolder / name, std::ios::binary) << Dxf(groups);
    }
    TGisStore& Store() { return FSession->Store(); }
    // The layers of the map named so, by name, with their objects' counts.
    std::map<std::string, size_t> MapLayers(const std::string& mapName) {
        // Walks the area's maps through the database interface, keeps those of the given name and
        // counts each layer's objects through the store; an empty result shows that nothing was
        // imported under that name.
        std::map<std::string, size_t> layers;
        const TM2GISDatabase db(FDatabase);
        for (const TM2ID& map : db.GetMapList(FArea).ToVector()) {
            if (db.GetMapAttrs(map).Name.Get() != mapName) continue;
            for (const TM2ID& layer : db.GetLayerList(map).ToVector())
                layers[db.GetLayerAttrs(layer).Name.Get()] =
                    Store().LayerObjects(*ParseId(TIdKind::ikLayer, layer.Get())).size();
        }
        return layers;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& shown : Messages().Shown())
            texts.push_back(shown.Box.Text);
        return texts;
    }
    // The file page on the folder with `name` picked in the file list.
    void Pick(TDxfImportForm& form, const char* name) {
        // Setting the folder refills the lists; exactly one exact match is required, so a missing
        // file fails here.
        form.SetFolder(FFolder);
        const QList<QListWidgetItem*> found = form.FileList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // Selecting the item also fills the file name field, as the first import test checks.
        form.FileList->setCurrentItem(found[0]);
    }
    // Reads the next "Список ошибок" window into `text` and closes it;
    // `boxesBefore` counts the message boxes shown before it.
    void ExpectErrorList(QString& text, size_t* boxesBefore = nullptr) {
        // Queued before the click that opens the window; the callback runs while the window is
        // open modally, so the boxes counted then are those shown before the list.
        FModals->Expect([this, &text, boxesBefore](QWidget& window) {
            EXPECT_EQ(window.windowTitle(), "Список ошибок");
            if (boxesBefore) *boxesBefore = Messages().Shown().size();
            text = window.findChild<QPlainTextEdit*>()->toPlainText();
            Shot(window, "dxf-errors");
            FindButton(window, "Закрыть")->click();
        });
    }
    void PickBatch(TDxfImportForm& form, const char* name) {
        // Index 1 of kDxfFileFilter is the batch filter, so the file list shows the .xml files.
        form.FilterCombo->setCurrentIndex(1);
        EXPECT_EQ(form.FilterCombo->currentText(), "DXF Import Batch Files (*.xml)");
        Pick(form, name);
    }
    void Select(TDxfImportForm& form, TXTreeNode* node) {
        // Setting the current item is what the detail page reacts to; a null node fails first.
        ASSERT_NE(node, nullptr);
        form.Tree->setCurrentItem(node);
    }
    // With TERRIM_UI_SHOTS naming a folder, a picture of the page to look at.
    static void Shot(QWidget& form, const char* name) {
        if (const char* folder = std::getenv("TERRIM_UI_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
    // Enter as the user presses it, to the widget that has the focus.
    static void PressEnter() {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    std::unique_ptr<TDxfBridgeAddon> FDxfAddon;
};

using TTexts = std::vector<std::string>;

TEST_F(DxfImportFormTest, TheAddOnOffersTheImportUnderTheServiceMenu) {
    TDxfBridgeAddon addon;
    TM2MacroAttrsList macros;
    addon.GetMacroList(macros);
    // Import first at index 0, export second.
    ASSERT_EQ(macros.Count(), 2); // the export follows
    EXPECT_EQ(macros.Items(0).Command, kServiceDxfImportCommand);
    EXPECT_EQ(macros.Items(0).Name.Get(), "ServiceDxfImport");
    EXPECT_EQ(macros.Items(0).Hint.Get(), "Импортировать данные в формате DXF");
    EXPECT_EQ(macros.Items(0).MenuPath.Get(), "С&ервис\\&Импорт\\&DXF...");
}

// The command's wizard walked with every default: a new map named after
// the file, a layer per DXF layer, their tables and styles.
TEST_F(DxfImportFormTest, TheFivePagesWithDefaultChoicesImportTheDrawing) {
    WriteDxf("plan.dxf", kPlan);
    FModals->Expect([&](QWidget& window) {
        auto& form = dynamic_cast<TDxfImportForm&>(window);
        EXPECT_EQ(form.CloseButton()->text(), "Закрыть");
        Pick(form, "plan.dxf");
        EXPECT_EQ(form.FileNameEdit->text(), "plan.dxf");
        EXPECT_EQ(form.FilterCombo->currentText(), "DXF Files (*.dxf)");
        Shot(form, "dxf-page1");
        emit form.FileList->itemDoubleClicked(form.FileList->currentItem()); // as "Далее >"
        ASSERT_EQ(form.PageIndex(), dpScheme);
        EXPECT_EQ(form.ExtentsLabel->text(),
                  "X:(0.000000...100.000000)  Y:(0.000000...100.000000)");
        EXPECT_EQ(form.LimitsLabel->text(),
                  "X:(-10.000000...420.000000)  Y:(-10.000000...297.000000)");
        // Two layers although the LAYER table lists one: Wells comes only from the INSERT.
        EXPECT_EQ(form.LayersLabel->text(), "2");
        // The four entities: line, arc, text and insert.
        EXPECT_EQ(form.ObjectsLabel->text(), "4");
        EXPECT_FALSE(form.UseSchemeCheck->isEnabled()); // no schemes yet
        Shot(form, "dxf-page2");
        form.NextButton()->click();
        ASSERT_EQ(form.PageIndex(), dpMapping);
        ASSERT_EQ(form.Tree->topLevelItemCount(), 2);
        std::vector<std::string> captions;
        for (int i = 0; i < form.LayerNode("Roads 2/East")->childCount(); ++i)
            captions.push_back(form.LayerNode("Roads 2/East")->child(i)->text(0).toStdString());
        // Two line styles, the second with a numbered caption, a text style, and the text
        // attribute DXF_TEXT, which opens the attribute detail.
        EXPECT_EQ(captions,
                  (TTexts{"LINE_CONTINUOUS", "LINE_CONTINUOUS_1", "TEXT_STANDARD", "DXF_TEXT"}));
        Select(form, form.LayerNode("Wells"));
        EXPECT_EQ(form.VisibleDetail(), ddLayer);
        EXPECT_TRUE(form.LayerImportCheck->isChecked());
        EXPECT_EQ(form.MapCombo->currentText(), "< в новую карту >");
        EXPECT_EQ(form.LayerCombo->currentText(), "< в новый слой >");
        EXPECT_FALSE(form.LayerCombo->isEnabled());
        Shot(form, "dxf-page3");
        form.NextButton()->click();
        ASSERT_EQ(form.PageIndex(), dpTransform);
        EXPECT_EQ(form.SizesScaleEdit->text(), "1");
        EXPECT_EQ(form.Transform->RotationDialog, rdkAngleEdit);
        Shot(form, "dxf-page4");
        form.NextButton()->click();
        ASSERT_EQ(form.PageIndex(), dpFinish);
        EXPECT_EQ(form.NextButton()->text(), "Готово");
        EXPECT_EQ(form.StepLabels[0]->text(), "Создание слоев: 2");
        EXPECT_EQ(form.StepLabels[1]->text(), "Создание таблиц: 2");
        EXPECT_EQ(form.StepLabels[2]->text(), "Создание стилей: 4");
        EXPECT_EQ(form.StepLabels[3]->text(), "Импорт объектов: 4");
        EXPECT_EQ(form.SchemeNameCombo->currentText(), "Новая схема");
        Shot(form, "dxf-page5");
        // The answer for the closing box of the run.
        Messages().Plan(TMsgResult::mrOk);
        form.NextButton()->click();
        ASSERT_NE(form.LastResult(), nullptr);
        EXPECT_EQ(form.LastResult()->Objects, 4);
    });
    FDxfAddon = std::make_unique<TDxfBridgeAddon>();
    FDxfAddon->Initialize(TM2AddOnManager(FManager));
    FDxfAddon->ExecuteMacro(kServiceDxfImportCommand, 0);
    EXPECT_EQ(FModals->PlansLeft(), 0u);
    EXPECT_EQ(Texts(), TTexts{"Импорт завершен"});
    // The new map takes the file's name; Roads gets the line, arc and text, Wells its one insert.
    EXPECT_EQ(MapLayers("plan.dxf"),
              (std::map<std::string, size_t>{{"Roads 2/East", 3}, {"Wells", 1}}));
    EXPECT_EQ(Store().CheckIntegrity(), TTexts{});
}

// Enter in a folder field opens the folder and stays on the page; elsewhere
// it goes forward, also after the scan left the focus on "Закрыть", and on
// the last page it runs the import with the choices made on the way.
TEST_F(DxfImportFormTest, EnterOpensTheFolderOfAFolderFieldAndElsewhereGoesForward) {
    std::filesystem::create_directory(FFolder / "sub");
    WriteDxf("plan.dxf", kPlan);
    TDxfImportForm form(*FAddon);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.SetFolder(FFolder);
    const std::filesystem::path folder = form.Folder();
    // Enter in the folder field opens the typed folder without turning the page.
    form.FolderEdit->setFocus();
    form.FolderEdit->setText(QString::fromStdString((folder / "sub").string()));
    PressEnter();
    EXPECT_EQ(form.PageIndex(), dpFile);
    EXPECT_EQ(form.Folder(), folder / "sub");
    form.FolderList->setFocus();
    // Row 0 of the folder list is the parent entry, which goes back up to the first folder.
    form.FolderList->setCurrentRow(0);
    ASSERT_EQ(form.FolderList->currentItem()->text(), "..");
    PressEnter();
    EXPECT_EQ(form.PageIndex(), dpFile);
    EXPECT_EQ(form.Folder(), folder);

    Pick(form, "plan.dxf");
    form.FileNameEdit->setFocus();
    // Enter in the file name field scans the file and turns the page.
    PressEnter();
    ASSERT_EQ(form.PageIndex(), dpScheme);
    // After the scan the default button is Next again, so Enter keeps going forward.
    EXPECT_TRUE(form.NextButton()->isDefault());
    EXPECT_FALSE(form.CloseButton()->isDefault());
    PressEnter();
    ASSERT_EQ(form.PageIndex(), dpMapping);
    Select(form, form.LayerNode("Wells"));
    // Wells unticked, so the result below holds only Roads.
    form.LayerImportCheck->setChecked(false);
    PressEnter();
    ASSERT_EQ(form.PageIndex(), dpTransform);
    PressEnter();
    ASSERT_EQ(form.PageIndex(), dpFinish);
    Messages().Plan(TMsgResult::mrOk);
    PressEnter();
    EXPECT_EQ(Texts(), TTexts{"Импорт завершен"});
    // The finished run closes the dialog as accepted.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(MapLayers("plan.dxf"), (std::map<std::string, size_t>{{"Roads 2/East", 3}}));
}

// The detail pages follow the links: a style or attribute can be ticked only
// under an imported layer, a combo of existing targets opens only under an
// existing map, layer or table.
TEST_F(DxfImportFormTest, TheDetailPagesFollowTheLinksAndTheMarkButtons) {
    WriteDxf("plan.dxf", kPlan);
    TDxfImportForm form(*FAddon);
    Pick(form, "plan.dxf");
    form.NextButton()->click();
    form.NextButton()->click();
    ASSERT_EQ(form.PageIndex(), dpMapping);
    // Nothing selected yet, so no detail page shows.
    EXPECT_EQ(form.VisibleDetail(), ddNone);

    Select(form, form.ItemNode("Roads 2/East", "LINE_CONTINUOUS"));
    EXPECT_EQ(form.VisibleDetail(), ddStyle);
    EXPECT_TRUE(form.StyleImportCheck->isChecked());
    EXPECT_TRUE(form.StyleImportCheck->isEnabled());
    EXPECT_EQ(form.StyleCombo->currentText(), "< новый стиль >");
    EXPECT_FALSE(form.StyleCombo->isEnabled()); // the layer is still to be made

    form.UnmarkAllButton->click(); // the visible page follows
    EXPECT_FALSE(form.StyleImportCheck->isChecked());
    EXPECT_FALSE(form.StyleImportCheck->isEnabled());
    Select(form, form.LayerNode("Roads 2/East"));
    EXPECT_FALSE(form.LayerImportCheck->isChecked());
    // An unticked layer leaves the map combo disabled and with no choice.
    EXPECT_FALSE(form.MapCombo->isEnabled());
    EXPECT_EQ(form.MapCombo->currentIndex(), -1);

    // Ticked: a new map; then the fixture's map and its layer "Участки".
    form.LayerImportCheck->setChecked(true);
    // Ticking records the new-map marker in the first layer's link.
    EXPECT_EQ(LayerLinkOf(form.Session().File().LayerRefs().Item(0)).MapID, kDxfNewID);
    EXPECT_TRUE(form.MapCombo->isEnabled());
    EXPECT_FALSE(form.LayerCombo->isEnabled());
    const int cadastre = form.MapCombo->findText("Кадастр");
    // Index 0 is the new-map entry, so an existing map lies above it.
    ASSERT_GT(cadastre, 0);
    form.MapCombo->setCurrentIndex(cadastre);
    // setCurrentIndex does not emit activated, which only a user's pick sends, so the signal is
    // emitted by hand.
    emit form.MapCombo->activated(cadastre);
    EXPECT_TRUE(form.LayerCombo->isEnabled());
    EXPECT_EQ(form.LayerCombo->currentText(), "< в новый слой >");
    const int parcels = form.LayerCombo->findText("Участки");
    // Index 1: the new-layer entry comes first, then the fixture map's layer.
    ASSERT_EQ(parcels, 1);
    emit form.LayerCombo->activated(parcels);
    const TDxfLayerRef& roads = form.Session().File().LayerRefs().Item(0);
    EXPECT_EQ(LayerLinkOf(roads).LayerID, FLayer.Get());

    // Under an existing layer its styles and tables are offered; a style and
    // an attribute of the layer start as new ones.
    Select(form, form.ItemNode("Roads 2/East", "LINE_CONTINUOUS"));
    EXPECT_TRUE(form.StyleImportCheck->isChecked());
    EXPECT_TRUE(form.StyleCombo->isEnabled());
    // The fixture's style follows the new-style entry at index 0.
    EXPECT_EQ(form.StyleCombo->itemText(1), "Граница");
    emit form.StyleCombo->activated(1);
    EXPECT_EQ(StyleLinkOf(roads.Styles(TDxfStyleKind::skLine).Item(0)).StyleID, FStyle.Get());
    Select(form, form.ItemNode("Roads 2/East", "DXF_TEXT"));
    EXPECT_EQ(form.VisibleDetail(), ddAttr);
    EXPECT_TRUE(form.AttrImportCheck->isChecked());
    EXPECT_TRUE(form.TableCombo->isEnabled());
    EXPECT_EQ(form.FieldCombo->currentText(), "< новое поле >");
    EXPECT_FALSE(form.FieldCombo->isEnabled()); // a new table gets a new field
    form.AttrImportCheck->setChecked(false);
    // Unticking clears the attribute's table link to an empty ID.
    EXPECT_EQ(AttrLinkOf(roads.AttrDef(0)).TableID, "");
    EXPECT_FALSE(form.TableCombo->isEnabled());

    // Marking all ticks everything again and resets the layer links to a new map and a new layer,
    // which disables the table combo again.
    form.MarkAllButton->click();
    EXPECT_TRUE(form.AttrImportCheck->isChecked());
    EXPECT_FALSE(form.TableCombo->isEnabled()); // the layer is new again
    EXPECT_EQ(LayerLinkOf(roads).MapID, kDxfNewID);
    EXPECT_EQ(LayerLinkOf(roads).LayerID, kDxfNewID);
    Select(form, form.LayerNode("Wells"));
    EXPECT_EQ(form.VisibleDetail(), ddLayer);
    form.Tree->clearSelection();
    EXPECT_EQ(form.VisibleDetail(), ddNone);
}

// Refusals keep the wizard where it is: a sizes scale of 0, then an existing
// scheme name the user will not overwrite.
TEST_F(DxfImportFormTest, ABadSizesScaleAndAKeptSchemeNameStopTheWizard) {
    WriteDxf("plan.dxf", kPlan);
    TDxfImportForm form(*FAddon);
    Pick(form, "plan.dxf");
    // Three clicks from the file page reach the transform page.
    for (int page = dpFile; page < dpTransform; ++page)
        form.NextButton()->click();
    ASSERT_EQ(form.PageIndex(), dpTransform);
    // A sizes scale of 0 is refused with one box and the page stays.
    form.SizesScaleEdit->setText("0");
    Messages().Plan(TMsgResult::mrOk);
    form.NextButton()->click();
    EXPECT_EQ(form.PageIndex(), dpTransform);
    EXPECT_EQ(Texts(), TTexts{kDxfBadSizesScale});

    form.SizesScaleEdit->setText("500");
    form.NextButton()->click();
    ASSERT_EQ(form.PageIndex(), dpFinish);
    // A scheme saved straight into the session under a name that differs only in case from the one
    // typed below; the overwrite question still comes, so the names match without case.
    form.Session().SaveScheme("Кварталы");
    form.SaveSchemeCheck->setChecked(true);
    form.SchemeNameCombo->setEditText("кварталы");
    // No to overwriting: nothing runs, there is no result and no map.
    Messages().Plan(TMsgResult::mrNo);
    form.NextButton()->click();
    ASSERT_EQ(Messages().Shown().size(), 2u);
    EXPECT_EQ(Messages().Shown()[1].Box.Text, kDxfOverwriteScheme);
    EXPECT_EQ(Messages().Shown()[1].Box.Buttons, TMsgButtons::mbYesNo);
    EXPECT_EQ(Messages().Shown()[1].Box.Caption, ToUtf8(ApplicationTitle()));
    EXPECT_EQ(form.LastResult(), nullptr);
    EXPECT_EQ(form.PageIndex(), dpFinish);
    EXPECT_TRUE(MapLayers("plan.dxf").empty());

    // Yes, then OK for the closing box: the scheme is overwritten and the run goes.
    Messages().Plan(TMsgResult::mrYes);
    Messages().Plan(TMsgResult::mrOk); // "Импорт завершен"
    form.NextButton()->click();
    ASSERT_NE(form.LastResult(), nullptr);
    EXPECT_EQ(form.Session().Schemes().Items.size(), 1u);
    // Loaded back from the database, the stored list also holds the one scheme.
    const TDxfSchemeList stored = TDxfSchemeList::Load(TM2GISDatabase(FDatabase));
    ASSERT_EQ(stored.Items.size(), 1u);
    EXPECT_EQ(form.Session().Settings.SizesScale, 500);
}

// "Прервать" during the run: what was stored stays, each object with its row.
TEST_F(DxfImportFormTest, StoppingTheRunKeepsWhatWasStored) {
    // 700 texts on one layer T, each at its own x with its own text.
    std::string groups = "0 SECTION|2 ENTITIES|";
    for (int i = 0; i < 700; ++i)
        groups += "0 TEXT|8 T|10 " + std::to_string(i) + "|20 0|40 1|1 t" + std::to_string(i) + "|";
    WriteDxf("texts.dxf", groups + "0 ENDSEC|0 EOF");
    TDxfImportForm form(*FAddon);
    Pick(form, "texts.dxf");
    for (int page = dpFile; page < dpFinish; ++page)
        form.NextButton()->click();
    ASSERT_EQ(form.PageIndex(), dpFinish);
    // The button is pressed while the second batch is being stored.
    int objects = 0;
    // Called for each stored object; at the 250th the callback checks the running state and clicks
    // the button from inside the run.
    form.Session().OnObject = [&] {
        if (++objects != 250) return;
        EXPECT_EQ(form.CloseButton()->text(), "Прервать");
        EXPECT_FALSE(form.NextButton()->isEnabled());
        Shot(form, "dxf-run");
        form.CloseButton()->click();
    };
    Messages().Plan(TMsgResult::mrOk);
    form.NextButton()->click();
    EXPECT_EQ(Texts(), TTexts{kDxfStoppedText});
    ASSERT_NE(form.LastResult(), nullptr);
    const TDxfImportResult& r = *form.LastResult();
    EXPECT_TRUE(r.Stopped);
    ASSERT_EQ(r.Created.size(), 4u); // map, layer, table, style
    const TKey layer = *ParseId(TIdKind::ikLayer, r.Created[1].ID);
    const TKey table = *ParseId(TIdKind::ikTable, r.Created[2].ID);
    const std::vector<TKey> stored = Store().LayerObjects(layer);
    // At least the 250 seen before the stop, fewer than all 700, and the result counts exactly
    // what the layer holds.
    EXPECT_GE(stored.size(), 250u);
    EXPECT_LT(stored.size(), 700u);
    EXPECT_EQ(int64_t(stored.size()), r.Objects);
    // Each stored object has exactly one attribute row, so no object is left without its row.
    for (size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ(Store().ObjectRows(table, stored[i]).Rows.size(), 1u) << i;
    EXPECT_EQ(Store().CheckIntegrity(), TTexts{});
}

// A scheme ticked on the second page maps the drawing into what an earlier
// run made, and brings its placement and sizes scale.
TEST_F(DxfImportFormTest, ASchemeTickedOnTheSecondPageIsApplied) {
    WriteDxf("plan.dxf", kPlan);
    {
        // An earlier session imports the same file with a shift of (10,20) and a sizes scale of
        // 500, then saves its mapping as a scheme.
        TDxfImportSession earlier(TDxfImportHost::FromManager(*FManager));
        TProgress progress;
        ASSERT_EQ(earlier.Scan(ReadDxfBatch(FFolder / "plan.dxf"), false, progress), TTexts{});
        earlier.Settings = {"<T(10 20)>", 500};
        ASSERT_EQ(earlier.Run(progress).Error, "");
        earlier.SaveScheme("Кварталы");
    }
    TDxfImportForm form(*FAddon);
    Pick(form, "plan.dxf");
    form.NextButton()->click();
    ASSERT_TRUE(form.UseSchemeCheck->isEnabled());
    // The scheme list opens only once the box is ticked, which selects the one scheme.
    EXPECT_FALSE(form.SchemeList->isEnabled());
    form.UseSchemeCheck->setChecked(true);
    ASSERT_NE(form.SchemeList->currentItem(), nullptr);
    EXPECT_EQ(form.SchemeList->currentItem()->text(), "Кварталы");
    form.NextButton()->click();
    ASSERT_EQ(form.PageIndex(), dpMapping);
    Select(form, form.LayerNode("Roads 2/East"));
    // The layer maps into the map and layer the earlier run made.
    EXPECT_EQ(form.MapCombo->currentText(), "plan.dxf");
    EXPECT_EQ(form.LayerCombo->currentText(), "Roads 2/East");
    EXPECT_TRUE(form.LayerCombo->isEnabled());
    form.NextButton()->click();
    EXPECT_EQ(form.SizesScaleEdit->text(), "500");
    TAffineMatrix matrix;
    form.Transform->BuildMatrix(matrix);
    // (1,1) shifted by (10,20) gives (11,21).
    EXPECT_EQ(matrix.TransformPoint({1, 1}).x, 11);
    EXPECT_EQ(matrix.TransformPoint({1, 1}).y, 21);
}

// Extents the header leaves unset (the 1e20 drawing programs write, or none)
// are said to be so, with the bounds of the entities' points, a block's
// through its insertion.
TEST_F(DxfImportFormTest, UnsetExtentsShowTheBoundsOfTheEntities) {
    // A line from (-3,0) to (10,5) and an insert of WELL at (100,200), whose circle centre (1,2)
    // lands at (101,202); so X runs -3 to 101 and Y 0 to 202, the radius not counted.
    const std::string body =
        "0 SECTION|2 BLOCKS|0 BLOCK|2 WELL|10 0|20 0|0 CIRCLE|10 1|20 2|40 1|0 ENDBLK|0 ENDSEC|"
        "0 SECTION|2 ENTITIES|0 LINE|8 A|10 -3|20 0|11 10|21 5|"
        "0 INSERT|8 A|2 WELL|10 100|20 200|0 ENDSEC|0 EOF";
    // Extents inverted at ±1e20, the marker of unset extents.
    const std::string sentinel = "0 SECTION|2 HEADER|9 $EXTMIN|10 1e20|20 1e20|9 $EXTMAX|"
                                 "10 -1e20|20 -1e20|0 ENDSEC|";
    // The same body twice: behind the marker header and with no header at all; a fresh form each
    // time.
    for (const std::string& header : {sentinel, std::string()}) {
        WriteDxf("unset.dxf", (header + body).c_str());
        TDxfImportForm form(*FAddon);
        Pick(form, "unset.dxf");
        form.NextButton()->click();
        ASSERT_EQ(form.PageIndex(), dpScheme);
        EXPECT_EQ(form.ExtentsLabel->text(),
                  "не заданы; по объектам X:(-3.000000...101.000000)  Y:(0.000000...202.000000)")
            << header;
        Shot(form, "dxf-page2-unset");
    }
}

// The problems of a batch description are listed, and the wizard stays.
TEST_F(DxfImportFormTest, ABatchNamingAMissingDrawingIsListedAndTheWizardStays) {
    // Names in a batch resolve against the batch's folder, as the listed path shows.
    std::ofstream(FFolder / "batch.xml") << "<import-dxf><file source=\"none.dxf\"/></import-dxf>";
    TDxfImportForm form(*FAddon);
    PickBatch(form, "batch.xml");
    QString listed;
    ExpectErrorList(listed);
    // The click raises the error list; the wizard stays on the file page.
    form.NextButton()->click();
    EXPECT_EQ(form.PageIndex(), dpFile);
    EXPECT_EQ(listed.toStdString(), "Не найден файл \"" + (FFolder / "none.dxf").string() + "\"");
    EXPECT_EQ(FModals->PlansLeft(), 0u);
}

// A failure that ends the run is shown, then the errors gathered before
// it; what was stored stays.
TEST_F(DxfImportFormTest, AFailureEndingTheRunShowsTheErrorsGatheredBeforeIt) {
    // A block that inserts itself, whose problem is listed by name after the run.
    WriteDxf("self.dxf", "0 SECTION|2 BLOCKS|0 BLOCK|2 SELF|10 0|20 0|0 INSERT|2 SELF|10 0|20 0|"
                         "0 LINE|10 0|20 0|11 1|21 1|0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|"
                         "0 INSERT|8 S|2 SELF|10 0|20 0|0 ENDSEC|0 EOF");
    WriteDxf("later.dxf", "0 SECTION|2 ENTITIES|0 LINE|8 R|10 0|20 0|11 1|21 1|0 ENDSEC|0 EOF");
    std::ofstream(FFolder / "two.xml")
        << "<import-dxf><file source=\"self.dxf\"/><file source=\"later.dxf\"/></import-dxf>";
    TDxfImportForm form(*FAddon);
    PickBatch(form, "two.xml");
    for (int page = dpFile; page < dpFinish; ++page)
        form.NextButton()->click();
    ASSERT_EQ(form.PageIndex(), dpFinish);
    // Rewritten after the scan with a non-number x, so later.dxf fails only during the run.
    WriteDxf("later.dxf", "0 SECTION|2 ENTITIES|0 LINE|8 R|10 x|20 0|11 1|21 1|0 ENDSEC|0 EOF");
    Messages().Plan(TMsgResult::mrOk);
    QString listed;
    size_t boxesBefore = 0;
    // The failure box comes first, answered OK, then the list; boxesBefore of 1 shows that order.
    ExpectErrorList(listed, &boxesBefore);
    form.NextButton()->click();
    EXPECT_EQ(boxesBefore, 1u);
    const TTexts shown = Texts();
    ASSERT_EQ(shown.size(), 1u); // no "Импорт завершен"
    EXPECT_NE(shown[0].find("later.dxf"), std::string::npos) << shown[0];
    EXPECT_TRUE(listed.contains("SELF")) << listed.toStdString();
    // The map is named after the batch file; self.dxf's layer S keeps its one object stored before
    // the failure.
    EXPECT_EQ(MapLayers("two.xml")["S"], 1u);
}

// An existing table takes values only into its own fields: a new field
// there is refused before the run, a field of the table goes.
TEST_F(DxfImportFormTest, ANewFieldInAnExistingTableIsRefusedOnTheMappingPage) {
    TM2CreateTableAttrs attrs{};
    attrs.OneToOne = -1;
    attrs.UserTableName.Set("Улицы");
    attrs.TableDef = R"(CREATE TABLE "streets" ("Название" CHAR(40)))";
    TM2ID table{};
    ASSERT_EQ(FDatabase->i_AddTable(FLayer, attrs, &table), S_OK);
    WriteDxf("plan.dxf", kPlan);
    TDxfImportForm form(*FAddon);
    Pick(form, "plan.dxf");
    form.NextButton()->click();
    form.NextButton()->click();
    Select(form, form.LayerNode("Roads 2/East"));
    emit form.MapCombo->activated(form.MapCombo->findText("Кадастр"));
    emit form.LayerCombo->activated(form.LayerCombo->findText("Участки"));
    Select(form, form.ItemNode("Roads 2/East", "DXF_TEXT"));
    // The new table is offered under the existing layer the Roads layer now maps into.
    ASSERT_EQ(form.TableCombo->itemText(1), "streets");
    emit form.TableCombo->activated(1);
    ASSERT_TRUE(form.FieldCombo->isEnabled());
    EXPECT_EQ(form.FieldCombo->currentIndex(), -1); // the user picks the field
    ASSERT_EQ(form.FieldCombo->count(), 2);
    EXPECT_EQ(form.FieldCombo->itemText(1), "Название");
    emit form.FieldCombo->activated(0); // "< новое поле >"
    Messages().Plan(TMsgResult::mrOk);
    // Going on is refused on the mapping page with one box naming the DXF layer and attribute.
    form.NextButton()->click();
    EXPECT_EQ(form.PageIndex(), dpMapping);
    EXPECT_EQ(Texts(), TTexts{std::string(kDxfNewFieldInTable) +
                              ": слой DXF Roads 2/East, атрибут DXF_TEXT"});
    // Picking the table's own field records it, and the page then goes forward.
    emit form.FieldCombo->activated(1);
    EXPECT_EQ(AttrLinkOf(form.Session().File().LayerRefs().Item(0).AttrDef(0)).FieldName,
              "Название");
    form.NextButton()->click();
    EXPECT_EQ(form.PageIndex(), dpTransform);
}

} // namespace
