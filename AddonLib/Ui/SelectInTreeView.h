#pragma once
// The picker of maps, layers and styles: the project's maps with their
// layers and the layers' styles as a tree, from which the user chooses one
// item of the kind asked for. Used by every add-on that lets the user pick a
// style or a layer.

#include "AddonLib/Ui/DllForm.h"
#include "AddonLib/Ui/XTreeView.h"

#include <vector>

class QAction;
class QLabel;
class QPushButton;

enum TIDHolderKind : int { idMap = 0, idLayer = 1, idStyle = 2 };

struct TIDHolder {
    TM2ID ID;
    TIDHolderKind Kind;
};

class TIDHolderList : public std::vector<TIDHolder> {
public:
    // The first index whose id equals `id`, else -1.
    int IndexOfID(const TM2ID& id) const;
};

class TProjectTreeForm : public TDllForm {
public:
    explicit TProjectTreeForm(QWidget* parent = DllFormsMainWidget());

    // Fills the tree from the host (failures pass on) for `kind`.
    void SetData(const TM2CustomAddon& addon, TIDHolderKind kind);
    // Selects the first node of `id` in tree order, any kind; none for an
    // unknown or empty id.
    void SelectID(const TM2ID& id);
    // The selected node's id when it is of the kind asked for, else empty.
    TM2ID ResultID() const;
    // The ids of every selected node of the kind asked for, in tree order
    // (at most one without MultiSelect).
    std::vector<TM2ID> ResultIDs() const;

    TIDHolderKind Kind = idStyle;
    // Several nodes may be chosen (Ctrl and Shift clicks); OK is enabled while
    // any chosen node is of the kind asked for. SelectID leaves it off.
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool multiSelect);

    QLabel* TreeLabel() const { return FTreeLabel; }
    TXTreeView* ProjectTree() const { return FProjectTree; }
    QPushButton* OkButton() const { return FOkButton; }
    QAction* FindItem() const { return FFindItem; }
    const TIDHolder* Holder(const QTreeWidgetItem* node) const;

private:
    TXTreeNode* AddNode(TXTreeNode* parent, const std::string& name, const TM2ID& id,
                        TIDHolderKind kind);
    void SelectionChanged();

    QLabel* FTreeLabel;
    TXTreeView* FProjectTree;
    QPushButton* FOkButton;
    QAction* FFindItem;
    TIDHolderList FHolders;
    bool FMultiSelect = false;
};

// Shows the picker modally. True when the user confirmed and the id differs
// from the one passed in (an empty one included), which it then replaces;
// false on cancel. Host failures while filling pass to the caller.
bool SelectID(const TM2CustomAddon& addon, const std::string& caption, TIDHolderKind kind,
              TM2ID& id);
