/*
 * Builds the rotation dialog around one TAngleEdit, whose views and precision depend on the dialog
 * kind. The angle is kept only when it converts on OK. EditRotation loads the item's angle into
 * the edit, runs the dialog modally and writes the confirmed angle back only on acceptance.
 */
#include "AddonLib/Ui/TrRotation.h"

#include "AddonLib/Ui/AngleEdits.h"
#include "AddonLib/Ui/MessageService.h"
#include "Platform/Exceptions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The older dialogs get degrees and radians only, and the MIF kind adds a decimal-degrees view;
// rdkAngleEdit never reaches here and keeps the editor's own views.
std::vector<TAngleViewItem> LegacyViews(TRotationDialogKind kind) {
    std::vector<TAngleViewItem> views = {{avDegrees, QStringLiteral("в градусах")},
                                         {avRadians, QStringLiteral("в радианах")}};
    if (kind == rdkDegreesRadiansDecimal)
        views.push_back({avDecimalDegrees, QStringLiteral("в градусах (десятичных долях)")});
    return views;
}

} // namespace

TRotationForm::TRotationForm(TRotationDialogKind kind, QWidget* parent)
    : TDllForm(parent), FAngleEdit(new TAngleEdit(this)) {
    setWindowTitle(QStringLiteral("Поворот"));
    if (kind == rdkAngleEdit) {
        FAngleEdit->SetPrecision(kRotationPrecision);
    } else {
        FAngleEdit->SetViews(LegacyViews(kind));
        FAngleEdit->SetPrecision(kLegacyRotationPrecision);
    }
    FAngleEdit->SetViewChoiceShown(true);
    auto* label = new QLabel(QStringLiteral("Угол"), this);
    label->setBuddy(FAngleEdit->DegreesEdit());
    auto* field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(FAngleEdit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addStretch();
    layout->addLayout(OkCancelRow());
}

void TRotationForm::accept() {
    try {
        FAngle = FAngleEdit->Value();
    } catch (const EConvertError& error) {
        FAngleEdit->setFocus();
        ShowError(error.what());
        return;
    }
    TDllForm::accept();
}

bool EditRotation(TTransformRotationItem& item, TRotationDialogKind kind, QWidget* parent) {
    TRotationForm form(kind, parent);
    form.AngleEdit()->SetValue(item.Angle());
    if (form.exec() != QDialog::Accepted) return false;
    item.SetAngle(form.Angle());
    return true;
}
