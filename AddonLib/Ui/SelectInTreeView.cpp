/*
 * Builds a modal picker over the host's project. SetData walks the maps, then their layers, then
 * the layers' styles, stopping at the depth the kind asks for. For each tree node, AddNode stores
 * an index and pushes a TIDHolder to FHolders at that same position. Holder maps a node back to
 * its id and kind through that index. ResultID, ResultIDs and SelectionChanged use it to judge
 * whether the selection is of the asked kind. The free SelectID runs the steps in order: fill,
 * preselect, exec, then compare the chosen id with the one passed in.
 */
#include "AddonLib/Ui/SelectInTreeView.h"

#include "AddonLib/Ui/SearchInTree.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Item data role holding, in column 0, the node's index into FHolders.
constexpr int kHolderRole = Qt::UserRole + 2;
}

// Linear scan with SameID, so the first match in insertion order wins; an empty list gives -1.
int TIDHolderList::IndexOfID(const TM2ID& id) const {
    for (std::size_t i = 0; i < size(); ++i)
        if (SameID((*this)[i].ID, id)) return static_cast<int>(i);
    return -1;
}

TProjectTreeForm::TProjectTreeForm(QWidget* parent)
    : TDllForm(parent), FTreeLabel(new QLabel(this)), FProjectTree(new TXTreeView(this)),
      FOkButton(new QPushButton(QStringLiteral("ОК"), this)),
      FFindItem(new QAction(QStringLiteral("Найти ..."), this)) {
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    // The labels set in SetData carry an & mnemonic; the buddy makes Alt with that letter focus
    // the tree.
    FTreeLabel->setBuddy(FProjectTree);
    FProjectTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FProjectTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The action sits on both the tree and the form with a widget-with-children context, so Ctrl+F
    // works wherever the focus is in the form; the tree's ActionsContextMenu policy also lists it
    // in the tree's context menu.
    FFindItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    FFindItem->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FProjectTree->addAction(FFindItem);
    addAction(FFindItem);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOkButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FTreeLabel);
    layout->addWidget(FProjectTree, 1);
    layout->addLayout(buttons);
    FOkButton->setDefault(true);
    // OK starts enabled and only a change of selection judges it again: a
    // picker opened on an id it does not show can be confirmed to the empty id.
    connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FProjectTree, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // Double-click confirms only while OK is enabled, so a node of the wrong kind is not accepted
    // this way either.
    connect(FProjectTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (FOkButton->isEnabled()) FOkButton->click();
    });
    // No image list and no addition test are passed, so every node of the tree can be found;
    // selecting the found node in the tree reaches SelectionChanged through itemSelectionChanged.
    connect(FFindItem, &QAction::triggered, this,
            [this] { DoSearchInTreeView(FProjectTree, nullptr, QString()); });
}

// Null gives null; otherwise at() checks the stored index against FHolders and throws
// std::out_of_range past its end.
const TIDHolder* TProjectTreeForm::Holder(const QTreeWidgetItem* node) const {
    if (!node) return nullptr;
    return &FHolders.at(node->data(0, kHolderRole).toUInt());
}

TXTreeNode* TProjectTreeForm::AddNode(TXTreeNode* parent, const std::string& name, const TM2ID& id,
                                      TIDHolderKind kind) {
    TXTreeNode* node = FProjectTree->AddNode(parent, FromUtf8(name));
    // The index is the holder's position before push_back: the first node gets 0, the second 1,
    // and so on, keeping node data and FHolders aligned.
    node->setData(0, kHolderRole, static_cast<unsigned>(FHolders.size()));
    FHolders.push_back({id, kind});
    return node;
}

void TProjectTreeForm::SetData(const TM2CustomAddon& addon, TIDHolderKind kind) {
    Kind = kind;
    // Indexed by kind, which relies on idMap, idLayer and idStyle being 0, 1 and 2.
    static const char* const labels[] = {"&Список карт:", "&Список слоев:", "&Список стилей:"};
    FTreeLabel->setText(QString::fromUtf8(labels[kind]));
    const TM2GISDatabase& database = addon.GISDatabase();
    FProjectTree->setUpdatesEnabled(false);
    for (const TM2ID& mapID : addon.MapProject().GetMapList().ToVector()) {
        TXTreeNode* map = AddNode(nullptr, database.GetMapAttrs(mapID).Name.Get(), mapID, idMap);
        // With idMap only the top level is built; with idLayer each map gets its layers but no
        // styles.
        if (kind == idMap) continue;
        for (const TM2ID& layerID : database.GetLayerList(mapID).ToVector()) {
            TXTreeNode* layer =
                AddNode(map, database.GetLayerAttrs(layerID).Name.Get(), layerID, idLayer);
            if (kind != idStyle) continue;
            for (const TM2ID& styleID : database.GetStyleList(layerID).ToVector())
                AddNode(layer, database.GetStyle(styleID).GetAttrs().Name.Get(), styleID, idStyle);
        }
    }
    FProjectTree->setUpdatesEnabled(true);
}

void TProjectTreeForm::SelectID(const TM2ID& id) {
    // An empty id selects nothing and leaves the current node as it was.
    if (IsNoID(id)) return;
    // Nodes were added depth first, so the holders are in tree order.
    const int index = FHolders.IndexOfID(id);
    if (index < 0) return;
    // Every node is visited in tree order and its stored index compared with the holder index, so
    // an id met under several parents selects the first one's node.
    for (QTreeWidgetItemIterator it(FProjectTree); *it; ++it)
        if ((*it)->data(0, kHolderRole).toInt() == index) {
            FProjectTree->setCurrentItem(*it);
            FProjectTree->scrollToItem(*it);
            return;
        }
}

TM2ID TProjectTreeForm::ResultID() const {
    // A node of another kind, such as a map in a style picker, gives kNoID even though something
    // is selected.
    const TIDHolder* holder = Holder(FProjectTree->Selected());
    return holder && holder->Kind == Kind ? holder->ID : kNoID;
}

std::vector<TM2ID> TProjectTreeForm::ResultIDs() const {
    // Without multi-select the answer is ResultID wrapped in a vector, empty when that is kNoID.
    if (!FMultiSelect) {
        const TM2ID id = ResultID();
        return IsNoID(id) ? std::vector<TM2ID>() : std::vector<TM2ID>{id};
    }
    std::vector<TM2ID> ids;
    // The Selected flag makes the iterator yield only selected nodes, in tree order; nodes of
    // other kinds are skipped.
    for (QTreeWidgetItemIterator it(FProjectTree, QTreeWidgetItemIterator::Selected); *it; ++it)
        if (const TIDHolder* holder = Holder(*it); holder->Kind == Kind) ids.push_back(holder->ID);
    return ids;
}

void TProjectTreeForm::SetMultiSelect(bool multiSelect) {
    FMultiSelect = multiSelect;
    FProjectTree->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
}

void TProjectTreeForm::SelectionChanged() {
    // In multi-select, OK is enabled while at least one selected node has the asked kind; in
    // single mode, the one selected node must have it.
    if (FMultiSelect) {
        FOkButton->setEnabled(!ResultIDs().empty());
        return;
    }
    const TIDHolder* holder = Holder(FProjectTree->Selected());
    FOkButton->setEnabled(holder && holder->Kind == Kind);
}

bool SelectID(const TM2CustomAddon& addon, const std::string& caption, TIDHolderKind kind,
              TM2ID& id) {
    // The form lives on the stack; since SetData lets host failures through, such an exception
    // leaves this function before exec.
    TProjectTreeForm form;
    form.setWindowTitle(FromUtf8(caption));
    form.SetData(addon, kind);
    form.SelectID(id);
    if (form.exec() != QDialog::Accepted) return false;
    const TM2ID chosen = form.ResultID();
    // Confirming the id that was passed in counts as no change: false is returned and id is left
    // as it was.
    if (SameID(chosen, id)) return false;
    id = chosen;
    return true;
}
