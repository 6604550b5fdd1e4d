/*
 * The DXF import wizard steps through five pages: the file page reads the chosen batch and scans
 * it through the session, the scheme page shows the drawing's bounds and counts and may apply a
 * saved scheme, the mapping page links each DXF layer, style and attribute definition to a target,
 * the transform page stores the coordinate chain and sizes scale in the session's settings, and
 * the finish page counts the work, may save the scheme, runs the import and reports. FSession
 * holds the scanned file, its links and settings, and every page reads or writes it. Tree nodes
 * find their TNodeItem in FNodeItems by the index stored in the node. FFilling stops the detail
 * handlers from writing links back while widgets are being filled. Each forward step runs its
 * page's check in CanLeavePage, so the tree exists only after a successful scan.
 */
#include "Addons/DxfBridge/Ui/DxfImportForm.h"

#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/TransformControl.h"
#include "AddonLib/Ui/ValidatingFloatEdit.h"
#include "AddonLib/Ui/XTreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <sstream>

namespace {

// The state images of the tree's nodes.
enum TNodeImage { niLayer, niLine, niText, niSymbol, niAttr };
// Side in pixels of each square state image.
constexpr int kNodeImageSide = 16;

// Draws the five icons once, on the first call, and keeps them for later calls. The draw calls
// must follow the TNodeImage order, because nodes pick their icon by that enum's value.
const TImageList& NodeImages() {
    static const TImageList images = [] {
        TImageList list;
        // Paints one transparent square through the given lambda and appends it as the next icon,
        // so its index is the count of earlier draws.
        const auto draw = [&](auto paint) {
            QPixmap pixmap(kNodeImageSide, kNodeImageSide);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter);
            list.push_back(QIcon(pixmap));
        };
        draw([](QPainter& p) { // stacked sheets
            p.setPen(QColor(40, 40, 40));
            p.setBrush(QColor(250, 220, 120));
            p.drawRect(4, 2, 10, 9);
            p.setBrush(QColor(120, 180, 240));
            p.drawRect(1, 5, 10, 9);
        });
        draw([](QPainter& p) {
            p.setPen(QPen(QColor(200, 30, 30), 2));
            p.drawLine(2, 13, 7, 5);
            p.drawLine(7, 5, 14, 9);
        });
        draw([](QPainter& p) {
            QFont font = p.font();
            font.setPixelSize(13);
            font.setBold(true);
            p.setFont(font);
            p.setPen(QColor(20, 20, 140));
            p.drawText(QRect(0, 0, kNodeImageSide, kNodeImageSide), Qt::AlignCenter, "T");
        });
        draw([](QPainter& p) {
            p.setPen(QColor(40, 40, 40));
            p.setBrush(QColor(60, 170, 60));
            p.drawEllipse(3, 3, 10, 10);
        });
        draw([](QPainter& p) {
            p.setPen(QColor(60, 60, 60));
            p.setBrush(Qt::white);
            p.drawRect(2, 2, 12, 12);
            p.drawLine(2, 6, 14, 6);
            p.drawLine(6, 6, 6, 14);
        });
        return list;
    }();
    return images;
}

// A bold page title, owned by the parent widget.
QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The masks of the type filter's entries, in Qt's form ("*.*" is any name).
std::vector<std::pair<QString, QString>> FilterEntries() {
    const QStringList parts = QString::fromUtf8(kDxfFileFilter).split('|');
    std::vector<std::pair<QString, QString>> entries;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        entries.emplace_back(parts[i], parts[i + 1] == "*.*" ? QStringLiteral("*") : parts[i + 1]);
    return entries;
}

// The combo's entries follow the list's order, so an index chosen in the combo is also the index
// into the list. With duplicate IDs the last match is selected. With no match, or an empty list,
// the selection is -1.
void FillCombo(QComboBox* combo, const TM2SysObjectList& list, const std::string& id) {
    combo->clear();
    int current = -1;
    for (const TM2SysObject& o : list) {
        if (o.ID == id) current = combo->count();
        combo->addItem(FromUtf8(o.Name));
    }
    combo->setCurrentIndex(current);
}

// Raises the counter for its lifetime and lowers it on scope exit, also when an exception leaves
// the scope. Nested scopes stack, and handlers test only whether the counter is nonzero.
class TFillingScope {
public:
    explicit TFillingScope(int& counter) : FCounter(counter) { ++FCounter; }
    ~TFillingScope() { --FCounter; }
    TFillingScope(const TFillingScope&) = delete;
    TFillingScope& operator=(const TFillingScope&) = delete;

private:
    int& FCounter;
};

// One label per import step, in the same order as kStepPrefixes and StepLabels, which share the
// step index.
constexpr const char* kStepTexts[] = {"Создание слоев", "Создание таблиц", "Создание стилей",
                                      "Импорт объектов"};
// The progress texts of the engine that begin each step.
constexpr const char* kStepPrefixes[] = {"Слой: ", "Таблица: ", "Стиль: ", "Импорт объектов"};
// A run announces each file with this prefix, and a scan reports kReadingText; either one advances
// the files bar.
constexpr const char* kFilePrefix = "Файл: ";
constexpr const char* kReadingText = "Чтение чертежа";

// Lists the errors read-only, one per line; "Закрыть" accepts the dialog.
class TDxfErrorListForm : public TDllForm {
public:
    explicit TDxfErrorListForm(const std::vector<std::string>& errors) {
        setWindowTitle(QStringLiteral("Список ошибок"));
        auto* memo = new QPlainTextEdit(this);
        memo->setReadOnly(true);
        for (const std::string& e : errors)
            memo->appendPlainText(FromUtf8(e));
        auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
        close->setDefault(true);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(close);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(memo, 1);
        layout->addLayout(row);
        resize(480, 300);
    }
};

} // namespace

void ShowDxfErrorList(const std::vector<std::string>& errors) {
    // Closed or accepted, the window deletes itself (also when a test's
    // driver closes it).
    auto* form = new TDxfErrorListForm(errors);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // exec is modal, and after it returns the form may already be deleted, so it is not touched
    // again.
    form->exec();
}

// The bars of the file page while scanning, of the finish page while
// running: the file's share read or imported, and the files begun. The step
// display follows the engine's texts. Each report lets the window's events
// run, so "Прервать" answers.
class TDxfImportForm::TWizardProgress : public TProgress {
public:
    // The total bar counts files with a minimum of 1. An empty batch therefore gets the range 0..1
    // and not 0..0, which QProgressBar shows as a busy indicator. The file bar takes percentages.
    TWizardProgress(TDxfImportForm& form, QProgressBar* fileBar, QProgressBar* totalBar,
                    size_t files)
        : FForm(form), FFileBar(fileBar), FTotalBar(totalBar) {
        FTotalBar->setRange(0, int(std::max<size_t>(files, 1)));
        FTotalBar->setValue(0);
        FFileBar->setRange(0, 100);
        FFileBar->setValue(0);
    }

protected:
    // A new stage starts when the engine's text changes or when Done falls back. For example, Done
    // going from 80 to 5 under the same text counts as a new file's count starting over.
    void Changed() override {
        if (Text() != FText || Done() < FDone) NewStage();
        FDone = Done();
        FFileBar->setValue(Percent());
        QCoreApplication::processEvents();
    }

private:
    // During a scan only files are counted. During a run the label shows the text, and a step
    // label is bold only when the text starts with that step's prefix, so text with no matching
    // prefix unbolds all four.
    void NewStage() {
        FText = Text();
        // A scan reports each file's reading; a run announces each file.
        const bool scanning = FForm.Busy() && FForm.PageIndex() == dpFile;
        if ((scanning && FText == kReadingText) || FText.starts_with(kFilePrefix)) NextFile();
        if (scanning) return;
        FForm.ProgressLabel->setText(FromUtf8(FText));
        for (int step = 0; step < 4; ++step) {
            QFont font = FForm.StepLabels[step]->font();
            font.setBold(FText.starts_with(kStepPrefixes[step]));
            FForm.StepLabels[step]->setFont(font);
        }
    }
    // The first announcement leaves the bar at 0, and each later one sets the count of files begun
    // before it. With 3 files the announcements set 0, 1 and 2. The value never goes past the
    // bar's maximum.
    void NextFile() {
        if (FFiles > 0) FTotalBar->setValue(std::min(FFiles, FTotalBar->maximum()));
        ++FFiles;
    }

    TDxfImportForm& FForm;
    QProgressBar* FFileBar;
    QProgressBar* FTotalBar;
    // The text of the current stage, compared on every report.
    std::string FText;
    // Done at the last report; a smaller value marks a new stage.
    int64_t FDone = 0;
    // Files announced so far.
    int FFiles = 0;
};

// The order of the AddPage calls fixes each page's index, and CanLeavePage, EnableChoices and
// ShowPage compare those indices with dpFile...dpFinish.
TDxfImportForm::TDxfImportForm(TM2CustomAddon& addon, QWidget* parent)
    : TWizardForm(parent), FAddon(addon),
      FHost(TDxfImportHost::FromManager(addon.AddonManager().Ole())),
      FSession(std::make_unique<TDxfImportSession>(FHost)) {
    setWindowTitle(QStringLiteral("Импорт DXF"));
    AddPage(BuildFilePage());
    AddPage(BuildSchemePage());
    AddPage(BuildMappingPage());
    AddPage(BuildTransformPage());
    AddPage(BuildFinishPage(), QStringLiteral("Готово"));
    SetCloseMode(TWizardClose::wcClose);
    // If the current folder cannot be read, the path is empty and SetFolder only shows the folder
    // already held.
    std::error_code error;
    SetFolder(std::filesystem::current_path(error));
    // Loads the session's initial settings into the transform page before any page is shown.
    ShowSettings();
    ShowPage(dpFile);
    resize(640, 480);
}

TDxfImportForm::~TDxfImportForm() = default;

// ---- the file page ---------------------------------------------------------------------

QWidget* TDxfImportForm::BuildFilePage() {
    auto* page = new QWidget(this);
    FolderEdit = new QLineEdit(page);
    // The filter catches Enter so that it opens the typed folder (see eventFilter).
    FolderEdit->installEventFilter(this);
    FileNameEdit = new QLineEdit(page);
    FileList = new QListWidget(page);
    // Picking a file copies its name into the name field. The empty text sent while the list is
    // cleared keeps what the user typed.
    connect(FileList, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        if (!name.isEmpty()) FileNameEdit->setText(name);
    });
    // A double click moves forward, which runs the scan through CanLeavePage.
    connect(FileList, &QListWidget::itemDoubleClicked, this, [this] { GoNext(); });
    FolderList = new QListWidget(page);
    connect(FolderList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { FolderActivated(item->text()); });
    FolderList->installEventFilter(this);
    DriveCombo = new QComboBox(page);
    // Each drive's root path is a combo entry. Activating one opens that root, and SetFolder
    // ignores a root that is not a readable folder.
    for (const QFileInfo& drive : QDir::drives())
        DriveCombo->addItem(drive.absolutePath());
    connect(DriveCombo, &QComboBox::activated, this,
            [this] { SetFolder(ToUtf8(DriveCombo->currentText())); });
    FilterCombo = new QComboBox(page);
    // Each entry's masks are stored as item data, which FillFolderLists splits on ';'.
    for (const auto& [name, masks] : FilterEntries())
        FilterCombo->addItem(name, masks);
    connect(FilterCombo, &QComboBox::currentIndexChanged, this, [this] { FillFolderLists(); });
    OemCheck = new QCheckBox(QStringLiteral("Преобразование текста DOS -> Windows"), page);
    ScanFileBar = new QProgressBar(page);
    ScanTotalBar = new QProgressBar(page);

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Имя файла:"), page), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Папки:"), page), 0, 1);
    lists->addWidget(FileNameEdit, 1, 0);
    lists->addWidget(FolderEdit, 1, 1);
    lists->addWidget(FileList, 2, 0);
    lists->addWidget(FolderList, 2, 1);
    lists->addWidget(new QLabel(QStringLiteral("Тип файлов:"), page), 3, 0);
    lists->addWidget(new QLabel(QStringLiteral("Диск:"), page), 3, 1);
    lists->addWidget(FilterCombo, 4, 0);
    lists->addWidget(DriveCombo, 4, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Выбор файла"), page));
    layout->addLayout(lists, 1);
    layout->addWidget(OemCheck);
    layout->addWidget(ScanFileBar);
    layout->addWidget(ScanTotalBar);
    return page;
}

// Only an existing folder is taken. For anything else the edit is reset to the folder already
// held, so a mistyped path is undone. The stored path is absolute, with "." and ".." segments
// resolved lexically.
void TDxfImportForm::SetFolder(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (!std::filesystem::is_directory(absolute, error)) {
        FolderEdit->setText(FromUtf8(FFolder.string()));
        return;
    }
    FFolder = absolute.lexically_normal();
    FillFolderLists();
}

// Folders and files are listed separately, both sorted by name ignoring case. ".." is offered
// everywhere except at a root, and files are limited to the chosen type's masks.
void TDxfImportForm::FillFolderLists() {
    FolderEdit->setText(FromUtf8(FFolder.string()));
    FolderList->clear();
    FileList->clear();
    const QDir dir(FromUtf8(FFolder.string()));
    if (!dir.isRoot()) FolderList->addItem(QStringLiteral(".."));
    const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
    FolderList->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, order));
    const QStringList masks = FilterCombo->currentData().toString().split(';');
    FileList->addItems(dir.entryList(masks, QDir::Files, order));
}

// ".." goes to the parent folder, and any other entry to the subfolder of that name.
void TDxfImportForm::FolderActivated(const QString& name) {
    SetFolder(name == ".." ? FFolder.parent_path() : FFolder / ToUtf8(name));
}

// Enter in a folder field opens that folder; left to the field, the key would
// also reach the wizard and press "Далее >".
bool TDxfImportForm::eventFilter(QObject* watched, QEvent* event) {
    // Only Return or Enter pressed in the folder edit or the folder list is taken; every other
    // event goes on to the wizard's filter.
    const bool folderField = watched == FolderEdit || watched == FolderList;
    const auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    if (!folderField || !key || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
        return TWizardForm::eventFilter(watched, event);
    OpenFolderField(watched);
    return true;
}

// The edit opens the typed path. The list opens its current entry, and does nothing when it has
// none.
void TDxfImportForm::OpenFolderField(QObject* field) {
    if (field == FolderEdit)
        SetFolder(ToUtf8(FolderEdit->text()));
    else if (const QListWidgetItem* item = FolderList->currentItem())
        FolderActivated(item->text());
}

// A typed absolute path is used as it is, and a relative name is joined to the folder; "plan.dxf"
// in "/data" gives "/data/plan.dxf". Surrounding spaces are trimmed.
std::filesystem::path TDxfImportForm::ChosenPath() const {
    const std::filesystem::path name = ToUtf8(FileNameEdit->text().trimmed());
    return name.is_absolute() ? name : FFolder / name;
}

// Problems of the batch are listed, a failed read is shown; either keeps the
// wizard on this page.
bool TDxfImportForm::ScanChosenFile() {
    TDxfBatch batch;
    try {
        // A batch that cannot be read is reported before any widget is closed or any bar is set.
        batch = ReadDxfBatch(ChosenPath());
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
    // The file count is taken here, before the batch is moved into Scan.
    TWizardProgress progress(*this, ScanFileBar, ScanTotalBar, batch.Files.size());
    EnableChoices(dpFile, false);
    BeginRun(progress);
    std::vector<std::string> problems;
    std::optional<std::string> error;
    // Scan errors are kept as text, so EndRun, reopening the choices and resetting the bars all
    // happen before any message is shown.
    try {
        problems = FSession->Scan(std::move(batch), OemCheck->isChecked(), progress);
    } catch (const std::exception& e) {
        error = ExceptionText(e);
    }
    EndRun(TWizardClose::wcClose);
    EnableChoices(dpFile, true);
    ResetBars();
    if (error) {
        ShowError(*error);
        return false;
    }
    if (!problems.empty()) {
        ShowDxfErrorList(problems);
        return false;
    }
    // Only a clean scan refreshes the scheme page and rebuilds the tree from the newly scanned
    // file.
    ShowScanInfo();
    BuildTree();
    return true;
}

// ---- the scheme page -------------------------------------------------------------------

QWidget* TDxfImportForm::BuildSchemePage() {
    auto* page = new QWidget(this);
    auto* info = new QGroupBox(QStringLiteral("Чертеж"), page);
    LimitsLabel = new QLabel(info);
    ExtentsLabel = new QLabel(info);
    LayersLabel = new QLabel(info);
    ObjectsLabel = new QLabel(info);
    auto* form = new QFormLayout(info);
    form->addRow(QStringLiteral("Максимальные:"), LimitsLabel);
    form->addRow(QStringLiteral("Действительные:"), ExtentsLabel);
    form->addRow(QStringLiteral("Слоев:"), LayersLabel);
    form->addRow(QStringLiteral("Объектов:"), ObjectsLabel);
    UseSchemeCheck = new QCheckBox(QStringLiteral("Использовать схему импорта:"), page);
    SchemeList = new QListWidget(page);
    // Ticking selects the last scheme in the list; unticking leaves the list disabled.
    connect(UseSchemeCheck, &QCheckBox::toggled, this, [this](bool checked) {
        SchemeList->setEnabled(checked);
        if (checked && SchemeList->count() > 0) SchemeList->setCurrentRow(SchemeList->count() - 1);
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Схема импорта"), page));
    layout->addWidget(info);
    layout->addWidget(UseSchemeCheck);
    layout->addWidget(SchemeList, 1);
    return page;
}

// Each bound is printed with six decimals.
QString TDxfImportForm::RectText(const TDRect& r) {
    return QString::asprintf("X:(%f...%f)  Y:(%f...%f)", r.x1, r.x2, r.y1, r.y2);
}

// Extents set in the file are shown as they are. Otherwise the text says they are not set and adds
// the box around the entities when one is known, for example "не заданы; по объектам X:(...)".
QString TDxfImportForm::ExtentsText(const TDxfFile& file) {
    if (file.ExtentsSet) return RectText(file.Extents);
    const QString unset = QStringLiteral("не заданы");
    if (!file.EntityBounds) return unset;
    return unset + QStringLiteral("; по объектам ") + RectText(*file.EntityBounds);
}

// Every scan clears the scheme choice: the tick is off, the list is disabled, and the tick is
// enabled only when the session has at least one scheme.
void TDxfImportForm::ShowScanInfo() {
    const TDxfFile& file = FSession->File();
    LimitsLabel->setText(RectText(file.Limits));
    ExtentsLabel->setText(ExtentsText(file));
    LayersLabel->setText(QString::number(file.LayerRefs().Count()));
    ObjectsLabel->setText(QString::number(file.EntityCount()));
    SchemeList->clear();
    for (const TDxfScheme& scheme : FSession->Schemes().Items)
        SchemeList->addItem(FromUtf8(scheme.Name));
    UseSchemeCheck->setChecked(false);
    UseSchemeCheck->setEnabled(SchemeList->count() > 0);
    SchemeList->setEnabled(false);
}

// A scheme that cannot be applied is reported; the wizard goes on with what
// was applied before the error.
void TDxfImportForm::ApplyChosenScheme() {
    const QListWidgetItem* chosen = SchemeList->currentItem();
    // Nothing is applied unless the box is ticked and a scheme is selected.
    if (!UseSchemeCheck->isChecked() || !chosen) return;
    try {
        FSession->ApplyScheme(ToUtf8(chosen->text()));
    } catch (const std::exception& e) {
        ShowException(e);
    }
    // The settings the scheme may have changed are shown on the transform page, also after a
    // failed apply.
    ShowSettings();
}

// ---- the mapping page ------------------------------------------------------------------

QWidget* TDxfImportForm::BuildMappingPage() {
    auto* page = new QWidget(this);
    Tree = new TXTreeView(page);
    Tree->setHeaderHidden(true);
    Tree->SetImages(&NodeImages());
    connect(Tree, &QTreeWidget::itemSelectionChanged, this, [this] { ShowDetail(); });
    // The page order 0 blank, layer, style, attribute must match ddNone, ddLayer, ddStyle and
    // ddAttr, because ShowDetail selects a page by the item's kind.
    Details = new QStackedWidget(page);
    Details->addWidget(new QWidget(Details));
    Details->addWidget(BuildLayerDetail());
    Details->addWidget(BuildStyleDetail());
    Details->addWidget(BuildAttrDetail());
    MarkAllButton = new QPushButton(QStringLiteral("Пометить все"), page);
    connect(MarkAllButton, &QPushButton::clicked, this, [this] { MarkAll(true); });
    UnmarkAllButton = new QPushButton(QStringLiteral("Снять пометку со всех"), page);
    connect(UnmarkAllButton, &QPushButton::clicked, this, [this] { MarkAll(false); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MarkAllButton);
    buttons->addWidget(UnmarkAllButton);
    buttons->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(Details);
    right->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(Tree, 1);
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Соответствие слоев, стилей и атрибутов"), page));
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget* TDxfImportForm::BuildLayerDetail() {
    auto* page = new QGroupBox(QStringLiteral("Слой"), Details);
    LayerImportCheck = new QCheckBox(QStringLiteral("Импортировать"), page);
    // toggled also fires when the box is set in code, which is why LayerTicked ignores calls made
    // while FFilling is raised. The combos use activated, which only user picks send.
    connect(LayerImportCheck, &QCheckBox::toggled, this, [this](bool on) { LayerTicked(on); });
    MapCombo = new QComboBox(page);
    connect(MapCombo, &QComboBox::activated, this, [this](int i) { MapChosen(i); });
    LayerCombo = new QComboBox(page);
    connect(LayerCombo, &QComboBox::activated, this, [this](int i) { LayerChosen(i); });
    auto* layout = new QFormLayout(page);
    layout->addRow(LayerImportCheck);
    layout->addRow(QStringLiteral("Карта:"), MapCombo);
    layout->addRow(QStringLiteral("Слой:"), LayerCombo);
    return page;
}

QWidget* TDxfImportForm::BuildStyleDetail() {
    auto* page = new QGroupBox(QStringLiteral("Стиль"), Details);
    StyleImportCheck = new QCheckBox(QStringLiteral("Импортировать"), page);
    connect(StyleImportCheck, &QCheckBox::toggled, this, [this](bool on) { StyleTicked(on); });
    StyleCombo = new QComboBox(page);
    connect(StyleCombo, &QComboBox::activated, this, [this](int i) { StyleChosen(i); });
    auto* layout = new QFormLayout(page);
    layout->addRow(StyleImportCheck);
    layout->addRow(QStringLiteral("Стиль:"), StyleCombo);
    return page;
}

QWidget* TDxfImportForm::BuildAttrDetail() {
    auto* page = new QGroupBox(QStringLiteral("Атрибут"), Details);
    AttrImportCheck = new QCheckBox(QStringLiteral("Импортировать"), page);
    connect(AttrImportCheck, &QCheckBox::toggled, this, [this](bool on) { AttrTicked(on); });
    TableCombo = new QComboBox(page);
    connect(TableCombo, &QComboBox::activated, this, [this](int i) { TableChosen(i); });
    FieldCombo = new QComboBox(page);
    connect(FieldCombo, &QComboBox::activated, this, [this](int i) { FieldChosen(i); });
    auto* layout = new QFormLayout(page);
    layout->addRow(AttrImportCheck);
    layout->addRow(QStringLiteral("Таблица:"), TableCombo);
    layout->addRow(QStringLiteral("Поле:"), FieldCombo);
    return page;
}

void TDxfImportForm::BuildTree() {
    // Keeps the selection signals of clear and AddNode from reaching ShowDetail while the tree is
    // half built.
    const TFillingScope filling(FFilling);
    Tree->clear();
    FNodeItems.clear();
    // Each node stores the index of its item in FNodeItems, which SelectedItem reads back. The
    // items point into the session's file, and the tree is rebuilt after each scan.
    const auto add = [&](TXTreeNode* parent, const std::string& caption, TNodeImage image,
                         TNodeItem item) {
        TXTreeNode* node = Tree->AddNode(parent, FromUtf8(caption));
        node->SetImageIndex(image, &NodeImages());
        node->setData(0, Qt::UserRole, int(FNodeItems.size()));
        FNodeItems.push_back(item);
        return node;
    };
    // Style children follow this order. Each caption is the prefix joined to the style's name, so
    // a line style "Main" is shown as "LINE_Main".
    static constexpr std::tuple<TDxfStyleKind, const char*, TNodeImage> kKinds[] = {
        {TDxfStyleKind::skLine, "LINE_", niLine},
        {TDxfStyleKind::skText, "TEXT_", niText},
        {TDxfStyleKind::skShape, "SHAPE_", niSymbol},
        {TDxfStyleKind::skMLine, "MLINE_", niLine},
        {TDxfStyleKind::skHatch, "HATCH_", niSymbol}};
    TDxfLayerRefList& layers = FSession->File().LayerRefs();
    for (int i = 0; i < layers.Count(); ++i) {
        TDxfLayerRef& layer = layers.Item(i);
        TXTreeNode* node = add(nullptr, layer.Name(), niLayer, {ddLayer, &layer, nullptr, nullptr});
        for (const auto& [kind, prefix, image] : kKinds) {
            TDxfLayerStyleList& styles = layer.Styles(kind);
            for (int k = 0; k < styles.Count(); ++k)
                add(node, prefix + styles.Item(k).Name, image,
                    {ddStyle, &layer, &styles.Item(k), nullptr});
        }
        // Attribute definitions come after all the styles, under their plain names.
        for (int k = 0; k < layer.AttrDefCount(); ++k)
            add(node, layer.AttrDef(k).Name, niAttr, {ddAttr, &layer, nullptr, &layer.AttrDef(k)});
    }
    Tree->expandAll();
    // No detail is shown until a node is selected.
    Details->setCurrentIndex(ddNone);
}

// Compares top-level captions with the name; the first match wins, and nullptr means no such
// layer.
TXTreeNode* TDxfImportForm::LayerNode(const std::string& layerName) const {
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        if (Tree->TopNode(i)->text(0) == FromUtf8(layerName)) return Tree->TopNode(i);
    return nullptr;
}

// Looks only at the direct children of the named layer; nullptr when either the layer or the
// caption is missing.
TXTreeNode* TDxfImportForm::ItemNode(const std::string& layerName,
                                     const std::string& caption) const {
    TXTreeNode* layer = LayerNode(layerName);
    for (int i = 0; layer && i < layer->childCount(); ++i)
        if (layer->Child(i)->text(0) == FromUtf8(caption)) return layer->Child(i);
    return nullptr;
}

// The detail kind is read from the stacked widget's current page, which follows the
// ddNone...ddAttr order.
TDxfDetail TDxfImportForm::VisibleDetail() const {
    return TDxfDetail(Details->currentIndex());
}

const TDxfImportForm::TNodeItem* TDxfImportForm::SelectedItem() const {
    const TXTreeNode* node = Tree->Selected();
    if (!node) return nullptr;
    // at() throws if the stored index does not fit the current FNodeItems.
    return &FNodeItems.at(size_t(node->data(0, Qt::UserRole).toInt()));
}

void TDxfImportForm::ShowDetail() {
    // Calls made while widgets are being filled are ignored, so refilling cannot start itself
    // again.
    if (FFilling) return;
    const TNodeItem* item = SelectedItem();
    if (!item) {
        Details->setCurrentIndex(ddNone);
        return;
    }
    const TFillingScope filling(FFilling);
    // A failed fill is reported, and the page for the item's kind is still shown.
    try {
        if (item->Kind == ddLayer) FillLayerDetail(*item);
        if (item->Kind == ddStyle) FillStyleDetail(*item);
        if (item->Kind == ddAttr) FillAttrDetail(*item);
    } catch (const std::exception& e) {
        ShowException(e);
    }
    Details->setCurrentIndex(item->Kind);
}

void TDxfImportForm::FillLayerDetail(const TNodeItem& item) {
    // A layer counts as imported when its map ID is set. FMaps and FLayers are kept so a combo
    // index can be turned back into an ID. The layer combo stays closed while the map is a new
    // one.
    const TLayerLink& link = LayerLinkOf(*item.Layer);
    const bool imported = !link.MapID.empty();
    LayerImportCheck->setChecked(imported);
    FMaps = DxfTargetMaps(FHost);
    FillCombo(MapCombo, FMaps, link.MapID);
    FLayers = DxfTargetLayers(FHost, link.MapID);
    FillCombo(LayerCombo, FLayers, link.LayerID);
    MapCombo->setEnabled(imported);
    LayerCombo->setEnabled(imported && !IsNewTarget(link.MapID));
}

void TDxfImportForm::FillStyleDetail(const TNodeItem& item) {
    // The style can be ticked only once its layer has a target layer, and its combo opens only
    // when that layer is a host target.
    const TLayerLink& layer = LayerLinkOf(*item.Layer);
    const TStyleLink& link = StyleLinkOf(*item.Style);
    const bool imported = !link.StyleID.empty();
    StyleImportCheck->setChecked(imported);
    StyleImportCheck->setEnabled(!layer.LayerID.empty());
    FStyles = DxfTargetStyles(FHost, layer.LayerID);
    FillCombo(StyleCombo, FStyles, link.StyleID);
    StyleCombo->setEnabled(imported && IsHostTarget(layer.LayerID));
}

void TDxfImportForm::FillAttrDetail(const TNodeItem& item) {
    const TLayerLink& layer = LayerLinkOf(*item.Layer);
    const TAttrLink& link = AttrLinkOf(*item.Attr);
    const bool imported = !link.TableID.empty();
    AttrImportCheck->setChecked(imported);
    AttrImportCheck->setEnabled(!layer.LayerID.empty());
    FTables = DxfTargetTables(FHost, layer.LayerID);
    FillCombo(TableCombo, FTables, link.TableID);
    TableCombo->setEnabled(imported && IsHostTarget(layer.LayerID));
    // The first field entry is always kDxfNewField, and existing fields are listed only for a host
    // table. A new field selects entry 0, an empty name selects none, and any other name is
    // matched ignoring case, with -1 when it is not found.
    FieldCombo->clear();
    FieldCombo->addItem(QString::fromUtf8(kDxfNewField));
    if (IsHostTarget(link.TableID)) {
        const DxfBridge::TLayerTable table(*FHost.Automation, link.TableID);
        for (const DxfBridge::TLayerTable::TField& f : table.Fields())
            FieldCombo->addItem(FromUtf8(f.Name));
    }
    if (link.FieldName == kDxfNewField || IsNewTarget(link.FieldName))
        FieldCombo->setCurrentIndex(0);
    else if (link.FieldName.empty())
        FieldCombo->setCurrentIndex(-1);
    else
        FieldCombo->setCurrentIndex(
            FieldCombo->findText(FromUtf8(link.FieldName), Qt::MatchFixedString));
    FieldCombo->setEnabled(IsHostTarget(link.TableID));
}

void TDxfImportForm::LayerTicked(bool checked) {
    const TNodeItem* item = SelectedItem();
    if (FFilling || !item || item->Kind != ddLayer) return;
    // Ticking sets both the map and the layer to new, and unticking clears both. ShowDetail then
    // refills the page from the links.
    LayerLinkOf(*item->Layer).MapID = checked ? kDxfNewID : "";
    SetLayerTarget(*item->Layer, checked ? kDxfNewID : "");
    ShowDetail();
}

void TDxfImportForm::MapChosen(int index) {
    const TNodeItem* item = SelectedItem();
    if (FFilling || !item || item->Kind != ddLayer || index < 0) return;
    const std::string& map = FMaps.at(size_t(index)).ID;
    LayerLinkOf(*item->Layer).MapID = map;
    // Choosing a map resets the layer to new, or clears it when the chosen entry has an empty ID.
    SetLayerTarget(*item->Layer, map.empty() ? "" : kDxfNewID);
    ShowDetail();
}

void TDxfImportForm::LayerChosen(int index) {
    const TNodeItem* item = SelectedItem();
    if (FFilling || !item || item->Kind != ddLayer || index < 0) return;
    SetLayerTarget(*item->Layer, FLayers.at(size_t(index)).ID);
    ShowDetail();
}

void TDxfImportForm::StyleTicked(bool checked) {
    const TNodeItem* item = SelectedItem();
    if (FFilling || !item || item->Kind != ddStyle) return;
    // Ticking links the style to a new style, and unticking clears the link.
    StyleLinkOf(*item->Style).StyleID = checked ? kDxfNewID : "";
    ShowDetail();
}

void TDxfImportForm::StyleChosen(int index) {
    const TNodeItem* item = SelectedItem();
    if (FFilling || !item || item->Kind != ddStyle || index < 0) return;
    StyleLinkOf(*item->Style).StyleID = FStyles.at(size_t(index)).ID;
    ShowDetail();
}

void TDxfImportForm::AttrTicked(bool checked) {
    const TNodeItem* item = SelectedItem();
    if (FFilling || !item || item->Kind != ddAttr) return;
    TAttrLink& link = AttrLinkOf(*item->Attr);
    // Ticking targets a new table through SetTarget. Unticking clears only the table ID, and the
    // field name is left as it was.
    if (checked)
        link.SetTarget(kDxfNewID);
    else
        link.TableID.clear();
    ShowDetail();
}

void TDxfImportForm::TableChosen(int index) {
    const TNodeItem* item = SelectedItem();
    if (FFilling || !item || item->Kind != ddAttr || index < 0) return;
    AttrLinkOf(*item->Attr).SetTarget(FTables.at(size_t(index)).ID);
    ShowDetail();
}

void TDxfImportForm::FieldChosen(int index) {
    const TNodeItem* item = SelectedItem();
    if (FFilling || !item || item->Kind != ddAttr || index < 0) return;
    // The entry's text is stored, so entry 0 stores kDxfNewField itself.
    AttrLinkOf(*item->Attr).FieldName = ToUtf8(FieldCombo->itemText(index));
    ShowDetail();
}

void TDxfImportForm::MarkAll(bool mark) {
    // Links are changed in the session, and the visible detail is refilled to match.
    MarkAllDxfLinks(FSession->File(), mark);
    ShowDetail();
}

// ---- the transformation page -----------------------------------------------------------

QWidget* TDxfImportForm::BuildTransformPage() {
    auto* page = new QWidget(this);
    Transform = new TTransformControl(page);
    Transform->RotationDialog = rdkAngleEdit;
    SizesScaleEdit = new TValidatingFloatEdit(page);
    SizesScaleEdit->SetPrecision(6);
    SizesScaleEdit->SetTruncZeros(true);
    // With a minimum of 0 checked strictly, 0 itself is refused along with negatives.
    SizesScaleEdit->SetMinValue(0);
    SizesScaleEdit->ErrorTemplateLessMin = kDxfBadSizesScale;
    SizesScaleEdit->SetOptions(feoCheckMinValue | feoStrictCheckMinValue |
                               feoShowErrorIndicatorOnError | feoChangeTextColorOnError);
    auto* scale = new QHBoxLayout;
    scale->addWidget(new QLabel(
        QStringLiteral("Задавать размеры текстов и ширины линий для масштаба 1 :"), page));
    scale->addWidget(SizesScaleEdit);
    scale->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Преобразование координат"), page));
    layout->addWidget(Transform, 1);
    layout->addLayout(scale);
    return page;
}

void TDxfImportForm::ShowSettings() {
    // A chain that cannot be loaded is reported, and the sizes scale is still shown.
    std::istringstream chain(FSession->Settings.Chain);
    try {
        Transform->LoadFromStream(chain);
    } catch (const std::exception& e) {
        ShowException(e);
    }
    SizesScaleEdit->SetValue(FSession->Settings.SizesScale);
}

// Text sizes are divided by the scale: only a number above 0 is taken.
bool TDxfImportForm::TakeSettings() {
    double n = 0;
    // Nothing is written to the session unless the scale passes both the edit's check and
    // IsValidSizesScale.
    if (SizesScaleEdit->CheckText(&n) != fcValid || !IsValidSizesScale(n)) {
        ShowMessage(kDxfBadSizesScale);
        return false;
    }
    std::ostringstream chain;
    Transform->SaveToStream(chain);
    FSession->Settings.Chain = chain.str();
    FSession->Settings.SizesScale = n;
    return true;
}

// ---- the finish page -------------------------------------------------------------------

QWidget* TDxfImportForm::BuildFinishPage() {
    auto* page = new QWidget(this);
    SaveSchemeCheck =
        new QCheckBox(QStringLiteral("Сохранить схему импорта под указанным именем:"), page);
    SchemeNameCombo = new QComboBox(page);
    SchemeNameCombo->setEditable(true);
    SchemeNameCombo->setEnabled(false);
    // The name combo is enabled and disabled with the save box.
    connect(SaveSchemeCheck, &QCheckBox::toggled, SchemeNameCombo, &QWidget::setEnabled);
    auto* steps = new QGroupBox(QStringLiteral("Ход импорта"), page);
    auto* stepsLayout = new QVBoxLayout(steps);
    // Four step labels, filled by ShowStepCounts and set bold by the progress.
    for (QLabel*& label : StepLabels) {
        label = new QLabel(steps);
        stepsLayout->addWidget(label);
    }
    ProgressLabel = new QLabel(page);
    RunFileBar = new QProgressBar(page);
    RunTotalBar = new QProgressBar(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Импорт"), page));
    layout->addWidget(SaveSchemeCheck);
    layout->addWidget(SchemeNameCombo);
    layout->addWidget(steps);
    layout->addWidget(ProgressLabel);
    layout->addWidget(RunFileBar);
    layout->addWidget(RunTotalBar);
    layout->addStretch();
    // The file page is built first, so this also resets the scan bars.
    ResetBars();
    return page;
}

// What each step will create or import, as the mapping stands.
void TDxfImportForm::ShowStepCounts() {
    // Layers are counted when their target layer is new and a map is set. Tables count once per
    // linked layer that has any attribute going to a new table, and styles count once per style
    // going to a new style. Objects are every entity, whatever the mapping. For two linked layers,
    // one of them with two attributes bound to new tables, the table count is 1.
    int64_t counts[4] = {0, 0, 0, FSession->File().EntityCount()};
    TDxfLayerRefList& layers = FSession->File().LayerRefs();
    for (int i = 0; i < layers.Count(); ++i) {
        TDxfLayerRef& layer = layers.Item(i);
        const TLayerLink& link = LayerLinkOf(layer);
        if (IsNewTarget(link.LayerID) && !link.MapID.empty()) ++counts[0];
        // An unlinked layer adds no tables or styles.
        if (link.LayerID.empty()) continue;
        bool newTable = false;
        for (int k = 0; k < layer.AttrDefCount(); ++k)
            newTable = newTable || IsNewTarget(AttrLinkOf(layer.AttrDef(k)).TableID);
        counts[1] += newTable;
        ForEachLayerStyle(layer, [&](const TDxfLayerStyle& style) {
            counts[2] += IsNewTarget(StyleLinkOf(style).StyleID);
        });
    }
    for (int step = 0; step < 4; ++step) {
        StepLabels[step]->setText(
            QStringLiteral("%1: %2").arg(QString::fromUtf8(kStepTexts[step])).arg(counts[step]));
        QFont font = StepLabels[step]->font();
        font.setBold(false);
        StepLabels[step]->setFont(font);
    }
    // The scheme names are refreshed from the session. Text already typed is kept, and an empty
    // field gets the default name.
    const QString typed = SchemeNameCombo->currentText();
    SchemeNameCombo->clear();
    for (const TDxfScheme& scheme : FSession->Schemes().Items)
        SchemeNameCombo->addItem(FromUtf8(scheme.Name));
    SchemeNameCombo->setEditText(typed.isEmpty() ? QString::fromUtf8(kDxfNewSchemeName) : typed);
}

// An existing name is replaced only when the user says so.
bool TDxfImportForm::SaveChosenScheme() {
    const std::string name = ToUtf8(SchemeNameCombo->currentText().trimmed());
    // The question defaults to No, and declining keeps the wizard open without saving.
    if (FSession->HasScheme(name) &&
        AskQuestion(ToUtf8(ApplicationTitle()), kDxfOverwriteScheme, TMsgButtons::mbYesNo,
                    TMsgResult::mrNo) != TMsgResult::mrYes)
        return false;
    try {
        FSession->SaveScheme(name);
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
    return true;
}

void TDxfImportForm::RunImport() {
    // The total bar counts the files of the batch that was scanned.
    TWizardProgress progress(*this, RunFileBar, RunTotalBar, FSession->Batch().Files.size());
    EnableChoices(dpFinish, false);
    BeginRun(progress);
    // Each run replaces the previous result, which Finish then reports.
    FResult = std::make_unique<TDxfImportResult>(FSession->Run(progress));
    EndRun(TWizardClose::wcClose);
    EnableChoices(dpFinish, true);
}

// A failure that ended the run is shown first, then what was gathered before it.
void TDxfImportForm::Report(const TDxfImportResult& result) {
    // The done or stopped message appears only when no failure ended the run.
    if (!result.Error.empty()) ShowError(result.Error);
    if (!result.Errors.empty()) ShowDxfErrorList(result.Errors);
    if (result.Error.empty()) ShowMessage(result.Stopped ? kDxfStoppedText : kDxfImportDone);
}

// The page's choices are closed while a scan or a run goes; its bars and
// step display stay readable.
void TDxfImportForm::EnableChoices(int page, bool enabled) {
    // On the file page every folder and file choice is switched. On the finish page the name combo
    // reopens only when saving is ticked.
    if (page == dpFile) {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 FolderEdit, FileNameEdit, FileList, FolderList, DriveCombo, FilterCombo, OemCheck})
            w->setEnabled(enabled);
    } else {
        SaveSchemeCheck->setEnabled(enabled);
        SchemeNameCombo->setEnabled(enabled && SaveSchemeCheck->isChecked());
    }
}

void TDxfImportForm::ResetBars() {
    // Bars not built yet are skipped. The range 0..1 at 0 shows an empty bar and not a busy one.
    for (QProgressBar* bar : {ScanFileBar, ScanTotalBar, RunFileBar, RunTotalBar}) {
        if (!bar) continue;
        bar->setRange(0, 1);
        bar->setValue(0);
    }
}

// ---- the pages together ----------------------------------------------------------------

bool TDxfImportForm::CanLeavePage(int page, bool forward) {
    // Going back is always allowed; each page's check runs only when moving forward.
    if (!forward) return true;
    switch (page) {
    case dpFile:
        return ScanChosenFile();
    case dpScheme:
        ApplyChosenScheme();
        return true;
    case dpMapping: {
        // Every refusal is shown at once, one per line, and the wizard stays on the mapping page.
        const std::vector<std::string> refused = FSession->CheckMapping();
        if (refused.empty()) return true;
        std::string text;
        for (const std::string& r : refused)
            text += (text.empty() ? "" : "\n") + r;
        ShowMessage(text);
        return false;
    }
    case dpTransform:
        return TakeSettings();
    default:
        return true;
    }
}

void TDxfImportForm::PageEntered(int page) {
    // Counts are redone on each entry, because the mapping may have changed since the last one.
    if (page == dpFinish) ShowStepCounts();
}

void TDxfImportForm::Finish() {
    // A bad scale, or a scheme that was not saved, keeps the wizard open. Otherwise the run, its
    // report and the closing follow in that order.
    if (!TakeSettings()) return;
    if (SaveSchemeCheck->isChecked() && !SaveChosenScheme()) return;
    RunImport();
    Report(*FResult);
    accept();
}

void ExecuteDxfImport(TM2CustomAddon& addon) {
    try {
        // The add-on's Uninitialize may free the window while it is shown.
        const QPointer<TDxfImportForm> form = new TDxfImportForm(addon);
        // If the window was freed while shown, the QPointer is null and the delete does nothing.
        form->exec();
        delete form.data();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}
