/*
 * Drives the shapefile import dialog as a user would and checks what it shows and what reaches the
 * store. Each step that raises a message box, file dialog or modal window gets its answer planned
 * first through Messages(), Dialogs() or FModals, because those calls run inside the click or
 * GoNext. Shapefiles are written with the fixture helpers into a fresh folder for each test.
 * Results are checked in the page index, the labels and bars, the memo, LastResult(), and the
 * objects and table rows of the fixture's layer. A derived fixture empties the styles so the new
 * map, layer and style path can be tested.
 */
#include "Addons/ShapeLoader/Ui/ShapeFileForm.h"

#include "AddonLib/Ui/SelectInTreeView.h"
#include "AddonLib/Ui/TransformControl.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Addons/ShapeLoader/ShapeAddon.h"
#include "Addons/ShapeLoader/tests/ShapeFixtures.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <shapefil.h>

#include <cstdlib>
#include <sstream>

namespace {

// The fixture's map "Кадастр" with layer "Участки" and style "Граница"; the
// project's territory a square of 1000 from the origin.
class ShapeFileFormTest : public UiTest {
protected:
    // Each test starts with a territory of 0..1000, so Roads' bounds (10..200, 10..100) fit unless
    // a test narrows it first.
    void SetUp() override {
        UiTest::SetUp();
        FFiles = TestFolder();
        SetTerritory({0, 0, 1000, 1000});
    }
    // Removes the folder with every file the test wrote, after the base fixture's teardown.
    void TearDown() override {
        UiTest::TearDown();
        std::filesystem::remove_all(FFiles);
    }

    TGisStore& Store() { return FSession->Store(); }
    // An id that does not parse gives key 0 instead of an exception, so a lookup then finds
    // nothing.
    TKey Key(TIdKind kind, const TM2ID& id) { return ParseId(kind, id.Get()).value_or(0); }
    void SetTerritory(const TBounds& bounds) {
        Store().SetAreaBounds(Key(TIdKind::ikArea, FArea), bounds);
    }
    // The import into style "Граница" lands in this layer, so its objects are what a run stored.
    std::vector<TKey> Objects() { return Store().LayerObjects(Key(TIdKind::ikLayer, FLayer)); }

    // Two roads with a null record between them; the names in 1251.
    std::filesystem::path Roads() {
        // The middle record has type 0, a null shape. The count label then reads 3 while only 2
        // objects are stored, and the memo gets that record's message.
        const std::filesystem::path shp = FFiles / "roads.shp";
        WriteShapes(shp, SHPT_ARC,
                    {{SHPT_ARC, {{{10, 10}, {20, 30}}, {{40, 40}, {50, 40}}}},
                     {0, {}},
                     {SHPT_ARC, {{{100, 100}, {200, 100}}}}});
        // The code page is named only by the language driver, so the names reach the store through
        // the reader's driver case.
        WriteTable(shp, {{"NAME", 'C', 20}, {"LANES", 'N', 3}},
                   {{"\xC4\xEE\xF0\xEE\xE3\xE0", "2"}, {"x", "1"}, {"\xD2\xF0\xE0\xEA\xF2", "4"}},
                   "LDID/201");
        return shp;
    }

    // Picks the style "Граница" in the picker the next modal window is.
    void PlanStylePick() {
        // The check runs once the modal picker opens; if no item is named "Граница" the current
        // item is left as it was before OK.
        FModals->Expect([](QWidget& window) {
            auto& picker = dynamic_cast<TProjectTreeForm&>(window);
            EXPECT_EQ(picker.windowTitle(), "Выберите стиль");
            for (QTreeWidgetItemIterator it(picker.ProjectTree()); *it; ++it)
                if ((*it)->text(0) == "Граница") picker.ProjectTree()->setCurrentItem(*it);
            picker.OkButton()->click();
        });
    }

    // The file chosen, its territory accepted and the style picked: the
    // second page, ready for "Готово".
    void PrepareImport(TShapeFileForm& form, const std::filesystem::path& shp) {
        // The file dialog's answer must be planned before the click, because Browse opens it
        // synchronously. The first GoNext asks nothing because each file used here lies inside the
        // territory.
        Dialogs().Plan(shp.string());
        form.BrowseButton()->click();
        form.GoNext();
        PlanStylePick();
        form.StyleButton()->click();
        ASSERT_EQ(form.PageIndex(), spOptions);
    }

    // With TERRIM_UI_SHOTS naming a folder, a picture of the page to look at.
    static void Shot(TShapeFileForm& form, const char* name) {
        // Without the variable no picture is taken, so the shots never affect a run.
        if (const char* folder = std::getenv("TERRIM_UI_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    // The texts of every message box shown so far, in the order they appeared.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& shown : Messages().Shown())
            texts.push_back(shown.Box.Text);
        return texts;
    }

    std::filesystem::path FFiles;
};

TEST_F(ShapeFileFormTest, AFileGoesThroughTheThreePagesIntoTheChosenStyle) {
    const std::filesystem::path shp = Roads();
    TShapeFileForm form(*FAddon);
    form.resize(560, 420);
    EXPECT_EQ(form.windowTitle(), "Импорт Shape-файла");
    EXPECT_EQ(form.CloseButton()->text(), "Закрыть");
    EXPECT_FALSE(form.BackButton()->isEnabled());

    // With no file chosen, "Далее >" shows one message and the dialog stays on the first page.
    Messages().Plan(TMsgResult::mrOk); // "Задайте имя файла"
    form.GoNext();
    EXPECT_EQ(form.PageIndex(), spFile);

    Dialogs().Plan(shp.string());
    form.BrowseButton()->click();
    ASSERT_EQ(Dialogs().Requests().size(), 1u);
    EXPECT_EQ(Dialogs().Requests()[0].Caption, "Выбор Shape-файла");
    EXPECT_EQ(Dialogs().Requests()[0].Text, "Shape-файлы (*.shp)|*.shp");
    EXPECT_EQ(form.FileEdit()->text().toStdString(), shp.string());
    // The size label is the file's byte count followed by " байт".
    EXPECT_EQ(form.SizeLabel()->text().toStdString(),
              std::to_string(std::filesystem::file_size(shp)) + " байт");
    EXPECT_EQ(form.CountLabel()->text(), "3");
    EXPECT_EQ(form.TypeLabel()->text(), "Линейные");
    EXPECT_EQ(form.FieldsLabel()->text(), "2");
    // One line per bound, with a tab between the name and the value.
    EXPECT_EQ(form.BoundsLabel()->text(), "XMin\t10\nXMax\t200\nYMin\t10\nYMax\t100");
    Shot(form, "shape-page1");

    form.GoNext(); // inside the territory: no question
    ASSERT_EQ(form.PageIndex(), spOptions);
    EXPECT_TRUE(form.BackButton()->isEnabled());
    EXPECT_EQ(form.NextButton()->text(), "Готово");
    EXPECT_TRUE(form.ShowRecordsCheck()->isChecked());
    EXPECT_TRUE(form.ChosenStyleRadio()->isChecked());
    // "Chosen style" is checked by default but no style is picked yet, so "Готово" is refused with
    // a message.
    Messages().Plan(TMsgResult::mrOk); // "Задайте стиль..."
    form.GoNext();
    EXPECT_EQ(form.PageIndex(), spOptions);
    PlanStylePick();
    form.StyleButton()->click();
    EXPECT_EQ(form.StyleButton()->text(), "Импортировать в Граница");
    // The chain shifts every point by 1000 in X and 2000 in Y. The first road's X1 of 10 becomes
    // 1010, and the second road's Y2 of 100 becomes 2100.
    std::istringstream chain("<T(1000 2000)>");
    form.Transform()->LoadFromStream(chain);
    Shot(form, "shape-page2");

    // The third page while the import runs: its bars, "Прервать", no way back.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.PageIndex(), spImport);
        EXPECT_EQ(form.CloseButton()->text(), "Прервать");
        EXPECT_FALSE(form.BackButton()->isEnabled());
        EXPECT_FALSE(form.NextButton()->isEnabled());
        // Both maxima are 3: the record count, and ReadingPhaseMaximum(3, 0) for the first batch.
        EXPECT_EQ(form.OverallBar()->maximum(), 3);
        EXPECT_EQ(form.PhaseBar()->maximum(), 3);
        EXPECT_EQ(form.PhaseLabel()->text(), "Считываются объекты");
        Shot(form, "shape-page3");
    });
    Messages().Plan(TMsgResult::mrOk); // "Импорт завершен"
    form.GoNext();

    EXPECT_EQ(Texts(), (std::vector<std::string>{"Задайте имя файла",
                                                 "Задайте стиль, в который будет производится "
                                                 "импорт",
                                                 "Импорт завершен"}));
    EXPECT_EQ(form.PageIndex(), spFile);
    EXPECT_EQ(form.CloseButton()->text(), "Закрыть");
    // The count label keeps "3 из 3" after the run, while both bars are reset to 0 on the way back
    // to the first page.
    EXPECT_EQ(form.ProgressCountLabel()->text(), "3 из 3");
    EXPECT_EQ(form.OverallBar()->value(), 0);
    EXPECT_EQ(form.PhaseBar()->value(), 0);
    // The null record's message is the memo's only line because ShowRecords stayed checked.
    EXPECT_EQ(form.Memo()->toPlainText().toStdString(), "Объект №2 длиной 0байт - пустая запись");

    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(Store().ObjectBounds(objects[0])->X1, 1010);
    EXPECT_EQ(Store().ObjectBounds(objects[1])->Y2, 2100);
    // The semantic table is looked up by the id the run reports, not by a fixture name.
    const TKey table = Key(TIdKind::ikTable, form.LastResult()->TableID);
    const TSemRows first = Store().ObjectRows(table, objects[0]);
    const TSemRows second = Store().ObjectRows(table, objects[1]);
    ASSERT_EQ(first.Rows.size(), 1u);
    ASSERT_EQ(second.Rows.size(), 1u);
    EXPECT_EQ(first.Rows[0][0], TSqlValue(std::string("Дорога")));
    EXPECT_EQ(second.Rows[0][0], TSqlValue(std::string("Тракт")));
    // LANES, a numeric field of 3 digits, comes back as an integer.
    EXPECT_EQ(second.Rows[0][1], TSqlValue(std::int64_t{4}));
}

TEST_F(ShapeFileFormTest, AFileOutsideTheTerritoryGoesOnOnlyWhenTheUserSaysYes) {
    const std::filesystem::path shp = Roads();
    // XMax 200 lies beyond 150, so leaving the first page asks a yes/no question; "No" keeps the
    // page and "Yes" moves on.
    SetTerritory({0, 0, 150, 150});
    TShapeFileForm form(*FAddon);
    Dialogs().Plan(shp.string());
    form.BrowseButton()->click();
    Messages().Plan(TMsgResult::mrNo);
    form.GoNext();
    EXPECT_EQ(form.PageIndex(), spFile);
    Messages().Plan(TMsgResult::mrYes);
    form.GoNext();
    EXPECT_EQ(form.PageIndex(), spOptions);
    // Both questions count: one message for each GoNext.
    ASSERT_EQ(Messages().Shown().size(), 2u);
    EXPECT_EQ(Messages().Shown()[0].Box.Caption, "Внимание");
    EXPECT_EQ(NormalizeLineBreaks(Messages().Shown()[0].Box.Text),
              "Объекты из файла не умещаются в территорию проекта\nПродолжить?");
    EXPECT_EQ(Messages().Shown()[0].Box.Buttons, TMsgButtons::mbYesNo);
}

TEST_F(ShapeFileFormTest, AFileThatCannotBeOpenedIsReportedAndLeavesNoFile) {
    const std::filesystem::path shp = Roads();
    // Overwriting the big-endian file code makes the reader throw. The form reports that error and
    // clears the edit and the labels.
    PatchBigEndian(shp, 0, 1234);
    TShapeFileForm form(*FAddon);
    Dialogs().Plan(shp.string());
    Messages().Plan(TMsgResult::mrOk);
    form.BrowseButton()->click();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Неизвестный код файла"});
    EXPECT_EQ(form.File(), nullptr);
    EXPECT_TRUE(form.FileEdit()->text().isEmpty());
    EXPECT_TRUE(form.CountLabel()->text().isEmpty());
}

// "Прервать" stops the reading after the current record; every object made
// keeps its row.
TEST_F(ShapeFileFormTest, StoppingKeepsTheRowsOfTheObjectsMade) {
    const std::filesystem::path shp = FFiles / "points.shp";
    std::vector<TShapeSpec> points;
    std::vector<std::vector<std::string>> rows;
    // 1200 points on a 100 by 12 grid, each row holding its own index, so a stored object's row
    // can be matched to its record.
    for (int i = 0; i < 1200; ++i) {
        points.push_back({SHPT_POINT, {{{double(i % 100), double(i / 100)}}}});
        rows.push_back({std::to_string(i)});
    }
    WriteShapes(shp, SHPT_POINT, points);
    WriteTable(shp, {{"NUM", 'N', 6}}, rows);
    TShapeFileForm form(*FAddon);
    PrepareImport(form, shp);
    QTimer::singleShot(0, &form, [&] {
        // Overall maximum 1200 is the record count; the phase maximum 500 is the first batch.
        EXPECT_EQ(form.OverallBar()->maximum(), 1200);
        EXPECT_EQ(form.PhaseBar()->maximum(), 500);
        // While the import runs, the close button acts as "Прервать".
        form.CloseButton()->click();
    });
    Messages().Plan(TMsgResult::mrOk);
    form.GoNext();

    ASSERT_NE(form.LastResult(), nullptr);
    EXPECT_TRUE(form.LastResult()->Stopped);
    const std::vector<TKey> objects = Objects();
    ASSERT_GE(objects.size(), 1u);
    ASSERT_LT(objects.size(), 1200u);
    // Objects equal records read: each record read before the stop gave an object.
    EXPECT_EQ(std::int64_t(objects.size()), form.LastResult()->RecordsRead);
    const TKey table = Key(TIdKind::ikTable, form.LastResult()->TableID);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const TSemRows row = Store().ObjectRows(table, objects[i]);
        ASSERT_EQ(row.Rows.size(), 1u) << i;
        // The row of the i-th object holds i, so objects and rows stay paired in record order
        // after a stop.
        EXPECT_EQ(row.Rows[0][0], TSqlValue(std::int64_t(i)));
    }
    EXPECT_EQ(form.PageIndex(), spFile);
}

// A second import of the same file: the host refuses its table, the error is
// shown and the dialog is back on the first page.
TEST_F(ShapeFileFormTest, AHostErrorIsShownAndTheDialogReturnsToTheFirstPage) {
    const std::filesystem::path shp = Roads();
    TShapeFileForm form(*FAddon);
    PrepareImport(form, shp);
    Messages().Plan(TMsgResult::mrOk);
    // The first import completes and shows its message. This GoNext then goes from the first page
    // to the options, with the file and style still chosen.
    form.GoNext();
    form.GoNext();
    Messages().Plan(TMsgResult::mrOk);
    // The second "Готово" imports into the same style again; the host refuses the table and the
    // error box is the second message.
    form.GoNext();
    ASSERT_EQ(Messages().Shown().size(), 2u);
    EXPECT_EQ(Messages().Shown()[1].Box.Icon, TMsgIcon::miError);
    EXPECT_EQ(Messages().Shown()[1].Box.Text, form.LastResult()->Error);
    EXPECT_FALSE(form.LastResult()->Error.empty());
    EXPECT_EQ(form.PageIndex(), spFile);
    // The refused run adds no object to the two from the first run.
    EXPECT_EQ(Objects().size(), 2u);
}

// What concerns the whole file reaches the memo even with the records'
// messages turned off.
TEST_F(ShapeFileFormTest, WarningsAboutTheFileReachTheMemoWithRecordMessagesOff) {
    const std::filesystem::path shp = FFiles / "survey.shp";
    WriteShapes(shp, SHPT_POINTZ,
                {{SHPT_POINTZ, {{{10, 10}}}}, {0, {}}, {SHPT_POINTZ, {{{20, 20}}}}});
    WriteTable(shp, {{"NUM", 'N', 6}}, {{"1"}, {"2"}, {"3"}});
    // The header's length is set to 68 words, 136 bytes. The records still run to the file's 184
    // bytes, which the warning reports.
    PatchBigEndian(shp, 24, (100 + 36) / 2); // the header says one record
    TShapeFileForm form(*FAddon);
    PrepareImport(form, shp);
    EXPECT_EQ(form.TypeLabel()->text(), "Точечные");
    // With record messages off, the null record's line is left out, but both file-level warnings
    // still reach the memo.
    form.ShowRecordsCheck()->setChecked(false);
    Messages().Plan(TMsgResult::mrOk);
    form.GoNext();
    EXPECT_EQ(form.Memo()->toPlainText().toStdString(),
              "Длина файла в заголовке (136 байт) расходится с индексом и файлом: записи читаются "
              "до 184 байт\n"
              "Значения Z и M не импортированы, взяты только X и Y (впервые у объекта №1 типа 11)");
    EXPECT_EQ(Objects().size(), 2u);
}

// A database whose project offers no style to pick.
class ShapeFileFormNoStyleTest : public ShapeFileFormTest {
protected:
    // Removing the styles and their layer links leaves nothing to pick. Entering the options page
    // then selects the new style.
    void SetUp() override {
        ShapeFileFormTest::SetUp();
        Store().Database().Execute("DELETE FROM terrim_style_layers");
        Store().Database().Execute("DELETE FROM terrim_styles");
    }
    // The names of the project's maps, each with its layers and their styles.
    std::vector<std::string> Targets() {
        std::vector<std::string> names;
        for (const TKey map : Store().ProjectMaps())
            for (const TKey layer : Store().Layers(map))
                for (const TKey style : Store().Styles(layer))
                    names.push_back(Store().Map(map).Name + "/" + Store().Layer(layer).Name + "/" +
                                    Store().Style(style).Name);
        return names;
    }
    // "Далее >" on the first page, then "Готово" with the new style as it starts.
    void Import(TShapeFileForm& form, const std::filesystem::path& shp) {
        Dialogs().Plan(shp.string());
        form.BrowseButton()->click();
        form.GoNext();
        ASSERT_EQ(form.PageIndex(), spOptions);
        EXPECT_TRUE(form.NewStyleRadio()->isChecked());
        Shot(form, "shape-page2-new-style");
        Messages().Plan(TMsgResult::mrOk); // "Импорт завершен"
        form.GoNext();
    }
};

TEST_F(ShapeFileFormNoStyleTest, AFileGoesIntoANewMapLayerAndStyleNamedAfterIt) {
    TShapeFileForm form(*FAddon);
    Import(form, Roads());
    EXPECT_EQ(Texts(), std::vector<std::string>{"Импорт завершен"});
    // The map, the layer and the style all take the file's stem, "roads".
    EXPECT_EQ(Targets(), std::vector<std::string>{"roads/roads/roads"});
    const TShapeImportResult& result = *form.LastResult();
    EXPECT_EQ(result.Objects, 2);
    EXPECT_EQ(Store().LayerObjects(Key(TIdKind::ikLayer, result.LayerID)).size(), 2u);
    EXPECT_NE(form.Memo()->toPlainText().toStdString().find(
                  "Созданы карта, слой и стиль «roads»"),
              std::string::npos);
}

TEST_F(ShapeFileFormNoStyleTest, AFileOfWhichNothingIsStoredLeavesNoNewStyle) {
    const std::filesystem::path shp = FFiles / "empty.shp";
    // Both records are null shapes, so nothing is stored.
    WriteShapes(shp, SHPT_ARC, {{0, {}}, {0, {}}});
    WriteTable(shp, {{"NAME", 'C', 20}}, {{"a"}, {"b"}});
    TShapeFileForm form(*FAddon);
    Import(form, shp);
    EXPECT_EQ(form.LastResult()->Objects, 0);
    EXPECT_EQ(form.LastResult()->Refused, 2);
    // Nothing was stored, so no map, layer or style is made; the project keeps only the fixture's
    // map.
    EXPECT_TRUE(Targets().empty());
    EXPECT_EQ(Store().ProjectMaps().size(), 1u);
    EXPECT_EQ(form.Memo()->toPlainText().toStdString().find("Созданы"), std::string::npos);
}

TEST(ShapeFileFormPhases, ThePhaseBarHoldsTheRecordsLeftOfEachBatch) {
    struct TCase {
        std::int64_t Count, Read, Maximum;
    };
    // 1200 records read in batches of 500, 500 and 200; an unknown count.
    for (const TCase c : {TCase{1200, 0, 500}, TCase{1200, 500, 500}, TCase{1200, 1000, 200},
                          TCase{3, 0, 3}, TCase{0, 0, 500}, TCase{0, 500, 500}})
        EXPECT_EQ(TShapeFileForm::ReadingPhaseMaximum(c.Count, c.Read), c.Maximum)
            << c.Count << " " << c.Read;
}

TEST_F(ShapeFileFormTest, TheAddOnsCommandShowsTheDialog) {
    // A standalone addon, initialized with the fixture's manager, to check its registration and
    // command apart from the fixture's addon.
    TShapeAddon addon;
    addon.Initialize(TM2AddOnManager(FManager));
    TM2MacroAttrsList list;
    addon.GetMacroList(list);
    ASSERT_EQ(list.Count(), 1);
    const TM2MacroAttrs command = list.Items(0);
    EXPECT_EQ(command.Command, kImportShapeCommand);
    EXPECT_EQ(command.Name.Get(), "ImportShape");
    EXPECT_EQ(command.Hint.Get(), "Импорт Shape-файла");
    EXPECT_EQ(command.MenuPath.Get(), "&Сервис\\&Импорт\\Shape...");
    bool shown = false;
    // The dialog is modal, so the check runs when it opens, and reject() closes it so ExecuteMacro
    // can return.
    FModals->Expect([&](QWidget& window) {
        shown = dynamic_cast<TShapeFileForm*>(&window) != nullptr;
        dynamic_cast<QDialog&>(window).reject();
    });
    addon.ExecuteMacro(kImportShapeCommand, 0);
    EXPECT_TRUE(shown);
    addon.Uninitialize();
}

} // namespace
