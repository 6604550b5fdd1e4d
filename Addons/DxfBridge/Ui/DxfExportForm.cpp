/*
 * The DXF export wizard: a page of maps and their layers to tick, a page of export options, and a
 * page that runs the export and shows its progress. ChosenOptions is the one place where the
 * widgets become a TDxfExportOptions; the options page's live preview of a layer name uses it, and
 * so does the run. Moving forward is gated by CanLeavePage: at least one ticked layer, then
 * CheckOptions. Entering the process page calls RunExport, which hands a TExportProgress to
 * RunDxfExport so that the two bars and the step labels follow the engine.
 */
#include "Addons/DxfBridge/Ui/DxfExportForm.h"

#include "AddonLib/Ui/DialogService.h"
#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/ValidatingFloatEdit.h"
#include "AddonLib/Ui/XTreeView.h"
#include "Addons/DxfBridge/Ui/DxfImportForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One label per step, in the order ShowStep walks them: it compares the index with the step
// values, such as esBlocks.
constexpr const char* kStepTexts[] = {"Запись заголовка (HEADER)", "Запись таблицы слоев (TABLES)",
                                      "Запись блоков (BLOCKS)", "Запись графики (ENTITIES)"};
// The layer-name limit the spin box starts at; the box allows 0 up to kMaxNameLimit.
constexpr int kDefaultNameLimit = 31;
// DXF layer names have no use for more.
constexpr int kMaxNameLimit = 255;
// The decimals ScaleEdit accepts.
constexpr int kScaleDecimals = 2;

// The drawing is written in a one-byte code page and the engine replaces
// bytes: the characters of the substitution, its replacement and the
// decimal separator are printable ASCII.
const QRegularExpression kAsciiText(QStringLiteral("[\\x20-\\x7E]*"));
// Both patterns end in '?', so an edit may also be empty. kAsciiChar admits a space as the
// replacement character.
const QRegularExpression kAsciiChar(QStringLiteral("[\\x20-\\x7E]?"));
// Unlike kAsciiChar, a blank is refused, so the decimal separator is a visible mark. CheckOptions
// refuses the field when it is empty.
const QRegularExpression kAsciiMark(QStringLiteral("[\\x21-\\x7E]?"));

// Keeps only characters 0x20..0x7E and drops the rest without notice. For example, "a—b" gives
// "ab".
std::string Ascii(const QString& text) {
    std::string ascii;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) ascii += char(c.unicode());
    return ascii;
}

// The first printable ASCII character of `text`, or `absent` when it has none. ChosenOptions uses
// this so an emptied field keeps the option's default.
char FirstAscii(const QString& text, char absent) {
    const std::string ascii = Ascii(text);
    return ascii.empty() ? absent : ascii.front();
}

// A one-character edit limited to `allowed`, sized to about two "W" glyphs plus a margin.
QLineEdit* OneCharEdit(const QString& text, const QRegularExpression& allowed, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setMaxLength(1);
    edit->setValidator(new QRegularExpressionValidator(allowed, edit));
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 12);
    return edit;
}

} // namespace

// The bars follow the engine's stages, one per layer: the layer bar counts
// the layers begun, the object bar the objects of the current one. Objects
// are written as blocks first and inserted after the last layer. Each report
// lets the window's events run, so "Прервать" answers.
class TDxfExportForm::TExportProgress : public TProgress {
public:
    // The layer bar's range is at least 1, so a run with no layers still has a valid range. The
    // object bar stays 0..1 until the first stage reports how much it expects.
    TExportProgress(TDxfExportForm& form, int layers, bool blocks)
        : FForm(form), FLayers(layers), FBlocks(blocks) {
        FForm.LayerBar->setRange(0, std::max(layers, 1));
        FForm.LayerBar->setValue(0);
        FForm.ObjectBar->setRange(0, 1);
        FForm.ObjectBar->setValue(0);
    }

protected:
    // A new stage is counted when a report is not finished and either nothing has begun yet or the
    // previous report was finished. Its Expected count, clamped to 1..INT32_MAX, becomes the
    // object bar's range. The layer bar shows completed stages, that is FBegun less one while a
    // stage runs, capped at FLayers. With 3 layers, the first report gives FBegun 1 and a layer
    // bar of 0, and the end of that stage shows 1.
    void Changed() override {
        if (!Finished() && (FBegun == 0 || FWasFinished)) {
            if (FBegun == 0) FForm.ShowStep(FBlocks ? esBlocks : esEntities);
            ++FBegun;
            FForm.ObjectBar->setRange(0, int(std::clamp<std::int64_t>(Expected(), 1, INT32_MAX)));
        }
        // Remembered so that the next unfinished report is taken as the start of another stage.
        FWasFinished = Finished();
        FForm.LayerBar->setValue(std::min(FBegun - (Finished() ? 0 : 1), FLayers));
        FForm.ObjectBar->setValue(
            Finished() ? FForm.ObjectBar->maximum()
                       : int(std::min<std::int64_t>(Done(), FForm.ObjectBar->maximum())));
        // With blocks, finishing the last layer's stage moves the step labels on to the entities.
        if (FBlocks && Finished() && FBegun == FLayers) FForm.ShowStep(esEntities);
        // Lets clicks and repaints through during the long synchronous export.
        QCoreApplication::processEvents();
    }

private:
    TDxfExportForm& FForm;
    int FLayers;
    bool FBlocks;
    // Stages begun so far; also tells the first report apart.
    int FBegun = 0;
    bool FWasFinished = false;
};

// Build order matters: BuildOptionsPage ends in ShowPreview, whose ChosenOptions reads Tree, so
// the layers page must exist first. BuildProcessPage's ShowStep reads BlocksCheck. ScaleEdit takes
// the map view's current scale once it has been built.
TDxfExportForm::TDxfExportForm(TM2CustomAddon& addon, QWidget* parent)
    : TWizardForm(parent), FAddon(addon),
      FHost(TDxfExportHost::FromManager(addon.AddonManager().Ole())) {
    setWindowTitle(QStringLiteral("Экспорт DXF"));
    AddPage(BuildLayersPage());
    AddPage(BuildOptionsPage(), QStringLiteral("Экспорт"));
    AddPage(BuildProcessPage());
    FillTree();
    ScaleEdit->SetValue(FAddon.MapView().Scale());
    ShowPage(epLayers);
    resize(560, 460);
}

TDxfExportForm::~TDxfExportForm() = default;

// The file offered by default, in the user's home folder.
std::filesystem::path TDxfExportForm::DefaultFile() {
    return std::filesystem::path(ToUtf8(QDir::homePath())) / "TerrimExport.dxf";
}

// ---- the layers page -------------------------------------------------------------------

QWidget* TDxfExportForm::BuildLayersPage() {
    auto* page = new QWidget(this);
    Tree = new TXTreeView(page);
    Tree->setHeaderHidden(true);
    Tree->SetCheckboxes(TCheckboxesMode::cbmHierarchical);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        new QLabel(QStringLiteral("Отметьте слои, которые необходимо экспортировать"), page));
    layout->addWidget(Tree, 1);
    return page;
}

void TDxfExportForm::FillTree() {
    // Each map becomes a top node with its name. Each layer becomes a child that carries its id as
    // text in Qt::UserRole, which TickedLayers reads back.
    for (const TM2ID& map : FHost.Project.GetMapList().ToVector()) {
        TXTreeNode* mapNode =
            Tree->AddNode(nullptr, FromUtf8(FHost.Db.GetMapAttrs(map).Name.Get()));
        for (const TM2ID& layer : FHost.Db.GetLayerList(map).ToVector()) {
            TXTreeNode* node =
                Tree->AddNode(mapNode, FromUtf8(FHost.Db.GetLayerAttrs(layer).Name.Get()));
            node->setData(0, Qt::UserRole, FromUtf8(layer.Get()));
        }
    }
    Tree->expandAll();
}

// Matched by the shown name: with repeated names the first match wins, and nullptr comes back when
// there is no match.
TXTreeNode* TDxfExportForm::MapNode(const std::string& map) const {
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        if (Tree->TopNode(i)->text(0) == FromUtf8(map)) return Tree->TopNode(i);
    return nullptr;
}

// nullptr when either the map or the layer is not found.
TXTreeNode* TDxfExportForm::LayerNode(const std::string& map, const std::string& layer) const {
    const TXTreeNode* mapNode = MapNode(map);
    for (int i = 0; mapNode && i < mapNode->childCount(); ++i)
        if (mapNode->Child(i)->text(0) == FromUtf8(layer)) return mapNode->Child(i);
    return nullptr;
}

// Only the layer nodes under each map are examined, in tree order. A map node's own state is not
// collected.
std::vector<TM2ID> TDxfExportForm::TickedLayers() const {
    std::vector<TM2ID> layers;
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
        const TXTreeNode* map = Tree->TopNode(i);
        for (int k = 0; k < map->childCount(); ++k)
            if (Tree->GetNodeCheckState(map->Child(k)) == nsChecked)
                layers.push_back(M2ID(ToUtf8(map->Child(k)->data(0, Qt::UserRole).toString())));
    }
    return layers;
}

// ---- the options page ------------------------------------------------------------------

QWidget* TDxfExportForm::BuildOptionsPage() {
    auto* page = new QWidget(this);
    FileEdit = new QLineEdit(FromUtf8(DefaultFile().string()), page);
    BrowseButton = new QPushButton(QStringLiteral("..."), page);
    BrowseButton->setMaximumWidth(BrowseButton->fontMetrics().horizontalAdvance("...") + 24);
    connect(BrowseButton, &QPushButton::clicked, this, [this] { Browse(); });
    ScaleEdit = new TValidatingFloatEdit(page);
    ScaleEdit->SetPrecision(kScaleDecimals);
    ScaleEdit->SetIsSigned(false);
    // One message serves both a non-number and a signed value.
    ScaleEdit->ErrorTemplateNotNumber = kDxfBadStylesScale;
    ScaleEdit->ErrorTemplateSigned = kDxfBadStylesScale;
    ScaleEdit->SetOptions(feoShowErrorIndicatorOnError | feoChangeTextColorOnError);
    SeparatorEdit = OneCharEdit(QStringLiteral("."), kAsciiMark, page);
    OemCheck = new QCheckBox(QStringLiteral("Преобразовывать текст Windows в формат DOS"), page);
    BlocksCheck = new QCheckBox(QStringLiteral("Экспортировать объекты в виде блоков"), page);
    BlocksCheck->setChecked(true);
    DataCheck =
        new QCheckBox(QStringLiteral("Экспортировать данные в виде атрибутов блоков"), page);
    DataCheck->setChecked(true);
    // DataCheck is usable only while BlocksCheck is on. ChosenOptions also drops WithData without
    // blocks, whatever DataCheck shows.
    connect(BlocksCheck, &QCheckBox::toggled, DataCheck, &QWidget::setEnabled);

    auto* naming = new QGroupBox(QStringLiteral("Именование слоев:"), page);
    FormatEdit = new QLineEdit(QStringLiteral("%m-%l"), naming);
    PreviewEdit = new QLineEdit(naming);
    PreviewEdit->setReadOnly(true);
    SubstitutionEdit = new QLineEdit(QString::fromUtf8(kDxfDefaultSubstitution), naming);
    SubstitutionEdit->setValidator(new QRegularExpressionValidator(kAsciiText, SubstitutionEdit));
    SubstituteEdit = OneCharEdit(QStringLiteral("_"), kAsciiChar, naming);
    LimitSpin = new QSpinBox(naming);
    LimitSpin->setRange(0, kMaxNameLimit);
    LimitSpin->setValue(kDefaultNameLimit);
    // Any change to the format, the substitution, its replacement or the limit redraws the sample
    // name.
    for (QLineEdit* edit : {FormatEdit, SubstitutionEdit, SubstituteEdit})
        connect(edit, &QLineEdit::textChanged, this, [this] { ShowPreview(); });
    connect(LimitSpin, &QSpinBox::valueChanged, this, [this] { ShowPreview(); });
    auto* substitution = new QHBoxLayout;
    substitution->addWidget(SubstitutionEdit, 1);
    substitution->addWidget(new QLabel(QStringLiteral("на:"), naming));
    substitution->addWidget(SubstituteEdit);
    substitution->addWidget(new QLabel(QStringLiteral("Предел:"), naming));
    substitution->addWidget(LimitSpin);
    auto* namingLayout = new QFormLayout(naming);
    namingLayout->addRow(QStringLiteral("Формат:"), FormatEdit);
    namingLayout->addRow(QStringLiteral("Пример:"), PreviewEdit);
    namingLayout->addRow(QStringLiteral("Замена:"), substitution);

    auto* file = new QHBoxLayout;
    file->addWidget(FileEdit, 1);
    file->addWidget(BrowseButton);
    auto* numbers = new QFormLayout;
    numbers->addRow(QStringLiteral("Использовать стили для масштаба 1 :"), ScaleEdit);
    numbers->addRow(QStringLiteral("Десятичный разделитель:"), SeparatorEdit);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Экспортировать в файл:"), page));
    layout->addLayout(file);
    layout->addLayout(numbers);
    layout->addWidget(OemCheck);
    layout->addWidget(BlocksCheck);
    layout->addWidget(DataCheck);
    layout->addWidget(naming);
    layout->addStretch();
    // Runs last because ChosenOptions reads every field created above.
    ShowPreview();
    return page;
}

void TDxfExportForm::Browse() {
    TFileDialogRequest request;
    request.Caption = "Экспорт в файл...";
    request.Filter = kDxfExportFilter;
    request.DefaultExt = "dxf";
    // The dialog opens at whatever is in the field now.
    request.InitialPath = ToUtf8(FileEdit->text().trimmed());
    if (const std::optional<std::string> chosen = DialogService().SaveFile(request))
        FileEdit->setText(FromUtf8(*chosen));
}

// The sample map and layer names go through the same formatting and substitution the export
// applies to real names.
void TDxfExportForm::ShowPreview() {
    const TDxfExportOptions o = ChosenOptions();
    PreviewEdit->setText(
        FromUtf8(DxfSubstituteName(DxfFormatLayerName(o.NameFormat, kDxfSampleMap, kDxfSampleLayer),
                                   o.Substitution, o.SubstituteWith, o.NameLimit)));
}

// A scale that does not parse keeps the default in o.Scale; CheckOptions has already refused such
// input before a run.
TDxfExportOptions TDxfExportForm::ChosenOptions() const {
    TDxfExportOptions o;
    o.Path = ToUtf8(FileEdit->text().trimmed());
    o.Layers = TickedLayers();
    double scale = 0;
    if (ScaleEdit->CheckText(&scale) == fcValid) o.Scale = scale;
    o.DecimalSeparator = FirstAscii(SeparatorEdit->text(), o.DecimalSeparator);
    o.OemText = OemCheck->isChecked();
    o.AsBlocks = BlocksCheck->isChecked();
    o.WithData = o.AsBlocks && DataCheck->isChecked();
    o.NameFormat = ToUtf8(FormatEdit->text());
    o.Substitution = Ascii(SubstitutionEdit->text());
    // An emptied replacement falls back to the default one.
    o.SubstituteWith = FirstAscii(SubstituteEdit->text(), o.SubstituteWith);
    o.NameLimit = LimitSpin->value();
    return o;
}

// The checks run in order and stop at the first failure, showing its message and focusing the
// field. A bare name such as "out.dxf" has an empty parent_path and is refused as kDxfBadFolder. A
// missing folder is created here, so passing the check can leave new folders on disk.
bool TDxfExportForm::CheckOptions() {
    const auto refuse = [](const char* text, QWidget* field) {
        ShowMessage(text);
        field->setFocus();
        return false;
    };
    if (ScaleEdit->CheckText() != fcValid) return refuse(kDxfBadStylesScale, ScaleEdit);
    const QString name = FileEdit->text().trimmed();
    if (name.isEmpty()) return refuse(kDxfNoFileName, FileEdit);
    if (SeparatorEdit->text().isEmpty()) return refuse(kDxfNoDecimalSeparator, SeparatorEdit);
    const std::filesystem::path path = ToUtf8(name);
    std::error_code error;
    if (!path.has_filename() || std::filesystem::is_directory(path, error))
        return refuse(kDxfBadFileName, FileEdit);
    const std::filesystem::path folder = path.parent_path();
    if (folder.empty()) return refuse(kDxfBadFolder, FileEdit);
    std::filesystem::create_directories(folder, error);
    // `error` may come from create_directories or from is_directory.
    if (error || !std::filesystem::is_directory(folder, error))
        return refuse(kDxfBadFileName, FileEdit);
    return true;
}

// ---- the process page ------------------------------------------------------------------

QWidget* TDxfExportForm::BuildProcessPage() {
    auto* page = new QWidget(this);
    LayerBar = new QProgressBar(page);
    ObjectBar = new QProgressBar(page);
    auto* bars = new QFormLayout;
    bars->addRow(QStringLiteral("Слой:"), LayerBar);
    bars->addRow(QStringLiteral("Объект:"), ObjectBar);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(bars);
    for (int step = 0; step < 4; ++step) {
        StepLabels[step] = new QLabel(QString::fromUtf8(kStepTexts[step]), page);
        layout->addWidget(StepLabels[step]);
    }
    layout->addStretch();
    // With no current step, every label is greyed and none is bold.
    ShowStep(std::nullopt);
    return page;
}

// The sections begun so far are shown live, the current one in bold; the
// blocks are passed over when objects go as plain entities. A failed run
// keeps the section it stopped in.
void TDxfExportForm::ShowStep(std::optional<TDxfExportStep> current) {
    for (int step = 0; step < 4; ++step) {
        const bool skipped = step == esBlocks && !BlocksCheck->isChecked();
        // A label is enabled once its step has been reached, unless it is the skipped blocks step.
        StepLabels[step]->setEnabled(current && step <= *current && !skipped);
        QFont font = StepLabels[step]->font();
        font.setBold(current && step == *current);
        StepLabels[step]->setFont(font);
    }
}

// The view rectangle and directions are read from the map view inside the try, at the moment of
// the run. An exception is turned into text and shown only after EndRun and re-enabling the pages,
// so the window is usable behind the message. Errors reported by a run that finished are listed
// separately.
void TDxfExportForm::RunExport() {
    FResult.reset();
    TDxfExportOptions options = ChosenOptions();
    TExportProgress progress(*this, int(options.Layers.size()), options.AsBlocks);
    // Ticks and options stay fixed while the engine works, because processEvents keeps these
    // widgets live.
    for (QWidget* w : {static_cast<QWidget*>(Tree), Page(epOptions)})
        w->setEnabled(false);
    ShowStep(esHeader);
    BeginRun(progress);
    std::optional<std::string> error;
    try {
        options.View = FAddon.MapView().ZoomRect();
        options.Directions = FAddon.MapView().GetDirections();
        FResult = std::make_unique<TDxfExportResult>(RunDxfExport(FHost, options, progress));
        ShowStep(esDone);
    } catch (const std::exception& e) {
        error = ExceptionText(e);
    }
    EndRun(TWizardClose::wcClose);
    for (QWidget* w : {static_cast<QWidget*>(Tree), Page(epOptions)})
        w->setEnabled(true);
    // Written or not, the run is over: going back chooses again.
    NextButton()->setEnabled(false);
    if (error) ShowError(*error);
    if (FResult && !FResult->Errors.empty()) ShowDxfErrorList(FResult->Errors);
}

// ---- the pages together ----------------------------------------------------------------

bool TDxfExportForm::CanLeavePage(int page, bool forward) {
    // Going back is always allowed; only forward moves are checked.
    if (!forward) return true;
    switch (page) {
    case epLayers:
        if (!TickedLayers().empty()) return true;
        ShowMessage(kDxfNoLayerTicked);
        return false;
    case epOptions:
        return CheckOptions();
    default:
        return true;
    }
}

void TDxfExportForm::PageEntered(int page) {
    // On the process page the button closes instead of cancelling, and the export starts as soon
    // as the page is entered.
    SetCloseMode(page == epProcess ? TWizardClose::wcClose : TWizardClose::wcCancel);
    if (page == epProcess) RunExport();
}

// Errors raised while building or showing the window are reported here instead of escaping to the
// caller.
void ExecuteDxfExport(TM2CustomAddon& addon) {
    try {
        // The add-on's Uninitialize may free the window while it is shown.
        const QPointer<TDxfExportForm> form = new TDxfExportForm(addon);
        form->exec();
        // The QPointer is null if the window was freed during exec, and deleting a null pointer
        // does nothing.
        delete form.data();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}
