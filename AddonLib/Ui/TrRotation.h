#pragma once
// The dialogs of a rotation item, both captioned "Поворот". The DXF
// importer's shows the angle editor in its three views (degrees, minutes and
// seconds first, 4 decimals in the number views). The older one of the
// shapefile and MIF importers switches between a masked degrees field and a
// radians field with the items "в градусах" and "в радианах"; the MIF
// importer's adds "в градусах (десятичных долях)".

#include "AddonLib/Ui/DllForm.h"
#include "TmLib/Transformer.h"

class TAngleEdit;

enum TRotationDialogKind {
    rdkAngleEdit,             // DXF
    rdkDegreesRadians,        // shapefiles
    rdkDegreesRadiansDecimal, // MIF
};

inline constexpr int kRotationPrecision = 4;
// The older dialog's radians field: it has no decimal-degrees view to fall
// back on, so it keeps seconds of arc.
inline constexpr int kLegacyRotationPrecision = 8;

class TRotationForm : public TDllForm {
public:
    explicit TRotationForm(TRotationDialogKind kind = rdkAngleEdit,
                           QWidget* parent = DllFormsMainWidget());

    TAngleEdit* AngleEdit() const { return FAngleEdit; }
    // Radians, as confirmed.
    double Angle() const { return FAngle; }

protected:
    void accept() override;

private:
    TAngleEdit* FAngleEdit;
    double FAngle = 0;
};

// Shows the dialog of `kind` on the item's angle; on OK the item takes the
// new one. True on OK.
bool EditRotation(TTransformRotationItem& item, TRotationDialogKind kind = rdkAngleEdit,
                  QWidget* parent = DllFormsMainWidget());
