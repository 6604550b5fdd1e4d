#pragma once
// The DXF export dialog, three pages:
//
//   layers    the project's maps with their layers, ticked hierarchically;
//   options   the file, the styles' scale, the number and text forms, blocks
//             and attributes, and the naming of DXF layers with its preview;
//   process   the layer and object bars and the four sections as written.
//
// The dialog only gathers choices: the drawing is written by RunDxfExport
// over the map view's visible rectangle. "Экспорт" runs it; "Прервать"
// stops it between objects, and nothing is left under the file's name then.

#include "AddonLib/Ui/WizardForm.h"
#include "Addons/DxfBridge/DxfExport.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TValidatingFloatEdit;
class TXTreeNode;
class TXTreeView;

enum TDxfExportPage { epLayers, epOptions, epProcess };
// The sections in the order they are written; esDone: all of them.
enum TDxfExportStep { esHeader, esTables, esBlocks, esEntities, esDone };

inline constexpr const char* kDxfNoLayerTicked =
    "Для продолжения необходимо отметить хотя бы один слой";
inline constexpr const char* kDxfBadStylesScale = "Неверно задан масштаб для стилей";
inline constexpr const char* kDxfNoFileName = "Не задано имя выходного файла";
inline constexpr const char* kDxfBadFolder = "Некорректный каталог";
inline constexpr const char* kDxfBadFileName = "Задано недопустимое имя файла";
inline constexpr const char* kDxfNoDecimalSeparator = "Не задан десятичный разделитель";
inline constexpr const char* kDxfExportFilter = "Файлы DXF (*.dxf)|*.dxf|Все файлы (*.*)|*.*";
// The names the preview formats.
inline constexpr const char* kDxfSampleMap = "Карта";
inline constexpr const char* kDxfSampleLayer = "Слой";

class TDxfExportForm : public TWizardForm {
public:
    explicit TDxfExportForm(TM2CustomAddon& addon, QWidget* parent = DllFormsMainWidget());
    ~TDxfExportForm() override;

    // The node of a map, and of a layer under it, by name.
    TXTreeNode* MapNode(const std::string& map) const;
    TXTreeNode* LayerNode(const std::string& map, const std::string& layer) const;
    // The ticked layers in tree order.
    std::vector<TM2ID> TickedLayers() const;
    // The choices of the options page as the engine takes them; the file
    // and the view are not checked here.
    TDxfExportOptions ChosenOptions() const;
    // What the last export did; none before it or after a failure.
    const TDxfExportResult* LastResult() const { return FResult.get(); }

    // Layers page.
    TXTreeView* Tree = nullptr;
    // Options page.
    QLineEdit* FileEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    TValidatingFloatEdit* ScaleEdit = nullptr;
    QLineEdit* SeparatorEdit = nullptr;
    QCheckBox* OemCheck = nullptr;
    QCheckBox* BlocksCheck = nullptr;
    QCheckBox* DataCheck = nullptr;
    QLineEdit* FormatEdit = nullptr;
    QLineEdit* PreviewEdit = nullptr;
    QLineEdit* SubstitutionEdit = nullptr;
    QLineEdit* SubstituteEdit = nullptr;
    QSpinBox* LimitSpin = nullptr;
    // Process page.
    QProgressBar* LayerBar = nullptr;
    QProgressBar* ObjectBar = nullptr;
    QLabel* StepLabels[4] = {};

    // The default file: "TerrimExport.dxf" in the user's home folder.
    static std::filesystem::path DefaultFile();

protected:
    bool CanLeavePage(int page, bool forward) override;
    void PageEntered(int page) override;

private:
    class TExportProgress;

    QWidget* BuildLayersPage();
    QWidget* BuildOptionsPage();
    QWidget* BuildProcessPage();
    void FillTree();
    void Browse();
    void ShowPreview();
    // The checks of "Экспорт", the output folder made; false after telling why.
    bool CheckOptions();
    void RunExport();
    void ShowStep(std::optional<TDxfExportStep> current);

    TM2CustomAddon& FAddon;
    TDxfExportHost FHost;
    std::unique_ptr<TDxfExportResult> FResult;
};

// The command "ServiceDxfExport": the dialog, modal.
void ExecuteDxfExport(TM2CustomAddon& addon);
