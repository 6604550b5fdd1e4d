#include "Geometry/QTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>

namespace {

// An item whose key the test may change behind the tree's back.
struct TBox {
    TDRect Rect;
};

TDRect KeyOfBox(const void* item) {
    return static_cast<const TBox*>(item)->Rect;
}

TDRect PointRect(double x, double y) {
    return DRect(x, y, x, y);
}

// Holds the boxes at stable addresses.
struct TBoxes {
    std::deque<TBox> Boxes;

    TBox* Add(TQTree& tree, const TDRect& rect) {
        Boxes.push_back({rect});
        tree.Add(&Boxes.back());
        return &Boxes.back();
    }
};

bool Contains(const TQTreeNodeList& nodes, const TQTreeNode* node) {
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

bool HoldsItem(const TQTreeNode& node, const void* item) {
    const std::vector<void*>& items = node.Items();
    return std::find(items.begin(), items.end(), item) != items.end();
}

void ExpectRect(const TDRect& actual, const TDRect& expected) {
    EXPECT_TRUE(DRectIsEqual(actual, expected))
        << actual.x1 << " " << actual.y1 << " " << actual.x2 << " " << actual.y2;
}

constexpr std::size_t kSmallCapacity = 4;

// A 3 x 3 grid of points over (2, 2)-(6, 6), preceded by a box over the
// centre: the ninth item in the root (more than twice the capacity) rebuilds
// the root to (0, 0)-(8, 8), and re-adding the items splits it.
TBox* AddGridAfterStraddler(TQTree& tree, TBoxes& boxes) {
    TBox* straddler = boxes.Add(tree, DRect(3, 3, 5, 5));
    for (double x : {2, 4, 6})
        for (double y : {2, 4, 6})
            boxes.Add(tree, PointRect(x, y));
    return straddler;
}

TEST(QTrees, ItemsOfTheZeroBoundsRootAreFoundByAQueryOutsideIt) {
    TQTree tree(KeyOfBox, kSmallCapacity);
    TBoxes boxes;
    for (int i = 0; i < 2 * static_cast<int>(kSmallCapacity); ++i)
        boxes.Add(tree, PointRect(10 + i, 20));

    ExpectRect(tree.Root().Bounds(), DRect(0, 0, 0, 0));
    TQTreeNodeList nodes;
    tree.Query(DRect(100, 100, 101, 101), nodes);
    ASSERT_EQ(nodes, TQTreeNodeList{&tree.Root()});
    EXPECT_EQ(tree.Root().Items().size(), boxes.Boxes.size());
}

TEST(QTrees, ManyEqualRectanglesNeverSplitTheirNode) {
    TQTree tree(KeyOfBox, kSmallCapacity);
    TBoxes boxes;
    for (int i = 0; i < 100; ++i)
        boxes.Add(tree, DRect(1, 1, 2, 2));

    EXPECT_FALSE(tree.Root().HasChildren());
    EXPECT_EQ(tree.Root().KeyState(), TQKeyState::ksSame);
    EXPECT_EQ(tree.Root().Items().size(), 100u);

    boxes.Add(tree, DRect(5, 5, 6, 6));
    EXPECT_TRUE(tree.Root().HasChildren());
}

TEST(QTrees, RootRebuildGrowsTheItemsExtentByHalfOnEachSide) {
    TQTree tree(KeyOfBox, kSmallCapacity);
    TBoxes boxes;
    AddGridAfterStraddler(tree, boxes);
    ExpectRect(tree.Root().Bounds(), DRect(0, 0, 8, 8));

    // Items beyond the bounds pile up in the root; the next rebuild covers the
    // old bounds too: (0, 0)-(27, 20) grown by (13.5, 10).
    for (int i = 0; i < 8; ++i)
        boxes.Add(tree, PointRect(20 + i, 20));
    ExpectRect(tree.Root().Bounds(), DRect(-13.5, -10, 40.5, 30));

    // Clear forgets the old bounds: the next rebuild covers the new items only.
    tree.Clear();
    ExpectRect(tree.Root().Bounds(), DRect(0, 0, 0, 0));
    EXPECT_TRUE(tree.Root().Items().empty());
    for (int i = 0; i <= 2 * static_cast<int>(kSmallCapacity); ++i)
        boxes.Add(tree, PointRect(100 + i, 100 - i));
    ExpectRect(tree.Root().Bounds(), DRect(96, 88, 112, 104));
}

TEST(QTrees, AStraddlingItemStaysInItsNodeAndIsReturnedForAnyQueryOverTheNode) {
    TQTree tree(KeyOfBox, kSmallCapacity);
    TBoxes boxes;
    const TBox* straddler = AddGridAfterStraddler(tree, boxes);
    const TQTreeNode& root = tree.Root();
    ASSERT_TRUE(root.HasChildren());
    ASSERT_EQ(root.Items(), std::vector<void*>{const_cast<TBox*>(straddler)});

    const TDRect queries[] = {DRect(7, 7, 8, 8), DRect(8, 0, 9, 1), DRect(-1, -1, 0.5, 0.5),
                              DRect(0, 7.5, 1, 9)};
    for (const TDRect& q : queries) {
        TQTreeNodeList nodes;
        tree.Query(q, nodes);
        EXPECT_TRUE(Contains(nodes, &root)) << q.x1 << " " << q.y1;
    }
}

TEST(QTrees, RemovingAnItemWhoseRectangleChangedFailsWhenItLeadsElsewhere) {
    struct {
        TDRect Moved;
        bool Removed;
    } cases[] = {
        {DRect(7, 7, 7.5, 7.5), false},    // into another quadrant's node
        {DRect(3.5, 3.5, 4.5, 4.5), true}, // still straddles the root's centre
    };
    for (const auto& c : cases) {
        TQTree tree(KeyOfBox, kSmallCapacity);
        TBoxes boxes;
        TBox* straddler = AddGridAfterStraddler(tree, boxes);
        const TDRect added = straddler->Rect;
        straddler->Rect = c.Moved;
        EXPECT_EQ(tree.Remove(straddler), c.Removed);
        straddler->Rect = added;
        EXPECT_EQ(tree.Remove(straddler), !c.Removed);
        EXPECT_FALSE(HoldsItem(tree.Root(), straddler));
    }
}

// Point keys grown by a margin t, looked up with a point grown by 2 t: every
// vertex within t of the point is among the items of the nodes returned, while
// nodes with children come back only when the lookup crosses a centre line.
// A point added beyond the root's bounds waits in the root, where the lookup
// finds it although the lookup crosses none of the root's centre lines.
TEST(QTrees, VertexQueryFindsAPointWaitingInTheRootBeyondItsBounds) {
    TQTree tree(KeyOfBox, kSmallCapacity);
    TBoxes boxes;
    AddGridAfterStraddler(tree, boxes);
    ASSERT_TRUE(tree.Root().HasChildren());
    const TBox* far = boxes.Add(tree, PointRect(20, 20));
    ASSERT_TRUE(HoldsItem(tree.Root(), far));
    TQTreeNodeList nodes;
    tree.QueryVertex(DRect(19.9, 19.9, 20.1, 20.1), nodes);
    EXPECT_TRUE(Contains(nodes, &tree.Root()));
}

TEST(QTrees, VertexQueryFindsEveryVertexWithinTheMargin) {
    constexpr double t = 0.01;
    std::vector<TDPoint> points;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(0, 100), jitter(-t, t);
    for (int i = 0; i < 2000; ++i)
        points.emplace_back(coord(rng), coord(rng));
    TQTree tree(
        [t](const void* p) {
            TDRect r =
                PointRect(static_cast<const TDPoint*>(p)->x, static_cast<const TDPoint*>(p)->y);
            r.Inflate(t, t);
            return r;
        },
        8);
    for (TDPoint& p : points)
        tree.Add(&p);
    ASSERT_TRUE(tree.Root().HasChildren());

    TQTreeNodeList nodes;
    for (int i = 0; i < 500; ++i) {
        const TDPoint& target = points[rng() % points.size()];
        const TDPoint at(target.x + jitter(rng), target.y + jitter(rng));
        TDRect lookup = PointRect(at.x, at.y);
        lookup.Inflate(2 * t, 2 * t);
        tree.QueryVertex(lookup, nodes);
        for (const TDPoint& p : points) {
            if (std::fabs(p.x - at.x) > t || std::fabs(p.y - at.y) > t) continue;
            EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                                    [&](const TQTreeNode* n) { return HoldsItem(*n, &p); }));
        }
        // Nodes with children come for their centre lines; the root also for
        // what it holds beyond its bounds.
        for (const TQTreeNode* n : nodes) {
            if (!n->HasChildren() || n == &tree.Root()) continue;
            const TDPoint c = n->Bounds().Center();
            EXPECT_TRUE((lookup.x1 <= c.x && c.x <= lookup.x2) ||
                        (lookup.y1 <= c.y && c.y <= lookup.y2));
        }
    }
}

// Brute force over random rectangles, equal ones, huge ones and removed ones:
// no item that meets the query is missing from the nodes returned, and the
// enumerator walks exactly the items of those nodes, in order.
TEST(QTrees, QueriesMissNoIntersectingItemAgainstBruteForce) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-1000, 1000), size(0, 20), unit(0, 1);
    TQTree tree(KeyOfBox, 8);
    TBoxes boxes;
    for (int i = 0; i < 3000; ++i) {
        TDRect r;
        const double kind = unit(rng);
        if (kind < 0.1 && !boxes.Boxes.empty()) {
            r = boxes.Boxes[rng() % boxes.Boxes.size()].Rect;
        } else if (kind < 0.13) {
            r = DRect(coord(rng) - 3000, coord(rng) - 3000, coord(rng) + 3000, coord(rng) + 3000);
        } else {
            const double x = coord(rng), y = coord(rng);
            r = DRect(x, y, x + size(rng), y + size(rng));
        }
        boxes.Add(tree, r);
    }
    std::set<const void*> present;
    for (TBox& b : boxes.Boxes) {
        if (unit(rng) < 0.25) {
            ASSERT_TRUE(tree.Remove(&b));
        } else {
            present.insert(&b);
        }
    }

    TQTreeEnumerator all(tree);
    std::multiset<const void*> enumerated;
    for (all.Start(); !all.Eof(); all.Next())
        enumerated.insert(all.Current());
    EXPECT_EQ(enumerated, std::multiset<const void*>(present.begin(), present.end()));

    TQTreeNodeList nodes;
    TQTreeEnumerator e(tree);
    for (int i = 0; i < 300; ++i) {
        const double x = 1.5 * coord(rng), y = 1.5 * coord(rng);
        const TDRect q = DRect(x, y, x + 10 * size(rng), y + 10 * size(rng));
        tree.Query(q, nodes);
        std::vector<const void*> found;
        for (const TQTreeNode* n : nodes)
            found.insert(found.end(), n->Items().begin(), n->Items().end());
        for (const void* item : present) {
            if (!DRectIntersectedWith(KeyOfBox(item), q)) continue;
            EXPECT_NE(std::find(found.begin(), found.end(), item), found.end());
        }
        std::vector<const void*> walked;
        for (e.Start(q); !e.Eof(); e.Next())
            walked.push_back(e.Current());
        EXPECT_EQ(walked, found);

        // The candidate lookup passes nodes by, never an item that meets q.
        tree.QueryCandidates(q, nodes);
        std::vector<const void*> candidates;
        for (const TQTreeNode* n : nodes)
            candidates.insert(candidates.end(), n->Items().begin(), n->Items().end());
        EXPECT_LE(candidates.size(), found.size());
        for (const void* item : present) {
            if (!DRectIntersectedWith(KeyOfBox(item), q)) continue;
            EXPECT_NE(std::find(candidates.begin(), candidates.end(), item), candidates.end());
        }
    }
}

} // namespace
