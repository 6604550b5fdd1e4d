/*
 * Reads and writes real numbers in edits that accept either "." or "," as the decimal separator.
 * StringToFloat is the single reader. FormatWith prints through std::to_chars, whose output uses
 * ".", and then swaps in the locale's separator. TFloatEdit keeps the last value it was given next
 * to the text it showed for it, so reading back an untouched edit returns the value unrounded. Its
 * key filter checks each typed character, and CheckOnExit validates and clamps when the focus
 * leaves.
 */
#include "AddonLib/Ui/FloatEdit.h"

#include "AddonLib/Ui/DllForm.h"
#include "AddonLib/Ui/MessageService.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include <charconv>
#include <cmath>

namespace {

// Example: 2.5 at precision 2 gives "2.50" in fixed and "2.5" in general, which become "2,50" and
// "2,5" under a locale whose separator is a comma. If the text does not fit the buffer,
// QString::number writes the value instead.
QString FormatWith(double value, std::chars_format format, int precision, const QLocale& locale) {
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, format, precision);
    if (ec != std::errc()) return QString::number(value);
    QString result = QString::fromLatin1(text, static_cast<int>(end - text));
    return result.replace(QLatin1Char('.'), locale.decimalPoint());
}

bool IsSign(QChar c) {
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

bool IsSeparator(QChar c) {
    return c == QLatin1Char(',') || c == QLatin1Char('.');
}

} // namespace

// Example: under a comma locale "3.14" becomes "3,14" and reads as 3.14, while "1.2.3" becomes
// "1,2.3" and fails. A text that contains the locale's group separator gives nothing.
std::optional<double> StringToFloat(const QString& text, const QLocale& locale) {
    const QString separator = locale.decimalPoint();
    QString number = text;
    qsizetype at = -1;
    if (separator == QLatin1String("."))
        at = number.indexOf(QLatin1Char(','));
    else if (separator == QLatin1String(","))
        at = number.indexOf(QLatin1Char('.'));
    else if ((at = number.indexOf(QLatin1Char(','))) < 0)
        at = number.indexOf(QLatin1Char('.'));
    if (at >= 0) number.replace(at, 1, separator);
    QLocale strict(locale);
    strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = strict.toDouble(number, &ok);
    // Also refuses an infinity or NaN that the conversion reports as ok.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString FormatFloatFixed(double value, int precision, const QLocale& locale) {
    return FormatWith(value, std::chars_format::fixed, precision, locale);
}

QString FormatFloatGeneral(double value, int precision, const QLocale& locale) {
    return FormatWith(value, std::chars_format::general, precision, locale);
}

TFloatEdit::TFloatEdit(QWidget* parent) : QLineEdit(parent) {
    // Makes FShownText match the text from the start, so Value returns the stored 0 until the user
    // edits.
    SetValue(0);
}

double TFloatEdit::Value() const {
    // Example: SetValue(1.23456) at precision 2 shows "1.23", yet Value returns 1.23456 until the
    // text changes.
    if (text() == FShownText) return FValue;
    return StringToFloat(text()).value_or(FMinValue);
}

void TFloatEdit::SetValue(double value) {
    // std::min and std::max let the limits come in either order: with MinValue 10 and MaxValue 0,
    // a value of 15 becomes 10.
    if (HasLimits())
        value = std::clamp(value, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
    FValue = value;
    FShownText =
        FTruncZeros ? FormatFloatGeneral(value, FPrecision) : FormatFloatFixed(value, FPrecision);
    setText(FShownText);
}

QString TFloatEdit::TextWithoutSelection() const {
    QString rest = text();
    // A typed character replaces the selection, so the checks look at the text as it will be after
    // the key.
    if (hasSelectedText()) rest.remove(selectionStart(), selectedText().size());
    return rest;
}

bool TFloatEdit::Accepts(QChar typed) const {
    if (typed >= QLatin1Char('0') && typed <= QLatin1Char('9')) return true;
    if (IsSign(typed)) {
        if (!FStrictCheck) return true;
        const QString rest = TextWithoutSelection();
        const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
        // Under StrictCheck a sign needs a signed edit and must go at the very start. It is
        // refused when the remaining text already begins with a sign.
        return FISSigned && caret == 0 && !(rest.size() > 0 && IsSign(rest[0]));
    }
    if (IsSeparator(typed)) {
        // A separator is never allowed when Precision is 0, strict or not. Under StrictCheck only
        // one separator of either kind is allowed.
        if (FPrecision == 0) return false;
        if (!FStrictCheck) return true;
        const QString rest = TextWithoutSelection();
        return !rest.contains(QLatin1Char(',')) && !rest.contains(QLatin1Char('.'));
    }
    // Letters, spaces and every other character are refused, so an exponent such as "1e5" cannot
    // be typed.
    return false;
}

void TFloatEdit::keyPressEvent(QKeyEvent* event) {
    // Only typed characters are filtered: backspace, Enter, Escape, the
    // cursor keys and the clipboard's shortcuts pass as in any edit.
    const QString typed = event->text();
    // Keys held with Ctrl or Alt, and keys that do not produce exactly one printable character,
    // pass unfiltered.
    const bool character = typed.size() == 1 && typed[0].isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!character || Accepts(typed[0])) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QApplication::beep();
    // Accepting the refused key keeps it from reaching the parent widget.
    event->accept();
}

bool TFloatEdit::CheckOnExit() {
    // An empty or blank text gets its own message; any other text that does not convert is quoted
    // in the error.
    if (FStrictCheck && !StringToFloat(text())) {
        ShowError(text().trimmed().isEmpty()
                      ? std::string("Ошибка: Введите число")
                      : "Ошибка: не могу преобразовать строку \"" + ToUtf8(text()) + "\" в число");
        return false;
    }
    // SetValue pulls a value out of range into the limits and rewrites the text. A value in range
    // leaves the user's text as typed. Without StrictCheck an unreadable text reads as MinValue,
    // which lies within the limits, so that text stays.
    if (HasLimits()) {
        const double value = Value();
        if (value < std::min(FMinValue, FMaxValue) || value > std::max(FMinValue, FMaxValue))
            SetValue(value);
    }
    return true;
}

void TFloatEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A box in front of the window, or a menu, takes the focus only for a while.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Takes the focus back after the error box, so the user must correct the number before moving
    // on.
    if (!CheckOnExit()) setFocus(Qt::OtherFocusReason);
}
