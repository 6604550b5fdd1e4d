/*
 * Implements the wizard frame. The page stack and FNextCaptions are filled side by side, so a page
 * has the same index in both, and UpdateBar reads the current page's caption from there. GoNext
 * and GoBack consult CanLeavePage before moving, and the last page's forward step goes to Finish.
 * BeginRun and EndRun set and clear FProgress, and only FProgress makes Busy true, which blocks
 * navigation and closing.
 */
#include "AddonLib/Ui/WizardForm.h"

#include "TmLib/Progress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TWizardForm::TWizardForm(QWidget* parent)
    : TM2AddonForm(parent), FPages(new QStackedWidget(this)),
      FBack(new QPushButton(QStringLiteral("< Назад"), this)),
      FNext(new QPushButton(QStringLiteral("Далее >"), this)), FClose(new QPushButton(this)) {
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(FBack);
    bar->addWidget(FNext);
    bar->addWidget(FClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    layout->addLayout(bar);
    // Enter always means the page's forward action: a focused button of the
    // bar or of a page must not take the default over and close or act instead.
    FNext->setDefault(true);
    FBack->setAutoDefault(false);
    FClose->setAutoDefault(false);
    connect(FBack, &QPushButton::clicked, this, [this] { GoBack(); });
    connect(FNext, &QPushButton::clicked, this, [this] { GoNext(); });
    connect(FClose, &QPushButton::clicked, this, [this] { CloseClicked(); });
    // Sets the "Отмена" caption; with no pages yet, UpdateBar leaves both arrows disabled.
    SetCloseMode(TWizardClose::wcCancel);
    UpdateBar();
}

int TWizardForm::AddPage(QWidget* page, const QString& nextCaption) {
    // Only the buttons the page holds when it is added lose auto-default.
    for (QPushButton* button : page->findChildren<QPushButton*>())
        button->setAutoDefault(false);
    FNextCaptions.push_back(nextCaption);
    const int index = FPages->addWidget(page);
    UpdateBar();
    return index;
}

void TWizardForm::SetNextCaption(int page, const QString& caption) {
    // at() throws std::out_of_range for an index with no page.
    FNextCaptions.at(static_cast<std::size_t>(page)) = caption;
    UpdateBar();
}

int TWizardForm::PageIndex() const {
    return FPages->currentIndex();
}

int TWizardForm::PageCount() const {
    return FPages->count();
}

QWidget* TWizardForm::Page(int index) const {
    return FPages->widget(index);
}

void TWizardForm::ShowPage(int index) {
    FPages->setCurrentIndex(index);
    UpdateBar();
    PageEntered(index);
}

void TWizardForm::GoNext() {
    const int page = PageIndex();
    // A click during a run or with no page does nothing, and a false CanLeavePage keeps the
    // current page.
    if (Busy() || page < 0 || !CanLeavePage(page, true)) return;
    if (page + 1 < PageCount())
        ShowPage(page + 1);
    else
        Finish();
}

void TWizardForm::GoBack() {
    const int page = PageIndex();
    if (Busy() || page <= 0 || !CanLeavePage(page, false)) return;
    ShowPage(page - 1);
}

QString TWizardForm::CloseCaption(TWizardClose mode) {
    switch (mode) {
    case TWizardClose::wcClose:
        return QStringLiteral("Закрыть");
    case TWizardClose::wcCancel:
        return QStringLiteral("Отмена");
    case TWizardClose::wcAbort:
        return QStringLiteral("Прервать");
    }
    // Reached only for a value outside the enum.
    return {};
}

void TWizardForm::SetCloseMode(TWizardClose mode) {
    FCloseMode = mode;
    FClose->setText(CloseCaption(mode));
}

void TWizardForm::BeginRun(TProgress& progress) {
    FProgress = &progress;
    SetCloseMode(TWizardClose::wcAbort);
    // UpdateBar never disables FClose, so it stays live during the run.
    UpdateBar();
}

void TWizardForm::EndRun(TWizardClose after) {
    FProgress = nullptr;
    SetCloseMode(after);
    UpdateBar();
}

bool TWizardForm::CanLeavePage(int, bool) {
    return true;
}

void TWizardForm::PageEntered(int) {}

void TWizardForm::Finish() {
    accept();
}

void TWizardForm::closeEvent(QCloseEvent* event) {
    // The window's close box does nothing during a run; the reject override below also blocks
    // closing by Escape.
    if (Busy())
        event->ignore();
    else
        TM2AddonForm::closeEvent(event);
}

void TWizardForm::reject() {
    if (!Busy()) TM2AddonForm::reject();
}

void TWizardForm::UpdateBar() {
    const int page = PageIndex();
    FBack->setEnabled(!Busy() && page > 0);
    FNext->setEnabled(!Busy() && page >= 0);
    // Read on every update, so SetNextCaption on the current page shows at once.
    if (page >= 0) FNext->setText(FNextCaptions.at(static_cast<std::size_t>(page)));
}

void TWizardForm::CloseClicked() {
    // Only raises the flag; the wizard stays busy until EndRun.
    if (Busy())
        FProgress->RequestStop();
    else
        reject();
}
