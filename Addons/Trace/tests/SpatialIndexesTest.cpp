#include "Addons/Trace/SpatialIndexes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<int64_t> Keys(const TSpatialIndexItemList& items) {
    std::vector<int64_t> keys;
    for (int i = 0; i < items.Count(); ++i)
        keys.push_back(items.GetItem(i).Key());
    return keys;
}

bool SameRect(const TDRect& a, const TDRect& b) {
    return DRectIsEqual(a, b);
}

// Threshold 1 over (0,0)-(8,8): 1 in the upper left quarter, 2 in the lower
// right, 3 across the centre, 4 in the upper left corner of the upper left.
TQuadroTree SampleTree(int64_t& object) {
    TQuadroTree tree(1, DRect(0, 0, 8, 8));
    tree.AddItem(1, DRect(1, 5, 2, 6));
    tree.AddItem(2, DRect(5, 1, 6, 2));
    tree.AddItem(3, DRect(3, 3, 5, 5));
    tree.AddItem(&object, DRect(0.5, 6.5, 1, 7));
    return tree;
}

TEST(SpatialIndexes, ItemsGoToTheDeepestSectorThatHoldsThem) {
    int64_t object = 0;
    TQuadroTree tree = SampleTree(object);
    EXPECT_EQ(Keys(tree.Root().FItems), std::vector<int64_t>{3});
    ASSERT_TRUE(tree.Root().HasChilds());
    struct Case {
        TDRect item;
        TDRect sector;
        std::vector<int64_t> keys; // -1 for the object item
    } cases[] = {
        {DRect(1, 5, 2, 6), DRect(0, 4, 2, 6), {1}},
        {DRect(5, 1, 6, 2), DRect(4, 0, 8, 4), {2}},
        {DRect(3, 3, 5, 5), DRect(0, 0, 8, 8), {3}},
        {DRect(0.5, 6.5, 1, 7), DRect(0, 6, 2, 8), {-1}},
    };
    for (const Case& c : cases) {
        TQuadroSector& s = tree.FindSector(c.item);
        EXPECT_TRUE(SameRect(s.FBounds, c.sector)) << s.FBounds.x1 << " " << s.FBounds.y1;
        const TSpatialIndexItemList& items = tree.FindItems(c.item);
        ASSERT_EQ(items.Count(), int(c.keys.size()));
        if (c.keys[0] < 0)
            EXPECT_EQ(items.GetItem(0).Object(), &object);
        else
            EXPECT_EQ(Keys(items), c.keys);
    }
    // A box inside the lower left quarter finds that (empty) sector, not the root's item.
    EXPECT_EQ(tree.FindItems(DRect(1, 1, 2, 2)).Count(), 0);
}

TEST(SpatialIndexes, ChildrenAreVisitedBeforeTheirParent) {
    int64_t object = 0;
    TQuadroTree tree = SampleTree(object);
    std::vector<TDRect> order;
    tree.VisitChildrenFirst([&](TQuadroSector& s) { order.push_back(s.FBounds); });
    const std::vector<TDRect> expected = {DRect(0, 6, 2, 8), DRect(2, 6, 4, 8), DRect(0, 4, 2, 6),
                                          DRect(2, 4, 4, 6), DRect(0, 4, 4, 8), DRect(4, 4, 8, 8),
                                          DRect(0, 0, 4, 4), DRect(4, 0, 8, 4), DRect(0, 0, 8, 8)};
    ASSERT_EQ(order.size(), expected.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_TRUE(SameRect(order[i], expected[i])) << i;
}

TEST(SpatialIndexes, SplitsOnlyWhenItemsCanBeToldApart) {
    struct Case {
        const char* name;
        int threshold;
        TDRect root;
        std::vector<TDRect> items;
        bool split;
        std::vector<int64_t> upperLeft; // keys of child 0 after a split
    } cases[] = {
        {"equal bounds",
         1,
         DRect(0, 0, 8, 8),
         {DRect(1, 5, 2, 6), DRect(1, 5, 2, 6), DRect(1, 5, 2, 6)},
         false,
         {}},
        {"no width", 1, DRect(0, 0, 0, 8), {DRect(0, 1, 0, 2), DRect(0, 5, 0, 6)}, false, {}},
        {"below threshold",
         3,
         DRect(0, 0, 8, 8),
         {DRect(1, 5, 2, 6), DRect(5, 1, 6, 2)},
         false,
         {}},
        // Items move from the last to the first, so child 0 holds them reversed.
        {"at threshold",
         3,
         DRect(0, 0, 8, 8),
         {DRect(1, 5, 2, 6), DRect(2.5, 6.5, 3, 7), DRect(5, 1, 6, 2)},
         true,
         {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQuadroTree tree(c.threshold, c.root);
        for (size_t i = 0; i < c.items.size(); ++i)
            tree.AddItem(int64_t(i + 1), c.items[i]);
        ASSERT_EQ(tree.Root().HasChilds(), c.split);
        if (!c.split) {
            EXPECT_EQ(tree.Root().FItems.Count(), int(c.items.size()));
            continue;
        }
        EXPECT_EQ(tree.Root().FItems.Count(), 0);
        EXPECT_EQ(Keys(tree.Root().FChilds[0]->FItems), c.upperLeft);
        EXPECT_FALSE(tree.Root().FChilds[0]->HasChilds());
    }
}

} // namespace

// A grid of four items over (0,0)-(10,10) against a brute-force scan: every
// item whose box meets the query (touching counts), each once, even the long
// one listed in many cells and the one outside the grid's rectangle.
TEST(GridIndex, FindsEveryItemMeetingTheRectangleOnce) {
    const std::vector<TDRect> items = {DRect(1, 1, 2, 2), DRect(0, 5, 10, 5.5),
                                       DRect(8, 8, 8, 8), DRect(11, -3, 12, -1)};
    TGridIndex grid;
    grid.Clear(DRect(0, 0, 10, 10), int(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        grid.Add(int(i), items[i]);
    const TDRect queries[] = {DRect(0, 0, 10, 10), DRect(2, 2, 3, 3),     DRect(4, 4.9, 6, 5),
                              DRect(8, 8, 9, 9),   DRect(10.5, -2, 13, 0), DRect(3, 0, 4, 1)};
    for (const TDRect& q : queries) {
        std::vector<int> found, expected;
        grid.Find(q, found);
        for (size_t i = 0; i < items.size(); ++i)
            if (DRectIntersectedWith(items[i], q)) expected.push_back(int(i));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << q.x1 << ' ' << q.y1 << ' ' << q.x2 << ' ' << q.y2;
    }
}
