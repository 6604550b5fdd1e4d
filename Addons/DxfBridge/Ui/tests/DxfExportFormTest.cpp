/*
 * Drives the DXF export wizard through its widgets as a user would: the add-on's menu entry, the
 * layers page that refuses to go on with nothing ticked, the options page's defaults and refusals,
 * the preview of layer names, and a full run started from the add-on command. Message boxes and
 * file dialogs are answered from plans queued before the click that raises them. Texts() reads
 * back every box shown, so each test checks both the page the wizard stays on and the exact
 * messages. The last test reads the written drawing back with the import session to check the
 * round trip.
 */
#include "Addons/DxfBridge/Ui/DxfExportForm.h"

#include "AddonLib/Ui/ValidatingFloatEdit.h"
#include "AddonLib/Ui/XTreeView.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Addons/DxfBridge/DxfBridgeAddon.h"
#include "Addons/DxfBridge/DxfImport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <set>

namespace {

using TTexts = std::vector<std::string>;
using T = TStoredCommandType;

// Owner names written to the parcels' rows by AddPlan, the i-th name to the i-th parcel, and
// looked for again among the imported attribute values in the last test.
const char* const kOwners[] = {"Иванов", "Петров", "Сидоров"};

// Hooks the fixture's error sink for the span of a test and, when a test ran the command, releases
// the add-on it made before the fixture's own teardown.
class DxfExportFormTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetM2ErrorInfo(FErrors);
    }
    void TearDown() override {
        // Only the tests that run the command set FDxfAddon; it is uninitialized first and reset
        // second, both before UiTest::TearDown.
        if (FDxfAddon) FDxfAddon->Uninitialize();
        FDxfAddon.reset();
        SetM2ErrorInfo({});
        UiTest::TearDown();
    }
    TGisStore& Store() { return FSession->Store(); }
    // Every message box text shown so far, in order; tests compare the whole list, so one extra
    // box fails them.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& shown : Messages().Shown())
            texts.push_back(shown.Box.Text);
        return texts;
    }
    // Three parcels of Кадастр, each with its owner, and a road of a second
    // map План, all in the map view.
    void AddPlan() {
        // The fixture's layer key, parsed from its ID, so the owners table and its rows go
        // straight into the store.
        const TKey parcels = *ParseId(TIdKind::ikLayer, FLayer.Get());
        const TKey owners = Store().AddTable(parcels, "Владельцы", true,
                                             "CREATE TABLE \"owners\" (\"NAME\" CHAR(40))");
        for (int i = 0; i < 3; ++i) {
            // Placed at x = 100, 150 and 200 for i = 0, 1 and 2, each parcel getting one row with
            // its owner's name.
            const TM2ID parcel = AddObject(Square(100 + 50 * i, 100, 20));
            Store().SetObjectRows(owners, *ParseId(TIdKind::ikObject, parcel.Get()), {"NAME"},
                                  {{std::string(kOwners[i])}}, true);
        }
        // A second map in the first area, added to the project so the tree shows two top-level
        // nodes.
        const TKey map = Store().AddMap({Store().Areas().front(), "План", kmtVect, 0, 0});
        Store().AddProjectMap(map);
        const TKey roads = Store().AddLayer({map, "Дороги", 0, 0});
        const TKey axis = Store().AddStyle(roads, {.Name = "Ось"});
        // A single road from (10,20) to (300,20) in the style Ось, making four objects in all with
        // the three parcels.
        Store().AddObject(roads, {{axis, {{T::scMoveTo, 10, 20, 0}, {T::scLineTo, 300, 20, 0}}}});
    }
    // With TERRIM_UI_SHOTS naming a folder, a picture of the page to look at.
    static void Shot(QWidget& form, const char* name) {
        // With the variable unset nothing is written, so the tests behave the same without it.
        if (const char* folder = std::getenv("TERRIM_UI_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
    static void PressEnter() {
        // Asserted first so that a lost focus fails here rather than at the page checks that
        // follow.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    std::unique_ptr<TDxfBridgeAddon> FDxfAddon;
};

// The export is the second of the two macros; its command, name, hint and menu path with its
// ampersands are each checked.
TEST_F(DxfExportFormTest, TheAddOnOffersTheExportUnderTheServiceMenu) {
    TDxfBridgeAddon addon;
    TM2MacroAttrsList macros;
    addon.GetMacroList(macros);
    ASSERT_EQ(macros.Count(), 2);
    EXPECT_EQ(macros.Items(1).Command, kServiceDxfExportCommand);
    EXPECT_EQ(macros.Items(1).Name.Get(), "ServiceDxfExport");
    EXPECT_EQ(macros.Items(1).Hint.Get(), "Экспортировать данные в формате DXF");
    EXPECT_EQ(macros.Items(1).MenuPath.Get(), "С&ервис\\&Экспорт\\&DXF...");
}

// The tree holds the project's maps with their layers; Enter anywhere is
// the page's forward action, refused until a layer is ticked.
TEST_F(DxfExportFormTest, TheLayersPageWantsATickedLayerBeforeGoingOn) {
    AddPlan();
    TDxfExportForm form(*FAddon);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.windowTitle(), "Экспорт DXF");
    ASSERT_EQ(form.Tree->topLevelItemCount(), 2);
    ASSERT_NE(form.LayerNode("Кадастр", "Участки"), nullptr);
    ASSERT_NE(form.LayerNode("План", "Дороги"), nullptr);
    EXPECT_EQ(form.CloseButton()->text(), "Отмена");
    form.Tree->setFocus();
    // One planned answer for the refusal box; the later size check shows no other box came.
    Messages().Plan(TMsgResult::mrOk);
    PressEnter();
    EXPECT_EQ(form.PageIndex(), epLayers);
    EXPECT_EQ(Texts(), TTexts{kDxfNoLayerTicked});

    // Ticking a map node ticks its layers, while the other map stays unticked, so exactly one
    // layer is ticked.
    form.Tree->SetNodeCheckState(form.MapNode("План"), nsChecked);
    EXPECT_EQ(form.Tree->GetNodeCheckState(form.LayerNode("План", "Дороги")), nsChecked);
    ASSERT_EQ(form.TickedLayers().size(), 1u);
    EXPECT_EQ(form.Tree->GetNodeCheckState(form.MapNode("Кадастр")), nsUnchecked);
    Shot(form, "dxf-export-layers");
    PressEnter();
    ASSERT_EQ(form.PageIndex(), epOptions);
    EXPECT_EQ(form.NextButton()->text(), "Экспорт");
    // Still only the earlier refusal: going on to the options page shows no new box.
    EXPECT_EQ(Texts().size(), 1u);
}

// Every choice starts as the dialog promises; each wrong one is named and
// keeps the page, and nothing is written or made.
TEST_F(DxfExportFormTest, TheOptionsPageRefusesABadScaleFileOrSeparator) {
    // The scale field starts from the map view's scale, printed with two decimals.
    double viewScale = 0;
    ASSERT_EQ(FView->i_GetScale(&viewScale), S_OK);
    TDxfExportForm form(*FAddon);
    // A ticked map is needed before the options page can be reached.
    form.Tree->SetNodeCheckState(form.MapNode("Кадастр"), nsChecked);
    form.NextButton()->click();
    ASSERT_EQ(form.PageIndex(), epOptions);
    EXPECT_EQ(form.FileEdit->text().toStdString(), TDxfExportForm::DefaultFile().string());
    EXPECT_EQ(form.ScaleEdit->text(), QString::asprintf("%.2f", viewScale));
    EXPECT_EQ(form.SeparatorEdit->text(), ".");
    EXPECT_FALSE(form.OemCheck->isChecked());
    EXPECT_TRUE(form.BlocksCheck->isChecked());
    EXPECT_TRUE(form.DataCheck->isChecked());
    EXPECT_EQ(form.FormatEdit->text(), "%m-%l");
    EXPECT_EQ(form.SubstitutionEdit->text().toStdString(), kDxfDefaultSubstitution);
    EXPECT_EQ(form.SubstituteEdit->text(), "_");
    EXPECT_EQ(form.LimitSpin->value(), 31);
    // Data goes with blocks: unticking blocks disables the data box and drops the data from the
    // chosen options; ticking it again enables the box.
    form.BlocksCheck->setChecked(false);
    EXPECT_FALSE(form.DataCheck->isEnabled());
    EXPECT_FALSE(form.ChosenOptions().WithData);
    form.BlocksCheck->setChecked(true);
    EXPECT_TRUE(form.DataCheck->isEnabled());
    Shot(form, "dxf-export-options");

    // A plain file, used below as if it were a folder in a path.
    std::ofstream(FFolder / "taken") << "x";
    const std::string good = (FFolder / "plan.dxf").string();
    // Each row breaks one input and keeps the others valid: a ratio or negative scale, a blank
    // file name, an empty separator, a bare name with no folder, a path under a plain file and a
    // path that is an existing folder.
    const struct {
        const char* Scale;
        std::string File;
        const char* Separator;
        const char* Message;
    } cases[] = {
        {"1:500", good, ".", kDxfBadStylesScale},
        {"-500", good, ".", kDxfBadStylesScale},
        {"500", "  ", ".", kDxfNoFileName},
        {"500", good, "", kDxfNoDecimalSeparator},
        {"500", "plan.dxf", ".", kDxfBadFolder},
        {"500", (FFolder / "taken" / "plan.dxf").string(), ".", kDxfBadFileName},
        {"500", FFolder.string(), ".", kDxfBadFileName},
    };
    for (const auto& c : cases) {
        form.ScaleEdit->setText(c.Scale);
        form.FileEdit->setText(QString::fromStdString(c.File));
        form.SeparatorEdit->setText(c.Separator);
        // One planned answer per case; the size check after the loop shows each click raised
        // exactly one box.
        Messages().Plan(TMsgResult::mrOk);
        form.NextButton()->click();
        EXPECT_EQ(form.PageIndex(), epOptions) << c.Scale << " " << c.File;
        EXPECT_EQ(Texts().back(), c.Message) << c.Scale << " " << c.File;
    }
    EXPECT_EQ(Texts().size(), std::size(cases));
    // The refusals write no file and leave no result.
    EXPECT_FALSE(std::filesystem::exists(good));
    EXPECT_EQ(form.LastResult(), nullptr);

    // The browse dialog is answered with this path, and its request records the caption and filter
    // offered.
    Dialogs().Plan((FFolder / "chosen.dxf").string());
    form.BrowseButton->click();
    ASSERT_EQ(Dialogs().Requests().size(), 1u);
    EXPECT_EQ(Dialogs().Requests()[0].Caption, "Экспорт в файл...");
    EXPECT_EQ(Dialogs().Requests()[0].Text, kDxfExportFilter);
    EXPECT_EQ(form.FileEdit->text().toStdString(), (FFolder / "chosen.dxf").string());
}

TEST_F(DxfExportFormTest, ThePreviewNamesTheSampleLayerAsTheExportWill) {
    TDxfExportForm form(*FAddon);
    // With the default format "%m-%l" the sample map and layer names give this preview.
    EXPECT_EQ(form.PreviewEdit->text(), "Карта-Слой");
    EXPECT_TRUE(form.PreviewEdit->isReadOnly());
    // The rows trace the naming rules: the space in "%l %m" becomes the substitute while the
    // substitution set is kept and stays when it is empty; a limit of 3 keeps the first three
    // characters and 0 keeps all; "%%" comes out as the substitute.
    const struct {
        const char* Format;
        const char* Substitution;
        const char* With;
        int Limit;
        const char* Preview;
    } cases[] = {
        {"%l %m", kDxfDefaultSubstitution, "_", 31, "Слой_Карта"},
        {"%l %m", kDxfDefaultSubstitution, "#", 31, "Слой#Карта"},
        {"%l %m", "", "_", 31, "Слой Карта"},
        {"[%M]", kDxfDefaultSubstitution, "", 31, "Карта"}, // "_" when emptied
        {"%m-%l", kDxfDefaultSubstitution, "_", 3, "Кар"},
        {"%m-%l", kDxfDefaultSubstitution, "_", 0, "Карта-Слой"},
        {"%%", kDxfDefaultSubstitution, "_", 31, "_"},
    };
    for (const auto& c : cases) {
        form.FormatEdit->setText(c.Format);
        form.SubstitutionEdit->setText(c.Substitution);
        form.SubstituteEdit->setText(c.With);
        form.LimitSpin->setValue(c.Limit);
        EXPECT_EQ(form.PreviewEdit->text().toStdString(), c.Preview) << c.Format << " " << c.Limit;
    }
}

// Through the add-on's command: two layers of two maps as blocks with the
// owners as attributes, into a folder made on the way; our import reads the
// drawing back as the same objects with the same values.
TEST_F(DxfExportFormTest, TheCommandWritesBlocksWithAttributesThatTheImportReadsBack) {
    AddPlan();
    // Two levels of folders that do not exist yet, which the run has to make.
    const std::filesystem::path path = FFolder / "out" / "sub" / "plan.dxf";
    // The wizard runs modally, so its steps happen in this callback when the command opens it.
    FModals->Expect([&](QWidget& window) {
        auto& form = dynamic_cast<TDxfExportForm&>(window);
        // The whole Кадастр map with its one layer plus one layer of План: two layers, four
        // objects.
        form.Tree->SetNodeCheckState(form.MapNode("Кадастр"), nsChecked);
        form.Tree->SetNodeCheckState(form.LayerNode("План", "Дороги"), nsChecked);
        form.NextButton()->click();
        ASSERT_EQ(form.PageIndex(), epOptions);
        form.FileEdit->setText(QString::fromStdString(path.string()));
        form.ScaleEdit->setText("500");
        form.NextButton()->click();
        ASSERT_EQ(form.PageIndex(), epProcess);
        ASSERT_NE(form.LastResult(), nullptr);
        EXPECT_EQ(form.LastResult()->Layers, 2);
        EXPECT_EQ(form.LastResult()->Objects, 4);
        EXPECT_EQ(form.LastResult()->Errors, TTexts{});
        EXPECT_EQ(form.CloseButton()->text(), "Закрыть");
        EXPECT_FALSE(form.NextButton()->isEnabled());
        // After the run both bars are full.
        EXPECT_EQ(form.LayerBar->value(), form.LayerBar->maximum());
        EXPECT_EQ(form.ObjectBar->value(), form.ObjectBar->maximum());
        // Once the run is done every step label is enabled and none stays bold.
        for (QLabel* step : form.StepLabels) {
            EXPECT_TRUE(step->isEnabled()) << step->text().toStdString();
            EXPECT_FALSE(step->font().bold()) << step->text().toStdString();
        }
        EXPECT_EQ(form.StepLabels[esBlocks]->text(), "Запись блоков (BLOCKS)");
        Shot(form, "dxf-export-process");
        form.CloseButton()->click();
    });
    // Running through the add-on, so the command's own path opens the form.
    FDxfAddon = std::make_unique<TDxfBridgeAddon>();
    FDxfAddon->Initialize(TM2AddOnManager(FManager));
    FDxfAddon->ExecuteMacro(kServiceDxfExportCommand, 0);
    EXPECT_EQ(FModals->PlansLeft(), 0u);
    EXPECT_EQ(Texts(), TTexts{});
    ASSERT_TRUE(std::filesystem::exists(path));

    // A fresh import session over the same manager reads the written file back.
    TDxfImportSession back(TDxfImportHost::FromManager(*FManager));
    TProgress progress;
    // Four entities, one for each exported object.
    ASSERT_EQ(back.Scan(ReadDxfBatch(path), false, progress), TTexts{});
    EXPECT_EQ(back.File().EntityCount(), 4);
    const TDxfImportResult imported = back.Run(progress);
    ASSERT_EQ(imported.Error, "");
    EXPECT_EQ(imported.Objects, 4);
    std::map<std::string, TKey> layers;
    std::vector<TKey> tables;
    for (const TDxfCreated& c : imported.Created) {
        // Layer names follow the default format map-layer; every created table is collected.
        if (c.Kind == "слой") layers[c.Name] = *ParseId(TIdKind::ikLayer, c.ID);
        if (c.Kind == "таблица") tables.push_back(*ParseId(TIdKind::ikTable, c.ID));
    }
    ASSERT_TRUE(layers.contains("Кадастр-Участки"));
    ASSERT_TRUE(layers.contains("План-Дороги"));
    EXPECT_EQ(Store().LayerObjects(layers["План-Дороги"]).size(), 1u);
    std::set<std::string> owners;
    // Gathers every text value in any row of any created table for the parcels' objects.
    for (const TKey table : tables)
        for (const TKey object : Store().LayerObjects(layers["Кадастр-Участки"]))
            for (const auto& row : Store().ObjectRows(table, object).Rows)
                for (const TSqlValue& value : row)
                    if (const auto* text = std::get_if<std::string>(&value)) owners.insert(*text);
    for (const char* owner : kOwners) // beside the block names the import keeps
        EXPECT_TRUE(owners.contains(owner)) << owner;
}

} // namespace
