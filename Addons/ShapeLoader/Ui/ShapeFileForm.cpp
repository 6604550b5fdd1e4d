/*
 * The import wizard: a file page that opens a .shp and shows its header facts, an options page for
 * the target style, the error-message switch and the transform, and an import page with counts,
 * bars and a message memo. Opening a file replaces FFile, which later steps read. Entering the
 * import page runs ImportShapeFile to completion inside RunImport. TRunProgress turns the engine's
 * reports into bar and label updates. StyleSource hands the engine either the chosen style's ID or
 * a maker of a new map, layer and style, recorded in FMade for ReportNewStyle.
 */
#include "Addons/ShapeLoader/Ui/ShapeFileForm.h"

#include "AddonLib/Ui/DialogService.h"
#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/SelectInTreeView.h"
#include "AddonLib/Ui/TransformControl.h"
#include "TmLib/Transformer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Fits 64-bit counts into the int range of QProgressBar: negatives become 0, and 3,000,000,000
// becomes 2147483647.
int BarValue(std::int64_t value) {
    return int(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

// The third page's count, phase text and bars follow the engine's reports;
// each report lets the window's events run, so "Прервать" answers.
class TShapeFileForm::TRunProgress : public TProgress {
public:
    explicit TRunProgress(TShapeFileForm& form) : FForm(form) {}

protected:
    void Changed() override {
        // The phase is known only by its text. Reading reports Done as the running total of
        // records, so the phase bar shows Done minus the count at the phase's start. The storing
        // and values phases count from 0 and are shown as reported.
        const bool reading = Text() == kShapeReadingPhase;
        if (Text() != FPhaseText) NewPhase(reading);
        if (reading) {
            const std::int64_t total = FForm.FFile->RecordCount();
            FForm.FProgressCount->setText(QStringLiteral("%1 из %2").arg(Done()).arg(total));
            // Done can pass the bar's maximum: with an unknown count (0) the range is 0..1, so the
            // value is held at the maximum.
            FForm.FOverall->setValue(std::min(BarValue(Done()), FForm.FOverall->maximum()));
            SetPhaseValue(Done() - FPhaseStart);
        } else {
            SetPhaseValue(Done());
        }
        QCoreApplication::processEvents();
    }

private:
    // A new phase resets the phase bar; reading gets the records left of
    // the batch, the rows the entries of the batch.
    void NewPhase(bool reading) {
        FPhaseText = Text();
        FForm.FPhase->setText(FromUtf8(FPhaseText));
        // Expected() is the total the engine gave for a non-reading phase, e.g. the batch size for
        // the values phase and 0 for storing.
        std::int64_t maximum = Expected();
        if (reading) {
            // Each batch restarts the reading phase, so the start is remembered. For the second
            // batch of 500 it is 500, and record 510 shows 10.
            FPhaseStart = Done();
            maximum = ReadingPhaseMaximum(FForm.FFile->RecordCount(), Done());
        }
        // At least 1, so a phase expecting 0 entries still has a range of 0..1.
        FForm.FPhaseBar->setRange(0, std::max(BarValue(maximum), 1));
        FForm.FPhaseBar->setValue(0);
    }
    void SetPhaseValue(std::int64_t value) {
        FForm.FPhaseBar->setValue(std::min(BarValue(value), FForm.FPhaseBar->maximum()));
    }

    TShapeFileForm& FForm;
    std::string FPhaseText;
    std::int64_t FPhaseStart = 0;
};

TShapeFileForm::TShapeFileForm(TM2CustomAddon& addon, QWidget* parent)
    : TWizardForm(parent), FAddon(addon) {
    setWindowTitle(QStringLiteral("Импорт Shape-файла"));
    AddPage(BuildFilePage());
    AddPage(BuildOptionsPage(), QStringLiteral("Готово"));
    AddPage(BuildImportPage());
    SetCloseMode(TWizardClose::wcClose);
    ShowPage(spFile);
}

TShapeFileForm::~TShapeFileForm() = default;

QWidget* TShapeFileForm::BuildFilePage() {
    auto* page = new QWidget(this);
    FFileEdit = new QLineEdit(page);
    FFileEdit->setReadOnly(true);
    FBrowse = new QPushButton(QStringLiteral("Обзор..."), page);
    connect(FBrowse, &QPushButton::clicked, this, [this] { Browse(); });
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(FFileEdit, 1);
    fileRow->addWidget(FBrowse);

    auto* info = new QGroupBox(QStringLiteral("Информация"), page);
    FSize = new QLabel(info);
    FCount = new QLabel(info);
    FType = new QLabel(info);
    FFields = new QLabel(info);
    FBounds = new QLabel(info);
    auto* form = new QFormLayout(info);
    form->addRow(QStringLiteral("Размер файла"), FSize);
    form->addRow(QStringLiteral("Количество объектов"), FCount);
    form->addRow(QStringLiteral("Тип объектов"), FType);
    form->addRow(QStringLiteral("Количество полей в таблице"), FFields);
    form->addRow(QStringLiteral("Границы"), FBounds);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Выбор файла"), page));
    layout->addLayout(fileRow);
    layout->addWidget(info);
    layout->addStretch();
    return page;
}

QWidget* TShapeFileForm::BuildOptionsPage() {
    auto* page = new QWidget(this);
    FNewStyle = new QRadioButton(
        QStringLiteral("Новый стиль: карта, слой и стиль по имени файла"), page);
    FChosenStyle = new QRadioButton(QStringLiteral("Существующий стиль:"), page);
    FStyleButton = new QPushButton(QStringLiteral("Задать стиль..."), page);
    connect(FStyleButton, &QPushButton::clicked, this, [this] { ChooseStyle(); });
    // The picker would offer nothing to a project without styles.
    (ProjectHasStyle() ? FChosenStyle : FNewStyle)->setChecked(true);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(FChosenStyle);
    styleRow->addWidget(FStyleButton, 1);
    FShowRecords =
        new QCheckBox(QStringLiteral("Выводить информацию о некорректных объектах"), page);
    FShowRecords->setChecked(true);
    FTransform = new TTransformControl(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Параметры импорта"), page));
    layout->addWidget(FNewStyle);
    layout->addLayout(styleRow);
    layout->addWidget(FShowRecords);
    layout->addWidget(FTransform, 1);
    return page;
}

// A host that cannot tell leaves the picker to say why.
bool TShapeFileForm::ProjectHasStyle() {
    try {
        const TM2GISDatabase& db = FAddon.GISDatabase();
        // Stops at the first style of any layer of any map in the project; a project without maps
        // gives false.
        for (const TM2ID& map : FAddon.MapProject().GetMapList().ToVector())
            for (const TM2ID& layer : db.GetLayerList(map).ToVector())
                if (!db.GetStyleList(layer).ToVector().empty()) return true;
    } catch (const Exception&) {
        return true;
    }
    return false;
}

QWidget* TShapeFileForm::BuildImportPage() {
    auto* page = new QWidget(this);
    FProgressCount = new QLabel(QStringLiteral("0 из 0"), page);
    FPhase = new QLabel(page);
    FOverall = new QProgressBar(page);
    FPhaseBar = new QProgressBar(page);
    FMemo = new QPlainTextEdit(page);
    FMemo->setReadOnly(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Heading(QStringLiteral("Процесс импорта"), page));
    layout->addWidget(FProgressCount);
    layout->addWidget(FPhase);
    layout->addWidget(FOverall);
    layout->addWidget(FPhaseBar);
    layout->addWidget(FMemo, 1);
    // Both bars start at a range of 0..1 and value 0; RunImport sets the real ranges.
    ResetBars();
    return page;
}

QString TShapeFileForm::ShapeTypeText(std::int32_t type) {
    // Z and M types show as their planar type, so a PolygonZ file reads "Площадные"; the null
    // shape and unknown types fall to the default.
    switch (PlanarShapeType(type).value_or(TShapeType::stNull)) {
    case TShapeType::stPoint:
        return QStringLiteral("Точечные");
    case TShapeType::stPolyLine:
        return QStringLiteral("Линейные");
    case TShapeType::stPolygon:
        return QStringLiteral("Площадные");
    case TShapeType::stMultiPoint:
        return QStringLiteral("Многоточечные");
    default:
        // The number, rather than the type of the file shown before.
        return QString::number(type);
    }
}

QString TShapeFileForm::BoundsText(const TShapeHeader& h) {
    const auto line = [](const char* name, double value) {
        return QString::fromLatin1(name) + '\t' + FromUtf8(FormatGeneral(value));
    };
    return line("XMin", h.XMin) + '\n' + line("XMax", h.XMax) + '\n' + line("YMin", h.YMin) + '\n' +
           line("YMax", h.YMax);
}

std::int64_t TShapeFileForm::ReadingPhaseMaximum(std::int64_t recordCount,
                                                 std::int64_t recordsRead) {
    // Records left in the current batch. With 1200 records and 1000 read it is 200; before the
    // first record it is 500. An unknown count gives a full batch, and reading past the count
    // gives 0.
    if (recordCount <= 0) return kShapeBatchSize;
    return std::clamp<std::int64_t>(recordCount - recordsRead, 0, kShapeBatchSize);
}

void TShapeFileForm::Browse() {
    TFileDialogRequest request;
    request.Caption = "Выбор Shape-файла";
    request.Filter = "Shape-файлы (*.shp)|*.shp";
    request.DefaultExt = "shp";
    request.FileMustExist = true;
    if (const std::optional<std::string> path = DialogService().OpenFile(request))
        OpenFile(std::filesystem::path(*path));
}

void TShapeFileForm::OpenFile(const std::filesystem::path& path) {
    // Cleared before the attempt: a file that fails to open leaves FFile null and the edit empty.
    // ShowFileInfo then blanks the labels, and FileChosen refuses the page.
    FFile.reset();
    FFileEdit->clear();
    try {
        FFile = std::make_unique<TShapeFile>(path);
        FFileEdit->setText(FromUtf8(path.string()));
    } catch (const std::exception& e) {
        ShowException(e);
    }
    ShowFileInfo();
}

void TShapeFileForm::ShowFileInfo() {
    for (QLabel* label : {FSize, FCount, FType, FFields, FBounds})
        label->clear();
    if (!FFile) return;
    FSize->setText(QString::number(FFile->FileSize()) + QStringLiteral(" байт"));
    // A count of 0 means the count is unknown, not that the file is empty.
    FCount->setText(FFile->RecordCount() ? QString::number(FFile->RecordCount())
                                         : QStringLiteral("Не определено"));
    FType->setText(ShapeTypeText(FFile->Header().ShapeType));
    FFields->setText(QString::number(FFile->FieldCount()));
    FBounds->setText(BoundsText(FFile->Header()));
}

void TShapeFileForm::ChooseStyle() {
    try {
        TM2ID id = FStyleID;
        // The picker starts from the current choice; cancelling changes nothing.
        if (!SelectID(FAddon, "Выберите стиль", idStyle, id)) return;
        // The name is fetched before FStyleID is set, so a host error leaves the earlier choice
        // and the button text as they were.
        const std::string name = FAddon.GISDatabase().GetStyle(id).GetAttrs().Name.Get();
        FStyleID = id;
        FStyleButton->setText(QStringLiteral("Импортировать в ") + FromUtf8(name));
        FChosenStyle->setChecked(true);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

bool TShapeFileForm::FileChosen() {
    const QString name = FFileEdit->text();
    // The path is checked again when the page is left, since the file may have gone since it was
    // opened.
    return FFile && !name.isEmpty() && std::filesystem::exists(ToUtf8(name));
}

// A project whose territory the host cannot tell is asked about too.
bool TShapeFileForm::FitsTerritory() {
    try {
        return ShapeFitsTerritory(*FFile, FAddon.GISDatabase(), FAddon.MapProject());
    } catch (const Exception&) {
        // An unknown territory counts as not fitting, so the user is asked.
        return false;
    }
}

bool TShapeFileForm::CanLeavePage(int page, bool forward) {
    if (!forward) return true;
    if (page == spFile) {
        if (!FileChosen()) {
            ShowMessage("Задайте имя файла");
            return false;
        }
        // A file that fits passes silently. Otherwise the page is left only on "Yes", and "No" is
        // the default answer.
        return FitsTerritory() ||
               AskQuestion("Внимание",
                           "Объекты из файла не умещаются в территорию проекта\r\nПродолжить?",
                           TMsgButtons::mbYesNo, TMsgResult::mrNo,
                           TMsgIcon::miWarning) == TMsgResult::mrYes;
    }
    // Only the existing-style option needs an ID; the new-style option makes its own.
    if (page == spOptions && FChosenStyle->isChecked() && IsNoID(FStyleID)) {
        ShowMessage("Задайте стиль, в который будет производится импорт");
        return false;
    }
    return true;
}

void TShapeFileForm::PageEntered(int page) {
    if (page == spImport) RunImport();
}

void TShapeFileForm::RunImport() {
    FMemo->clear();
    // Read once and used for both bars and the final count text.
    const std::int64_t total = FFile->RecordCount();
    // An unknown count (0) would turn the bars into busy indicators.
    FOverall->setRange(0, std::max(BarValue(total), 1));
    FPhaseBar->setRange(0, std::max(BarValue(ReadingPhaseMaximum(total, 0)), 1));
    TAffineMatrix matrix;
    FTransform->BuildMatrix(matrix);
    const TShapeMessageSink toMemo = [this](const std::string& message) {
        if (FShowRecords->isChecked()) FMemo->appendPlainText(FromUtf8(message));
    };
    // The progress object lives on the stack and is used only while ImportShapeFile runs, which
    // returns only when the import is over.
    TRunProgress progress(*this);
    BeginRun(progress);
    // Kept after the run for ReportNewStyle and the closing text.
    FResult = std::make_unique<TShapeImportResult>(ImportShapeFile(
        *FFile, FAddon.GISDatabase(), FAddon.MapObjects(), StyleSource(), matrix, progress,
        toMemo));
    EndRun(TWizardClose::wcClose);
    ReportNewStyle();
    // Said whether or not the records' messages are shown.
    for (const std::string& warning : FResult->Warnings)
        FMemo->appendPlainText(FromUtf8(warning));
    // The last report may have been held back by the progress's interval.
    FProgressCount->setText(QStringLiteral("%1 из %2").arg(FResult->RecordsRead).arg(total));
    if (FResult->Error.empty())
        ShowMessage("Импорт завершен");
    else
        ShowError(FResult->Error);
    ResetBars();
    // Back to the first page with FFile still open, so another run can start.
    ShowPage(spFile);
}

// The new map, layer and style are made with the first object stored, so a
// file of which nothing is stored leaves none of them.
TShapeStyleSource TShapeFileForm::StyleSource() {
    // Cleared each run, so a style made by an earlier run is not reported again.
    FMade.reset();
    if (FChosenStyle->isChecked()) return [id = FStyleID] { return id; };
    // Called by the engine only when the first object is about to be stored. FMade stays empty
    // when nothing is stored.
    return [this] {
        FMade = NewShapeStyle(FAddon.GISDatabase(), FAddon.MapProject(), FFile->FileName());
        return FMade->Style;
    };
}

void TShapeFileForm::ReportNewStyle() {
    // Objects is also checked because the style may be made inside a batch the host then does not
    // store, which takes the map, layer and style back.
    if (!FMade || FResult->Objects == 0) return;
    FMemo->appendPlainText(QStringLiteral("Созданы карта, слой и стиль «%1»")
                               .arg(FromUtf8(FMade->Name)));
}

void TShapeFileForm::ResetBars() {
    FOverall->setRange(0, 1);
    FOverall->setValue(0);
    FPhaseBar->setRange(0, 1);
    FPhaseBar->setValue(0);
}
