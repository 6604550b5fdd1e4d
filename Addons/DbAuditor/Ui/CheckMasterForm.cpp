/*
 * A non-modal wizard that runs the registered database checkers one at a time over five stacked
 * pages: scope, progress, results, recheck and statistics. GoNext moves between the pages;
 * RunChecks runs the ticked checkers in list order, adds each clean checker's report, and stops at
 * the first checker that finds errors. The results tree lets the user choose a repair action per
 * error or per type group through TActionDelegate, which writes into the run's errors.
 * RepairAndAsk applies those actions, then the recheck page either rechecks that checker or moves
 * on. TMasterActivity feeds progress into the widgets and pumps events, so FBusy blocks navigation
 * and closing while a run is in progress.
 */
#include "Addons/DbAuditor/Ui/CheckMasterForm.h"

#include "AddonLib/Ui/DialogService.h"
#include "AddonLib/Ui/FormPlacement.h"
#include "AddonLib/Ui/MessageService.h"
#include "Addons/DbAuditor/Ui/OptionsForm.h"
#include "Addons/DbAuditor/Ui/SelectLayerForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// Column-1 text for an error whose type offers repair actions but has none chosen; kRowIgnored is
// shown when the type offers no actions at all (see ActionText).
constexpr const char* kRowActionNotChosen = "<Действие не выбрано>";
constexpr const char* kRowIgnored = "<Игнорировать>";
constexpr const char* kWarningCaption = "Предупреждение!";
// Only error rows carry kErrorRole, so whether it is valid is how RowError tells an error row from
// a group row.
constexpr int kErrorRole = Qt::UserRole;     // the row's master error
constexpr int kGroupRole = Qt::UserRole + 1; // the group's index in its grouping

// Shows a warning through MessageService with OK, or with OK and Cancel, and returns the pressed
// button; callers act only on mrOk.
TMsgResult Warn(const std::string& text, bool withCancel) {
    TMessageBox box;
    box.Caption = kWarningCaption;
    box.Text = text;
    box.Buttons = withCancel ? TMsgButtons::mbOkCancel : TMsgButtons::mbOk;
    box.Icon = TMsgIcon::miWarning;
    box.LatinOk = true;
    return MessageService().Show(box);
}

// Auto-default is off so that, in this dialog, Enter goes only to FNext, which the constructor
// makes the default button.
QPushButton* Button(const char* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setAutoDefault(false);
    return button;
}

// The drop-down of a row's actions in the "Действия" column: an empty
// choice leaves the error without a repair.
class TActionDelegate : public QStyledItemDelegate {
public:
    // Holds the form by reference; it is parented to FErrorTree, a child of the form, so it never
    // outlives it.
    TActionDelegate(TCheckMasterForm& form, QObject* parent)
        : QStyledItemDelegate(parent), FForm(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        // An editor opens only in column 1 of rows whose error type has repair actions; returning
        // nullptr leaves the cell read-only.
        const TRepairActions* actions = FForm.RowActions(Row(index));
        if (index.column() != 1 || !actions) return nullptr;
        auto* box = new QComboBox(parent);
        // Entry 0 is the empty "no action" choice, so combo index k maps to actions->Items(k-1);
        // with 3 actions the indices run 0..3.
        box->addItem(QString());
        for (std::size_t i = 0; i < actions->Count(); ++i)
            box->addItem(FromUtf8(actions->Items(i).Caption));
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        // Placeholder texts such as kRowActionNotChosen are not in the list, so findText returns
        // -1 and the empty entry is preselected.
        const int found = box->findText(index.data().toString());
        box->setCurrentIndex(found < 0 ? 0 : found);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        const int chosen = static_cast<QComboBox*>(editor)->currentIndex();
        const TRepairActions* actions = FForm.RowActions(Row(index));
        // Index 0 or an out-of-range index clears the action. For example, choosing index 2 of 3
        // actions passes Items(1).
        const bool listed = actions && chosen > 0 && std::size_t(chosen) <= actions->Count();
        // The model is not written directly: SetRowAction updates the errors and rewrites column 1
        // of the whole group.
        FForm.SetRowAction(Row(index), listed ? &actions->Items(std::size_t(chosen - 1)) : nullptr);
    }

private:
    // The row item is always looked up through column 0, whichever cell is being edited.
    QTreeWidgetItem* Row(const QModelIndex& index) const {
        return FForm.ErrorTree()->itemFromIndex(index.siblingAtColumn(0));
    }
    TCheckMasterForm& FForm;
};

} // namespace

// The progress page drawn from the rules of the stage activity.
class TMasterActivity : public TStageTaskActivity {
public:
    explicit TMasterActivity(TCheckMasterForm& form) : FForm(form) {}

protected:
    // Each callback writes into the progress page widgets that MakeProgressPage creates.
    void ShowStage(const std::string& text) override { FForm.FStageLabel->setText(FromUtf8(text)); }
    void ShowLayerText(const std::string& text) override {
        FForm.FLayerLabel->setText(FromUtf8(text));
    }
    void ShowProgressText(const std::string& text) override {
        FForm.FProgressLabel->setText(FromUtf8(text));
    }
    // Negative maxima are treated as 0, and the position is clamped into range; for example,
    // position 12 with maximum 10 shows 10. A 0..0 range makes QProgressBar show a busy indicator.
    void ShowProgress(std::int32_t position, std::int32_t maximum) override {
        FForm.FProgressBar->setRange(0, std::max(maximum, 0));
        FForm.FProgressBar->setValue(std::clamp(position, 0, std::max(maximum, 0)));
    }
    // Checks run on the GUI thread, so pumping events here keeps the window painted and lets
    // "Прервать" be clicked mid-run.
    void ProcessEvents() override { QApplication::processEvents(); }

private:
    TCheckMasterForm& FForm;
};

// ---- Building ------------------------------------------------------------------------------

TCheckMasterForm::TCheckMasterForm(TComPtr<ITerrimApplication> application,
                                   TTerrimDbCheck& registry, TCheckerConfig& config,
                                   QWidget* parent)
    : TM2AddonForm(parent), FApplication(std::move(application)), FRegistry(registry),
      FConfig(config), FScope(FApplication), FPages(new QStackedWidget(this)),
      FStart(Button("<< В начало", this)), FNext(Button("Далее >", this)) {
    // The constructor builds the pages, wires both navigation buttons, restores the saved
    // placement and opens on the scope page.
    setWindowTitle(QStringLiteral("Мастер проверки базы данных"));
    setMinimumSize(400, 425);
    // Room for an error's caption beside its action at first; the placement
    // kept in the profile takes over after.
    resize(640, 480);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    // The journal starts in the system temp directory; SaveJournal may later point FLogFileName at
    // a saved copy.
    FLogFileName = (std::filesystem::temp_directory_path() / "DbAuditor.log").string();
    FLog = MakeRef<TFileLog>(FLogFileName, true);
    FActivity = MakeRef<TMasterActivity>(*this);
    FExecution = MakeRef<TTaskExecution>(MakeRef<TTaskOverview>(), FActivity, FLog);
    // The run uses FScope and the execution by reference, so both must exist before it and outlive
    // it.
    FRun = std::make_unique<TCheckMasterRun>(FScope, *FExecution);
    // The order of pages must match the TCheckMasterPage values, because Page() casts the stack
    // index straight to that enum.
    for (QWidget* page : {MakeScopePage(), MakeProgressPage(), MakeResultsPage(), MakeRecheckPage(),
                          MakeStatisticsPage()})
        FPages->addWidget(page);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(FStart);
    bar->addWidget(FNext);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    layout->addLayout(bar);
    FNext->setDefault(true);
    connect(FNext, &QPushButton::clicked, this, [this] { GoNext(); });
    connect(FStart, &QPushButton::clicked, this, [this] { GoToStart(); });
    if (Addon()) KeepFormPlacement(*this, *Addon(), "TerrimDbChecker_CheckMasterForm");
    // ShowPage sets the button states; it is not just a page switch.
    ShowPage(cpScope);
}

TCheckMasterForm::~TCheckMasterForm() {
    // The run is destroyed first; then every registered checker's error list is emptied, so the
    // shared registry keeps no errors from this wizard.
    FRun.reset();
    for (const auto& checker : FRegistry.Checkers)
        checker->Errors.Clear();
}

QWidget* TCheckMasterForm::MakeScopePage() {
    auto* page = new QWidget;
    FScopeBox = new QComboBox(page);
    for (const char* scope : {"База данных", "Активная карта", "Активный слой", "Выборочно ..."})
        FScopeBox->addItem(QString::fromUtf8(scope));
    FLayersButton = Button("...", page);
    FLayersButton->setEnabled(false);
    // Combo index i becomes scope value i+1, and the layers button is enabled only for csSelected.
    connect(FScopeBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        FScope.Scope = static_cast<TCheckScope>(index + 1);
        FLayersButton->setEnabled(FScope.Scope == TCheckScope::csSelected);
    });
    connect(FLayersButton, &QPushButton::clicked, this, [this] { ChooseLayers(); });
    FChecks = new QTreeWidget(page);
    FChecks->setHeaderLabels({QStringLiteral("Название")});
    FChecks->setRootIsDecorated(false);
    // Rows follow the registry order and start ticked; row i always stands for FRegistry.Items(i),
    // which TickedCheckers, RunNextChecker, AppendReport and EditOptions rely on.
    for (const auto& checker : FRegistry.Checkers) {
        auto* row = new QTreeWidgetItem(FChecks, {FromUtf8(checker->Caption)});
        row->setCheckState(0, Qt::Checked);
    }
    FCheckDescription = new QLabel(page);
    FCheckDescription->setWordWrap(true);
    // The description comes from the registry entry at the same row index; no row clears it.
    connect(FChecks, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) {
        const int index = row ? FChecks->indexOfTopLevelItem(row) : -1;
        FCheckDescription->setText(
            index < 0 ? QString() : FromUtf8(FRegistry.Items(std::size_t(index)).Description));
    });
    // Selecting the first row at once fills the description label.
    if (FChecks->topLevelItemCount() > 0) FChecks->setCurrentItem(FChecks->topLevelItem(0));
    auto* options = Button("Настройки ...", page);
    connect(options, &QPushButton::clicked, this, [this] { EditOptions(); });
    auto* scopeRow = new QHBoxLayout;
    scopeRow->addWidget(FScopeBox, 1);
    scopeRow->addWidget(FLayersButton);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Область проверки"), page));
    layout->addLayout(scopeRow);
    layout->addWidget(new QLabel(QStringLiteral("Проверки"), page));
    layout->addWidget(FChecks, 1);
    layout->addWidget(FCheckDescription);
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addStretch();
    optionsRow->addWidget(options);
    layout->addLayout(optionsRow);
    return page;
}

QWidget* TCheckMasterForm::MakeProgressPage() {
    auto* page = new QWidget;
    FStageLabel = new QLabel(QStringLiteral("Проверка (шаг 0 из 0)"), page);
    QFont bold = FStageLabel->font();
    bold.setBold(true);
    FStageLabel->setFont(bold);
    FLayerLabel = new QLabel(page);
    FProgressLabel = new QLabel(page);
    for (QLabel* label : {FStageLabel, FLayerLabel, FProgressLabel})
        label->setWordWrap(true);
    FProgressBar = new QProgressBar(page);
    // The stop button is enabled only while busy, through SetBusy.
    FStop = Button("Прервать", page);
    connect(FStop, &QPushButton::clicked, this, [this] { AskToStop(); });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Процесс проверки"), page));
    layout->addWidget(FStageLabel);
    layout->addWidget(FLayerLabel);
    layout->addWidget(FProgressLabel);
    layout->addWidget(FProgressBar);
    layout->addStretch();
    auto* stopRow = new QHBoxLayout;
    stopRow->addStretch();
    stopRow->addWidget(FStop);
    layout->addLayout(stopRow);
    return page;
}

QWidget* TCheckMasterForm::MakeResultsPage() {
    auto* page = new QWidget;
    auto* tools = new QToolBar(page);
    auto* grouping = new QActionGroup(page);
    FByType = tools->addAction(style()->standardIcon(QStyle::SP_FileDialogListView),
                               QStringLiteral("Группировка по типу ошибок"));
    FByObject = tools->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                 QStringLiteral("Группировка по объекту"));
    // The action group makes the two grouping modes exclusive.
    for (QAction* action : {FByType, FByObject}) {
        action->setCheckable(true);
        grouping->addAction(action);
    }
    FByType->setChecked(true);
    connect(FByType, &QAction::triggered, this, [this] { SetGroupByType(true); });
    connect(FByObject, &QAction::triggered, this, [this] { SetGroupByType(false); });
    tools->addSeparator();
    FShowError = tools->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                  QStringLiteral("Показать ошибку"));
    FShowError->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
    connect(FShowError, &QAction::triggered, this, [this] { ShowFocusedError(); });
    FRecheck = tools->addAction(style()->standardIcon(QStyle::SP_BrowserReload),
                                QStringLiteral("Перепроверить"));
    FRecheck->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    connect(FRecheck, &QAction::triggered, this, [this] { RecheckCurrent(); });
    // Window-wide shortcuts, with the actions also added to the form, let Ctrl+F3 and Ctrl+F5 work
    // wherever focus is. RecheckCurrent itself checks that the results page is showing.
    for (QAction* action : {FShowError, FRecheck})
        action->setShortcutContext(Qt::WindowShortcut);
    addAction(FShowError);
    addAction(FRecheck);
    FErrorTree = new QTreeWidget(page);
    FErrorTree->setHeaderLabels({QStringLiteral("Ошибки"), QStringLiteral("Действия")});
    FErrorTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The delegate supplies the action drop-down; the edit triggers open it on double click, click
    // on a selected row, or the edit key.
    FErrorTree->setItemDelegate(new TActionDelegate(*this, FErrorTree));
    FErrorTree->setEditTriggers(QAbstractItemView::DoubleClicked |
                                QAbstractItemView::SelectedClicked |
                                QAbstractItemView::EditKeyPressed);
    connect(FErrorTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* row) { RowFocused(row); });
    FErrorText = new QPlainTextEdit(page);
    FErrorText->setReadOnly(true);
    FErrorText->setMaximumHeight(90);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Результаты проверки"), page));
    layout->addWidget(tools);
    layout->addWidget(FErrorTree, 1);
    layout->addWidget(new QLabel(QStringLiteral("Описание ошибки:"), page));
    layout->addWidget(FErrorText);
    return page;
}

QWidget* TCheckMasterForm::MakeRecheckPage() {
    auto* page = new QWidget;
    FRecheckText = new QTextEdit(page);
    FRecheckText->setReadOnly(true);
    FRecheckBox = new QCheckBox(QStringLiteral("Перепроверить ошибочные объекты"), page);
    // ShowPage unticks this box each time the recheck page is entered, so this initial tick is
    // never seen.
    FRecheckBox->setChecked(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Перепроверка"), page));
    layout->addWidget(FRecheckText, 1);
    layout->addWidget(FRecheckBox);
    return page;
}

QWidget* TCheckMasterForm::MakeStatisticsPage() {
    auto* page = new QWidget;
    FStatistics = new QTextEdit(page);
    FStatistics->setReadOnly(true);
    FStatistics->setLineWrapMode(QTextEdit::NoWrap);
    FSaveJournal = Button("Сохранить журнал", page);
    FOpenJournal = Button("Открыть журнал", page);
    // The tooltip shows the current journal path; SaveJournal updates it when the path changes.
    FOpenJournal->setToolTip(FromUtf8(FLogFileName));
    connect(FSaveJournal, &QPushButton::clicked, this, [this] { SaveJournal(); });
    connect(FOpenJournal, &QPushButton::clicked, this, [this] { OpenJournal(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FSaveJournal);
    buttons->addWidget(FOpenJournal);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Статистика"), page));
    layout->addWidget(FStatistics, 1);
    layout->addLayout(buttons);
    return page;
}

// ---- Pages and buttons -----------------------------------------------------------------------

TCheckMasterPage TCheckMasterForm::Page() const {
    // Valid only while the stack order matches TCheckMasterPage.
    return static_cast<TCheckMasterPage>(FPages->currentIndex());
}

// Sets the button states in one place: Start is off on the scope page, Next is off on the progress
// page, and both are off while busy. Next reads "Готово" on the statistics page.
void TCheckMasterForm::ShowPage(TCheckMasterPage page) {
    FPages->setCurrentIndex(page);
    FNext->setText(page == cpStatistics ? QStringLiteral("Готово") : QStringLiteral("Далее >"));
    FStart->setEnabled(!FBusy && page != cpScope);
    FNext->setEnabled(!FBusy && page != cpProgress);
    // Going back to the scope page empties both the run's errors and the current checker's errors.
    if (page == cpScope) {
        FRun->Errors.Clear();
        if (FCurrent) FCurrent->Errors.Clear();
    }
    if (page == cpResults) FShowError->setEnabled(RowError(FErrorTree->currentItem()) != nullptr);
    if (page == cpRecheck) {
        FRecheckBox->setChecked(false);
        ShowRecheckText();
    }
}

// Reapplies ShowPage to the current page so the buttons follow FBusy; its per-page side effects
// run again too.
void TCheckMasterForm::SetBusy(bool busy) {
    FBusy = busy;
    FStop->setEnabled(busy);
    ShowPage(Page());
}

// Next is ignored while busy. From the scope page with nothing ticked, it does nothing.
void TCheckMasterForm::GoNext() {
    if (FBusy) return;
    switch (Page()) {
    case cpScope:
        if (TickedCheckers().empty()) return;
        ResetRun();
        RunChecks(false);
        break;
    case cpResults:
        RepairAndAsk();
        break;
    case cpRecheck:
        // An unticked box accepts the current checker as it stands: its report is added now, and
        // the run moves on to the next checker. A ticked box rechecks it first; its report is
        // added later, once it comes out clean.
        if (!FRecheckBox->isChecked() && FCurrent) AppendReport(*FCurrent);
        RunChecks(FRecheckBox->isChecked());
        break;
    case cpStatistics:
        close();
        break;
    case cpProgress:
        break;
    }
}

// The run is reset only when the user means it: after "Отмена" the report
// of the checkers that finished stays, and a later "Далее >" goes on.
void TCheckMasterForm::GoToStart() {
    // Only an OK answer resets; the report and checker index survive a cancel.
    if (FBusy || Page() == cpScope) return;
    TMessageBox box;
    box.Caption = "Внимание!";
    box.Text = "Вы действительно хотите начать проверку сначала?";
    box.Buttons = TMsgButtons::mbOkCancel;
    box.Icon = TMsgIcon::miQuestion;
    box.LatinOk = true;
    if (MessageService().Show(box) != TMsgResult::mrOk) return;
    ResetRun();
    ShowPage(cpScope);
}

void TCheckMasterForm::ResetRun() {
    // An index of -1 makes RunNextChecker scan from row 0; FCurrent is left as is.
    FCheckerIndex = -1;
    FReportLines.clear();
}

void TCheckMasterForm::AskToStop() {
    // Cancel only marks the activity; the running checker sees this and returns, and
    // RunNextChecker then warns.
    if (FActivity->Terminated()) return;
    if (Warn("Проверка ошибок не завершена\r\n Прервать?", true) == TMsgResult::mrOk)
        FActivity->Cancel();
}

void TCheckMasterForm::closeEvent(QCloseEvent* event) {
    // While busy, a run sits on the stack under processEvents; with WA_DeleteOnClose, closing
    // would delete the form beneath it.
    if (FBusy)
        event->ignore();
    else
        TM2AddonForm::closeEvent(event);
}

void TCheckMasterForm::reject() {
    // Esc goes through reject, so it is blocked while busy for the same reason as closing.
    if (!FBusy) TM2AddonForm::reject();
}

// ---- Runs ------------------------------------------------------------------------------------

std::vector<TTerrimDbChecker*> TCheckMasterForm::TickedCheckers() const {
    // Returned in row order, which is the registry order.
    std::vector<TTerrimDbChecker*> ticked;
    for (int i = 0; i < FChecks->topLevelItemCount(); ++i)
        if (FChecks->topLevelItem(i)->checkState(0) == Qt::Checked)
            ticked.push_back(&FRegistry.Items(std::size_t(i)));
    return ticked;
}

// The next ticked checker after the current one, run; false when none is left.
bool TCheckMasterForm::RunNextChecker() {
    // The ticked list gives the step numbers. For example, with rows 0, 2 and 3 ticked and row 2
    // current, position 1 gives step 2 of 3.
    const std::vector<TTerrimDbChecker*> ticked = TickedCheckers();
    // Ticks are read again at each call, so unticking a later row while results are shown skips
    // it.
    for (int i = FCheckerIndex + 1; i < FChecks->topLevelItemCount(); ++i) {
        if (FChecks->topLevelItem(i)->checkState(0) != Qt::Checked) continue;
        FCheckerIndex = i;
        FCurrent = &FRegistry.Items(std::size_t(i));
        const auto position = std::find(ticked.begin(), ticked.end(), FCurrent) - ticked.begin();
        FCheckerFoundErrors = FRun->RunChecker(*FCurrent, int(position) + 1, int(ticked.size()));
        if (FActivity->Terminated()) Warn("Проверка прервана пользователем", false);
        return true;
    }
    return false;
}

void TCheckMasterForm::RunChecks(bool recheckFirst) {
    // Runs checkers until one finds errors or none are left. For example, with A, B and C ticked
    // and errors in B, A's report is added and B's errors are shown; a later Next from the recheck
    // page goes on with C.
    SetBusy(true);
    ShowPage(cpProgress);
    bool ran = false;
    do {
        // The recheck is done only once per call; after it, the loop falls through to the next
        // ticked checkers.
        if (recheckFirst && FCurrent) {
            recheckFirst = false;
            FActivity->PrepareStage(kRecheckStage, 0, 0);
            FCheckerFoundErrors = FRun->Recheck(*FCurrent);
            ran = true;
        } else {
            ran = RunNextChecker();
        }
        // Only clean checkers are reported here; a checker with errors is reported from the
        // recheck page or after a clean recheck.
        if (ran && !FCheckerFoundErrors) AppendReport(*FCurrent);
    } while (ran && !FCheckerFoundErrors);
    SetBusy(false);
    // ran stays true only when the last checker found errors.
    if (ran) {
        FillErrorTree();
        ShowPage(cpResults);
    } else {
        ShowStatistics();
    }
}

void TCheckMasterForm::RepairAndAsk() {
    // When the run says errors are still unrepaired, the user must confirm before the repair pass
    // goes ahead.
    if (FRun->Errors.HasUnrepairedErrors() &&
        Warn("Остались неисправленные ошибки. \n\r Хотите продолжить?", true) != TMsgResult::mrOk)
        return;
    SetBusy(true);
    ShowPage(cpProgress);
    FActivity->PrepareStage(kRepairStage, 0, 0);
    // The repair pass uses the actions chosen in the tree for the current checker, then the
    // recheck page follows.
    FRun->RepairPass(*FCurrent);
    SetBusy(false);
    ShowPage(cpRecheck);
}

void TCheckMasterForm::RecheckCurrent() {
    if (FBusy || Page() != cpResults || FCheckerIndex < 0) return;
    const int index = FCheckerIndex;
    // Stepping the index back makes RunNextChecker pick the same row again. If that row was
    // unticked meanwhile, the next ticked one is picked instead.
    FCheckerIndex = index - 1;
    // A slot must not let an exception reach the event loop: a failed run
    // puts the checker back and says why.
    try {
        RunChecks(false);
    } catch (const std::exception& e) {
        // After a failure, the index goes back so the results page still belongs to the same
        // checker.
        FCheckerIndex = index;
        SetBusy(false);
        ShowPage(cpResults);
        ShowException(e);
    }
}

void TCheckMasterForm::AppendReport(TTerrimDbChecker& checker) {
    // The checker's registry position, which equals its row in FChecks.
    const int index = int(std::find_if(FRegistry.Checkers.begin(), FRegistry.Checkers.end(),
                                       [&](const auto& c) { return c.get() == &checker; }) -
                          FRegistry.Checkers.begin());
    // A blank line separates this report from earlier ones when any earlier row is ticked. For
    // example, with rows 0 and 2 ticked, row 2's report starts with a blank line.
    for (int i = 0; i < index; ++i)
        if (FChecks->topLevelItem(i)->checkState(0) == Qt::Checked) {
            FReportLines.emplace_back();
            break;
        }
    checker.WriteStatistics(FReportLines);
}

void TCheckMasterForm::ShowStatistics() {
    QStringList lines;
    for (const std::string& line : FReportLines)
        lines << FromUtf8(line);
    FStatistics->setPlainText(lines.join(QLatin1Char('\n')));
    ShowPage(cpStatistics);
}

void TCheckMasterForm::ShowRecheckText() {
    // The caption is HTML-escaped because it is spliced into the rich text below.
    const QString caption = FCurrent ? FromUtf8(FCurrent->Caption).toHtmlEscaped()
                                     : QStringLiteral("Текущая проверка ошибок");
    FRecheckText->setHtml(
        QStringLiteral("<p><br></p><p>&nbsp;&nbsp;&nbsp;&nbsp;") + caption +
        QStringLiteral(" завершена.  Если вы хотите перепроверить ошибочные объекты, установите "
                       "флаг “<b>Перепроверить</b>”,  нажмите “<b>Далее</b>” для окончания "
                       "проверки.</p><p><br></p><p style=\"color:#c00000\"><b>&nbsp;&nbsp;&nbsp;"
                       "&nbsp;Внимание!</b></p><p><br></p><p style=\"color:#c00000\">&nbsp;&nbsp;"
                       "&nbsp;&nbsp;Остались неисправленные ошибки. Для корректной работы "
                       "рекомендуется произвести проверку ошибок заново.</p>"));
}

// ---- Results ---------------------------------------------------------------------------------

QString TCheckMasterForm::ActionText(const TCheckerErrorType& type,
                                     const TRepairAction* action) const {
    // The chosen action's caption is shown; otherwise one of two placeholders, depending on
    // whether the type offers any actions.
    if (action) return FromUtf8(action->Caption);
    return QString::fromUtf8(type.RepairActions.Count() > 0 ? kRowActionNotChosen : kRowIgnored);
}

void TCheckMasterForm::FillErrorTree() {
    // Signals are blocked so that clearing and rebuilding do not fire RowFocused and move the map
    // to each error.
    const QSignalBlocker quiet(FErrorTree);
    FErrorTree->clear();
    const TGroupedErrors& grouping = FGroupByType
                                         ? static_cast<const TGroupedErrors&>(FRun->Errors.ByType())
                                         : static_cast<const TGroupedErrors&>(FRun->Errors.ByID());
    const QIcon errorIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    const QIcon warningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // By type, each group is one error type and its rows show the error captions; by object, each
    // group is one object and its rows show the type descriptions.
    for (std::size_t g = 0; g < grouping.Groups().size(); ++g) {
        const TGroupedErrors::TGroup& members = grouping.Groups()[g];
        auto* group = new QTreeWidgetItem(FErrorTree, {FromUtf8(grouping.GroupTitle(members))});
        group->setData(0, kGroupRole, qulonglong(g));
        group->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
        for (TMasterCheckError* error : members) {
            const TCheckerErrorType& type = *error->Error->ErrorType;
            const QString text = FromUtf8(FGroupByType ? error->Error->Caption : type.Description);
            auto* row = new QTreeWidgetItem(group, {text, ActionText(type, error->Action)});
            // The error's address is kept in the item; RowError turns it back into a pointer.
            row->setData(0, kErrorRole, qulonglong(reinterpret_cast<std::uintptr_t>(error)));
            row->setIcon(0, type.IsWarning ? warningIcon : errorIcon);
            row->setFlags(row->flags() | Qt::ItemIsEditable);
        }
        // A type group takes its icon from its first member. It shows the shared action when every
        // member has the same one, otherwise a placeholder, and it is editable so one choice
        // reaches all members.
        if (FGroupByType) {
            const TCheckerErrorType& type = *members.front()->Error->ErrorType;
            group->setIcon(0, type.IsWarning ? warningIcon : errorIcon);
            const TRepairAction* shared = members.front()->Action;
            const bool same = std::all_of(members.begin(), members.end(),
                                          [&](const auto* e) { return e->Action == shared; });
            group->setText(1, ActionText(type, same ? shared : nullptr));
            group->setFlags(group->flags() | Qt::ItemIsEditable);
        }
    }
    FErrorTree->expandAll();
    FErrorTree->resizeColumnToContents(1);
    FErrorText->clear();
    // Nothing is focused after a rebuild, so the text is cleared and the show action is disabled
    // until a row is picked.
    FShowError->setEnabled(false);
}

TMasterCheckError* TCheckMasterForm::RowError(QTreeWidgetItem* row) const {
    // Returns null for a null row and for group rows, which carry no kErrorRole data.
    if (!row || !row->data(0, kErrorRole).isValid()) return nullptr;
    return reinterpret_cast<TMasterCheckError*>(
        std::uintptr_t(row->data(0, kErrorRole).toULongLong()));
}

// An error row gives its own type, and a type group gives its first child's type. Object groups
// give nothing, since their errors may differ in type, so they stay uneditable.
const TRepairActions* TCheckMasterForm::RowActions(QTreeWidgetItem* row) const {
    if (!row) return nullptr;
    const TCheckerErrorType* type = nullptr;
    if (const TMasterCheckError* error = RowError(row))
        type = error->Error->ErrorType.Get();
    else if (FGroupByType && row->childCount() > 0)
        type = RowError(row->child(0))->Error->ErrorType.Get();
    return type && type->RepairActions.Count() > 0 ? &type->RepairActions : nullptr;
}

void TCheckMasterForm::SetRowAction(QTreeWidgetItem* row, const TRepairAction* action) {
    if (!RowActions(row)) return;
    // An error row gets the action itself; a type group passes it to every child.
    if (TMasterCheckError* error = RowError(row)) {
        error->Action = action;
    } else {
        for (int i = 0; i < row->childCount(); ++i)
            RowError(row->child(i))->Action = action;
    }
    // Column 1 of every sibling is rewritten, because a group choice changes them all.
    QTreeWidgetItem* group = RowError(row) ? row->parent() : row;
    for (int i = 0; i < group->childCount(); ++i) {
        TMasterCheckError& error = *RowError(group->child(i));
        group->child(i)->setText(1, ActionText(*error.Error->ErrorType, error.Action));
    }
    // In type mode the group text is recomputed. For example, members with actions A, A and B
    // differ, so the group shows kRowActionNotChosen.
    if (FGroupByType) {
        const TCheckerErrorType& type = *RowError(group->child(0))->Error->ErrorType;
        bool same = true;
        for (int i = 1; i < group->childCount(); ++i)
            same = same && RowError(group->child(i))->Action == RowError(group->child(0))->Action;
        group->setText(1, ActionText(type, same ? RowError(group->child(0))->Action : nullptr));
    }
}

void TCheckMasterForm::SetGroupByType(bool byType) {
    FGroupByType = byType;
    (byType ? FByType : FByObject)->setChecked(true);
    FillErrorTree();
}

// The row's text below the tree, and its object on the map: a person checks
// a database to see what is wrong where.
void TCheckMasterForm::RowFocused(QTreeWidgetItem* row) {
    // An error row shows its message, a type group its type description, and anything else clears
    // the text.
    TMasterCheckError* error = RowError(row);
    FShowError->setEnabled(error != nullptr);
    if (error)
        FErrorText->setPlainText(FromUtf8(error->Error->Message));
    else if (row && FGroupByType && row->childCount() > 0)
        FErrorText->setPlainText(FromUtf8(RowError(row->child(0))->Error->ErrorType->Description));
    else
        FErrorText->clear();
    // The map shows the focused error; in object mode a group row shows its first error, since all
    // of its errors belong to one object.
    TMasterCheckError* shown =
        error ? error
              : (row && row->childCount() > 0 && !FGroupByType ? RowError(row->child(0)) : nullptr);
    if (!shown || !FCurrent) return;
    try {
        FCurrent->ShowError(*FApplication, *shown->Error);
    } catch (const std::exception& e) {
        FErrorText->appendPlainText(FromUtf8(e.what()));
    }
}

// Ctrl+F3 or the toolbar button shows only a focused error row; failures here are reported in a
// box.
void TCheckMasterForm::ShowFocusedError() {
    TMasterCheckError* error = RowError(FErrorTree->currentItem());
    if (!error || !FCurrent) return;
    try {
        FCurrent->ShowError(*FApplication, *error->Error);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

// ---- Options, scope, journal -----------------------------------------------------------------

void TCheckMasterForm::EditOptions() {
    QTreeWidgetItem* row = FChecks->currentItem();
    const int index = row ? FChecks->indexOfTopLevelItem(row) : -1;
    // The options form gets the checker of the focused row, or null when no row is focused.
    TOptionsForm options(FRegistry, index < 0 ? nullptr : &FRegistry.Items(std::size_t(index)),
                         this);
    if (options.exec() != QDialog::Accepted) return;
    // The configuration is saved only when the dialog is accepted; save failures are reported
    // instead of being thrown.
    try {
        FConfig.Save(FRegistry);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TCheckMasterForm::ChooseLayers() {
    // The layer dialog is given FScope.SelectedLayerIDs; its result code is not checked.
    TSelectLayerForm layers(*FApplication, FScope.SelectedLayerIDs, this);
    layers.exec();
}

// The log is copied, then cleared (which closes and deletes it), so no line
// is written after the copy into a file that no longer shows; when the old
// file cannot be deleted its name stays.
void TCheckMasterForm::SaveJournal() {
    TFileDialogRequest request;
    request.Caption = "Сохранить журнал";
    request.Filter = "log(*.log)|*.log";
    request.DefaultExt = "log";
    const std::optional<std::string> target = DialogService().SaveFile(request);
    // Nothing happens when the dialog is cancelled or the journal file is missing.
    if (!target) return;
    std::error_code error;
    if (!std::filesystem::exists(FLogFileName, error)) return;
    std::filesystem::copy_file(FLogFileName, *target,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        ShowError("Не удалось сохранить журнал в файл \"" + *target + "\": " + error.message());
        return;
    }
    // Clearing happens only while the name still matches FLog's own file. For example, a first
    // save to D.log clears and deletes the temp log, so the name becomes D.log. A later save to
    // E.log copies D.log, does not clear, and keeps the name D.log.
    if (FLogFileName == FLog->FileName().string()) FLog->Clear();
    if (std::filesystem::exists(FLogFileName, error)) return;
    FLogFileName = *target;
    FOpenJournal->setToolTip(FromUtf8(FLogFileName));
}

void TCheckMasterForm::OpenJournal() {
    // Opens whichever file FLogFileName names now, either the temp log or the last saved copy.
    if (!DialogService().OpenDocument(FLogFileName))
        ShowError("Не удалось открыть журнал \"" + FLogFileName + "\"");
}

// ---- The add-on's command --------------------------------------------------------------------

void ShowCheckMaster(TM2CustomAddon& addon, QPointer<TCheckMasterForm>& form,
                     std::unique_ptr<TCheckerConfig>& config) {
    // QPointer becomes null once the form deletes itself on close, so each new call after that
    // builds a fresh form and configuration.
    if (!form) {
        const TComPtr<ITerrimApplication> application =
            TComPtr<IM2AddOnManager>(&addon.AddonManager().Ole()).Query<ITerrimApplication>();
        // The form keeps a reference to *config, so the caller-owned pointer must outlive the
        // form; it is replaced only together with a new form.
        config = std::make_unique<TBaseCheckerConfig>(addon.GISDatabase());
        const std::string problem = config->Load(TerrimDbCheck());
        form = new TCheckMasterForm(application, TerrimDbCheck(), *config);
        // A non-empty problem from Load is reported after the form exists, and the default
        // settings stay in use.
        if (!problem.empty())
            ShowError("Настройки проверки в базе данных повреждены (" + problem +
                      "); используются настройки по умолчанию");
    }
    // An open form is raised and activated again rather than duplicated.
    form->show();
    form->raise();
    form->activateWindow();
}
