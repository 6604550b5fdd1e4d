/*
 * Implements the four-page import wizard: source file, styles, semantic data and coordinates.
 * Leaving the source page scans the MIF file, and the distinct styles found become entries whose
 * map, layer and style the user picks. Leaving the styles page turns those entries into targets
 * and layers, whose column mapping the semantic page edits. Finish runs the import with a progress
 * object that switches between a wait window and a bar. While FFilling is set, widget updates are
 * being filled in by code, so the handlers ignore the signals they cause.
 */
#include "Addons/MifBridge/Ui/MIFTuningForm.h"

#include "AddonLib/Ui/DialogService.h"
#include "AddonLib/Ui/LongOperation.h"
#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/TransformControl.h"
#include "Addons/MifBridge/MifImportSettings.h"
#include "AddonLib/Graphics/GdiStyles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sstream>

namespace {

// Margin in pixels between the preview's edge and its sample.
constexpr int kPreviewInset = 16;
// Problems beyond these are counted in the closing message, not listed.
constexpr std::size_t kProblemsShown = 20;

// Style tree nodes: a group holds -1, a style entry its index.
constexpr int kEntryRole = Qt::UserRole;
// Layer tree nodes: a map holds -1, a layer its index in the targets' layers.
constexpr int kLayerRole = Qt::UserRole;
// Holds the map id as text, so BuildLayerTree can put the layers of one map under one node.
constexpr int kMapIDRole = Qt::UserRole + 1;
// Field choices: the index in the table's fields, kNewField for a new one.
constexpr int kFieldRole = Qt::UserRole;

struct TStyleGroup {
    TMIFGeometryKind Kind;
    const char* Caption;
};
// The order of the style tree's groups. Styles without geometry are listed last, but BuildTargets
// gives them no target.
constexpr TStyleGroup kStyleGroups[] = {{mgkPoint, "Точечные"},
                                        {mgkLinear, "Линейные"},
                                        {mgkPolygonal, "Полигональные"},
                                        {mgkText, "Текстовые"},
                                        {mgkNone, "Без геометрии"}};

// Indexes of the field list's columns, in the order of its header labels.
enum TFieldColumn { fcName, fcType, fcSize, fcTable, fcField };

QLineEdit* ReadOnlyEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    return edit;
}

template <class TRead>
QString NameOr(TRead read) {
    try {
        return FromUtf8(read());
    } catch (const Exception&) {
        return {};
    }
}

void FillCombo(QComboBox* combo, const std::vector<TMIFTuningForm::TChoice>& choices, int index) {
    combo->clear();
    for (const TMIFTuningForm::TChoice& choice : choices)
        combo->addItem(choice.Name);
    combo->setCurrentIndex(index);
}

std::string Trimmed(const QString& text) {
    return ToUtf8(text.trimmed());
}

} // namespace

// ------------------------------------------------------------------ preview

TMifStylePreview::TMifStylePreview(QWidget* parent) : QWidget(parent) {
    setMinimumSize(160, 100);
}

void TMifStylePreview::SetProps(const TMIFObjectProps* props) {
    // The props are copied, so the preview does not depend on the entry it was given.
    FProps = props ? std::make_unique<TMIFObjectProps>(*props) : nullptr;
    update();
}

// The sample is drawn from the painter the import will give the style, through
// the renderer's own pens, brushes and fonts, so it looks as the map will.
void TMifStylePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!FProps) return;
    TPropsHolder target;
    target.Props = *FProps;
    target.Kind = GeometryKind(FProps->ObjectType);
    // Point styles and styles without geometry are left as a blank white box.
    if (target.Kind != mgkLinear && target.Kind != mgkPolygonal && target.Kind != mgkText) return;
    TM2PainterAttrs attrs = BuildPainter(target, {});
    // The sample shows the nominal sizes, not those at some map scale.
    if (target.Kind == mgkText)
        attrs.Text().Font.ForZoomScale = 0;
    else
        attrs.Simple().Pen.ForZoomScale = 0;
    // Logical DPI divided by 25.4 gives pixels per millimetre.
    const TDeviceMetrics metrics{logicalDpiX() / 25.4, 1};
    const int w = width(), h = height(), m = kPreviewInset;
    if (target.Kind == mgkText) {
        const TM2Font& font = attrs.Text().Font;
        const std::optional<QFont> qfont = GdiFont(font, metrics);
        if (!qfont) return;
        painter.setFont(*qfont);
        painter.setPen(GdiColor(font.Color));
        // The baseline sits one ascent below the inset, so the tops of the glyphs start at the
        // inset.
        painter.drawText(QPoint(m, m + painter.fontMetrics().ascent()),
                         FromUtf8(attrs.Text().Text.Get()));
        return;
    }
    QPainterPath outline;
    QPainterPath fill;
    // A line is drawn as a V from the top-left corner through the bottom middle to the top-right
    // corner, and its fill path stays empty. A polygon is the inset rectangle, filled along the
    // same outline.
    if (target.Kind == mgkLinear) {
        outline.moveTo(m, m);
        outline.lineTo(w / 2, h - m);
        outline.lineTo(w - m, m);
    } else {
        outline.addRect(m, m, w - 2 * m, h - 2 * m);
        fill = outline;
    }
    PaintGdiPath(painter, fill, outline, attrs.Simple().Pen, attrs.Simple().Brush, metrics, true);
}

// ------------------------------------------------------------------ run progress

// The run's stages before the objects are a wait; the objects a bar. Either
// window's stop reaches the run.
class TMIFTuningForm::TRunProgress : public TProgress {
public:
    TRunProgress() : TProgress(std::chrono::milliseconds(0)) {}

protected:
    void Changed() override {
        // A finished run closes both windows; a stage titled kMifImportCaption uses the bar, and
        // any other stage uses the wait window.
        if (Finished()) {
            FWait.reset();
            FBar.reset();
        } else if (Text() == kMifImportCaption) {
            ShowBar();
        } else {
            ShowWait();
        }
    }

private:
    void ShowWait() {
        if (!FWait) FWait = std::make_unique<TWaitForm>();
        FWait->Start(Text(), 0);
        // The stop button is checked on each change, so a stop reaches the run at its next report.
        if (FWait->StopRequested()) RequestStop();
    }
    void ShowBar() {
        // The wait window is closed when the bar appears. The bar takes its total from Expected
        // only once, when it is created; later changes only move its done count.
        FWait.reset();
        if (!FBar) {
            FBar = std::make_unique<TProgressForm>(QString::fromUtf8(kMifImportCaption));
            FBar->Start(Text(), Expected());
        }
        FBar->SetDone(Done());
        if (FBar->StopRequested()) RequestStop();
    }

    std::unique_ptr<TWaitForm> FWait;
    std::unique_ptr<TProgressForm> FBar;
};

// ------------------------------------------------------------------ the wizard

TMIFTuningForm::TMIFTuningForm(TM2CustomAddon& addon, std::string& lastFolder, QWidget* parent)
    : TWizardForm(parent), FLastFolder(lastFolder),
      FHost(TMifHost::FromManager(addon.AddonManager().OleObject)) {
    AddPage(BuildSourcePage(), QStringLiteral("Д&алее >"));
    AddPage(BuildStylePage(), QStringLiteral("Д&алее >"));
    AddPage(BuildSemanticPage(), QStringLiteral("Д&алее >"));
    AddPage(BuildCoordinatesPage(), QStringLiteral("Г&отово"));
    BackButton()->setText(QStringLiteral("< &Назад"));
    resize(640, 460);
    // The wizard opens on the source page.
    ShowPage(mpSource);
}

TMIFTuningForm::~TMIFTuningForm() = default;

QWidget* TMIFTuningForm::BuildSourcePage() {
    auto* page = new QWidget(this);
    FFileEdit = new QLineEdit(page);
    FFileEdit->setObjectName(QStringLiteral("MIFFileNameEdit"));
    FBrowse = new QPushButton(QStringLiteral("..."), page);
    connect(FBrowse, &QPushButton::clicked, this, [this] { Browse(); });
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(FFileEdit, 1);
    fileRow->addWidget(FBrowse);

    FImportSem = new QCheckBox(QStringLiteral("Импортировать семантические данные"), page);
    FImportSem->setObjectName(QStringLiteral("ImportSemCheckBox"));
    // Semantic data is imported by default; DOS-to-Windows text conversion is off.
    FImportSem->setChecked(true);
    FOemToWin = new QCheckBox(QStringLiteral("Преобразование текста DOS -> Windows"), page);
    FOemToWin->setObjectName(QStringLiteral("OemToWinCheckBox"));

    auto* info = new QGroupBox(QStringLiteral("Информация"), page);
    FNumObjects = ReadOnlyEdit(info);
    FNumObjects->setObjectName(QStringLiteral("NumObjectsEdit"));
    FOriginBounds = ReadOnlyEdit(info);
    FOriginBounds->setObjectName(QStringLiteral("OriginBoundsEdit"));
    auto* form = new QFormLayout(info);
    form->addRow(QStringLiteral("Количество объектов"), FNumObjects);
    form->addRow(QStringLiteral("Границы"), FOriginBounds);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("MIF-файл"), page));
    layout->addLayout(fileRow);
    layout->addWidget(FImportSem);
    layout->addWidget(FOemToWin);
    layout->addWidget(info);
    layout->addStretch();
    return page;
}

QWidget* TMIFTuningForm::BuildStylePage() {
    auto* page = new QWidget(this);
    FStyleTree = new QTreeWidget(page);
    FStyleTree->setObjectName(QStringLiteral("MifStyleTV"));
    FStyleTree->setHeaderHidden(true);
    connect(FStyleTree, &QTreeWidget::currentItemChanged, this, [this] { ShowEntry(); });

    FNoImport = new QCheckBox(QStringLiteral("Не импортировать объекты данного стиля"), page);
    FNoImport->setObjectName(QStringLiteral("NoImportStyleCheckBox"));
    connect(FNoImport, &QCheckBox::toggled, this, [this](bool on) { NoImportToggled(on); });

    FTargetGroup = new QGroupBox(QStringLiteral("Слой/Стиль в ГИС"), page);
    FMapCbx = new QComboBox(FTargetGroup);
    FMapCbx->setObjectName(QStringLiteral("MapCbx"));
    FLayerCbx = new QComboBox(FTargetGroup);
    FLayerCbx->setObjectName(QStringLiteral("LayerCbx"));
    FStyleCbx = new QComboBox(FTargetGroup);
    FStyleCbx->setObjectName(QStringLiteral("StyleCbx"));
    // activated fires only on user interaction, not on the setCurrentIndex calls made in
    // ShowEntry.
    connect(FMapCbx, &QComboBox::activated, this, [this](int i) { MapChosen(i); });
    connect(FLayerCbx, &QComboBox::activated, this, [this](int i) { LayerChosen(i); });
    connect(FStyleCbx, &QComboBox::activated, this, [this](int i) { StyleChosen(i); });
    auto* targets = new QFormLayout(FTargetGroup);
    targets->addRow(QStringLiteral("Карта"), FMapCbx);
    targets->addRow(QStringLiteral("Слой"), FLayerCbx);
    targets->addRow(QStringLiteral("Стиль"), FStyleCbx);

    FStylePropagate = new QPushButton(QStringLiteral("Распространить"), page);
    FStylePropagate->setObjectName(QStringLiteral("StylePropagateBtn"));
    connect(FStylePropagate, &QPushButton::clicked, this, [this] { PropagateStyle(); });

    auto* sample = new QGroupBox(QStringLiteral("Пример объекта данного стиля"), page);
    FPreview = new TMifStylePreview(sample);
    FPreview->setObjectName(QStringLiteral("MifPaintBox"));
    (new QVBoxLayout(sample))->addWidget(FPreview);

    auto* right = new QVBoxLayout;
    right->addWidget(FNoImport);
    right->addWidget(FTargetGroup);
    right->addWidget(FStylePropagate, 0, Qt::AlignRight);
    right->addWidget(sample, 1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(FStyleTree, 2);
    layout->addLayout(right, 3);
    return page;
}

QWidget* TMIFTuningForm::BuildSemanticPage() {
    auto* page = new QWidget(this);
    FLayerTree = new QTreeWidget(page);
    FLayerTree->setObjectName(QStringLiteral("LayersTV"));
    FLayerTree->setHeaderHidden(true);
    connect(FLayerTree, &QTreeWidget::currentItemChanged, this, [this] { ShowLayer(); });

    FNewTableName = new QLineEdit(page);
    FNewTableName->setObjectName(QStringLiteral("NewTableNameEdit"));
    // textChanged also fires on ShowLayer's setText; the FFilling test keeps that from writing
    // back into the layer.
    connect(FNewTableName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (TMifLayerSemHolder* layer = SelectedLayer(); layer && !FFilling)
            layer->NewTableName = Trimmed(text);
    });

    FFieldList = new QTreeWidget(page);
    FFieldList->setObjectName(QStringLiteral("FieldsLV"));
    FFieldList->setRootIsDecorated(false);
    FFieldList->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Тип "),
                                 QStringLiteral("Размер"), QStringLiteral("Таблица"),
                                 QStringLiteral("Имя поля")});
    connect(FFieldList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* row) { ShowColumn(row); });

    FTableCbx = new QComboBox(page);
    FTableCbx->setObjectName(QStringLiteral("TableCbx"));
    FFieldCbx = new QComboBox(page);
    FFieldCbx->setObjectName(QStringLiteral("FieldCbx"));
    connect(FTableCbx, &QComboBox::activated, this, [this](int i) { TableChosen(i); });
    connect(FFieldCbx, &QComboBox::activated, this, [this](int i) { FieldChosen(i); });
    FSemPropagate = new QPushButton(QStringLiteral("Распространить"), page);
    FSemPropagate->setObjectName(QStringLiteral("SemPropagateBtn"));
    connect(FSemPropagate, &QPushButton::clicked, this, [this] { PropagateSemantic(); });

    auto* choice = new QFormLayout;
    choice->addRow(QStringLiteral("Таблица"), FTableCbx);
    choice->addRow(QStringLiteral("Поле"), FFieldCbx);
    auto* name = new QFormLayout;
    name->addRow(QStringLiteral("Имя новой таблицы"), FNewTableName);
    auto* right = new QVBoxLayout;
    right->addLayout(name);
    right->addWidget(FFieldList, 1);
    right->addLayout(choice);
    right->addWidget(FSemPropagate, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(FLayerTree, 1);
    layout->addLayout(right, 3);
    return page;
}

QWidget* TMIFTuningForm::BuildCoordinatesPage() {
    auto* page = new QWidget(this);
    FApproxCount = new QLineEdit(QString::number(kDefaultApproxCount), page);
    FApproxCount->setObjectName(QStringLiteral("ApproxCountEdit"));
    FTransform = new TTransformControl(page);
    FTransform->RotationDialog = rdkDegreesRadiansDecimal;
    auto* approx = new QFormLayout;
    approx->addRow(QStringLiteral("Число отрезков аппроксимации окружности"), FApproxCount);
    auto* transform = new QGroupBox(QStringLiteral("Преобразование координат"), page);
    (new QVBoxLayout(transform))->addWidget(FTransform);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(approx);
    layout->addWidget(transform, 1);
    return page;
}

QString TMIFTuningForm::PageCaption(int page) {
    switch (page) {
    case mpSource:
        return QStringLiteral("Исходный файл");
    case mpStyles:
        return QStringLiteral("Стили");
    case mpSemantic:
        return QStringLiteral("Семантические данные");
    default:
        return QStringLiteral("Координаты");
    }
}

QString TMIFTuningForm::BoundsText(const TDRect& e) {
    // Example: a rectangle (1,2)-(3,4) shows as "(1.0000  2.0000) x (3.0000  4.0000)".
    return QString::asprintf("(%.4f  %.4f) x (%.4f  %.4f)", e.x1, e.y1, e.x2, e.y2);
}

QString TMIFTuningForm::ColumnSizeText(const TMIFColumnInfo& column) {
    const TMIFColumnTypeDesc& type = kMIFColumnTypes[column.Type];
    if (!type.HasWidth) return {};
    // Example: width 10 with 2 decimals gives "10.2"; a type without a width gives an empty cell.
    if (type.HasDecimals) return QStringLiteral("%1.%2").arg(column.Width).arg(column.Decimals);
    return QString::number(column.Width);
}

std::string TMIFTuningForm::DoneText(const TMifImportResult& result) {
    std::string text = kImportDone;
    if (!result.ProblemCount) return text;
    text += "\r\n\r\nЗамечания: " + std::to_string(result.ProblemCount);
    // At most kProblemsShown problems are listed, and ProblemCount may exceed the size of the
    // Problems list. Example: ProblemCount 25 with 25 problems stored lists 20 and ends with "...
    // (5)"; with only 3 stored it lists 3 and ends with "... (22)".
    const std::size_t shown = std::min(result.Problems.size(), kProblemsShown);
    for (std::size_t i = 0; i < shown; ++i)
        text += "\r\n" + result.Problems[i];
    if (result.ProblemCount > std::int64_t(shown))
        text += "\r\n... (" + std::to_string(result.ProblemCount - std::int64_t(shown)) + ")";
    return text;
}

void TMIFTuningForm::PageEntered(int page) {
    setWindowTitle(QStringLiteral("Импорт MIF/MID: ") + PageCaption(page));
}

bool TMIFTuningForm::CanLeavePage(int page, bool forward) {
    // Going back is always allowed. Going forward runs what the next page needs, and any
    // std::exception is shown and keeps the user on the current page.
    if (!forward) return true;
    try {
        switch (page) {
        case mpSource:
            return ScanMifFile();
        case mpStyles:
            // FTargets and the layer tree are rebuilt on each forward step from the styles page,
            // so semantic choices made on an earlier visit are discarded.
            BuildTargets();
            BuildLayerTree();
            return true;
        case mpSemantic:
            CheckSemanticMapping(FTargets, FScan.Header);
            return true;
        default:
            // Only a validity check here; Finish parses the value again for the run.
            ParseApproxCount(ToUtf8(FApproxCount->text()));
            return true;
        }
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
}

// ------------------------------------------------------------------ source file

void TMIFTuningForm::Browse() {
    TFileDialogRequest request;
    request.Caption = "Выбор импортируемого MIF-файла";
    request.Filter = "MIF-файлы (*.mif)|*.mif|Все файлы (*.*)|*.*";
    request.DefaultExt = "mif";
    request.InitialPath = FLastFolder;
    request.FileMustExist = true;
    if (const std::optional<std::string> path = DialogService().OpenFile(request))
        FFileEdit->setText(FromUtf8(*path));
}

void TMIFTuningForm::LoadSettings(const std::filesystem::path& path) {
    try {
        const std::optional<std::string> transform = LoadMifImportSettings(path);
        // No value leaves the transform as it is; an empty text clears its chain.
        if (!transform) return;
        if (transform->empty()) {
            FTransform->ClearItems();
            return;
        }
        std::istringstream chain(*transform);
        FTransform->LoadFromStream(chain);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

TMifImportSource TMIFTuningForm::Source() const {
    return {std::filesystem::path(ToUtf8(FFileEdit->text().trimmed())), FImportSem->isChecked(),
            FOemToWin->isChecked()};
}

bool TMIFTuningForm::ScanMifFile() {
    const TMifImportSource source = Source();
    // The files are checked before anything is cleared, so a missing file keeps the previous scan
    // and tree.
    source.CheckFiles();
    FStyleTree->clear();
    FEntries.clear();
    // Cleared before the scan, so a failed or raising scan leaves no stale styles or figures.
    FScan = {};
    FNumObjects->clear();
    FOriginBounds->clear();
    TProgressForm progress(QString::fromUtf8(kMifScanCaption));
    progress.StopButton()->setText(QStringLiteral("Стоп"));
    BeginRun(progress);
    try {
        FScan = ::ScanMifFile(source, progress);
    } catch (...) {
        // EndRun runs on the failing path too, before the exception is passed on.
        EndRun(TWizardClose::wcCancel);
        throw;
    }
    EndRun(TWizardClose::wcCancel);
    // The import later uses FSource, the source of the last successful scan, not whatever the edit
    // holds at Finish.
    FSource = source;
    FLastFolder = source.MifPath.parent_path().string();
    BuildStyleTree();
    FNumObjects->setText(QString::number(FScan.ObjectCount));
    if (FScan.HasExtent) FOriginBounds->setText(BoundsText(FScan.Extent));
    return true;
}

// ------------------------------------------------------------------ styles

std::vector<TMIFTuningForm::TChoice> TMIFTuningForm::MapChoices() const {
    // Index 0 of every choice list is the "new" item with an empty id, so an index above 0 means
    // an existing map, layer or style.
    std::vector<TChoice> maps{{QString::fromUtf8(kNewMapItem)}};
    for (const TM2ID& map : FHost.Project.GetMapList().ToVector())
        maps.push_back({NameOr([&] { return FHost.Db.GetMapAttrs(map).Name.Get(); }), map});
    return maps;
}

std::vector<TMIFTuningForm::TChoice> TMIFTuningForm::LayerChoices(const TM2ID& map) const {
    std::vector<TChoice> layers{{QString::fromUtf8(kNewLayerItem)}};
    if (IsNoID(map)) return layers;
    for (const TM2ID& layer : FHost.Db.GetLayerList(map).ToVector())
        layers.push_back({NameOr([&] { return FHost.Db.GetLayerAttrs(layer).Name.Get(); }), layer});
    return layers;
}

std::vector<TMIFTuningForm::TChoice> TMIFTuningForm::StyleChoices(const TM2ID& layer) const {
    std::vector<TChoice> styles{{QString::fromUtf8(kNewStyleItem)}};
    if (IsNoID(layer)) return styles;
    for (const TM2ID& style : FHost.Db.GetStyleList(layer).ToVector())
        styles.push_back({FromUtf8(FHost.Db.GetStyle(style).GetAttrs().Name.Get()), style});
    return styles;
}

void TMIFTuningForm::BuildStyleTree() {
    const std::vector<TChoice> maps = MapChoices();
    // Entries follow the scan's style order, and every entry starts with a new map, layer and
    // style.
    for (int i = 0; i < FScan.Styles.Count(); ++i)
        FEntries.push_back(
            {FScan.Styles.Items(i), false, maps, LayerChoices(kNoID), StyleChoices(kNoID)});
    // Signals stay blocked while the tree is built and selected; ShowEntry is called once,
    // explicitly, at the end.
    const QSignalBlocker quiet(FStyleTree);
    QTreeWidgetItem* first = nullptr;
    for (const TStyleGroup& group : kStyleGroups) {
        auto* node = new QTreeWidgetItem({QString::fromUtf8(group.Caption)});
        node->setData(0, kEntryRole, -1);
        for (std::size_t i = 0; i < FEntries.size(); ++i) {
            if (GeometryKind(FEntries[i].Props.ObjectType) != group.Kind) continue;
            // Numbers come from the entry index across all groups, so the numbers within one group
            // can skip.
            auto* entry = new QTreeWidgetItem(node, {QStringLiteral("Стиль %1").arg(i + 1)});
            entry->setData(0, kEntryRole, int(i));
            if (!first) first = entry;
        }
        // A group without styles is not shown.
        if (node->childCount())
            FStyleTree->addTopLevelItem(node);
        else
            delete node;
    }
    FStyleTree->expandAll();
    FStyleTree->setCurrentItem(first);
    ShowEntry();
}

TMIFTuningForm::TStyleEntry* TMIFTuningForm::SelectedEntry() {
    const QTreeWidgetItem* item = FStyleTree->currentItem();
    // Group nodes hold -1 and give no entry.
    const int index = item ? item->data(0, kEntryRole).toInt() : -1;
    return index >= 0 ? &FEntries.at(std::size_t(index)) : nullptr;
}

void TMIFTuningForm::ShowEntry() {
    const TStyleEntry* entry = SelectedEntry();
    // setChecked here emits toggled, which NoImportToggled ignores while FFilling is set.
    FFilling = true;
    FNoImport->setEnabled(entry != nullptr);
    FNoImport->setChecked(entry && entry->NoImport);
    FTargetGroup->setEnabled(entry && !entry->NoImport);
    FStylePropagate->setEnabled(entry != nullptr);
    FMapCbx->clear();
    FLayerCbx->clear();
    FStyleCbx->clear();
    if (entry) {
        FillCombo(FMapCbx, entry->Maps, entry->Map);
        FillCombo(FLayerCbx, entry->Layers, entry->Layer);
        FillCombo(FStyleCbx, entry->Styles, entry->Style);
    }
    // Layers can be chosen only in an existing map, and styles only in an existing layer.
    FLayerCbx->setEnabled(entry && entry->Map > 0);
    FStyleCbx->setEnabled(entry && entry->Layer > 0);
    FPreview->SetProps(entry ? &entry->Props : nullptr);
    FFilling = false;
}

void TMIFTuningForm::NoImportToggled(bool on) {
    TStyleEntry* entry = SelectedEntry();
    if (FFilling || !entry) return;
    entry->NoImport = on;
    FTargetGroup->setEnabled(!on);
}

void TMIFTuningForm::MapChosen(int index) {
    TStyleEntry* entry = SelectedEntry();
    if (FFilling || !entry || index < 0) return;
    try {
        entry->Map = index;
        // A new map makes the earlier layer and style invalid, so both go back to "new".
        entry->Layers = LayerChoices(entry->Maps.at(std::size_t(index)).ID);
        entry->Styles = StyleChoices(kNoID);
        entry->Layer = entry->Style = 0;
    } catch (const std::exception& e) {
        ShowException(e);
    }
    // Refreshes the combos and their enabled states from the entry.
    ShowEntry();
}

void TMIFTuningForm::LayerChosen(int index) {
    TStyleEntry* entry = SelectedEntry();
    if (FFilling || !entry || index < 0) return;
    try {
        entry->Layer = index;
        entry->Styles = StyleChoices(entry->Layers.at(std::size_t(index)).ID);
        entry->Style = 0;
    } catch (const std::exception& e) {
        ShowException(e);
    }
    ShowEntry();
}

void TMIFTuningForm::StyleChosen(int index) {
    if (TStyleEntry* entry = SelectedEntry(); entry && !FFilling && index >= 0)
        entry->Style = index;
}

// Every other entry, whatever its kind, gets the same map, layer and style.
void TMIFTuningForm::PropagateStyle() {
    const TStyleEntry* selected = SelectedEntry();
    if (!selected) return;
    // The selection is copied first, because the loop also overwrites the entry it points to.
    // NoImport is not propagated.
    const TStyleEntry source = *selected;
    for (TStyleEntry& entry : FEntries) {
        entry.Map = source.Map;
        entry.Layers = source.Layers;
        entry.Layer = source.Layer;
        entry.Styles = source.Styles;
        entry.Style = source.Style;
    }
}

// ------------------------------------------------------------------ semantic data

void TMIFTuningForm::BuildTargets() {
    std::vector<TMifStyleChoice> choices;
    // Map, Layer and Style are indexes into the entry's own lists; index 0 gives an empty id, that
    // is, "new".
    for (const TStyleEntry& e : FEntries)
        choices.push_back({e.Props, e.NoImport, e.Maps.at(std::size_t(e.Map)).ID,
                           e.Layers.at(std::size_t(e.Layer)).ID,
                           e.Styles.at(std::size_t(e.Style)).ID});
    FTargets = ::BuildTargets(choices, FScan.Header, FHost);
}

void TMIFTuningForm::BuildLayerTree() {
    const QSignalBlocker quiet(FLayerTree);
    FLayerTree->clear();
    QTreeWidgetItem* first = nullptr;
    for (std::size_t i = 0; i < FTargets.Layers.size(); ++i) {
        const TMifLayerSemHolder& layer = FTargets.Layers[i];
        QTreeWidgetItem* map = nullptr;
        const QString mapID = FromUtf8(layer.MapID.Get());
        // Layers whose map ids give the same text share one map node.
        for (int m = 0; m < FLayerTree->topLevelItemCount() && !map; ++m)
            if (FLayerTree->topLevelItem(m)->data(0, kMapIDRole).toString() == mapID)
                map = FLayerTree->topLevelItem(m);
        if (!map) {
            // Only an existing map's name is read from the host.
            const QString name = IsNoID(layer.MapID) ? QString::fromUtf8(kNewMapItem) : NameOr([&] {
                return FHost.Db.GetMapAttrs(layer.MapID).Name.Get();
            });
            map = new QTreeWidgetItem(FLayerTree, {name});
            // Map nodes hold -1, so SelectedLayer gives no layer for them.
            map->setData(0, kLayerRole, -1);
            map->setData(0, kMapIDRole, mapID);
        }
        const QString name = IsNoID(layer.LayerID) ? QString::fromUtf8(kNewLayerItem) : NameOr([&] {
            return FHost.Db.GetLayerAttrs(layer.LayerID).Name.Get();
        });
        auto* node = new QTreeWidgetItem(map, {name});
        node->setData(0, kLayerRole, int(i));
        if (!first) first = node;
    }
    FLayerTree->expandAll();
    FLayerTree->setCurrentItem(first);
    ShowLayer();
}

TMifLayerSemHolder* TMIFTuningForm::SelectedLayer() {
    const QTreeWidgetItem* item = FLayerTree->currentItem();
    const int index = item ? item->data(0, kLayerRole).toInt() : -1;
    return index >= 0 ? &FTargets.Layers.at(std::size_t(index)) : nullptr;
}

std::vector<TMIFColumnInfo> TMIFTuningForm::SelectedColumns() {
    const TMifLayerSemHolder* layer = SelectedLayer();
    return layer ? LayerColumns(FScan.Header, *layer) : std::vector<TMIFColumnInfo>{};
}

int TMIFTuningForm::SelectedColumn() const {
    const QTreeWidgetItem* row = FFieldList->currentItem();
    // Rows are added one per LayerColumns entry, so the row index is the column index into Fields.
    return row ? FFieldList->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(row)) : -1;
}

void TMIFTuningForm::ShowLayer() {
    const TMifLayerSemHolder* layer = SelectedLayer();
    // FFilling keeps the textChanged handler from storing the text being filled in.
    FFilling = true;
    FNewTableName->setEnabled(layer != nullptr);
    FNewTableName->setText(layer ? FromUtf8(layer->NewTableName) : QString());
    FFilling = false;
    // With the list quiet, clearing and filling do not call ShowColumn for each row; it is called
    // once at the end.
    const QSignalBlocker quiet(FFieldList);
    FFieldList->clear();
    if (layer) {
        const std::vector<TMIFColumnInfo> columns = LayerColumns(FScan.Header, *layer);
        for (const TMIFColumnInfo& column : columns)
            new QTreeWidgetItem(FFieldList,
                                {FromUtf8(column.Name),
                                 QString::fromUtf8(kMIFColumnTypes[column.Type].Caption),
                                 ColumnSizeText(column)});
        // The table and field cells are filled before the columns are sized, so they are sized to
        // fit them too.
        ShowColumnChoice();
        for (int c = 0; c < FFieldList->columnCount(); ++c)
            FFieldList->resizeColumnToContents(c);
        if (FFieldList->topLevelItemCount())
            FFieldList->setCurrentItem(FFieldList->topLevelItem(0));
    }
    ShowColumn(FFieldList->currentItem());
}

// The "Таблица" and "Имя поля" cells of every row.
void TMIFTuningForm::ShowColumnChoice() {
    const TMifLayerSemHolder* layer = SelectedLayer();
    if (!layer) return;
    for (int c = 0; c < FFieldList->topLevelItemCount(); ++c) {
        // Fields has one entry per row, including the "Text" row when the layer has one.
        const TMifSemField& f = layer->Fields.at(std::size_t(c));
        QString table, field;
        if (f.Table == kIgnoreColumn) {
            table = QString::fromUtf8(kIgnoreColumnItem);
        } else if (f.Table == kNewTable) {
            table = QString::fromUtf8(kNewTableItem);
        } else {
            const TLayerTable& t = layer->Tables.at(std::size_t(f.Table));
            table = FromUtf8(t.UserTableName);
            field = f.Field == kNewField ? QString::fromUtf8(kNewFieldItem)
                                         : FromUtf8(t.Fields.at(std::size_t(f.Field)).FieldName);
        }
        FFieldList->topLevelItem(c)->setText(fcTable, table);
        FFieldList->topLevelItem(c)->setText(fcField, field);
    }
}

void TMIFTuningForm::ShowColumn(QTreeWidgetItem* row) {
    const TMifLayerSemHolder* layer = SelectedLayer();
    const int column = row ? FFieldList->indexOfTopLevelItem(row) : -1;
    FFilling = true;
    FTableCbx->clear();
    FFieldCbx->clear();
    const bool shown = layer && column >= 0;
    FTableCbx->setEnabled(shown);
    FSemPropagate->setEnabled(shown);
    FFieldCbx->setEnabled(false);
    if (shown) {
        const TMifSemField& f = layer->Fields.at(std::size_t(column));
        FTableCbx->addItem(QString::fromUtf8(kIgnoreColumnItem));
        FTableCbx->addItem(QString::fromUtf8(kNewTableItem));
        for (const TLayerTable& table : layer->Tables)
            FTableCbx->addItem(FromUtf8(table.UserTableName));
        // The combo lists "ignore", "new table" and then the tables, so Table + 2 is the item:
        // kIgnoreColumn (-2) gives 0, kNewTable (-1) gives 1, and table 0 gives 2.
        FTableCbx->setCurrentIndex(f.Table + 2);
        if (f.Table >= 0) {
            const TMIFColumnType type = SelectedColumns().at(std::size_t(column)).Type;
            const std::vector<TLayerTableField>& fields =
                layer->Tables[std::size_t(f.Table)].Fields;
            // Only fields that accept the column are listed, so an item's position can differ from
            // the field index it carries as data.
            FFieldCbx->addItem(QString::fromUtf8(kNewFieldItem), kNewField);
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (FieldAcceptsColumn(fields[i].DataType, type))
                    FFieldCbx->addItem(FromUtf8(fields[i].Caption), int(i));
            // findData maps the stored field index back to its item; a field not listed falls back
            // to item 0, the new field.
            FFieldCbx->setCurrentIndex(std::max(FFieldCbx->findData(f.Field, kFieldRole), 0));
            FFieldCbx->setEnabled(true);
        }
    }
    FFilling = false;
}

void TMIFTuningForm::TableChosen(int index) {
    TMifLayerSemHolder* layer = SelectedLayer();
    const int column = SelectedColumn();
    if (FFilling || !layer || column < 0 || index < 0) return;
    try {
        // Subtracting 2 turns the combo position back into kIgnoreColumn, kNewTable or a table
        // index.
        ChooseTable(*layer, SelectedColumns(), std::size_t(column), index - 2);
    } catch (const std::exception& e) {
        ShowException(e);
    }
    // The row cells and combos are redrawn even after a refusal, so they show the mapping that was
    // actually kept.
    ShowColumnChoice();
    ShowColumn(FFieldList->currentItem());
}

void TMIFTuningForm::FieldChosen(int index) {
    TMifLayerSemHolder* layer = SelectedLayer();
    const int column = SelectedColumn();
    if (FFilling || !layer || column < 0 || index < 0) return;
    try {
        // The item's data, not its position, is the field index (or kNewField).
        ChooseField(*layer, SelectedColumns(), std::size_t(column),
                    FFieldCbx->itemData(index, kFieldRole).toInt());
    } catch (const std::exception& e) {
        ShowException(e);
    }
    ShowColumnChoice();
    ShowColumn(FFieldList->currentItem());
}

// Every other column goes to the selected column's table; in an existing
// table, to the field of its own name that can hold it.
void TMIFTuningForm::PropagateSemantic() {
    TMifLayerSemHolder* layer = SelectedLayer();
    const int selected = SelectedColumn();
    if (!layer || selected < 0) return;
    const std::vector<TMIFColumnInfo> columns = SelectedColumns();
    const int table = layer->Fields.at(std::size_t(selected)).Table;
    for (std::size_t c = 0; c < layer->Fields.size(); ++c) {
        if (int(c) == selected) continue;
        layer->Fields[c] = {table, kNewField};
        if (table < 0) continue;
        const std::vector<TLayerTableField>& fields = layer->Tables[std::size_t(table)].Fields;
        // Here a field is matched by FieldName, compared exactly, unlike ChooseTable, which
        // compares Caption with case ignored.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].FieldName == columns[c].Name &&
                FieldAcceptsColumn(fields[i].DataType, columns[c].Type)) {
                layer->Fields[c].Field = int(i);
                break;
            }
    }
    ShowColumnChoice();
}

// ------------------------------------------------------------------ the run

void TMIFTuningForm::Finish() {
    TMifImportOptions options;
    try {
        // An invalid count keeps the wizard open, with nothing run.
        options.ApproxCount = ParseApproxCount(ToUtf8(FApproxCount->text()));
    } catch (const std::exception& e) {
        ShowException(e);
        return;
    }
    FTransform->BuildMatrix(options.Matrix);
    // The run decides whether to ask. Yes and No map to their answers, and any other reply
    // cancels.
    const TTerritoryQuestion question = [] {
        switch (AskQuestion(kTerritoryWarningTitle, kTerritoryQuestion, TMsgButtons::mbYesNoCancel,
                            TMsgResult::mrYes, TMsgIcon::miWarning)) {
        case TMsgResult::mrYes:
            return TTerritoryAnswer::taYes;
        case TMsgResult::mrNo:
            return TTerritoryAnswer::taNo;
        default:
            return TTerritoryAnswer::taCancel;
        }
    };
    TRunProgress progress;
    BeginRun(progress);
    FResult = std::make_unique<TMifImportResult>(
        RunMifImport(FSource, FScan, FTargets, options, FHost, progress, question));
    // The progress windows close before any message is shown.
    EndRun(TWizardClose::wcCancel);
    // A cancelled run returns quietly and the wizard stays open.
    if (FResult->Cancelled) return;
    if (!FResult->Error.empty()) {
        ShowError(FResult->Error);
        return;
    }
    // Settings are saved only after a successful run, and a failed save is only reported.
    ShowMessage(DoneText(*FResult));
    SaveSettings();
    accept();
}

// A document that cannot be written is reported; the import stands.
void TMIFTuningForm::SaveSettings() {
    try {
        std::ostringstream chain;
        FTransform->SaveToStream(chain);
        SaveMifImportSettings(MifImportSettingsPath(), chain.str());
    } catch (const std::exception& e) {
        ShowException(e);
    }
}
