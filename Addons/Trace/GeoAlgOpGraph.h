#pragma once
// Boolean operations on contours of line and arc edges, arcs kept as arcs:
// both boundaries go into one planar graph, edges are split where they cross,
// every run of boundary is classified against the other contour, and the
// runs the operation's table keeps are joined into rings. TGUnionGraph does
// one operation on two contours; TGUnionGraphBig folds any number of them.

#include "Addons/Trace/SpatialIndexes.h"

#include "TmLib/Complex.h"
#include "TmLib/GeomCmd.h"
#include "TmLib/ILists.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

enum TGBoolOperation : uint8_t { gboOR = 0, gboAND = 1, gboSUB = 2, gboXOR = 3 };

// Table values: a chain is dropped (kExclude) or kept, the lower value joined
// first at a crossing; kError marks class pairs that cannot occur.
inline constexpr int kError = -2;
inline constexpr int kExclude = -1;
// Rows: the class against contour 0, columns against contour 1, both in the
// order Inside, Outside, BoundObject, BoundHole.
using TOperationPriority = int[4][4];
const TOperationPriority& OperationTable(TGBoolOperation op);

namespace GeoAlgOpGraph {

// Distinct points: a point within FEpsilon (in both coordinates) of a held one
// is that one.
class TDPointList {
public:
    void Clear(const TDRect& maxBounds, int capacity, double epsilon);
    int Add(const TDPoint& p);
    // An exactly equal point, else the nearest within FEpsilon, else -1.
    int IndexOf(const TDPoint& p) const;
    // IndexOf, or the point added.
    int Place(const TDPoint& p);
    const TDPoint& operator[](int index) const { return FPoints[size_t(index)]; }
    int Count() const { return FCount; }
    double Epsilon() const { return FEpsilon; }

private:
    TDRect Square(const TDPoint& p) const;

    std::vector<TDPoint> FPoints;
    int FCount = 0;
    double FEpsilon = 0;
    TGridIndex FGrid;
    mutable std::vector<int> FNear; // a lookup's candidates, kept to spare allocations
};

} // namespace GeoAlgOpGraph

// Edges by point indices, indexed by their bounds.
class TConnectBriefList {
public:
    explicit TConnectBriefList(const GeoAlgOpGraph::TDPointList& points) : FPoints(&points) {}
    void Clear(const TDRect& maxBounds, int capacity);
    int Add(const TGConnectBrief& edge);
    // An edge equal to this one in the same direction (arc convexities within
    // kMinZone), or -1.
    int IndexOf(const TGConnectBrief& edge) const;
    // An edge between the same two points in the same direction whose middle
    // is less than `tolerance` from this one's, or -1.
    int IndexOfNear(const TGConnectBrief& edge, double tolerance) const;
    // Every edge whose bounds meet the rectangle, in no particular order.
    void EdgesMeeting(const TDRect& r, std::vector<int>& edges) const;
    const TGConnectBrief& GetItem(int index) const;
    int Count() const { return FCount; }
    TGConnectFull MakeFull(const TGConnectBrief& edge) const;

private:
    // The edges from one point to another, in the order they came: equal and
    // near edges share both ends, so finding them needs no spatial search.
    const std::vector<int>* EdgesBetween(int from, int to) const;

    std::vector<TGConnectBrief> FItems;
    int FCount = 0;
    TGridIndex FGrid;
    std::unordered_map<uint64_t, std::vector<int>> FByEnds;
    const GeoAlgOpGraph::TDPointList* FPoints;
};

// A piece of a contour with its bounds, for point tests.
class TComplexPart {
public:
    bool ContainsPoint(const TDPoint& p) const;
    TContour FContour;
    TDRect FBounds;
};

// A contour as parts for point tests: a large one as horizontal strips, so
// that a test walks only the edges of its strip.
class TComplexPartList {
public:
    void Assign(const TContour& r);
    // The border counts as inside.
    bool ContainsPoint(const TDPoint& p) const;
    int Count() const { return int(FParts.size()); }
    const TComplexPart& Part(int index) const { return *FParts[size_t(index)]; }

    TDRect FBounds;
    bool FBoundsAssigned = false;

private:
    std::vector<std::unique_ptr<TComplexPart>> FParts;
};

class TGUnionGraph {
public:
    // Warnings go to errorList when one is given.
    explicit TGUnionGraph(std::vector<std::string>* errorList = nullptr);

    // Builds the graph of both contours' boundaries, split at their crossings.
    void AddComplexes(const TContour& r0, const TContour& r1, double epsilon);
    // Classifies and joins the runs of boundary.
    void Prepare();
    void Operation(TGBoolOperation op);
    // The rings of the result, appended to result.
    void MakeComplexRes(TContour& result) const;

    // r0 op r1 into result (cleared first), in one call.
    static void Run(const TContour& r0, const TContour& r1, TGBoolOperation op, TContour& result,
                    double epsilon = 0, std::vector<std::string>* errorList = nullptr);

    int EdgeCount() const { return FEdgeList.Count(); }
    int ChainCount() const { return FEdgeChainList.Count(); }
    const std::vector<int>& ContourEdges(int k) const { return FContourEdges[k]; }

private:
    void AddContour(const TContour& r, int k);
    int AddPoint(const TDPoint& p);
    void AddEdge(int k, const TGConnectFull& edge, bool hole);
    // Appends or merges an edge with its belong pair; returns its index.
    int AddConnectBrief(const TGConnectBrief& edge, const TGBelongPair& pair);
    int SmartCBListIndexOf(const TGConnectBrief& edge, bool& reversed) const;
    void AddToContour(int k, int edge);
    void RemoveFromContour(int k, int edge);
    bool InContour(int k, int edge) const;
    void CompactContours();
    bool SplitEdge(int edge, const TDPoint& p);
    void SplitAllEdges();
    bool SplitAtFirstCrossing(int e0);
    std::vector<TGBelongType> SidesAgainstOther(int k) const;
    std::vector<bool> NearBoundary(int k, int other) const;
    void MakeBelongEdgeInfo();

    // Open chains by the points they end at; a ring marks its point instead.
    struct TChainEnds {
        std::vector<std::vector<int>> open;
        std::vector<bool> ring;
    };
    TChainEnds ChainEnds() const;
    // Joins chain b into chain a, which keeps its place; b is left empty.
    bool Connect(int a, int b, TChainEnds& ends);
    void DropEmptyChains();
    bool ResultOnLeftLeaving(int edge, int p) const;
    int AngularPartner(int chain, int p, const std::vector<int>& chains) const;
    void PruneNumLongEdges();
    void PruneNumLongEdgesBig();
    void ExcludeEdges();
    void ArrangeConnectLong(TGConnectLong& chain) const;
    int Priority(const TGConnectLong& chain) const;
    void AddRings(const TGConnectLong& chain, TContour& result) const;

    std::vector<std::string>* FErrorList;
    double FEpsilon = 0;
    std::vector<TGBelongPair> bepList;
    std::vector<TDRect> rectList;
    GeoAlgOpGraph::TDPointList FPointList;
    TConnectBriefList FEdgeList;
    TGConnectLongList FEdgeChainList;
    // Each contour's edges in the order they came; a removed one leaves -1
    // until CompactContours, and FContourPlace holds each edge's place or -1.
    std::vector<int> FContourEdges[2];
    std::vector<int> FContourPlace[2];
    bool boolAnyConnect = false;
    const TOperationPriority* OperationPriority = nullptr;
    TGBoolOperation FOperation = gboOR;
    // Each edge's class against contours 0 and 1, as its own chain began.
    std::vector<std::array<TGBelongType, 2>> FEdgeClasses;
    // Beside FEdgeChainList: each chain's edge at its Pt1 and at its Pt2.
    std::vector<std::array<int, 2>> FChainEndEdges;
    TComplexPartList FComplexParts[2];
};

class TGUnionGraphBig {
public:
    TGUnionGraphBig(TGBoolOperation op, double epsilon, bool ignoreSingularContours,
                    std::vector<std::string>* errorList = nullptr);
    void AddContour(const TContour& r);
    void SetOperation(TGBoolOperation op) { operation = op; }
    void Clear();
    const TContour& Result() const { return contourRes; }

private:
    std::vector<std::string>* FErrorList;
    bool FIgnoreSingularContours;
    double FEpsilon;
    TGBoolOperation operation;
    bool boolFirst = true;
    TContour contourRes;
};

// Where two edges cross at p: the end of either within epsilon of p (in
// both coordinates), the nearest, or else p as a point of the list. An edge
// does not split within epsilon of its end, so a crossing that near an end is
// taken at that end, and the other edge must split there too, or the
// boundaries would not meet.
TDPoint CrossingPoint(const TGConnectBrief& a, const TGConnectBrief& b, const TDPoint& p,
                      GeoAlgOpGraph::TDPointList& points, double epsilon);

// The two halves of an edge split at p, which becomes a point of the list;
// false when p lies within epsilon of an end.
bool SplitBrief(const TGConnectBrief& whole, const TGConnectFull& full, const TDPoint& p,
                double epsilon, GeoAlgOpGraph::TDPointList& points, TGConnectBrief halves[2]);

// The direction in which an edge leaves its first end (or its second), in
// radians: along an arc its tangent.
double LeavingAngle(const TGConnectFull& e, bool fromFirst);

// Appends a closed walk of edges, each turned to run from the previous one's
// end, as rings: cut at every point it passes twice, so that no ring passes a
// point twice and a hole touching its ring is a ring of its own.
void AddWalkAsRings(const std::vector<TGConnectBrief>& walk,
                    const GeoAlgOpGraph::TDPointList& points, TContour& result);

// The area the rings of a result enclose, rings inside an odd number of
// others being holes: the operations do not say which way a ring runs.
double EvenOddArea(const TContour& contour);
