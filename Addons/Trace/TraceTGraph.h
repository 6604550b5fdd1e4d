#pragma once
// The tracer's graph: distinct points joined by line and arc edges, undirected,
// on which the tracer looks for the shortest way along zone boundaries. Two
// points may be joined by several edges (a segment and an arc, two arcs); the
// same edge added twice, in either direction, is kept once.

#include "TmLib/GeomCmd.h"
#include "TmLib/ILists.h"

#include <vector>

class TGConnectGraph {
public:
    void Clear();
    // The index of the exactly equal point, appended when there is none.
    int AddPoint(const TDPoint& p);
    // Adds the edge unless it or its reverse is already held (exact convexity).
    void AddConnectFull(const TGConnectFull& edge);
    // Every edge of the contour, in the enumerator's order.
    void AddComplex(const TContour& contour);
    TGConnectFull MakeGConnectFull(const TGConnectBrief& brief) const;

    // Dijkstra from point index `from` to `to`, never using edge excludeEdge
    // (-1 excludes none). On success lastEdge is the edge that reaches `to`,
    // and along the way aEdge/aDirect of each point name the edge that leaves
    // it towards `to` and whether that edge runs forward from it. False when
    // `to` cannot be reached. An empty graph raises.
    bool GetSmallestWay(int from, int to, int& lastEdge, int excludeEdge);
    // The way the last successful GetSmallestWay(from, to) found, each edge
    // turned to run from `from` towards `to`.
    std::vector<TGConnectFull> Way(int from, int to) const;

    // Edges joining the two points, in either direction.
    int GetNumEdgesIndex(int a, int b) const;
    int GetNumEdges(const TDPoint& p1, const TDPoint& p2) const;
    // The k-th (from 0) edge joining p1 and p2, turned to run from p1 to p2;
    // edgeIndex receives its index in cbList.
    TGConnectFull GetEdge(int k, const TDPoint& p1, const TDPoint& p2, int& edgeIndex) const;
    // The k for which GetEdge(k, e.Pt1, e.Pt2) gives e: how many edges joining
    // the same points come before e (held in either direction).
    int GetIndexOfEdge(const TGConnectFull& e) const;

    TTDPointList ptList;
    TGConnectBriefListStrict cbList;
    TDoubleList lengthList;
    std::vector<int> aEdge;
    std::vector<bool> aDirect;

private:
    bool Joins(const TGConnectBrief& c, int a, int b) const {
        return (c.Pt1 == a && c.Pt2 == b) || (c.Pt1 == b && c.Pt2 == a);
    }
};
