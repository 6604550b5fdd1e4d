#pragma once
// The check master: a non-modal wizard that runs the ticked checkers over the
// chosen scope, shows their errors grouped by type or by object with the
// repair chosen for each, repairs, rechecks and ends with the statistics of
// every checker and the run's journal.
//
// Pages, one at a time: the scope and the checks, the progress of a stage,
// the results, the question of a recheck, the statistics. Buttons "<< В
// начало" and "Далее >" ("Готово" on the statistics). The checkers are driven
// through the same runs as "terrim check" (TCheckMasterRun); choosing an
// error shows its object selected on the map, zoomed to it.

#include "AddonLib/Ui/DllForm.h"
#include "Addons/DbAuditor/CheckMasterRuns.h"
#include "Addons/DbAuditor/CheckerConfigs.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TMasterActivity;

enum TCheckMasterPage { cpScope = 0, cpProgress, cpResults, cpRecheck, cpStatistics };

class TCheckMasterForm : public TM2AddonForm {
public:
    TCheckMasterForm(TComPtr<ITerrimApplication> application, TTerrimDbCheck& registry,
                     TCheckerConfig& config, QWidget* parent = DllFormsMainWidget());
    ~TCheckMasterForm() override;

    TCheckMasterPage Page() const;
    // The buttons of the wizard, as a person presses them.
    void GoNext();
    void GoToStart();
    // "Прервать" on the progress page.
    void AskToStop();
    // The results' tool bar.
    void ShowFocusedError();
    void RecheckCurrent();
    void SetGroupByType(bool byType);
    // The scope page's "Настройки ..." and "...".
    void EditOptions();
    void ChooseLayers();
    // The statistics page's buttons.
    void SaveJournal();
    void OpenJournal();

    TTerrimDbScope& Scope() { return FScope; }
    const TGroupedErrorList& Errors() const { return FRun->Errors; }
    const std::vector<std::string>& ReportLines() const { return FReportLines; }
    const std::string& LogFileName() const { return FLogFileName; }
    TTerrimDbChecker* CurrentChecker() const { return FCurrent; }

    QComboBox* ScopeBox() const { return FScopeBox; }
    QTreeWidget* Checks() const { return FChecks; }
    QTreeWidget* ErrorTree() const { return FErrorTree; }
    QPlainTextEdit* ErrorText() const { return FErrorText; }
    QCheckBox* RecheckBox() const { return FRecheckBox; }
    QTextEdit* Statistics() const { return FStatistics; }
    QPushButton* NextButton() const { return FNext; }
    QPushButton* StartButton() const { return FStart; }
    QLabel* StageLabel() const { return FStageLabel; }

    // Where the error rows' actions are chosen: the error of a row, or none
    // for a group; and the action of a row (none: ignored).
    TMasterCheckError* RowError(QTreeWidgetItem* row) const;
    void SetRowAction(QTreeWidgetItem* row, const TRepairAction* action);
    // The actions offered on a row: its type's; none for a row without.
    const TRepairActions* RowActions(QTreeWidgetItem* row) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QWidget* MakeScopePage();
    QWidget* MakeProgressPage();
    QWidget* MakeResultsPage();
    QWidget* MakeRecheckPage();
    QWidget* MakeStatisticsPage();
    void ShowPage(TCheckMasterPage page);
    void SetBusy(bool busy);

    void RunChecks(bool recheckFirst);
    bool RunNextChecker();
    void RepairAndAsk();
    void AppendReport(TTerrimDbChecker& checker);
    void ShowStatistics();
    std::vector<TTerrimDbChecker*> TickedCheckers() const;
    void ResetRun();

    void FillErrorTree();
    void RowFocused(QTreeWidgetItem* row);
    QString ActionText(const TCheckerErrorType& type, const TRepairAction* action) const;
    void ShowRecheckText();

    TComPtr<ITerrimApplication> FApplication;
    TTerrimDbCheck& FRegistry;
    TCheckerConfig& FConfig;
    TTerrimDbScope FScope;
    TRefPtr<TMasterActivity> FActivity;
    TRefPtr<TFileLog> FLog;
    TRefPtr<TTaskExecution> FExecution;
    std::unique_ptr<TCheckMasterRun> FRun;
    TTerrimDbChecker* FCurrent = nullptr;
    int FCheckerIndex = -1; // among the rows of the list of checks
    bool FCheckerFoundErrors = false;
    std::vector<std::string> FReportLines;
    std::string FLogFileName;
    bool FGroupByType = true;
    bool FBusy = false;

    QStackedWidget* FPages;
    QPushButton* FStart;
    QPushButton* FNext;
    QComboBox* FScopeBox;
    QPushButton* FLayersButton;
    QTreeWidget* FChecks;
    QLabel* FCheckDescription;
    QLabel* FStageLabel;
    QLabel* FLayerLabel;
    QLabel* FProgressLabel;
    QProgressBar* FProgressBar;
    QPushButton* FStop;
    QAction* FByType;
    QAction* FByObject;
    QAction* FShowError;
    QAction* FRecheck;
    QTreeWidget* FErrorTree;
    QPlainTextEdit* FErrorText;
    QTextEdit* FRecheckText;
    QCheckBox* FRecheckBox;
    QTextEdit* FStatistics;
    QPushButton* FSaveJournal;
    QPushButton* FOpenJournal;

    friend class TMasterActivity;
};

// The add-on's command: the window of the add-on, made on first use and
// shown again after; the configuration is read from the database when the
// window is made.
class TM2CustomAddon;
void ShowCheckMaster(TM2CustomAddon& addon, QPointer<TCheckMasterForm>& form,
                     std::unique_ptr<TCheckerConfig>& config);
