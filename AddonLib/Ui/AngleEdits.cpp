/*
 * An angle editor widget with two fields side by side, a masked text field for degrees, minutes
 * and seconds and a number edit for the other views, of which only one is visible, plus a combo of
 * views. The angle lives in FValue in radians. WriteView renders it into the shown field and
 * records that text in FWrittenText. Value() returns FValue untouched while the field still shows
 * that text, and parses the field otherwise. SetView and SetPrecision read Value() before they
 * change anything, so an angle the user typed carries over into the new view or precision.
 */
#include "AddonLib/Ui/AngleEdits.h"

#include "AddonLib/Ui/DllForm.h"
#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/ValidatingFloatEdit.h"
#include "Platform/Exceptions.h"
#include "TmLib/AngleText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include <algorithm>
#include <numbers>

namespace {

constexpr const char* kNotNumber = "Введенное значение не является числом";
// About 57.2958; dividing decimal degrees by it gives radians, so 90 becomes about 1.5708.
constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

} // namespace

std::vector<TAngleViewItem> AngleEditViews() {
    return {{avDegrees, QStringLiteral("Градусы")},
            {avDecimalDegrees, QStringLiteral("Градусы (дес.)")},
            {avRadians, QStringLiteral("Радианы")}};
}

TAngleEdit::TAngleEdit(QWidget* parent)
    : QWidget(parent), FDegreesEdit(new QLineEdit(this)),
      FNumberEdit(new TValidatingFloatEdit(this)), FViewCombo(new QComboBox(this)) {
    FDegreesEdit->setInputMask(QString::fromUtf8(kDegreesMask));
    FNumberEdit->SetPrecision(FPrecision);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FDegreesEdit, 1);
    layout->addWidget(FNumberEdit, 1);
    layout->addWidget(FViewCombo);
    // Fills the combo and writes FValue (0) into the first view, so FWrittenText is set before any
    // read.
    SetViews(AngleEditViews());
    // activated is emitted only for the user's choice and not for setCurrentIndex, so
    // ShowViewInCombo does not loop back into ViewChosen.
    connect(FViewCombo, &QComboBox::activated, this, [this](int index) { ViewChosen(index); });
}

QLineEdit* TAngleEdit::ShownEdit() const {
    return FView == avDegrees ? FDegreesEdit : FNumberEdit;
}

double TAngleEdit::Value() const {
    const QLineEdit* edit = ShownEdit();
    // An untouched field yields the exact stored radians rather than the rounded text.
    if (edit->displayText() == FWrittenText) return FValue;
    if (FView == avDegrees) {
        try {
            return StrToAngle(ToUtf8(FDegreesEdit->displayText()));
        } catch (const EConvertError&) {
            // Any parse failure of the degrees field is raised again with the editor's own
            // message.
            throw EConvertError(kNotNumber);
        }
    }
    const double number = FNumberEdit->Value();
    return FView == avRadians ? number : number / kDegreesPerRadian;
}

void TAngleEdit::SetValue(double radians) {
    FValue = radians;
    WriteView();
}

void TAngleEdit::WriteView() {
    FDegreesEdit->setVisible(FView == avDegrees);
    FNumberEdit->setVisible(FView != avDegrees);
    if (FView == avDegrees) {
        FDegreesEdit->setText(FromUtf8(AngleToStr(FValue, atfDegreesView)));
    } else {
        // With precision 4, pi/2 in radians shows as 1.5708, but Value() still returns pi/2 until
        // the text is edited.
        const double shown = FView == avRadians ? FValue : FValue * kDegreesPerRadian;
        FNumberEdit->setText(FNumberEdit->FormatValue(RoundToPrecision(shown, FPrecision)));
    }
    FWrittenText = ShownEdit()->displayText();
}

void TAngleEdit::SetView(TAngleView view) {
    if (view == FView) return;
    // If the field cannot be read, Value throws here before FView changes, so the old view stays
    // shown.
    FValue = Value();
    FView = view;
    WriteView();
    ShowViewInCombo();
}

void TAngleEdit::ShowViewInCombo() {
    // A view missing from FViews leaves the combo's index as it was.
    for (std::size_t i = 0; i < FViews.size(); ++i)
        if (FViews[i].View == FView) FViewCombo->setCurrentIndex(int(i));
}

void TAngleEdit::ViewChosen(int index) {
    try {
        SetView(FViews.at(std::size_t(index)).View);
    } catch (const EConvertError& error) {
        // The combo already shows the user's pick, so it is put back to the view still on screen.
        ShowViewInCombo();
        ShowError(error.what());
    }
}

void TAngleEdit::SetViews(const std::vector<TAngleViewItem>& views) {
    FViews = views;
    FViewCombo->clear();
    for (const TAngleViewItem& item : views)
        FViewCombo->addItem(item.Caption);
    FViewCombo->setCurrentIndex(0);
    // An empty list falls back to the degrees view.
    FView = views.empty() ? avDegrees : views.front().View;
    WriteView();
}

void TAngleEdit::SetViewChoiceShown(bool shown) {
    FViewCombo->setVisible(shown);
}

void TAngleEdit::SetPrecision(int precision) {
    // The current value is read before the precision changes so a typed angle is kept; an
    // unreadable field throws here and leaves the precision unchanged.
    FValue = Value();
    // For example, -1 becomes 0 and anything above kMaxFloatEditPrecision becomes that limit.
    FPrecision = std::clamp(precision, 0, kMaxFloatEditPrecision);
    FNumberEdit->SetPrecision(FPrecision);
    WriteView();
}
