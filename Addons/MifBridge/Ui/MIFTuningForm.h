#pragma once
// The MIF/MID import wizard, four pages without tabs:
//
//   "Исходный файл"          the MIF file, whether the MID values go in, the
//                            DOS text switch, and what the scan found;
//   "Стили"                  every distinct style of the file into a map,
//                            layer and style of the project, existing or new;
//   "Семантические данные"   every MID column of each target layer into a
//                            table and field, existing or new, or ignored;
//   "Координаты"             the segments of a turn for arcs and ellipses and
//                            the transformation chain.
//
// Leaving the first page scans the file (a progress window with "Стоп"),
// leaving the second builds the targets and their layers, leaving the third
// checks the mapping, and "Готово" runs the import: the territory question,
// a wait while maps, layers, tables and styles are made, a progress window
// while the objects go in. Each step only gathers the choices and calls the
// engine (MifImport); an error leaves the wizard on its page. After a run
// the transformation is saved for the next one.

#include "AddonLib/Ui/WizardForm.h"
#include "Addons/MifBridge/MifImport.h"

#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TTransformControl;

enum TMifPage { mpSource, mpStyles, mpSemantic, mpCoordinates };

// The sample of a style on the style page.
class TMifStylePreview : public QWidget {
public:
    explicit TMifStylePreview(QWidget* parent = nullptr);
    // None: nothing is drawn.
    void SetProps(const TMIFObjectProps* props);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<TMIFObjectProps> FProps;
};

class TMIFTuningForm : public TWizardForm {
public:
    // `lastFolder` is where the open dialog starts; the wizard keeps it.
    TMIFTuningForm(TM2CustomAddon& addon, std::string& lastFolder,
                   QWidget* parent = DllFormsMainWidget());
    ~TMIFTuningForm() override;

    // The open dialog, then the path in the file edit.
    void Browse();
    // The transformation of the document at `path`, when there is one; an
    // error is shown and the chain stays as it was.
    void LoadSettings(const std::filesystem::path& path);

    // One choice list of a style entry: "[Новая ...]" first, with no id.
    struct TChoice {
        QString Name;
        TM2ID ID{};
    };
    struct TStyleEntry {
        TMIFObjectProps Props;
        bool NoImport = false;
        std::vector<TChoice> Maps, Layers, Styles;
        int Map = 0, Layer = 0, Style = 0;
    };

    const TMifScanResult& Scan() const { return FScan; }
    const std::vector<TStyleEntry>& Entries() const { return FEntries; }
    const TMifTargets& Targets() const { return FTargets; }
    // What the last run did; none before the first.
    const TMifImportResult* LastResult() const { return FResult.get(); }

    QLineEdit* FileEdit() const { return FFileEdit; }
    QPushButton* BrowseButton() const { return FBrowse; }
    QCheckBox* ImportSemCheck() const { return FImportSem; }
    QCheckBox* OemToWinCheck() const { return FOemToWin; }
    QLineEdit* NumObjectsEdit() const { return FNumObjects; }
    QLineEdit* OriginBoundsEdit() const { return FOriginBounds; }
    QTreeWidget* StyleTree() const { return FStyleTree; }
    QCheckBox* NoImportCheck() const { return FNoImport; }
    QGroupBox* TargetGroup() const { return FTargetGroup; }
    QComboBox* MapCombo() const { return FMapCbx; }
    QComboBox* LayerCombo() const { return FLayerCbx; }
    QComboBox* StyleCombo() const { return FStyleCbx; }
    QPushButton* StylePropagateButton() const { return FStylePropagate; }
    QTreeWidget* LayerTree() const { return FLayerTree; }
    QLineEdit* NewTableNameEdit() const { return FNewTableName; }
    QTreeWidget* FieldList() const { return FFieldList; }
    QComboBox* TableCombo() const { return FTableCbx; }
    QComboBox* FieldCombo() const { return FFieldCbx; }
    QPushButton* SemPropagateButton() const { return FSemPropagate; }
    QLineEdit* ApproxCountEdit() const { return FApproxCount; }
    TTransformControl* Transform() const { return FTransform; }

    static QString PageCaption(int page);
    // "(x1  y1) x (x2  y2)".
    static QString BoundsText(const TDRect& extent);
    // The width, "width.decimals" for DECIMAL, empty for types without one.
    static QString ColumnSizeText(const TMIFColumnInfo& column);
    // "Импорт завершен", and the problems of the rows when there were any.
    static std::string DoneText(const TMifImportResult& result);

protected:
    bool CanLeavePage(int page, bool forward) override;
    void PageEntered(int page) override;
    void Finish() override;

private:
    class TRunProgress;

    QWidget* BuildSourcePage();
    QWidget* BuildStylePage();
    QWidget* BuildSemanticPage();
    QWidget* BuildCoordinatesPage();

    TMifImportSource Source() const;
    bool ScanMifFile();
    void BuildStyleTree();
    std::vector<TChoice> MapChoices() const;
    std::vector<TChoice> LayerChoices(const TM2ID& map) const;
    std::vector<TChoice> StyleChoices(const TM2ID& layer) const;
    TStyleEntry* SelectedEntry();
    void ShowEntry();
    void NoImportToggled(bool on);
    void MapChosen(int index);
    void LayerChosen(int index);
    void StyleChosen(int index);
    void PropagateStyle();

    void BuildTargets();
    void BuildLayerTree();
    TMifLayerSemHolder* SelectedLayer();
    std::vector<TMIFColumnInfo> SelectedColumns();
    int SelectedColumn() const;
    void ShowLayer();
    void ShowColumn(QTreeWidgetItem* row);
    void ShowColumnChoice();
    void TableChosen(int index);
    void FieldChosen(int index);
    void PropagateSemantic();

    void SaveSettings();

    std::string& FLastFolder;
    TMifHost FHost;
    TMifImportSource FSource;
    TMifScanResult FScan;
    std::vector<TStyleEntry> FEntries;
    TMifTargets FTargets;
    std::unique_ptr<TMifImportResult> FResult;
    // While the lists are filled, their signals are not the user's.
    bool FFilling = false;

    QLineEdit* FFileEdit;
    QPushButton* FBrowse;
    QCheckBox* FImportSem;
    QCheckBox* FOemToWin;
    QLineEdit* FNumObjects;
    QLineEdit* FOriginBounds;
    QTreeWidget* FStyleTree;
    QCheckBox* FNoImport;
    QGroupBox* FTargetGroup;
    QComboBox* FMapCbx;
    QComboBox* FLayerCbx;
    QComboBox* FStyleCbx;
    QPushButton* FStylePropagate;
    TMifStylePreview* FPreview;
    QTreeWidget* FLayerTree;
    QLineEdit* FNewTableName;
    QTreeWidget* FFieldList;
    QComboBox* FTableCbx;
    QComboBox* FFieldCbx;
    QPushButton* FSemPropagate;
    QLineEdit* FApproxCount;
    TTransformControl* FTransform;
};
