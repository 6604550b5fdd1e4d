#pragma once
// The DXF import wizard, five pages:
//
//   file        the drawing or batch description (file and folder lists,
//               drive, type filter), DOS text conversion, the scan's bars;
//   scheme      what the scan found and a saved scheme to apply;
//   mapping     the tree of DXF layers with their styles and attributes and
//               the detail page of the selected node: where it goes;
//   transform   the transformation chain and the scale of text sizes;
//   finish      the scheme to save, the four steps of the run and its bars.
//
// The wizard only gathers choices: the scan, the schemes, the mapping rules
// and the run are the engine's (TDxfImportSession). "Готово" runs the import
// and closes the dialog; "Прервать" stops a scan or a run between objects.

#include "AddonLib/Ui/WizardForm.h"
#include "Addons/DxfBridge/DxfImport.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QStackedWidget;
class TTransformControl;
class TValidatingFloatEdit;
class TXTreeNode;
class TXTreeView;

enum TDxfPage { dpFile, dpScheme, dpMapping, dpTransform, dpFinish };
// The detail pages of the mapping page; dkNone shows nothing.
enum TDxfDetail { ddNone, ddLayer, ddStyle, ddAttr };

inline constexpr const char* kDxfFileFilter =
    "DXF Files (*.dxf)|*.dxf|DXF Import Batch Files (*.xml)|*.xml|All files (*.*)|*.*";
inline constexpr const char* kDxfOverwriteScheme =
    "Схема импорта с указанным именем уже существует. Перезаписать ?";
inline constexpr const char* kDxfNewSchemeName = "Новая схема";

// The window "Список ошибок": the messages, read only, and "Закрыть".
void ShowDxfErrorList(const std::vector<std::string>& errors);

class TDxfImportForm : public TWizardForm {
public:
    explicit TDxfImportForm(TM2CustomAddon& addon, QWidget* parent = DllFormsMainWidget());
    ~TDxfImportForm() override;

    // The file page's folder: its lists follow.
    void SetFolder(const std::filesystem::path& folder);
    const std::filesystem::path& Folder() const { return FFolder; }
    // The chosen file: the name typed or picked, in the folder.
    std::filesystem::path ChosenPath() const;

    TDxfImportSession& Session() { return *FSession; }
    // What the last run did; none before it.
    const TDxfImportResult* LastResult() const { return FResult.get(); }

    // The tree node of a DXF layer, and of the item below it by caption.
    TXTreeNode* LayerNode(const std::string& layerName) const;
    TXTreeNode* ItemNode(const std::string& layerName, const std::string& caption) const;
    TDxfDetail VisibleDetail() const;

    // File page.
    QLineEdit* FolderEdit = nullptr;
    QLineEdit* FileNameEdit = nullptr;
    QListWidget* FileList = nullptr;
    QListWidget* FolderList = nullptr;
    QComboBox* DriveCombo = nullptr;
    QComboBox* FilterCombo = nullptr;
    QCheckBox* OemCheck = nullptr;
    QProgressBar* ScanFileBar = nullptr;
    QProgressBar* ScanTotalBar = nullptr;
    // Scheme page.
    QLabel* LimitsLabel = nullptr;
    QLabel* ExtentsLabel = nullptr;
    QLabel* LayersLabel = nullptr;
    QLabel* ObjectsLabel = nullptr;
    QCheckBox* UseSchemeCheck = nullptr;
    QListWidget* SchemeList = nullptr;
    // Mapping page.
    TXTreeView* Tree = nullptr;
    QStackedWidget* Details = nullptr;
    QCheckBox* LayerImportCheck = nullptr;
    QComboBox* MapCombo = nullptr;
    QComboBox* LayerCombo = nullptr;
    QCheckBox* StyleImportCheck = nullptr;
    QComboBox* StyleCombo = nullptr;
    QCheckBox* AttrImportCheck = nullptr;
    QComboBox* TableCombo = nullptr;
    QComboBox* FieldCombo = nullptr;
    QPushButton* MarkAllButton = nullptr;
    QPushButton* UnmarkAllButton = nullptr;
    // Transformation page.
    TTransformControl* Transform = nullptr;
    TValidatingFloatEdit* SizesScaleEdit = nullptr;
    // Finish page.
    QCheckBox* SaveSchemeCheck = nullptr;
    QComboBox* SchemeNameCombo = nullptr;
    QLabel* StepLabels[4] = {};
    QLabel* ProgressLabel = nullptr;
    QProgressBar* RunFileBar = nullptr;
    QProgressBar* RunTotalBar = nullptr;

    // "X:(%f...%f)  Y:(%f...%f)".
    static QString RectText(const TDRect& rect);
    // The header's extents, or "не заданы" with the bounds the scan found.
    static QString ExtentsText(const TDxfFile& file);

protected:
    bool CanLeavePage(int page, bool forward) override;
    void PageEntered(int page) override;
    void Finish() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TWizardProgress;
    // What a tree node stands for.
    struct TNodeItem {
        TDxfDetail Kind;
        TDxfLayerRef* Layer;
        TDxfLayerStyle* Style;
        TDxfAttrDef* Attr;
    };

    QWidget* BuildFilePage();
    QWidget* BuildSchemePage();
    QWidget* BuildMappingPage();
    QWidget* BuildTransformPage();
    QWidget* BuildFinishPage();
    QWidget* BuildLayerDetail();
    QWidget* BuildStyleDetail();
    QWidget* BuildAttrDetail();

    void FillFolderLists();
    void FolderActivated(const QString& name);
    void OpenFolderField(QObject* field);
    bool ScanChosenFile();
    void ShowScanInfo();
    void ApplyChosenScheme();
    void ShowSettings();
    bool TakeSettings();
    void BuildTree();
    const TNodeItem* SelectedItem() const;
    void ShowDetail();
    void FillLayerDetail(const TNodeItem& item);
    void FillStyleDetail(const TNodeItem& item);
    void FillAttrDetail(const TNodeItem& item);
    // The detail controls' changes; ignored while a page is being filled.
    void LayerTicked(bool checked);
    void MapChosen(int index);
    void LayerChosen(int index);
    void StyleTicked(bool checked);
    void StyleChosen(int index);
    void AttrTicked(bool checked);
    void TableChosen(int index);
    void FieldChosen(int index);
    void MarkAll(bool mark);
    void ShowStepCounts();
    bool SaveChosenScheme();
    void RunImport();
    void Report(const TDxfImportResult& result);
    void EnableChoices(int page, bool enabled);
    void ResetBars();

    TM2CustomAddon& FAddon;
    TDxfImportHost FHost;
    std::unique_ptr<TDxfImportSession> FSession;
    std::unique_ptr<TDxfImportResult> FResult;
    std::filesystem::path FFolder;
    std::vector<TNodeItem> FNodeItems;
    // The choices the combo boxes of the detail page offer now.
    TM2SysObjectList FMaps, FLayers, FStyles, FTables;
    int FFilling = 0;
};

// The command "ServiceDxfImport": the wizard, modal.
void ExecuteDxfImport(TM2CustomAddon& addon);
