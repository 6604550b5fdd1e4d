/*
 * Implements the two-number form shared by the translation and scaling dialogs. On accept it reads
 * X, then Y, then lets CheckValues refuse them; only after all three pass are FX and FY set and
 * the dialog closed. LoadFrom and StoreTo move values between an item and the form; StoreTo takes
 * the confirmed values, not the edits' current text.
 */
#include "AddonLib/Ui/TrTranslations.h"

#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/ValidatingFloatEdit.h"
#include "Platform/Exceptions.h"

#include <QFormLayout>
#include <QVBoxLayout>

namespace {

// Both edits are made here, so X and Y format and report errors alike.
TValidatingFloatEdit* NumberEdit(QWidget* parent) {
    auto* edit = new TValidatingFloatEdit(parent);
    edit->SetPrecision(kTransformEditPrecision);
    edit->SetTruncZeros(true);
    edit->SetOptions(feoShowErrorIndicatorOnError);
    return edit;
}

// Reads the edit, or shows its message and puts the focus there.
bool ReadEdit(TValidatingFloatEdit& edit, double& value) {
    try {
        value = edit.Value();
        return true;
    } catch (const EConvertError& error) {
        edit.setFocus();
        edit.selectAll();
        ShowError(error.what());
        return false;
    }
}

} // namespace

TPairForm::TPairForm(const QString& caption, QWidget* parent)
    : TDllForm(parent), FXEdit(NumberEdit(this)), FYEdit(NumberEdit(this)) {
    setWindowTitle(caption);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("По Х:"), FXEdit);
    fields->addRow(QStringLiteral("По Y:"), FYEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(OkCancelRow());
}

void TPairForm::LoadFrom(const TTransformPairItem& item) {
    FXEdit->SetValue(item.X());
    FYEdit->SetValue(item.Y());
}

void TPairForm::StoreTo(TTransformPairItem& item) const {
    item.SetX(FX);
    item.SetY(FY);
}

void TPairForm::accept() {
    double x = 0, y = 0;
    // The short-circuit order matters: a bad X is reported before Y is read, and CheckValues only
    // sees numbers that both read. On any failure, FX and FY keep their last confirmed values.
    if (!ReadEdit(*FXEdit, x) || !ReadEdit(*FYEdit, y) || !CheckValues(x, y)) return;
    FX = x;
    FY = y;
    TDllForm::accept();
}

// The base accepts any pair; the scaling form overrides it to refuse a zero factor.
bool TPairForm::CheckValues(double, double) {
    return true;
}

TTranslationForm::TTranslationForm(QWidget* parent)
    : TPairForm(QStringLiteral("Смещение"), parent) {}

bool EditTranslation(TTransformTranslationItem& item, QWidget* parent) {
    TTranslationForm form(parent);
    form.LoadFrom(item);
    if (form.exec() != QDialog::Accepted) return false;
    form.StoreTo(item);
    return true;
}
