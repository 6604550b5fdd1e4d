/*
 * Drives the PTS and SDR survey import dialogs through their buttons and planned answers, then
 * reads back what reached the store. The fixture adds a survey layer with a style and a table.
 * Helpers script the style picker, collect the texts of shown message boxes, and render each
 * object's table values as one line. File dialog answers and message box results are planned
 * before the click that uses them, so the planned order must follow the order in which the form
 * asks. Modal windows are handled by FModals->Expect callbacks, which run when the window opens.
 */
#include "Addons/TextLoader/Ui/SurveyImportForm.h"

#include "AddonLib/Ui/SelectInTreeView.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Addons/TextLoader/TextLoaderAddon.h"
#include "Addons/TextLoader/tests/SurveyLayer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>
#include <fstream>

namespace {

// Fixtures come from TERRIM_TEST_FIXTURES, or else a relative "fixtures" folder, so without the
// variable the result depends on the working directory.
std::string Fixture(const char* name) {
    const char* folder = std::getenv("TERRIM_TEST_FIXTURES");
    return (std::filesystem::path(folder ? folder : "fixtures") / name).string();
}

// The survey layer beside the fixture's "Участки", which has no table.
class SurveyImportFormTest : public UiTest {
protected:
    // Keeps the layer, style and table ids of the added survey layer; Rows and the tests look the
    // store up by these.
    void SetUp() override {
        UiTest::SetUp();
        const TSurveyLayer survey = AddSurveyLayer(*FDatabase, FMap);
        FPoints = survey.Layer;
        FPoint = survey.Style;
        FTable = survey.Table;
    }
    // Only the command test creates the text addon, so it may be null here; it is uninitialized
    // before the base fixture is torn down.
    void TearDown() override {
        if (FTextAddon) FTextAddon->Uninitialize();
        FTextAddon.reset();
        UiTest::TearDown();
    }

    // The picker answered with the style of that name.
    void PickStyle(const char* name) {
        // Runs when the picker opens: checks its title, makes each tree item whose first column
        // equals the name current (the last match wins), then confirms with OK.
        FModals->Expect([name](QWidget& window) {
            auto& picker = dynamic_cast<TProjectTreeForm&>(window);
            EXPECT_EQ(picker.windowTitle(), "Выбор стиля");
            for (QTreeWidgetItemIterator it(picker.ProjectTree()); *it; ++it)
                if ((*it)->text(0) == name) picker.ProjectTree()->setCurrentItem(*it);
            picker.OkButton()->click();
        });
    }
    // With TERRIM_UI_SHOTS naming a folder, a picture of the dialog to look at.
    static void Shot(QWidget& form, const char* name) {
        if (const char* folder = std::getenv("TERRIM_UI_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
    // The text of each message box shown so far, in the order shown.
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const auto& shown : Messages().Shown())
            texts.push_back(shown.Box.Text);
        return texts;
    }
    // "name value" of every object of the point layer.
    std::vector<std::string> Rows() {
        // For each object of the point layer, joins its table values with single spaces and skips
        // empty (monostate) values. A value that is not a string is printed by std::to_string as a
        // double, so 30.5 becomes "30.500000".
        std::vector<std::string> rows;
        TGisStore& store = FSession->Store();
        for (const TKey object : store.LayerObjects(*ParseId(TIdKind::ikLayer, FPoints.Get()))) {
            std::string text;
            for (const auto& row :
                 store.ObjectRows(*ParseId(TIdKind::ikTable, FTable.Get()), object).Rows)
                for (const TSqlValue& v : row)
                    if (!std::holds_alternative<std::monostate>(v))
                        text +=
                            (text.empty() ? "" : " ") + (std::holds_alternative<std::string>(v)
                                                             ? std::get<std::string>(v)
                                                             : std::to_string(std::get<double>(v)));
            // An object without table rows still adds an empty string, so there is one entry per
            // object.
            rows.push_back(text);
        }
        return rows;
    }

    TM2ID FPoints{}, FPoint{}, FTable{};
    std::unique_ptr<TTextLoaderAddon> FTextAddon;
};

using TTexts = std::vector<std::string>;

// The comment goes where `terrim survey import` puts it; after the import the
// count is reported and the dialog closes, so the points cannot go in twice.
TEST_F(SurveyImportFormTest, APtsFileIsPreviewedAndImportedIntoTheCommandsFields) {
    TPtsImportForm form(*FAddon);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Импорт PTS файла");
    // The planned path answers the file dialog that FileButton opens; the filter text of that
    // request is checked next.
    Dialogs().Plan(Fixture("survey.pts"));
    form.FileButton->click();
    EXPECT_EQ(Dialogs().Requests().at(0).Text, "PTS files (*.pts)|*.PTS|All files (*.*)|*.*");
    // Each point is previewed as name, X, Y and value; T3 has an empty value, so its line ends in
    // a space.
    EXPECT_EQ(form.Preview->toPlainText().toStdString(),
              "T1 100.500000 200.250000 репер\n7 100.500000 200.000000 5,note\n"
              "T3 10.000000 20.000000 \n");
    EXPECT_EQ(form.Encoding->text().toStdString(), "Кодировка: windows-1251");
    // The picker answer must be planned before StyleButton opens the picker.
    PickStyle("Пункт");
    form.StyleButton->click();
    EXPECT_EQ(form.LayerEdit->text().toStdString(), "[Кадастр] Пункты съёмки / Пункт");
    // Choosing the style fills the layer caption, the table and its field lists; the value list
    // has three entries, with Примечание preselected.
    EXPECT_EQ(form.Tables->currentText(), "Пункты");
    EXPECT_EQ(form.NameField->currentText(), "Номер");
    EXPECT_EQ(form.ValueField->count(), 3);
    EXPECT_EQ(form.ValueField->currentText(), "Примечание");
    Shot(form, "pts-import");
    // One OK answers the completion report; the import then closes the dialog as Accepted, so a
    // second click cannot import the same points again.
    Messages().Plan(TMsgResult::mrOk);
    form.ImportButton->click();
    EXPECT_EQ(Rows(), (TTexts{"T1 репер", "7 5,note", "T3 "}));
    EXPECT_EQ(Shown(), TTexts{"Процесс завершен. Импортировано 3 объектов."});
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// An import that stored nothing keeps the dialog and its choices for another try.
TEST_F(SurveyImportFormTest, AnImportThatStoredNothingKeepsTheDialogOpen) {
    // The file has a name and no coordinates, so reading fails before any point is stored.
    const std::string bad = (FFolder / "bad.pts").string();
    std::ofstream(bad) << "T1\n";
    TPtsImportForm form(*FAddon);
    form.show();
    form.ChooseStyle(FPoint);
    form.ChooseFile(bad);
    Messages().Plan(TMsgResult::mrOk); // the conversion error
    // The second OK answers the report that 0 objects were imported.
    Messages().Plan(TMsgResult::mrOk);
    form.ImportButton->click();
    const TTexts shown = Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "Процесс завершен. Импортировано 0 объектов.");
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(Rows().empty());
}

// No code page is chosen here; the label shows that the bytes were read as UTF-8.
TEST_F(SurveyImportFormTest, AUtf8SdrFileIsPreviewedAsUtf8) {
    TSdrImportForm form(*FAddon);
    form.show();
    form.ChooseFile(Fixture("cyrillic-names-utf8.sdr"));
    EXPECT_EQ(form.Encoding->text().toStdString(), "Кодировка: UTF-8");
    EXPECT_EQ(form.Preview->toPlainText().toStdString(),
              "ЮГ 1000.500000 2000.250000 150.750000\n"
              "СЕВЕР-10 1010.000000 2010.500000 151.000000\n");
}

// Through the command: an RPT report in the SDR dialog, after a style whose
// layer has no table was refused and the choices were checked in order.
TEST_F(SurveyImportFormTest, TheSdrCommandChecksItsChoicesAndReadsRptReports) {
    // Each step that is refused is preceded by a planned OK. The messages checked at the end
    // follow the same order: no style, a layer without a table, no file, an unknown file type,
    // then the completion report.
    FModals->Expect([&](QWidget& window) {
        auto& form = dynamic_cast<TSurveyImportForm&>(window);
        EXPECT_EQ(form.windowTitle(), "Импорт SDR файла");
        // The SDR dialog labels its value column "Z:".
        EXPECT_EQ(form.ValueLabel->text(), "Z:");
        Messages().Plan(TMsgResult::mrOk);
        form.ImportButton->click();
        Messages().Plan(TMsgResult::mrOk);
        // The nested picker answers with "Граница", a style whose layer has no table; the form
        // refuses it and StyleID stays empty.
        FModals->Expect([](QWidget& picker) {
            auto& tree = dynamic_cast<TProjectTreeForm&>(picker);
            for (QTreeWidgetItemIterator it(tree.ProjectTree()); *it; ++it)
                if ((*it)->text(0) == "Граница") tree.ProjectTree()->setCurrentItem(*it);
            tree.OkButton()->click();
        });
        form.StyleButton->click();
        EXPECT_TRUE(IsNoID(form.StyleID()));
        form.ChooseStyle(FPoint);
        Messages().Plan(TMsgResult::mrOk);
        form.ImportButton->click();
        Messages().Plan(TMsgResult::mrOk);
        // A .pts file in the SDR dialog gives the unknown-type message; the .rpt file after it is
        // accepted, and the value field becomes Высота.
        form.ChooseFile(Fixture("survey.pts"));
        form.ChooseFile(Fixture("survey.rpt"));
        EXPECT_EQ(form.ValueField->currentText(), "Высота");
        Messages().Plan(TMsgResult::mrOk);
        form.ImportButton->click();
        EXPECT_FALSE(form.isVisible());
    });
    // ExecuteMacro opens the form modally and returns only after the callback has closed it, so
    // the expectation must be registered first.
    FTextAddon = std::make_unique<TTextLoaderAddon>();
    FTextAddon->Initialize(TM2AddOnManager(FManager));
    FTextAddon->ExecuteMacro(tcImportSdr, 0);
    // Every planned modal window was actually opened.
    EXPECT_EQ(FModals->PlansLeft(), 0u);
    EXPECT_EQ(Shown(), (TTexts{"Стиль не задан", "семантическая таблица не найдена",
                               "Импортируемый файл не задан", "Неизвестный тип файла",
                               "Процесс завершен. Импортировано 2 объектов."}));
    // Each RPT point stores its name and its Z value, printed as a double.
    EXPECT_EQ(Rows(), (TTexts{"A1B2 30.500000", "D3 60.000000"}));
}

} // namespace
