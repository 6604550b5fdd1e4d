/*
 * Unit tests for the list types that find items with their own equality: connection briefs
 * compared exactly or within a tolerance, record lists compared field by field, and a list of
 * connections that owns each connection's edge list and matches it by identity.
 */
#include "TmLib/ILists.h"

#include <gtest/gtest.h>

namespace {

// Builds a brief from two point indices, a connection type and an arc convexity.
TGConnectBrief Brief(int a, int b, TGConnectType t, double c) {
    TGConnectBrief r;
    r.Pt1 = a;
    r.Pt2 = b;
    r.ConnectType = t;
    r.Arc.Convexity = c;
    return r;
}

TEST(ILists, ConnectBriefEqualityStrictAndNotStrict) {
    struct {
        TGConnectBrief A, B;
        bool Strict, NotStrict;
    } cases[] = {
        {Brief(1, 2, gctLine, 0.3), Brief(1, 2, gctLine, 0.7), true, true}, // lines ignore C
        {Brief(1, 2, gctArc, 0.3), Brief(1, 2, gctArc, 0.3), true, true},
        {Brief(1, 2, gctArc, 0.3), Brief(1, 2, gctArc, 0.3 + 1e-10), false, true},
        {Brief(1, 2, gctArc, 0.3), Brief(1, 2, gctArc, 0.3 + 1e-8), false, false},
        {Brief(1, 2, gctArc, 0.3), Brief(2, 1, gctArc, 0.3), false, false},
        {Brief(1, 2, gctArc, 0.3), Brief(1, 2, gctLine, 0.3), false, false},
    };
    // Strict equality needs the exact convexity, while the looser one accepts 1e-10 and refuses
    // 1e-8, so its tolerance lies between the two. Lines ignore convexity, and swapped endpoints
    // or a different type never match.
    for (const auto& t : cases) {
        EXPECT_EQ(CompareTGConnectBriefStrict(&t.A, &t.B) == 0, t.Strict);
        EXPECT_EQ(CompareTGConnectBriefNotStrict(&t.A, &t.B) == 0, t.NotStrict);
    }
    TGConnectBriefList loose;
    TGConnectBriefListStrict strict;
    loose.Add(Brief(1, 2, gctArc, 0.3));
    strict.Add(Brief(1, 2, gctArc, 0.3));
    // Each list type's IndexOf follows its own comparison: the same probe is found in the loose
    // list and missed in the strict one.
    EXPECT_EQ(loose.IndexOf(Brief(1, 2, gctArc, 0.3 + 1e-10)), 0);
    EXPECT_EQ(strict.IndexOf(Brief(1, 2, gctArc, 0.3 + 1e-10)), -1);

    TGConnectBrief r = Brief(1, 2, gctArc, 0.3);
    // Reversing swaps the endpoints and negates the convexity, so the brief describes the same arc
    // traversed the other way.
    ReverseConnectBrief(r);
    EXPECT_EQ(r.Pt1, 2);
    EXPECT_EQ(r.Pt2, 1);
    EXPECT_EQ(r.Arc.Convexity, -0.3);
}

TEST(ILists, RecordListsUseTheirOwnEquality) {
    TTDPointList points;
    points.Add(TDPoint(0.0, 1));
    // 0.0 and -0.0 differ in their bytes but compare equal as doubles, so the lookup compares
    // values rather than raw memory.
    EXPECT_EQ(points.IndexOf(TDPoint(-0.0, 1)), 0); // equal coordinates, other bytes

    TTMGullyElemList gully;
    gully.Add({TDPoint(1, 1), 3, 7});
    EXPECT_EQ(gully.IndexOf({TDPoint(1, 1), 3, 99}), 0); // LastEdge is not compared
    EXPECT_EQ(gully.IndexOf({TDPoint(1, 1), 4, 7}), -1);

    TGBelongEdgePairList pairs;
    TGBelongPair p;
    p.aBelong[0] = gbeBoundHole;
    pairs.Add(p);
    EXPECT_EQ(pairs.IndexOf(p), 0);
    // Changing the second belonging makes the pair differ from the one stored.
    p.aBelong[1] = gbeBoundObject;
    EXPECT_EQ(pairs.IndexOf(p), -1);
}

TEST(ILists, ConnectLongListOwnsEdgeListsAndMatchesByIdentity) {
    TGConnectLongList list;
    TGConnectLong a;
    a.Pt1 = 1;
    a.Pt2 = 2;
    a.Create();
    a.edgeList->Add(10);
    // The raw pointer is kept to show that moving a into the list moves its edge list without
    // copying it.
    TLongintList* edges = a.edgeList.get();
    list.Add(std::move(a));
    TGConnectLong probe;
    probe.Pt1 = 1;
    probe.Pt2 = 2;
    // Equal endpoints are not enough: a probe with no edge list, or with a freshly created one,
    // differs from the stored item's list.
    EXPECT_EQ(list.IndexOf(probe), -1); // another (no) edge list
    probe.Create();
    EXPECT_EQ(list.IndexOf(probe), -1);
    EXPECT_EQ(list[0].edgeList.get(), edges);
    // Delete hands the item back by value, so its edge list keeps its contents outside the list.
    TGConnectLong taken = list.Delete(0); // the caller now owns the edge list
    EXPECT_EQ(taken.edgeList->Get(0), 10);
    EXPECT_EQ(list.Count(), 0);
    // On an empty list, deleting index 0 throws EListError.
    EXPECT_THROW(list.DeleteDestroy(0), EListError);
}

} // namespace
