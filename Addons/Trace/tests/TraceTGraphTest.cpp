/*
 * Tests of the connection graph that a trace walks. They cover how rings and single edges merge
 * into points, edges and edge lengths, how parallel edges are looked up and turned, and how the
 * shortest-way search picks, excludes and reports edges. Helpers build edges and rings, compare
 * edges field by field, and capture the message of a thrown Exception.
 */
#include "Addons/Trace/TraceTGraph.h"
#include "Addons/Trace/tests/GeosContours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

namespace {

// Runs f and returns the message of an Exception it throws, or an empty string when f returns
// normally; other exception types pass through.
std::string What(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

TGConnectFull Edge(TDPoint a, TDPoint b, double c = 0) {
    TGConnectFull e;
    e.Pt1 = a;
    e.Pt2 = b;
    // A zero convexity makes a line; any other value makes an arc that bulges by that amount.
    e.ConnectType = c != 0 ? gctArc : gctLine;
    e.Arc.Convexity = c;
    return e;
}

bool SameEdge(const TGConnectFull& a, const TGConnectFull& b) {
    // Convexity is compared exactly, because the graph is expected to keep it or negate it, never
    // to recompute it.
    return a.Pt1.IsEqual(b.Pt1) && a.Pt2.IsEqual(b.Pt2) && a.ConnectType == b.ConnectType &&
           a.Arc.Convexity == b.Arc.Convexity;
}

// A closed ring through the points; convexity[i] bulges the edge that ends at
// point i (the closing edge ends at point 0).
std::unique_ptr<TContour> Ring(const std::vector<TDPoint>& pts, std::vector<double> convexity = {}) {
    auto ring = std::make_unique<TContour>();
    GeosContours::AddRing(*ring, pts, std::move(convexity));
    return ring;
}

// Unit square 0 (0,0), 1 (1,0), 2 (1,1), 3 (0,1); edge i runs from point i.
TGConnectGraph Square() {
    TGConnectGraph g;
    g.AddComplex(*Ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    return g;
}

TEST(TraceTGraph, TheSameRingAgainOrReversedAddsNothing) {
    // A 2 by 2 square whose third edge, arriving at (2, 2), bulges with convexity 0.5.
    const std::unique_ptr<TContour> ring = Ring({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {0, 0, 0.5, 0});
    struct Case {
        const char* name;
        std::unique_ptr<TContour> again;
        int edges;
    } cases[] = {
        {"same", Ring({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {0, 0, 0.5, 0}), 4},
        {"reversed", Ring({{0, 0}, {0, 2}, {2, 2}, {2, 0}}, {0, 0, 0, -0.5}), 4},
        // The arc's convexity kept while its ends swap: the other half of the lens.
        {"reversed, arc not turned", Ring({{0, 0}, {0, 2}, {2, 2}, {2, 0}}, {0, 0, 0, 0.5}), 5},
    };
    // Traced: the reversed ring matches only when the arc's convexity is negated to -0.5 as its
    // ends swap. With 0.5 kept it is a different arc, so a fifth edge is added while the four
    // points are reused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGConnectGraph g;
        g.AddComplex(*ring);
        g.AddComplex(*c.again);
        EXPECT_EQ(g.ptList.Count(), 4);
        EXPECT_EQ(g.cbList.Count(), c.edges);
        EXPECT_EQ(g.lengthList.Count(), c.edges);
    }
}

TEST(TraceTGraph, ParallelEdgesAreKeptAndTurnedOnRequest) {
    TGConnectGraph g;
    g.AddConnectFull(Edge({0, 0}, {2, 0}));
    // Convexity 1 over a chord of length 2 is a half circle of radius 1, so its stored length is
    // pi.
    g.AddConnectFull(Edge({0, 0}, {2, 0}, 1)); // half circle
    ASSERT_EQ(g.cbList.Count(), 2);
    // Lookups by index and by point count both edges whichever end is given first; a point that is
    // not in the graph gives 0.
    EXPECT_EQ(g.GetNumEdgesIndex(0, 1), 2);
    EXPECT_EQ(g.GetNumEdgesIndex(1, 0), 2);
    EXPECT_EQ(g.GetNumEdges({2, 0}, {0, 0}), 2);
    EXPECT_EQ(g.GetNumEdges({2, 0}, {5, 5}), 0);
    EXPECT_DOUBLE_EQ(g.lengthList[0], 2);
    EXPECT_NEAR(g.lengthList[1], std::numbers::pi, 1e-12);

    int index = -1;
    // Edge 1 asked for from (2, 0) to (0, 0) comes back turned, with its ends swapped and its
    // convexity negated to -1; index reports which stored edge it was.
    EXPECT_TRUE(SameEdge(g.GetEdge(1, {2, 0}, {0, 0}, index), Edge({2, 0}, {0, 0}, -1)));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(SameEdge(g.GetEdge(0, {2, 0}, {0, 0}, index), Edge({2, 0}, {0, 0})));
    EXPECT_EQ(index, 0);
    // An edge number beyond the number of parallel edges throws with the text shown.
    EXPECT_EQ(What([&] { g.GetEdge(2, {2, 0}, {0, 0}, index); }), "MyMy BIG BUG");

    // The index lookup accepts a stored edge in either direction, but throws for one whose
    // convexity matches neither stored edge.
    EXPECT_EQ(g.GetIndexOfEdge(Edge({2, 0}, {0, 0}, -1)), 1);
    EXPECT_EQ(g.GetIndexOfEdge(Edge({0, 0}, {2, 0})), 0);
    EXPECT_EQ(What([&] { g.GetIndexOfEdge(Edge({0, 0}, {2, 0}, 0.5)); }), "MyMy2 BIG BUG");
}

TEST(TraceTGraph, ExcludedEdgeSendsTheWayAround) {
    TGConnectGraph g = Square();
    int last = -1;
    // The direct edge 0 is the shortest way from point 0 to point 1. Excluding it (last argument
    // 0) forces the way round the other three sides, which has length 3 and ends with edge 1,
    // walked from (1, 1) down to (1, 0).
    ASSERT_TRUE(g.GetSmallestWay(0, 1, last, -1));
    EXPECT_EQ(last, 0);

    ASSERT_TRUE(g.GetSmallestWay(0, 1, last, 0));
    EXPECT_EQ(last, 1);
    // Way lists the edges from start to end, each turned to run in the direction it is walked.
    const std::vector<TGConnectFull> way = g.Way(0, 1);
    ASSERT_EQ(way.size(), 3u);
    EXPECT_TRUE(SameEdge(way[0], Edge({0, 0}, {0, 1})));
    EXPECT_TRUE(SameEdge(way[1], Edge({0, 1}, {1, 1})));
    EXPECT_TRUE(SameEdge(way[2], Edge({1, 1}, {1, 0})));
    double length = 0;
    for (const TGConnectFull& e : way)
        length += GetLengthConnectFull(e);
    EXPECT_DOUBLE_EQ(length, 3);
}

TEST(TraceTGraph, UnreachableAndEmpty) {
    TGConnectGraph g = Square();
    // The triangle gets points 4 to 6, and no edge links it to the square.
    g.AddComplex(*Ring({{5, 5}, {6, 5}, {6, 6}}));
    int last = -1;
    // Point 0 cannot reach point 5, but the points of the triangle still reach one another.
    EXPECT_FALSE(g.GetSmallestWay(0, 5, last, -1));
    EXPECT_TRUE(g.GetSmallestWay(4, 6, last, -1));

    TGConnectGraph empty;
    // A graph with no points throws on any search, whether it was never filled or was emptied by
    // Clear.
    EXPECT_EQ(What([&] { empty.GetSmallestWay(0, 0, last, -1); }), "0 вершин");
    g.Clear();
    EXPECT_EQ(What([&] { g.GetSmallestWay(0, 0, last, -1); }), "0 вершин");
}

TEST(TraceTGraph, EqualDistancesTakeTheLaterEdge) {
    // Two mirrored half circles between the same points: the later one wins.
    TGConnectGraph lens;
    lens.AddConnectFull(Edge({0, 0}, {2, 0}, 1));
    lens.AddConnectFull(Edge({0, 0}, {2, 0}, -1));
    int last = -1;
    ASSERT_TRUE(lens.GetSmallestWay(0, 1, last, -1));
    EXPECT_EQ(last, 1);
    ASSERT_TRUE(lens.GetSmallestWay(1, 0, last, -1));
    EXPECT_EQ(last, 1);
    // Walking back from point 1 to point 0 also takes edge 1, turned: it runs from (2, 0) to (0,
    // 0), and its convexity becomes 1.
    EXPECT_TRUE(SameEdge(lens.Way(1, 0).at(0), Edge({2, 0}, {0, 0}, 1)));

    // Across the square both ways measure 2: point 1 is finalised before
    // point 3 (lower index), so 3 reaches point 2 last and its edge wins.
    TGConnectGraph g = Square();
    ASSERT_TRUE(g.GetSmallestWay(0, 2, last, -1));
    EXPECT_EQ(last, 2);
    const std::vector<TGConnectFull> way = g.Way(0, 2);
    ASSERT_EQ(way.size(), 2u);
    EXPECT_TRUE(SameEdge(way[0], Edge({0, 0}, {0, 1})));
    EXPECT_TRUE(SameEdge(way[1], Edge({0, 1}, {1, 1})));
    // aEdge and aDirect hold the way's edges in order: its first step is edge 3, walked against
    // its stored direction, from (0, 0) up to (0, 1).
    EXPECT_EQ(g.aEdge[0], 3);
    EXPECT_FALSE(g.aDirect[0]);
}

} // namespace
