#pragma once
// The union of many contours in one pass: every boundary goes into one planar
// arrangement, edges are split where boundaries cross, an edge stays where
// the union lies on one side of it only, and the edges that stay are walked
// into rings, the union on their left. Arcs stay arcs. Each edge is tested
// only against the contours near its middle, so the work grows with the
// number of edges and crossings, where a fold of one union after another
// builds a graph over the growing result for every contour.

#include "Addons/Trace/GeoAlgOpGraph.h"
#include "Addons/Trace/SpatialIndexes.h"

#include <memory>
#include <unordered_map>
#include <vector>

class TUnionArrangement {
public:
    // Points within epsilon of each other are one.
    explicit TUnionArrangement(double epsilon) : FEpsilon(epsilon) {}

    // The union of the contours and of unions made before into result
    // (cleared first); the rings of `unions` run with their inside on the
    // left. Contours with a side under 1e-8 have no area and are passed
    // over. Raises when the kept edges do not close into rings.
    void Unite(const std::vector<const TContour*>& contours,
               const std::vector<const TContour*>& unions, TContour& result);

private:
    // A contour an edge bounds (and which of its rings), and whether that
    // contour lies on the edge's left as the edge is stored.
    struct TOwner {
        int contour;
        int ring;
        bool onLeft;
    };

    void AddContours();
    void AddBoundary(int contour);
    void AddEdge(const TGConnectBrief& edge, std::vector<TOwner> owners);
    int SameEdge(const TGConnectBrief& edge, bool& reversed) const;
    void Retire(int edge);
    void SplitCrossings(size_t from);
    bool SplitAtNearVertices();
    bool SplitAtFirstCrossing(int edge);
    bool SplitEdge(int edge, const TDPoint& p);
    bool CoveredElsewhere(int edge) const;
    std::vector<TGConnectBrief> KeptEdges() const;
    void WalkRings(const std::vector<TGConnectBrief>& kept, TContour& result) const;

    TGConnectFull Full(const TGConnectBrief& edge) const;

    double FEpsilon;
    std::vector<const TContour*> FContours;
    std::vector<TDRect> FContourBounds;
    std::vector<bool> FOriented; // a union made before
    std::vector<std::unique_ptr<TComplexPartList>> FLargeContours; // strips, for point tests
    TGridIndex FContourGrid;

    GeoAlgOpGraph::TDPointList FPoints;
    std::vector<TGConnectBrief> FEdges;
    std::vector<std::vector<TOwner>> FOwners;
    std::vector<TDRect> FEdgeBounds;
    std::vector<bool> FAlive;
    TGridIndex FEdgeGrid;
    // Live edges by their two ends, the lower point first.
    std::unordered_map<uint64_t, std::vector<int>> FByEnds;
};
