#pragma once
// The validating variant of the number edit (the check master, the DXF
// importer, the transformation dialogs): it never refuses a key, but judges
// the text after every change and shows the verdict, with an indicator at
// its right end whose hint is the message, and, when asked, with the error
// font colour. Reading Value while the text is wrong raises that message.
//
// Numbers are rounded to Precision decimals with halves to even, so 1.237
// at precision 2 is stored as 1.24; a new Value within half a unit of the
// last decimal of the stored one changes nothing.
//
// Message templates may hold %TEXTVALUE% (the trimmed text), %VALUE% (the
// stored value), %MINVALUE% and %MAXVALUE%, in any case.

#include <QColor>
#include <QLineEdit>

#include <string>

class QLabel;

enum TFloatEditorOption : unsigned {
    feoCheckMinValue = 1,
    feoCheckMaxValue = 2,
    feoStrictCheckMinValue = 4,
    feoStrictCheckMaxValue = 8,
    feoShowErrorIndicatorOnError = 16,
    feoChangeTextColorOnError = 32,
};
using TFloatEditorOptions = unsigned;

// The verdict on a text.
enum TFloatCheck : int {
    fcValid = 0,
    fcNotNumber = 1,
    fcNegative = 2, // IsSigned is false and the number is below 0
    fcLessMin = 3,
    fcLargeMax = 4,
};

// The numbers' tolerance at the limits and at 0: below it a difference is
// the binary representation's, not the user's.
inline constexpr double kFloatEditTolerance = 1e-14;
inline constexpr int kMaxFloatEditPrecision = 18;

// `value` with its fraction rounded to `precision` decimals, halves to even.
double RoundToPrecision(double value, int precision);

class TValidatingFloatEdit : public QLineEdit {
public:
    explicit TValidatingFloatEdit(QWidget* parent = nullptr);

    // Raises EConvertError with the message of the text's verdict unless it
    // is valid.
    double Value() const;
    void SetValue(double value);

    double MinValue() const { return FMinValue; }
    double MaxValue() const { return FMaxValue; }
    void SetMinValue(double value);
    void SetMaxValue(double value);
    int Precision() const { return FPrecision; }
    // Clamped to 0..18.
    void SetPrecision(int value);
    bool IsSigned() const { return FIsSigned; }
    void SetIsSigned(bool value);
    bool TruncZeros() const { return FTruncZeros; }
    void SetTruncZeros(bool value);
    TFloatEditorOptions Options() const { return FOptions; }
    void SetOptions(TFloatEditorOptions options);
    QColor ErrorFontColor() const { return FErrorFontColor; }
    void SetErrorFontColor(const QColor& color);
    QColor NormalFontColor() const { return FNormalFontColor; }
    void SetNormalFontColor(const QColor& color);

    std::string ErrorTemplateNotNumber = "Введенное значение не является числом";
    std::string ErrorTemplateSigned = "Число должно быть больше или равно нулю";
    std::string ErrorTemplateLessMin =
        "Введенное число \"%TEXTVALUE%\" меньше допустимого значения \"%MINVALUE%\"";
    std::string ErrorTemplateLargeMax =
        "Введенное число \"%TEXTVALUE%\" больше допустимого значения \"%MAXVALUE%\"";

    // The verdict on the current text, and the number it rounds to.
    TFloatCheck CheckText(double* rounded = nullptr) const;
    // The template of `check` with its placeholders filled; empty for fcValid.
    std::string ErrorMessage(TFloatCheck check) const;
    // `value` as the edit writes it: Precision decimals, trailing zeros cut
    // with TruncZeros, 18 significant digits at most.
    QString FormatValue(double value) const { return FormatValue(value, FTruncZeros); }

    // While loading, the text colour is left alone; EndLoading writes the
    // text from the stored value.
    void BeginLoading() { FLoading = true; }
    void EndLoading();

    QLabel* ErrorIndicator() const { return FIndicator; }

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UserEdited();
    void ShowState();
    void WriteText();
    QString FormatValue(double value, bool general) const;
    void PlaceIndicator();

    double FValue = 0;
    double FMinValue = 0;
    double FMaxValue = 0;
    int FPrecision = 2;
    bool FIsSigned = true;
    bool FTruncZeros = false;
    TFloatEditorOptions FOptions = feoShowErrorIndicatorOnError;
    QColor FErrorFontColor = Qt::red;
    QColor FNormalFontColor;
    bool FWriting = false;
    bool FLoading = false;
    QLabel* FIndicator;
};
