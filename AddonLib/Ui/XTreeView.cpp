/*
 * Implements a one-column tree whose nodes may carry a tri-state box drawn by the delegate. The
 * state lives in each item's data under kStateRole, and nsNone means no box. A left click on the
 * box or Space on the selected node toggles it through SetNodeCheckState. That sets the node, and
 * in hierarchical mode its subtree, through SetOne with its veto and notification callbacks, then
 * recomputes the ancestors. Tool-tip events are replaced by a word-wrapped hint label whose text
 * the owner may rewrite.
 */
#include "AddonLib/Ui/XTreeView.h"

#include "AddonLib/Ui/ResImages.h"
#include "Platform/Exceptions.h"

#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace {

// Per-item data slot holding the node's TNodeCheckState as an int.
constexpr int kStateRole = Qt::UserRole + 1;
constexpr int kStateGap = 2; // pixels between the box and the icon
constexpr int kInfoTipMargin = 2;
// Wide enough for any hint text laid out on one line.
constexpr int kUnbounded = 1 << 20;

// Draws a node's box left of the rest of the item.
class TStateImageDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int state = index.data(kStateRole).toInt();
        if (state == nsNone) return QStyledItemDelegate::paint(painter, option, index);
        static const char* const names[] = {"UNCHECKED", "UNCHECKED", "CHECKED", "INDETERMINATE"};
        const QRect& r = option.rect;
        // The box sits at the row's left edge, centred vertically, and the rest of the item is
        // painted in the rect shifted right by box plus gap.
        painter->drawPixmap(r.left(), r.top() + (r.height() - kCheckImageSide) / 2,
                            ResImage(names[state]));
        QStyleOptionViewItem rest(option);
        rest.rect.setLeft(r.left() + kCheckImageSide + kStateGap);
        QStyledItemDelegate::paint(painter, rest, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.data(kStateRole).toInt() != nsNone) {
            size.rwidth() += kCheckImageSide + kStateGap;
            // Room for the box: wider by box plus gap and at least as tall as the box.
            size.setHeight(std::max(size.height(), kCheckImageSide));
        }
        return size;
    }
};

} // namespace

TXTreeNode::TXTreeNode(const QString& caption) : QTreeWidgetItem(QStringList{caption}, UserType) {}

TNodeCheckState TXTreeNode::StateIndex() const {
    return static_cast<TNodeCheckState>(data(0, kStateRole).toInt());
}

void TXTreeNode::SetStateIndex(TNodeCheckState state) {
    setData(0, kStateRole, static_cast<int>(state));
}

bool TXTreeNode::Bold() const {
    return font(0).bold();
}

void TXTreeNode::SetBold(bool bold) {
    QFont f = font(0);
    f.setBold(bold);
    setFont(0, f);
}

void TXTreeNode::SetImageIndex(int index, const TImageList* images) {
    FImageIndex = index;
    // The index is kept even when no image backs it; the icon is then cleared.
    const bool known = images && index >= 0 && index < images->size();
    setIcon(0, known ? images->at(index) : QIcon());
}

TXCustomTreeView::TXCustomTreeView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    // Move events without a pressed button are needed for the hand cursor, for OnMouseOverIcon and
    // for the hint's row check.
    setMouseTracking(true);
    setItemDelegate(new TStateImageDelegate(this));
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Rows added while boxes are on get an unchecked box, subtrees included; a row
                // that already holds a state keeps it.
                if (FCheckboxes == TCheckboxesMode::cbmNone) return;
                QTreeWidgetItem* owner =
                    parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
                for (int row = first; row <= last; ++row)
                    MarkUnchecked(owner->child(row));
            });
}

TXTreeNode* TXCustomTreeView::AddNode(TXTreeNode* parent, const QString& caption) {
    auto* node = new TXTreeNode(caption);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

TXTreeNode* TXCustomTreeView::Selected() const {
    QTreeWidgetItem* current = currentItem();
    // The current item counts only while it is also selected.
    return current && current->isSelected() ? Node(current) : nullptr;
}

void TXCustomTreeView::MarkUnchecked(QTreeWidgetItem* item) {
    if (!item) return;
    if (Node(item)->StateIndex() == nsNone) Node(item)->SetStateIndex(nsUnchecked);
    for (int i = 0; i < item->childCount(); ++i)
        MarkUnchecked(item->child(i));
}

void TXCustomTreeView::SetCheckboxes(TCheckboxesMode mode) {
    if (mode == FCheckboxes) return;
    const bool wasOn = FCheckboxes != TCheckboxesMode::cbmNone;
    FCheckboxes = mode;
    // Switching between the two enabled modes keeps every state; only turning boxes on or off
    // resets all nodes, to unchecked or to none.
    if (wasOn == (mode != TCheckboxesMode::cbmNone)) return;
    std::function<void(QTreeWidgetItem*)> set = [&](QTreeWidgetItem* item) {
        Node(item)->SetStateIndex(mode == TCheckboxesMode::cbmNone ? nsNone : nsUnchecked);
        for (int i = 0; i < item->childCount(); ++i)
            set(item->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        set(topLevelItem(i));
    // The size hints change with the box, so the rows are laid out again.
    scheduleDelayedItemsLayout();
}

TNodeCheckState TXCustomTreeView::GetNodeCheckState(const TXTreeNode* node) const {
    if (!node || FCheckboxes == TCheckboxesMode::cbmNone) return nsIndeterminate;
    return node->StateIndex();
}

void TXCustomTreeView::SetNodeCheckState(TXTreeNode* node, TNodeCheckState state) {
    if (FCheckboxes == TCheckboxesMode::cbmNone)
        throw Exception("Invalid use XTreeView, checkboxes disabled");
    if (!node) return;
    const bool hierarchical = FCheckboxes == TCheckboxesMode::cbmHierarchical;
    // Repainting is held off while a subtree and its ancestors change.
    setUpdatesEnabled(false);
    SetOne(node, state, hierarchical);
    if (hierarchical) UpdateAncestors(node);
    setUpdatesEnabled(true);
}

void TXCustomTreeView::SetOne(TXTreeNode* node, TNodeCheckState state, bool recursive) {
    const bool checking = state == nsChecked;
    // Only checking and unchecking ask OnNodeCanCheck, which may veto by setting `can` to false;
    // the node then keeps its state and its subtree is not visited. Indeterminate skips both
    // questions but still reports OnNodeChecked.
    if (state != nsIndeterminate) {
        bool can = true;
        if (OnNodeCanCheck) OnNodeCanCheck(node, can, checking);
        if (!can) return;
        if (OnNodeChecking) OnNodeChecking(node, checking);
    }
    node->SetStateIndex(state);
    // Each child is asked and may be vetoed on its own, and OnNodeChecked fires for a node after
    // its whole subtree.
    if (recursive)
        for (int i = 0; i < node->childCount(); ++i)
            SetOne(node->Child(i), state, true);
    if (OnNodeChecked) OnNodeChecked(node);
}

void TXCustomTreeView::UpdateAncestors(TXTreeNode* node) {
    for (TXTreeNode* parent = node->Parent(); parent; parent = parent->Parent()) {
        int checked = 0;
        bool indeterminate = false;
        for (int i = 0; i < parent->childCount(); ++i) {
            const TNodeCheckState child = parent->Child(i)->StateIndex();
            indeterminate |= child == nsIndeterminate;
            checked += child == nsChecked;
        }
        const int count = parent->childCount();
        // All children checked gives checked; none checked and none indeterminate gives unchecked;
        // anything else gives indeterminate. E.g. 2 of 3 children checked makes the parent
        // indeterminate, and the loop goes on up to the root. Parents are set directly, with no
        // callbacks.
        parent->SetStateIndex(indeterminate      ? nsIndeterminate
                              : checked == count ? nsChecked
                              : checked == 0     ? nsUnchecked
                                                 : nsIndeterminate);
    }
}

void TXCustomTreeView::ToggleNode(TXTreeNode* node) {
    // Anything but checked, indeterminate included, becomes checked.
    SetNodeCheckState(node, GetNodeCheckState(node) == nsChecked ? nsUnchecked : nsChecked);
}

QRect TXCustomTreeView::StateImageRect(const TXTreeNode* node) const {
    if (!node || node->StateIndex() == nsNone) return {};
    const QRect r = visualItemRect(node);
    // Must match where the delegate draws the box, so that clicks land on it.
    return {r.left(), r.top() + (r.height() - kCheckImageSide) / 2, kCheckImageSide,
            kCheckImageSide};
}

QRect TXCustomTreeView::IconRect(const TXTreeNode* node) const {
    if (!node || node->icon(0).isNull()) return {};
    const QRect r = visualItemRect(node);
    // Shifted right past the box when the node has one, as the delegate shifts the item; 16×16
    // when the view sets no icon size.
    const int left = r.left() + (node->StateIndex() == nsNone ? 0 : kCheckImageSide + kStateGap);
    const QSize icon = iconSize().isValid() ? iconSize() : QSize(16, 16);
    return {left, r.top() + (r.height() - icon.height()) / 2, icon.width(), icon.height()};
}

void TXCustomTreeView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    TXTreeNode* node = Node(itemAt(at));
    // A right click also makes the node current before the base handles the press.
    if (node && event->button() == Qt::RightButton) setCurrentItem(node);
    if (node && event->button() == Qt::LeftButton) {
        if (StateImageRect(node).contains(at)) {
            ToggleNode(node);
            // A click on the box toggles it and is consumed, so the selection does not move. An
            // icon click is reported and then handled as usual.
            event->accept();
            return;
        }
        if (OnIconClick && IconRect(node).contains(at)) OnIconClick(node);
    }
    QTreeWidget::mousePressEvent(event);
}

void TXCustomTreeView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    TXTreeNode* node = Node(itemAt(at));
    if (node && StateImageRect(node).contains(at))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    // Reported on every move, with nullptr when the pointer is off any icon.
    if (OnMouseOverIcon) OnMouseOverIcon(node && IconRect(node).contains(at) ? node : nullptr);
    QTreeWidget::mouseMoveEvent(event);
}

void TXCustomTreeView::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored, so each press and each release of Shift reports once.
    if (event->key() == Qt::Key_Shift && !event->isAutoRepeat() && OnShiftStateChanged)
        OnShiftStateChanged(true);
    // Space toggles the selected node's box and is consumed; any other key goes to the base.
    if (event->key() == Qt::Key_Space && FCheckboxes != TCheckboxesMode::cbmNone && Selected()) {
        ToggleNode(Selected());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TXCustomTreeView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Shift && !event->isAutoRepeat() && OnShiftStateChanged)
        OnShiftStateChanged(false);
    QTreeWidget::keyReleaseEvent(event);
}

bool TXCustomTreeView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        // The hint belongs to the node's row: it goes when the pointer leaves it.
        if (FInfoTip &&
            !FInfoTipRow.contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            FInfoTip->hide();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        if (FInfoTip) FInfoTip->hide();
        break;
    case QEvent::ToolTip: {
        TXTreeNode* node = Node(itemAt(static_cast<QHelpEvent*>(event)->pos()));
        // Without a handler or a node, any hint goes and the event is swallowed, so no standard
        // tooltip shows either.
        if (!OnInfoTip || !node) {
            if (FInfoTip) FInfoTip->hide();
            QToolTip::hideText();
            return true;
        }
        QString text = node->text(0);
        // The handler gets the caption and may rewrite it.
        OnInfoTip(node, text);
        ShowInfoTip(node, text);
        return true;
    }
    default:
        break;
    }
    return QTreeWidget::viewportEvent(event);
}

void TXCustomTreeView::ShowInfoTip(TXTreeNode* node, const QString& text) {
    if (!FInfoTip) {
        // Created on first use as a tool-tip window owned by the view.
        FInfoTip = new QLabel(this, Qt::ToolTip);
        FInfoTip->setWordWrap(true);
        FInfoTip->setFrameStyle(QFrame::Box | QFrame::Plain);
        FInfoTip->setMargin(kInfoTipMargin);
        FInfoTip->setForegroundRole(QPalette::ToolTipText);
        FInfoTip->setBackgroundRole(QPalette::ToolTipBase);
        FInfoTip->setAutoFillBackground(true);
    }
    FInfoTip->setText(text);
    // As wide as the text on one line, but never wider than the view.
    const int chrome = 2 * (FInfoTip->margin() + FInfoTip->frameWidth());
    // The chrome counts margin and frame on both sides: with a one-pixel frame and the margin of 2
    // it is 6. Once the width is capped, the text wraps and the height follows from the width.
    const int natural =
        FInfoTip->fontMetrics().boundingRect(QRect(0, 0, kUnbounded, kUnbounded), 0, text).width() +
        chrome;
    const int width = std::min(natural, viewport()->width());
    FInfoTip->setFixedWidth(width);
    FInfoTip->setFixedHeight(FInfoTip->heightForWidth(width));
    // Placed on the node's text, moved off the pointer by the cursor's size.
    const QRect r = visualItemRect(node);
    // The whole row across the viewport, in viewport coordinates like the move events that test
    // it.
    FInfoTipRow = QRect(0, r.top(), viewport()->width(), r.height());
    // Falls back to 16×16 when the cursor has no pixmap.
    const QSize cursor = QCursor().pixmap().isNull() ? QSize(16, 16) : QCursor().pixmap().size();
    FInfoTip->move(viewport()->mapToGlobal(r.topLeft() + QPoint(cursor.width(), cursor.height())));
    FInfoTip->show();
}
