/*
 * Builds and runs the survey-file dialog shared by the PTS and SDR commands. Choosing a file
 * checks its kind against this dialog's kinds and previews every point in it. Choosing a style
 * finds its layer and semantic tables and refills the table and field boxes. FStyle, FLayer and
 * FTables change only together, in ChooseStyle. Import opens the file again and hands it, with the
 * chosen target, to ImportSurveyPoints under a wait window.
 */
#include "Addons/TextLoader/Ui/SurveyImportForm.h"

#include "AddonLib/AddOnUtils.h"
#include "AddonLib/Ui/DialogService.h"
#include "AddonLib/Ui/LongOperation.h"
#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/SelectInTreeView.h"
#include "Addons/TextLoader/SurveyImport.h"
#include "Addons/TextLoader/TextSource.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace TextLoader;

namespace {

constexpr const char* kUnknownFileType = "Неизвестный тип файла";
constexpr const char* kNameCaption = "Номер";
// The "..." buttons are as narrow as their text.
constexpr int kEllipsisWidth = 32;

} // namespace

TSurveyImportForm::TSurveyImportForm(const TM2CustomAddon& addon, std::vector<TSurveyKind> kinds,
                                     const char* caption, const char* filter,
                                     const char* valueLabel, const char* valueCaption,
                                     QWidget* parent)
    : TM2AddonForm(parent), FAddonRef(addon), FKinds(std::move(kinds)), FFilter(filter),
      FValueCaption(valueCaption) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* file = new QHBoxLayout;
    FileEdit = new QLineEdit;
    FileButton = new QPushButton("...");
    FileButton->setMaximumWidth(kEllipsisWidth);
    file->addWidget(new QLabel("Файл:"));
    file->addWidget(FileEdit, 1);
    file->addWidget(FileButton);
    layout->addLayout(file);
    Encoding = new QLabel;
    layout->addWidget(Encoding);
    Preview = new QPlainTextEdit;
    Preview->setReadOnly(true);
    Preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Preview, 1);
    auto* form = new QFormLayout;
    auto* target = new QHBoxLayout;
    LayerEdit = new QLineEdit;
    LayerEdit->setReadOnly(true);
    StyleButton = new QPushButton("...");
    StyleButton->setMaximumWidth(kEllipsisWidth);
    target->addWidget(LayerEdit, 1);
    target->addWidget(StyleButton);
    form->addRow("Слой / стиль:", target);
    Tables = new QComboBox;
    NameField = new QComboBox;
    ValueField = new QComboBox;
    ValueLabel = new QLabel(valueLabel);
    form->addRow("Таблица:", Tables);
    form->addRow("Номер:", NameField);
    form->addRow(ValueLabel, ValueField);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    ImportButton = new QPushButton("Импорт");
    ExitButton = new QPushButton("Выход");
    buttons->addStretch();
    buttons->addWidget(ImportButton);
    buttons->addWidget(ExitButton);
    layout->addLayout(buttons);

    // A path typed by hand is taken when editing finishes, just as a picked one is.
    connect(FileButton, &QPushButton::clicked, this, [this] { PickFile(); });
    connect(FileEdit, &QLineEdit::editingFinished, this,
            [this] { ChooseFile(ToUtf8(FileEdit->text())); });
    connect(StyleButton, &QPushButton::clicked, this, [this] { PickStyle(); });
    connect(Tables, &QComboBox::currentIndexChanged, this, [this] { TableChosen(); });
    connect(ImportButton, &QPushButton::clicked, this, [this] { Import(); });
    // Exit closes the dialog with a rejected result, and nothing is imported.
    connect(ExitButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 480);
}

// The kind SurveyKindOf finds is accepted only when it is among those this dialog was built with;
// for example, an RPT file is refused by the PTS dialog.
std::optional<TSurveyKind> TSurveyImportForm::KindOf(const std::string& path) const {
    const std::optional<TSurveyKind> kind = SurveyKindOf(path);
    if (!kind || std::find(FKinds.begin(), FKinds.end(), *kind) == FKinds.end())
        return std::nullopt;
    return kind;
}

void TSurveyImportForm::PickFile() {
    TFileDialogRequest request;
    request.Caption = ToUtf8(windowTitle());
    request.Filter = FFilter;
    const std::optional<std::string> path = DialogService().OpenFile(request);
    if (path) ChooseFile(*path);
}

void TSurveyImportForm::ChooseFile(const std::string& path) {
    FileEdit->setText(FromUtf8(path));
    // Clearing first means a refused or empty path leaves nothing of the previous file on screen.
    Preview->clear();
    Encoding->clear();
    if (path.empty()) return;
    const std::optional<TSurveyKind> kind = KindOf(path);
    if (!kind) {
        ShowError(kUnknownFileType);
        return;
    }
    std::string text;
    try {
        // No code page is forced, so the file's own is detected. A read error stops the preview,
        // and its message is appended after the points read so far.
        const auto input = OpenSurveyFile(path, *kind, std::nullopt);
        Encoding->setText(FromUtf8(kEncodingCaption + CodePageName(input->CodePage())));
        TSurveyPoint point;
        while (input->ReadNextPoint(point))
            text += SurveyPreviewLine(point, *kind) + "\n";
    } catch (const std::exception& e) {
        text += e.what();
    }
    Preview->setPlainText(FromUtf8(text));
}

void TSurveyImportForm::PickStyle() {
    // Working on a copy leaves FStyle untouched when the picker is cancelled.
    TM2ID style = FStyle;
    try {
        if (SelectID(FAddonRef, "Выбор стиля", idStyle, style)) ChooseStyle(style);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TSurveyImportForm::ChooseStyle(const TM2ID& style) {
    try {
        const TM2ID layer = LayerIDFromStyleID(FAddonRef, style);
        const TComPtr<ITerrimDb> automation = AutomationDb(FAddonRef.AddonManager().Ole());
        TLayerTableList2 tables = ReadLayerTables(FAddonRef.GISDatabase(), *automation, layer);
        // The refusal comes before any member is set, so the previous style, layer and tables stay
        // in force.
        if (tables.empty()) {
            ShowError("семантическая таблица не найдена");
            return;
        }
        FStyle = style;
        FLayer = layer;
        FTables = std::move(tables);
    } catch (const std::exception& e) {
        ShowException(e);
        return;
    }
    LayerEdit->setText(FromUtf8(GetLayerCaption(FAddonRef, FLayer, "") + " / " +
                                GetStyleCaption(FAddonRef, FStyle, "")));
    // Blocks the index signal during the refill so that TableChosen runs exactly once, after the
    // first table is selected.
    const QSignalBlocker blocker(Tables);
    Tables->clear();
    for (const TLayerTable& t : FTables)
        Tables->addItem(FromUtf8(t.UserTableName));
    Tables->setCurrentIndex(0);
    TableChosen();
}

void TSurveyImportForm::TableChosen() {
    NameField->clear();
    ValueField->clear();
    const int index = Tables->currentIndex();
    // With no table chosen, both field boxes stay empty.
    if (index < 0 || index >= int(FTables.size())) return;
    const TLayerTable& table = FTables[std::size_t(index)];
    // Both boxes get the same list, so one caption index fits either box; an index of -1 from
    // FindCaption selects nothing.
    for (const TLayerField& f : table.Fields)
        for (QComboBox* box : {NameField, ValueField})
            box->addItem(FromUtf8(f.FieldName));
    NameField->setCurrentIndex(table.FindCaption(kNameCaption));
    ValueField->setCurrentIndex(table.FindCaption(FValueCaption));
}

void TSurveyImportForm::Import() {
    const std::string path = ToUtf8(FileEdit->text());
    try {
        CheckSurveyChoices(FStyle, path);
        const std::optional<TSurveyKind> kind = KindOf(path);
        if (!kind) throw Exception(kUnknownFileType);
        // TableID stays kNoID unless a table is chosen, and the field names are taken as the boxes
        // show them.
        TSurveyTarget target{FStyle, FLayer, kNoID, ToUtf8(NameField->currentText()),
                             ToUtf8(ValueField->currentText())};
        if (Tables->currentIndex() >= 0)
            target.TableID = FTables[std::size_t(Tables->currentIndex())].TableID;
        const auto input = OpenSurveyFile(path, *kind, std::nullopt);
        TSurveyImportResult result;
        {
            // The wait window exists only for the import block, so it is gone before any message
            // box appears.
            TWaitForm wait(FromUtf8(kSurveyImportText));
            result = ImportSurveyPoints(*input, *kind, target, FAddonRef.MapObjects(), wait);
        }
        // The general error comes first, then one box per failed row, then the count.
        if (!result.Error.empty()) ShowError(result.Error);
        for (const TLineError& e : result.RowErrors)
            ShowError("Строка " + std::to_string(e.Line) + ": " + e.Message);
        ShowMessage(TextImportDoneMessage(result.Objects));
        // What was stored stays; a second "Импорт" would store it again.
        if (result.Objects > 0) accept();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

// This dialog accepts only PTS files, and its value field defaults to the comment caption.
TPtsImportForm::TPtsImportForm(const TM2CustomAddon& addon, QWidget* parent)
    : TSurveyImportForm(addon, {TSurveyKind::skPts}, "Импорт PTS файла",
                        "PTS files (*.pts)|*.PTS|All files (*.*)|*.*", "Коментарий", "Примечание",
                        parent) {}

// This dialog accepts both SDR and RPT files, and its value field defaults to the elevation
// caption.
TSdrImportForm::TSdrImportForm(const TM2CustomAddon& addon, QWidget* parent)
    : TSurveyImportForm(addon, {TSurveyKind::skSdr, TSurveyKind::skRpt}, "Импорт SDR файла",
                        "SDR files (*.sdr)|*.SDR|RPT files (*.rpt)|*.RPT|All files (*.*)|*.*",
                        "Z:", "Высота", parent) {}

// The dialog lives on the stack and runs modally until it is closed.
void ExecuteImportPts(const TM2CustomAddon& addon) {
    TPtsImportForm form(addon);
    form.exec();
}

void ExecuteImportSdr(const TM2CustomAddon& addon) {
    TSdrImportForm form(addon);
    form.exec();
}
