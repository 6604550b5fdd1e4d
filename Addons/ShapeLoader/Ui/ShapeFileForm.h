#pragma once
// The shapefile import dialog, a wizard of three pages:
//
//   "Выбор файла"         the file ("Обзор...") and what its header says;
//   "Параметры импорта"   the target: a new map, layer and style named after
//                         the file (chosen at first when the project has no
//                         style to pick) or a style of the picker; whether
//                         the records that give no object are listed, the
//                         transformation;
//   "Процесс импорта"     the count, the phase, the overall and the phase bar
//                         and the messages while the import runs.
//
// It only gathers the choices and hands them to the engine (ShapeImport);
// after a run, whether finished, stopped or failed, it comes back to the first
// page with the same file, style and transformation.

#include "AddonLib/Ui/WizardForm.h"
#include "Addons/ShapeLoader/ShapeImport.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QProgressBar;
class TTransformControl;

enum TShapePage { spFile, spOptions, spImport };

class TShapeFileForm : public TWizardForm {
public:
    explicit TShapeFileForm(TM2CustomAddon& addon, QWidget* parent = DllFormsMainWidget());
    ~TShapeFileForm() override;

    // "Обзор...": the open dialog, then the file.
    void Browse();
    // Opens the shapefile and shows its information; a file that cannot be
    // opened is reported and leaves no file selected.
    void OpenFile(const std::filesystem::path& path);
    // "Задать стиль...": the picker, then the button names the style.
    void ChooseStyle();

    const TShapeFile* File() const { return FFile.get(); }
    const TM2ID& StyleID() const { return FStyleID; }
    // What the last run did; none before the first.
    const TShapeImportResult* LastResult() const { return FResult.get(); }

    QLineEdit* FileEdit() const { return FFileEdit; }
    QPushButton* BrowseButton() const { return FBrowse; }
    QLabel* SizeLabel() const { return FSize; }
    QLabel* CountLabel() const { return FCount; }
    QLabel* TypeLabel() const { return FType; }
    QLabel* FieldsLabel() const { return FFields; }
    QLabel* BoundsLabel() const { return FBounds; }
    QRadioButton* NewStyleRadio() const { return FNewStyle; }
    QRadioButton* ChosenStyleRadio() const { return FChosenStyle; }
    QPushButton* StyleButton() const { return FStyleButton; }
    QCheckBox* ShowRecordsCheck() const { return FShowRecords; }
    TTransformControl* Transform() const { return FTransform; }
    QLabel* ProgressCountLabel() const { return FProgressCount; }
    QLabel* PhaseLabel() const { return FPhase; }
    QProgressBar* OverallBar() const { return FOverall; }
    QProgressBar* PhaseBar() const { return FPhaseBar; }
    QPlainTextEdit* Memo() const { return FMemo; }

    // The texts of the information group.
    static QString ShapeTypeText(std::int32_t type);
    static QString BoundsText(const TShapeHeader& header);
    // The phase bar's maximum while reading: the records left of the batch,
    // a whole batch when the count is not known.
    static std::int64_t ReadingPhaseMaximum(std::int64_t recordCount, std::int64_t recordsRead);

protected:
    bool CanLeavePage(int page, bool forward) override;
    void PageEntered(int page) override;

private:
    class TRunProgress;

    QWidget* BuildFilePage();
    QWidget* BuildOptionsPage();
    QWidget* BuildImportPage();
    void ShowFileInfo();
    bool ProjectHasStyle();
    TShapeStyleSource StyleSource();
    void ReportNewStyle();
    bool FileChosen();
    bool FitsTerritory();
    void RunImport();
    void ResetBars();

    TM2CustomAddon& FAddon;
    std::unique_ptr<TShapeFile> FFile;
    TM2ID FStyleID{};
    std::unique_ptr<TShapeImportResult> FResult;
    std::optional<TShapeNewTarget> FMade; // by the last run, when it made them

    QLineEdit* FFileEdit;
    QPushButton* FBrowse;
    QLabel* FSize;
    QLabel* FCount;
    QLabel* FType;
    QLabel* FFields;
    QLabel* FBounds;
    QRadioButton* FNewStyle;
    QRadioButton* FChosenStyle;
    QPushButton* FStyleButton;
    QCheckBox* FShowRecords;
    TTransformControl* FTransform;
    QLabel* FProgressCount;
    QLabel* FPhase;
    QProgressBar* FOverall;
    QProgressBar* FPhaseBar;
    QPlainTextEdit* FMemo;
};
