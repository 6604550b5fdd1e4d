#pragma once
// "Параметры Расчета Экспликации": the explication parameters on three pages
// (the rows of the results, rounding, the label from semantic data). The
// dialog only edits a copy; the caller takes the parameters over on "ОК".

#include "AddonLib/Ui/DllForm.h"
#include "Addons/Explicator/ExplParams.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class TExplParamsForm : public TDllForm {
public:
    explicit TExplParamsForm(const TExplParams& params, QWidget* parent = DllFormsMainWidget());

    void SetParams(const TExplParams& params);
    TExplParams Params() const;

    QCheckBox* ZeroSquare() const { return FZeroSquare; }
    QCheckBox* TotalSquare() const { return FTotalSquare; }
    QCheckBox* ErrorSquare() const { return FErrorSquare; }
    QCheckBox* BorderSquare() const { return FBorderSquare; }
    QCheckBox* ObjectSeparator() const { return FObjectSeparator; }
    QComboBox* SquarePrecision() const { return FSquarePrecision; }
    QComboBox* AbsErrorPrecision() const { return FAbsErrorPrecision; }
    QComboBox* RelErrorPrecision() const { return FRelErrorPrecision; }
    QCheckBox* UseCadastreNo() const { return FUseCadastreNo; }
    QGroupBox* CadastreGroup() const { return FCadastreGroup; }
    QLineEdit* TableName() const { return FTableName; }
    QLineEdit* Fields() const { return FFields; }
    QPushButton* DefaultsButton() const { return FDefaults; }

private:
    QWidget* MakeResultsPage();
    QWidget* MakeRoundingPage();
    QWidget* MakeCadastrePage();

    QCheckBox *FZeroSquare, *FTotalSquare, *FErrorSquare, *FBorderSquare, *FObjectSeparator;
    QComboBox *FSquarePrecision, *FAbsErrorPrecision, *FRelErrorPrecision;
    QCheckBox* FUseCadastreNo;
    QGroupBox* FCadastreGroup;
    QLineEdit *FTableName, *FFields;
    QPushButton* FDefaults;
};
