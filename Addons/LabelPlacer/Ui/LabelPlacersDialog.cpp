/*
 * Builds the labelling dialog by hand in Qt and fills its style lists from the active layer. On
 * the execute button it reads the choices into TLabelSettings, collects the objects of the chosen
 * scope and runs TLabelPlacement over them, with a TBarProgress drawing the bar. The items of the
 * two style lists and the two id vectors must stay in step, since Settings maps list indices
 * straight to ids. Counts keeps what the last run stored, whether that run ended or failed.
 */
#include "Addons/LabelPlacer/Ui/LabelPlacersDialog.h"

#include "AddonLib/Ui/FloatEdit.h"
#include "AddonLib/Ui/MessageService.h"
#include "TmLib/Progress.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr const char* kScopeTexts[] = {"Выделенных объекты", "Видимых объектов активного слоя",
                                       "Всех объектоы активного слоя"};

// Parses one size field. An empty result from StringToFloat becomes an exception that quotes the
// text as typed, which Execute then shows.
double NumberOf(const QLineEdit& edit) {
    const std::optional<double> value = StringToFloat(edit.text());
    if (!value) throw Exception("\"" + ToUtf8(edit.text()) + "\" не является числом");
    return *value;
}

} // namespace

// The progress line of the dialog: the bar's range is its own width in
// pixels, and the window's events are processed whenever the bar moves by
// one, so the dialog stays drawn without the run paying for each object.
class TLabelPlacersForm::TBarProgress : public TProgress {
public:
    explicit TBarProgress(TLabelPlacersForm& form)
        : TProgress(std::chrono::milliseconds(0)), FForm(form) {}

protected:
    void Changed() override {
        QProgressBar& bar = *FForm.ProgressBar;
        const int width = std::max(bar.width(), 1);
        // The bar's scale is its width: with 200 pixels, 3 of 12 objects done gives
        // round(3·200/12) = 50. With nothing expected the bar stays at 0.
        const int position =
            Expected() > 0 ? int(std::lround(double(Done()) * width / double(Expected()))) : 0;
        if (FForm.ProgressLabel->text() != FromUtf8(Text()))
            FForm.ProgressLabel->setText(FromUtf8(Text()));
        // Events are processed only when the bar moves by a whole pixel or is resized, so most
        // updates cost no more than a comparison.
        if (bar.maximum() == width && bar.value() == position) return;
        bar.setRange(0, width);
        bar.setValue(position);
        QApplication::processEvents();
    }

private:
    TLabelPlacersForm& FForm;
};

TLabelPlacersForm::TLabelPlacersForm(const TLabelHost& host, QWidget* parent)
    : TM2AddonForm(parent), FHost(host) {
    setWindowTitle(QStringLiteral("Автоматическая установка подписей"));
    BaseStyles = new QListWidget(this);
    BaseStyles->setObjectName(QStringLiteral("BaseStyles"));
    LabelStyle = new QComboBox(this);
    LabelStyle->setObjectName(QStringLiteral("LabelStyle"));
    ObjectScope = new QGroupBox(QStringLiteral(" Выполнить операцию для: "), this);
    ObjectScope->setObjectName(QStringLiteral("ObjectScope"));
    auto* scope = new QVBoxLayout(ObjectScope);
    for (int i = 0; i < 3; ++i)
        scope->addWidget(ScopeItems[i] = new QRadioButton(FromUtf8(kScopeTexts[i]), ObjectScope));
    // The first scope is checked at start; if none is checked, Run falls back to the last one.
    ScopeItems[0]->setChecked(true);
    ReplaceExisting = new QCheckBox(QStringLiteral("Заменять существующие метки"), this);
    ReplaceExisting->setObjectName(QStringLiteral("ReplaceExisting"));
    ReplaceExisting->setChecked(true);
    ExecuteButton = new QPushButton(QStringLiteral("Выполнить"), this);
    ExecuteButton->setObjectName(QStringLiteral("ExecuteButton"));
    ExecuteButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    ProgressLabel = new QLabel(this);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressLabel->hide();
    ProgressBar->hide();
    connect(ExecuteButton, &QPushButton::clicked, this, [this] { Execute(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Стили базовых форм:"), this));
    left->addWidget(BaseStyles, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Стиль подписи:"), this));
    right->addWidget(LabelStyle);
    right->addWidget(ObjectScope);
    right->addWidget(MakeSizes());
    right->addWidget(ReplaceExisting);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ExecuteButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(ProgressLabel);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);
    // A fixed dialog: the progress line takes room reserved for it, so
    // showing it moves nothing.
    ProgressBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The retain flag is set on a copy of each widget's policy and written back, which keeps the
    // fixed vertical policy set just above.
    QSizePolicy keep = ProgressBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ProgressBar->setSizePolicy(keep);
    keep = ProgressLabel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ProgressLabel->setSizePolicy(keep);
    // With SetFixedSize the dialog takes the size its layout asks for, and the user cannot resize
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The styles are filled before adjustSize so that the fixed size allows for the list. The
    // window is centred on its screen only once that size is known.
    FillStyles();
    adjustSize();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

QWidget* TLabelPlacersForm::MakeSizes() {
    SizesGroup = new QGroupBox(QStringLiteral(" Размеры (в мм.): "), this);
    SizesGroup->setObjectName(QStringLiteral("SizesGroup"));
    auto* form = new QFormLayout(SizesGroup);
    const auto edit = [&](QLineEdit*& field, const char* name, const char* caption) {
        // Each field starts with the text 1. The lambda takes the member pointer by reference, so
        // the member itself is set here.
        field = new QLineEdit(QStringLiteral("1"), SizesGroup);
        field->setObjectName(QString::fromLatin1(name));
        form->addRow(FromUtf8(caption), field);
    };
    edit(HorIndent, "HorIndent", "Горизонтальный отступ:");
    edit(VerIndent, "VerIndent", "Вертикальный отступ:");
    edit(LengthEdit, "LengthEdit", "Длина базовой линии:");
    edit(ScaleEdit, "ScaleEdit", "Заданы для масштаба 1:");
    return SizesGroup;
}

void TLabelPlacersForm::FillStyles() {
    // Every style of the active layer becomes an unchecked, checkable base item, with its id
    // pushed at the same index. Only styles with a text painter are also offered as label styles,
    // with their own parallel id list.
    for (const TLayerStyle& style : LayerStyles(FHost.Db, FHost.Project.ActiveLayer())) {
        QListWidgetItem* item = new QListWidgetItem(FromUtf8(style.Name), BaseStyles);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        FBaseStyleIDs.push_back(style.ID);
        if (!style.HasTextPainter) continue;
        LabelStyle->addItem(FromUtf8(style.Name));
        FLabelStyleIDs.push_back(style.ID);
    }
    // No label style is chosen at start, so Settings leaves LabelStyle at its default until the
    // user picks one.
    LabelStyle->setCurrentIndex(-1);
}

TLabelSettings TLabelPlacersForm::Settings() const {
    TLabelSettings s;
    const int label = LabelStyle->currentIndex();
    // An index of −1 leaves LabelStyle unset; at() checks the index against the id list.
    if (label >= 0) s.LabelStyle = FLabelStyleIDs.at(std::size_t(label));
    for (int i = 0; i < BaseStyles->count(); ++i)
        if (BaseStyles->item(i)->checkState() == Qt::Checked)
            s.BaseStyles.push_back(FBaseStyleIDs.at(std::size_t(i)));
    // The placement names the missing choice before any number is read.
    if (IsNoID(s.LabelStyle) || s.BaseStyles.empty()) return s;
    // The fields are read in this order, so the first bad one is the one named. A comma decimal
    // such as 1,5 is accepted, as the dialog test shows.
    s.HorIndent = NumberOf(*HorIndent);
    s.VerIndent = NumberOf(*VerIndent);
    s.Length = NumberOf(*LengthEdit);
    s.Scale = NumberOf(*ScaleEdit);
    // The view's two directions go with the settings, so the baseline is turned and mirrored as
    // the view says.
    std::tie(s.Direction1, s.Direction2) = FHost.View.GetDirections();
    s.ReplaceExisting = ReplaceExisting->isChecked();
    return s;
}

void TLabelPlacersForm::Execute() {
    try {
        Run();
    } catch (const std::exception& e) {
        // The progress line is hidden again and the dialog stays open while the message box shows
        // the error text.
        ProgressLabel->hide();
        ProgressBar->hide();
        ShowException(e);
    }
}

void TLabelPlacersForm::Run() {
    // The placement is built first, because its constructor refuses bad settings before the scope
    // is read or the progress line is shown.
    TLabelPlacement placement(FHost.Objects, Settings());
    int scope = 0;
    // Takes the first checked button of the three; if neither of the first two is checked, the
    // scope ends at 2.
    while (!ScopeItems[scope]->isChecked() && scope < 2)
        ++scope;
    // ScopeObjects raises when the chosen scope holds no objects, as with an empty selection, and
    // this still happens before any progress is shown.
    const std::vector<TM2ID> objects = ScopeObjects(FHost, TObjectScope(scope));
    ProgressLabel->show();
    ProgressBar->show();
    TBarProgress progress(*this);
    try {
        placement.Place(objects, progress);
    } catch (...) {
        // A run stopped by an error still records what it stored, so Counts reflects the objects
        // labelled before the failure; the exception then goes on to Execute.
        FCounts = placement.Counts();
        throw;
    }
    FCounts = placement.Counts();
    ProgressLabel->hide();
    ProgressBar->hide();
    // accept closes the modal dialog with OK, and only a run that ended without error reaches it.
    accept();
}

void ShowLabelPlacers(const TM2CustomAddon& addon) {
    TLabelPlacersForm form(
        {addon.GISDatabase(), addon.MapProject(), addon.MapObjects(), addon.MapView()});
    // exec blocks until accept or reject, and the form is destroyed on return, so anything read
    // from it must be read while it is still shown.
    form.exec();
}
