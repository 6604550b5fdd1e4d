/*
 * Builds the three-page parameter dialog and moves values both ways between its widgets and a
 * TExplParams. The constructor first makes the pages, which create every widget field, and only
 * then calls SetParams. SetParams fills the widgets from parameters, and Params reads them back
 * into a new value. The defaults button sends a default-constructed TExplParams through SetParams.
 * The cadastre group follows its check box through a signal, and SetParams also sets it directly.
 */
#include "Addons/Explicator/Ui/ExplParamsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Makes a check box owned by parent, taking its text as UTF-8.
QCheckBox* CheckBox(const char* text, QWidget* parent) {
    return new QCheckBox(QString::fromUtf8(text), parent);
}

// Offers each pattern of RoundingPatterns as an item, in that list's order; Params later returns
// the chosen item's text, not its index.
QComboBox* PatternBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const std::string& pattern : RoundingPatterns())
        box->addItem(FromUtf8(pattern));
    return box;
}

// findText gives -1 when no item has the pattern's text, and max turns that into 0, so an unknown
// stored pattern shows the first item instead of an empty box.
void ChoosePattern(QComboBox* box, const std::string& pattern) {
    box->setCurrentIndex(std::max(0, box->findText(FromUtf8(pattern))));
}

} // namespace

TExplParamsForm::TExplParamsForm(const TExplParams& params, QWidget* parent) : TDllForm(parent) {
    setWindowTitle(QStringLiteral("Параметры Расчета Экспликации"));
    auto* pages = new QTabWidget(this);
    pages->addTab(MakeResultsPage(), QStringLiteral("Результаты"));
    pages->addTab(MakeRoundingPage(), QStringLiteral("Округление"));
    pages->addTab(MakeCadastrePage(), QStringLiteral("Кадастровые номера"));
    FDefaults = new QPushButton(QStringLiteral("&Установить параметры по умолчанию"), this);
    // Kept from becoming the default button when it has the focus, so Enter does not quietly reset
    // every value.
    FDefaults->setAutoDefault(false);
    // Only the widgets are reset; the caller's parameters change only if the dialog is then
    // accepted and the caller takes Params over.
    connect(FDefaults, &QPushButton::clicked, this, [this] { SetParams(TExplParams{}); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FDefaults);
    buttons->addLayout(OkCancelRow(), 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);
    // Last, because the pages and their widgets must exist before SetParams touches them.
    SetParams(params);
}

QWidget* TExplParamsForm::MakeResultsPage() {
    auto* page = new QWidget;
    FZeroSquare = CheckBox("Включать в результаты &слои схемы с площадями = 0", page);
    FTotalSquare = CheckBox("Включать в результаты площадь &ВСЕГО", page);
    FErrorSquare = CheckBox("Включать в результаты величины &ошибок", page);
    FBorderSquare = CheckBox("Включать в результаты площадь &границы", page);
    FObjectSeparator = CheckBox("Включать в результаты &разделители объектов", page);
    auto* layout = new QVBoxLayout(page);
    for (QCheckBox* box :
         {FZeroSquare, FTotalSquare, FErrorSquare, FBorderSquare, FObjectSeparator})
        layout->addWidget(box);
    layout->addStretch();
    return page;
}

QWidget* TExplParamsForm::MakeRoundingPage() {
    auto* page = new QWidget;
    FSquarePrecision = PatternBox(page);
    FAbsErrorPrecision = PatternBox(page);
    FRelErrorPrecision = PatternBox(page);
    auto* layout = new QFormLayout(page);
    layout->addRow(QStringLiteral("Значения &площади:"), FSquarePrecision);
    layout->addRow(QStringLiteral("Величина &абсолютной ошибки:"), FAbsErrorPrecision);
    layout->addRow(QStringLiteral("Величина &относительной ошибки:"), FRelErrorPrecision);
    return page;
}

QWidget* TExplParamsForm::MakeCadastrePage() {
    auto* page = new QWidget;
    FUseCadastreNo = CheckBox("&Указывать в результатах кадастровые номера", page);
    FCadastreGroup = new QGroupBox(QStringLiteral(" Параметры семантической таблицы  "), page);
    FTableName = new QLineEdit(FCadastreGroup);
    FFields = new QLineEdit(FCadastreGroup);
    auto* fields = new QFormLayout(FCadastreGroup);
    // Labels above their edits: names and formats are long.
    fields->setRowWrapPolicy(QFormLayout::WrapAllRows);
    fields->addRow(QStringLiteral("Имя &таблицы:"), FTableName);
    fields->addRow(QStringLiteral("Формат &вывода (имена полей в\"'{\", \"}\"):"), FFields);
    // Unticking the cadastre box only disables the table name and format edits; their text is kept
    // and still returned by Params.
    connect(FUseCadastreNo, &QCheckBox::toggled, FCadastreGroup, &QWidget::setEnabled);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(FUseCadastreNo);
    layout->addWidget(FCadastreGroup);
    layout->addStretch();
    return page;
}

void TExplParamsForm::SetParams(const TExplParams& params) {
    FZeroSquare->setChecked(params.IncludeZeroSquare);
    FTotalSquare->setChecked(params.IncludeTotalSquare);
    FErrorSquare->setChecked(params.IncludeErrorSquare);
    FBorderSquare->setChecked(params.IncludeBorderSquare);
    FObjectSeparator->setChecked(params.IncludeObjectSeparator);
    ChoosePattern(FSquarePrecision, params.SquarePrecision);
    ChoosePattern(FAbsErrorPrecision, params.AbsErrorPrecision);
    ChoosePattern(FRelErrorPrecision, params.RelErrorPrecision);
    FUseCadastreNo->setChecked(params.UseCadastreNo);
    // Set directly too, because toggled is not emitted when the state does not change, for example
    // false on a box that is already unchecked at construction.
    FCadastreGroup->setEnabled(params.UseCadastreNo);
    FTableName->setText(FromUtf8(params.CadastreNoTableName));
    FFields->setText(FromUtf8(params.CadastreNoFields));
}

TExplParams TExplParamsForm::Params() const {
    // Designated initializers must follow the member order of TExplParams; the three rounding
    // values are the combo boxes' current texts.
    return {.IncludeZeroSquare = FZeroSquare->isChecked(),
            .IncludeTotalSquare = FTotalSquare->isChecked(),
            .IncludeErrorSquare = FErrorSquare->isChecked(),
            .IncludeBorderSquare = FBorderSquare->isChecked(),
            .IncludeObjectSeparator = FObjectSeparator->isChecked(),
            .SquarePrecision = ToUtf8(FSquarePrecision->currentText()),
            .AbsErrorPrecision = ToUtf8(FAbsErrorPrecision->currentText()),
            .RelErrorPrecision = ToUtf8(FRelErrorPrecision->currentText()),
            .UseCadastreNo = FUseCadastreNo->isChecked(),
            .CadastreNoTableName = ToUtf8(FTableName->text()),
            .CadastreNoFields = ToUtf8(FFields->text())};
}
