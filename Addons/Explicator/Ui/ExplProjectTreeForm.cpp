/*
 * Fills a tree with check boxes from the host database: the project's maps, their layers and the
 * layers' styles, each node keeping its id as a string under kIDRole. ChosenItems walks maps and
 * layers in tree order and turns the tick states into scheme items. Choose clears the ticks before
 * running the dialog, so earlier choices never carry over. NodeOf scans every node for an id.
 */
#include "Addons/Explicator/Ui/ExplProjectTreeForm.h"

#include "AddonLib/Ui/XTreeView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// A custom data role for the id string, kept apart from the display text.
constexpr int kIDRole = Qt::UserRole + 3;

TM2ID NodeID(const QTreeWidgetItem* node) {
    return M2ID(ToUtf8(node->data(0, kIDRole).toString()));
}

} // namespace

TExplProjectTreeForm::TExplProjectTreeForm(const TM2CustomAddon& addon, QWidget* parent)
    : TDllForm(parent), FTree(new TXTreeView(this)) {
    setWindowTitle(QStringLiteral("Карты, слои и стили"));
    resize(360, 440);
    FTree->setHeaderHidden(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->SetCheckboxes(TCheckboxesMode::cbmHierarchical);
    const TM2GISDatabase& db = addon.GISDatabase();
    // Repaints are held off while every node is added, and turned back on once the tree is
    // complete.
    FTree->setUpdatesEnabled(false);
    for (const TM2ID& mapID : addon.MapProject().GetMapList().ToVector()) {
        TXTreeNode* map = AddNode(nullptr, db.GetMapAttrs(mapID).Name.Get(), mapID);
        for (const TM2ID& layerID : db.GetLayerList(mapID).ToVector()) {
            TXTreeNode* layer = AddNode(map, db.GetLayerAttrs(layerID).Name.Get(), layerID);
            for (const TM2ID& styleID : db.GetStyleList(layerID).ToVector())
                AddNode(layer, db.GetStyle(styleID).GetAttrs().Name.Get(), styleID);
        }
        map->setExpanded(true);
    }
    FTree->setUpdatesEnabled(true);
    auto* label = new QLabel(QStringLiteral("&Отметьте слои и стили карты:"), this);
    label->setBuddy(FTree);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FTree, 1);
    layout->addLayout(OkCancelRow());
}

TXTreeNode* TExplProjectTreeForm::AddNode(TXTreeNode* parent, const std::string& name,
                                          const TM2ID& id) {
    TXTreeNode* node = FTree->AddNode(parent, FromUtf8(name));
    node->setData(0, kIDRole, FromUtf8(id.Get()));
    return node;
}

TXTreeNode* TExplProjectTreeForm::NodeOf(const TM2ID& id) const {
    // Scans every node, maps included, comparing ids with SameID; the first match wins, and the
    // result is nullptr when none matches.
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if (SameID(NodeID(*it), id)) return FTree->Node(*it);
    return nullptr;
}

void TExplProjectTreeForm::ClearTicks() {
    // Only the maps are unchecked; the hierarchical check-box mode is relied on to pass the state
    // down to layers and styles.
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
        FTree->SetNodeCheckState(FTree->TopNode(i), nsUnchecked);
}

std::vector<TSchemeItem> TExplProjectTreeForm::ChosenItems() const {
    std::vector<TSchemeItem> items;
    for (int m = 0; m < FTree->topLevelItemCount(); ++m) {
        const TXTreeNode* map = FTree->TopNode(m);
        for (int l = 0; l < map->childCount(); ++l) {
            const TXTreeNode* layer = map->Child(l);
            TSchemeItem whole;
            whole.MapName = ToUtf8(map->text(0));
            whole.LayerName = ToUtf8(layer->text(0));
            whole.LayerID = NodeID(layer);
            // A checked layer gives one whole-layer item with an empty style name and id. A partly
            // checked layer gives one item per checked style, and an unchecked layer gives none.
            // For example, a layer with styles A, B and C where only B is ticked gives one item,
            // for B.
            const TNodeCheckState state = FTree->GetNodeCheckState(layer);
            if (state == nsChecked) items.push_back(whole);
            if (state != nsIndeterminate) continue;
            for (int s = 0; s < layer->childCount(); ++s) {
                const TXTreeNode* style = layer->Child(s);
                if (FTree->GetNodeCheckState(style) != nsChecked) continue;
                TSchemeItem item = whole;
                item.StyleName = ToUtf8(style->text(0));
                item.StyleID = NodeID(style);
                items.push_back(item);
            }
        }
    }
    return items;
}

std::vector<TSchemeItem> TExplProjectTreeForm::Choose() {
    ClearTicks();
    // A cancel returns an empty list, the same result as accepting with nothing ticked.
    if (exec() != QDialog::Accepted) return {};
    return ChosenItems();
}
