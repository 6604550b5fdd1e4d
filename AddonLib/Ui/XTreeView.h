#pragma once
// A tree view with check boxes of two kinds: independent ones, and
// hierarchical ones where a node's box goes down to its subtree and its
// ancestors show whether all, none or some of their children are checked.
// One entry point, SetNodeCheckState, sets every state, so the events below
// come in one order whoever changes a box (a click, the space key, code):
//
//   OnNodeCanCheck(node, can, checking)  may refuse; a refused node keeps its
//                                         state and its subtree is not visited
//   OnNodeChecking(node, checking)       before the state changes
//   OnNodeChecked(node)                  after the node and its subtree
//
// Indeterminate is never asked about and raises no OnNodeChecking. The box of
// a node is its state image, drawn left of its icon from our own images.

#include <QTreeWidget>

#include <functional>

class QLabel;

enum TNodeCheckState : int { nsNone = 0, nsUnchecked = 1, nsChecked = 2, nsIndeterminate = 3 };
enum class TCheckboxesMode { cbmNone, cbmIndependent, cbmHierarchical };

using TImageList = QList<QIcon>;

class TXTreeNode : public QTreeWidgetItem {
public:
    explicit TXTreeNode(const QString& caption);

    TNodeCheckState StateIndex() const;
    void SetStateIndex(TNodeCheckState state);
    bool Bold() const;
    void SetBold(bool bold);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index, const TImageList* images);
    TXTreeNode* Parent() const { return static_cast<TXTreeNode*>(parent()); }
    TXTreeNode* Child(int index) const { return static_cast<TXTreeNode*>(child(index)); }

private:
    int FImageIndex = -1;
};

class TXCustomTreeView : public QTreeWidget {
public:
    explicit TXCustomTreeView(QWidget* parent = nullptr);

    // A new node under `parent` (the top level for null), last of its siblings.
    TXTreeNode* AddNode(TXTreeNode* parent, const QString& caption);
    TXTreeNode* Node(QTreeWidgetItem* item) const { return static_cast<TXTreeNode*>(item); }
    TXTreeNode* TopNode(int index) const { return Node(topLevelItem(index)); }
    // The selected node: the current one once it is selected (a view that
    // takes the focus makes a node current without selecting it).
    TXTreeNode* Selected() const;

    void SetImages(const TImageList* images) { FImages = images; }
    const TImageList* Images() const { return FImages; }

    TCheckboxesMode Checkboxes() const { return FCheckboxes; }
    // On: every node unchecked, and so are nodes added later. Off: no boxes.
    void SetCheckboxes(TCheckboxesMode mode);
    // Indeterminate for no node or no check boxes.
    TNodeCheckState GetNodeCheckState(const TXTreeNode* node) const;
    // Invalid use without check boxes.
    void SetNodeCheckState(TXTreeNode* node, TNodeCheckState state);
    // What a click on the box does: checked becomes unchecked, else checked.
    void ToggleNode(TXTreeNode* node);

    // Where a node's box and its icon are drawn, in viewport coordinates.
    QRect StateImageRect(const TXTreeNode* node) const;
    QRect IconRect(const TXTreeNode* node) const;

    std::function<void(TXTreeNode* node, bool& can, bool checking)> OnNodeCanCheck;
    std::function<void(TXTreeNode* node, bool checking)> OnNodeChecking;
    std::function<void(TXTreeNode* node)> OnNodeChecked;
    std::function<void(TXTreeNode* node)> OnIconClick;
    std::function<void(TXTreeNode* node)> OnMouseOverIcon;
    std::function<void(bool shiftDown)> OnShiftStateChanged;
    // With this handler the view shows its own hint per node: the node's
    // text, which the handler may change, on the node's text moved off the
    // pointer by the cursor's size, wrapped to at most the view's client
    // width. Without it the usual hint applies.
    std::function<void(TXTreeNode* node, QString& text)> OnInfoTip;
    // The hint shown last (hidden when none shows); null before the first.
    QLabel* InfoTip() const { return FInfoTip; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void SetOne(TXTreeNode* node, TNodeCheckState state, bool recursive);
    void UpdateAncestors(TXTreeNode* node);
    void MarkUnchecked(QTreeWidgetItem* item);
    void ShowInfoTip(TXTreeNode* node, const QString& text);

    TCheckboxesMode FCheckboxes = TCheckboxesMode::cbmNone;
    const TImageList* FImages = nullptr;
    QLabel* FInfoTip = nullptr;
    QRect FInfoTipRow;
};

// The view as the windows place it.
class TXTreeView : public TXCustomTreeView {
public:
    using TXCustomTreeView::TXCustomTreeView;
};
