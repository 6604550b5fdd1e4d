/*
 * Implements the validating number edit. Each text change the user makes goes through UserEdited,
 * which parses and rounds the text with CheckText, stores the number only when it passes, and then
 * lets ShowState show the verdict. SetValue, SetPrecision, SetIsSigned, SetTruncZeros, EndLoading
 * and losing focus write the stored value back through WriteText. Its FWriting flag keeps that
 * write from being parsed again. RoundToPrecision rounds on decimal text rather than on binary.
 */
#include "AddonLib/Ui/ValidatingFloatEdit.h"

#include "AddonLib/Ui/DllForm.h"
#include "AddonLib/Ui/FloatEdit.h"
#include "AddonLib/Ui/ResImages.h"
#include "Platform/Exceptions.h"

#include <QLabel>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The indicator sits inside the edit's bevel.
constexpr int kBevelWidth = 1;

// Equal within kFloatEditTolerance, so a limit that differs from the value only in binary noise
// still counts as reached.
bool Near(double a, double b) {
    return std::fabs(a - b) <= kFloatEditTolerance;
}

// Adds one to the last digit of a decimal text, carrying leftwards over the
// point; "9.99" becomes "10.00".
std::string Increment(std::string digits) {
    // Walks from the right and skips the point; a '9' becomes '0' and the carry moves left. When
    // every digit was a 9, the carry runs out and a leading 1 is prepended.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it == '.') continue;
        if (*it != '9') {
            ++*it;
            return digits;
        }
        *it = '0';
    }
    return "1" + digits;
}

} // namespace

double RoundToPrecision(double value, int precision) {
    // Rounded on the shortest decimal text of the number, which is what the
    // user typed: in binary 1.235 lies a hair below the half.
    char text[512];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed);
    // On a conversion error, or for an infinity or NaN, the value comes back unchanged.
    if (ec != std::errc() || !std::isfinite(value)) return value;
    const std::string digits(text, end);
    const std::size_t point = digits.find('.');
    // With no point, or with no more fraction digits than `precision`, there is nothing to drop;
    // 1.5 at precision 2 stays 1.5.
    if (point == std::string::npos || digits.size() - point - 1 <= std::size_t(precision))
        return value;
    std::string kept = digits.substr(0, point + 1 + std::size_t(precision));
    const std::string dropped = digits.substr(kept.size());
    // The first dropped digit decides, and a '5' followed only by zeros is an exact half. E.g.
    // 1.235 at precision 2: kept "1.23", dropped "5", last digit 3 is odd, so it rounds up to
    // 1.24, while 1.225 stays 1.22. At precision 0 kept ends in the point, so the digit before the
    // point is tested.
    bool up = dropped[0] > '5';
    if (dropped[0] == '5') {
        const bool beyondHalf = dropped.find_first_not_of('0', 1) != std::string::npos;
        const char last = kept.back() == '.' ? kept[kept.size() - 2] : kept.back();
        up = beyondHalf || (last - '0') % 2 == 1;
    }
    if (up) kept = Increment(kept);
    if (kept.back() == '.') kept.pop_back();
    double rounded = 0;
    std::from_chars(kept.data(), kept.data() + kept.size(), rounded);
    // Only the magnitude was rounded, so the sign is restored here and halves round alike on both
    // sides of 0.
    return value < 0 ? -rounded : rounded;
}

TValidatingFloatEdit::TValidatingFloatEdit(QWidget* parent)
    : QLineEdit(parent), FNormalFontColor(palette().color(QPalette::Text)),
      FIndicator(new QLabel(this)) {
    FIndicator->setPixmap(ResImage("FLOATEDITERRORIMAGE"));
    FIndicator->setScaledContents(true);
    FIndicator->setCursor(Qt::ArrowCursor);
    FIndicator->hide();
    // FWriting tells the program's own setText apart from the user's typing.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!FWriting) UserEdited();
    });
    WriteText();
}

QString TValidatingFloatEdit::FormatValue(double value, bool general) const {
    QString text;
    // From 1e18 up the fixed form grows too long, so 18 significant digits are written instead and
    // TruncZeros does not apply.
    if (std::fabs(value) >= 1e18)
        text = FormatFloatGeneral(value, kMaxFloatEditPrecision);
    else {
        text = FormatFloatFixed(value, FPrecision);
        const QString point = QLocale().decimalPoint();
        // Zeros are cut only after a decimal point, so "12.50" becomes "12.5" and "3.00" becomes
        // "3", while "100" keeps its zeros.
        if (general && text.contains(point)) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(point)) text.chop(point.size());
        }
    }
    return text;
}

TFloatCheck TValidatingFloatEdit::CheckText(double* rounded) const {
    const std::optional<double> number = StringToFloat(text().trimmed());
    if (!number) return fcNotNumber;
    const double v = RoundToPrecision(*number, FPrecision);
    if (rounded) *rounded = v;
    // The checks run in this order and the first failure wins; a negative number within the
    // tolerance of 0 still counts as 0.
    if (!FIsSigned && v < 0 && std::fabs(v) > kFloatEditTolerance) return fcNegative;
    // The plain limit checks let a value equal to the limit within the tolerance pass. The strict
    // ones below reject it and require at least the tolerance inside the range.
    if ((FOptions & feoCheckMinValue) && v < FMinValue && !Near(v, FMinValue)) return fcLessMin;
    if ((FOptions & feoCheckMaxValue) && v > FMaxValue && !Near(v, FMaxValue)) return fcLargeMax;
    if ((FOptions & feoStrictCheckMinValue) && v < FMinValue + kFloatEditTolerance)
        return fcLessMin;
    if ((FOptions & feoStrictCheckMaxValue) && v > FMaxValue - kFloatEditTolerance)
        return fcLargeMax;
    return fcValid;
}

std::string TValidatingFloatEdit::ErrorMessage(TFloatCheck check) const {
    // Indexed by the TFloatCheck value, so the order must follow the enum; fcValid returns before
    // its null entry is read.
    const std::string* templates[] = {nullptr, &ErrorTemplateNotNumber, &ErrorTemplateSigned,
                                      &ErrorTemplateLessMin, &ErrorTemplateLargeMax};
    if (check == fcValid) return {};
    QString message = FromUtf8(*templates[check]);
    const std::pair<const char*, QString> placeholders[] = {
        {"%TEXTVALUE%", text().trimmed()},
        {"%VALUE%", FormatValue(FValue, false)},
        {"%MINVALUE%", FormatValue(FMinValue, true)},
        {"%MAXVALUE%", FormatValue(FMaxValue, true)},
    };
    for (const auto& [name, value] : placeholders)
        message.replace(QLatin1String(name), value, Qt::CaseInsensitive);
    return ToUtf8(message);
}

double TValidatingFloatEdit::Value() const {
    const TFloatCheck check = CheckText();
    if (check != fcValid) throw EConvertError(ErrorMessage(check));
    return FValue;
}

void TValidatingFloatEdit::SetValue(double value) {
    // Half a unit of the last decimal: at precision 2, a value within 0.005 of the stored one is
    // ignored.
    if (std::fabs(value - FValue) <= 1 / std::pow(10.0, FPrecision) / 2) return;
    FValue = RoundToPrecision(value, FPrecision);
    WriteText();
    ShowState();
}

void TValidatingFloatEdit::SetMinValue(double value) {
    FMinValue = value;
    ShowState();
}

void TValidatingFloatEdit::SetMaxValue(double value) {
    FMaxValue = value;
    ShowState();
}

void TValidatingFloatEdit::SetPrecision(int value) {
    FPrecision = std::clamp(value, 0, kMaxFloatEditPrecision);
    // Rewrites the text from the stored value in the new format, unless the text is not a number;
    // such text stays for the user to see.
    if (CheckText() != fcNotNumber) WriteText();
    ShowState();
}

void TValidatingFloatEdit::SetIsSigned(bool value) {
    FIsSigned = value;
    if (CheckText() != fcNotNumber) WriteText();
    ShowState();
}

void TValidatingFloatEdit::SetTruncZeros(bool value) {
    FTruncZeros = value;
    if (CheckText() != fcNotNumber) WriteText();
    ShowState();
}

void TValidatingFloatEdit::SetOptions(TFloatEditorOptions options) {
    FOptions = options;
    ShowState();
}

void TValidatingFloatEdit::SetErrorFontColor(const QColor& color) {
    FErrorFontColor = color;
    ShowState();
}

void TValidatingFloatEdit::SetNormalFontColor(const QColor& color) {
    FNormalFontColor = color;
    ShowState();
}

void TValidatingFloatEdit::EndLoading() {
    FLoading = false;
    WriteText();
    ShowState();
}

void TValidatingFloatEdit::WriteText() {
    FWriting = true;
    setText(FormatValue(FValue, FTruncZeros));
    FWriting = false;
}

void TValidatingFloatEdit::UserEdited() {
    double rounded = 0;
    // An invalid text leaves FValue at the last valid number.
    if (CheckText(&rounded) == fcValid) FValue = rounded;
    ShowState();
}

void TValidatingFloatEdit::ShowState() {
    const TFloatCheck check = CheckText();
    const bool valid = check == fcValid;
    const bool indicate = (FOptions & feoShowErrorIndicatorOnError) && !valid;
    // A hidden edit gets no resize events, and the indicator may show first.
    PlaceIndicator();
    FIndicator->setVisible(indicate);
    FIndicator->setToolTip(indicate ? FromUtf8(ErrorMessage(check)) : QString());
    if ((FOptions & feoChangeTextColorOnError) && !FLoading) {
        QPalette colours = palette();
        colours.setColor(QPalette::Text, valid ? FNormalFontColor : FErrorFontColor);
        setPalette(colours);
    }
}

void TValidatingFloatEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Reformats a valid text on leaving; without TruncZeros, "1.5" at precision 2 becomes "1.50".
    if (CheckText() == fcValid) WriteText();
}

void TValidatingFloatEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceIndicator();
}

void TValidatingFloatEdit::PlaceIndicator() {
    // A square of side height minus 6 at the right end, centred vertically. At height 24 the side
    // is 18, the top 3 and the left width − 22.
    const int side = height() - 4 * kBevelWidth - 2;
    FIndicator->setGeometry(width() - height() + 2, (height() - side) / 2, side, side);
}
