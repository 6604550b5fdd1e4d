/*
 * Tests float parsing and rounding and the two edits built on them. StringToFloat and
 * RoundToPrecision are checked against tables of cases. TValidatingFloatEdit rounds to its
 * precision, marks bad text with an indicator or red text, and gives a check code and a message
 * for each failure. TFloatEdit clamps to its limits, filters keys and, in strict mode, checks its
 * text when asked on exit. Most tests repeat under each locale of kLocales.
 */
#include "AddonLib/Ui/FloatEdit.h"
#include "AddonLib/Ui/ValidatingFloatEdit.h"

#include "AddonLib/Ui/tests/UiTestFixture.h"
#include "Platform/Exceptions.h"

#include <QLabel>
#include <QTest>

#include <cmath>

namespace {

class FloatEditTest : public UiTest {};

// The decimal separator of the current locale in an expected text.
QString Local(QString text) {
    // For example "1.30" becomes "1,30" under a comma locale, matching what the edits write.
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

TEST_F(FloatEditTest, EitherSeparatorReadsUnderEitherLocale) {
    struct TCase {
        const char* Text;
        std::optional<double> Value;
    };
    // Either separator reads, but only a single separator of one kind. Spaces around the number
    // are skipped, while a space inside it, an empty text and "inf" give no value.
    const TCase cases[] = {
        {"1.5", 1.5},  {"1,5", 1.5}, {"-0,25", -0.25}, {"12", 12},  {"1.5.3", {}}, {"1,5,3", {}},
        {"1,5.3", {}}, {"abc", {}},  {"", {}},         {"inf", {}}, {"1 000", {}}, {" 2.5 ", 2.5},
    };
    for (const bool comma : kLocales) {
        TLocaleScope locale(comma);
        for (const TCase& c : cases)
            EXPECT_EQ(StringToFloat(c.Text), c.Value) << c.Text << " under " << locale.Name();
    }
}

TEST(RoundToPrecision, HalvesGoToTheEvenDigitOfTheDecimalText) {
    // Ties are decided on the decimal digits: 1.245 gives 1.24 though its double lies just above
    // the half, and 1.235 rises to the even 1.24. Likewise 2.5 falls to 2 and 3.5 rises to 4,
    // while 1.2451 is no tie and gives 1.25.
    const std::tuple<double, int, double> cases[] = {
        {1.237, 2, 1.24}, {1.235, 2, 1.24},    {1.245, 2, 1.24},  {-1.235, 2, -1.24},
        {2.5, 0, 2},      {3.5, 0, 4},         {9.995, 2, 10},    {1.2451, 2, 1.25},
        {0.1, 14, 0.1},   {123.456, 1, 123.5}, {-0.004, 2, -0.0},
    };
    for (const auto& [value, precision, rounded] : cases)
        EXPECT_EQ(RoundToPrecision(value, precision), rounded) << value << " at " << precision;
}

TEST_F(FloatEditTest, TheValidatingEditRoundsAndIgnoresASetWithinHalfAUnit) {
    for (const bool comma : kLocales) {
        TLocaleScope locale(comma);
        TValidatingFloatEdit edit;
        edit.setText("1.237");
        EXPECT_EQ(edit.Value(), 1.24) << locale.Name();
        // 1.243 rounds to the 1.24 already held, so the text keeps its three decimals; 1.3 differs
        // and is written as 1.30.
        edit.SetValue(1.243);
        EXPECT_EQ(edit.text(), "1.237");
        EXPECT_EQ(edit.Value(), 1.24);
        edit.SetValue(1.3);
        EXPECT_EQ(edit.text(), Local("1.30"));
        edit.SetTruncZeros(true);
        EXPECT_EQ(edit.text(), Local("1.3"));
        edit.SetPrecision(25);
        EXPECT_EQ(edit.Precision(), kMaxFloatEditPrecision);
    }
}

TEST_F(FloatEditTest, TextThatIsNoNumberShowsTheIndicatorAndRaisesOnReading) {
    TValidatingFloatEdit edit;
    edit.resize(120, 23);
    edit.SetValue(5);
    EXPECT_TRUE(edit.ErrorIndicator()->isHidden());
    edit.setText("abc");
    EXPECT_FALSE(edit.ErrorIndicator()->isHidden());
    EXPECT_EQ(edit.ErrorIndicator()->toolTip(), "Введенное значение не является числом");
    // For a 120×23 edit the 17-pixel square sits at x = 120 − 23 + 2 = 99, three pixels from the
    // top.
    EXPECT_EQ(edit.ErrorIndicator()->geometry(), QRect(120 - 23 + 2, 3, 17, 17));
    try {
        edit.Value();
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "Введенное значение не является числом");
    }
    edit.setText("7");
    EXPECT_TRUE(edit.ErrorIndicator()->isHidden());
    EXPECT_EQ(edit.Value(), 7);

    // With this option the indicator stays hidden and the text colour carries the error, going
    // back to NormalFontColor once the text reads.
    edit.SetOptions(feoChangeTextColorOnError);
    edit.setText("x");
    EXPECT_TRUE(edit.ErrorIndicator()->isHidden());
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::red));
    edit.setText("8");
    EXPECT_EQ(edit.palette().color(QPalette::Text), edit.NormalFontColor());
}

TEST_F(FloatEditTest, LimitsSignAndStrictLimitsGiveTheirCodes) {
    struct TCase {
        TFloatEditorOptions Options;
        bool IsSigned;
        const char* Text;
        TFloatCheck Check;
    };
    // Limits 1 .. 10, precision 2.
    const TCase cases[] = {
        {0, true, "0.5", fcValid},
        {feoCheckMinValue, true, "0.5", fcLessMin},
        {feoCheckMinValue, true, "1", fcValid},
        {feoCheckMinValue, true, "0.999", fcValid}, // rounds to 1.00
        {feoCheckMaxValue, true, "10.01", fcLargeMax},
        {feoCheckMaxValue, true, "10", fcValid},
        {feoStrictCheckMinValue, true, "1", fcLessMin},
        {feoStrictCheckMinValue, true, "1.01", fcValid},
        {feoStrictCheckMaxValue, true, "10", fcLargeMax},
        {0, false, "-0.001", fcValid}, // rounds to -0.00
        {0, false, "-0.01", fcNegative},
        {feoCheckMinValue, false, "-3", fcNegative},
        {feoCheckMinValue | feoCheckMaxValue, true, "-", fcNotNumber},
    };
    // Rounding to two places comes before the limits, so edge cases depend on the rounded value.
    // The strict options also refuse a value equal to the limit, and an unsigned edit reports
    // fcNegative before fcLessMin.
    for (const TCase& c : cases) {
        TValidatingFloatEdit edit;
        edit.SetMinValue(1);
        edit.SetMaxValue(10);
        edit.SetOptions(c.Options);
        edit.SetIsSigned(c.IsSigned);
        edit.setText(c.Text);
        EXPECT_EQ(edit.CheckText(), c.Check) << c.Text << " options " << c.Options;
    }
}

TEST_F(FloatEditTest, PlaceholdersAreFilledWhateverTheirCase) {
    TLocaleScope locale(true);
    TValidatingFloatEdit edit;
    edit.SetMinValue(1.5);
    edit.SetMaxValue(10);
    edit.SetValue(3);
    edit.SetOptions(feoCheckMinValue | feoCheckMaxValue);
    edit.setText(" 0.5 ");
    // The typed text appears trimmed but otherwise as typed, while the limit is written with the
    // comma of the locale.
    EXPECT_EQ(edit.ErrorMessage(edit.CheckText()),
              "Введенное число \"0.5\" меньше допустимого значения \"1,5\"");
    // Placeholders match in any case: %textValue% and %TEXTVALUE% both give the typed text, and
    // %value% gives 3,00, the value set before the text changed.
    edit.ErrorTemplateLargeMax = "%textValue% > %MaxValue%, было %value%, %TEXTVALUE%";
    edit.setText("11");
    EXPECT_EQ(edit.ErrorMessage(fcLargeMax), "11 > 10, было 3,00, 11");
    EXPECT_EQ(edit.ErrorMessage(fcValid), "");
}

TEST_F(FloatEditTest, ThePlainEditShowsItsFormatAndReadsBadTextAsTheMinimum) {
    for (const bool comma : kLocales) {
        TLocaleScope locale(comma);
        TFloatEdit edit;
        edit.SetMinValue(-5);
        edit.SetMaxValue(5);
        edit.SetValue(1.23456);
        EXPECT_EQ(edit.text(), Local("1.23"));
        // Only the text is rounded; while the text is untouched, Value gives back the exact number
        // that was set.
        EXPECT_EQ(edit.Value(), 1.23456); // the text was not touched
        // 12 is clamped to the maximum 5, and text that is no number reads as the minimum -5.
        edit.SetValue(12);
        EXPECT_EQ(edit.Value(), 5);
        edit.setText("1.5");
        EXPECT_EQ(edit.Value(), 1.5) << locale.Name();
        edit.setText("??");
        EXPECT_EQ(edit.Value(), -5);
        edit.SetTruncZeros(true);
        edit.SetPrecision(3);
        edit.SetValue(2.5);
        EXPECT_EQ(edit.text(), Local("2.5"));
    }
}

TEST_F(FloatEditTest, TheKeyFilterFollowsSignAndSeparatorRules) {
    struct TCase {
        bool Strict;
        bool IsSigned;
        int Precision;
        const char* Text;
        int Caret;
        char Typed;
        bool Accepted;
    };
    // Without strict checking a minus is taken anywhere and a second dot is taken. Strict checking
    // takes a sign only at the start, only one, and only for a signed edit, and it takes only one
    // separator. Precision zero refuses both separators.
    const TCase cases[] = {
        {false, true, 2, "5", 1, '-', true},   {true, true, 2, "5", 0, '-', true},
        {true, true, 2, "-5", 0, '-', false},  {true, true, 2, "5", 1, '-', false},
        {true, false, 2, "5", 0, '+', false},  {true, true, 2, "1.5", 3, ',', false},
        {true, true, 2, "15", 1, ',', true},   {false, true, 2, "1.5", 3, '.', true},
        {false, true, 0, "15", 1, '.', false}, {false, true, 0, "15", 1, ',', false},
        {false, true, 2, "1", 1, 'e', false},  {false, true, 2, "1", 1, '7', true},
    };
    for (const TCase& c : cases) {
        TFloatEdit edit;
        edit.SetStrictCheck(c.Strict);
        edit.SetIsSigned(c.IsSigned);
        edit.SetPrecision(c.Precision);
        edit.setText(c.Text);
        edit.setCursorPosition(c.Caret);
        EXPECT_EQ(edit.Accepts(QLatin1Char(c.Typed)), c.Accepted)
            << c.Text << " typed " << c.Typed << " strict " << c.Strict;
        const QString before = edit.text();
        // Typing the key must change the text exactly when Accepts says yes, so the filter governs
        // real key presses.
        QTest::keyClick(&edit, c.Typed);
        EXPECT_EQ(edit.text() != before, c.Accepted) << c.Text << " typed " << c.Typed;
    }
    // A selection holding the sign or the separator makes room for a new one.
    TFloatEdit edit;
    edit.SetStrictCheck(true);
    edit.setText("-1.5");
    // The selection "-1." holds both the sign and the separator, so either may be typed over it.
    edit.setSelection(0, 3);
    EXPECT_TRUE(edit.Accepts(QLatin1Char('+')));
    EXPECT_TRUE(edit.Accepts(QLatin1Char(',')));
}

TEST_F(FloatEditTest, StrictCheckKeepsTheFocusOnTextThatIsNoNumber) {
    // One planned answer for each of the two error boxes below.
    Messages().Plan(TMsgResult::mrOk);
    Messages().Plan(TMsgResult::mrOk);
    TFloatEdit edit;
    edit.SetStrictCheck(true);
    edit.SetMinValue(0);
    edit.SetMaxValue(100);
    edit.setText("  ");
    EXPECT_FALSE(edit.CheckOnExit());
    edit.setText("12a");
    EXPECT_FALSE(edit.CheckOnExit());
    ASSERT_EQ(Messages().Shown().size(), 2u);
    EXPECT_EQ(Messages().Shown()[0].Box.Text, "Ошибка: Введите число");
    EXPECT_EQ(Messages().Shown()[1].Box.Text,
              "Ошибка: не могу преобразовать строку \"12a\" в число");
    // A number above the limit is not refused: it is clamped to 100 and rewritten with two
    // decimals.
    edit.setText("250");
    EXPECT_TRUE(edit.CheckOnExit());
    EXPECT_EQ(edit.text(), Local("100.00"));
}

} // namespace
