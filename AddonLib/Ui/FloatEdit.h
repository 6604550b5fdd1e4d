#pragma once
// Edits for real numbers. People type either "." or "," as the decimal
// separator whatever the machine's locale says, so every number text of the
// add-ons' windows goes through StringToFloat.
//
// TFloatEdit is the plain edit of the importers and of Trace: a key filter
// that lets through only what can make a number, limits that the value is
// pulled into, and, with StrictCheck, a text that must convert before the
// focus may leave. (The validating edit of the check master and the DXF
// importer is TValidatingFloatEdit.)

#include <QLineEdit>
#include <QLocale>

#include <optional>
#include <string>

// The text as a number: the separator the locale does not use becomes the
// one it does (the first occurrence only; under a locale whose separator is
// neither, the first "," or else the first "." becomes it), then the
// locale's conversion without group separators. Nothing for a text that is
// not a finite number.
std::optional<double> StringToFloat(const QString& text, const QLocale& locale = QLocale());

// `value` as the printf formats "%.<precision>f" and "%.<precision>g" would
// write it, with the locale's decimal separator.
QString FormatFloatFixed(double value, int precision, const QLocale& locale = QLocale());
QString FormatFloatGeneral(double value, int precision, const QLocale& locale = QLocale());

class TFloatEdit : public QLineEdit {
public:
    explicit TFloatEdit(QWidget* parent = nullptr);

    // The stored value while the text is the one Value was shown as; else the
    // text read, or MinValue for a text that is not a number.
    double Value() const;
    // Limited to [MinValue, MaxValue] when the limits differ, stored and shown.
    void SetValue(double value);

    double MinValue() const { return FMinValue; }
    double MaxValue() const { return FMaxValue; }
    void SetMinValue(double value) { FMinValue = value; }
    void SetMaxValue(double value) { FMaxValue = value; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }
    bool StrictCheck() const { return FStrictCheck; }
    void SetStrictCheck(bool value) { FStrictCheck = value; }
    bool TruncZeros() const { return FTruncZeros; }
    void SetTruncZeros(bool value) { FTruncZeros = value; }
    bool IsSigned() const { return FISSigned; }
    void SetIsSigned(bool value) { FISSigned = value; }

    // Whether the key filter lets the character `typed` in at the caret.
    bool Accepts(QChar typed) const;
    // What leaving the edit does; false (after the error box) when StrictCheck
    // keeps the focus in the edit.
    bool CheckOnExit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool HasLimits() const { return FMinValue != FMaxValue; }
    // The text as it would be with the selection taken out.
    QString TextWithoutSelection() const;

    double FValue = 0;
    double FMinValue = 0;
    double FMaxValue = 0;
    int FPrecision = 2;
    bool FStrictCheck = false;
    bool FTruncZeros = false;
    bool FISSigned = true;
    QString FShownText;
};
