/*
 * Drives the MIF export wizard through its public widgets, the way a user would. It ticks tree
 * nodes, clicks buttons, calls GoNext and GoBack, then checks the page index, button states and
 * the form's LastResult. Message boxes and file dialogs do not block: each answer is queued with
 * Messages().Plan or Dialogs().Plan before the action that asks for it, and is used in the order
 * queued. The fixture's Shown() and Requests() record what was asked. Written files are checked by
 * counting their objects with the add-on's own MIF scanner.
 */
#include "Addons/MifBridge/Ui/MifExportForm.h"

#include "AddonLib/Ui/TransformControl.h"
#include "AddonLib/Ui/XTreeView.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Addons/MifBridge/MifAddon.h"
#include "Addons/MifBridge/MifImport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using C = TM2ContourCommand;
using TTexts = std::vector<std::string>;

// The fixture's map "Кадастр": its layer "Участки" with two parcels drawn by
// two simple painters, and a layer "Пункты" with three points, each drawn as a
// symbol at its vertex and labelled by a text painter: six MIF objects.
class MifExportFormTest : public UiTest {
protected:
    // SetUp builds on the base fixture's map, layer FLayer and style FStyle, then adds a second
    // layer with its own style FPoint; a fatal ASSERT here makes GoogleTest skip the test body.
    void SetUp() override {
        UiTest::SetUp();
        const TM2GISDatabase db(FDatabase);
        TM2PainterAttrs simple{};
        simple.Name.Set("Контур");
        simple.PainterType = kptSimple;
        // AddPainter is called twice on the same attrs; only the name changes in between, so both
        // painters are of the simple type.
        db.GetStyle(FStyle).AddPainter(simple);
        simple.Name.Set("Заливка");
        db.GetStyle(FStyle).AddPainter(simple);
        // Both squares go into the base fixture's layer under FStyle.
        AddObject(Square(0, 0, 10));
        AddObject(Square(20, 0, 10));

        TM2LayerAttrs layer{};
        layer.MapID = FMap;
        layer.Name.Set("Пункты");
        FPoints = db.AddLayer(layer);
        TM2StyleAttrs style{};
        style.Name.Set("Пункт");
        style.Flags = ksfDefineGeometry;
        FPoint = db.AddStyle(FPoints, style);
        TM2PainterAttrs symbol{};
        symbol.Name.Set("Знак");
        symbol.PainterType = kptSymbol;
        symbol.Symbol().PaintMethod = kspSingle;
        db.GetStyle(FPoint).AddPainter(symbol);
        TM2PainterAttrs text{};
        text.Name.Set("Подпись");
        text.PainterType = kptText;
        text.Text().Text.Set("П");
        db.GetStyle(FPoint).AddPainter(text);
        // The points lie at x = 5, 15 and 25 (5.0 + 10 * i) on y = 30, each a single MoveTo
        // contour under the FPoint style.
        for (int i = 0; i < 3; ++i) {
            TM2ID id{};
            ASSERT_EQ(FObjects->i_AddObject(
                          FPoints, Shapes({C::MoveTo({5.0 + 10 * i, 30})}, FPoint).Get(), &id),
                      S_OK);
        }
    }

    TGisStore& Store() { return FSession->Store(); }
    // A new database has no active layer, and none can be unset.
    void Activate(const TM2ID& layer) {
        if (!IsNoID(layer)) Store().SetActiveLayer(*ParseId(TIdKind::ikLayer, layer.Get()));
    }
    // Collects the text of every message box shown so far, in order; line breaks are normalized so
    // expectations can be written with "\n".
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& shown : Messages().Shown())
            texts.push_back(NormalizeLineBreaks(shown.Box.Text));
        return texts;
    }
    // Looks up the node by the id's string. Node returns null for an id the tree does not hold, as
    // the raster map check shows.
    TNodeCheckState State(TMifExportForm& form, const TM2ID& id) {
        return form.LayerTree->GetNodeCheckState(form.Node(id.Get()));
    }
    // Keys are either plain ids or painter keys of the form style id + "." + painter index, in the
    // order the painters were added.
    void Tick(TMifExportForm& form, const std::string& key, bool ticked = true) {
        form.LayerTree->SetNodeCheckState(form.Node(key), ticked ? nsChecked : nsUnchecked);
    }
    // The options page with the files going to the test's folder.
    void ToOptions(TMifExportForm& form) {
        form.GoNext();
        ASSERT_EQ(form.PageIndex(), xpOptions);
        // With "%m-%l" the files come out as map-layer names, e.g. "Кадастр-Пункты.mif", which the
        // tests then look for in FFolder.
        form.FileNameEdit->setText(QString::fromStdString((FFolder / "%m-%l").string()));
    }
    // Counts objects by reading the file back with the import side's scanner, not with the writer,
    // so the pair is checked independently.
    std::int64_t MifObjects(const std::filesystem::path& mif) {
        TProgress progress;
        return ScanMifFile({mif, true, false}, progress).ObjectCount;
    }
    // With TERRIM_UI_SHOTS naming a folder, a picture of the page to look at.
    static void Shot(QWidget& form, const char* name) {
        if (const char* folder = std::getenv("TERRIM_UI_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    // Layer and style ids created in SetUp, used as tree keys throughout the tests.
    TM2ID FPoints{}, FPoint{};
};

// Through the add-on's command: the tree holds the four levels, one ticked
// layer goes through the pages and comes out as a MIF/MID pair that our own
// scan reads back with every object.
TEST_F(MifExportFormTest, TheCommandExportsATickedLayerThatReadsBack) {
    TMifAddon addon;
    addon.Initialize(TM2AddOnManager(FManager));
    TM2MacroAttrsList list;
    addon.GetMacroList(list);
    // The add-on offers two macros; export is the second, at index 1.
    ASSERT_EQ(list.Count(), 2);
    const TM2MacroAttrs command = list.Items(1);
    EXPECT_EQ(command.Command, kExportMifCommand);
    EXPECT_EQ(command.Name.Get(), "ExportMif");
    EXPECT_EQ(command.Hint.Get(), "Экспорт Mif-файла");
    EXPECT_EQ(command.MenuPath.Get(), "&Сервис\\&Экспорт\\Mif/Mid...");

    const std::filesystem::path mif = FFolder / "Кадастр-Пункты.mif";
    bool ran = false;
    // The callback runs when the add-on shows the wizard modally; ran records that it was actually
    // reached.
    FModals->Expect([&](QWidget& window) {
        auto& form = dynamic_cast<TMifExportForm&>(window);
        ran = true;
        EXPECT_EQ(form.windowTitle(), "Экспорт MIF/MID");
        EXPECT_EQ(form.PageIndex(), xpLayers);
        EXPECT_FALSE(form.BackButton()->isEnabled());
        EXPECT_EQ(form.NextButton()->text(), "Далее >");
        EXPECT_EQ(form.CloseButton()->text(), "Отмена");
        EXPECT_TRUE(form.SelectionButtons[0]->isChecked());
        EXPECT_FALSE(form.OnlyEnclosedChbx->isEnabled());
        const TXTreeNode* map = form.Node(FMap.Get());
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->text(0), "Кадастр");
        ASSERT_EQ(map->childCount(), 2);
        EXPECT_EQ(map->Child(1)->text(0), "Пункты");
        EXPECT_EQ(map->Child(1)->Child(0)->text(0), "Пункт");
        // The style's children follow painter order: Child(0) is the symbol painter, Child(1) the
        // text painter.
        EXPECT_EQ(map->Child(1)->Child(0)->Child(1)->text(0), "Подпись(Текстовый:П)");
        EXPECT_EQ(form.Node(FPoint.Get() + ".0")->text(0), "Знак(Символьный:в вершинах)");
        Shot(form, "mif-export-layers");

        Tick(form, FPoints.Get());
        // Ticking one of the map's two layers leaves the map node partly ticked.
        EXPECT_EQ(form.LayerTree->GetNodeCheckState(form.Node(FMap.Get())), nsIndeterminate);
        ToOptions(form);
        EXPECT_EQ(form.NextButton()->text(), "Далее >");
        EXPECT_TRUE(form.BackButton()->isEnabled());
        Shot(form, "mif-export-options");
        form.GoNext();
        ASSERT_EQ(form.PageIndex(), xpTransform);
        EXPECT_EQ(form.NextButton()->text(), "Готово");
        Shot(form, "mif-export-transform");
        // Queued for the save-scheme question that finishing the export asks.
        Messages().Plan(TMsgResult::mrNo);
        form.GoNext();
        ASSERT_EQ(form.PageIndex(), xpProcess);
        ASSERT_NE(form.LastResult(), nullptr);
        EXPECT_EQ(form.LastResult()->Failure, "");
        ASSERT_EQ(form.LastResult()->Pairs.size(), 1u);
        EXPECT_EQ(form.LastResult()->Pairs[0].Mif, mif);
        // HostObjects counts the three points in the database, while the MIF later holds six
        // objects, one per drawn painter.
        EXPECT_EQ(form.LastResult()->Pairs[0].HostObjects, 3);
        EXPECT_EQ(form.ErrorList->count(), 0);
        EXPECT_EQ(form.CloseButton()->text(), "Закрыть");
        EXPECT_FALSE(form.NextButton()->isEnabled());
        EXPECT_TRUE(form.BackButton()->isEnabled());
        // Both progress bars read 0 once the run is over.
        EXPECT_EQ(form.LayersBar->value(), 0);
        EXPECT_EQ(form.ObjectsBar->value(), 0);
        Shot(form, "mif-export-process");
        form.CloseButton()->click();
    });
    addon.ExecuteMacro(kExportMifCommand, 0);
    addon.Uninitialize();
    ASSERT_TRUE(ran);
    // No queued modal is left unused, so the wizard was the only window shown.
    EXPECT_EQ(FModals->PlansLeft(), 0u);

    ASSERT_EQ(Messages().Shown().size(), 1u);
    EXPECT_EQ(Messages().Shown()[0].Box.Caption, "Экспорт mif/mif");
    EXPECT_EQ(Texts(), TTexts{"Экспорт завершен\nСохранить схему экспорта?"});
    EXPECT_EQ(Messages().Shown()[0].Box.Buttons, TMsgButtons::mbYesNo);
    EXPECT_EQ(MifObjects(mif), 6);
    EXPECT_TRUE(std::filesystem::exists(FFolder / "Кадастр-Пункты.mid"));
    EXPECT_FALSE(std::filesystem::exists(FFolder / "Кадастр-Участки.mif"));
}

// Each selection method and tick that cannot go on is named and keeps the
// page; the selected objects' method ticks the active layer when chosen.
TEST_F(MifExportFormTest, TheLayersPageWantsWhatTheMethodNeeds) {
    TM2MapAttrs raster{};
    raster.AreaID = FArea;
    raster.Name.Set("Снимок");
    raster.MapType = kmtRaster;
    const TM2GISDatabase db(FDatabase);
    const TM2ID rasterMap = db.AddMap(raster);
    TM2MapProject(FProject).AddMap(rasterMap);
    TM2LayerAttrs layer{};
    layer.MapID = rasterMap;
    layer.Name.Set("Растр");
    const TM2ID rasterLayer = db.AddLayer(layer);

    TMifExportForm form(*FAddon);
    EXPECT_EQ(form.Node(rasterMap.Get()), nullptr); // raster maps are not exported
    // Method indices 0 to 3 are clicked in turn; the only-enclosed box is usable only with methods
    // 1 and 3.
    for (int method = 0; method < 4; ++method) {
        form.SelectionButtons[method]->click();
        EXPECT_EQ(form.OnlyEnclosedChbx->isEnabled(), method == 1 || method == 3) << method;
    }
    form.TickAllButton->click();
    EXPECT_EQ(State(form, FMap), nsChecked);
    EXPECT_EQ(form.LayerTree->GetNodeCheckState(form.Node(FPoint.Get() + ".1")), nsChecked);
    form.UntickAllButton->click();
    EXPECT_EQ(State(form, FMap), nsUnchecked);

    const struct {
        TMifSelection Method;
        TM2ID Active;
        bool UntickAfterChoice;
        std::string Message; // empty: the page is left
    } cases[] = {
        {TMifSelection::msSelected, kNoID, false, kMifNoActiveLayer},
        {TMifSelection::msAll, FPoints, false, kMifNoLayerTicked},
        {TMifSelection::msSelected, rasterLayer, false,
         std::string(kMifNoActiveLayerNode) + " \"Растр\""},
        {TMifSelection::msSelected, FPoints, true,
         std::string(kMifActiveLayerUnticked) + " \"Пункты\"."},
        {TMifSelection::msSelected, FPoints, false, ""},
    };
    // Each case starts from a clean state: the layers page, nothing ticked, and the case's active
    // layer set before the method is chosen.
    for (const auto& c : cases) {
        form.ShowPage(xpLayers);
        form.UntickAllButton->click();
        Activate(c.Active);
        // Choosing method 0 first makes the next click a real change of method, even when two
        // cases in a row use the same one, so the form reacts to the choice each time.
        form.SelectionButtons[0]->click();
        form.SelectionButtons[int(c.Method)]->click();
        if (c.Method == TMifSelection::msSelected && !IsNoID(c.Active) && c.Active == FPoints) {
            EXPECT_EQ(State(form, FPoints), nsChecked);
        }
        if (c.UntickAfterChoice) Tick(form, FPoints.Get(), false);
        const std::size_t shown = Messages().Shown().size();
        // One OK is queued only when a refusal is expected, for the message box that names it.
        if (!c.Message.empty()) Messages().Plan(TMsgResult::mrOk);
        form.GoNext();
        EXPECT_EQ(form.PageIndex(), c.Message.empty() ? xpOptions : xpLayers) << c.Message;
        // Each refusal shows exactly one message; a pass shows none.
        ASSERT_EQ(Messages().Shown().size(), shown + (c.Message.empty() ? 0 : 1)) << c.Message;
        if (!c.Message.empty()) {
            EXPECT_EQ(Texts().back(), c.Message);
        }
    }
    // A ticked painter alone is a fully ticked node: enough for the other methods.
    form.ShowPage(xpLayers);
    form.UntickAllButton->click();
    form.SelectionButtons[0]->click();
    Tick(form, FStyle.Get() + ".0");
    form.GoNext();
    EXPECT_EQ(form.PageIndex(), xpOptions);
}

// The defaults, the sample name, and every value the export cannot take.
TEST_F(MifExportFormTest, TheOptionsPageRefusesEachValueItCannotUse) {
    TMifExportForm form(*FAddon);
    Tick(form, FMap.Get());
    form.GoNext();
    ASSERT_EQ(form.PageIndex(), xpOptions);
    // The default format puts the files in the system temp folder under the map-layer pattern.
    const std::string format = (std::filesystem::temp_directory_path() / "%m-%l").string();
    EXPECT_EQ(form.FileNameEdit->text().toStdString(), format);
    EXPECT_EQ(form.FileNameSampleEdit->text().toStdString(),
              (std::filesystem::temp_directory_path() / "Карта-Слой.mif").string());
    EXPECT_EQ(form.FileSubstSrcEdit->text().toStdString(), kMifFileSubstitution);
    EXPECT_EQ(form.FieldSubstSrcEdit->text().toStdString(), kMifFieldSubstitution);
    EXPECT_EQ(form.FileSubstDstEdit->text(), "_");
    EXPECT_EQ(form.FileNameLimitEdit->text(), "0");
    EXPECT_EQ(form.FieldNameLimitEdit->text(), "31");
    EXPECT_EQ(form.DateFormatEdit->text(), "yyyymmdd");
    EXPECT_EQ(form.RefFieldSizeEdit->value(), 100);
    EXPECT_EQ(form.ApproxFaultEdit->text(), "0.2");
    // The expected default of each check box, paired with it so a failure names the box by its
    // text.
    const std::pair<QCheckBox*, bool> boxes[] = {
        {form.FileOverwritePromptChkBox, true},   {form.UseFieldCaptionChbx, false},
        {form.ResolveRefFieldCheckBox, true},     {form.ExportStylesNamesChbx, false},
        {form.ExportOnlyFirstPainterChbx, false}, {form.ExportTextCheckBox, true},
        {form.DontCreateEmptyFileChbx, true},     {form.DontWarningCheckBox, true}};
    for (const auto& [box, on] : boxes)
        EXPECT_EQ(box->isChecked(), on) << box->text().toStdString();
    // The reference field size can be edited only while reference fields are resolved.
    form.ResolveRefFieldCheckBox->setChecked(false);
    EXPECT_FALSE(form.RefFieldSizeEdit->isEnabled());
    form.ResolveRefFieldCheckBox->setChecked(true);
    EXPECT_TRUE(form.RefFieldSizeEdit->isEnabled());
    form.FileNameEdit->setText("/x/[%l] %m");
    EXPECT_EQ(form.FileNameSampleEdit->text().toStdString(), "/x/[Слой] Карта.mif");

    const struct {
        const char* Format;
        const char* FileLimit;
        const char* FieldLimit;
        const char* Tolerance;
        const char* Message;
    } cases[] = {
        {"  ", "0", "31", "0.2", kMifNoFileNameFormat},
        {"%l", "", "31", "0.2", kMifBadFileNameLimit},
        {"%l", "-1", "31", "0.2", kMifBadFileNameLimit},
        {"%l", "1.5", "31", "0.2", kMifBadFileNameLimit},
        {"%l", "0", "abc", "0.2", kMifBadFieldNameLimit},
        {"%l", "0", "-3", "0.2", kMifBadFieldNameLimit},
        {"%l", "0", "31", "1e-10", kMifBadArcTolerance},
        {"%l", "0", "31", "-1", kMifBadArcTolerance},
        {"%l", "0", "31", "x", kMifBadArcTolerance},
    };
    // Each case changes one value from the good ones ("%l", "0", "31", "0.2"). Limits must be
    // whole and not negative, and the tolerance must be a number that is neither negative nor as
    // small as 1e-10. A blank format is refused too.
    for (const auto& c : cases) {
        form.FileNameEdit->setText(c.Format);
        form.FileNameLimitEdit->setText(c.FileLimit);
        form.FieldNameLimitEdit->setText(c.FieldLimit);
        form.ApproxFaultEdit->setText(c.Tolerance);
        Messages().Plan(TMsgResult::mrOk);
        form.GoNext();
        EXPECT_EQ(form.PageIndex(), xpOptions) << c.Message;
        EXPECT_EQ(Texts().back(), c.Message);
    }
    // Exactly one message per refused case, so no case showed two and none passed.
    EXPECT_EQ(Messages().Shown().size(), std::size(cases));
    // A comma reads as a decimal point, and a limit of 0 is no limit.
    form.FileNameEdit->setText("%l");
    form.FileNameLimitEdit->setText("0");
    form.FieldNameLimitEdit->setText("12");
    form.ApproxFaultEdit->setText("0,05");
    form.GoNext();
    EXPECT_EQ(form.PageIndex(), xpTransform);
    const TMifExportOptions options = form.ChosenOptions();
    // "0,05" is taken as 0.05, and the field limit of 12 reaches the writer options unchanged.
    EXPECT_EQ(options.Writer.ArcTolerance, 0.05);
    EXPECT_EQ(options.Writer.FieldNameLimit, 12);

    // "Обзор" keeps the format's file part under the chosen folder.
    form.ShowPage(xpOptions);
    form.FileNameEdit->setText("/old/%m-%l");
    Dialogs().Plan("/new/folder");
    form.BrowseButton->click();
    ASSERT_EQ(Dialogs().Requests().size(), 1u);
    EXPECT_EQ(Dialogs().Requests()[0].Caption, kMifFolderCaption);
    // The folder dialog opens at "/old", the folder part of the current format; only that part is
    // then replaced.
    EXPECT_EQ(Dialogs().Requests()[0].Text, "/old");
    EXPECT_EQ(form.FileNameEdit->text(), "/new/folder/%m-%l");
}

// A scheme keeps the ticks (a whole layer, a single painter), the method and
// the options; loaded into a fresh wizard it gives them back.
TEST_F(MifExportFormTest, ASavedSchemeLoadsBackTicksAndOptions) {
    const std::string path = (FFolder / "scheme.xml").string();
    {
        TMifExportForm form(*FAddon);
        Tick(form, FPoints.Get());
        Tick(form, FStyle.Get() + ".0");
        // Method index 1 is what comes back as msInView after loading.
        form.SelectionButtons[1]->click();
        form.OnlyEnclosedChbx->setChecked(false);
        form.GoNext();
        form.FileNameLimitEdit->setText("12");
        form.ExportTextCheckBox->setChecked(false);
        // A translation by (100, 200) on the transform page; after loading it saves as "<T(100
        // 200)>".
        form.Transform->Data().Add(std::make_unique<TTransformTranslationItem>(100, 200));
        form.GoNext();
        ASSERT_EQ(form.PageIndex(), xpTransform);
        Dialogs().Plan(path);
        form.SaveSchemeButton->click();
        ASSERT_EQ(Dialogs().Requests().size(), 1u);
        EXPECT_EQ(Dialogs().Requests()[0].Kind, TDialogKind::dkSaveFile);
        EXPECT_EQ(Dialogs().Requests()[0].Caption, "Сохранение схемы");
        EXPECT_EQ(Dialogs().Requests()[0].Text, kMifSchemeFilter);
    }
    ASSERT_TRUE(std::filesystem::exists(path));

    TMifExportForm form(*FAddon);
    Tick(form, FMap.Get()); // loading unticks what it does not name
    Dialogs().Plan(path);
    form.LoadSchemeButton->click();
    ASSERT_EQ(Dialogs().Requests().size(), 2u);
    EXPECT_EQ(Dialogs().Requests()[1].Kind, TDialogKind::dkOpenFile);
    EXPECT_EQ(Dialogs().Requests()[1].Caption, "Открытие схемы");
    EXPECT_EQ(State(form, FPoints), nsChecked);
    // Only painter ".0" of FStyle was ticked, so its layer comes back partly ticked.
    EXPECT_EQ(State(form, FLayer), nsIndeterminate);
    EXPECT_EQ(form.LayerTree->GetNodeCheckState(form.Node(FStyle.Get() + ".0")), nsChecked);
    EXPECT_EQ(form.Selection(), TMifSelection::msInView);
    EXPECT_FALSE(form.OnlyEnclosedChbx->isChecked());
    EXPECT_EQ(form.FileNameLimitEdit->text(), "12");
    EXPECT_FALSE(form.ExportTextCheckBox->isChecked());
    EXPECT_TRUE(form.DontCreateEmptyFileChbx->isChecked());
    std::ostringstream chain;
    form.Transform->SaveToStream(chain);
    EXPECT_EQ(chain.str(), "<T(100 200)>");

    // Not a scheme: named, and nothing changes.
    const std::string other = (FFolder / "other.xml").string();
    // A well-formed XML file with some other root signature, used to show that loading checks what
    // kind of file it reads.
    std::ofstream(other) << "<root signature=\"other\"/>";
    Dialogs().Plan(other);
    Messages().Plan(TMsgResult::mrOk);
    form.LoadSchemeButton->click();
    EXPECT_EQ(Texts(), TTexts{"Файл \"" + other + "\" не является схемой экспорта"});
    EXPECT_EQ(State(form, FPoints), nsChecked);
}

// A file in the way: "No" asks for another name, under which the pair is
// written; the file in the way stays as it was.
TEST_F(MifExportFormTest, AnExistingFileIsKeptWhenTheUserGivesAnotherName) {
    // A file with the name the export would use, holding "mine", so the overwrite question is
    // asked.
    std::ofstream(FFolder / "Кадастр-Пункты.mif") << "mine";
    TMifExportForm form(*FAddon);
    Tick(form, FPoints.Get());
    ToOptions(form);
    form.GoNext();
    // The three answers are used in order: no overwrite, the new name "Другое", then no saved
    // scheme.
    Messages().Plan(TMsgResult::mrNo); // the file exists: overwrite?
    Dialogs().Plan("Другое");
    Messages().Plan(TMsgResult::mrNo); // save the scheme?
    form.GoNext();
    ASSERT_EQ(form.PageIndex(), xpProcess);
    ASSERT_EQ(Messages().Shown().size(), 2u);
    const TMessageBox& question = Messages().Shown()[0].Box;
    // The question names the file without its extension.
    EXPECT_EQ(question.Text, "Файл \"Кадастр-Пункты\" уже существует. Перезаписать его?");
    EXPECT_EQ(question.Buttons, TMsgButtons::mbYesNo);
    EXPECT_EQ(question.Icon, TMsgIcon::miQuestion);
    ASSERT_EQ(Dialogs().Requests().size(), 1u);
    EXPECT_EQ(Dialogs().Requests()[0].Kind, TDialogKind::dkInput);
    EXPECT_EQ(Dialogs().Requests()[0].Caption, "Файл уже существует");
    EXPECT_EQ(Dialogs().Requests()[0].Text, "Введите новое имя файла");
    // The new name is used within the chosen folder, and the pair written there holds all six
    // objects.
    EXPECT_EQ(MifObjects(FFolder / "Другое.mif"), 6);
    std::ifstream kept(FFolder / "Кадастр-Пункты.mif");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");

    // Cancelling the new name ends the run with its message, and no question.
    form.GoBack();
    Messages().Plan(TMsgResult::mrNo);
    Dialogs().Plan(std::nullopt);
    Messages().Plan(TMsgResult::mrOk);
    form.GoNext();
    EXPECT_EQ(Texts().back(), "Пользователь прервал экспорт");
    // Two messages from the first run, plus the overwrite question and the interruption message;
    // the save-scheme question is not asked.
    EXPECT_EQ(Messages().Shown().size(), 4u);
}

// While the export runs, the close button reads "Прервать" and stops it at
// the next object, silently; the wizard then offers "Закрыть" and "Назад".
TEST_F(MifExportFormTest, TheCloseButtonStopsARunningExport) {
    TMifExportForm form(*FAddon);
    Tick(form, FMap.Get());
    ToOptions(form);
    form.GoNext();
    std::string during;
    bool backDuring = true, nextDuring = true;
    // A zero-delay timer fires only once the event loop runs. Here that happens inside the export
    // started by the next GoNext, so the lambda sees the buttons mid-run and then presses the
    // close button.
    QTimer::singleShot(0, &form, [&] {
        during = form.CloseButton()->text().toStdString();
        backDuring = form.BackButton()->isEnabled();
        nextDuring = form.NextButton()->isEnabled();
        form.CloseButton()->click();
    });
    form.GoNext();
    ASSERT_EQ(form.PageIndex(), xpProcess);
    EXPECT_EQ(during, "Прервать");
    EXPECT_FALSE(backDuring);
    EXPECT_FALSE(nextDuring);
    ASSERT_NE(form.LastResult(), nullptr);
    EXPECT_TRUE(form.LastResult()->Stopped);
    // Stopped at the next object, the run has written at most one pair.
    EXPECT_LE(form.LastResult()->Pairs.size(), 1u);
    // Stopping shows no message at all, not even the save-scheme question.
    EXPECT_EQ(Texts(), TTexts{});
    EXPECT_EQ(form.CloseButton()->text(), "Закрыть");
    EXPECT_TRUE(form.BackButton()->isEnabled());
    EXPECT_FALSE(form.NextButton()->isEnabled());

    // A failure of the selection is shown, and the question is not asked.
    form.GoBack();
    ASSERT_EQ(form.PageIndex(), xpTransform);
    // Method index 3 needs selected objects, and the session has none selected.
    form.SelectionButtons[3]->click();
    Messages().Plan(TMsgResult::mrOk);
    form.GoNext();
    EXPECT_EQ(Texts(), TTexts{"Нет выделенных объектов"});
    // The failure text is also kept in the result, next to the message that showed it.
    EXPECT_EQ(form.LastResult()->Failure, "Нет выделенных объектов");
}

} // namespace
