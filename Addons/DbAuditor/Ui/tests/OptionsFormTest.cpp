/*
 * Tests the checker options window and the tolerance dialog behind its extra-options button. The
 * fixture registers a semantic, a spatial and an option-free checker in an order the window's list
 * must sort, keeping raw pointers to each. Helpers read a row's action column, pick a choice from
 * the row's drop-down as a user would, click buttons by their text and save optional pictures. The
 * tests cover which checker the window opens on, how defaults and the Checked flag show in the
 * grid, when a pending action becomes the default, how extra options are undone, the row
 * description, and tolerance parsing under both decimal separators.
 */
#include "Addons/DbAuditor/Ui/OptionsForm.h"

#include "AddonLib/Ui/ValidatingFloatEdit.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Addons/DbAuditor/SemDataStructureChecker.h"
#include "Addons/DbAuditor/SpatialObjectCheckers.h"
#include "Addons/DbAuditor/Ui/SpatialOptionsForm.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

#include <cstdlib>

namespace {

using TTexts = std::vector<std::string>;

// A checker with no options at all.
class TPlainChecker : public TTerrimDbChecker {
public:
    // Its display name sorts first, so it takes row 0 of the checker list; its description is what
    // the status bar shows when it is chosen.
    TPlainChecker() : TTerrimDbChecker("Plain", "Альфа", "Ничего не настраивает") {}
    void Check(TTerrimDb&, TTaskExecution&) override {}
    void Recheck(TTerrimDb&, TTaskExecution&) override {}
    // A default-constructed result: this checker never finds anything to repair.
    TRepairResult Repair(TCheckerError&, const TRepairAction&) override { return {}; }
    bool ShowError(ITerrimApplication&, TCheckerError&) override { return false; }
    void WriteStatistics(std::vector<std::string>&) override {}
};

// A registry of its own, registered in an order the window has to sort.
class OptionsFormTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto sem = std::make_unique<TSemDataStructureChecker>();
        auto spatial = std::make_unique<TSpatialObjectsChecker>();
        auto plain = std::make_unique<TPlainChecker>();
        // Raw pointers are taken before ownership moves into FRegistry; they stay valid for as
        // long as the fixture holds the registry.
        FSem = sem.get();
        FSpatial = spatial.get();
        FPlain = plain.get();
        FRegistry.Register(std::move(sem));
        FRegistry.Register(std::move(spatial));
        FRegistry.Register(std::move(plain));
    }

    // The address of the type's index-th repair action; tests compare these pointers, so the
    // identity of the action counts, not just its name.
    static TRepairAction* Action(const TRefPtr<TCheckerErrorType>& type, std::size_t index) {
        return &type->RepairActions.Items(index);
    }
    static std::string Shown(TOptionsForm& form, int row) {
        return ToUtf8(form.ErrorGrid->item(row, TOptionsForm::kActionColumn)->text());
    }
    // What a user does: opens the row's drop-down and picks the choice.
    static void Choose(TOptionsForm& form, int row, const char* choice) {
        QTableWidgetItem* item = form.ErrorGrid->item(row, TOptionsForm::kActionColumn);
        // Making the cell current and starting to edit it lets the grid place the combo box as the
        // index widget that is looked up next.
        form.ErrorGrid->setCurrentItem(item);
        form.ErrorGrid->editItem(item);
        auto* combo = qobject_cast<QComboBox*>(form.ErrorGrid->indexWidget(
            form.ErrorGrid->model()->index(row, TOptionsForm::kActionColumn)));
        // A failing ASSERT returns from this helper only; the calling test carries on.
        ASSERT_NE(combo, nullptr);
        const int index = combo->findText(QString::fromUtf8(choice));
        ASSERT_GE(index, 0) << choice;
        combo->setCurrentIndex(index);
    }
    static void Click(QWidget& window, const char* button) {
        QAbstractButton* found = FindButton(window, QString::fromUtf8(button));
        ASSERT_NE(found, nullptr) << button;
        found->click();
    }
    // With TERRIM_UI_SHOTS naming a folder, a picture of the window to look at.
    static void Shot(QWidget& form, const char* name) {
        if (const char* folder = std::getenv("TERRIM_UI_SHOTS"))
            form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    TTerrimDbCheck FRegistry;
    TSemDataStructureChecker* FSem = nullptr;
    TSpatialObjectsChecker* FSpatial = nullptr;
    TPlainChecker* FPlain = nullptr;
};

TEST_F(OptionsFormTest, OpensOnTheGivenCheckerWithItsTypesAndTheirDefaults) {
    // Row 0 gets a default action and the primary-index type is unchecked, so the grid shows both
    // an action name and the ignore text.
    FSem->DontExistTable->SetDefaultAction(Action(FSem->DontExistTable, 0));
    FSem->DontHavePrimaryIndex->Checked = false;
    TOptionsForm form(FRegistry, FSem);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Настройки ...");
    TTexts list;
    for (int i = 0; i < form.CheckerList->count(); ++i)
        list.push_back(ToUtf8(form.CheckerList->item(i)->text()));
    // Sorted by displayed name, not in registration order.
    EXPECT_EQ(list, (TTexts{"Альфа", "Проверка пространственных объектов",
                            "Проверка структуры семантических таблиц"}));
    EXPECT_EQ(form.SelectedChecker(), FSem);
    EXPECT_EQ(ToUtf8(form.StatusBar->currentMessage()), FSem->Description);
    EXPECT_TRUE(form.MoreOptionsButton->isEnabled());
    EXPECT_TRUE(form.ErrorGrid->verticalHeader()->isVisible());
    EXPECT_EQ(form.ErrorGrid->horizontalHeaderItem(0)->text(), "Ошибка");
    EXPECT_EQ(form.ErrorGrid->horizontalHeaderItem(1)->text(), "Действие по умолчанию");

    // Rows follow ErrorTypes order; row 0 shows the default just set, row 3 the unchecked type as
    // ignored, and the types without actions show "no actions".
    const TTexts shown{"Удалить запись", "< Нет действий >", "< Нет действий >", "< Игнорировать >",
                       "< Не выбрано >", "< Не выбрано >",   "< Не выбрано >"};
    ASSERT_EQ(form.ErrorGrid->rowCount(), int(shown.size()));
    const QColor highlight = form.palette().color(QPalette::Highlight);
    for (int row = 0; row < form.ErrorGrid->rowCount(); ++row) {
        const QTableWidgetItem* description = form.ErrorGrid->item(row, 0);
        EXPECT_EQ(ToUtf8(description->text()),
                  FSem->ErrorTypes.Items(std::size_t(row))->Description);
        EXPECT_FALSE(description->flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(form.ErrorGrid->item(row, 1)->flags() & Qt::ItemIsEditable);
        EXPECT_EQ(Shown(form, row), shown[std::size_t(row)]) << row;
        // The ignored row alone is drawn in the palette's highlight colour.
        EXPECT_EQ(form.ErrorGrid->item(row, 1)->foreground().color() == highlight, row == 3) << row;
    }
    Shot(form, "dbauditor-options");

    // The option-free checker clears the grid and disables the extra-options button.
    form.CheckerList->setCurrentRow(0);
    EXPECT_EQ(form.SelectedChecker(), FPlain);
    EXPECT_EQ(form.ErrorGrid->rowCount(), 0);
    EXPECT_EQ(form.StatusBar->currentMessage(), "Ничего не настраивает");
    EXPECT_FALSE(form.MoreOptionsButton->isEnabled());
    form.CheckerList->setCurrentRow(1);
    EXPECT_EQ(form.ErrorGrid->rowCount(), int(FSpatial->ErrorTypes.Count()));
    EXPECT_TRUE(form.MoreOptionsButton->isEnabled());

    // With no checker given, the first one in the sorted list is selected.
    EXPECT_EQ(TOptionsForm(FRegistry, nullptr).SelectedChecker(), FPlain);
}

TEST_F(OptionsFormTest, TheDropDownOffersTheActionsBetweenNoneAndIgnore) {
    TOptionsForm form(FRegistry, FSpatial);
    form.show();
    Choose(form, 5, "< Не выбрано >"); // ShapeExistDifferentParts
    auto* combo = qobject_cast<QComboBox*>(form.ErrorGrid->indexWidget(
        form.ErrorGrid->model()->index(5, TOptionsForm::kActionColumn)));
    ASSERT_NE(combo, nullptr);
    TTexts items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(ToUtf8(combo->itemText(i)));
    // The drop-down starts with "not chosen", lists the type's actions in order and ends with
    // "ignore".
    EXPECT_EQ(items, (TTexts{"< Не выбрано >", "Удалить линейные части", "Удалить точки",
                             "Удалить площадные части", "< Игнорировать >"}));

    // Another checker while the drop-down is open: the choice goes nowhere.
    combo->setCurrentIndex(1);
    form.CheckerList->setCurrentRow(2);
    EXPECT_EQ(form.ErrorGrid->rowCount(), int(FSem->ErrorTypes.Count()));
    // The choice lands on the spatial type's pending action, not on row 5 of the semantic grid
    // that replaced it.
    EXPECT_EQ(Shown(form, 5), "< Не выбрано >");
    EXPECT_EQ(form.PendingAction(*FSpatial->ShapeExistDifferentParts),
              Action(FSpatial->ShapeExistDifferentParts, 0));
}

// The Checked flag follows the grid at once, whatever button ends the window.
TEST_F(OptionsFormTest, IgnoringUnchecksATypeAtOnceAndCancelKeepsIt) {
    // Row 1 then opens as ignored.
    FSpatial->ExistEmptyShapes->Checked = false;
    TOptionsForm form(FRegistry, FSpatial);
    form.show();
    EXPECT_EQ(Shown(form, 1), "< Игнорировать >");

    // Choosing "ignore" unchecks the type at once, and choosing an action on an ignored row checks
    // it again.
    Choose(form, 0, "< Игнорировать >");
    EXPECT_FALSE(FSpatial->DontExistShapes->Checked);
    EXPECT_EQ(Shown(form, 0), "< Игнорировать >");
    Choose(form, 1, "Удалить пустые формы");
    EXPECT_TRUE(FSpatial->ExistEmptyShapes->Checked);
    EXPECT_EQ(Shown(form, 1), "Удалить пустые формы");
    Click(form, "Отмена");

    // After Cancel the Checked flags stay as chosen, while the default action is still null: no
    // pending action was applied.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(FSpatial->DontExistShapes->Checked);
    EXPECT_TRUE(FSpatial->ExistEmptyShapes->Checked);
    EXPECT_EQ(FSpatial->ExistEmptyShapes->DefaultAction(), nullptr);
}

TEST_F(OptionsFormTest, APendingActionBecomesTheDefaultOnlyOnOk) {
    const struct {
        const char* Button;
        bool Accepted;
    } cases[] = {{"OK", true}, {"Отмена", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        auto& noShapes = FSpatial->DontExistShapes;
        auto& equalPoints = FSpatial->ExistEqualPoints;
        // Both types start with action 0 as default on every pass, so each case sees the same
        // starting state.
        noShapes->SetDefaultAction(Action(noShapes, 0));
        equalPoints->SetDefaultAction(Action(equalPoints, 0));
        TOptionsForm form(FRegistry, FSpatial);
        form.show();
        // "Удалить объект" is action 1 of the type; "not chosen" on row 3 becomes a null default
        // on OK.
        Choose(form, 0, "Удалить объект");
        Choose(form, 3, "< Не выбрано >");
        EXPECT_EQ(Shown(form, 0), "Удалить объект");
        EXPECT_EQ(Shown(form, 3), "< Не выбрано >");
        EXPECT_EQ(form.PendingAction(*noShapes), Action(noShapes, 1));
        EXPECT_EQ(noShapes->DefaultAction(), Action(noShapes, 0));
        EXPECT_EQ(equalPoints->DefaultAction(), Action(equalPoints, 0));

        Click(form, c.Button);
        EXPECT_EQ(form.result(), c.Accepted ? QDialog::Accepted : QDialog::Rejected);
        // OK applies both pending choices; Cancel leaves both defaults at action 0.
        EXPECT_EQ(noShapes->DefaultAction(), Action(noShapes, c.Accepted ? 1 : 0));
        EXPECT_EQ(equalPoints->DefaultAction(), c.Accepted ? nullptr : Action(equalPoints, 0));
    }
}

TEST_F(OptionsFormTest, CancelGivesBackTheToleranceSetUnderMoreOptions) {
    const struct {
        const char* Button;
        double Tolerance;
    } cases[] = {{"OK", 0.5}, {"Отмена", 0.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        // Reset on every pass so that each button starts from 0.1.
        FSpatial->SetTolerance(0.1);
        TOptionsForm form(FRegistry, FSpatial);
        form.show();
        // The handler is registered before the click that opens the modal dialog and runs while it
        // is shown.
        FModals->Expect([](QWidget& window) {
            auto& dialog = dynamic_cast<TSpatialOptionsForm&>(window);
            dialog.ToleranceEdit->setText("0.5");
            dialog.OkButton->click();
        });
        form.MoreOptionsButton->click();
        // The extra dialog writes the tolerance at once; the options window's Cancel then gives
        // back the 0.1 held when it opened.
        EXPECT_DOUBLE_EQ(FSpatial->Tolerance(), 0.5);
        Click(form, c.Button);
        EXPECT_DOUBLE_EQ(FSpatial->Tolerance(), c.Tolerance);
    }
}

TEST_F(OptionsFormTest, AnOptionWithNothingToSetSaysSoInABox) {
    TOptionsForm form(FRegistry, FSem);
    // The semantic checker has no extra options, so the button shows a box, answered by the
    // planned OK.
    Messages().Plan(TMsgResult::mrOk);
    form.MoreOptionsButton->click();
    ASSERT_EQ(Messages().Shown().size(), 1u);
    EXPECT_EQ(Messages().Shown()[0].Box.Caption, "Дополнительные настройки");
    EXPECT_EQ(Messages().Shown()[0].Box.Text, "Для данного модуля нет дополнительных настроек");
}

TEST_F(OptionsFormTest, TheFocusedRowIsDescribedBelowTheGrid) {
    // Row 0 gets a default action and row 1 is unchecked, so the cases below cover a default, an
    // ignored row and rows with neither.
    FSpatial->DontExistShapes->SetDefaultAction(Action(FSpatial->DontExistShapes, 0));
    FSpatial->ExistEmptyShapes->Checked = false;
    TOptionsForm form(FRegistry, FSpatial);
    form.show();
    // An ignored row adds a notice, a row with a default adds the action's name and its text, and
    // any other row shows its first line alone.
    const struct {
        int Row;
        const char* Text;
    } cases[] = {
        {1, "Объект содержит пустые формы (ошибка)\n"
            "Данная ошибка(предупреждение) игнорируется мастером и\n"
            "не будет добавляться в список ошибок"},
        {0, "Объект не содержит ни одной формы (ошибка)\n"
            "Действие по умолчанию:\n"
            "  Удалить объект, если он не содержит семантики\n"
            "  Удаление пространственного объекта"},
        {2, "Объект содержит слишком маленькие формы (ошибка)"},
        {9, "Объект содержит формы с близко расположенными точками (предупреждение)"},
    };
    for (const auto& c : cases) {
        form.ErrorGrid->setCurrentCell(c.Row, TOptionsForm::kDescriptionColumn);
        EXPECT_EQ(ToUtf8(form.RowDescription->toPlainText()), c.Text) << c.Row;
    }
    // A choice on the focused row shows at once.
    Choose(form, 3, "Удалить повторяющиеся точки");
    EXPECT_EQ(ToUtf8(form.RowDescription->toPlainText()),
              "Форма объекта содержит несколько одинаковых точек, идущих подряд (ошибка)\n"
              "Действие по умолчанию:\n"
              "  Удалить повторяющиеся точки\n"
              "  Удаление лишних точек(дублирующих)");
}

// The dialog behind "Дополнительные настройки ..." of the geometry checker,
// under either decimal separator of the machine.
TEST_F(OptionsFormTest, TheToleranceDialogTakesANumberNotBelowTheFloor) {
    // "0" is accepted and raised to the 1e-8 floor; "abc" fails and needs the error box; both
    // separators parse under either locale; Cancel keeps 0.1 whatever the text.
    const struct {
        const char* Text;
        const char* Button;
        bool Accepted;
        double Tolerance;
    } cases[] = {
        {"0", "OK", true, 1e-8},    {"abc", "OK", false, 0.1},      {"0,25", "OK", true, 0.25},
        {"0.25", "OK", true, 0.25}, {"0,75", "Отмена", false, 0.1},
    };
    QWidget caller;
    // A caller at (100, 80) of 600x400, so the dialog's centred position can be computed.
    caller.setGeometry(100, 80, 600, 400);
    caller.show();
    for (const bool comma : kLocales) {
        const TLocaleScope locale(comma);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale.Name()) + " " + c.Text);
            FSpatial->SetTolerance(0.1);
            // Only a bad text confirmed with OK shows a box, and only then is an answer planned.
            const bool wrong = !c.Accepted && std::string(c.Button) == "OK";
            if (wrong) Messages().Plan(TMsgResult::mrOk);
            const std::size_t boxes = Messages().Shown().size();
            FModals->Expect([&](QWidget& window) {
                auto& dialog = dynamic_cast<TSpatialOptionsForm&>(window);
                EXPECT_EQ(dialog.windowTitle(), "Параметры проверки");
                EXPECT_EQ(dialog.Title->text(), "Параметры проверки пространственных объектов");
                EXPECT_EQ(dialog.ToleranceLabel->text(), "Допуск");
                // The current value is shown with the locale's separator and eight decimals.
                EXPECT_EQ(dialog.ToleranceEdit->text(), comma ? "0,10000000" : "0.10000000");
                // The fixed size constraint makes the minimum and maximum size equal.
                EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
                EXPECT_EQ(dialog.pos(), QPoint(100 + (600 - dialog.width()) / 2,
                                               80 + (400 - dialog.height()) / 2));
                if (comma) Shot(dialog, "dbauditor-tolerance");
                dialog.ToleranceEdit->setText(QString::fromUtf8(c.Text));
                Click(dialog, c.Button);
                // A bad number keeps the dialog open with the tolerance untouched; Cancel then
                // closes it so that exec returns.
                if (wrong) {
                    EXPECT_TRUE(dialog.isVisible());
                    EXPECT_DOUBLE_EQ(FSpatial->Tolerance(), 0.1);
                    Click(dialog, "Отмена");
                }
            });
            // True only when the dialog was accepted; the box count grows by one in the bad case
            // alone.
            EXPECT_EQ(EditSpatialOptions(*FSpatial, &caller), c.Accepted);
            EXPECT_DOUBLE_EQ(FSpatial->Tolerance(), c.Tolerance);
            ASSERT_EQ(Messages().Shown().size(), boxes + (wrong ? 1 : 0));
            if (wrong) {
                EXPECT_EQ(Messages().Shown().back().Box.Text,
                          "Введенное значение не является числом");
            }
        }
    }
}

} // namespace
