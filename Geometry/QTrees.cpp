#include "Geometry/QTrees.h"

#include <algorithm>
#include <utility>

namespace {

const TDRect kEmptyRootBounds{0, 0, 0, 0};

std::unique_ptr<TQTreeNode> NewNode(double x1, double y1, double x2, double y2) {
    return std::make_unique<TQTreeNode>(DRect(x1, y1, x2, y2));
}

// Root first, then the children depth-first in child order: the order in which
// a rebuild adds the items again.
void CollectItems(const TQTreeNode& node, std::vector<void*>& items) {
    items.insert(items.end(), node.Items().begin(), node.Items().end());
    if (!node.HasChildren()) return;
    for (int i = 0; i < 4; ++i)
        CollectItems(*node.Child(i), items);
}

bool ContainsACentreLine(const TQTreeNode& node, const TDRect& rect) {
    const TDPoint c = node.Bounds().Center();
    return (rect.x1 <= c.x && c.x <= rect.x2) || (rect.y1 <= c.y && c.y <= rect.y2);
}

using TNodeFilter = bool (*)(const TQTreeNode& node, const TDRect& rect);

bool EveryNode(const TQTreeNode&, const TDRect&) {
    return true;
}

// Items of a node with children straddle a centre line; for point-like keys only
// a rectangle over such a line can meet one of them.
bool LeafOrOverACentreLine(const TQTreeNode& node, const TDRect& rect) {
    return !node.HasChildren() || ContainsACentreLine(node, rect);
}

void CollectIntersecting(const TQTreeNode& node, const TDRect& rect, TNodeFilter admits,
                         TQTreeNodeList& nodes) {
    if (!DRectIntersectedWith(node.Bounds(), rect)) return;
    if (admits(node, rect)) nodes.push_back(&node);
    if (!node.HasChildren()) return;
    for (int i = 0; i < 4; ++i)
        CollectIntersecting(*node.Child(i), rect, admits, nodes);
}

void QueryTree(const TQTreeNode& root, const TDRect& rect, TNodeFilter admits,
               TQTreeNodeList& nodes) {
    nodes.clear();
    // The root may hold items outside its bounds.
    if (DRectIntersectedWith(root.Bounds(), rect))
        CollectIntersecting(root, rect, admits, nodes);
    else
        nodes.push_back(&root);
}

void CollectCandidates(const TQTreeNode& node, const TDRect& rect, TQTreeNodeList& nodes) {
    if (!DRectIntersectedWith(node.Bounds(), rect)) return;
    if (node.MayHold(rect)) nodes.push_back(&node);
    if (!node.HasChildren()) return;
    for (int i = 0; i < 4; ++i)
        CollectCandidates(*node.Child(i), rect, nodes);
}

} // namespace

bool TQTreeNode::MayHold(const TDRect& rect) const {
    for (int i = 0; i < 2; ++i)
        if (FBoxSet[i] && DRectIntersectedWith(FBoxes[i], rect)) return true;
    return false;
}

void TQTreeNode::Extend(const TDRect& key) {
    const double cx = FBounds.Center().x;
    const int box = key.x1 <= cx && cx <= key.x2 ? 0 : 1;
    if (FBoxSet[box])
        DRectUnionWith(FBoxes[box], key);
    else
        FBoxes[box] = key;
    FBoxSet[box] = true;
}

TQTree::TQTree(TQTreeKeyOf keyOf, std::size_t capacity)
    : FCapacity(capacity), FRoot(std::make_unique<TQTreeNode>(kEmptyRootBounds)),
      FKeyOf(std::move(keyOf)) {}

void TQTree::Add(void* item) {
    const TDRect key = FKeyOf(item);
    TQTreeNode& node = *NodeFor(key);
    UpdateKeyState(node, key);
    node.FItems.push_back(item);
    node.Extend(key);
    if (node.FItems.size() > FCapacity && !node.HasChildren() &&
        node.FKeyState != TQKeyState::ksSame)
        Split(node);
    if (&node == FRoot.get()) RebuildIfOutgrown();
}

bool TQTree::Remove(void* item) {
    TQTreeNode& node = *NodeFor(FKeyOf(item));
    const auto found = std::find(node.FItems.begin(), node.FItems.end(), item);
    if (found == node.FItems.end()) return false;
    node.FItems.erase(found);
    if (node.FKeyState == TQKeyState::ksDifferent) node.FKeyState = TQKeyState::ksUndetermined;
    return true;
}

void TQTree::Query(const TDRect& rect, TQTreeNodeList& nodes) const {
    QueryTree(*FRoot, rect, EveryNode, nodes);
}

void TQTree::QueryVertex(const TDRect& rect, TQTreeNodeList& nodes) const {
    QueryTree(*FRoot, rect, LeafOrOverACentreLine, nodes);
    // Items added beyond the root's bounds wait in the root for its next
    // rebuild, where no centre line test can see them: a lookup that missed
    // them would make a second vertex at a point that has one.
    if (!FRoot->Items().empty() && (nodes.empty() || nodes.front() != FRoot.get()))
        nodes.insert(nodes.begin(), FRoot.get());
}

void TQTree::QueryCandidates(const TDRect& rect, TQTreeNodeList& nodes) const {
    nodes.clear();
    // The root's items may lie beyond its bounds: its boxes decide alone.
    if (FRoot->MayHold(rect)) nodes.push_back(FRoot.get());
    if (!FRoot->HasChildren() || !DRectIntersectedWith(FRoot->Bounds(), rect)) return;
    for (int i = 0; i < 4; ++i)
        CollectCandidates(*FRoot->Child(i), rect, nodes);
}

void TQTree::Clear() {
    FRoot = std::make_unique<TQTreeNode>(kEmptyRootBounds);
    FRootBoundsSet = false;
}

// The first child, in child order, that contains the key; null when none does.
TQTreeNode* TQTree::ChildContaining(const TQTreeNode& node, const TDRect& key) {
    for (const std::unique_ptr<TQTreeNode>& child : node.FChildren) {
        if (child && DRectContainsRect(child->FBounds, key)) return child.get();
    }
    return nullptr;
}

TQTreeNode* TQTree::NodeFor(const TDRect& key) const {
    TQTreeNode* node = FRoot.get();
    while (TQTreeNode* child = ChildContaining(*node, key))
        node = child;
    return node;
}

bool TQTree::SameKeys(const std::vector<void*>& items) const {
    if (items.empty()) return true;
    const TDRect first = FKeyOf(items.front());
    return std::all_of(items.begin() + 1, items.end(),
                       [&](const void* item) { return DRectIsEqual(FKeyOf(item), first); });
}

void TQTree::UpdateKeyState(TQTreeNode& node, const TDRect& key) const {
    if (node.FKeyState == TQKeyState::ksUndetermined)
        node.FKeyState = SameKeys(node.FItems) ? TQKeyState::ksSame : TQKeyState::ksDifferent;
    if (node.FKeyState == TQKeyState::ksSame && !node.FItems.empty() &&
        !DRectIsEqual(key, FKeyOf(node.FItems.front())))
        node.FKeyState = TQKeyState::ksDifferent;
}

// One level only: a child that receives more than the capacity splits at the
// next Add into it. The children start as ksSame whatever they receive; an Add
// of another key than a child's first marks it ksDifferent.
void TQTree::Split(TQTreeNode& node) const {
    const TDRect& b = node.FBounds;
    const TDPoint c = b.Center();
    node.FChildren = {NewNode(b.x1, b.y1, c.x, c.y), NewNode(c.x, b.y1, b.x2, c.y),
                      NewNode(b.x1, c.y, c.x, b.y2), NewNode(c.x, c.y, b.x2, b.y2)};
    std::vector<void*> straddling;
    node.ResetBoxes();
    for (void* item : node.FItems) {
        const TDRect key = FKeyOf(item);
        if (TQTreeNode* child = ChildContaining(node, key)) {
            child->FItems.push_back(item);
            child->Extend(key);
        } else {
            straddling.push_back(item);
            node.Extend(key);
        }
    }
    node.FItems = std::move(straddling);
}

// Many keys of different rectangles piling up in the root mean the items have
// spread past its bounds: regrow the root to about twice their extent, so that
// rebuilds stay rare while the items keep spreading.
void TQTree::RebuildIfOutgrown() {
    const std::vector<void*>& items = FRoot->FItems;
    if (items.size() <= 2 * FCapacity || SameKeys(items)) return;
    TDRect extent = FKeyOf(items.front());
    for (const void* item : items)
        DRectUnionWith(extent, FKeyOf(item));
    if (FRootBoundsSet)
        DRectUnionWith(extent, FRoot->FBounds);
    else
        FRootBoundsSet = true;
    if (DRectContainsRect(FRoot->FBounds, extent)) return;
    extent.Inflate(extent.DX() / 2, extent.DY() / 2);
    Rebuild(extent);
}

void TQTree::Rebuild(const TDRect& bounds) {
    std::vector<void*> items;
    CollectItems(*FRoot, items);
    FRoot = std::make_unique<TQTreeNode>(bounds);
    for (void* item : items)
        Add(item);
}

void TQTreeEnumerator::Start() {
    Start(FTree.Root().Bounds());
}

void TQTreeEnumerator::Start(const TDRect& rect) {
    FTree.Query(rect, FNodes);
    FNode = 0;
    FItem = 0;
    SkipEmptyNodes();
}

void TQTreeEnumerator::Next() {
    ++FItem;
    SkipEmptyNodes();
}

void TQTreeEnumerator::SkipEmptyNodes() {
    while (FNode < FNodes.size() && FItem >= FNodes[FNode]->Items().size()) {
        ++FNode;
        FItem = 0;
    }
}
