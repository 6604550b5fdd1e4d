/*
 * Runs the four-page MIF export wizard: a tree of maps, layers, styles and painters with ticks and
 * a choice of which objects go out, the writer options, the coordinate transformation with scheme
 * saving, and a process page that runs the export. The constructor reads the export tree under a
 * wait window into FTree. The tree view's leaves and FTree are kept in step by ViewToModel and
 * ModelToView, and Tree() syncs before anything reads the ticks. Moving forward checks the layers
 * page with CheckLayers and the options page with CheckOptions. Entering the process page calls
 * RunExport, which gathers everything through ChosenOptions, feeds TRunProgress into the bars,
 * lists the engine's errors and offers to save the scheme.
 */
#include "Addons/MifBridge/Ui/MifExportForm.h"

#include "AddonLib/Graphics/GdiStyles.h"
#include "AddonLib/Ui/DialogService.h"
#include "AddonLib/Ui/LongOperation.h"
#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/SearchInTree.h"
#include "AddonLib/Ui/TransformControl.h"
#include "AddonLib/Ui/XTreeView.h"
#include "TmLib/Parsers.h"
#include "TmLib/Transformer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <sstream>

namespace {

// Data role under which AddNodes stores each tree item's node key.
constexpr int kKeyRole = Qt::UserRole;
// The bars redraw and the window's events run once per this many objects:
// often enough for "Прервать" to answer, seldom enough to cost nothing.
constexpr std::int64_t kObjectsPerReport = 50;
// A tolerance this small approximates nothing: the arcs would never end.
constexpr double kMinArcTolerance = 1e-10;
// MIF's widest character column.
constexpr int kMaxRefFieldSize = 254;
// Painters are not searched: only maps, layers and styles.
constexpr int kSearchDepths = 3;

// Indexed by TMifSelection value: radio button i stands for TMifSelection(i), and Selection and
// SetSelection rely on that order.
constexpr const char* kSelectionCaptions[] = {"Все", "Вписанные в окно", "Выделенные",
                                              "Вписанные в выдел. объекты"};

// Counts ancestors, so a top-level map is 0, its layers 1 and their styles 2; deeper items fail
// the search filter of kSearchDepths.
int Depth(const QTreeWidgetItem* node) {
    int depth = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

// Adds plain double quotes with no escaping, so a layer named Roads shows as "Roads" in a message.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Accepts trimmed, non-negative integers, so " 31 " gives 31, "0" gives 0 and "-1" or "abc" fail;
// on failure value is left untouched.
bool ReadLimit(const QLineEdit* edit, int& value) {
    std::int32_t limit = 0;
    if (!TryStrToInt(ToUtf8(edit->text().trimmed()), limit) || limit < 0) return false;
    value = limit;
    return true;
}

// The parsed value must be strictly above kMinArcTolerance, so "0.5" passes while "0" and "1e-10"
// fail; on failure value is left untouched.
bool ReadTolerance(const QLineEdit* edit, double& value) {
    double tolerance = 0;
    if (!TryStrToRealAnySep(ToUtf8(edit->text().trimmed()), tolerance) ||
        tolerance <= kMinArcTolerance)
        return false;
    value = tolerance;
    return true;
}

// Display counterpart of ReadTolerance, used for the default and for loaded schemes.
QString ToleranceText(double tolerance) {
    return FromUtf8(FormatGeneral(tolerance));
}

} // namespace

// Both bars run from 0 to 100: the layer bar the layers begun, the object bar
// the objects of the current layer. The engine starts each layer with a stage
// for its ids and another for its objects; a stage after a finished one is
// the next layer.
class TMifExportForm::TRunProgress : public TProgress {
public:
    // FLayers is at least 1, so the percentage division below never divides by zero, even for an
    // empty layer list.
    TRunProgress(TMifExportForm& form, int layers)
        : TProgress(std::chrono::milliseconds(0)), FForm(form), FLayers(std::max(layers, 1)) {}

protected:
    // A finished stage only sets FBetween. The next stage start, Done() == 0, then advances
    // FLayer. With 4 layers, the first start moves FLayer from -1 to 0 and shows 1*100/4 = 25; the
    // min keeps the bar at 100 if more stages start than layers were counted.
    void Changed() override {
        if (Finished()) {
            FBetween = true;
            return;
        }
        if (Done() == 0) {
            if (FBetween) {
                ++FLayer;
                FBetween = false;
            }
            FForm.LayersBar->setValue(int(std::min(FLayer + 1, FLayers) * 100 / FLayers));
            FForm.ObjectsBar->setValue(0);
        } else if ((Done() - 1) % kObjectsPerReport == 0 && Expected() > 0) {
            FForm.ObjectsBar->setValue(int(std::min(Done(), Expected()) * 100 / Expected()));
        } else {
            return;
        }
        // Reached only after a bar changed; it lets the window repaint and handle its buttons
        // during the run.
        QCoreApplication::processEvents();
    }

private:
    TMifExportForm& FForm;
    int FLayers;
    // Starts at -1 with FBetween true, so the very first stage start makes it 0.
    int FLayer = -1;
    bool FBetween = true;
};

// The pages are added in the order the page constants follow: layers, options, transformation,
// process.
TMifExportForm::TMifExportForm(TM2CustomAddon& addon, QWidget* parent)
    : TWizardForm(parent), FHost(TMifHost::FromManager(addon.AddonManager().OleObject)) {
    setWindowTitle(QString::fromUtf8(kMifExportCaption));
    AddPage(BuildLayersPage());
    AddPage(BuildOptionsPage());
    AddPage(BuildTransformPage(), QStringLiteral("Готово"));
    AddPage(BuildProcessPage(), QStringLiteral("Готово"));
    {
        TWaitForm wait;
        FTree = TMifExportTree::Read(FHost, wait);
    }
    FillTree();
    // The wizard opens with all objects chosen. setChecked emits toggled but not clicked, so the
    // active layer is not ticked here.
    SetSelection(TMifSelection::msAll);
    UpdateEnabling();
    ShowPage(xpLayers);
    resize(680, 560);
}

TMifExportForm::~TMifExportForm() = default;

std::string TMifExportForm::DefaultFileNameFormat() {
    // A format rather than a name: ExpandMifFileName fills in its placeholders per map and layer.
    return (std::filesystem::temp_directory_path() / "%m-%l").string();
}

// ---- the layers page -------------------------------------------------------------------

QWidget* TMifExportForm::BuildLayersPage() {
    auto* page = new QWidget(this);
    LayerTree = new TXTreeView(page);
    LayerTree->setObjectName(QStringLiteral("LayerTree"));
    LayerTree->setHeaderHidden(true);
    // With hierarchical checkboxes, parents show the state of their children, and ViewToModel
    // reads only the leaves.
    LayerTree->SetCheckboxes(TCheckboxesMode::cbmHierarchical);
    TickAllButton = new QPushButton(QStringLiteral("Пометить все"), page);
    UntickAllButton = new QPushButton(QStringLiteral("Разметить все"), page);
    SearchButton = new QPushButton(QStringLiteral("Найти ..."), page);
    LoadSchemeButton = new QPushButton(QStringLiteral("Загрузить схему"), page);
    connect(TickAllButton, &QPushButton::clicked, this, [this] { TickAll(true); });
    connect(UntickAllButton, &QPushButton::clicked, this, [this] { TickAll(false); });
    connect(SearchButton, &QPushButton::clicked, this, [this] { Search(); });
    connect(LoadSchemeButton, &QPushButton::clicked, this, [this] { LoadScheme(); });

    auto* group = new QGroupBox(QStringLiteral("Экспортировать объекты"), page);
    group->setObjectName(QStringLiteral("ExportObjectGroup"));
    auto* buttons = new QButtonGroup(group);
    auto* grid = new QGridLayout(group);
    // Two columns of two: button 0 goes to (0,0), 1 to (1,0), 2 to (0,1) and 3 to (1,1). Each
    // group id equals its TMifSelection value.
    for (int i = 0; i < 4; ++i) {
        SelectionButtons[i] = new QRadioButton(QString::fromUtf8(kSelectionCaptions[i]), group);
        buttons->addButton(SelectionButtons[i], i);
        grid->addWidget(SelectionButtons[i], i % 2, i / 2);
        // Only the user's choice ticks the active layer, not a loaded scheme's.
        connect(SelectionButtons[i], &QRadioButton::clicked, this,
                [this, i] { SelectionClicked(TMifSelection(i)); });
        // toggled fires for user and programmatic changes alike, so the enclosed box's enabling
        // also follows SetSelection and loaded schemes.
        connect(SelectionButtons[i], &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    }
    OnlyEnclosedChbx = new QCheckBox(QStringLiteral("Только полностью вписанные"), group);
    OnlyEnclosedChbx->setObjectName(QStringLiteral("OnlyEnclosedChbx"));
    OnlyEnclosedChbx->setChecked(true);
    // Row 2 spans both columns under the four radio buttons. The box starts checked.
    grid->addWidget(OnlyEnclosedChbx, 2, 0, 1, 2);

    auto* side = new QVBoxLayout;
    side->addWidget(TickAllButton);
    side->addWidget(UntickAllButton);
    side->addWidget(SearchButton);
    side->addStretch();
    side->addWidget(LoadSchemeButton);
    auto* treeRow = new QHBoxLayout;
    treeRow->addWidget(LayerTree, 1);
    treeRow->addLayout(side);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        new QLabel(QStringLiteral("Отметьте слои, которые необходимо экспортировать"), page));
    layout->addLayout(treeRow, 1);
    layout->addWidget(group);
    return page;
}

// Recursively adds the node and its children and records each key in FNodes. If a key repeats, the
// later item replaces the earlier one there, and Node finds only the later one.
void TMifExportForm::AddNodes(TXTreeNode* parent, const TMifTreeNode& node) {
    TXTreeNode* item = LayerTree->AddNode(parent, FromUtf8(node.Caption));
    item->setData(0, kKeyRole, FromUtf8(node.Key));
    FNodes[node.Key] = item;
    for (const TMifTreeNode& child : node.Children)
        AddNodes(item, child);
}

void TMifExportForm::FillTree() {
    // FNodes is cleared with the view so it never keeps pointers to deleted items.
    LayerTree->clear();
    FNodes.clear();
    for (const TMifTreeNode& map : FTree.Maps())
        AddNodes(nullptr, map);
    // Maps open on their layers; styles and painters stay folded.
    for (int i = 0; i < LayerTree->topLevelItemCount(); ++i)
        LayerTree->topLevelItem(i)->setExpanded(true);
    // Shows FTree's ticks on the fresh leaves.
    ModelToView();
}

TXTreeNode* TMifExportForm::Node(const std::string& key) const {
    const auto found = FNodes.find(key);
    // nullptr for a key with no item, for example an active layer missing from the tree.
    return found == FNodes.end() ? nullptr : found->second;
}

// The leaves carry the state; the parents follow from them on both sides.
void TMifExportForm::ViewToModel() {
    // Only leaves are written back; a leaf counts as ticked only when fully checked.
    for (const auto& [key, node] : FNodes)
        if (node->childCount() == 0)
            FTree.Tick(key, LayerTree->GetNodeCheckState(node) == nsChecked);
}

void TMifExportForm::ModelToView() {
    // mtTicked becomes checked; any other state becomes unchecked.
    for (const auto& [key, node] : FNodes)
        if (node->childCount() == 0)
            LayerTree->SetNodeCheckState(
                node, FTree.State(key) == TMifTick::mtTicked ? nsChecked : nsUnchecked);
}

const TMifExportTree& TMifExportForm::Tree() {
    // The view may hold newer ticks than FTree, so it is synced before the tree is handed out;
    // ChosenOptions and LoadScheme go through here.
    ViewToModel();
    return FTree;
}

void TMifExportForm::TickAll(bool ticked) {
    // Only the top-level map nodes are set here; their descendants are left to the view's
    // hierarchical checkbox mode.
    for (int i = 0; i < LayerTree->topLevelItemCount(); ++i)
        LayerTree->SetNodeCheckState(LayerTree->TopNode(i), ticked ? nsChecked : nsUnchecked);
}

void TMifExportForm::Search() {
    // The filter passes only nodes shallower than kSearchDepths.
    DoSearchInTreeView(LayerTree, nullptr, QString(), nullptr,
                       [](QTreeWidgetItem* node, void*) { return Depth(node) < kSearchDepths; });
}

TMifSelection TMifExportForm::Selection() const {
    // The index of the first checked button, or msAll when none is checked.
    for (int i = 0; i < 4; ++i)
        if (SelectionButtons[i]->isChecked()) return TMifSelection(i);
    return TMifSelection::msAll;
}

void TMifExportForm::SetSelection(TMifSelection selection) {
    // UpdateEnabling is called explicitly as well, because no toggled signal follows when the
    // button is already checked.
    SelectionButtons[int(selection)]->setChecked(true);
    UpdateEnabling();
}

// The selected objects are read from the active layer alone: choosing them
// ticks that layer when nothing of it was.
void TMifExportForm::SelectionClicked(TMifSelection selection) {
    // Only "Выделенные" needs the active layer ticked; the other choices change nothing here.
    if (selection != TMifSelection::msSelected) return;
    try {
        const TM2ID active = FHost.Project.ActiveLayer();
        if (IsNoID(active)) return;
        // Only an unchecked node is ticked, so a checked or partly checked node is left as it is.
        if (TXTreeNode* node = Node(active.Get());
            node && LayerTree->GetNodeCheckState(node) == nsUnchecked)
            LayerTree->SetNodeCheckState(node, nsChecked);
    } catch (const std::exception& e) {
        // Errors from the host calls are shown, not passed to Qt's signal handling.
        ShowException(e);
    }
}

void TMifExportForm::UpdateEnabling() {
    const TMifSelection selection = Selection();
    // Only the window-based and near-selection modes use the enclosed-only option.
    OnlyEnclosedChbx->setEnabled(selection == TMifSelection::msInView ||
                                 selection == TMifSelection::msNearSelected);
    // RefFieldSizeEdit is tested first, so the call is skipped until the options page has built
    // it.
    if (RefFieldSizeEdit) RefFieldSizeEdit->setEnabled(ResolveRefFieldCheckBox->isChecked());
}

bool TMifExportForm::CheckLayers() {
    // In selected mode the active layer must exist, appear in the tree and not be unticked; a
    // partly checked node passes.
    if (Selection() == TMifSelection::msSelected) {
        const TM2ID active = FHost.Project.ActiveLayer();
        if (IsNoID(active)) {
            ShowMessage(kMifNoActiveLayer);
            return false;
        }
        // The name is read before the lookup so both of the following messages can quote it.
        const std::string name = FHost.Db.GetLayerAttrs(active).Name.Get();
        TXTreeNode* node = Node(active.Get());
        if (!node) {
            ShowMessage(std::string(kMifNoActiveLayerNode) + " " + Quoted(name));
            return false;
        }
        if (LayerTree->GetNodeCheckState(node) == nsUnchecked) {
            ShowMessage(std::string(kMifActiveLayerUnticked) + " " + Quoted(name) + ".");
            return false;
        }
        return true;
    }
    // Otherwise any fully checked node at any depth is enough; a partly checked map alone is not,
    // but its checked layer is.
    for (const auto& [key, node] : FNodes)
        if (LayerTree->GetNodeCheckState(node) == nsChecked) return true;
    ShowMessage(kMifNoLayerTicked);
    return false;
}

// ---- the options page ------------------------------------------------------------------

QWidget* TMifExportForm::BuildOptionsPage() {
    auto* page = new QWidget(this);
    const auto check = [page](const char* name, const char* caption, bool on) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), page);
        box->setObjectName(QString::fromUtf8(name));
        box->setChecked(on);
        return box;
    };
    const auto edit = [page](const char* name, const QString& text) {
        auto* line = new QLineEdit(text, page);
        line->setObjectName(QString::fromUtf8(name));
        return line;
    };
    // The page starts from the writer's own defaults, except the file format, which starts from
    // DefaultFileNameFormat, and the empty-file box, which starts checked.
    const TMifWriterSettings defaults;

    FileNameEdit = edit("FileNameEdit", FromUtf8(DefaultFileNameFormat()));
    BrowseButton = new QPushButton(QStringLiteral("О&бзор..."), page);
    connect(BrowseButton, &QPushButton::clicked, this, [this] { Browse(); });
    FileNameSampleEdit = edit("FileNameSampleEdit", {});
    FileNameSampleEdit->setReadOnly(true);
    FileSubstSrcEdit = edit("FileSubstSrcEdit", FromUtf8(defaults.FileSubstitution));
    FileSubstDstEdit = edit("FileSubstDstEdit", FromUtf8(defaults.FileSubstituteWith));
    FileNameLimitEdit = edit("FileNameLimitEdit", QString::number(defaults.FileNameLimit));
    FileOverwritePromptChkBox = check("FileOverwritePromptChkBox",
                                      "Предупреждать о перезаписи файла", defaults.OverwritePrompt);
    // Only these three edits feed the sample; the length limit is not applied to it.
    for (QLineEdit* e : {FileNameEdit, FileSubstSrcEdit, FileSubstDstEdit})
        connect(e, &QLineEdit::textChanged, this, [this] { ShowSample(); });

    FieldSubstSrcEdit = edit("FieldSubstSrcEdit", FromUtf8(defaults.FieldSubstitution));
    FieldSubstDstEdit = edit("FieldSubstDstEdit", FromUtf8(defaults.FieldSubstituteWith));
    FieldNameLimitEdit = edit("FieldNameLimitEdit", QString::number(defaults.FieldNameLimit));
    UseFieldCaptionChbx =
        check("UseFieldCaptionChbx", "Использовать заголовки полей", defaults.UseFieldCaptions);
    DateFormatEdit = edit("DateFormatEdit", FromUtf8(defaults.DateFormat));
    ResolveRefFieldCheckBox = check("ResolveRefFieldCheckBox", "Брать значения из справочников",
                                    defaults.ResolveRefFields);
    RefFieldSizeEdit = new QSpinBox(page);
    RefFieldSizeEdit->setObjectName(QStringLiteral("RefFieldSizeEdit"));
    // From 1 to kMaxRefFieldSize; the spin box clamps any loaded value into that range.
    RefFieldSizeEdit->setRange(1, kMaxRefFieldSize);
    RefFieldSizeEdit->setValue(defaults.RefFieldSize);
    // The size is editable only while dictionary values are taken.
    connect(ResolveRefFieldCheckBox, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });

    ExportStylesNamesChbx =
        check("ExportStylesNamesChbx", "Экспортировать названия стилей", defaults.ExportStyleNames);
    ApproxFaultEdit = edit("ApproxFaultEdit", ToleranceText(defaults.ArcTolerance));
    ExportOnlyFirstPainterChbx =
        check("ExportOnlyFirstPainterChbx", "Экспортировать только первый метод отображения",
              defaults.OnlyFirstPainter);
    ExportTextCheckBox =
        check("ExportTextCheckBox", "Экспортировать тексты на карте", defaults.ExportTexts);
    DontCreateEmptyFileChbx =
        check("DontCreateEmptyFileChbx", "Не создавать файлы с 0 числом объектов", true);
    DontWarningCheckBox =
        check("DontWarningCheckBox", "Не выдавать предупреждения", defaults.SuppressWarnings);

    // The replacement edit is narrowed to about four wide letters plus padding, and the source
    // edit takes the rest of the row.
    const auto pair = [page](QLineEdit* from, QLineEdit* to) {
        to->setMaximumWidth(to->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
        auto* row = new QHBoxLayout;
        row->addWidget(from, 1);
        row->addWidget(new QLabel(QStringLiteral("на"), page));
        row->addWidget(to);
        return row;
    };
    // About seven digits wide plus padding, enough for the limits and the tolerance.
    const auto narrow = [](QWidget* w) {
        w->setMaximumWidth(w->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    };
    narrow(FileNameLimitEdit);
    narrow(FieldNameLimitEdit);
    narrow(RefFieldSizeEdit);
    narrow(ApproxFaultEdit);

    auto* files = new QGroupBox(QStringLiteral("Имена файлов"), page);
    auto* format = new QHBoxLayout;
    format->addWidget(FileNameEdit, 1);
    format->addWidget(BrowseButton);
    auto* filesForm = new QFormLayout(files);
    filesForm->addRow(QStringLiteral("Формат"), format);
    filesForm->addRow(QStringLiteral("Пример"), FileNameSampleEdit);
    filesForm->addRow(QStringLiteral("Замена"), pair(FileSubstSrcEdit, FileSubstDstEdit));
    filesForm->addRow(QStringLiteral("Предел длины"), FileNameLimitEdit);
    filesForm->addRow(FileOverwritePromptChkBox);

    auto* fields = new QGroupBox(QStringLiteral("Поля таблицы"), page);
    auto* refRow = new QHBoxLayout;
    refRow->addWidget(ResolveRefFieldCheckBox);
    refRow->addStretch();
    refRow->addWidget(new QLabel(QStringLiteral("Размер поля"), page));
    refRow->addWidget(RefFieldSizeEdit);
    auto* fieldsForm = new QFormLayout(fields);
    fieldsForm->addRow(QStringLiteral("Замена"), pair(FieldSubstSrcEdit, FieldSubstDstEdit));
    fieldsForm->addRow(QStringLiteral("Предел длины"), FieldNameLimitEdit);
    fieldsForm->addRow(UseFieldCaptionChbx);
    fieldsForm->addRow(QStringLiteral("Формат даты"), DateFormatEdit);
    fieldsForm->addRow(refRow);

    auto* tolerance = new QHBoxLayout;
    tolerance->addWidget(
        new QLabel(QStringLiteral("Погрешность при аппроксимации дуг не более"), page));
    tolerance->addWidget(ApproxFaultEdit);
    tolerance->addWidget(new QLabel(QStringLiteral("(в м.)"), page));
    tolerance->addStretch();
    auto* other = new QGridLayout;
    other->addWidget(ExportStylesNamesChbx, 0, 0);
    other->addWidget(ExportTextCheckBox, 0, 1);
    other->addWidget(ExportOnlyFirstPainterChbx, 1, 0);
    other->addWidget(DontCreateEmptyFileChbx, 1, 1);
    other->addWidget(DontWarningCheckBox, 2, 0);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(files);
    layout->addWidget(fields);
    layout->addLayout(tolerance);
    layout->addLayout(other);
    layout->addStretch();
    // Filled once here, after all three edits exist; the connections handle later edits.
    ShowSample();
    return page;
}

void TMifExportForm::ShowSample() {
    // The sample map and layer names go through the same expansion and substitution as a real run,
    // and ".mif" is appended.
    FileNameSampleEdit->setText(FromUtf8(
        ExpandMifFileName(ToUtf8(FileNameEdit->text()), kMifSampleMap, kMifSampleLayer,
                          ToUtf8(FileSubstSrcEdit->text()), ToUtf8(FileSubstDstEdit->text())) +
        ".mif"));
}

// The format's folder is replaced, its file part kept.
void TMifExportForm::Browse() {
    const std::filesystem::path format = ToUtf8(FileNameEdit->text());
    // The first call starts in the format's own folder; later calls start from the last folder
    // chosen.
    if (FBrowseFolder.empty()) FBrowseFolder = format.parent_path().string();
    const std::optional<std::string> folder =
        DialogService().ChooseFolder(kMifFolderCaption, FBrowseFolder);
    // Cancelling leaves the format and the remembered folder as they were.
    if (!folder) return;
    FBrowseFolder = *folder;
    // For example, format /tmp/%m-%l and folder /data give /data/%m-%l.
    FileNameEdit->setText(FromUtf8((std::filesystem::path(*folder) / format.filename()).string()));
}

bool TMifExportForm::CheckOptions() {
    // Shows the message, moves focus to the offending field and refuses; checks run in order and
    // stop at the first failure.
    const auto refuse = [](const char* text, QWidget* field) {
        ShowMessage(text);
        field->setFocus();
        return false;
    };
    // The parsed values are discarded; ChosenOptions reads the edits again.
    int limit = 0;
    double tolerance = 0;
    if (FileNameEdit->text().trimmed().isEmpty()) return refuse(kMifNoFileNameFormat, FileNameEdit);
    if (!ReadLimit(FileNameLimitEdit, limit))
        return refuse(kMifBadFileNameLimit, FileNameLimitEdit);
    if (!ReadLimit(FieldNameLimitEdit, limit))
        return refuse(kMifBadFieldNameLimit, FieldNameLimitEdit);
    if (!ReadTolerance(ApproxFaultEdit, tolerance))
        return refuse(kMifBadArcTolerance, ApproxFaultEdit);
    return true;
}

TMifExportOptions TMifExportForm::ChosenOptions() {
    TMifExportOptions o;
    TMifWriterSettings& w = o.Writer;
    Transform->BuildMatrix(w.Matrix);
    // On text that does not parse, ReadTolerance and ReadLimit leave the TMifWriterSettings
    // default in place; CheckOptions refuses such text before the process page is reached.
    ReadTolerance(ApproxFaultEdit, w.ArcTolerance);
    w.DateFormat = ToUtf8(DateFormatEdit->text());
    w.UseFieldCaptions = UseFieldCaptionChbx->isChecked();
    w.ResolveRefFields = ResolveRefFieldCheckBox->isChecked();
    w.RefFieldSize = RefFieldSizeEdit->value();
    w.ExportStyleNames = ExportStylesNamesChbx->isChecked();
    w.OnlyFirstPainter = ExportOnlyFirstPainterChbx->isChecked();
    w.ExportTexts = ExportTextCheckBox->isChecked();
    w.SuppressWarnings = DontWarningCheckBox->isChecked();
    // Trimmed, matching the emptiness test in CheckOptions.
    w.FileNameFormat = ToUtf8(FileNameEdit->text().trimmed());
    w.FileSubstitution = ToUtf8(FileSubstSrcEdit->text());
    w.FileSubstituteWith = ToUtf8(FileSubstDstEdit->text());
    ReadLimit(FileNameLimitEdit, w.FileNameLimit);
    w.OverwritePrompt = FileOverwritePromptChkBox->isChecked();
    w.FieldSubstitution = ToUtf8(FieldSubstSrcEdit->text());
    w.FieldSubstituteWith = ToUtf8(FieldSubstDstEdit->text());
    ReadLimit(FieldNameLimitEdit, w.FieldNameLimit);
    // Goes through Tree() so the view's latest ticks reach the layer choices.
    o.Layers = Tree().Choices();
    o.Selection = Selection();
    o.OnlyEnclosed = OnlyEnclosedChbx->isChecked();
    o.SkipEmptyLayers = DontCreateEmptyFileChbx->isChecked();
    return o;
}

// ---- the scheme ------------------------------------------------------------------------

TMifExportDocument TMifExportForm::Scheme() {
    // Built from ChosenOptions, so a saved scheme holds exactly what a run would use. The
    // transformation chain is stored as the text written by its stream.
    const TMifExportOptions options = ChosenOptions();
    TMifExportDocument scheme;
    scheme.HasSource = true;
    scheme.Selection = options.Selection;
    scheme.OnlyEnclosed = options.OnlyEnclosed;
    scheme.Items = GlobalTreeItems(FHost, FTree);
    scheme.Writer = options.Writer;
    scheme.SkipEmptyLayers = options.SkipEmptyLayers;
    std::ostringstream chain;
    Transform->SaveToStream(chain);
    scheme.Transform = chain.str();
    return scheme;
}

// Used both by the button and after an export; cancelling writes nothing, and errors are shown
// rather than thrown.
void TMifExportForm::SaveScheme() {
    TFileDialogRequest request;
    request.Caption = kMifSaveSchemeCaption;
    request.Filter = kMifSchemeFilter;
    request.DefaultExt = "xml";
    try {
        const std::optional<std::string> path = DialogService().SaveFile(request);
        if (path) SaveMifExportDocument(*path, Scheme());
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TMifExportForm::LoadScheme() {
    TFileDialogRequest request;
    request.Caption = kMifOpenSchemeCaption;
    request.Filter = kMifSchemeFilter;
    request.DefaultExt = "xml";
    try {
        const std::optional<std::string> path = DialogService().OpenFile(request);
        if (!path) return;
        TWaitForm wait(QStringLiteral("Загрузка схемы"));
        wait.Start("Загрузка схемы", 0);
        // Absent options keep what the window shows.
        TMifExportDocument current;
        // This document is passed as the base for loading, so options absent from the file keep
        // the values the window shows.
        current.Writer = ChosenOptions().Writer;
        current.SkipEmptyLayers = DontCreateEmptyFileChbx->isChecked();
        const TMifExportDocument scheme = LoadMifExportDocument(*path, current);
        // A failure part-way through the items leaves the ticks as they were.
        if (scheme.HasSource) {
            // FTree is replaced only once every item has been ticked on the synced copy;
            // ModelToView then shows the result.
            TMifExportTree tree = Tree();
            TickGlobalTreeItems(FHost, scheme.Items, tree);
            FTree = std::move(tree);
            ModelToView();
        }
        ShowSettings(scheme);
        // Reached only on success; an exception skips straight to the message.
        wait.Finish();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TMifExportForm::ShowSettings(const TMifExportDocument& scheme) {
    // A scheme without a source keeps the current selection mode and enclosed-only box; missing
    // values fall back to msAll and checked.
    if (scheme.HasSource) {
        SetSelection(scheme.Selection.value_or(TMifSelection::msAll));
        OnlyEnclosedChbx->setChecked(scheme.OnlyEnclosed.value_or(true));
    }
    const TMifWriterSettings& w = scheme.Writer;
    FileNameEdit->setText(FromUtf8(w.FileNameFormat));
    FileNameLimitEdit->setText(QString::number(w.FileNameLimit));
    FileOverwritePromptChkBox->setChecked(w.OverwritePrompt);
    FieldNameLimitEdit->setText(QString::number(w.FieldNameLimit));
    UseFieldCaptionChbx->setChecked(w.UseFieldCaptions);
    DateFormatEdit->setText(FromUtf8(w.DateFormat));
    ResolveRefFieldCheckBox->setChecked(w.ResolveRefFields);
    RefFieldSizeEdit->setValue(w.RefFieldSize);
    ExportStylesNamesChbx->setChecked(w.ExportStyleNames);
    ApproxFaultEdit->setText(ToleranceText(w.ArcTolerance));
    ExportOnlyFirstPainterChbx->setChecked(w.OnlyFirstPainter);
    ExportTextCheckBox->setChecked(w.ExportTexts);
    DontCreateEmptyFileChbx->setChecked(scheme.SkipEmptyLayers);
    DontWarningCheckBox->setChecked(w.SuppressWarnings);
    // No transformation in the scheme keeps the chain, an empty one clears it, and any other text
    // is loaded into it.
    if (scheme.Transform) {
        if (scheme.Transform->empty()) {
            Transform->ClearItems();
        } else {
            std::istringstream chain(*scheme.Transform);
            Transform->LoadFromStream(chain);
        }
    }
    // Enabling is refreshed once every box and button has its final state.
    UpdateEnabling();
}

// ---- the transformation and process pages ----------------------------------------------

QWidget* TMifExportForm::BuildTransformPage() {
    auto* page = new QWidget(this);
    Transform = new TTransformControl(page);
    Transform->RotationDialog = rdkDegreesRadiansDecimal;
    SaveSchemeButton = new QPushButton(QStringLiteral("Сохранить схему"), page);
    connect(SaveSchemeButton, &QPushButton::clicked, this, [this] { SaveScheme(); });
    auto* group = new QGroupBox(QStringLiteral("Преобразование координат"), page);
    (new QVBoxLayout(group))->addWidget(Transform);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(SaveSchemeButton);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group, 1);
    layout->addLayout(bottom);
    return page;
}

QWidget* TMifExportForm::BuildProcessPage() {
    auto* page = new QWidget(this);
    LayersBar = new QProgressBar(page);
    ObjectsBar = new QProgressBar(page);
    for (QProgressBar* bar : {LayersBar, ObjectsBar}) {
        // 0 to 100, the percentage scale TRunProgress writes.
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    ErrorList = new QListWidget(page);
    ErrorList->setObjectName(QStringLiteral("ErrorList"));
    auto* bars = new QFormLayout;
    bars->addRow(QStringLiteral("Слои"), LayersBar);
    bars->addRow(QStringLiteral("Объекты"), ObjectsBar);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(bars);
    layout->addWidget(new QLabel(QStringLiteral("Ошибки"), page));
    layout->addWidget(ErrorList, 1);
    return page;
}

TMifWriterServices TMifExportForm::Services() const {
    TMifWriterServices services;
    // Called by the engine for an existing file; mrNo is passed as the default answer, and only
    // Yes allows overwriting.
    services.ConfirmOverwrite = [](const std::string& fileName) {
        return AskQuestion(kMifExportCaption,
                           "Файл " + Quoted(fileName) + " уже существует. Перезаписать его?",
                           TMsgButtons::mbYesNo, TMsgResult::mrNo,
                           TMsgIcon::miQuestion) == TMsgResult::mrYes;
    };
    // The current name is offered for editing; whatever InputBox returns goes back to the engine.
    services.AskNewName = [](const std::string& fileName) {
        return DialogService().InputBox(
            {"Файл уже существует", "Введите новое имя файла", fileName});
    };
    // Text size in metres, from GDI measurement of the font.
    services.MeasureText = [](const TM2Font& font, const std::string& text) {
        const auto [width, height] = GdiTextExtentMetres(font, text);
        return TMifTextExtent{width, height};
    };
    return services;
}

void TMifExportForm::RunExport() {
    // Clears the previous run's errors and result before starting.
    ErrorList->clear();
    FResult.reset();
    std::optional<std::string> error;
    {
        TMifExportOptions options;
        // If reading the options throws, the message is kept, the engine is not called, and
        // BeginRun and EndRun still run as a pair so the wizard leaves its run state.
        try {
            options = ChosenOptions();
        } catch (const std::exception& e) {
            error = ExceptionText(e);
        }
        // Selected mode exports the active layer alone, so the layer bar counts one layer.
        const int layers =
            options.Selection == TMifSelection::msSelected ? 1 : int(options.Layers.size());
        TRunProgress progress(*this, layers);
        BeginRun(progress);
        if (!error)
            FResult = std::make_unique<TMifExportResult>(
                RunMifExport(FHost, options, Services(), progress));
        // The inner scope ends here, so the progress object is gone before the bars are reset
        // below.
        EndRun(TWizardClose::wcClose);
    }
    NextButton()->setEnabled(false);
    LayersBar->setValue(0);
    ObjectsBar->setValue(0);
    if (FResult) {
        for (const std::string& text : FResult->Errors) {
            // Trailing line breaks are removed so each error shows as a single list line.
            QString line = FromUtf8(NormalizeLineBreaks(text));
            while (line.endsWith('\n'))
                line.chop(1);
            ErrorList->addItem(line);
        }
        // An engine failure is reported like an options error, after the collected row errors are
        // listed.
        if (!FResult->Failure.empty()) error = FResult->Failure;
    }
    if (error) {
        ShowError(*error);
        return;
    }
    // Reached only when the engine ran, so FResult is set; a stopped run ends without the save
    // question.
    if (FResult->Stopped) return;
    // Only after a complete run is saving the scheme offered; the default answer is no.
    if (AskQuestion(kMifExportDoneCaption, kMifExportDoneQuestion, TMsgButtons::mbYesNo,
                    TMsgResult::mrNo) == TMsgResult::mrYes)
        SaveScheme();
}

// ---- the pages together ----------------------------------------------------------------

bool TMifExportForm::CanLeavePage(int page, bool forward) {
    // Going back is always allowed; only forward moves from the layers and options pages are
    // checked, and host errors keep the wizard on its page.
    if (!forward) return true;
    try {
        switch (page) {
        case xpLayers:
            return CheckLayers();
        case xpOptions:
            return CheckOptions();
        default:
            return true;
        }
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
}

void TMifExportForm::PageEntered(int page) {
    // Close on the process page and cancel elsewhere; entering it disables Next and runs the
    // export straight away.
    SetCloseMode(page == xpProcess ? TWizardClose::wcClose : TWizardClose::wcCancel);
    if (page != xpProcess) return;
    NextButton()->setEnabled(false);
    RunExport();
}

// The process page has no forward step.
void TMifExportForm::Finish() {}

void ExecuteMifExport(TM2CustomAddon& addon) {
    try {
        // The add-on's Uninitialize may free the window while it is shown.
        const QPointer<TMifExportForm> form = new TMifExportForm(addon);
        form->exec();
        // If the window was already freed, data() is null and the delete does nothing.
        delete form.data();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}
