#pragma once
// The explication's picker of map layers and styles, "Карты, слои и стили":
// the project's maps, their layers and the layers' styles with hierarchical
// ticks. Unlike the one-item picker of the window kit it gives back every
// ticked item as a scheme item: a fully ticked layer as one whole-layer item,
// a partly ticked layer as one item per ticked style.
//
// The window makes one and reuses it; ticks are cleared before each use.

#include "AddonLib/Ui/DllForm.h"
#include "Addons/Explicator/ExplScheme.h"

#include <vector>

class TXTreeView;
class TXTreeNode;

class TExplProjectTreeForm : public TDllForm {
public:
    // Fills the tree from the host; host failures pass on.
    explicit TExplProjectTreeForm(const TM2CustomAddon& addon, QWidget* parent);

    void ClearTicks();
    // The ticked items in tree order.
    std::vector<TSchemeItem> ChosenItems() const;
    // Clears the ticks and runs the picker modally; the chosen items on "ОК",
    // none on cancel.
    std::vector<TSchemeItem> Choose();

    TXTreeView* ProjectTree() const { return FTree; }
    // The node of a layer or style id, for tests and the caller's focus.
    TXTreeNode* NodeOf(const TM2ID& id) const;

private:
    TXTreeNode* AddNode(TXTreeNode* parent, const std::string& name, const TM2ID& id);

    TXTreeView* FTree;
};
