/*
 * Tests of the MIF/MID import wizard, driven as a user would drive it: the file is picked through
 * queued dialog answers, pages are stepped with GoNext, GoBack or Enter, and message boxes take
 * queued answers in the order they appear. The fixture points TERRIM_HOME at a folder of the test,
 * so the settings document that the import saves lands there. It also shrinks the project's
 * territory below the file's extent, which makes an import ask to grow it. Each test then checks
 * LastResult, Targets, the database and the store. TProgressStopper polls on a zero-interval timer
 * and stops the first progress window that becomes visible.
 */
#include "Addons/MifBridge/Ui/MIFTuningForm.h"

#include "AddonLib/Ui/LongOperation.h"
#include "AddonLib/Ui/TransformControl.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Addons/MifBridge/MifAddon.h"
#include "Addons/MifBridge/MifImportSettings.h"
#include "AddonLib/Graphics/GdiStyles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Without TERRIM_TEST_FIXTURES the path is relative, so it resolves against the current directory
// of the test run.
std::filesystem::path Fixture(const char* name) {
    const char* folder = std::getenv("TERRIM_TEST_FIXTURES");
    return std::filesystem::path(folder ? folder : "fixtures") / name;
}

// Presses the stop button of the first progress window that shows itself.
class TProgressStopper {
public:
    // A zero-interval timer fires whenever the event loop is idle, including the loop that runs
    // while a long operation shows its window. That is how Poll gets to see the progress window.
    TProgressStopper() {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    std::string Caption, Button;

private:
    // Caption and button text are recorded before the click so tests can check which operation was
    // stopped. The timer stops after the first hit, so later windows run undisturbed. While no
    // visible progress window exists, polling simply continues.
    void Poll() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* form = dynamic_cast<TProgressForm*>(window); form && form->isVisible()) {
                Caption = form->windowTitle().toStdString();
                Button = form->StopButton()->text().toStdString();
                form->StopButton()->click();
                FTimer.stop();
                return;
            }
    }
    QTimer FTimer;
};

// The fixture's map "Кадастр" with layer "Участки" and style "Граница"; the
// project's territory a square of 50 from the origin, smaller than the file's
// extent (0, 0)-(100, 100). The settings document goes to a folder of the test.
class MIFTuningFormTest : public UiTest {
protected:
    // TERRIM_HOME must be set before any form resolves the settings path. The 50 by 50 territory
    // is smaller than the fixture's 100 by 100 extent, so an import must ask to grow it.
    void SetUp() override {
        UiTest::SetUp();
        FHome = FFolder / "home";
        std::filesystem::create_directories(FHome);
        setenv("TERRIM_HOME", FHome.c_str(), 1);
        Store().SetAreaBounds(Key(TIdKind::ikArea, FArea), {0, 0, 50, 50});
    }
    // The variable is removed so that later tests in the process do not inherit this test's home
    // folder.
    void TearDown() override {
        UiTest::TearDown();
        unsetenv("TERRIM_HOME");
    }

    TGisStore& Store() { return FSession->Store(); }
    // An id that does not parse yields key 0 rather than an empty optional.
    TKey Key(TIdKind kind, const TM2ID& id) { return ParseId(kind, id.Get()).value_or(0); }
    // Compared before and after an import, this count shows whether the wizard created a new map.
    int MapCount() { return TM2GISDatabase(FDatabase).GetMapList(FArea).Count(); }

    // The fixture file chosen and scanned: the style page.
    void Open(TMIFTuningForm& form) {
        // The answer is queued before the click, so the open dialog started by the browse button
        // receives the fixture's path. GoNext then scans the file.
        Dialogs().Plan(Fixture("import_utf8.mif").string());
        form.BrowseButton()->click();
        form.GoNext();
        // An ASSERT in a helper returns only from the helper; the calling test goes on unless it
        // checks for the failure itself.
        ASSERT_EQ(form.PageIndex(), mpStyles);
    }
    // The defaults of the style and semantic pages: the coordinates page.
    void OpenAtCoordinates(TMIFTuningForm& form) {
        Open(form);
        // The first GoNext takes the styles page to the semantic page, the second takes the
        // semantic page to the coordinates page, each keeping its defaults.
        form.GoNext();
        form.GoNext();
        ASSERT_EQ(form.PageIndex(), mpCoordinates);
    }

    // As the user picks an item of a list.
    static void Choose(QComboBox* combo, const char* text) {
        const int index = combo->findText(QString::fromUtf8(text));
        ASSERT_GE(index, 0) << text;
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt emits only for user picks, so the
        // signal is emitted by hand for the form to react.
        emit combo->activated(index);
    }
    // Only direct children are listed, in tree order.
    static std::vector<std::string> Captions(const QTreeWidgetItem* node) {
        std::vector<std::string> captions;
        for (int i = 0; i < node->childCount(); ++i)
            captions.push_back(node->child(i)->text(0).toStdString());
        return captions;
    }
    static std::vector<std::string> Row(const QTreeWidget* list, int row) {
        std::vector<std::string> cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells.push_back(list->topLevelItem(row)->text(c).toStdString());
        return cells;
    }
    static std::vector<std::string> Items(const QComboBox* combo) {
        std::vector<std::string> items;
        for (int i = 0; i < combo->count(); ++i)
            items.push_back(combo->itemText(i).toStdString());
        return items;
    }

    // With TERRIM_UI_SHOTS naming a folder, a picture of the page to look at.
    static void Shot(TMIFTuningForm& form, const char* name) {
        // With the variable unset nothing is written.
        if (const char* folder = std::getenv("TERRIM_UI_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    // Enter as the user presses it, to the widget that has the focus.
    static void PressEnter() {
        // The key goes to whichever widget holds the focus, so the test exercises the
        // default-button handling; the assert keeps a lost focus from passing silently.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        // Line breaks are normalised so that expected texts can be written with "\n" whatever
        // breaks the form used.
        for (const auto& shown : Messages().Shown())
            texts.push_back(NormalizeLineBreaks(shown.Box.Text));
        return texts;
    }

    std::filesystem::path FHome;
    std::string FLastFolder;
};

TEST_F(MIFTuningFormTest, TheDefaultChoicesImportTheFileIntoANewMapLayerAndTable) {
    const int maps = MapCount();
    TMIFTuningForm form(*FAddon, FLastFolder);
    EXPECT_EQ(form.windowTitle(), "Импорт MIF/MID: Исходный файл");
    EXPECT_FALSE(form.BackButton()->isEnabled());
    EXPECT_TRUE(form.ImportSemCheck()->isChecked());
    EXPECT_FALSE(form.OemToWinCheck()->isChecked());

    // A missing file is refused: one message, answered by the queued Ok, and the wizard stays on
    // the source page.
    const std::filesystem::path missing = FHome / "none.mif";
    form.FileEdit()->setText(QString::fromStdString(missing.string()));
    Messages().Plan(TMsgResult::mrOk);
    form.GoNext();
    EXPECT_EQ(form.PageIndex(), mpSource);

    Dialogs().Plan(Fixture("import_utf8.mif").string());
    form.BrowseButton()->click();
    ASSERT_EQ(Dialogs().Requests().size(), 1u);
    EXPECT_EQ(Dialogs().Requests()[0].Caption, "Выбор импортируемого MIF-файла");
    EXPECT_EQ(Dialogs().Requests()[0].Text, "MIF-файлы (*.mif)|*.mif|Все файлы (*.*)|*.*");
    Shot(form, "mif-page1");
    form.GoNext();

    // The styles: one entry per distinct style under the group of its kind.
    ASSERT_EQ(form.PageIndex(), mpStyles);
    EXPECT_EQ(form.windowTitle(), "Импорт MIF/MID: Стили");
    // The folder of the chosen file is written back into the string the form was given.
    EXPECT_EQ(FLastFolder, Fixture("import_utf8.mif").parent_path().string());
    EXPECT_EQ(form.NumObjectsEdit()->text(), "10");
    EXPECT_EQ(form.OriginBoundsEdit()->text(), "(0.0000  0.0000) x (100.0000  100.0000)");
    QTreeWidget* styles = form.StyleTree();
    std::vector<std::string> groups;
    for (int i = 0; i < styles->topLevelItemCount(); ++i)
        groups.push_back(styles->topLevelItem(i)->text(0).toStdString() + ": " +
                         Captions(styles->topLevelItem(i)).at(0));
    // The fixture has one style of each kind, so there are five groups, each with a single entry.
    EXPECT_EQ(groups, (std::vector<std::string>{"Точечные: Стиль 1", "Линейные: Стиль 2",
                                                "Полигональные: Стиль 3", "Текстовые: Стиль 4",
                                                "Без геометрии: Стиль 5"}));
    EXPECT_EQ(styles->currentItem()->text(0), "Стиль 1");
    EXPECT_EQ(Items(form.MapCombo()), (std::vector<std::string>{"[Новая карта]", "Кадастр"}));
    EXPECT_FALSE(form.LayerCombo()->isEnabled());
    EXPECT_FALSE(form.StyleCombo()->isEnabled());
    styles->setCurrentItem(styles->topLevelItem(1)->child(0));
    Shot(form, "mif-page2-line");
    styles->setCurrentItem(styles->topLevelItem(3)->child(0));
    Shot(form, "mif-page2-text");
    // Selecting the polygon style last leaves it current when the page is left.
    styles->setCurrentItem(styles->topLevelItem(2)->child(0));
    Shot(form, "mif-page2");
    form.GoNext();

    // The one new layer: the six columns and "Text", each into the new table.
    ASSERT_EQ(form.PageIndex(), mpSemantic);
    QTreeWidget* layers = form.LayerTree();
    ASSERT_EQ(layers->topLevelItemCount(), 1);
    EXPECT_EQ(layers->topLevelItem(0)->text(0), "[Новая карта]");
    EXPECT_EQ(Captions(layers->topLevelItem(0)), std::vector<std::string>{"[Новый слой]"});
    QTreeWidget* fields = form.FieldList();
    // Seven rows: the file's six columns plus "Text".
    ASSERT_EQ(fields->topLevelItemCount(), 7);
    EXPECT_EQ(Row(fields, 0),
              (std::vector<std::string>{"Имя", "Строка", "20", "[Новая таблица]", ""}));
    EXPECT_EQ(Row(fields, 2),
              (std::vector<std::string>{"Площадь", "Десятичное", "10.2", "[Новая таблица]", ""}));
    EXPECT_EQ(Row(fields, 6),
              (std::vector<std::string>{"Text", "Строка", "127", "[Новая таблица]", ""}));
    EXPECT_EQ(Items(form.TableCombo()),
              (std::vector<std::string>{"[Игнорировать]", "[Новая таблица]"}));
    EXPECT_FALSE(form.FieldCombo()->isEnabled());
    // The surrounding spaces are trimmed: the table is later named "Обмер".
    form.NewTableNameEdit()->setText(" Обмер ");
    Shot(form, "mif-page3");
    form.GoNext();

    ASSERT_EQ(form.PageIndex(), mpCoordinates);
    EXPECT_EQ(form.NextButton()->text(), "Г&отово");
    EXPECT_EQ(form.ApproxCountEdit()->text(), "100");
    EXPECT_EQ(form.Transform()->RotationDialog, rdkDegreesRadiansDecimal);
    // A shift of (10, 10), so the point (1, 2) lands at (11, 12) below.
    std::istringstream shift("<T(10 10)>");
    form.Transform()->LoadFromStream(shift);
    Shot(form, "mif-page4");
    // The territory question comes before the completion message, so the answers are queued in
    // that order.
    Messages().Plan(TMsgResult::mrYes); // the territory
    Messages().Plan(TMsgResult::mrOk);  // "Импорт завершен"
    form.GoNext();

    EXPECT_EQ(form.result(), QDialog::Accepted);
    const std::vector<std::string> texts = Texts();
    // Three messages: the missing file, the territory question and the completion report.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Не найден файл \"" + missing.string() + "\"");
    EXPECT_EQ(Messages().Shown()[1].Box.Caption, "Предупреждение");
    EXPECT_EQ(Messages().Shown()[1].Box.Buttons, TMsgButtons::mbYesNoCancel);
    EXPECT_EQ(texts[1], "Объекты из файла не умещаются в территорию проекта\nИзменить размеры "
                        "текущей территории?");
    EXPECT_EQ(texts[2].substr(0, texts[2].find('\n')), "Импорт завершен");
    EXPECT_NE(texts[2].find("Замечания: "), std::string::npos) << "the fixture's bad rows";

    ASSERT_NE(form.LastResult(), nullptr);
    // Of the fixture's ten objects nine are imported and one is skipped. The territory grew
    // because the question was answered Yes.
    EXPECT_EQ(form.LastResult()->Imported, 9);
    EXPECT_EQ(form.LastResult()->Skipped, 1);
    EXPECT_TRUE(form.LastResult()->TerritoryGrown);
    EXPECT_EQ(MapCount(), maps + 1);
    const TM2GISDatabase db(FDatabase);
    const TM2ID layer = form.Targets().Targets.at(0).LayerID;
    // The new layer takes the file's name without its extension.
    EXPECT_EQ(db.GetLayerAttrs(layer).Name.Get(), "import_utf8");
    const std::vector<TM2ID> tables = db.GetTableList(layer).ToVector();
    ASSERT_EQ(tables.size(), 1u);
    const TKey table = Key(TIdKind::ikTable, tables[0]);
    EXPECT_EQ(Store().Table(table).UserName, "Обмер");
    const std::vector<TKey> objects = Store().LayerObjects(Key(TIdKind::ikLayer, layer));
    ASSERT_EQ(objects.size(), 9u);
    // The point (1, 2) moved by the chain; its row.
    EXPECT_EQ(Store().ObjectBounds(objects[0])->X1, 11);
    EXPECT_EQ(Store().ObjectBounds(objects[0])->Y1, 12);
    const TSemRows row = Store().ObjectRows(table, objects[0]);
    ASSERT_EQ(row.Rows.size(), 1u);
    EXPECT_EQ(row.Rows[0][0], TSqlValue(std::string("Точка")));
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});

    std::ostringstream chain;
    form.Transform()->SaveToStream(chain);
    // After a successful import the chain is saved exactly as the transform control writes it.
    EXPECT_EQ(LoadMifImportSettings(MifImportSettingsPath()), chain.str());
}

// Enter goes forward on every page: after "..." was clicked, after a scan
// started by "Далее >" left the focus on "Отмена", and on the last page it
// runs the import with the choices made on the way.
TEST_F(MIFTuningFormTest, EnterGoesForwardOnEveryPageAndRunsTheImportOnTheLast) {
    // The window is shown and made active so that focus and Enter behave as they would for a user.
    TMIFTuningForm form(*FAddon, FLastFolder);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Dialogs().Plan(Fixture("import_utf8.mif").string());
    QTest::mouseClick(form.BrowseButton(), Qt::LeftButton);
    // Enter straight after the browse click goes forward: the file is scanned and the styles page
    // opens.
    PressEnter();
    ASSERT_EQ(form.PageIndex(), mpStyles);
    ASSERT_EQ(Dialogs().Requests().size(), 1u);

    form.GoBack();
    // Going back and clicking Next scans the file again, and its progress window takes the
    // activation.
    QTest::mouseClick(form.NextButton(), Qt::LeftButton);
    ASSERT_EQ(form.PageIndex(), mpStyles);
    // The scan's progress window took the activation; closing it gives it back.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Next, not Close, is the default button, so Enter keeps going forward.
    EXPECT_TRUE(form.NextButton()->isDefault());
    EXPECT_FALSE(form.CloseButton()->isDefault());
    PressEnter();
    ASSERT_EQ(form.PageIndex(), mpSemantic);
    form.NewTableNameEdit()->setText("Обмер");
    PressEnter();
    ASSERT_EQ(form.PageIndex(), mpCoordinates);
    Messages().Plan(TMsgResult::mrYes); // the territory
    Messages().Plan(TMsgResult::mrOk);  // "Импорт завершен"
    PressEnter();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_NE(form.LastResult(), nullptr);
    const TM2ID layer = form.Targets().Targets.at(0).LayerID;
    const std::vector<TM2ID> tables = TM2GISDatabase(FDatabase).GetTableList(layer).ToVector();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(Store().Table(Key(TIdKind::ikTable, tables[0])).UserName, "Обмер");
}

TEST_F(MIFTuningFormTest, StoppingTheScanKeepsTheWizardOnTheFilePage) {
    TMIFTuningForm form(*FAddon, FLastFolder);
    Dialogs().Plan(Fixture("import_utf8.mif").string());
    form.BrowseButton()->click();
    // The stopper starts after the browse click, so it stops the scan that GoNext runs, not any
    // earlier window.
    TProgressStopper stopper;
    Messages().Plan(TMsgResult::mrOk);
    form.GoNext();
    EXPECT_EQ(stopper.Caption, "Сканирование MIF файла");
    EXPECT_EQ(stopper.Button, "Стоп");
    EXPECT_EQ(Texts(), std::vector<std::string>{"Процесс был остановлен"});
    // After a stopped scan the wizard stays on the file page with an empty style tree, and Next
    // stays enabled for another try.
    EXPECT_EQ(form.PageIndex(), mpSource);
    EXPECT_EQ(form.StyleTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(form.NextButton()->isEnabled());
}

// The run stopped after its first object: the object keeps its row, the
// database stays whole and the wizard stays on its last page.
TEST_F(MIFTuningFormTest, StoppingTheImportKeepsTheObjectsWrittenWithTheirRows) {
    // A territory of 1000 holds the file, so no territory question is asked and the only message
    // is the stop report.
    Store().SetAreaBounds(Key(TIdKind::ikArea, FArea), {0, 0, 1000, 1000});
    TMIFTuningForm form(*FAddon, FLastFolder);
    OpenAtCoordinates(form);
    TProgressStopper stopper;
    Messages().Plan(TMsgResult::mrOk);
    form.GoNext();
    EXPECT_EQ(stopper.Caption, "Импорт MIF файла");
    EXPECT_EQ(Texts(), std::vector<std::string>{"Процесс был прерван пользователем"});
    EXPECT_EQ(form.PageIndex(), mpCoordinates);
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_NE(form.LastResult(), nullptr);
    EXPECT_TRUE(form.LastResult()->Stopped);
    const TM2ID layer = form.Targets().Targets.at(0).LayerID;
    const std::vector<TKey> objects = Store().LayerObjects(Key(TIdKind::ikLayer, layer));
    ASSERT_GE(objects.size(), 1u);
    EXPECT_LT(objects.size(), 9u);
    // Every object counted as imported is in the layer, and each has exactly one row in the new
    // table.
    EXPECT_EQ(std::int64_t(objects.size()), form.LastResult()->Imported);
    const TM2ID table = TM2GISDatabase(FDatabase).GetTableList(layer).ToVector().at(0);
    for (const TKey object : objects)
        EXPECT_EQ(Store().ObjectRows(Key(TIdKind::ikTable, table), object).Rows.size(), 1u);
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});
    // A stopped import does not save the settings document.
    EXPECT_FALSE(std::filesystem::exists(MifImportSettingsPath()));
}

TEST_F(MIFTuningFormTest, AnApproximationCountOutsideOneToTenThousandIsRefused) {
    const int maps = MapCount();
    TMIFTuningForm form(*FAddon, FLastFolder);
    OpenAtCoordinates(form);
    // Zero and -5 fall below the range, 10001 falls above it, and "abc" and the empty text do not
    // read. The message quotes each text as typed.
    for (const char* count : {"0", "-5", "10001", "abc", ""}) {
        form.ApproxCountEdit()->setText(count);
        Messages().Plan(TMsgResult::mrOk);
        form.GoNext();
        EXPECT_EQ(form.PageIndex(), mpCoordinates) << count;
        EXPECT_EQ(Texts().back(),
                  "Число отрезков аппроксимации должно быть целым от 1 до 10000: \"" +
                      std::string(count) + "\"");
    }
    // No refused count creates a map or leaves a result.
    EXPECT_EQ(MapCount(), maps);
    EXPECT_EQ(form.LastResult(), nullptr);
}

// Texts beside a "Text" column of the file, as ogr2ogr writes a drawing: the
// defaults import them all, and the map draws the first 0.72 m high, as its box.
TEST_F(MIFTuningFormTest, TextsBesideATextColumnGoInAsTallAsTheirBoxes) {
    TMIFTuningForm form(*FAddon, FLastFolder);
    Dialogs().Plan(Fixture("text_column.mif").string());
    form.BrowseButton()->click();
    // One GoNext for each page before the coordinates page, each page keeping its defaults.
    for (int page = mpSource; page < mpCoordinates; ++page)
        form.GoNext();
    ASSERT_EQ(form.PageIndex(), mpCoordinates);
    Messages().Plan(TMsgResult::mrYes); // the territory
    Messages().Plan(TMsgResult::mrOk);  // "Импорт завершен"
    form.GoNext();
    // Only the territory question and a plain completion message, with no remarks.
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[1], "Импорт завершен");
    ASSERT_NE(form.LastResult(), nullptr);
    EXPECT_EQ(form.LastResult()->Imported, 6);
    // The second target is the text style.
    const TPropsHolder& text = form.Targets().Targets.at(1);
    ASSERT_EQ(text.Kind, mgkText);
    const TM2Font font =
        TM2GISDatabase(FDatabase).GetStyle(text.StyleID).GetPainterAttrs(0).Text().Font;
    // At 1:20 on a screen of 96 dpi a metre is 96 / 0.0254 / 20 pixels.
    const std::optional<QFont> drawn = GdiFont(font, {96 / 25.4, 20});
    ASSERT_TRUE(drawn);
    // 0.72 m gives 0.72 × 96 / 0.0254 / 20 ≈ 136.06 pixels, checked to within one pixel.
    EXPECT_NEAR(drawn->pixelSize(), 0.72 * 96 / 0.0254 / 20, 1);
}

// The styles into the fixture's layer, which has a table: a column sent into
// that table needs one of its fields.
TEST_F(MIFTuningFormTest, AColumnIntoAnExistingTableNeedsOneOfItsFields) {
    // The table, with string field NAME and integer field N, is added to the fixture's layer
    // before the form is built, so the form lists it.
    TM2CreateTableAttrs attrs{};
    attrs.OneToOne = -1;
    attrs.UserTableName.Set("Обмер");
    attrs.TableDef = "CREATE TABLE \"survey\" (\"NAME\" CHAR(40), \"N\" INTEGER)";
    TM2ID existing{};
    ASSERT_EQ(FDatabase->i_AddTable(FLayer, attrs, &existing), S_OK) << ErrorText();

    TMIFTuningForm form(*FAddon, FLastFolder);
    Open(form);
    Choose(form.MapCombo(), "Кадастр");
    // The layer list enables once a map is chosen, and the style list once a layer is chosen.
    EXPECT_TRUE(form.LayerCombo()->isEnabled());
    EXPECT_FALSE(form.StyleCombo()->isEnabled());
    Choose(form.LayerCombo(), "Участки");
    EXPECT_TRUE(form.StyleCombo()->isEnabled());
    EXPECT_EQ(Items(form.StyleCombo()), (std::vector<std::string>{"[Новый стиль]", "Граница"}));
    // The semantic page that follows lists only Кадастр with Участки, so no new layer remains a
    // target.
    form.StylePropagateButton()->click();
    // No-import disables the target group. It is cleared again so the styles are still imported.
    form.NoImportCheck()->setChecked(true);
    EXPECT_FALSE(form.TargetGroup()->isEnabled());
    form.NoImportCheck()->setChecked(false);
    form.GoNext();

    ASSERT_EQ(form.PageIndex(), mpSemantic);
    ASSERT_EQ(form.LayerTree()->topLevelItemCount(), 1);
    EXPECT_EQ(form.LayerTree()->topLevelItem(0)->text(0), "Кадастр");
    EXPECT_EQ(Captions(form.LayerTree()->topLevelItem(0)), std::vector<std::string>{"Участки"});
    Choose(form.TableCombo(), "Обмер");
    EXPECT_EQ(Row(form.FieldList(), 0)[3], "Обмер");
    EXPECT_EQ(Row(form.FieldList(), 0)[4], "[Новое поле]");
    EXPECT_TRUE(form.FieldCombo()->isEnabled());
    Messages().Plan(TMsgResult::mrOk);
    // A new field in an existing table is refused when leaving the page, and the wizard stays on
    // it.
    form.GoNext();
    EXPECT_EQ(form.PageIndex(), mpSemantic);
    EXPECT_EQ(Texts(),
              std::vector<std::string>{"Нельзя в существующую таблицу добавлять новое поле"});

    // Only the string field can hold a string column; the rest are ignored.
    EXPECT_EQ(Items(form.FieldCombo()), (std::vector<std::string>{"[Новое поле]", "NAME"}));
    Choose(form.FieldCombo(), "NAME");
    EXPECT_EQ(Row(form.FieldList(), 0)[4], "NAME");
    form.FieldList()->setCurrentItem(form.FieldList()->topLevelItem(1));
    Choose(form.TableCombo(), "[Игнорировать]");
    // Propagating the ignore choice from row 1 also reaches row 0, so row 0 is then sent back into
    // "Обмер"/NAME.
    form.SemPropagateButton()->click();
    EXPECT_EQ(Row(form.FieldList(), 0)[3], "[Игнорировать]");
    form.FieldList()->setCurrentItem(form.FieldList()->topLevelItem(0));
    Choose(form.TableCombo(), "Обмер");
    Choose(form.FieldCombo(), "NAME");
    form.GoNext();
    EXPECT_EQ(form.PageIndex(), mpCoordinates);
}

TEST_F(MIFTuningFormTest, TheAddOnsCommandShowsTheWizardWithTheSavedTransformation) {
    // The saved chain is loaded into the wizard's transform control when the command opens it.
    SaveMifImportSettings(MifImportSettingsPath(), "<T(1000 2000)>");
    TMifAddon addon;
    addon.Initialize(TM2AddOnManager(FManager));
    TM2MacroAttrsList list;
    addon.GetMacroList(list);
    // The add-on lists two commands, and the first one is the import.
    ASSERT_EQ(list.Count(), 2);
    const TM2MacroAttrs command = list.Items(0);
    EXPECT_EQ(command.Command, kImportMifCommand);
    EXPECT_EQ(command.Name.Get(), "ImportMif");
    EXPECT_EQ(command.Hint.Get(), "Импорт Mif-файла");
    EXPECT_EQ(command.MenuPath.Get(), "&Сервис\\&Импорт\\Mif/Mid...");
    std::string chain;
    // The handler runs once the modal wizard shows. It reads the chain and then rejects the dialog
    // so that ExecuteMacro returns.
    FModals->Expect([&](QWidget& window) {
        auto& form = dynamic_cast<TMIFTuningForm&>(window);
        std::ostringstream saved;
        form.Transform()->SaveToStream(saved);
        chain = saved.str();
        static_cast<QDialog&>(form).reject();
    });
    addon.ExecuteMacro(kImportMifCommand, 0);
    EXPECT_EQ(chain, "<T(1000 2000)>");

    // A document of another kind is reported and the wizard still opens.
    std::ofstream(MifImportSettingsPath()) << "<root signature=\"other\"/>";
    bool shown = false;
    FModals->Expect([&](QWidget& window) {
        shown = dynamic_cast<TMIFTuningForm*>(&window) != nullptr;
        dynamic_cast<QDialog&>(window).reject();
    });
    Messages().Plan(TMsgResult::mrOk);
    addon.ExecuteMacro(kImportMifCommand, 0);
    EXPECT_TRUE(shown);
    // The wrong document is reported once, and the wizard still opened.
    EXPECT_EQ(Texts(), std::vector<std::string>{"Файл \"" + MifImportSettingsPath().string() +
                                                "\" не является схемой импорта"});
    addon.Uninitialize();
}

} // namespace
