/*
 * Runs the four-page wizard for delimited-text import. The pages are: the source text with
 * delimiter and captions options; the target map, layer and column roles with a style per
 * classifying value; the mapping of columns to semantic fields; and the run with its progress bar.
 * Every change to the source or its options rebuilds FTable, then the column boxes, the style rows
 * and the field rows derived from it. Choosing a map refills the layers, and choosing a layer
 * reloads its styles and tables and resets earlier picks. FFilling stops handlers from reacting to
 * programmatic refills, and Finish passes FTable and the gathered choices to ImportText.
 */
#include "Addons/TextLoader/Ui/TextLoaderForm.h"

#include "AddonLib/Ui/DialogService.h"
#include "AddonLib/Ui/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace TextLoader;

namespace {

// The import page's bar: the stage's title and how far it has got, with the
// window events processed so that "Прервать" can be pressed.
class TBarProgress : public TProgress {
public:
    TBarProgress(QLabel& title, QProgressBar& bar) : FTitle(title), FBar(bar) {}

protected:
    void Changed() override {
        FTitle.setText(FromUtf8(Text()));
        // Counts above INT32_MAX are capped so the bar's int range stays valid.
        FBar.setRange(0, int(std::min<std::int64_t>(Expected(), INT32_MAX)));
        FBar.setValue(int(std::min<std::int64_t>(Done(), INT32_MAX)));
        // Lets the window repaint and take a press on the stop button while the import runs.
        QApplication::processEvents();
    }

private:
    QLabel& FTitle;
    QProgressBar& FBar;
};

// The memo's lines as its user sees them: a last line break starts no line.
std::vector<std::string> MemoLines(const QPlainTextEdit& memo) {
    std::vector<std::string> lines;
    for (const QString& line : memo.toPlainText().split('\n'))
        lines.push_back(ToUtf8(line));
    // For example, "a\nb\n" splits into "a", "b", "" and yields two lines; an empty memo yields no
    // lines.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string MapName(const TM2CustomAddon& addon, const TM2ID& id) {
    try {
        return addon.GISDatabase().GetMapAttrs(id).Name.Get();
    } catch (const std::exception&) {
        // An unreadable name shows as the bracketed id, so the entry can still be chosen;
        // LayerName and StyleName do the same.
        return "[" + id.Get() + "]";
    }
}

std::string LayerName(const TM2CustomAddon& addon, const TM2ID& id) {
    try {
        return addon.GISDatabase().GetLayerAttrs(id).Name.Get();
    } catch (const std::exception&) {
        return "[" + id.Get() + "]";
    }
}

std::string StyleName(const TM2CustomAddon& addon, const TM2ID& id) {
    try {
        return addon.GISDatabase().GetStyle(id).GetAttrs().Name.Get();
    } catch (const std::exception&) {
        return "[" + id.Get() + "]";
    }
}

TM2ID ChosenID(const QComboBox& box) {
    // Reads back the id text that FillMaps, MapChosen and FillStylesGrid store as each item's
    // data.
    return M2ID(box.currentData().toString().toStdString());
}

QTableWidget* MakeGrid(const QStringList& headers) {
    auto* grid = new QTableWidget(0, int(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    return grid;
}

} // namespace

TTextLoaderForm::TTextLoaderForm(const TM2CustomAddon& addon, QWidget* parent)
    : TWizardForm(parent), FAddonRef(addon) {
    setWindowTitle("Импорт текстовых данных");
    // Pages are added in order, so their positions match the page indices the wizard shows.
    AddPage(MakeSourcePage());
    AddPage(MakeParamsPage());
    AddPage(MakeSemanticsPage());
    AddPage(MakeImportPage(), "Готово");
    // Maps are filled before SourceChanged, which builds the table and column boxes from the
    // still-empty memo.
    FillMaps();
    SourceChanged();
    ShowPage(kSourcePage);
    resize(640, 480);
}

QWidget* TTextLoaderForm::MakeSourcePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel("Исходные данные"));
    Source = new QPlainTextEdit;
    Source->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Source, 2);
    auto* buttons = new QHBoxLayout;
    PasteButton = new QPushButton("&Вставить из буфера обмена");
    LoadButton = new QPushButton("&Считать из файла...");
    ClearButton = new QPushButton("&Очистить");
    for (QPushButton* b : {PasteButton, LoadButton, ClearButton})
        buttons->addWidget(b);
    buttons->addStretch();
    Encoding = new QLabel;
    buttons->addWidget(Encoding);
    layout->addLayout(buttons);
    auto* delimiter = new QHBoxLayout;
    TabDivided = new QRadioButton("Символ табуляции");
    SymbolDivided = new QRadioButton("Другой символ:");
    DivSymbol = new QLineEdit(";");
    DivSymbol->setMaximumWidth(40);
    TabDivided->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{TabDivided, SymbolDivided, DivSymbol})
        delimiter->addWidget(w);
    delimiter->addStretch();
    layout->addLayout(delimiter);
    CaptionsRow = new QCheckBox("Использовать первую строку в качестве заголовков столбцов");
    CaptionsRow->setChecked(true);
    layout->addWidget(CaptionsRow);
    SrcFieldsGrid = MakeGrid({"Столбец"});
    layout->addWidget(SrcFieldsGrid, 1);

    connect(PasteButton, &QPushButton::clicked, this,
            [this] { Source->insertPlainText(FromUtf8(DialogService().ClipboardText())); });
    connect(LoadButton, &QPushButton::clicked, this, [this] { LoadFile(); });
    connect(ClearButton, &QPushButton::clicked, this, [this] {
        Source->clear();
        Encoding->clear();
    });
    connect(Source, &QPlainTextEdit::textChanged, this, [this] { SourceChanged(); });
    connect(TabDivided, &QRadioButton::toggled, this, [this] { SourceChanged(); });
    connect(DivSymbol, &QLineEdit::textChanged, this, [this] { SourceChanged(); });
    connect(CaptionsRow, &QCheckBox::toggled, this, [this] { SourceChanged(); });
    connect(SrcFieldsGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // SourceChanged also sets these cells, and FFilling keeps those sets from being taken as
        // user renames.
        if (!FFilling) ColumnNameEdited(item->row());
    });
    return page;
}

QWidget* TTextLoaderForm::MakeParamsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel("Параметры"));
    auto* form = new QFormLayout;
    Maps = new QComboBox;
    Layers = new QComboBox;
    XCoordField = new QComboBox;
    YCoordField = new QComboBox;
    ClassifyField = new QComboBox;
    form->addRow("Карта:", Maps);
    form->addRow("Слой:", Layers);
    form->addRow("Поле с X координатами:", XCoordField);
    form->addRow("Поле с Y координатами:", YCoordField);
    form->addRow("Классифицирующее поле:", ClassifyField);
    layout->addLayout(form);
    ImportStylesGrid = MakeGrid({"Значение", "Стиль"});
    layout->addWidget(ImportStylesGrid, 1);
    connect(Maps, &QComboBox::currentIndexChanged, this, [this] { MapChosen(); });
    connect(Layers, &QComboBox::currentIndexChanged, this, [this] { LayerChosen(); });
    connect(ClassifyField, &QComboBox::currentIndexChanged, this, [this] {
        // RefillColumnControls calls ClassifyChosen itself after the refill, so the signals it
        // fires while filling are skipped.
        if (!FFilling) ClassifyChosen();
    });
    return page;
}

QWidget* TTextLoaderForm::MakeSemanticsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel("Импорт семантических данных"));
    ImportFieldsGrid = MakeGrid({"Исходное поле", "Таблица и поле"});
    layout->addWidget(ImportFieldsGrid, 1);
    return page;
}

QWidget* TTextLoaderForm::MakeImportPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel("Для начала импорта нажмите кнопку \"Готово\"."));
    ProgressTitle = new QLabel;
    Progress = new QProgressBar;
    layout->addWidget(ProgressTitle);
    layout->addWidget(Progress);
    layout->addStretch();
    return page;
}

QComboBox* TTextLoaderForm::StyleChoice(int row) const {
    return qobject_cast<QComboBox*>(ImportStylesGrid->cellWidget(row, 1));
}

QComboBox* TTextLoaderForm::FieldChoice(int row) const {
    return qobject_cast<QComboBox*>(ImportFieldsGrid->cellWidget(row, 1));
}

void TTextLoaderForm::SourceChanged() {
    // Delimiter, captions row and lines are all read afresh, so any column renamed before is named
    // again from the text.
    FTable = TTextTable(MemoLines(*Source),
                        DelimiterOf(TabDivided->isChecked(), ToUtf8(DivSymbol->text())),
                        CaptionsRow->isChecked());
    FFilling = true;
    SrcFieldsGrid->setRowCount(FTable.ColumnCount());
    for (int i = 0; i < FTable.ColumnCount(); ++i)
        SrcFieldsGrid->setItem(
            i, 0, new QTableWidgetItem(FromUtf8(FTable.ColumnNames()[std::size_t(i)])));
    FFilling = false;
    RefillColumnControls();
}

void TTextLoaderForm::ColumnNameEdited(int row) {
    // Blanks around the name are cut, and a blank name leaves the table's name as it was.
    const std::string name = ToUtf8(SrcFieldsGrid->item(row, 0)->text().trimmed());
    if (name.empty()) return;
    FTable.SetColumnName(row, name);
    RefillColumnControls();
}

void TTextLoaderForm::RefillColumnControls() {
    FFilling = true;
    for (QComboBox* box : {XCoordField, YCoordField, ClassifyField})
        box->clear();
    // The no-classify entry takes index 0, so column i sits at index i+1 in this box; Choices
    // relies on this.
    ClassifyField->addItem(kNoClassifyColumn);
    for (const std::string& name : FTable.ColumnNames())
        for (QComboBox* box : {XCoordField, YCoordField, ClassifyField})
            box->addItem(FromUtf8(name));
    FFilling = false;
    ClassifyChosen();
    // Field rows are rebuilt from the table's columns, so earlier field picks are lost.
    FFields = FieldAssignments(FTable);
    FillFieldsGrid();
}

void TTextLoaderForm::FillMaps() {
    FFilling = true;
    Maps->clear();
    try {
        const TM2ID area = FAddonRef.MapProject().GetAttrs().AreaID;
        for (const TM2ID& map : FAddonRef.GISDatabase().GetMapList(area).ToVector())
            Maps->addItem(FromUtf8(MapName(FAddonRef, map)), QString::fromStdString(map.Get()));
    } catch (const std::exception& e) {
        ShowException(e);
    }
    // No map is chosen at start, and the layers are cleared because they belong to a map.
    Maps->setCurrentIndex(-1);
    FFilling = false;
    Layers->clear();
}

void TTextLoaderForm::MapChosen() {
    if (FFilling) return;
    Layers->clear();
    if (Maps->currentIndex() < 0) return;
    try {
        // Qt fires currentIndexChanged on clear and on the first addItem, so LayerChosen runs for
        // the first layer found.
        for (const TM2ID& layer : FAddonRef.GISDatabase().GetLayerList(ChosenID(*Maps)).ToVector())
            Layers->addItem(FromUtf8(LayerName(FAddonRef, layer)),
                            QString::fromStdString(layer.Get()));
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TTextLoaderForm::LayerChosen() {
    FLayerStyles.clear();
    FLayerTables.clear();
    if (Layers->currentIndex() >= 0) {
        const TM2ID layer = ChosenID(*Layers);
        try {
            for (const TM2ID& style : FAddonRef.GISDatabase().GetStyleList(layer).ToVector())
                FLayerStyles.emplace_back(style, StyleName(FAddonRef, style));
            const TComPtr<ITerrimDb> automation = AutomationDb(FAddonRef.AddonManager().Ole());
            FLayerTables = ReadLayerTables(FAddonRef.GISDatabase(), *automation, layer);
        } catch (const std::exception& e) {
            ShowException(e);
        }
    }
    // Picks hold ids from the previous layer, so they are reset while the value and column lists
    // stay.
    for (TImportStyle& s : FStyles)
        s.StyleID = kNoID;
    for (TImportField& f : FFields)
        f = {f.ColumnName, kNoID, {}};
    FillStylesGrid();
    FillFieldsGrid();
}

void TTextLoaderForm::ClassifyChosen() {
    // At index 0 the current text is the no-classify entry itself, so StyleEntries receives
    // kNoClassifyColumn.
    FStyles = StyleEntries(FTable, ToUtf8(ClassifyField->currentText()));
    FillStylesGrid();
}

void TTextLoaderForm::FillStylesGrid() {
    ImportStylesGrid->setRowCount(int(FStyles.size()));
    for (int row = 0; row < int(FStyles.size()); ++row) {
        auto* value = new QTableWidgetItem(FromUtf8(FStyles[std::size_t(row)].Value));
        value->setFlags(value->flags() & ~Qt::ItemIsEditable);
        ImportStylesGrid->setItem(row, 0, value);
        auto* pick = new QComboBox;
        pick->addItem(kNotImported, QString());
        for (const auto& [id, name] : FLayerStyles)
            pick->addItem(FromUtf8(name), QString::fromStdString(id.Get()));
        // A stored style that this layer lacks gives -1 from findData, which the max turns into
        // "not imported".
        pick->setCurrentIndex(std::max(
            0, pick->findData(QString::fromStdString(FStyles[std::size_t(row)].StyleID.Get()))));
        connect(pick, &QComboBox::currentIndexChanged, this,
                [this, row, pick] { FStyles[std::size_t(row)].StyleID = ChosenID(*pick); });
        ImportStylesGrid->setCellWidget(row, 1, pick);
    }
}

void TTextLoaderForm::FillFieldsGrid() {
    ImportFieldsGrid->setRowCount(int(FFields.size()));
    for (int row = 0; row < int(FFields.size()); ++row) {
        auto* column = new QTableWidgetItem(FromUtf8(FFields[std::size_t(row)].ColumnName));
        column->setFlags(column->flags() & ~Qt::ItemIsEditable);
        ImportFieldsGrid->setItem(row, 0, column);
        auto* pick = new QComboBox;
        pick->addItem(kNotImported);
        for (std::size_t t = 0; t < FLayerTables.size(); ++t)
            for (const TLayerField& f : FLayerTables[t].Fields)
                pick->addItem(FromUtf8(FLayerTables[t].UserTableName + "." + f.Caption),
                              QStringList{QString::fromStdString(FLayerTables[t].TableID.Get()),
                                          FromUtf8(f.Caption)});
        // With no semantic tables, only "not imported" is offered, and the box is disabled.
        pick->setEnabled(!FLayerTables.empty());
        connect(pick, &QComboBox::currentIndexChanged, this, [this, row, pick] {
            const QStringList target = pick->currentData().toStringList();
            TImportField& f = FFields[std::size_t(row)];
            // The "not imported" item carries no data, so the list is empty and the column maps to
            // no field.
            f.TableID = target.size() == 2 ? M2ID(target[0].toStdString()) : kNoID;
            f.FieldCaption = target.size() == 2 ? ToUtf8(target[1]) : std::string();
        });
        ImportFieldsGrid->setCellWidget(row, 1, pick);
    }
}

void TTextLoaderForm::LoadFile() {
    TFileDialogRequest request;
    request.Caption = "Считать исходные данные";
    request.Filter = "Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*";
    request.DefaultExt = "txt";
    const std::optional<std::string> path = DialogService().OpenFile(request);
    if (!path) return;
    try {
        const TTextLines file = ReadTextLines(*path, std::nullopt);
        std::string text;
        for (const std::string& line : file.Lines)
            text += line + "\n";
        // Setting the text fires SourceChanged, and MemoLines drops the final line break added
        // above.
        Source->setPlainText(FromUtf8(text));
        Encoding->setText(FromUtf8(kEncodingCaption + CodePageName(file.CodePage)));
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

TTextImportChoices TTextLoaderForm::Choices() const {
    TTextImportChoices c;
    c.XColumn = ToUtf8(XCoordField->currentText());
    c.YColumn = ToUtf8(YCoordField->currentText());
    // Index 0 is the no-classify entry.
    c.ClassifyColumn = ClassifyField->currentIndex() > 0 ? ToUtf8(ClassifyField->currentText())
                                                         : kNoClassifyColumn;
    c.Styles = FStyles;
    c.Fields = FFields;
    // An unchosen map or layer leaves that id at its default.
    if (Maps->currentIndex() >= 0) c.MapID = ChosenID(*Maps);
    if (Layers->currentIndex() >= 0) c.LayerID = ChosenID(*Layers);
    return c;
}

void TTextLoaderForm::Finish() {
    const TTextImportChoices choices = Choices();
    TBarProgress progress(*ProgressTitle, *Progress);
    TTextImportResult result;
    // BeginRun and EndRun bracket the import; on failure EndRun cancels, the error is shown, and
    // the wizard stays open.
    BeginRun(progress);
    try {
        result = ImportText(FTable, choices, FAddonRef.MapObjects(), progress);
    } catch (const std::exception& e) {
        EndRun(TWizardClose::wcCancel);
        ShowException(e);
        return;
    }
    EndRun();
    ReportResult(result);
    accept();
}

// One error box per failing line, as the lines failed; the refused rows
// together; then the count.
void TTextLoaderForm::ReportResult(const TTextImportResult& r) {
    // Line errors come first, one box each, then refused rows together, then the general error,
    // then the count.
    for (const TLineError& e : r.LineErrors)
        ShowError("Строка " + std::to_string(e.Line) + ": " + e.Message);
    if (!r.RowErrors.empty()) {
        std::string text = "Семантические данные не записаны:";
        for (const TLineError& e : r.RowErrors)
            text += "\nстрока " + std::to_string(e.Line) + ": " + e.Message;
        ShowError(text);
    }
    if (!r.Error.empty()) ShowError(r.Error);
    ShowMessage(TextImportDoneMessage(r.Objects));
}

void ExecuteImportText(const TM2CustomAddon& addon) {
    TTextLoaderForm form(addon);
    form.exec();
}
