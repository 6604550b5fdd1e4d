#pragma once
// "Автоматическая установка подписей": the labelling dialog. It lists the
// styles of the active layer (every one may be a base style; those with a
// text painter may label), takes the scope and the sizes, and on
// "Выполнить" runs the label placement with a progress line of its own. A
// failure is shown in a message box and leaves the dialog open; a run that
// ends closes it with OK.

#include "AddonLib/Ui/DllForm.h"
#include "Addons/LabelPlacer/LabelPlacement.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

class TLabelPlacersForm : public TM2AddonForm {
public:
    // Reads the active layer's styles from the host.
    explicit TLabelPlacersForm(const TLabelHost& host, QWidget* parent = DllFormsMainWidget());

    QListWidget* BaseStyles = nullptr;
    QComboBox* LabelStyle = nullptr;
    QGroupBox* ObjectScope = nullptr;
    QRadioButton* ScopeItems[3] = {};
    QGroupBox* SizesGroup = nullptr;
    QLineEdit* HorIndent = nullptr;
    QLineEdit* VerIndent = nullptr;
    QLineEdit* LengthEdit = nullptr;
    QLineEdit* ScaleEdit = nullptr;
    QCheckBox* ReplaceExisting = nullptr;
    QPushButton* ExecuteButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* ProgressLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;

    // The ids behind the items of BaseStyles and LabelStyle, in their order.
    const std::vector<TM2ID>& BaseStyleIDs() const { return FBaseStyleIDs; }
    const std::vector<TM2ID>& LabelStyleIDs() const { return FLabelStyleIDs; }
    // What the last run stored; none before the first.
    const TLabelCounts& Counts() const { return FCounts; }

private:
    class TBarProgress;

    void FillStyles();
    void Execute();
    void Run();
    TLabelSettings Settings() const;
    QWidget* MakeSizes();

    TLabelHost FHost;
    std::vector<TM2ID> FBaseStyleIDs, FLabelStyleIDs;
    TLabelCounts FCounts;
};

// Shows the dialog modally over the add-on's host.
void ShowLabelPlacers(const TM2CustomAddon& addon);
