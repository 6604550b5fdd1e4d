/*
 * Walks the delimited-text wizard page by page, both through its command and as a plain form, and
 * checks the grids, the lists, the messages and the stored objects. The fixture adds a point layer
 * with two styles and a table with two CHAR columns. Helpers read column 0 of a grid, the message
 * texts and the layer's objects. Clipboard text, file paths and message results are planned before
 * the click that uses them. Shot delivers posted events before it grabs a picture.
 */
#include "Addons/TextLoader/Ui/TextLoaderForm.h"

#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Addons/TextLoader/TextLoaderAddon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <cstdlib>

namespace {

// Fixtures come from TERRIM_TEST_FIXTURES, or else a relative "fixtures" folder.
std::string Fixture(const char* name) {
    const char* folder = std::getenv("TERRIM_TEST_FIXTURES");
    return (std::filesystem::path(folder ? folder : "fixtures") / name).string();
}

// The fixture's map with a point layer "Пункты": styles "Красный" and
// "Синий", the table "Пункты" (Номер, Класс).
class TextLoaderFormTest : public UiTest {
protected:
    // Both styles are written through &FRed, so it ends up holding the id of the second one,
    // Синий.
    void SetUp() override {
        UiTest::SetUp();
        TM2LayerAttrs layer{};
        layer.MapID = FMap;
        layer.Name.Set("Пункты");
        ASSERT_EQ(FDatabase->i_AddLayer(layer, &FPoints), S_OK);
        for (const char* name : {"Красный", "Синий"}) {
            TM2StyleAttrs style{};
            style.Name.Set(name);
            style.Flags = ksfDefineGeometry;
            style.MinPoints = 1;
            ASSERT_EQ(FDatabase->i_AddStyle(FPoints, style, &FRed), S_OK);
        }
        TM2CreateTableAttrs attrs{};
        attrs.OneToOne = -1;
        attrs.UserTableName.Set("Пункты");
        attrs.TableDef = R"(CREATE TABLE "pt" ("Номер" CHAR(10), "Класс" CHAR(5)))";
        ASSERT_EQ(FDatabase->i_AddTable(FPoints, attrs, &FTable), S_OK);
    }
    void TearDown() override {
        if (FTextAddon) FTextAddon->Uninitialize();
        FTextAddon.reset();
        UiTest::TearDown();
    }

    // The text in column 0 of each row, from top to bottom.
    static std::vector<std::string> Column(const QTableWidget& grid) {
        std::vector<std::string> texts;
        for (int row = 0; row < grid.rowCount(); ++row)
            texts.push_back(grid.item(row, 0)->text().toStdString());
        return texts;
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const auto& shown : Messages().Shown())
            texts.push_back(shown.Box.Text);
        return texts;
    }
    std::vector<TKey> Objects() {
        return FSession->Store().LayerObjects(*ParseId(TIdKind::ikLayer, FPoints.Get()));
    }

    // With TERRIM_UI_SHOTS naming a folder, a picture of the page to look at.
    static void Shot(QWidget& form, const char* name) {
        // Pending deferred deletions are delivered first and the layout requests after them, so
        // the grab sees the page as it would be painted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Layouts settle on posted events, as they would before a paint.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (const char* folder = std::getenv("TERRIM_UI_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    TM2ID FPoints{}, FRed{}, FTable{};
    std::unique_ptr<TTextLoaderAddon> FTextAddon;
};

using TTexts = std::vector<std::string>;

// The command's wizard walked as a user would: the text pasted, the target
// and the styles per value chosen, a column into the table, then "Готово".
TEST_F(TextLoaderFormTest, TheCommandImportsPastedTextThroughTheWizard) {
    // Semicolon-separated text with a caption row. Row 3 has "x" as its X value, so it is refused.
    // "12,5" uses a decimal comma, and "B" and "b" differ only in case.
    Dialogs().SetClipboardText("Номер;X;Y;Класс\n1;10;20;A\n2;x;21;A\n3;12,5;22;B\n4;13;23;b\n");
    FModals->Expect([&](QWidget& window) {
        auto& form = dynamic_cast<TTextLoaderForm&>(window);
        EXPECT_EQ(form.windowTitle(), "Импорт текстовых данных");
        // Symbol division is set before the paste; the grid then lists the four captions from the
        // first row.
        form.SymbolDivided->setChecked(true);
        form.PasteButton->click();
        EXPECT_EQ(Column(*form.SrcFieldsGrid), (TTexts{"Номер", "X", "Y", "Класс"}));
        Shot(form, "text-page1");
        form.NextButton()->click();
        form.Maps->setCurrentIndex(form.Maps->findText("Кадастр"));
        form.Layers->setCurrentIndex(form.Layers->findText("Пункты"));
        form.XCoordField->setCurrentText("X");
        form.YCoordField->setCurrentText("Y");
        form.ClassifyField->setCurrentText("Класс");
        // One row per distinct value of Класс, three here; each row starts as kNotImported.
        ASSERT_EQ(form.ImportStylesGrid->rowCount(), 3);
        EXPECT_EQ(form.ImportStylesGrid->item(0, 0)->text(), "A");
        EXPECT_EQ(form.StyleChoice(0)->currentText(), kNotImported);
        form.StyleChoice(0)->setCurrentText("Красный");
        // The value in row 1 stays kNotImported, so only the rows mapped to Красный or Синий can
        // be stored.
        form.StyleChoice(2)->setCurrentText("Синий"); // "b", or "B" as the sort put it
        Shot(form, "text-page2");
        form.NextButton()->click();
        // Only the first field row is mapped, to Пункты.Номер; the other columns are not written
        // to the table.
        form.FieldChoice(0)->setCurrentText("Пункты.Номер");
        Shot(form, "text-page3");
        form.NextButton()->click();
        Shot(form, "text-page4");
        // On the last page Next reads "Готово" and runs the import; the two OKs answer the row-3
        // error and the completion report.
        EXPECT_EQ(form.NextButton()->text(), "Готово");
        Messages().Plan(TMsgResult::mrOk);
        Messages().Plan(TMsgResult::mrOk);
        form.NextButton()->click();
    });
    FTextAddon = std::make_unique<TTextLoaderAddon>();
    FTextAddon->Initialize(TM2AddOnManager(FManager));
    FTextAddon->ExecuteMacro(tcImportText, 0);
    EXPECT_EQ(FModals->PlansLeft(), 0u);
    EXPECT_EQ(Shown(), (TTexts{"Строка 3: \"x\" не является вещественным числом",
                               "Процесс завершен. Импортировано 2 объектов."}));
    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    // The first object's single table row holds Номер "1", taken from the first data line.
    const TSemRows row =
        FSession->Store().ObjectRows(*ParseId(TIdKind::ikTable, FTable.Get()), objects[0]);
    ASSERT_EQ(row.Rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(row.Rows[0][0]), "1");
}

TEST_F(TextLoaderFormTest, AFileWithoutCaptionsNamesColumnsByNumber) {
    TTextLoaderForm form(*FAddon);
    form.show();
    // The planned path answers the open dialog that LoadButton shows; its caption is checked
    // below.
    Dialogs().Plan(Fixture("tabs.txt"));
    form.CaptionsRow->setChecked(false);
    form.LoadButton->click();
    ASSERT_EQ(Dialogs().Requests().size(), 1u);
    EXPECT_EQ(Dialogs().Requests()[0].Caption, "Считать исходные данные");
    // The text is shown exactly as read, tabs and decimal commas included.
    EXPECT_EQ(form.Source->toPlainText().toStdString(), "10\t1.5\t2.5\n11\t3\t4\n12\t5,25\t6\n");
    EXPECT_EQ(Column(*form.SrcFieldsGrid), (TTexts{"Поле 0", "Поле 1", "Поле 2"}));
    // An edited name reaches the column lists; the field choices start over.
    form.SrcFieldsGrid->item(1, 0)->setText("Восток");
    EXPECT_EQ(form.XCoordField->itemText(1).toStdString(), "Восток");
    EXPECT_EQ(form.Fields()[1].ColumnName, "Восток");
    // Clear empties the text, and with it the column grid.
    form.ClearButton->click();
    EXPECT_EQ(form.SrcFieldsGrid->rowCount(), 0);
}

// The page says what a file was read in: here what its bytes tell.
TEST_F(TextLoaderFormTest, AFileIsShownWithTheEncodingItWasReadIn) {
    // Each load shows the code page detected from the file's bytes; Clear empties the label.
    TTextLoaderForm form(*FAddon);
    form.show();
    Dialogs().Plan(Fixture("cyrillic-utf8.txt"));
    form.LoadButton->click();
    EXPECT_EQ(form.Source->toPlainText().toStdString(),
              "Номер;X;Y;Вид\nЮГ;10,5;20;репер\n2;11;21;колышек\n");
    EXPECT_EQ(form.Encoding->text().toStdString(), "Кодировка: UTF-8");
    Shot(form, "text-encoding");
    Dialogs().Plan(Fixture("classes.txt"));
    form.LoadButton->click();
    EXPECT_EQ(form.Encoding->text().toStdString(), "Кодировка: windows-1251");
    form.ClearButton->click();
    EXPECT_EQ(form.Encoding->text().toStdString(), "");
}

// No map is chosen. Three Next clicks reach the last page, and the fourth starts the import, which
// is refused with one message; the wizard stays on kImportPage and nothing is stored.
TEST_F(TextLoaderFormTest, MissingChoicesKeepTheWizardOnItsLastPage) {
    TTextLoaderForm form(*FAddon);
    form.show();
    form.Source->setPlainText("1\t2\n");
    form.CaptionsRow->setChecked(false);
    for (int i = 0; i < 3; ++i)
        form.NextButton()->click();
    Messages().Plan(TMsgResult::mrOk);
    form.NextButton()->click();
    EXPECT_EQ(Shown(), TTexts{"Не задана карта"});
    EXPECT_EQ(form.PageIndex(), TTextLoaderForm::kImportPage);
    EXPECT_TRUE(Objects().empty());
}

// The addon lists three commands; the test checks the menu path of the first, the hint of the
// second, and the command id and name of the third.
TEST_F(TextLoaderFormTest, TheAddOnOffersItsThreeCommands) {
    TTextLoaderAddon addon;
    TM2MacroAttrsList macros;
    addon.GetMacroList(macros);
    ASSERT_EQ(macros.Count(), 3);
    EXPECT_EQ(macros.Items(0).MenuPath.Get(), "&Сервис\\&Импорт\\Текст...");
    EXPECT_EQ(macros.Items(1).Hint.Get(), "Импорт PTS-файла");
    EXPECT_EQ(macros.Items(2).Command, tcImportSdr);
    EXPECT_EQ(macros.Items(2).Name.Get(), "ImportSdr");
}

} // namespace
