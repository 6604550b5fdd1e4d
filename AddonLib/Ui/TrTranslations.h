#pragma once
// The dialogs of the transformation chain's pair items: "Смещение" here and
// "Увел./Сжатие" (TrScaling) share the form of two numbers, "По Х:" and
// "По Y:", in validating edits of 14 decimals with trailing zeros cut. OK
// takes the numbers only when both read; otherwise the edit's message is
// shown and the dialog stays.

#include "AddonLib/Ui/DllForm.h"
#include "TmLib/Transformer.h"

class TValidatingFloatEdit;

inline constexpr int kTransformEditPrecision = 14;

class TPairForm : public TDllForm {
public:
    TPairForm(const QString& caption, QWidget* parent);

    TValidatingFloatEdit* XEdit() const { return FXEdit; }
    TValidatingFloatEdit* YEdit() const { return FYEdit; }
    // The values the dialog was confirmed with.
    double X() const { return FX; }
    double Y() const { return FY; }

    // The item's values into the edits, and after OK back into the item.
    void LoadFrom(const TTransformPairItem& item);
    void StoreTo(TTransformPairItem& item) const;

protected:
    void accept() override;
    // A second look at two numbers that read; false (after telling the user)
    // keeps the dialog open.
    virtual bool CheckValues(double x, double y);

private:
    TValidatingFloatEdit* FXEdit;
    TValidatingFloatEdit* FYEdit;
    double FX = 0;
    double FY = 0;
};

class TTranslationForm : public TPairForm {
public:
    explicit TTranslationForm(QWidget* parent = DllFormsMainWidget());
};

// Shows the dialog on the item's values; on OK the item takes the new ones.
// True on OK.
bool EditTranslation(TTransformTranslationItem& item, QWidget* parent = DllFormsMainWidget());
