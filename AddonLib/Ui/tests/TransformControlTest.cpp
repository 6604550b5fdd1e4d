/*
 * Checks the transform list control: adding, editing, deleting and moving translation, scaling and
 * rotation items through buttons, menu actions and keys, plus its text form and the matrix it
 * builds. Each command is bracketed: OnChanging fires when it starts, and OnChanged fires only if
 * the list changed. The fixture counts these in FChanging and FChanged. Item dialogs are answered
 * by planned FModals actions, and questions by planned Messages answers. The text form is <
 * followed by items such as T(x y), S(x y) and R(radians), closed by >.
 */
#include "AddonLib/Ui/TransformControl.h"

#include "AddonLib/Ui/AngleEdits.h"
#include "AddonLib/Ui/TrScaling.h"
#include "AddonLib/Ui/ValidatingFloatEdit.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Platform/Exceptions.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <numbers>
#include <sstream>

namespace {

using std::numbers::pi;

class TransformControlTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        FControl = std::make_unique<TTransformControl>();
        FControl->OnChanging = [this] { ++FChanging; };
        FControl->OnChanged = [this] { ++FChanged; };
    }
    void TearDown() override {
        FControl.reset();
        UiTest::TearDown();
    }

    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < FControl->List()->topLevelItemCount(); ++i)
            rows << FControl->List()->topLevelItem(i)->text(0);
        return rows;
    }

    void Load(const std::string& text) {
        std::istringstream stream(text);
        FControl->LoadFromStream(stream);
    }

    std::string Saved() const {
        std::ostringstream stream;
        FControl->SaveToStream(stream);
        return stream.str();
    }

    // The dialog of a pair item gets the two texts and OK.
    void PlanPair(const QString& x, const QString& y) {
        // Captures the texts by value because the action runs later, after PlanPair has returned.
        FModals->Expect([x, y](QWidget& window) {
            auto& form = dynamic_cast<TPairForm&>(window);
            form.XEdit()->setText(x);
            form.YEdit()->setText(y);
            FindButton(window, "ОК")->click();
        });
    }

    std::unique_ptr<TTransformControl> FControl;
    int FChanging = 0;
    int FChanged = 0;
};

TEST_F(TransformControlTest, EachKindIsAddedThroughItsDialogAndSelected) {
    PlanPair("100", "200");
    FControl->Button(tbTranslation)->click();
    // Coordinates are shown with six decimals.
    EXPECT_EQ(Rows(), QStringList{"Смещение: по X = 100.000000; по Y = 200.000000"});
    EXPECT_EQ(FControl->SelectedIndex(), 0);
    EXPECT_EQ(FChanging, 1);
    EXPECT_EQ(FChanged, 1);

    FModals->Expect([](QWidget& window) {
        auto& form = dynamic_cast<TScalingForm&>(window);
        EXPECT_EQ(form.windowTitle(), "Увел./Сжатие");
        // The scaling dialog starts at factor 1. A factor of 0 raises kZeroScaleMessage and keeps
        // the dialog open, and a comma works as the decimal separator, so "0,5" reads as 0.5.
        EXPECT_EQ(form.XEdit()->text(), "1");
        form.XEdit()->setText("0");
        FindButton(window, "ОК")->click();
        EXPECT_TRUE(form.isVisible()) << "a factor of 0 is refused";
        form.XEdit()->setText("2");
        form.YEdit()->setText("0,5");
        FindButton(window, "ОК")->click();
    });
    // The Ok answer for the zero-factor warning.
    Messages().Plan(TMsgResult::mrOk);
    FControl->Button(tbScaling)->click();
    ASSERT_EQ(Messages().Shown().size(), 1u);
    EXPECT_EQ(Messages().Shown()[0].Box.Text, kZeroScaleMessage);

    FModals->Expect([](QWidget& window) {
        auto& form = dynamic_cast<TRotationForm&>(window);
        // A sign, a leading zero and a degree sign are all accepted in the degrees text.
        form.AngleEdit()->DegreesEdit()->setText("+090°");
        FindButton(window, "ОК")->click();
    });
    // Menu actions add items like the buttons do; the new item is appended and selected.
    FControl->Action(taAddRotation)->trigger();
    EXPECT_EQ(Rows(), (QStringList{"Смещение: по X = 100.000000; по Y = 200.000000",
                                   "Увел./Сжатие: по X = 2.000000; по Y = 0.500000",
                                   "Поворот: Угол = 90°"}));
    EXPECT_EQ(FControl->SelectedIndex(), 2);
    EXPECT_EQ(FChanged, 3);

    FModals->Expect([](QWidget& window) { FindButton(window, "Отмена")->click(); });
    FControl->Button(tbTranslation)->click();
    EXPECT_EQ(Rows().size(), 3);
    EXPECT_EQ(FChanging, 4) << "every command opens the bracket";
    EXPECT_EQ(FChanged, 3) << "a cancelled one changes nothing";

    // Translate, then scale, then rotate by 90 degrees: (1, 1) -> (101, 201)
    // -> (202, 100.5) -> (-100.5, 202).
    TAffineMatrix matrix;
    FControl->BuildMatrix(matrix);
    const TDPoint p = matrix.TransformPoint({1, 1});
    EXPECT_NEAR(p.x, -100.5, 1e-9);
    EXPECT_NEAR(p.y, 202, 1e-9);
}

TEST_F(TransformControlTest, ADoubleClickOrEnterEditsTheSelectedItem) {
    // Loading bypasses the dialogs, and items are selected by list index.
    Load("<T(1 2)S(3 4)>");
    FControl->SelectIndex(1);
    PlanPair("5", "6");
    // Emits the list's double-click signal directly instead of simulating the mouse.
    emit FControl->List()->itemDoubleClicked(FControl->List()->topLevelItem(1), 0);
    EXPECT_EQ(Saved(), "<T(1 2)S(5 6)>");
    EXPECT_EQ(Rows()[1], "Увел./Сжатие: по X = 5.000000; по Y = 6.000000");
    EXPECT_EQ(FControl->SelectedIndex(), 1) << "the edited item stays selected";

    FControl->SelectIndex(0);
    // The edit dialog opens filled with the item's current values.
    FModals->Expect([](QWidget& window) {
        auto& form = dynamic_cast<TPairForm&>(window);
        EXPECT_EQ(form.windowTitle(), "Смещение");
        EXPECT_EQ(form.XEdit()->text(), "1");
        EXPECT_EQ(form.YEdit()->text(), "2");
        form.YEdit()->setText("-7.25");
        FindButton(window, "ОК")->click();
    });
    FControl->Action(taEdit)->trigger();
    EXPECT_EQ(Saved(), "<T(1 -7.25)S(5 6)>");

    FControl->SelectIndex(-1);
    // With no selection, EditSelected returns false and opens no dialog.
    EXPECT_FALSE(FControl->EditSelected());
    // Without a chosen row Enter is left to the dialog around (its default
    // button), not taken by the list's edit shortcut.
    EXPECT_FALSE(FControl->Action(taEdit)->isEnabled());
    FControl->SelectIndex(0);
    EXPECT_TRUE(FControl->Action(taEdit)->isEnabled());
}

TEST_F(TransformControlTest, OnlyTheMenuAsksBeforeDeleting) {
    Load("<T(1 1)T(2 2)T(3 3)>");
    FControl->SelectIndex(1);
    // The toolbar Delete removes the item at once.
    FControl->Button(tbDelete)->click();
    EXPECT_EQ(Saved(), "<T(1 1)T(3 3)>");
    EXPECT_EQ(FControl->SelectedIndex(), 1) << "the item now at the same place";
    EXPECT_TRUE(Messages().Shown().empty());

    // Answering No leaves the list as it was.
    Messages().Plan(TMsgResult::mrNo);
    FControl->Action(taDelete)->trigger();
    EXPECT_EQ(Saved(), "<T(1 1)T(3 3)>");
    ASSERT_EQ(Messages().Shown().size(), 1u);
    const TMessageBox& box = Messages().Shown()[0].Box;
    EXPECT_EQ(box.Caption, "Предупреждение");
    EXPECT_EQ(box.Text, "Удалить элемент?");
    EXPECT_EQ(box.Buttons, TMsgButtons::mbYesNo);
    EXPECT_EQ(box.Default, TMsgResult::mrNo);
    EXPECT_EQ(box.Icon, TMsgIcon::miWarning);

    Messages().Plan(TMsgResult::mrYes);
    FControl->Action(taDelete)->trigger();
    EXPECT_EQ(Saved(), "<T(1 1)>");
    EXPECT_EQ(FControl->SelectedIndex(), 0) << "the last item took the deleted last one's place";

    FControl->SelectIndex(-1);
    // DeleteSelected(true) is the asking form; with no selection it neither asks nor deletes.
    EXPECT_FALSE(FControl->DeleteSelected(true));
    EXPECT_EQ(Messages().Shown().size(), 2u) << "no question without a selection";
}

TEST_F(TransformControlTest, UpAndDownStopAtTheEndsAndClearEmpties) {
    Load("<T(1 1)S(2 2)R(0.5)>");
    // Event counts are taken relative to the value after Load.
    const int changed = FChanged;
    FControl->SelectIndex(0);
    // Up on the first item and Down on the last do nothing and fire no OnChanged. Three real moves
    // plus Clear give four events.
    FControl->Button(tbUp)->click();
    EXPECT_EQ(Saved(), "<T(1 1)S(2 2)R(0.5)>");
    EXPECT_EQ(FChanged, changed) << "nothing moved, nothing changed";
    FControl->Button(tbDown)->click();
    EXPECT_EQ(Saved(), "<S(2 2)T(1 1)R(0.5)>");
    EXPECT_EQ(FControl->SelectedIndex(), 1);
    FControl->Action(taDown)->trigger();
    EXPECT_EQ(Saved(), "<S(2 2)R(0.5)T(1 1)>");
    EXPECT_EQ(FControl->SelectedIndex(), 2);
    FControl->Button(tbDown)->click();
    EXPECT_EQ(Saved(), "<S(2 2)R(0.5)T(1 1)>");
    FControl->Action(taUp)->trigger();
    EXPECT_EQ(Saved(), "<S(2 2)T(1 1)R(0.5)>");
    EXPECT_EQ(FChanged, changed + 3);

    FControl->Button(tbClear)->click();
    EXPECT_EQ(Saved(), "<>");
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(FControl->SelectedIndex(), -1);
    EXPECT_EQ(FChanged, changed + 4);
}

TEST_F(TransformControlTest, TheTextFormRoundTripsUnderEitherLocale) {
    // Items added through Data() directly update the list outside any command.
    FControl->Data().Add(std::make_unique<TTransformScalingItem>(2, 0.5));
    FControl->Data().Add(std::make_unique<TTransformRotationItem>(pi));
    const std::string text = Saved();
    // Numbers are written with up to 15 significant digits and a decimal point, so pi becomes
    // 3.14159265358979.
    EXPECT_EQ(text, "<S(2 0.5)R(3.14159265358979)>");
    // Loading and saving again under each locale must give the same text, so the form keeps the
    // point even where the locale's separator is a comma.
    for (const bool comma : kLocales) {
        TLocaleScope locale(comma);
        TTransformControl other;
        std::istringstream stream(text);
        other.LoadFromStream(stream);
        std::ostringstream again;
        other.SaveToStream(again);
        EXPECT_EQ(again.str(), text) << locale.Name();
        EXPECT_EQ(other.List()->topLevelItemCount(), 2);
    }
}

TEST_F(TransformControlTest, LoadErrorsAreRaised) {
    // A missing opening bracket and an unknown item letter each raise EConvertError with its own
    // message.
    const std::pair<const char*, const char*> cases[] = {
        {"T(1 2)>", "Ошибка при считывании трансформации. Ожидается \"<\""},
        {"<T(1 2)X(3)>", "Ошибка конвертации"},
    };
    for (const auto& [text, message] : cases) {
        try {
            Load(text);
            ADD_FAILURE() << text << " loaded";
        } catch (const EConvertError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

TEST_F(TransformControlTest, AChangeOutsideACommandRebuildsAtOnceAndKeepsTheSelection) {
    Load("<T(1 1)T(2 2)>");
    FControl->SelectIndex(1);
    // A change to Data outside a bracket rebuilds the rows at once. The selection follows the
    // item, so swapping 0 and 1 moves it to 0.
    FControl->Data().Exchange(0, 1);
    EXPECT_EQ(Rows()[0], "Смещение: по X = 2.000000; по Y = 2.000000");
    EXPECT_EQ(FControl->SelectedIndex(), 0) << "the selected item, wherever it went";
    dynamic_cast<TTransformTranslationItem&>(FControl->Data().Items(1)).SetX(9);
    EXPECT_EQ(Rows()[1], "Смещение: по X = 9.000000; по Y = 1.000000");
    EXPECT_EQ(FControl->SelectedIndex(), 0);

    // Nested brackets report once, when the outermost closes.
    const int changing = FChanging, changed = FChanged;
    // The deletion stays hidden while any bracket is open: two rows remain after the inner
    // EndUpdate and one after the outer. An EndUpdate with no bracket open throws.
    FControl->BeginUpdate();
    FControl->BeginUpdate();
    FControl->Data().Delete(0);
    FControl->EndUpdate();
    EXPECT_EQ(Rows().size(), 2);
    FControl->EndUpdate();
    EXPECT_EQ(Rows().size(), 1);
    EXPECT_EQ(FChanging, changing + 1);
    EXPECT_EQ(FChanged, changed + 1);
    EXPECT_THROW(FControl->EndUpdate(), Exception);
}

TEST_F(TransformControlTest, TheMenuCarriesItsShortcutsAndTheKeysWork) {
    const std::pair<TTransformAction, QKeySequence> cases[] = {
        {taAdd, QKeySequence(Qt::Key_Insert)},
        {taEdit, QKeySequence(Qt::Key_Return)},
        {taDelete, QKeySequence(Qt::Key_Delete)},
        {taUp, QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {taDown, QKeySequence(Qt::CTRL | Qt::Key_Down)},
    };
    // Each menu action carries its shortcut; the same keys are sent to the list below.
    for (const auto& [action, key] : cases)
        EXPECT_EQ(FControl->Action(action)->shortcut(), key) << action;

    Load("<T(1 1)T(2 2)>");
    FControl->show();
    FControl->activateWindow();
    // Action shortcuts reach their window only while it is active, so the test waits for
    // activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(FControl.get()));
    FControl->List()->setFocus();
    FControl->SelectIndex(0);
    QTest::keyClick(FControl->List(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Saved(), "<T(2 2)T(1 1)>");
    Messages().Plan(TMsgResult::mrYes);
    // Delete goes through the menu action, so it asks and takes the planned Yes.
    QTest::keyClick(FControl->List(), Qt::Key_Delete);
    EXPECT_EQ(Saved(), "<T(2 2)>");
    EXPECT_EQ(Messages().Shown().size(), 1u) << "the key is the menu's: it asks";

    PlanPair("3", "4");
    // Return edits the selected item through its dialog.
    QTest::keyClick(FControl->List(), Qt::Key_Return);
    EXPECT_EQ(Saved(), "<T(3 4)>");
    // The edit dialog took the activation, so the control is activated again before the next key.
    FControl->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FControl.get()));
    FControl->List()->setFocus();
    QTest::keyClick(FControl->List(), Qt::Key_Insert);
    // The first menu action holds the Добавить submenu, which Insert opens; the test closes it
    // afterwards so no popup stays open.
    EXPECT_TRUE(FControl->PopupMenu()->actions()[0]->menu()->isVisible())
        << "Insert opens Добавить";
    FControl->PopupMenu()->actions()[0]->menu()->close();
}

} // namespace
