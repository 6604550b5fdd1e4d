#pragma once
// The options window of the check master: the checkers on the left, the
// error types of the chosen one in a grid, each with the action every new
// error of it starts with, or "< Игнорировать >" to switch its test off.
//
// Default actions are pending until "OK"; the Checked flags change as soon as
// they are chosen and stay so even after "Отмена", which only gives the
// checkers' own options (what "Дополнительные настройки ..." edits) back.
// Saving the configuration is the caller's business after an accepted window.

#include "AddonLib/Ui/DllForm.h"
#include "Addons/DbAuditor/TerrimDbCheckers.h"

#include <map>
#include <memory>
#include <vector>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;

class TOptionsForm : public TM2AddonForm {
public:
    TOptionsForm(TTerrimDbCheck& registry, TTerrimDbChecker* selected,
                 QWidget* parent = DllFormsMainWidget());
    ~TOptionsForm() override;

    // The checker whose error types the grid shows.
    TTerrimDbChecker* SelectedChecker() const;
    void SelectChecker(TTerrimDbChecker& checker);
    // The error type of a grid row of the selected checker.
    TCheckerErrorType& RowType(int row) const;
    // What "OK" will make the type's default action.
    TRepairAction* PendingAction(const TCheckerErrorType& type) const;
    // The drop-down's choices for a type: "< Не выбрано >", its actions,
    // "< Игнорировать >"; and the index of the one in force.
    static QStringList Choices(const TCheckerErrorType& type);
    int CurrentChoice(const TCheckerErrorType& type) const;
    // What the drop-down does with the choice of that index.
    void Choose(int row, int choice);

    QListWidget* CheckerList = nullptr;
    QTableWidget* ErrorGrid = nullptr;
    QPlainTextEdit* RowDescription = nullptr;
    QPushButton* MoreOptionsButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QStatusBar* StatusBar = nullptr;

    static constexpr int kDescriptionColumn = 0;
    static constexpr int kActionColumn = 1;

    void accept() override;
    void reject() override;

private:
    class TOptionUi;
    class TActionDelegate;

    void ShowChecker(int listRow);
    void ShowRow(int row);
    void DescribeRow(int row);
    void EditMoreOptions();

    // The list's checkers in its order.
    std::vector<TTerrimDbChecker*> FCheckers;
    std::map<const TCheckerErrorType*, TRepairAction*> FPending;
    std::unique_ptr<TOptionUi> FOptionUi;
};
