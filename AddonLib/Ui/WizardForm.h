#pragma once
// The frame of the add-ons' wizards: a stack of pages without tabs, a bar of
// "< Назад", "Далее >" (each page may name its own forward caption, such as
// "Готово" or "Экспорт") and a close button whose caption says what it does:
// "Закрыть" after a run, "Отмена" before one, "Прервать" during one.
// Enter presses the forward button on every page, wherever the focus is: no
// other button of the bar or of a page ever becomes the default.
//
// A run happens on the user-interface thread; while it goes the wizard is
// busy: the bar and the window's close box do nothing, and the close button
// stays live to raise the run's stop flag, which the run polls.

#include "AddonLib/Ui/DllForm.h"

#include <QString>

#include <vector>

class QPushButton;
class QStackedWidget;
class TProgress;

enum class TWizardClose { wcClose, wcCancel, wcAbort };

class TWizardForm : public TM2AddonForm {
public:
    explicit TWizardForm(QWidget* parent = DllFormsMainWidget());

    // Appends a page (the wizard owns it) and returns its index.
    int AddPage(QWidget* page, const QString& nextCaption = QStringLiteral("Далее >"));
    void SetNextCaption(int page, const QString& caption);
    int PageIndex() const;
    int PageCount() const;
    QWidget* Page(int index) const;
    // Shows a page without asking the current one.
    void ShowPage(int index);

    // What the buttons do: each asks the current page first.
    void GoNext();
    void GoBack();

    void SetCloseMode(TWizardClose mode);
    TWizardClose CloseMode() const { return FCloseMode; }

    // A run starts: the wizard is busy until EndRun, and the close button
    // ("Прервать") asks `progress` to stop.
    void BeginRun(TProgress& progress);
    void EndRun(TWizardClose after = TWizardClose::wcClose);
    bool Busy() const { return FProgress != nullptr; }

    QPushButton* BackButton() const { return FBack; }
    QPushButton* NextButton() const { return FNext; }
    QPushButton* CloseButton() const { return FClose; }

    static QString CloseCaption(TWizardClose mode);

protected:
    // May keep the user on the page (after telling why): false stays.
    virtual bool CanLeavePage(int page, bool forward);
    virtual void PageEntered(int page);
    // "Далее >" on the last page; the base accepts the dialog.
    virtual void Finish();

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void UpdateBar();
    void CloseClicked();

    QStackedWidget* FPages;
    QPushButton* FBack;
    QPushButton* FNext;
    QPushButton* FClose;
    std::vector<QString> FNextCaptions;
    TWizardClose FCloseMode = TWizardClose::wcCancel;
    TProgress* FProgress = nullptr;
};
