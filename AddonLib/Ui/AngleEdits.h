#pragma once
// The angle editor of the rotation dialogs: an angle in radians shown in one
// of three views that the user picks in a combo box beside the field:
// degrees, minutes and seconds in a masked field, decimal degrees, or
// radians, the last two in a number edit of Precision decimals. Switching
// views converts the value; an angle the user did not retype keeps every bit
// of the value it was given, whatever the view rounds it to.

#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;
class QLineEdit;
class TValidatingFloatEdit;

enum TAngleView { avDegrees, avDecimalDegrees, avRadians };

struct TAngleViewItem {
    TAngleView View;
    QString Caption;
};

// The views of the angle editor: "Градусы", "Градусы (дес.)", "Радианы".
std::vector<TAngleViewItem> AngleEditViews();

// The mask of the degrees field: sign, three digits of degrees, two of
// minutes and two of seconds, blanks shown (and read) as zeros.
inline constexpr const char* kDegreesMask = "#000°00'00\";0";

class TAngleEdit : public QWidget {
public:
    explicit TAngleEdit(QWidget* parent = nullptr);

    // Radians. Raises EConvertError "Введенное значение не является числом"
    // for a field that cannot be read.
    double Value() const;
    void SetValue(double radians);

    TAngleView View() const { return FView; }
    // Converts the shown value; a field that cannot be read raises as Value
    // does and the view stays.
    void SetView(TAngleView view);
    // The combo's items, in their order; the first one's view is shown.
    void SetViews(const std::vector<TAngleViewItem>& views);
    void SetViewChoiceShown(bool shown);

    int Precision() const { return FPrecision; }
    void SetPrecision(int precision);

    QComboBox* ViewCombo() const { return FViewCombo; }
    QLineEdit* DegreesEdit() const { return FDegreesEdit; }
    TValidatingFloatEdit* NumberEdit() const { return FNumberEdit; }

private:
    void ViewChosen(int index);
    void WriteView();
    void ShowViewInCombo();
    QLineEdit* ShownEdit() const;

    double FValue = 0;
    TAngleView FView = avDegrees;
    int FPrecision = 4;
    std::vector<TAngleViewItem> FViews;
    // The field's text as last written from FValue: while it stands, the
    // value is FValue itself.
    QString FWrittenText;
    QLineEdit* FDegreesEdit;
    TValidatingFloatEdit* FNumberEdit;
    QComboBox* FViewCombo;
};
