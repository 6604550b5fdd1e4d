#pragma once
// The dialog of a scaling item, "Увел./Сжатие": the two factors, 1 by
// default. A factor of 0 is refused: the matrix would be singular and every
// imported point would fall onto a line or a single point.

#include "AddonLib/Ui/TrTranslations.h"

class TScalingForm : public TPairForm {
public:
    explicit TScalingForm(QWidget* parent = DllFormsMainWidget());

protected:
    bool CheckValues(double x, double y) override;
};

inline constexpr const char* kZeroScaleMessage =
    "Коэффициент увеличения/сжатия не может быть равен нулю";

// Shows the dialog on the item's values; on OK the item takes the new ones.
// True on OK.
bool EditScaling(TTransformScalingItem& item, QWidget* parent = DllFormsMainWidget());
