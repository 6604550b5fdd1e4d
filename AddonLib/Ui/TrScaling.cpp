/*
 * Scaling dialog: the pair form with both factors preset to 1, and a check that refuses a zero
 * factor before OK is taken.
 */
#include "AddonLib/Ui/TrScaling.h"

#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/ValidatingFloatEdit.h"

TScalingForm::TScalingForm(QWidget* parent) : TPairForm(QStringLiteral("Увел./Сжатие"), parent) {
    XEdit()->SetValue(1);
    YEdit()->SetValue(1);
}

bool TScalingForm::CheckValues(double x, double y) {
    if (x != 0 && y != 0) return true;
    // When both factors are zero, the X edit takes the focus, with its text selected for retyping.
    TValidatingFloatEdit* zero = x == 0 ? XEdit() : YEdit();
    zero->setFocus();
    zero->selectAll();
    ShowError(kZeroScaleMessage);
    return false;
}

bool EditScaling(TTransformScalingItem& item, QWidget* parent) {
    TScalingForm form(parent);
    form.LoadFrom(item);
    if (form.exec() != QDialog::Accepted) return false;
    form.StoreTo(item);
    return true;
}
