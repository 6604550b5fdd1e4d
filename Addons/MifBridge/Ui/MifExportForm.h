#pragma once
// The MIF/MID export wizard, four pages without tabs:
//
//   layers     the project's maps, layers, styles and painters ticked
//              hierarchically, which objects of each layer to take, and the
//              scheme to load;
//   options    the naming of files and columns and the other choices of
//              the writer;
//   transform  the coordinate transformation, and the scheme to save;
//   process    the layer and object bars and the list of errors.
//
// Arriving at the process page runs the export (RunMifExport, one MIF/MID
// pair per layer) on the user-interface thread; "Прервать" stops it at the
// next object. The tree mirrors a TMifExportTree: the window's boxes are
// what the user sees, the model is what the engine and the scheme read, and
// the two are synchronised whenever one of them is about to be used.

#include "AddonLib/Ui/WizardForm.h"
#include "Addons/MifBridge/MifExport.h"
#include "Addons/MifBridge/MifExportSettings.h"
#include "Addons/MifBridge/MifExportTree.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TTransformControl;
class TXTreeNode;
class TXTreeView;

enum TMifExportPage { xpLayers, xpOptions, xpTransform, xpProcess };

inline constexpr const char* kMifExportCaption = "Экспорт MIF/MID";
inline constexpr const char* kMifNoActiveLayer = "Нет активного слоя";
inline constexpr const char* kMifNoActiveLayerNode =
    "Не найден элемент в дереве, соответствующий активному слою";
inline constexpr const char* kMifActiveLayerUnticked =
    "Для продолжения необходимо отметить хотя бы один стиль в активном слое";
inline constexpr const char* kMifNoLayerTicked =
    "Для продолжения необходимо отметить хотя бы один слой.";
inline constexpr const char* kMifNoFileNameFormat = "Не задан формат имени выходного файла";
inline constexpr const char* kMifBadFileNameLimit = "Не задан предел длины имени файла таблицы";
inline constexpr const char* kMifBadFieldNameLimit = "Не задан предел длины имени поля таблицы";
inline constexpr const char* kMifBadArcTolerance = "Не задана точность аппроксимации";
inline constexpr const char* kMifExportDoneCaption = "Экспорт mif/mif";
inline constexpr const char* kMifExportDoneQuestion =
    "Экспорт завершен\r\nСохранить схему экспорта?";
inline constexpr const char* kMifSchemeFilter = "Схема (*.xml)|*.xml|Все файлы (*.*)|*.*";
inline constexpr const char* kMifSaveSchemeCaption = "Сохранение схемы";
inline constexpr const char* kMifOpenSchemeCaption = "Открытие схемы";
inline constexpr const char* kMifFolderCaption = "Каталог для экспорта";
// The names the file name sample is expanded with.
inline constexpr const char* kMifSampleMap = "Карта";
inline constexpr const char* kMifSampleLayer = "Слой";

class TMifExportForm : public TWizardForm {
public:
    // Reads the tree (a wait window per map) and sets every choice to its default.
    explicit TMifExportForm(TM2CustomAddon& addon, QWidget* parent = DllFormsMainWidget());
    ~TMifExportForm() override;

    // The node of a map, layer, style ("styleid") or painter ("styleid.n").
    TXTreeNode* Node(const std::string& key) const;
    // The tree as the view shows it.
    const TMifExportTree& Tree();
    TMifSelection Selection() const;
    void SetSelection(TMifSelection selection);
    // The choices as the engine takes them; text that does not read keeps the default.
    TMifExportOptions ChosenOptions();
    // The scheme of the current choices; raises the host's error for the ids.
    TMifExportDocument Scheme();

    // The scheme through the open or save dialog; errors are shown.
    void LoadScheme();
    void SaveScheme();

    // What the last export did; none before the first.
    const TMifExportResult* LastResult() const { return FResult.get(); }

    // The default file name format: the temporary folder with "%m-%l".
    static std::string DefaultFileNameFormat();

    // Layers page.
    TXTreeView* LayerTree = nullptr;
    QPushButton* TickAllButton = nullptr;
    QPushButton* UntickAllButton = nullptr;
    QPushButton* SearchButton = nullptr;
    QRadioButton* SelectionButtons[4] = {};
    QCheckBox* OnlyEnclosedChbx = nullptr;
    QPushButton* LoadSchemeButton = nullptr;
    // Options page.
    QLineEdit* FileNameEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QLineEdit* FileNameSampleEdit = nullptr;
    QLineEdit* FileSubstSrcEdit = nullptr;
    QLineEdit* FileSubstDstEdit = nullptr;
    QLineEdit* FileNameLimitEdit = nullptr;
    QCheckBox* FileOverwritePromptChkBox = nullptr;
    QLineEdit* FieldSubstSrcEdit = nullptr;
    QLineEdit* FieldSubstDstEdit = nullptr;
    QLineEdit* FieldNameLimitEdit = nullptr;
    QCheckBox* UseFieldCaptionChbx = nullptr;
    QLineEdit* DateFormatEdit = nullptr;
    QCheckBox* ResolveRefFieldCheckBox = nullptr;
    QSpinBox* RefFieldSizeEdit = nullptr;
    QCheckBox* ExportStylesNamesChbx = nullptr;
    QLineEdit* ApproxFaultEdit = nullptr;
    QCheckBox* ExportOnlyFirstPainterChbx = nullptr;
    QCheckBox* ExportTextCheckBox = nullptr;
    QCheckBox* DontCreateEmptyFileChbx = nullptr;
    QCheckBox* DontWarningCheckBox = nullptr;
    // Transformation page.
    TTransformControl* Transform = nullptr;
    QPushButton* SaveSchemeButton = nullptr;
    // Process page.
    QProgressBar* LayersBar = nullptr;
    QProgressBar* ObjectsBar = nullptr;
    QListWidget* ErrorList = nullptr;

protected:
    bool CanLeavePage(int page, bool forward) override;
    void PageEntered(int page) override;
    void Finish() override;

private:
    class TRunProgress;

    QWidget* BuildLayersPage();
    QWidget* BuildOptionsPage();
    QWidget* BuildTransformPage();
    QWidget* BuildProcessPage();
    void FillTree();
    void AddNodes(TXTreeNode* parent, const TMifTreeNode& node);
    // The view's boxes into the model, and back.
    void ViewToModel();
    void ModelToView();
    void TickAll(bool ticked);
    void Search();
    void SelectionClicked(TMifSelection selection);
    void UpdateEnabling();
    void ShowSample();
    void Browse();
    void ShowSettings(const TMifExportDocument& scheme);

    bool CheckLayers();
    bool CheckOptions();
    void RunExport();
    TMifWriterServices Services() const;

    TMifHost FHost;
    TMifExportTree FTree;
    // Key to node, as the tree was built.
    std::map<std::string, TXTreeNode*> FNodes;
    std::string FBrowseFolder;
    std::unique_ptr<TMifExportResult> FResult;
};

// The command "ExportMif": the wizard, modal.
void ExecuteMifExport(TM2CustomAddon& addon);
