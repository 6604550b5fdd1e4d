/*
 * Tests TAngleEdit and the rotation dialog built on it. The edit shows one angle, held in radians,
 * in three views: a masked degrees-minutes-seconds field, and a number field for decimal degrees
 * or radians. SetView or the view combo switches between them. Most checks run under each entry of
 * kLocales, with TLocaleScope setting a comma or a dot separator. The fixture's Messages() answers
 * message boxes planned ahead, and FModals->Expect runs a handler on the next modal window.
 */
#include "AddonLib/Ui/AngleEdits.h"
#include "AddonLib/Ui/TrRotation.h"

#include "AddonLib/Ui/ValidatingFloatEdit.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Platform/Exceptions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <numbers>

namespace {

using std::numbers::pi;

class AngleEditsTest : public UiTest {};

// 30°15'05" in radians.
const double kAngle = (30 + 15 / 60.0 + 5 / 3600.0) * pi / 180;

// Gives the message of the EConvertError that Value throws, or "no error" when the text reads;
// other exceptions pass through.
std::string ErrorOf(const TAngleEdit& edit) {
    try {
        edit.Value();
    } catch (const EConvertError& error) {
        return error.what();
    }
    return "no error";
}

TEST_F(AngleEditsTest, TheThreeViewsShowOneValueAndKeepItExact) {
    for (const bool comma : kLocales) {
        TLocaleScope locale(comma);
        TAngleEdit edit;
        edit.SetValue(kAngle);
        EXPECT_EQ(edit.DegreesEdit()->displayText(), "+030°15'05\"");
        edit.SetView(avDecimalDegrees);
        // 30 + 15/60 + 5/3600 = 30.25139 degrees, shown with four decimals.
        EXPECT_EQ(edit.NumberEdit()->text(), comma ? "30,2514" : "30.2514");
        EXPECT_EQ(edit.ViewCombo()->currentText(), "Градусы (дес.)");
        edit.SetView(avRadians);
        // 30.25139 × π/180 = 0.52799 radians, shown as 0.5280.
        EXPECT_EQ(edit.NumberEdit()->text(), comma ? "0,5280" : "0.5280");
        edit.SetView(avDegrees);
        EXPECT_EQ(edit.DegreesEdit()->displayText(), "+030°15'05\"");
        // The views round only what they show, so switching back and forth without typing returns
        // the exact value.
        EXPECT_EQ(edit.Value(), kAngle) << "an angle nobody retyped keeps its bits";

        edit.SetView(avRadians);
        // A dot here and a comma below are typed under both locales, so either separator reads.
        edit.NumberEdit()->setText("1.5");
        EXPECT_EQ(edit.Value(), 1.5) << locale.Name();
        edit.SetView(avDecimalDegrees);
        // 1.5 radians × 180/π = 85.9437 degrees.
        EXPECT_EQ(edit.NumberEdit()->text(), comma ? "85,9437" : "85.9437");
        edit.NumberEdit()->setText("90,5");
        EXPECT_DOUBLE_EQ(edit.Value(), 90.5 * pi / 180);
        edit.SetView(avDegrees);
        EXPECT_EQ(edit.DegreesEdit()->displayText(), "+090°30'00\"");
    }
}

TEST_F(AngleEditsTest, TheDegreesFieldReadsBlanksAsZeros) {
    TAngleEdit edit;
    edit.DegreesEdit()->setText("+012");
    EXPECT_DOUBLE_EQ(edit.Value(), 12 * pi / 180)
        << edit.DegreesEdit()->displayText().toStdString();
    // The unfilled second digit of the minutes counts as zero, so "3" reads as 30 minutes and the
    // blank seconds as zero.
    edit.DegreesEdit()->setText("+045°3");
    EXPECT_DOUBLE_EQ(edit.Value(), (45 + 30 / 60.0) * pi / 180)
        << edit.DegreesEdit()->displayText().toStdString();
}

TEST_F(AngleEditsTest, AFieldThatCannotBeReadIsReportedAndKeepsItsView) {
    Messages().Plan(TMsgResult::mrOk);
    TAngleEdit edit;
    edit.SetView(avRadians);
    edit.NumberEdit()->setText("abc");
    EXPECT_EQ(ErrorOf(edit), "Введенное значение не является числом");
    // Called directly, SetView throws and shows no box; a pick in the combo, below, shows the
    // message instead and puts the combo back.
    EXPECT_THROW(edit.SetView(avDegrees), EConvertError);
    emit edit.ViewCombo()->activated(0);
    EXPECT_EQ(edit.View(), avRadians);
    EXPECT_EQ(edit.ViewCombo()->currentText(), "Радианы");
    ASSERT_EQ(Messages().Shown().size(), 1u);
    EXPECT_EQ(Messages().Shown()[0].Box.Text, "Введенное значение не является числом");
}

TEST_F(AngleEditsTest, TheRotationDialogsOfferTheirViews) {
    struct TCase {
        TRotationDialogKind Kind;
        QStringList Items;
    };
    const TCase cases[] = {
        {rdkAngleEdit, {"Градусы", "Градусы (дес.)", "Радианы"}},
        {rdkDegreesRadians, {"в градусах", "в радианах"}},
        {rdkDegreesRadiansDecimal, {"в градусах", "в радианах", "в градусах (десятичных долях)"}},
    };
    // Each kind lists its views in this order, and every dialog opens in the degrees view with the
    // combo shown.
    for (const TCase& c : cases) {
        TRotationForm form(c.Kind);
        QStringList items;
        for (int i = 0; i < form.AngleEdit()->ViewCombo()->count(); ++i)
            items << form.AngleEdit()->ViewCombo()->itemText(i);
        EXPECT_EQ(items, c.Items);
        EXPECT_EQ(form.windowTitle(), "Поворот");
        EXPECT_EQ(form.AngleEdit()->View(), avDegrees);
        EXPECT_FALSE(form.AngleEdit()->ViewCombo()->isHidden());
    }
}

TEST_F(AngleEditsTest, TheRotationDialogSetsTheItemOnlyOnOk) {
    TTransformRotationItem item(pi / 2);
    FModals->Expect([](QWidget& window) {
        auto& form = dynamic_cast<TRotationForm&>(window);
        EXPECT_EQ(form.AngleEdit()->DegreesEdit()->displayText(), "+090°00'00\"");
        form.AngleEdit()->DegreesEdit()->setText("+045°30'00\"");
        FindButton(window, "Отмена")->click();
    });
    EXPECT_FALSE(EditRotation(item));
    EXPECT_EQ(item.Angle(), pi / 2);
    // The first OK finds "x" unreadable, so the dialog stays open; its message takes the answer
    // planned below, before EditRotation runs the dialog.
    FModals->Expect([](QWidget& window) {
        auto& form = dynamic_cast<TRotationForm&>(window);
        form.AngleEdit()->SetView(avRadians);
        form.AngleEdit()->NumberEdit()->setText("x");
        FindButton(window, "ОК")->click();
        EXPECT_TRUE(form.isVisible()) << "a field that cannot be read keeps the dialog";
        form.AngleEdit()->NumberEdit()->setText("0.25");
        FindButton(window, "ОК")->click();
    });
    Messages().Plan(TMsgResult::mrOk);
    EXPECT_TRUE(EditRotation(item, rdkDegreesRadians));
    EXPECT_EQ(item.Angle(), 0.25);
}

} // namespace
