#pragma once
// A region quad tree over items that have an axis-aligned rectangle: the
// topology net keeps its vertices and its edges in two of them, the
// self-intersection test one over the edges of a contour part.
//
// The tree neither owns nor inspects its items. It asks the key callback for an
// item's rectangle whenever it places, moves or removes the item, so a key must
// not change while the item is in the tree (Remove looks for the item where its
// current key leads). Queries never call the key: they return nodes, and the
// caller tests the items of those nodes itself.
//
// An item sits in the deepest node whose bounds contain its key; a node with
// children keeps the items that straddle one of its centre lines. The root may
// also hold items outside its bounds: it only grows, by a rebuild, once it holds
// more than twice the capacity.

#include "TmLib/Geomet.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// The key of an item; captures whatever it needs (the net's tolerance). Called
// on Add and Remove only, never by a query, so an indirect call costs little.
using TQTreeKeyOf = std::function<TDRect(const void* item)>;

enum class TQKeyState {
    ksUndetermined, // after a removal, until the next Add into the node
    ksSame,         // all items have the rectangle of the first one
    ksDifferent,
};

class TQTreeNode {
public:
    explicit TQTreeNode(const TDRect& bounds) : FBounds(bounds) {}

    const TDRect& Bounds() const { return FBounds; }
    const std::vector<void*>& Items() const { return FItems; }
    TQKeyState KeyState() const { return FKeyState; }
    bool HasChildren() const { return FChildren[0] != nullptr; }
    // 0 lower left, 1 lower right, 2 upper left, 3 upper right; all four
    // present or none.
    const TQTreeNode* Child(int i) const { return FChildren[i].get(); }

    // Whether an item held here may meet the rectangle: it meets the box of
    // the items crossing the vertical centre line or that of the others.
    bool MayHold(const TDRect& rect) const;

private:
    friend class TQTree;
    void Extend(const TDRect& key);
    void ResetBoxes() { FBoxSet = {false, false}; }

    std::array<std::unique_ptr<TQTreeNode>, 4> FChildren;
    TDRect FBounds;
    std::vector<void*> FItems;
    TQKeyState FKeyState = TQKeyState::ksSame;
    // The boxes around the items held here, by whether they cross the
    // vertical centre line. Items straddling the centre lines of a large node
    // lie along them; a lookup away from those strips passes the node by.
    // The boxes only grow: a removal leaves them as they were.
    std::array<TDRect, 2> FBoxes;
    std::array<bool, 2> FBoxSet{};
};

// The result of a query: nodes of the tree, valid until the tree next changes.
using TQTreeNodeList = std::vector<const TQTreeNode*>;

class TQTree {
public:
    // capacity: the number of items a node holds before it splits.
    TQTree(TQTreeKeyOf keyOf, std::size_t capacity);

    void Add(void* item);
    // False when the item is not in the node its current key leads to.
    bool Remove(void* item);
    // The nodes whose items may intersect rect, depth-first from the root in
    // child order; the root alone when rect misses the root's bounds.
    void Query(const TDRect& rect, TQTreeNodeList& nodes) const;
    // Query for keys that are points grown by a margin, looked up with a
    // rectangle grown by at least twice that margin: such a key that straddles
    // a centre line and matches the lookup puts the line inside the query
    // rectangle, so a node with children is returned only when the rectangle
    // contains its X or its Y centre line. The root comes first whenever it
    // holds items, which may lie outside its bounds.
    void QueryVertex(const TDRect& rect, TQTreeNodeList& nodes) const;
    // The nodes that may hold an item whose key meets rect (MayHold), in the
    // order of Query: the lookups of the topology net. A region tree keeps
    // the items that straddle a centre line in the node of that line, and
    // Query would hand a lookup every one of them down the path from the
    // root; this keeps the cost of a lookup to the items near it.
    void QueryCandidates(const TDRect& rect, TQTreeNodeList& nodes) const;
    void Clear();

    const TQTreeNode& Root() const { return *FRoot; }
    std::size_t Capacity() const { return FCapacity; }

private:
    static TQTreeNode* ChildContaining(const TQTreeNode& node, const TDRect& key);
    TQTreeNode* NodeFor(const TDRect& key) const;
    bool SameKeys(const std::vector<void*>& items) const;
    void UpdateKeyState(TQTreeNode& node, const TDRect& key) const;
    void Split(TQTreeNode& node) const;
    void RebuildIfOutgrown();
    void Rebuild(const TDRect& bounds);

    std::size_t FCapacity;
    std::unique_ptr<TQTreeNode> FRoot;
    TQTreeKeyOf FKeyOf;
    bool FRootBoundsSet = false;
};

// Walks the items of the nodes that a query returns, in node order, skipping
// empty nodes. Items are not tested against the rectangle. Valid until the tree
// changes; usage: for (e.Start(r); !e.Eof(); e.Next()) e.Current();
class TQTreeEnumerator {
public:
    explicit TQTreeEnumerator(const TQTree& tree) : FTree(tree) {}

    void Start(); // over the root's bounds: every item
    void Start(const TDRect& rect);
    void Next();
    bool Eof() const { return FNode >= FNodes.size(); }
    void* Current() const { return FNodes[FNode]->Items()[FItem]; }

private:
    void SkipEmptyNodes();

    const TQTree& FTree;
    TQTreeNodeList FNodes;
    std::size_t FNode = 0;
    std::size_t FItem = 0;
};
