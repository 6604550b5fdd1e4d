#pragma once
// The options dialog of the geometry checker: the tolerance within which
// consecutive vertices count as near.

#include "AddonLib/Ui/DllForm.h"

class QLabel;
class QPushButton;
class TSpatialObjectsChecker;
class TValidatingFloatEdit;

class TSpatialOptionsForm : public TDllForm {
public:
    // Opens on the checker's tolerance, centred over `caller` when there is one.
    TSpatialOptionsForm(TSpatialObjectsChecker& checker, QWidget* caller);

    QLabel* Picture = nullptr;
    QLabel* Title = nullptr;
    QLabel* ToleranceLabel = nullptr;
    TValidatingFloatEdit* ToleranceEdit = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Stores the tolerance, or names what is wrong with the text and stays open.
    void accept() override;

private:
    TSpatialObjectsChecker& FChecker;
};

// The dialog, modal; true when the tolerance was accepted.
bool EditSpatialOptions(TSpatialObjectsChecker& checker, QWidget* caller);
