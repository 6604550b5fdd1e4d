/*
 * Implements the explication window: a scheme page, whose tree holds scheme layers with item texts
 * under them, and a results page listing report rows. New, open, save and copy on the shared
 * toolbar act on the page in front. User actions run through Guarded, which shows any
 * std::exception and then refreshes the hints and the file label. Explicate reads the scheme from
 * the tree and runs a TExplication into FReport, whose OnRowAdded callback appends each row to the
 * list as it is made. Save prompts protect unsaved work before new and open, and
 * ShowExplicatorForm reuses the add-on's window when there is one.
 */
#include "Addons/Explicator/Ui/ExplicatorForm.h"

#include "AddonLib/Ui/DialogService.h"
#include "AddonLib/Ui/MessageService.h"
#include "Addons/Explicator/ExplAutomation.h"
#include "Addons/Explicator/ExplSchemeDoc.h"
#include "Addons/Explicator/Explication.h"
#include "Addons/Explicator/ExplicatorAddOn.h"
#include "Addons/Explicator/Ui/ExplParamsForm.h"
#include "Addons/Explicator/Ui/ExplProgressForm.h"
#include "Addons/Explicator/Ui/ExplProjectTreeForm.h"
#include "Addons/Explicator/Ui/ExplicatorCommand.h"
#include "Addons/Explicator/Ui/ShowErrorsForm.h"
#include "Platform/CodePages.h"
#include "TmLib/Parsers.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <charconv>
#include <filesystem>
#include <set>

namespace {

constexpr const char* kNothingToSave = "Нечего сохранять";
// Opening accepts both scheme extensions; saving offers only .exm, though SaveScheme still writes
// a typed .exs name as tree text.
constexpr const char* kSchemeFilter = "Схемы экспликаций (*.exm;*.exs)|*.exm;*.exs";
constexpr const char* kSchemeSaveFilter = "Схемы экспликаций (*.exm)|*.exm";
constexpr const char* kResultsFilter = "Результаты расчета экспликации|*.EXR";

struct TColumn {
    int Width; // pixels; 0 for the last, which takes the rest
    // Right-aligns the column, both in the header and in each row's cell.
    bool Right;
};
// One entry per report column, so AppendReportRow can look up any cell's alignment; the zero width
// leaves the last column to stretch.
constexpr TColumn kColumns[kReportColumns] = {{271, false}, {117, true}, {62, true},
                                              {62, false},  {62, false}, {62, true},
                                              {62, true},   {62, false}, {0, false}};

// The hints of new, open, save and copy on the scheme page and on the
// results page.
struct TPageHints {
    const char* New;
    const char* Open;
    const char* Save;
    const char* Copy;
};
// Indexed by the page, whose value is also its tab index: the scheme page's hints first, the
// results page's second.
constexpr TPageHints kHints[] = {
    {"Новая схема экспликации.", "Открыть схему экспликации.", "Сохранить схему экспликации.",
     "Скопировать схему экспликации в буфер обмена."},
    {"Новый расчет.", "Открыть результаты расчета.", "Сохранить результаты расчета.",
     "Скопировать результаты расчета в буфер обмена."}};

// Gives the shortest text that reads back as the same double, with a dot separator: 2.5 gives
// "2.5" and 10.0 gives "10".
std::string ShortestNumber(double value) {
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// An .exs name means the scheme tree text format; any other extension goes to the scheme document
// reader or writer.
bool IsTreeTextFile(const std::string& file) {
    return SameText(std::filesystem::path(file).extension().string(), ".exs");
}

// The object name lets Action find the action again.
QAction* MakeAction(QObject* parent, const char* name, const char* text) {
    auto* action = new QAction(QString::fromUtf8(text), parent);
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

} // namespace

// ---- Building ------------------------------------------------------------------------------

TExplicatorForm::TExplicatorForm(TExplicatorAddOn& addon, QWidget* parent)
    : TM2AddonForm(parent), FExplAddon(addon),
      FApplication(
          TComPtr<IM2AddOnManager>(&addon.AddonManager().Ole()).Query<ITerrimApplication>()),
      FToolBar(new QToolBar(this)), FPages(new QTabWidget(this)), FPageLabel(new QLabel(this)),
      FFileLabel(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Расчет Экспликации"));
    setModal(false);
    resize(900, 520);
    MakeToolBar();
    FPages->addTab(MakeSchemePage(), QStringLiteral("Схема"));
    FPages->addTab(MakeReportPage(), QStringLiteral("Результаты"));
    MakeSchemeMenu();
    MakeReportMenu();
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    FPageLabel->setMinimumWidth(90);
    status->addWidget(FPageLabel);
    status->addWidget(FFileLabel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FToolBar);
    layout->addWidget(FPages, 1);
    layout->addWidget(status);
    // Rows reach the list as the report makes them, so the results fill in during a run; the
    // destructor unhooks this callback.
    FReport.OnRowAdded = [this](const TReportRow& row) { AppendReportRow(row); };
    connect(FPages, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    // Called once here, because the signal fires only on a change; it sets the first page's hints
    // and status texts.
    PageChanged();
}

TExplicatorForm::~TExplicatorForm() {
    // Set first, so a selection change raised while the widgets are torn down does nothing.
    FDestroying = true;
    FReport.OnRowAdded = nullptr;
}

void TExplicatorForm::MakeToolBar() {
    QStyle& style = *this->style();
    FNew = MakeAction(this, "btnNew", "Новый");
    FNew->setIcon(style.standardIcon(QStyle::SP_FileIcon));
    FOpen = MakeAction(this, "btnLoad", "Открыть");
    FOpen->setIcon(style.standardIcon(QStyle::SP_DialogOpenButton));
    FSave = MakeAction(this, "btnSave", "Сохранить");
    FSave->setIcon(style.standardIcon(QStyle::SP_DialogSaveButton));
    FExplicate = MakeAction(this, "btnExplicate", "&Расчет");
    FExplicate->setIcon(style.standardIcon(QStyle::SP_MediaPlay));
    FExplicate->setToolTip(QStringLiteral("Выполнить расчет экспликации."));
    FCopy = MakeAction(this, "btnCopyToClip", "Копировать");
    FCopy->setIcon(style.standardIcon(QStyle::SP_FileDialogContentsView));
    FParams = MakeAction(this, "btnExplParams", "Параметры");
    FParams->setIcon(style.standardIcon(QStyle::SP_FileDialogDetailedView));
    FParams->setToolTip(QStringLiteral("Параметры расчета экспликации."));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FToolBar->addActions({FNew, FOpen, FSave});
    FToolBar->addSeparator();
    FToolBar->addAction(FExplicate);
    FToolBar->addSeparator();
    FToolBar->addActions({FCopy, FParams});
    connect(FNew, &QAction::triggered, this, [this] { New(); });
    connect(FOpen, &QAction::triggered, this, [this] { Open(); });
    connect(FSave, &QAction::triggered, this, [this] { Save(); });
    connect(FExplicate, &QAction::triggered, this, [this] { Explicate(); });
    connect(FCopy, &QAction::triggered, this, [this] { CopyToClipboard(); });
    connect(FParams, &QAction::triggered, this, [this] { EditParams(); });
}

QWidget* TExplicatorForm::MakeSchemePage() {
    FSchemeTree = new QTreeWidget;
    FSchemeTree->setHeaderHidden(true);
    // Only the edit key starts an in-place edit, and only on nodes flagged editable, which are the
    // scheme layers; RenameSchemeLayer starts one from code.
    FSchemeTree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    FSchemeTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Finishing an in-place edit of a scheme layer's caption changes the scheme.
    connect(FSchemeTree->itemDelegate(), &QAbstractItemDelegate::commitData, this,
            [this] { SchemeEdited(); });
    return FSchemeTree;
}

QWidget* TExplicatorForm::MakeReportPage() {
    FReportList = new QTreeWidget;
    QStringList headings;
    for (const char* heading : kReportHeadings)
        headings << QString::fromUtf8(heading);
    FReportList->setHeaderLabels(headings);
    FReportList->setRootIsDecorated(false);
    FReportList->setUniformRowHeights(true);
    FReportList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FReportList->setSelectionMode(QAbstractItemView::SingleSelection);
    FReportList->setContextMenuPolicy(Qt::CustomContextMenu);
    FReportList->header()->setSectionsClickable(false);
    FReportList->header()->setStretchLastSection(true);
    for (std::size_t i = 0; i < kReportColumns; ++i) {
        if (kColumns[i].Width > 0) FReportList->setColumnWidth(int(i), kColumns[i].Width);
        if (kColumns[i].Right)
            FReportList->headerItem()->setTextAlignment(int(i), Qt::AlignRight | Qt::AlignVCenter);
    }
    // The chosen row stays visible while the focus is on the map.
    QPalette palette = FReportList->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    FReportList->setPalette(palette);
    connect(FReportList, &QTreeWidget::itemSelectionChanged, this, [this] { FollowSelection(); });
    return FReportList;
}

void TExplicatorForm::MakeSchemeMenu() {
    FSchemeMenu = new QMenu(this);
    FAddSchemeLayer = MakeAction(this, "AddSchemeLayer", "&Добавить слой схемы");
    FAddMapLayer = MakeAction(this, "AddMapLayer", "Д&обавить слой или стиль карты");
    FRename = MakeAction(this, "RenameSchemeLayer", "&Переименовать слой схемы");
    FDelete = MakeAction(this, "DeleteNode", "&Удалить слой");
    FBuffer = MakeAction(this, "BufferZone", "Буферная зона...");
    FSchemeMenu->addActions({FAddSchemeLayer, FAddMapLayer, FRename, FDelete, FBuffer});
    connect(FAddSchemeLayer, &QAction::triggered, this, [this] { AddSchemeLayer(); });
    connect(FAddMapLayer, &QAction::triggered, this, [this] { AddMapLayerOrStyle(); });
    connect(FRename, &QAction::triggered, this, [this] { RenameSchemeLayer(); });
    connect(FDelete, &QAction::triggered, this, [this] { DeleteSchemeNode(); });
    connect(FBuffer, &QAction::triggered, this, [this] { EditBufferZone(); });
    connect(FSchemeTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right-click on empty space clears the selection, so the actions that need a node are
        // disabled and only adding a scheme layer stays usable.
        if (!FSchemeTree->itemAt(at)) FSchemeTree->clearSelection();
        PrepareSchemeMenu();
        FSchemeMenu->popup(FSchemeTree->viewport()->mapToGlobal(at));
    });
}

void TExplicatorForm::MakeReportMenu() {
    FReportMenu = new QMenu(this);
    FShowWhere = MakeAction(this, "ShowWhere", "&Покажи, где?");
    // Has no handler of its own: FollowSelection reads its check state on each selection change.
    FFollow = MakeAction(this, "FollowMode", "&Режим сопровождения");
    FFollow->setCheckable(true);
    FErrors = MakeAction(this, "ShowErrors", "Ошибки...");
    FReportMenu->addActions({FShowWhere, FFollow});
    FReportMenu->addSeparator();
    FReportMenu->addAction(FErrors);
    connect(FShowWhere, &QAction::triggered, this, [this] { ShowWhere(); });
    connect(FErrors, &QAction::triggered, this, [this] { ShowErrors(); });
    connect(FReportList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PrepareReportMenu();
        FReportMenu->popup(FReportList->viewport()->mapToGlobal(at));
    });
}

// Finds an action by the object name that MakeAction gave it; the result is nullptr when no action
// has that name.
QAction* TExplicatorForm::Action(const char* objectName) const {
    return findChild<QAction*>(QString::fromUtf8(objectName));
}

TExplProgressForm& TExplicatorForm::ProgressForm() {
    // Made at the first run and kept for later runs, owned through the unique pointer.
    if (!FProgress) FProgress = std::make_unique<TExplProgressForm>(this);
    return *FProgress;
}

TExplProjectTreeForm& TExplicatorForm::Picker() {
    // Made on first use and then reused; its tree is filled only when it is constructed.
    if (!FPicker) FPicker = std::make_unique<TExplProjectTreeForm>(FExplAddon, this);
    return *FPicker;
}

// ---- Pages and the frame of actions --------------------------------------------------------

TExplPage TExplicatorForm::FrontPage() const {
    // Maps the tab index to the page; any other index, such as -1 when no tab is current, throws.
    switch (FPages->currentIndex()) {
    case epScheme:
        return epScheme;
    case epResults:
        return epResults;
    default:
        throw Exception("Неизвестная страница");
    }
}

void TExplicatorForm::ShowPage(TExplPage page) {
    FPages->setCurrentIndex(page);
}

void TExplicatorForm::PageChanged() {
    const TExplPage page = FrontPage();
    const TPageHints& hints = kHints[page];
    FNew->setToolTip(QString::fromUtf8(hints.New));
    FOpen->setToolTip(QString::fromUtf8(hints.Open));
    FSave->setToolTip(QString::fromUtf8(hints.Save));
    FCopy->setToolTip(QString::fromUtf8(hints.Copy));
    FPageLabel->setText(FPages->tabText(page));
    // Shows the file of the page in front, which is empty when that page has no file yet.
    FFileLabel->setText(FromUtf8(page == epScheme ? FSchemeFile : FResultsFile));
}

// Catches only std::exception; the hints and the file label are refreshed whether or not the
// action failed, because a new, open or save may have changed the file.
void TExplicatorForm::Guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        ShowException(e);
    }
    PageChanged();
}

// Both are switched off during a run, whose progress reports let events through, so no action of
// this window can start while a run is going.
void TExplicatorForm::SetControlsEnabled(bool enabled) {
    FToolBar->setEnabled(enabled);
    FPages->setEnabled(enabled);
}

void TExplicatorForm::New() {
    Guarded([this] { FrontPage() == epScheme ? NewScheme() : NewResults(); });
}

void TExplicatorForm::Open() {
    Guarded([this] { FrontPage() == epScheme ? OpenScheme() : OpenResults(); });
}

void TExplicatorForm::Save() {
    Guarded([this] { FrontPage() == epScheme ? SaveScheme() : SaveResults(); });
}

void TExplicatorForm::CopyToClipboard() {
    Guarded([this] {
        // The scheme page copies the scheme as tree text. The results page copies the headings
        // joined by tabs, a blank line, and then the results text.
        if (FrontPage() == epScheme)
            return DialogService().SetClipboardText(SchemeTreeText(Scheme()));
        std::string text;
        for (std::size_t i = 0; i < kReportColumns; ++i)
            text += (i ? "\t" : "") + std::string(kReportHeadings[i]);
        DialogService().SetClipboardText(text + "\r\n\r\n" + FReport.ResultsText());
    });
}

void TExplicatorForm::EditParams() {
    Guarded([this] {
        TExplParamsForm dialog(FExplAddon.Params(), this);
        if (dialog.exec() != QDialog::Accepted) return;
        // The dialog's values go to TakeOverExplParams along with the add-on's parameters and home
        // folder; a problem it returns is shown as an error and not thrown.
        if (const auto problem =
                TakeOverExplParams(FExplAddon.Params(), dialog.Params(), FExplAddon.Home()))
            ShowError(*problem);
    });
}

// ---- Save prompts, new, open, save ---------------------------------------------------------

namespace {

// Asks whether to save changes; true when the action may go on, which is
// when `changed` is clear afterwards.
bool AskToSave(bool empty, bool& changed, const std::string& text,
               const std::function<void()>& save) {
    // Nothing to save counts as unchanged, so no question is asked.
    if (empty) changed = false;
    if (!changed) return true;
    // Yes saves, and the action goes on only if saving cleared changed, so a cancelled save dialog
    // stops it. No drops the changes. Cancel, or closing the box, keeps changed and stops the
    // action.
    switch (AskQuestion("Сохранить", text, TMsgButtons::mbYesNoCancel, TMsgResult::mrYes)) {
    case TMsgResult::mrYes:
        save();
        break;
    case TMsgResult::mrNo:
        changed = false;
        break;
    default:
        break;
    }
    return !changed;
}

} // namespace

bool TExplicatorForm::AskToSaveScheme() {
    return AskToSave(FSchemeTree->topLevelItemCount() == 0, FSchemeChanged,
                     "Схема экспликации " + FSchemeFile +
                         " была изменена.\r\n\r\nСохранить изменения?",
                     [this] { SaveScheme(); });
}

bool TExplicatorForm::AskToSaveResults() {
    // Works on a local copy because the report keeps its flag behind Changed and SetChanged; the
    // save callback reads the flag again after SaveResults, and the final value is written back.
    bool changed = FReport.Changed();
    const bool goOn = AskToSave(FReport.Rows().empty(), changed,
                                "Результаты расчета " + FResultsFile +
                                    " были изменены.\r\n\r\nСохранить изменения?",
                                [this, &changed] {
                                    SaveResults();
                                    changed = FReport.Changed();
                                });
    FReport.SetChanged(changed);
    return goOn;
}

void TExplicatorForm::NewScheme() {
    if (!AskToSaveScheme()) return;
    FSchemeTree->clear();
    FSchemeFile.clear();
    FSchemeChanged = false;
}

void TExplicatorForm::NewResults() {
    if (!AskToSaveResults()) return;
    // ClearReport also switches follow mode off.
    ClearReport();
    FResultsFile.clear();
}

void TExplicatorForm::OpenScheme() {
    if (!AskToSaveScheme()) return;
    const std::optional<std::string> file =
        DialogService().OpenFile({.Caption = "Открыть схему экспликации",
                                  .Filter = kSchemeFilter,
                                  .DefaultExt = "exm",
                                  .InitialPath = FSchemeFile});
    if (!file) return;
    // Cleared before the read, so a failing read leaves an empty tree while the file name stays
    // the previous one.
    FSchemeTree->clear();
    if (IsTreeTextFile(*file)) {
        SetScheme(ReadSchemeFile(*file));
    } else {
        // A scheme document is read against the active database; each text in Lost is shown as its
        // own message after the scheme is set.
        const TSchemeDocument document = ReadSchemeDocument(*file, *ActiveDb(*FApplication));
        SetScheme(document.Scheme);
        for (const std::string& lost : document.Lost)
            ShowMessage(lost);
    }
    FSchemeFile = *file;
    FSchemeChanged = false;
}

void TExplicatorForm::OpenResults() {
    if (!AskToSaveResults()) return;
    const std::optional<std::string> file =
        DialogService().OpenFile({.Caption = "Открыть результаты расчета",
                                  .Filter = kResultsFilter,
                                  .DefaultExt = "EXR",
                                  .InitialPath = FResultsFile});
    if (!file) return;
    ClearReport();
    FReport.ReadResultsFile(*file);
    // FillReportList starts from a cleared list, so it shows each row of FReport once.
    FillReportList();
    FResultsFile = *file;
}

void TExplicatorForm::SaveScheme() {
    const TExplScheme scheme = Scheme();
    // The flag is cleared before throwing, so later prompts do not ask about an empty scheme.
    if (scheme.Empty()) {
        FSchemeChanged = false;
        throw Exception(kNothingToSave);
    }
    const std::optional<std::string> file =
        DialogService().SaveFile({.Caption = "Сохранить схему экспликации",
                                  .Filter = kSchemeSaveFilter,
                                  .DefaultExt = "exm",
                                  .InitialPath = FSchemeFile,
                                  .OverwritePrompt = true});
    if (!file) return;
    // The chosen name's extension picks the format, as it does in OpenScheme.
    if (IsTreeTextFile(*file))
        WriteSchemeFile(scheme, *file);
    else
        WriteSchemeDocument(scheme, *ActiveDb(*FApplication), *file);
    FSchemeFile = *file;
    FSchemeChanged = false;
}

void TExplicatorForm::SaveResults() {
    // AskToSaveResults never reaches this, because it does not prompt for an empty report; an
    // empty report is only saved this way through the toolbar.
    if (FReport.Rows().empty()) throw Exception(kNothingToSave);
    const std::optional<std::string> file =
        DialogService().SaveFile({.Caption = "Сохранить результаты расчета",
                                  .Filter = kResultsFilter,
                                  .DefaultExt = "EXR",
                                  .InitialPath = FResultsFile,
                                  .OverwritePrompt = true});
    if (!file) return;
    FReport.WriteResultsFile(*file);
    FReport.SetChanged(false);
    FResultsFile = *file;
}

// ---- The run -------------------------------------------------------------------------------

void TExplicatorForm::Explicate() {
    // The old results go first and the results page comes to the front, so rows appear there as
    // the run adds them.
    ClearReport();
    ShowPage(epResults);
    const TExplScheme scheme = Scheme();
    TExplProgressForm& progress = ProgressForm();
    // Reset before the run as well, which clears any stop asked for since the last one.
    progress.Reset();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetControlsEnabled(false);
    std::string failure;
    // Any std::exception from the run becomes text here, so the cleanup below always runs, and the
    // message appears only after the progress window is hidden and the controls are back.
    try {
        TExplication explication(
            {FExplAddon.GISDatabase(), FExplAddon.MapObjects(), FExplAddon.GeometryLib()},
            FExplAddon.Params(), FReport);
        // Each report may let queued events run and may throw to end the run.
        explication.ReportProgress = [&progress](int level, const std::string& text, int count,
                                                 int index) {
            progress.Report(level, text, count, index);
        };
        ExplicateSelection(explication, scheme, FExplAddon.MapView());
    } catch (const std::exception& e) {
        failure = ExceptionText(e);
    }
    progress.Reset();
    SetControlsEnabled(true);
    QApplication::restoreOverrideCursor();
    if (!failure.empty()) ShowError(failure);
    // Explicate is not wrapped in Guarded, so it refreshes the hints and the file label itself.
    PageChanged();
}

// ---- The scheme tree -----------------------------------------------------------------------

TExplScheme TExplicatorForm::Scheme() const {
    // Top-level nodes become scheme layers named by their caption; their children's texts are the
    // items, taken as they stand.
    TExplScheme scheme;
    for (int i = 0; i < FSchemeTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* node = FSchemeTree->topLevelItem(i);
        TSchemeLayer& layer = scheme.Layers.emplace_back(TSchemeLayer{ToUtf8(node->text(0)), {}});
        for (int k = 0; k < node->childCount(); ++k)
            layer.Items.push_back(ToUtf8(node->child(k)->text(0)));
    }
    return scheme;
}

void TExplicatorForm::SetScheme(const TExplScheme& scheme) {
    FSchemeTree->clear();
    for (const TSchemeLayer& layer : scheme.Layers) {
        QTreeWidgetItem* node = AddSchemeLayerNode(layer.Caption);
        for (const std::string& item : layer.Items)
            AddItemNode(node, item);
        node->setExpanded(true);
    }
}

QTreeWidgetItem* TExplicatorForm::AddSchemeLayerNode(const std::string& caption) {
    auto* node = new QTreeWidgetItem(FSchemeTree, {FromUtf8(caption)});
    // Only scheme layers are renamed in place.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

void TExplicatorForm::AddItemNode(QTreeWidgetItem* layer, const std::string& text) {
    // Owned by the layer node, so deleting the layer deletes it too.
    new QTreeWidgetItem(layer, {FromUtf8(text)});
}

QTreeWidgetItem* TExplicatorForm::SelectedNode() const {
    const QList<QTreeWidgetItem*> selected = FSchemeTree->selectedItems();
    // Only the first selected node counts.
    return selected.isEmpty() ? nullptr : selected.front();
}

void TExplicatorForm::SchemeEdited() {
    FSchemeChanged = true;
}

void TExplicatorForm::PrepareSchemeMenu() {
    const QTreeWidgetItem* node = SelectedNode();
    // A node with a parent is an item, because scheme layers are top-level. Items get delete and
    // buffer zone, while scheme layers and empty space get add, rename and delete.
    const bool item = node && node->parent();
    for (QAction* action : {FAddSchemeLayer, FAddMapLayer, FRename})
        action->setVisible(!item);
    FAddSchemeLayer->setEnabled(true);
    for (QAction* action : {FAddMapLayer, FRename, FDelete})
        action->setEnabled(node != nullptr);
    FBuffer->setVisible(item);
    FBuffer->setEnabled(item);
}

void TExplicatorForm::AddSchemeLayer() {
    Guarded([this] {
        const std::vector<TSchemeItem> items = Picker().Choose();
        if (items.empty()) return;
        const TSchemeItem& first = items.front();
        // Named after the first chosen item: its style when it is a style item, otherwise its
        // layer.
        QTreeWidgetItem* layer =
            AddSchemeLayerNode(first.StyleName.empty() ? first.LayerName : first.StyleName);
        for (const TSchemeItem& item : items)
            AddItemNode(layer, SchemeItemText(item));
        layer->setExpanded(true);
        FSchemeTree->setCurrentItem(layer);
        FSchemeChanged = true;
    });
}

void TExplicatorForm::AddMapLayerOrStyle() {
    Guarded([this] {
        QTreeWidgetItem* layer = SelectedNode();
        // Only a selected scheme layer takes map items; with an item node selected or nothing
        // selected, this does nothing.
        if (!layer || layer->parent()) return;
        const std::vector<TSchemeItem> items = Picker().Choose();
        if (items.empty()) return;
        // An empty scheme layer is renamed to the first chosen item's layer, even when that item
        // is a style.
        if (layer->childCount() == 0) layer->setText(0, FromUtf8(items.front().LayerName));
        // Layer id "." style id of what the scheme layer holds; a whole
        // layer's style id is empty, and it covers every style of its layer.
        std::set<std::string> held;
        for (int k = 0; k < layer->childCount(); ++k) {
            const TSchemeItem item = ParseSchemeItem(ToUtf8(layer->child(k)->text(0)));
            held.insert(item.LayerID.Get() + "." + item.StyleID.Get());
        }
        for (const TSchemeItem& item : items) {
            const std::string key = item.LayerID.Get() + "." + item.StyleID.Get();
            // Skips an item already held and any item of a layer held whole. With layer 7 held
            // whole (key "7."), style 7.3 is skipped; with only style 7.3 held, the whole layer 7
            // is still added.
            if (held.contains(key) || held.contains(item.LayerID.Get() + ".")) continue;
            // Recorded so that a duplicate among the chosen items is added once.
            held.insert(key);
            AddItemNode(layer, SchemeItemText(item));
        }
        layer->setExpanded(true);
        FSchemeTree->setCurrentItem(layer);
        FSchemeChanged = true;
    });
}

void TExplicatorForm::RenameSchemeLayer() {
    QTreeWidgetItem* node = SelectedNode();
    // Only scheme layers are edited; committing the edit marks the scheme changed through
    // SchemeEdited.
    if (node && !node->parent()) FSchemeTree->editItem(node, 0);
}

void TExplicatorForm::DeleteSchemeNode() {
    Guarded([this] {
        QTreeWidgetItem* node = SelectedNode();
        if (!node) return;
        if (AskQuestion("Удалить", "Удалить элемент " + ToUtf8(node->text(0)) + " ?",
                        TMsgButtons::mbYesNo, TMsgResult::mrYes) != TMsgResult::mrYes)
            return;
        QTreeWidgetItem* layer = node->parent();
        delete node;
        // A scheme layer left with no items is deleted as well; deleting a scheme layer removes
        // its items with it.
        if (layer && layer->childCount() == 0) delete layer;
        FSchemeChanged = true;
    });
}

void TExplicatorForm::EditBufferZone() {
    Guarded([this] {
        QTreeWidgetItem* node = SelectedNode();
        if (!node || !node->parent()) return;
        const std::string text = ToUtf8(node->text(0));
        const std::optional<std::string> answer = DialogService().InputBox(
            {"Буферная зона", "Радиус (0-выкл.):", ShortestNumber(ParseSchemeItem(text).Radius)});
        if (!answer) return;
        // A blank answer means 0, which the prompt calls off; any other text goes to
        // StrToRealAnySep, and WithRadius writes the value into the item text.
        const bool blank = answer->find_first_not_of(" \t") == std::string::npos;
        node->setText(0, FromUtf8(WithRadius(text, StrToRealAnySep(blank ? "0" : *answer))));
        FSchemeChanged = true;
    });
}

// ---- The report ----------------------------------------------------------------------------

void TExplicatorForm::AppendReportRow(const TReportRow& row) {
    // Each cell's alignment is looked up in kColumns, so a row may have at most kReportColumns
    // cells.
    auto* item = new QTreeWidgetItem(FReportList);
    for (std::size_t i = 0; i < row.size(); ++i) {
        item->setText(int(i), FromUtf8(row[i]));
        if (kColumns[i].Right) item->setTextAlignment(int(i), Qt::AlignRight | Qt::AlignVCenter);
    }
}

void TExplicatorForm::FillReportList() {
    FReportList->clear();
    for (const TReportRow& row : FReport.Rows())
        AppendReportRow(row);
}

void TExplicatorForm::ClearReport() {
    // Follow mode is switched off first, so clearing the list does not move the map selection.
    FFollow->setChecked(false);
    FReport.Clear();
    FReportList->clear();
}

int TExplicatorForm::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = FReportList->selectedItems();
    // The list is filled in FReport's row order, so the list index is also the index into
    // FReport.Rows(); the result is -1 when nothing is selected.
    return selected.isEmpty() ? -1 : FReportList->indexOfTopLevelItem(selected.front());
}

void TExplicatorForm::PrepareReportMenu() {
    // The errors action stays visible and enabled; ShowErrors checks the selection itself.
    const bool rows = !FReport.Rows().empty();
    for (QAction* action : {FShowWhere, FFollow}) {
        action->setVisible(rows);
        action->setEnabled(rows);
    }
}

void TExplicatorForm::ShowWhere() {
    Guarded([this] {
        const QTreeWidgetItem* row = FReportList->currentItem();
        // Uses the current item rather than the selection; a row with no object id does nothing.
        const std::string id = row ? ToUtf8(row->text(int(kObjectIDColumn))) : "";
        if (id.empty()) return;
        FExplAddon.MapView().SelectAloneObject(M2ID(id));
        FExplAddon.MapView().FitObjects();
    });
}

void TExplicatorForm::FollowSelection() {
    // FDestroying stops this during teardown, when the selection may change as the widgets go.
    if (FDestroying || !FFollow->isChecked()) return;
    const int row = SelectedRow();
    if (row < 0) return;
    const TReportRow& values = FReport.Rows()[std::size_t(row)];
    // Rows too short to reach the id column, or with an empty id, are skipped.
    if (values.size() <= kObjectIDColumn || values[kObjectIDColumn].empty()) return;
    // Only selects the object; unlike "Покажи, где?", it does not fit the map view to it.
    Guarded([&] { FExplAddon.MapView().SelectAloneObject(M2ID(values[kObjectIDColumn])); });
}

void TExplicatorForm::ShowErrors() {
    Guarded([this] {
        const int row = SelectedRow();
        // A row shorter than full width has no error column.
        if (row < 0 || FReport.Rows()[std::size_t(row)].size() < kReportColumns)
            return ShowMessage("Не выделен элемент с ошибкой");
        const std::string& ids = FReport.Rows()[std::size_t(row)][kErrorIDsColumn];
        if (ids.empty()) return ShowMessage("Выделенный элемент не содержит ошибок");
        // The dialog gets the application and the error column's id text as it stands.
        TShowErrorsForm dialog(FApplication, ids, this);
        dialog.exec();
    });
}

// ---- The add-on's command ------------------------------------------------------------------

void ShowExplicatorForm(TExplicatorAddOn& addon) {
    TExplicatorForm* form = nullptr;
    // Looks for an existing explication window among the add-on's forms, so repeated commands
    // bring up the same window.
    for (int i = 0; i < addon.FormCount() && !form; ++i)
        form = dynamic_cast<TExplicatorForm*>(addon.Forms(i));
    if (!form) {
        SetAddonForDllForms(&addon);
        form = new TExplicatorForm(addon);
    }
    // The window is shown modeless, raised and activated, whether it is new or reused.
    form->show();
    form->raise();
    form->activateWindow();
}
