#pragma once
// The delimited-text wizard: the source text (typed, pasted or read from a
// file) with its delimiter and column names; the target map and layer with
// the X and Y columns and the style of each value of a classifying column;
// the columns written into the layer's tables; and the import with its
// progress bar. Every choice is gathered here and handed to the engine.

#include "AddonLib/Ui/WizardForm.h"
#include "Addons/TextLoader/LayerTable.h"
#include "Addons/TextLoader/TextImport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QTableWidget;

class TTextLoaderForm : public TWizardForm {
public:
    explicit TTextLoaderForm(const TM2CustomAddon& addon, QWidget* parent = DllFormsMainWidget());

    // Pages.
    static constexpr int kSourcePage = 0, kParamsPage = 1, kSemanticsPage = 2, kImportPage = 3;

    QPlainTextEdit* Source = nullptr;
    QPushButton* PasteButton = nullptr;
    QPushButton* LoadButton = nullptr;
    QPushButton* ClearButton = nullptr;
    // The code page the last file was read in.
    QLabel* Encoding = nullptr;
    QRadioButton* TabDivided = nullptr;
    QRadioButton* SymbolDivided = nullptr;
    QLineEdit* DivSymbol = nullptr;
    QCheckBox* CaptionsRow = nullptr;
    QTableWidget* SrcFieldsGrid = nullptr;
    QComboBox* Maps = nullptr;
    QComboBox* Layers = nullptr;
    QComboBox* XCoordField = nullptr;
    QComboBox* YCoordField = nullptr;
    QComboBox* ClassifyField = nullptr;
    QTableWidget* ImportStylesGrid = nullptr;
    QTableWidget* ImportFieldsGrid = nullptr;
    QLabel* ProgressTitle = nullptr;
    QProgressBar* Progress = nullptr;

    const TTextTable& Table() const { return FTable; }
    const std::vector<TImportStyle>& Styles() const { return FStyles; }
    const std::vector<TImportField>& Fields() const { return FFields; }
    // The pick list of a row of the styles or fields grid.
    QComboBox* StyleChoice(int row) const;
    QComboBox* FieldChoice(int row) const;

protected:
    void Finish() override;

private:
    QWidget* MakeSourcePage();
    QWidget* MakeParamsPage();
    QWidget* MakeSemanticsPage();
    QWidget* MakeImportPage();

    void SourceChanged();
    void ColumnNameEdited(int row);
    void RefillColumnControls();
    void FillMaps();
    void MapChosen();
    void LayerChosen();
    void ClassifyChosen();
    void FillStylesGrid();
    void FillFieldsGrid();
    void LoadFile();
    TTextImportChoices Choices() const;
    void ReportResult(const TTextImportResult& result);

    const TM2CustomAddon& FAddonRef;
    TTextTable FTable;
    std::vector<TImportStyle> FStyles;
    std::vector<TImportField> FFields;
    // The layer's styles (id and name) and the fields its tables offer.
    std::vector<std::pair<TM2ID, std::string>> FLayerStyles;
    TextLoader::TLayerTableList2 FLayerTables;
    bool FFilling = false;
};

// The command ImportText: the wizard, modal.
void ExecuteImportText(const TM2CustomAddon& addon);
