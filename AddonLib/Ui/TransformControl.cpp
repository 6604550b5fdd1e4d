/*
 * A widget editing a chain of transformation items held in FData: a list with one row per item, a
 * panel of eight buttons and a context menu with shortcuts, all routed to the same commands. Each
 * command runs inside Command, which brackets it with BeginUpdate and EndUpdate. While an update
 * is open, ChainChanged only marks the change; a notification arriving when the count is back at
 * zero rebuilds the list. A command can name the item to select after the rebuild through
 * FSelectAfter; otherwise the selection is kept by item address. OnChanging fires before an
 * outermost update, and OnChanged after it only if the chain changed.
 */
#include "AddonLib/Ui/TransformControl.h"

#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/TrScaling.h"
#include "AddonLib/Ui/TrTranslations.h"
#include "Platform/Exceptions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace {

// The layout at 96 pixels per inch; everything scales with the screen.
constexpr int kDefaultWidth = 300;
constexpr int kDefaultHeight = 240;
constexpr int kFirstColumnWidth = 220;
constexpr int kPanelWidth = 80;
constexpr int kButtonLeft = 4;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 23;
// Top of each button in design pixels, indexed by TTransformButton; the wider gaps after the third
// and sixth buttons group the add, edit and move buttons.
constexpr int kButtonTops[tbCount] = {10, 35, 60, 95, 120, 145, 180, 205};
constexpr const char* kButtonCaptions[tbCount] = {"Смещение", "Увел./Сжат.", "Поворот", "Изменить",
                                                  "Удалить",  "Очистить",    "Поднять", "Опустить"};
constexpr double kDesignDpi = 96;

// Each row stores its item's address as a quintptr in UserRole; this turns it back, and a null row
// gives null.
const TTransformItem* ItemOfRow(const QTreeWidgetItem* row) {
    return row ? reinterpret_cast<const TTransformItem*>(
                     row->data(0, Qt::UserRole).value<quintptr>())
               : nullptr;
}

} // namespace

// Picks the dialog by the item's dynamic type; an item of any other type is not edited and gives
// false.
bool EditTransformItem(TTransformItem& item, TRotationDialogKind rotationDialog, QWidget* parent) {
    if (auto* translation = dynamic_cast<TTransformTranslationItem*>(&item))
        return EditTranslation(*translation, parent);
    if (auto* scaling = dynamic_cast<TTransformScalingItem*>(&item))
        return EditScaling(*scaling, parent);
    if (auto* rotation = dynamic_cast<TTransformRotationItem*>(&item))
        return EditRotation(*rotation, rotationDialog, parent);
    return false;
}

TTransformControl::TTransformControl(QWidget* parent)
    : QWidget(parent), FList(new QTreeWidget(this)), FPanel(new QWidget(this)),
      FPopup(new QMenu(this)), FAddMenu(new QMenu(QStringLiteral("Добавить"), this)) {
    FList->setColumnCount(1);
    FList->setHeaderLabels({QStringLiteral("Трансформация")});
    FList->setColumnWidth(0, kFirstColumnWidth);
    FList->header()->setStretchLastSection(true);
    // No root decoration and no expanding: the chain reads as a plain flat list.
    FList->setRootIsDecorated(false);
    FList->setItemsExpandable(false);
    FList->setUniformRowHeights(true);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FList, 1);
    layout->addWidget(FPanel);
    BuildButtons();
    BuildMenu();
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelected(); });
    // The request's point is in viewport coordinates, so it is mapped from the viewport to place
    // FPopup where the user clicked.
    connect(FList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FPopup->popup(FList->viewport()->mapToGlobal(at)); });
    // Every change the chain reports reaches ChainChanged.
    FData.FOnChange = [this] { ChainChanged(); };
    resize(kDefaultWidth, kDefaultHeight);
}

TTransformControl::~TTransformControl() {
    // The callback is cleared first so FData cannot call into a widget being destroyed.
    FData.FOnChange = nullptr;
}

void TTransformControl::BuildButtons() {
    // Scale factor from the screen's logical DPI: at 144 DPI it is 1.5, turning the 72-pixel
    // design button width into 108.
    const double scale = logicalDpiX() / kDesignDpi;
    const auto scaled = [scale](int size) { return int(std::lround(size * scale)); };
    int buttonWidth = scaled(kButtonWidth);
    for (int i = 0; i < tbCount; ++i) {
        FButtons[i] = new QPushButton(QString::fromUtf8(kButtonCaptions[i]), FPanel);
        // The style's own margins may need more than the design's width.
        buttonWidth = std::max(buttonWidth, FButtons[i]->sizeHint().width());
    }
    // All buttons share the widest width found and are placed by absolute geometry in FPanel, not
    // by a layout.
    for (int i = 0; i < tbCount; ++i)
        FButtons[i]->setGeometry(scaled(kButtonLeft), scaled(kButtonTops[i]), buttonWidth,
                                 scaled(kButtonHeight));
    // The panel gets at least its scaled design width and room for the buttons plus the left
    // margin on both sides: at 96 DPI, 80 against 72 + 2 × 4 = 80.
    FPanel->setFixedWidth(std::max(scaled(kPanelWidth), buttonWidth + 2 * scaled(kButtonLeft)));
    // Connects the button at an index of FButtons to a command.
    const auto on = [this](TTransformButton button, auto command) {
        connect(FButtons[button], &QPushButton::clicked, this, command);
    };
    // Each add button hands AddItem a fresh default item as a prototype, which is edited first and
    // added only if its dialog is confirmed.
    on(tbTranslation, [this] { AddItem(std::make_unique<TTransformTranslationItem>()); });
    on(tbScaling, [this] { AddItem(std::make_unique<TTransformScalingItem>()); });
    on(tbRotation, [this] { AddItem(std::make_unique<TTransformRotationItem>()); });
    on(tbEdit, [this] { EditSelected(); });
    // The button deletes without asking, while the menu's Delete asks first.
    on(tbDelete, [this] { DeleteSelected(false); });
    on(tbClear, [this] { ClearItems(); });
    on(tbUp, [this] { MoveSelected(-1); });
    on(tbDown, [this] { MoveSelected(1); });
}

void TTransformControl::BuildMenu() {
    // Creates an action and adds it to the list, so its shortcut works while the list has focus;
    // records it in FActions and returns it for a menu.
    const auto action = [this](TTransformAction which, const char* caption, QKeySequence key,
                               auto command) {
        auto* item = new QAction(QString::fromUtf8(caption), this);
        item->setShortcut(key);
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(item, &QAction::triggered, this, command);
        FList->addAction(item);
        FActions[which] = item;
        return item;
    };
    // The submenu's shortcut opens it at the list, ready for a choice.
    action(taAdd, "Добавить", QKeySequence(Qt::Key_Insert), [this] {
        const QTreeWidgetItem* row = FList->currentItem();
        // The submenu opens below the current row, or at the list's top-left when there is none.
        const QPoint at = row ? FList->visualItemRect(row).bottomLeft() : QPoint(0, 0);
        FAddMenu->popup(FList->viewport()->mapToGlobal(at));
    });
    // The three add entries have no shortcuts of their own; they are reached through the submenu.
    FAddMenu->addAction(action(taAddTranslation, "Смещение", {},
                               [this] { AddItem(std::make_unique<TTransformTranslationItem>()); }));
    FAddMenu->addAction(action(taAddScaling, "Увел./Сжат.", {},
                               [this] { AddItem(std::make_unique<TTransformScalingItem>()); }));
    FAddMenu->addAction(action(taAddRotation, "Поворот", {},
                               [this] { AddItem(std::make_unique<TTransformRotationItem>()); }));
    FPopup->addMenu(FAddMenu);
    FPopup->addSeparator();
    FPopup->addAction(action(taEdit, "Изменить", {}, [this] { EditSelected(); }));
    // Both Return and the keypad Enter edit.
    FActions[taEdit]->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // Enter edits a chosen row only: on an empty chain it belongs to the
    // dialog around, whose default button goes on.
    const auto editable = [this] { FActions[taEdit]->setEnabled(FList->currentItem() != nullptr); };
    connect(FList, &QTreeWidget::currentItemChanged, this, editable);
    // Run once here so the action starts disabled on an empty list.
    editable();
    FPopup->addAction(action(taDelete, "Удалить", QKeySequence(Qt::Key_Delete),
                             [this] { DeleteSelected(true); }));
    FPopup->addAction(action(taClear, "Очистить", {}, [this] { ClearItems(); }));
    FPopup->addSeparator();
    FPopup->addAction(
        action(taUp, "Поднять", QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { MoveSelected(-1); }));
    FPopup->addAction(action(taDown, "Опустить", QKeySequence(Qt::CTRL | Qt::Key_Down),
                             [this] { MoveSelected(1); }));
}

template <class TCommand>
auto TTransformControl::Command(TCommand command) {
    // Ends the update even when the command throws, then rethrows; otherwise it returns the
    // command's result, which every command here gives as bool.
    BeginUpdate();
    try {
        const auto result = command();
        EndUpdate();
        return result;
    } catch (...) {
        EndUpdate();
        throw;
    }
}

void TTransformControl::BeginUpdate() {
    // Only the outermost call announces OnChanging, clears the changed mark, freezes repaints and
    // opens the chain's update; nested calls just count.
    if (FUpdateCount == 0) {
        if (OnChanging) OnChanging();
        FChainChanged = false;
        FList->setUpdatesEnabled(false);
        FData.BeginUpdate();
    }
    ++FUpdateCount;
}

void TTransformControl::EndUpdate() {
    // An unmatched EndUpdate throws rather than letting the count go negative.
    if (FUpdateCount <= 0) throw Exception("TTransformControl::EndUpdate без BeginUpdate");
    // Nested ends only count down. The outermost reopens the chain and repaints, and reports
    // OnChanged only if ChainChanged ran meanwhile.
    if (--FUpdateCount > 0) return;
    FData.EndUpdate();
    FList->setUpdatesEnabled(true);
    if (FChainChanged && OnChanged) OnChanged();
}

void TTransformControl::ChainChanged() {
    FChainChanged = true;
    // During an update the rebuild is put off, and the mark lets EndUpdate report the change.
    if (FUpdateCount == 0) Rebuild();
}

void TTransformControl::Rebuild() {
    // A command's FSelectAfter, even null, wins over the current selection, which is read here
    // before clear() removes the rows. The flag is cleared so a later rebuild keeps the selection
    // again.
    const TTransformItem* keep = FSelectAfterSet ? FSelectAfter : SelectedItem();
    FSelectAfterSet = false;
    FList->clear();
    for (int i = 0; i < FData.Count(); ++i) {
        auto* row = new QTreeWidgetItem(FList, {FromUtf8(FData.Items(i).GetCaption())});
        row->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(&FData.Items(i))));
    }
    // keep is matched by address among the rebuilt items; one no longer in the chain clears the
    // selection.
    SelectItem(keep);
}

const TTransformItem* TTransformControl::SelectedItem() const {
    const int index = SelectedIndex();
    return index < 0 ? nullptr : ItemOfRow(FList->topLevelItem(index));
}

void TTransformControl::SelectItem(const TTransformItem* item) {
    // Only compared with the chain's items: a deleted item's address is never
    // followed.
    for (int i = 0; i < FData.Count(); ++i)
        if (&FData.Items(i) == item) return SelectIndex(i);
    SelectIndex(-1);
}

int TTransformControl::SelectedIndex() const {
    QTreeWidgetItem* row = FList->currentItem();
    // A current row that is not selected counts as none, so the commands act only on a visibly
    // chosen row.
    return row && row->isSelected() ? FList->indexOfTopLevelItem(row) : -1;
}

void TTransformControl::SelectIndex(int index) {
    // topLevelItem gives null for -1 or any index out of range, which clears both the selection
    // and the current row.
    QTreeWidgetItem* row = FList->topLevelItem(index);
    if (!row) {
        FList->clearSelection();
        FList->setCurrentItem(nullptr);
        return;
    }
    FList->setCurrentItem(row);
    FList->scrollToItem(row);
}

bool TTransformControl::AddItem(std::unique_ptr<TTransformItem> prototype) {
    return Command([&] {
        // The prototype is edited before anything is added. On cancel the chain is untouched:
        // OnChanging has fired, but OnChanged does not. The chain receives a clone, and the item
        // at the index Add returns is selected afterwards.
        if (!EditTransformItem(*prototype, RotationDialog, this)) return false;
        FSelectAfter = &FData.Items(FData.Add(prototype->Clone()));
        FSelectAfterSet = true;
        return true;
    });
}

bool TTransformControl::EditSelected() {
    return Command([&] {
        const int index = SelectedIndex();
        // With no selected row nothing is edited and false is returned; otherwise the chain's own
        // item is edited in place.
        return index >= 0 && EditTransformItem(FData.Items(index), RotationDialog, this);
    });
}

bool TTransformControl::DeleteSelected(bool ask) {
    return Command([&] {
        const int index = SelectedIndex();
        if (index < 0) return false;
        // With ask, any answer but Yes cancels, and No is the default.
        if (ask && AskQuestion("Предупреждение", "Удалить элемент?", TMsgButtons::mbYesNo,
                               TMsgResult::mrNo, TMsgIcon::miWarning) != TMsgResult::mrYes)
            return false;
        FData.Delete(index);
        // The row that took the deleted one's place is selected, or the new last row when the last
        // was deleted. Deleting index 2 of 3 leaves 2 items and selects index 1; an emptied chain
        // selects nothing.
        FSelectAfter =
            FData.Count() == 0 ? nullptr : &FData.Items(std::min(index, FData.Count() - 1));
        FSelectAfterSet = true;
        return true;
    });
}

void TTransformControl::ClearItems() {
    Command([&] {
        FData.Clear();
        // Null with the flag set leaves nothing selected after the rebuild.
        FSelectAfter = nullptr;
        FSelectAfterSet = true;
        return true;
    });
}

bool TTransformControl::MoveSelected(int step) {
    return Command([&] {
        const int index = SelectedIndex(), target = index + step;
        // The first row cannot move up nor the last down; these give false without touching the
        // chain.
        if (index < 0 || target < 0 || target >= FData.Count()) return false;
        FData.Exchange(index, target);
        // The item found at target after the exchange is selected, so the selection follows the
        // moved row.
        FSelectAfter = &FData.Items(target);
        FSelectAfterSet = true;
        return true;
    });
}

void TTransformControl::LoadFromStream(std::istream& stream) {
    // Loading runs as one update, so the list is not rebuilt item by item and OnChanged fires at
    // most once.
    Command([&] {
        FData.LoadFromStream(stream);
        return true;
    });
}

void TTransformControl::SaveToStream(std::ostream& stream) const {
    // Saving and building the matrix only read FData, so they run outside any update and fire no
    // events.
    FData.SaveToStream(stream);
}

void TTransformControl::BuildMatrix(TAffineMatrix& matrix) const {
    FData.BuildMatrix(matrix);
}
