/*
 * Sets the default repair action of each error type of every registered checker, or switches a
 * type off, and lets each checker's own options be edited. The checkers are listed sorted by
 * caption; picking one fills the grid with its error types, which RowType always reads through the
 * current list row. A choice in the action column's drop-down reaches Choose at once: "ignore"
 * clears the type's Checked flag, anything else sets it and records the action in FPending.
 * FPending starts from each type's current default and is written back by accept, while reject
 * restores the option snapshots taken in the constructor.
 */
#include "Addons/DbAuditor/Ui/OptionsForm.h"

#include "AddonLib/Ui/FormPlacement.h"
#include "AddonLib/Ui/MessageService.h"
#include "Addons/DbAuditor/SpatialObjectCheckers.h"
#include "Addons/DbAuditor/Ui/SpatialOptionsForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// These three markers appear both as drop-down items and as cell text, so Choices and ShowRow must
// use the same strings.
constexpr const char* kNoActionChosen = "< Не выбрано >";
constexpr const char* kIgnoreErrorType = "< Игнорировать >";
constexpr const char* kNoActions = "< Нет действий >";
constexpr const char* kPlacementKey = "TerrimDbChecker_OptionsForm";
// The checker list is never narrower than kListWidth; kListPadding is added to its widest caption.
constexpr int kListWidth = 200;
constexpr int kListPadding = 8;
constexpr int kActionColumnWidth = 300;
// RowDescription is sized to show kDescriptionLines lines without scrolling.
constexpr int kDescriptionLines = 5;
constexpr int kDescriptionPadding = 6;
} // namespace

// What an option's editor may ask of this window: boxes through the message
// service, and the checker dialogs this library has.
class TOptionsForm::TOptionUi : public TCheckerOptionUi {
public:
    // The form owns this object through FOptionUi, so the reference stays valid as long as it is
    // used.
    explicit TOptionUi(TOptionsForm& form) : FForm(form) {}

    void ShowMessage(const std::string& title, const std::string& text) override {
        TMessageBox box;
        box.Caption = title;
        box.Text = text;
        box.Icon = TMsgIcon::miInformation;
        MessageService().Show(box);
    }
    // Only spatial-objects checkers have a dialog here; for any other checker this returns false,
    // otherwise it returns what EditSpatialOptions returns.
    bool ShowCheckerOptions(TTerrimDbChecker& checker) override {
        auto* spatial = dynamic_cast<TSpatialObjectsChecker*>(&checker);
        return spatial && EditSpatialOptions(*spatial, &FForm);
    }

private:
    TOptionsForm& FForm;
};

// The drop-down of the action column. A choice takes effect as soon as it is
// made, not when the editor closes, so that the grid and the text below it
// follow the user at once.
class TOptionsForm::TActionDelegate : public QStyledItemDelegate {
public:
    // Parented to the form, so Qt deletes it together with the form.
    explicit TActionDelegate(TOptionsForm& form) : QStyledItemDelegate(&form), FForm(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        // The items follow Choices: index 0 is "not chosen", 1 to count are the type's actions,
        // and count+1 is "ignore".
        auto* combo = new QComboBox(parent);
        combo->addItems(Choices(FForm.RowType(index.row())));
        // createEditor is const, but the connection needs a non-const delegate to emit commitData.
        auto* self = const_cast<TActionDelegate*>(this);
        // Every index change emits commitData, so the view calls setModelData and Choose runs
        // before the editor closes.
        connect(combo, &QComboBox::currentIndexChanged, self,
                [self, combo] { emit self->commitData(combo); });
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* combo = static_cast<QComboBox*>(editor);
        // Loading the current choice must not count as a user choice, so currentIndexChanged is
        // blocked here.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(FForm.CurrentChoice(FForm.RowType(index.row())));
    }
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        // The model is not touched; the form's state holds the choice, and ShowRow then rewrites
        // the cell text.
        FForm.Choose(index.row(), static_cast<QComboBox*>(editor)->currentIndex());
    }

private:
    TOptionsForm& FForm;
};

TOptionsForm::TOptionsForm(TTerrimDbCheck& registry, TTerrimDbChecker* selected, QWidget* parent)
    : TM2AddonForm(parent), FOptionUi(std::make_unique<TOptionUi>(*this)) {
    setWindowTitle(QStringLiteral("Настройки ..."));
    setSizeGripEnabled(true);

    CheckerList = new QListWidget(this);
    CheckerList->setObjectName(QStringLiteral("CheckerList"));
    ErrorGrid = new QTableWidget(0, 2, this);
    ErrorGrid->setObjectName(QStringLiteral("ErrorGrid"));
    ErrorGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Ошибка"), QStringLiteral("Действие по умолчанию")});
    ErrorGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ErrorGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The drop-down opens on a double click, on a click on an already selected cell, or on the
    // edit key.
    ErrorGrid->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);
    ErrorGrid->setWordWrap(false);
    ErrorGrid->setItemDelegateForColumn(kActionColumn, new TActionDelegate(*this));
    ErrorGrid->horizontalHeader()->setSectionResizeMode(kDescriptionColumn, QHeaderView::Stretch);
    ErrorGrid->horizontalHeader()->setSectionResizeMode(kActionColumn, QHeaderView::Interactive);
    ErrorGrid->setColumnWidth(kActionColumn, kActionColumnWidth);
    ErrorGrid->verticalHeader()->setVisible(true);
    RowDescription = new QPlainTextEdit(this);
    RowDescription->setObjectName(QStringLiteral("RowDescription"));
    RowDescription->setReadOnly(true);
    RowDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is line spacing times kDescriptionLines, plus both frames, both document margins
    // and kDescriptionPadding; for example, 16-pixel lines, a 1-pixel frame and a 4-pixel margin
    // give 80+2+8+6 = 96.
    RowDescription->setFixedHeight(RowDescription->fontMetrics().lineSpacing() * kDescriptionLines +
                                   2 * RowDescription->frameWidth() +
                                   int(RowDescription->document()->documentMargin() * 2) +
                                   kDescriptionPadding);
    MoreOptionsButton = new QPushButton(QStringLiteral("Дополнительные настройки ..."), this);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    OkButton->setDefault(true);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(ErrorGrid, 1);
    rightLayout->addWidget(RowDescription);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(CheckerList);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MoreOptionsButton);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar);
    // The bottom margin is zero so the status bar sits flush with the window's bottom edge.
    layout->setContentsMargins(layout->contentsMargins().left(), layout->contentsMargins().top(),
                               layout->contentsMargins().right(), 0);
    resize(1000, 480);

    // Only pointers into the registry are kept, so the registry must outlive the form.
    for (std::size_t i = 0; i < registry.Count(); ++i)
        FCheckers.push_back(&registry.Items(i));
    // The sort ignores case; a stable sort keeps checkers with equal captions in registry order.
    std::stable_sort(
        FCheckers.begin(), FCheckers.end(),
        [](const TTerrimDbChecker* a, const TTerrimDbChecker* b) {
            return FromUtf8(a->Caption).compare(FromUtf8(b->Caption), Qt::CaseInsensitive) < 0;
        });
    for (TTerrimDbChecker* checker : FCheckers) {
        for (const auto& type : checker->ErrorTypes.All())
            FPending[type.Get()] = type->DefaultAction();
        // The snapshot is what reject restores for each checker.
        checker->GetOption().Snapshot();
        CheckerList->addItem(FromUtf8(checker->Caption));
    }
    // The list is as wide as its longest caption.
    splitter->setSizes({std::max(kListWidth, CheckerList->sizeHintForColumn(0) +
                                                 2 * CheckerList->frameWidth() + kListPadding),
                        width()});

    connect(CheckerList, &QListWidget::currentRowChanged, this,
            [this](int row) { ShowChecker(row); });
    // currentCellChanged also passes the column and the previous cell; only the new row is used.
    connect(ErrorGrid, &QTableWidget::currentCellChanged, this,
            [this](int row) { DescribeRow(row); });
    connect(MoreOptionsButton, &QPushButton::clicked, this, [this] { EditMoreOptions(); });
    connect(OkButton, &QPushButton::clicked, this, &TOptionsForm::accept);
    connect(CancelButton, &QPushButton::clicked, this, &TOptionsForm::reject);

    // A null or unknown selected checker falls back to the first row. setCurrentRow emits
    // currentRowChanged, which fills the grid through ShowChecker. With no checkers,
    // ShowChecker(-1) is called directly to clear the grid and disable the extra-options button.
    const auto given = std::find(FCheckers.begin(), FCheckers.end(), selected);
    if (!FCheckers.empty())
        CheckerList->setCurrentRow(given == FCheckers.end() ? 0 : int(given - FCheckers.begin()));
    else
        ShowChecker(-1);

    // Placement is kept only when Addon() returns an add-on.
    if (Addon()) KeepFormPlacement(*this, *Addon(), kPlacementKey);
}

TOptionsForm::~TOptionsForm() = default;

TTerrimDbChecker* TOptionsForm::SelectedChecker() const {
    const int row = CheckerList->currentRow();
    // currentRow is -1 when nothing is selected, which gives nullptr here.
    return row < 0 || row >= int(FCheckers.size()) ? nullptr : FCheckers[std::size_t(row)];
}

// A checker that is not in the list leaves the selection unchanged.
void TOptionsForm::SelectChecker(TTerrimDbChecker& checker) {
    const auto found = std::find(FCheckers.begin(), FCheckers.end(), &checker);
    if (found != FCheckers.end()) CheckerList->setCurrentRow(int(found - FCheckers.begin()));
}

// The caller must make sure a checker is selected and the row is within its error types; neither
// is checked here.
TCheckerErrorType& TOptionsForm::RowType(int row) const {
    return *SelectedChecker()->ErrorTypes.Items(std::size_t(row));
}

// nullptr stands both for "no action chosen" and for a type that was never seeded.
TRepairAction* TOptionsForm::PendingAction(const TCheckerErrorType& type) const {
    const auto found = FPending.find(&type);
    return found == FPending.end() ? nullptr : found->second;
}

// For example, a type with two actions gives four items: 0 "not chosen", 1 and 2 the actions, 3
// "ignore".
QStringList TOptionsForm::Choices(const TCheckerErrorType& type) {
    QStringList choices{QString::fromUtf8(kNoActionChosen)};
    for (std::size_t i = 0; i < type.RepairActions.Count(); ++i)
        choices << FromUtf8(type.RepairActions.Items(i).Caption);
    choices << QString::fromUtf8(kIgnoreErrorType);
    return choices;
}

// An unchecked type shows "ignore" whatever its pending action; a pending action not found among
// the type's actions shows as 0.
int TOptionsForm::CurrentChoice(const TCheckerErrorType& type) const {
    const int count = int(type.RepairActions.Count());
    if (!type.Checked) return count + 1;
    const TRepairAction* pending = PendingAction(type);
    for (int i = 0; i < count; ++i)
        if (&type.RepairActions.Items(std::size_t(i)) == pending) return i + 1;
    return 0;
}

// Out-of-range choices are ignored. With two actions, choice 3 only clears Checked and keeps the
// pending action, which accept still writes back; choice 0 sets Checked and makes the pending
// action nullptr; choice 2 picks the second action.
void TOptionsForm::Choose(int row, int choice) {
    TCheckerErrorType& type = RowType(row);
    const int count = int(type.RepairActions.Count());
    if (choice < 0 || choice > count + 1) return;
    if (choice == count + 1) {
        type.Checked = false;
    } else {
        type.Checked = true;
        FPending[&type] =
            choice == 0 ? nullptr : &type.RepairActions.Items(std::size_t(choice - 1));
    }
    ShowRow(row);
    // The description is refreshed only when the changed row is the one shown below the grid.
    if (row == ErrorGrid->currentRow()) DescribeRow(row);
}

void TOptionsForm::ShowChecker(int listRow) {
    // setRowCount(0) deletes the old items before the rows of the new checker are made.
    ErrorGrid->setRowCount(0);
    RowDescription->clear();
    TTerrimDbChecker* checker =
        listRow < 0 || listRow >= int(FCheckers.size()) ? nullptr : FCheckers[std::size_t(listRow)];
    StatusBar->showMessage(checker ? FromUtf8(checker->Description) : QString());
    MoreOptionsButton->setEnabled(checker && checker->GetOption().Editable());
    if (!checker) return;
    const int rows = int(checker->ErrorTypes.Count());
    ErrorGrid->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const TCheckerErrorType& type = RowType(row);
        auto* description = new QTableWidgetItem(FromUtf8(type.Description));
        description->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        description->setToolTip(description->text());
        ErrorGrid->setItem(row, kDescriptionColumn, description);
        auto* action = new QTableWidgetItem;
        // Only the action cell is editable; the description cell can be selected but not edited.
        action->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
        ErrorGrid->setItem(row, kActionColumn, action);
        ShowRow(row);
    }
    // Making the first action cell current emits currentCellChanged, which fills the description.
    if (rows > 0) ErrorGrid->setCurrentCell(0, kActionColumn);
}

void TOptionsForm::ShowRow(int row) {
    const TCheckerErrorType& type = RowType(row);
    QTableWidgetItem* item = ErrorGrid->item(row, kActionColumn);
    QString text;
    // Precedence: an ignored type, then a type with no actions, then the pending action's caption,
    // then "not chosen".
    if (!type.Checked)
        text = QString::fromUtf8(kIgnoreErrorType);
    else if (type.RepairActions.Count() == 0)
        text = QString::fromUtf8(kNoActions);
    else if (const TRepairAction* pending = PendingAction(type))
        text = FromUtf8(pending->Caption);
    else
        text = QString::fromUtf8(kNoActionChosen);
    item->setText(text);
    // An ignored type stands out: its test does not run at all.
    if (type.Checked)
        item->setData(Qt::ForegroundRole, QVariant());
    else
        item->setForeground(palette().color(QPalette::Highlight));
}

void TOptionsForm::DescribeRow(int row) {
    // The grid reports row -1 when it is emptied, which just clears the text.
    if (row < 0 || row >= ErrorGrid->rowCount()) {
        RowDescription->clear();
        return;
    }
    const TCheckerErrorType& type = RowType(row);
    QStringList lines;
    lines << QStringLiteral("%1 (%2)").arg(FromUtf8(type.Description),
                                           type.IsWarning ? QStringLiteral("предупреждение")
                                                          : QStringLiteral("ошибка"));
    if (!type.Checked) {
        lines << QStringLiteral("Данная ошибка(предупреждение) игнорируется мастером и")
              << QStringLiteral("не будет добавляться в список ошибок");
    } else if (const TRepairAction* pending = PendingAction(type)) {
        lines << QStringLiteral("Действие по умолчанию:") << "  " + FromUtf8(pending->Caption)
              << "  " + FromUtf8(pending->Description);
    }
    RowDescription->setPlainText(lines.join('\n'));
}

void TOptionsForm::EditMoreOptions() {
    // Does nothing when no checker is selected.
    if (TTerrimDbChecker* checker = SelectedChecker()) checker->GetOption().Edit(*FOptionUi);
}

void TOptionsForm::accept() {
    // Every type of every checker gets its pending action back as its default, including types of
    // checkers that were never opened.
    for (TTerrimDbChecker* checker : FCheckers)
        for (const auto& type : checker->ErrorTypes.All())
            type->SetDefaultAction(PendingAction(*type));
    TM2AddonForm::accept();
}

void TOptionsForm::reject() {
    // Only the options snapshotted in the constructor are restored; the default actions held in
    // FPending are simply dropped.
    for (TTerrimDbChecker* checker : FCheckers)
        checker->GetOption().Restore();
    TM2AddonForm::reject();
}
