/*
 * Shows the vector maps and their layers as a checkable tree and returns the ticked layer ids to
 * the caller. FillTree asks the host for each map's layers, stores each layer's id on its node
 * under kLayerIDRole and ticks the ids already in the caller's vector. On OK, accept replaces that
 * vector, which is held by reference and must outlive the window, with TickedLayerIDs; Cancel
 * leaves it as it was.
 */
#include "Addons/DbAuditor/Ui/SelectLayerForm.h"

#include "AddonLib/Ui/SearchInTree.h"
#include "AddonLib/Ui/XTreeView.h"
#include "Addons/DbAuditor/CheckScopes.h"
#include "Addons/DbAuditor/DbAutomation.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The layer id is stored on column 0 of each layer node under this role.
constexpr int kLayerIDRole = Qt::UserRole;
} // namespace

TSelectLayerForm::TSelectLayerForm(ITerrimApplication& application,
                                   std::vector<std::string>& selectedLayerIDs, QWidget* parent)
    : TM2AddonForm(parent), FSelectedLayerIDs(selectedLayerIDs) {
    setWindowTitle(QStringLiteral("Выберите слой"));
    setSizeGripEnabled(true);
    LayerTree = new TXTreeView(this);
    LayerTree->setObjectName(QStringLiteral("LayerTree"));
    LayerTree->setHeaderHidden(true);
    LayerTree->SetCheckboxes(TCheckboxesMode::cbmHierarchical);
    SearchButton = new QPushButton(QStringLiteral("Найти ..."), this);
    SearchButton->setToolTip(QStringLiteral("Ctrl+F"));
    // An action rather than the button's own shortcut: that one only clicks
    // the button a moment later, after its pressed look.
    auto* find = new QAction(SearchButton->text(), this);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Ctrl+F works only while focus is inside this window.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] { Search(); });
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    OkButton->setDefault(true);
    connect(SearchButton, &QPushButton::clicked, this, [this] { Search(); });
    connect(OkButton, &QPushButton::clicked, this, &TSelectLayerForm::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SearchButton);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LayerTree, 1);
    layout->addLayout(buttons);
    resize(360, 440);
    // The window is centred on the parent's top-level window; for example, an owner at (100,100)
    // sized 1000×800 places a 360×440 window at (420,280).
    if (parent) {
        const QRect owner = parent->window()->geometry();
        move(owner.left() + (owner.width() - width()) / 2,
             owner.top() + (owner.height() - height()) / 2);
    }

    FillTree(application);
}

void TSelectLayerForm::FillTree(ITerrimApplication& application) {
    // One update: the view redraws once, after the last node.
    LayerTree->setUpdatesEnabled(false);
    ForEachVectorMap(application, [&](ITerrimMap& map) {
        const auto layers = AutoObject<ITerrimLayers>([&](auto** v) { return map.Get_Layers(v); });
        const std::int32_t layerCount = AutoInt([&](auto* v) { return layers->Get_Count(v); });
        // Maps without layers get no node.
        if (layerCount == 0) return;
        TXTreeNode* mapNode = LayerTree->AddNode(
            nullptr, FromUtf8(AutoText([&](BSTR* v) { return map.Get_Name(v); })));
        for (std::int32_t l = 0; l < layerCount; ++l) {
            const auto layer =
                AutoObject<ITerrimLayer>([&](auto** v) { return layers->Get_Item(l, v); });
            TXTreeNode* node = LayerTree->AddNode(
                mapNode, FromUtf8(AutoText([&](BSTR* v) { return layer->Get_Name(v); })));
            node->setData(0, kLayerIDRole,
                          FromUtf8(AutoText([&](BSTR* v) { return layer->Get_ID(v); })));
        }
        mapNode->setExpanded(true);
    });
    // Ids that match no node are skipped, and since accept reads only the tree, they are dropped
    // from the vector after OK.
    for (const std::string& id : FSelectedLayerIDs)
        if (TXTreeNode* node = LayerNode(id)) LayerTree->SetNodeCheckState(node, nsChecked);
    LayerTree->setUpdatesEnabled(true);
}

// Searches only the layer level under each map and returns the first match.
TXTreeNode* TSelectLayerForm::LayerNode(const std::string& layerID) const {
    const QString id = FromUtf8(layerID);
    for (int m = 0; m < LayerTree->topLevelItemCount(); ++m) {
        TXTreeNode* map = LayerTree->TopNode(m);
        for (int l = 0; l < map->childCount(); ++l)
            if (map->Child(l)->data(0, kLayerIDRole).toString() == id) return map->Child(l);
    }
    return nullptr;
}

// Only layer nodes are read, map by map; the check state of the map nodes themselves is ignored.
std::vector<std::string> TSelectLayerForm::TickedLayerIDs() const {
    std::vector<std::string> ids;
    for (int m = 0; m < LayerTree->topLevelItemCount(); ++m) {
        const TXTreeNode* map = LayerTree->TopNode(m);
        for (int l = 0; l < map->childCount(); ++l)
            if (LayerTree->GetNodeCheckState(map->Child(l)) == nsChecked)
                ids.push_back(ToUtf8(map->Child(l)->data(0, kLayerIDRole).toString()));
    }
    return ids;
}

void TSelectLayerForm::Search() {
    DoSearchInTreeView(LayerTree, nullptr, QString());
}

void TSelectLayerForm::accept() {
    // Replaces the caller's vector with the ticked ids before the window closes.
    FSelectedLayerIDs = TickedLayerIDs();
    TM2AddonForm::accept();
}
