#pragma once
// The PTS and SDR dialogs: a survey file with the preview of its points, the
// target style (through the style picker) with its layer, and the table and
// the two fields of that layer that take each point's name and its comment
// (PTS) or elevation (SDR, RPT). The fields start as `terrim survey import`
// takes them: captioned "Номер" and "Примечание" (PTS) or "Высота" (SDR,
// RPT), none when the table has no such field. "Импорт" hands the choices to
// the engine, reports the count and closes once something was stored.

#include "AddonLib/Ui/DllForm.h"
#include "Addons/TextLoader/LayerTable.h"
#include "Addons/TextLoader/SurveyFiles.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TSurveyImportForm : public TM2AddonForm {
public:
    QLineEdit* FileEdit = nullptr;
    QPushButton* FileButton = nullptr;
    QPlainTextEdit* Preview = nullptr;
    // The code page the previewed file is read in.
    QLabel* Encoding = nullptr;
    QLineEdit* LayerEdit = nullptr;
    QPushButton* StyleButton = nullptr;
    QComboBox* Tables = nullptr;
    QComboBox* NameField = nullptr;
    QComboBox* ValueField = nullptr;
    QLabel* ValueLabel = nullptr;
    QPushButton* ImportButton = nullptr;
    QPushButton* ExitButton = nullptr;

    const TM2ID& StyleID() const { return FStyle; }
    // The file as chosen: previewed, or refused when its kind is not this
    // dialog's.
    void ChooseFile(const std::string& path);
    // The target as the picker would set it.
    void ChooseStyle(const TM2ID& style);
    void Import();

protected:
    TSurveyImportForm(const TM2CustomAddon& addon, std::vector<TSurveyKind> kinds,
                      const char* caption, const char* filter, const char* valueLabel,
                      const char* valueCaption, QWidget* parent);

private:
    void PickStyle();
    void PickFile();
    void TableChosen();
    std::optional<TSurveyKind> KindOf(const std::string& path) const;

    const TM2CustomAddon& FAddonRef;
    std::vector<TSurveyKind> FKinds;
    std::string FFilter;
    std::string FValueCaption;
    TM2ID FStyle{}, FLayer{};
    TextLoader::TLayerTableList2 FTables;
};

class TPtsImportForm : public TSurveyImportForm {
public:
    explicit TPtsImportForm(const TM2CustomAddon& addon, QWidget* parent = DllFormsMainWidget());
};

class TSdrImportForm : public TSurveyImportForm {
public:
    explicit TSdrImportForm(const TM2CustomAddon& addon, QWidget* parent = DllFormsMainWidget());
};

// The commands ImportPts and ImportSdr: the dialog, modal.
void ExecuteImportPts(const TM2CustomAddon& addon);
void ExecuteImportSdr(const TM2CustomAddon& addon);
