/*
 * Implements the tracer's connection graph. Points are kept once each in ptList; edges are kept in
 * cbList as pairs of point indexes with a type and a convexity, and each edge's length sits in
 * lengthList at the same index. Contours are broken into edges and added without duplicates in
 * either direction. GetSmallestWay runs a shortest-path search and leaves its result in aEdge and
 * aDirect, which Way then reads, so the two must be called in that order with the same end points.
 * The remaining lookups count and find the edges that join two points.
 */
#include "Addons/Trace/TraceTGraph.h"

#include "Platform/Exceptions.h"

#include <cstdint>

void TGConnectGraph::Clear() {
    ptList.Clear();
    cbList.Clear();
    // The three lists are cleared together because lengthList is indexed by edge number.
    lengthList.Clear();
}

// Equal points share one index, which is what joins the edges of different contours at their
// common vertices.
int TGConnectGraph::AddPoint(const TDPoint& p) {
    const int i = ptList.IndexOf(p);
    return i >= 0 ? i : ptList.Add(p);
}

void TGConnectGraph::AddConnectFull(const TGConnectFull& edge) {
    TGConnectBrief b;
    b.Pt1 = AddPoint(edge.Pt1);
    b.Pt2 = AddPoint(edge.Pt2);
    b.ConnectType = edge.ConnectType;
    b.Arc.Convexity = edge.ConnectType == gctArc ? edge.Arc.Convexity : 0;
    // An edge already present, either way round, is skipped, so each edge and its length are added
    // once; two different edges between the same points, such as a line and an arc, are both kept.
    if (cbList.IndexOf(b) >= 0) return;
    TGConnectBrief r = b;
    ReverseConnectBrief(r);
    if (cbList.IndexOf(r) >= 0) return;
    cbList.Add(b);
    lengthList.Add(GetLengthConnectFull(edge));
}

void TGConnectGraph::AddComplex(const TContour& contour) {
    TGComplexEnumerater en(&contour);
    TGConnectFull c;
    while (en.GetNextConnectFull(c))
        AddConnectFull(c);
}

TGConnectFull TGConnectGraph::MakeGConnectFull(const TGConnectBrief& brief) const {
    TGConnectFull f;
    f.Pt1 = ptList[brief.Pt1];
    f.Pt2 = ptList[brief.Pt2];
    f.ConnectType = brief.ConnectType;
    f.Arc = brief.Arc;
    return f;
}

// Dijkstra's method with a linear scan for the nearest reached point, never crossing excludeEdge.
// It returns false when `to` cannot be reached. Each point's aEdge first names the edge that
// reached it; the walk back from `to` then rewrites the entries along the way so that each names
// the edge leading onwards, which is what Way follows from `from`.
bool TGConnectGraph::GetSmallestWay(int from, int to, int& lastEdge, int excludeEdge) {
    const int n = ptList.Count();
    if (n == 0) throw Exception("0 вершин");
    enum : uint8_t { unreached, reached, final };
    std::vector<uint8_t> state(size_t(n), unreached);
    std::vector<double> dist(size_t(n), 0);
    aEdge.assign(size_t(n), -1);
    aDirect.assign(size_t(n), false);
    // When from equals to, the loop is skipped, lastEdge becomes -1 and true is returned.
    state[from] = final;
    int last = from;
    while (state[to] != final) {
        for (int e = 0; e < cbList.Count(); ++e) {
            if (e == excludeEdge) continue;
            const TGConnectBrief& c = cbList[e];
            int other;
            bool forward;
            if (c.Pt1 == last) {
                other = c.Pt2;
                forward = true;
            } else if (c.Pt2 == last) {
                other = c.Pt1;
                forward = false;
            } else {
                continue;
            }
            if (state[other] == final) continue;
            const double d = dist[last] + lengthList[e];
            // An equal distance takes the later edge: the tracer has always done so.
            if (state[other] == unreached || !(d > dist[other])) {
                state[other] = reached;
                dist[other] = d;
                aEdge[other] = e;
                aDirect[other] = forward;
            }
        }
        int best = -1;
        for (int i = 0; i < n; ++i)
            if (state[i] == reached && (best < 0 || dist[i] < dist[best])) best = i;
        // No reached point is left, so `to` lies in a part of the graph that cannot be reached
        // from `from`.
        if (best < 0) return false;
        state[best] = final;
        last = best;
    }
    lastEdge = aEdge[to];
    // Turn the entries on the way round: each point names the edge towards `to`.
    int cur = to, e = aEdge[to];
    bool forward = aDirect[to];
    while (cur != from) {
        const TGConnectBrief& c = cbList[e];
        const int prev = forward ? c.Pt1 : c.Pt2;
        const int prevEdge = aEdge[prev];
        const bool prevForward = aDirect[prev];
        aEdge[prev] = e;
        aDirect[prev] = forward;
        cur = prev;
        e = prevEdge;
        forward = prevForward;
    }
    return true;
}

// Follows aEdge from `from`, reversing any edge that aDirect marks as stored the other way, so
// each returned edge runs from the current point to the next one.
std::vector<TGConnectFull> TGConnectGraph::Way(int from, int to) const {
    std::vector<TGConnectFull> way;
    int cur = from;
    while (cur != to) {
        // A way never visits a point twice; more steps mean no search was made.
        if (int(way.size()) >= ptList.Count()) throw Exception("Путь не найден");
        TGConnectBrief c = cbList[aEdge[cur]];
        if (!aDirect[cur]) ReverseConnectBrief(c);
        way.push_back(MakeGConnectFull(c));
        cur = c.Pt2;
    }
    return way;
}

// Counts the edges that join a and b, in either direction.
int TGConnectGraph::GetNumEdgesIndex(int a, int b) const {
    int count = 0;
    for (int e = 0; e < cbList.Count(); ++e)
        if (Joins(cbList[e], a, b)) ++count;
    return count;
}

int TGConnectGraph::GetNumEdges(const TDPoint& p1, const TDPoint& p2) const {
    const int a = ptList.IndexOf(p1), b = ptList.IndexOf(p2);
    if (a < 0 || b < 0) return 0;
    return GetNumEdgesIndex(a, b);
}

// Returns the k-th edge (counting from 0) between p1 and p2 in list order, turned to start at p1,
// together with its index; k counts down only on edges that join the two points. Throws when a
// point is not in the graph or there are fewer than k+1 such edges.
TGConnectFull TGConnectGraph::GetEdge(int k, const TDPoint& p1, const TDPoint& p2,
                                      int& edgeIndex) const {
    const int a = ptList.IndexOf(p1), b = ptList.IndexOf(p2);
    if (a >= 0 && b >= 0) {
        for (int e = 0; e < cbList.Count(); ++e) {
            if (!Joins(cbList[e], a, b) || k-- > 0) continue;
            TGConnectBrief c = cbList[e];
            if (c.Pt1 != a) ReverseConnectBrief(c);
            edgeIndex = e;
            return MakeGConnectFull(c);
        }
    }
    throw Exception("MyMy BIG BUG");
}

// Gives the edge's rank among the edges joining its two points, not its cbList index: the second
// such edge gives 1. Throws when no edge matches exactly in either direction.
int TGConnectGraph::GetIndexOfEdge(const TGConnectFull& e) const {
    const int a = ptList.IndexOf(e.Pt1), b = ptList.IndexOf(e.Pt2);
    if (a >= 0 && b >= 0) {
        TGConnectBrief fwd;
        fwd.Pt1 = a;
        fwd.Pt2 = b;
        fwd.ConnectType = e.ConnectType;
        fwd.Arc.Convexity = e.ConnectType == gctArc ? e.Arc.Convexity : 0;
        TGConnectBrief back = fwd;
        ReverseConnectBrief(back);
        int before = 0;
        for (int i = 0; i < cbList.Count(); ++i) {
            const TGConnectBrief& c = cbList[i];
            if (!Joins(c, a, b)) continue;
            if (CompareTGConnectBriefStrict(&c, &fwd) == 0 ||
                CompareTGConnectBriefStrict(&c, &back) == 0)
                return before;
            ++before;
        }
    }
    throw Exception("MyMy2 BIG BUG");
}
