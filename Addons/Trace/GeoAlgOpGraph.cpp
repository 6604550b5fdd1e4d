#include "Addons/Trace/GeoAlgOpGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <numeric>
#include <unordered_map>

namespace {

constexpr TOperationPriority kTableOR = {
    {kError, kError, kExclude, kExclude},
    {kError, kError, 0, 0},
    {kExclude, 0, 1, kExclude},
    {kExclude, 0, kExclude, 1},
};
constexpr TOperationPriority kTableAND = {
    {kError, kError, 0, 0},
    {kError, kError, kExclude, kExclude},
    {0, kExclude, 1, kExclude},
    {0, kExclude, kExclude, 1},
};
constexpr TOperationPriority kTableSUB = {
    {kError, kError, 0, 0},
    {kError, kError, kExclude, kExclude},
    {kExclude, 0, kExclude, 1},
    {kExclude, 0, 1, kExclude},
};
constexpr TOperationPriority kTableXOR = {
    {kError, kError, 1, 1},
    {kError, kError, 0, 0},
    {1, 0, kExclude, kExclude},
    {1, 0, kExclude, kExclude},
};

// Smallest side under which a contour has no area to speak of.
constexpr double kSingularSize = 1e-8;

// An edge's ends as one key, direction kept.
uint64_t EndsKey(int from, int to) {
    return uint64_t(uint32_t(from)) << 32 | uint32_t(to);
}

TGBelongEdge Flip(TGBelongEdge b) {
    if (b == gbeBoundObject) return gbeBoundHole;
    if (b == gbeBoundHole) return gbeBoundObject;
    return b;
}

TGBelongPair Flipped(TGBelongPair p) {
    p.aBelong[0] = Flip(p.aBelong[0]);
    p.aBelong[1] = Flip(p.aBelong[1]);
    return p;
}

// A chain keeps its class against each contour in the bytes of its pair.
TGBelongType ChainClass(const TGConnectLong& c, int k) {
    return static_cast<TGBelongType>(c.BelongPair.aBelong[k]);
}
void SetChainClass(TGConnectLong& c, int k, TGBelongType t) {
    c.BelongPair.aBelong[k] = static_cast<TGBelongEdge>(t);
}

TGBelongType ConvertFromBelongEdgeToBelongType(TGBelongEdge b) {
    if (b == gbeBoundObject) return cbtBoundObject;
    if (b == gbeBoundHole) return cbtBoundHole;
    throw Exception("ConvertFromBelongEdgeToBelongType");
}

bool IsSingular(const TContour& r) {
    TDRect b;
    return !r.GetBounds(b) || b.DX() < kSingularSize || b.DY() < kSingularSize;
}

} // namespace

const TOperationPriority& OperationTable(TGBoolOperation op) {
    switch (op) {
    case gboOR:
        return kTableOR;
    case gboAND:
        return kTableAND;
    case gboSUB:
        return kTableSUB;
    case gboXOR:
        return kTableXOR;
    }
    throw Exception("Bad Operation");
}

// ---- points ----

namespace GeoAlgOpGraph {

TDRect TDPointList::Square(const TDPoint& p) const {
    return DRect(p.x - FEpsilon, p.y - FEpsilon, p.x + FEpsilon, p.y + FEpsilon);
}

void TDPointList::Clear(const TDRect& maxBounds, int capacity, double epsilon) {
    FPoints.assign(size_t(std::max(capacity, 1)), TDPoint());
    FCount = 0;
    FEpsilon = epsilon;
    FGrid.Clear(maxBounds, capacity);
}

int TDPointList::Add(const TDPoint& p) {
    if (size_t(FCount) == FPoints.size()) FPoints.resize(FPoints.size() * 2);
    FPoints[size_t(FCount)] = p;
    FGrid.Add(FCount, Square(p));
    return FCount++;
}

int TDPointList::Place(const TDPoint& p) {
    const int i = IndexOf(p);
    return i >= 0 ? i : Add(p);
}

int TDPointList::IndexOf(const TDPoint& p) const {
    FNear.clear();
    FGrid.Find(Square(p), FNear);
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i : FNear) {
        const TDPoint& q = FPoints[size_t(i)];
        if (q.IsEqual(p)) return i;
        if (!q.CloselyTo(p, FEpsilon)) continue;
        const double d = q.DistanceFrom(p);
        if (d < bestDistance || (d == bestDistance && i < best)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace GeoAlgOpGraph

// ---- edges ----

void TConnectBriefList::Clear(const TDRect& maxBounds, int capacity) {
    FItems.assign(size_t(std::max(capacity, 1)), TGConnectBrief());
    FCount = 0;
    FByEnds.clear();
    FGrid.Clear(maxBounds, capacity);
}

TGConnectFull TConnectBriefList::MakeFull(const TGConnectBrief& edge) const {
    TGConnectFull f;
    f.Pt1 = (*FPoints)[edge.Pt1];
    f.Pt2 = (*FPoints)[edge.Pt2];
    f.ConnectType = edge.ConnectType;
    f.Arc = edge.Arc;
    return f;
}

int TConnectBriefList::Add(const TGConnectBrief& edge) {
    if (size_t(FCount) == FItems.size()) FItems.resize(FItems.size() * 2);
    FItems[size_t(FCount)] = edge;
    FGrid.Add(FCount, GetBoundsOfConnectFull(MakeFull(edge)));
    FByEnds[EndsKey(edge.Pt1, edge.Pt2)].push_back(FCount);
    return FCount++;
}

const std::vector<int>* TConnectBriefList::EdgesBetween(int from, int to) const {
    const auto at = FByEnds.find(EndsKey(from, to));
    return at == FByEnds.end() ? nullptr : &at->second;
}

int TConnectBriefList::IndexOf(const TGConnectBrief& edge) const {
    if (const std::vector<int>* same = EdgesBetween(edge.Pt1, edge.Pt2))
        for (int i : *same)
            if (CompareTGConnectBriefNotStrict(&FItems[size_t(i)], &edge) == 0) return i;
    return -1;
}

void TConnectBriefList::EdgesMeeting(const TDRect& r, std::vector<int>& edges) const {
    FGrid.Find(r, edges);
}

int TConnectBriefList::IndexOfNear(const TGConnectBrief& edge, double tolerance) const {
    const std::vector<int>* same = EdgesBetween(edge.Pt1, edge.Pt2);
    if (!same) return -1;
    // Both middles lie on the chord's perpendicular bisector, each its arc's
    // sagitta (half the chord times the convexity) away from the chord.
    const double halfChord = (*FPoints)[edge.Pt1].DistanceFrom((*FPoints)[edge.Pt2]) / 2;
    const auto sagitta = [&](const TGConnectBrief& e) {
        return e.ConnectType == gctArc ? halfChord * e.Arc.Convexity : 0.0;
    };
    for (int i : *same)
        if (std::fabs(sagitta(FItems[size_t(i)]) - sagitta(edge)) < tolerance) return i;
    return -1;
}

const TGConnectBrief& TConnectBriefList::GetItem(int index) const {
    if (index < 0 || index >= FCount) {
        char text[96];
        std::snprintf(text, sizeof text, "Index \"%d\" out of bounds [%d, %d)", index, 0, FCount);
        throw Exception(text);
    }
    return FItems[size_t(index)];
}

// ---- parts for point tests ----

bool TComplexPart::ContainsPoint(const TDPoint& p) const {
    return FBounds.Contains(p) && FContour.ContainsPoint(p) != prNone;
}

void TComplexPartList::Assign(const TContour& r) {
    FParts.clear();
    FBoundsAssigned = r.GetBounds(FBounds);
    if (!FBoundsAssigned) return;
    const int points = r.GetPointCount();
    if (points <= 499) {
        auto part = std::make_unique<TComplexPart>();
        part->FContour.Assign(&r);
        part->FBounds = FBounds;
        FParts.push_back(std::move(part));
        return;
    }
    // About 250 points a strip; the strips overlap a little so that a point
    // on the line between two is inside either.
    const double height = FBounds.DY() / (double(points) / 250);
    for (double y = FBounds.y1;; y += height) {
        const double top = y + height;
        ClippingContour.Assign(&r);
        MakeClipping(DRect(FBounds.x1, y - 2 * dMinZone, FBounds.x2, top + 2 * dMinZone), FBounds);
        TDRect b;
        if (ClippingContour.GetCommandCount() > 0 && ClippingContour.GetBounds(b)) {
            auto part = std::make_unique<TComplexPart>();
            part->FContour.Assign(&ClippingContour);
            part->FBounds = b;
            FParts.push_back(std::move(part));
        }
        if (top >= FBounds.y2) break;
    }
    ClippingContour.Clear();
}

bool TComplexPartList::ContainsPoint(const TDPoint& p) const {
    if (!FBoundsAssigned || !FBounds.Contains(p)) return false;
    for (const auto& part : FParts)
        if (part->ContainsPoint(p)) return true;
    return false;
}

// ---- the union graph ----

TGUnionGraph::TGUnionGraph(std::vector<std::string>* errorList)
    : FErrorList(errorList), FEdgeList(FPointList) {}

void TGUnionGraph::AddComplexes(const TContour& r0, const TContour& r1, double epsilon) {
    TDRect b0, b1;
    if (!r0.GetBounds(b0)) b0.Clear();
    if (!r1.GetBounds(b1)) b1.Clear();
    if (std::min({b0.DX(), b0.DY(), b1.DX(), b1.DY()}) < kSingularSize)
        throw Exception("Размер контура по одной из осей меньше чем 1e-8");
    dMinZone = MinZoneOfBounds({b0, b1});
    FEpsilon = epsilon;
    TDRect all = b0;
    DRectUnionWith(all, b1);
    const int capacity = r0.GetPointCount() + r1.GetPointCount();
    FPointList.Clear(all, capacity, dMinZone);
    FEdgeList.Clear(all, capacity);
    bepList.clear();
    rectList.clear();
    for (int k = 0; k < 2; ++k) {
        FContourEdges[k].clear();
        FContourPlace[k].clear();
    }
    FEdgeChainList.Clear();
    AddContour(r0, 0);
    AddContour(r1, 1);
    SplitAllEdges();
    CompactContours();
}

void TGUnionGraph::AddContour(const TContour& r, int k) {
    FComplexParts[k].Assign(r);
    TContourList shapes;
    SplitContourToShapes(r, shapes);
    TLongintList nesting;
    GetShapesNesting(shapes, nesting);
    for (size_t s = 0; s < shapes.size(); ++s) {
        const TContour& shape = *shapes[s];
        if (!IsContourClosed(shape)) continue; // an open part bounds nothing
        const bool hole = ((nesting[int(s)] % 2) != 0) != IsComplexClockwise(shape);
        TContourEdgeEnum en;
        en.Init(&shape);
        while (en.Next()) {
            TGConnectFull e;
            e.Pt1 = en.Edge.P1;
            e.Pt2 = en.Edge.P2;
            e.ConnectType = en.Edge.IsArc() ? gctArc : gctLine;
            e.Arc.Convexity = en.Edge.IsArc() ? en.Edge.C : 0;
            AddEdge(k, e, hole);
        }
    }
}

int TGUnionGraph::AddPoint(const TDPoint& p) {
    return FPointList.Place(p);
}

bool TGUnionGraph::InContour(int k, int edge) const {
    const std::vector<int>& place = FContourPlace[k];
    return size_t(edge) < place.size() && place[size_t(edge)] >= 0;
}

void TGUnionGraph::AddToContour(int k, int edge) {
    if (InContour(k, edge)) return;
    std::vector<int>& place = FContourPlace[k];
    if (place.size() <= size_t(edge)) place.resize(size_t(edge) + 1, -1);
    place[size_t(edge)] = int(FContourEdges[k].size());
    FContourEdges[k].push_back(edge);
}

void TGUnionGraph::RemoveFromContour(int k, int edge) {
    if (!InContour(k, edge)) return;
    int& place = FContourPlace[k][size_t(edge)];
    FContourEdges[k][size_t(place)] = -1;
    place = -1;
}

void TGUnionGraph::CompactContours() {
    for (int k = 0; k < 2; ++k) {
        std::vector<int>& edges = FContourEdges[k];
        std::erase(edges, -1);
        for (size_t i = 0; i < edges.size(); ++i)
            FContourPlace[k][size_t(edges[i])] = int(i);
    }
}

int TGUnionGraph::SmartCBListIndexOf(const TGConnectBrief& edge, bool& reversed) const {
    reversed = false;
    int i = FEdgeList.IndexOf(edge);
    if (i >= 0) return i;
    TGConnectBrief r = edge;
    ReverseConnectBrief(r);
    i = FEdgeList.IndexOf(r);
    reversed = i >= 0;
    if (i >= 0 || FEpsilon <= 0) return i;
    // Two edges between the same points that never part by FEpsilon are one
    // edge: kept apart, each would lie inside the other's contour and both
    // would be dropped.
    i = FEdgeList.IndexOfNear(edge, FEpsilon);
    if (i >= 0) return i;
    i = FEdgeList.IndexOfNear(r, FEpsilon);
    reversed = i >= 0;
    return i;
}

void TGUnionGraph::AddEdge(int k, const TGConnectFull& edge, bool hole) {
    TGConnectBrief b;
    b.Pt1 = AddPoint(edge.Pt1);
    b.Pt2 = AddPoint(edge.Pt2);
    if (b.Pt1 == b.Pt2) return; // shorter than the zone
    b.ConnectType = edge.ConnectType;
    b.Arc.Convexity = edge.ConnectType == gctArc && std::fabs(edge.Arc.Convexity) >= kMinZone
                          ? edge.Arc.Convexity
                          : 0;
    const TGBelongEdge byte = hole ? gbeBoundHole : gbeBoundObject;
    bool reversed;
    const int known = SmartCBListIndexOf(b, reversed);
    if (known < 0) {
        TGBelongPair pair;
        pair.aBelong[k] = byte;
        AddToContour(k, AddConnectBrief(b, pair));
        return;
    }
    TGBelongEdge& mine = bepList[size_t(known)].aBelong[k];
    if (mine != gbeNot) {
        // Out and back along the same edge: the two passes cancel.
        if (FErrorList) FErrorList->push_back("Ребро обходится дважды");
        if (!InContour(k, known))
            throw Exception("TGUnionGraph.AddConnectBrief: Ребро обходится дважды(коллизия) ");
        RemoveFromContour(k, known);
        mine = gbeNot;
        return;
    }
    mine = reversed ? Flip(byte) : byte;
    AddToContour(k, known);
}

int TGUnionGraph::AddConnectBrief(const TGConnectBrief& edge, const TGBelongPair& pair) {
    if (edge.Pt1 == edge.Pt2) throw Exception("PtFrom = PtTo in Command");
    bool reversed;
    const int known = SmartCBListIndexOf(edge, reversed);
    if (known < 0) {
        rectList.push_back(GetBoundsOfConnectFull(FEdgeList.MakeFull(edge)));
        bepList.push_back(pair);
        return FEdgeList.Add(edge);
    }
    const TGBelongPair p = reversed ? Flipped(pair) : pair;
    TGBelongPair& held = bepList[size_t(known)];
    for (int j = 0; j < 2; ++j) {
        if (p.aBelong[j] == gbeNot) continue;
        if (held.aBelong[j] == gbeNot)
            held.aBelong[j] = p.aBelong[j];
        else if (held.aBelong[j] != p.aBelong[j])
            throw Exception("AddConnectBrief");
    }
    return known;
}

bool TGUnionGraph::SplitEdge(int edge, const TDPoint& p) {
    const TGConnectBrief whole = FEdgeList.GetItem(edge);
    TGConnectBrief halves[2];
    if (!SplitBrief(whole, FEdgeList.MakeFull(whole), p, FEpsilon, FPointList, halves))
        return false;
    const TGBelongPair pair = bepList[size_t(edge)];
    bool held[2];
    for (int k = 0; k < 2; ++k) {
        held[k] = InContour(k, edge);
        if (held[k]) RemoveFromContour(k, edge);
    }
    for (const TGConnectBrief& b : halves) {
        const int added = AddConnectBrief(b, pair);
        for (int k = 0; k < 2; ++k)
            if (held[k]) AddToContour(k, added);
    }
    return true;
}

// Every crossing of the two boundaries becomes a point of both: each edge of
// contour 0 is split at its first crossing with an edge of contour 1 (in that
// contour's order) until it crosses none, its halves coming up later in the
// list; passes repeat until one splits nothing.
void TGUnionGraph::SplitAllEdges() {
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < FContourEdges[0].size(); ++i)
            while (FContourEdges[0][i] >= 0 && SplitAtFirstCrossing(FContourEdges[0][i]))
                again = true;
    }
}

bool TGUnionGraph::SplitAtFirstCrossing(int e0) {
    TDRect grown = rectList[size_t(e0)];
    grown.Inflate(dMinZone, dMinZone);
    std::vector<int> near;
    FEdgeList.EdgesMeeting(grown, near);
    std::erase_if(near, [&](int e) { return e == e0 || !InContour(1, e); });
    std::sort(near.begin(), near.end(), [&](int a, int b) {
        return FContourPlace[1][size_t(a)] < FContourPlace[1][size_t(b)];
    });
    for (int e1 : near) {
        TDPoint p;
        if (!IntersectConnects(FEdgeList.MakeFull(FEdgeList.GetItem(e0)),
                               FEdgeList.MakeFull(FEdgeList.GetItem(e1)), p))
            continue;
        const TDPoint at =
            CrossingPoint(FEdgeList.GetItem(e0), FEdgeList.GetItem(e1), p, FPointList, FEpsilon);
        const bool split0 = SplitEdge(e0, at);
        const bool split1 = SplitEdge(e1, at);
        if (split0 || split1) return true;
    }
    return false;
}

// Each edge of contour k that the other contour does not share, marked
// inside or outside it. Edges meeting at a point well off the other boundary
// lie on one side of it together, so each run of them between such points
// takes one point test, made on its earliest edge.
std::vector<TGBelongType> TGUnionGraph::SidesAgainstOther(int k) const {
    const int other = 1 - k;
    const std::vector<bool> nearOther = NearBoundary(k, other);
    const std::vector<int>& edges = FContourEdges[k];
    std::vector<int> run(edges.size());
    std::iota(run.begin(), run.end(), 0);
    const auto root = [&](int i) {
        while (run[size_t(i)] != i)
            i = run[size_t(i)] = run[size_t(run[size_t(i)])];
        return i;
    };
    std::vector<int> firstAt(size_t(FPointList.Count()), -1);
    for (size_t i = 0; i < edges.size(); ++i) {
        if (InContour(other, edges[i])) continue;
        const TGConnectBrief& b = FEdgeList.GetItem(edges[i]);
        for (int p : {b.Pt1, b.Pt2}) {
            if (nearOther[size_t(p)]) continue;
            int& first = firstAt[size_t(p)];
            if (first < 0) {
                first = int(i);
                continue;
            }
            const int a = root(first), c = root(int(i));
            run[size_t(std::max(a, c))] = std::min(a, c);
        }
    }
    std::vector<TGBelongType> side(edges.size(), cbtOutside);
    for (size_t i = 0; i < edges.size(); ++i) {
        if (InContour(other, edges[i])) continue;
        const int r = root(int(i));
        if (r == int(i)) {
            const TGConnectFull full = FEdgeList.MakeFull(FEdgeList.GetItem(edges[i]));
            side[i] = FComplexParts[other].ContainsPoint(GetAnyOfConnectFull(full)) ? cbtInside
                                                                                  : cbtOutside;
        } else {
            side[i] = side[size_t(r)];
        }
    }
    return side;
}

// The points of contour k's edges that contour `other`'s boundary passes
// through or near: a crossing snapped to a nearby end, or a touch no split
// made, may leave the boundary beside a point without a point of its own, and
// the edges meeting there may then lie on both sides of it. Near means within
// an edge's bounds grown by the snapping distance, which errs towards testing
// more.
std::vector<bool> TGUnionGraph::NearBoundary(int k, int other) const {
    std::vector<bool> near(size_t(FPointList.Count()), false);
    const double reach = 2 * std::max(FEpsilon, dMinZone);
    std::vector<int> edges;
    for (int edge : FContourEdges[k]) {
        const TGConnectBrief& b = FEdgeList.GetItem(edge);
        for (int p : {b.Pt1, b.Pt2}) {
            if (near[size_t(p)]) continue;
            const TDPoint& q = FPointList[p];
            edges.clear();
            FEdgeList.EdgesMeeting(DRect(q.x - reach, q.y - reach, q.x + reach, q.y + reach), edges);
            near[size_t(p)] = std::any_of(edges.begin(), edges.end(),
                                          [&](int e) { return InContour(other, e); });
        }
    }
    return near;
}

void TGUnionGraph::MakeBelongEdgeInfo() {
    FEdgeChainList.Clear();
    FChainEndEdges.clear();
    FEdgeClasses.assign(size_t(FEdgeList.Count()), {cbtOutside, cbtOutside});
    std::vector<int> chainOf(size_t(FEdgeList.Count()), -1);
    for (int k = 0; k < 2; ++k) {
        const int other = 1 - k;
        const std::vector<TGBelongType> sides = SidesAgainstOther(k);
        for (size_t i = 0; i < FContourEdges[k].size(); ++i) {
            const int edge = FContourEdges[k][i];
            const TGBelongPair& pair = bepList[size_t(edge)];
            if (chainOf[size_t(edge)] >= 0) {
                SetChainClass(FEdgeChainList[chainOf[size_t(edge)]], k,
                              ConvertFromBelongEdgeToBelongType(pair.aBelong[k]));
                FEdgeClasses[size_t(edge)][size_t(k)] = ChainClass(FEdgeChainList[chainOf[size_t(edge)]], k);
                continue;
            }
            const TGConnectBrief& b = FEdgeList.GetItem(edge);
            TGConnectLong chain;
            chain.Create();
            chain.Pt1 = b.Pt1;
            chain.Pt2 = b.Pt2;
            chain.edgeList->Add(edge);
            SetChainClass(chain, k, ConvertFromBelongEdgeToBelongType(pair.aBelong[k]));
            SetChainClass(chain, other,
                          InContour(other, edge)
                              ? ConvertFromBelongEdgeToBelongType(pair.aBelong[other])
                              : sides[i]);
            FEdgeClasses[size_t(edge)] = {ChainClass(chain, 0), ChainClass(chain, 1)};
            chainOf[size_t(edge)] = FEdgeChainList.Add(std::move(chain));
            FChainEndEdges.push_back({edge, edge});
        }
    }
}

TGUnionGraph::TChainEnds TGUnionGraph::ChainEnds() const {
    TChainEnds ends;
    ends.open.resize(size_t(FPointList.Count()));
    ends.ring.assign(size_t(FPointList.Count()), false);
    for (int c = 0; c < FEdgeChainList.Count(); ++c) {
        const TGConnectLong& ch = FEdgeChainList[c];
        if (ch.Pt1 == ch.Pt2) {
            ends.ring[size_t(ch.Pt1)] = true;
        } else {
            ends.open[size_t(ch.Pt1)].push_back(c);
            ends.open[size_t(ch.Pt2)].push_back(c);
        }
    }
    return ends;
}

bool TGUnionGraph::Connect(int a, int b, TChainEnds& ends) {
    TGConnectLong& ca = FEdgeChainList[a];
    TGConnectLong& cb = FEdgeChainList[b];
    if (!boolAnyConnect && !ca.BelongPair.IsEqual(cb.BelongPair)) return false;
    int32_t* end = nullptr;
    if (ca.Pt2 == cb.Pt1 || ca.Pt2 == cb.Pt2)
        end = &ca.Pt2;
    else if (ca.Pt1 == cb.Pt1 || ca.Pt1 == cb.Pt2)
        end = &ca.Pt1;
    else
        throw Exception("Stranno");
    for (int p : {ca.Pt1, ca.Pt2, cb.Pt1, cb.Pt2})
        std::erase_if(ends.open[size_t(p)], [&](int c) { return c == a || c == b; });
    // a's end moves to b's far end, and so does the edge at it.
    const size_t farEnd = *end == cb.Pt1 ? 1 : 0;
    FChainEndEdges[size_t(a)][end == &ca.Pt1 ? 0 : 1] = FChainEndEdges[size_t(b)][farEnd];
    *end = farEnd == 1 ? cb.Pt2 : cb.Pt1;
    for (int i = 0; i < cb.edgeList->Count(); ++i)
        ca.edgeList->Add((*cb.edgeList)[i]);
    cb.Destroy();
    if (ca.Pt1 == ca.Pt2) {
        ends.ring[size_t(ca.Pt1)] = true;
        return true;
    }
    // Chains at a point stay in list order: joins take the first ones.
    for (int p : {ca.Pt1, ca.Pt2}) {
        std::vector<int>& at = ends.open[size_t(p)];
        at.insert(std::lower_bound(at.begin(), at.end(), a), a);
    }
    return true;
}

void TGUnionGraph::DropEmptyChains() {
    TGConnectLongList kept;
    std::vector<std::array<int, 2>> keptEnds;
    for (int c = 0; c < FEdgeChainList.Count(); ++c) {
        if (!FEdgeChainList[c].edgeList) continue;
        kept.Add(std::move(FEdgeChainList[c]));
        keptEnds.push_back(FChainEndEdges[size_t(c)]);
    }
    FEdgeChainList = std::move(kept);
    FChainEndEdges = std::move(keptEnds);
}

// Joins the two chains at each point where exactly two end and no ring
// closes. A join never changes how many chains end at a point other than its
// own, so one pass in point order joins all there are.
void TGUnionGraph::PruneNumLongEdges() {
    TChainEnds ends = ChainEnds();
    for (size_t p = 0; p < ends.open.size(); ++p)
        if (!ends.ring[p] && ends.open[p].size() == 2)
            Connect(ends.open[p][0], ends.open[p][1], ends);
    DropEmptyChains();
}

int TGUnionGraph::Priority(const TGConnectLong& chain) const {
    const int v = (*OperationPriority)[ChainClass(chain, 0)][ChainClass(chain, 1)];
    if (v == kError) throw Exception("Priority = error");
    return v;
}

namespace {

bool SideInside(TGBelongType c, bool left) {
    switch (c) {
    case cbtInside:
        return true;
    case cbtOutside:
        return false;
    case cbtBoundObject:
        return left;
    case cbtBoundHole:
        return !left;
    }
    return false;
}

bool InResult(TGBoolOperation op, bool in0, bool in1) {
    switch (op) {
    case gboOR:
        return in0 || in1;
    case gboAND:
        return in0 && in1;
    case gboSUB:
        return in0 && !in1;
    case gboXOR:
        return in0 != in1;
    }
    return false;
}

} // namespace

bool TGUnionGraph::ResultOnLeftLeaving(int edge, int p) const {
    const bool forward = FEdgeList.GetItem(edge).Pt1 == p;
    const auto& classes = FEdgeClasses[size_t(edge)];
    return InResult(FOperation, SideInside(classes[0], forward), SideInside(classes[1], forward));
}

TDPoint CrossingPoint(const TGConnectBrief& a, const TGConnectBrief& b, const TDPoint& p,
                      GeoAlgOpGraph::TDPointList& points, double epsilon) {
    int atIndex = -1;
    double nearest = std::numeric_limits<double>::infinity();
    for (int end : {a.Pt1, a.Pt2, b.Pt1, b.Pt2}) {
        const TDPoint& q = points[end];
        if (q.CloselyTo(p, epsilon) && q.DistanceFrom(p) < nearest) {
            nearest = q.DistanceFrom(p);
            atIndex = end;
        }
    }
    return points[atIndex >= 0 ? atIndex : points.Place(p)];
}

bool SplitBrief(const TGConnectBrief& whole, const TGConnectFull& full, const TDPoint& p,
                double epsilon, GeoAlgOpGraph::TDPointList& points, TGConnectBrief halves[2]) {
    TGConnectFull h[2];
    if (!SplitConnectFull(full, p, epsilon, h[0], h[1])) return false;
    const int middle = points.Place(p);
    if (middle == whole.Pt1 || middle == whole.Pt2) return false;
    for (int i = 0; i < 2; ++i) {
        halves[i].Pt1 = i == 0 ? whole.Pt1 : middle;
        halves[i].Pt2 = i == 0 ? middle : whole.Pt2;
        halves[i].ConnectType = h[i].ConnectType;
        halves[i].Arc = h[i].Arc;
    }
    return true;
}

double LeavingAngle(const TGConnectFull& e, bool fromFirst) {
    TArcFrame frame;
    if (e.ConnectType == gctArc && frame.Init(e.Pt1, e.Pt2, e.Arc.Convexity)) {
        const TDPoint t = fromFirst ? frame.StartTangent() : frame.EndTangent();
        return fromFirst ? std::atan2(t.y, t.x) : std::atan2(-t.y, -t.x);
    }
    const TDPoint& from = fromFirst ? e.Pt1 : e.Pt2;
    const TDPoint& to = fromFirst ? e.Pt2 : e.Pt1;
    return std::atan2(to.y - from.y, to.x - from.x);
}

// Around p the chains' last edges alternate between having the result on
// their left and on their right; `chain` pairs with its neighbour on the
// result's side: counter-clockwise when the result is on its left. -1 when
// the sides do not alternate so (edges that leave p in one direction).
int TGUnionGraph::AngularPartner(int chain, int p, const std::vector<int>& chains) const {
    struct TLeaving {
        double angle;
        int chain;
        bool resultLeft;
    };
    std::vector<TLeaving> leaving;
    for (int c : chains) {
        const int edge = FChainEndEdges[size_t(c)][FEdgeChainList[c].Pt1 == p ? 0 : 1];
        const TGConnectBrief& b = FEdgeList.GetItem(edge);
        leaving.push_back(
            {LeavingAngle(FEdgeList.MakeFull(b), b.Pt1 == p), c, ResultOnLeftLeaving(edge, p)});
    }
    std::sort(leaving.begin(), leaving.end(),
              [](const TLeaving& a, const TLeaving& b) { return a.angle < b.angle; });
    const size_t n = leaving.size();
    size_t i = 0;
    while (leaving[i].chain != chain)
        ++i;
    const TLeaving& me = leaving[i];
    const TLeaving& other = leaving[me.resultLeft ? (i + 1) % n : (i + n - 1) % n];
    if (other.resultLeft == me.resultLeft) return -1;
    const double apart = std::fabs(std::remainder(other.angle - me.angle, 2 * std::numbers::pi));
    return apart > kMinZone ? other.chain : -1;
}

// At each point where two or more chains end, joins the two of lowest
// priority (the earlier one on a tie) until fewer than two end there. Where
// more than two end, the first one's partner is the chain beside it across
// the result's side of it: joined by priority alone, a hole touching its ring
// at two points would stay a hole, cutting the ring's inside in two.
void TGUnionGraph::PruneNumLongEdgesBig() {
    TChainEnds ends = ChainEnds();
    for (size_t p = 0; p < ends.open.size(); ++p) {
        while (ends.open[p].size() >= 2) {
            int best[2] = {-1, -1}, value[2] = {0, 0};
            for (int c : ends.open[p]) {
                const int v = Priority(FEdgeChainList[c]);
                if (best[0] < 0 || v < value[0]) {
                    best[1] = best[0];
                    value[1] = value[0];
                    best[0] = c;
                    value[0] = v;
                } else if (best[1] < 0 || v < value[1]) {
                    best[1] = c;
                    value[1] = v;
                }
            }
            if (ends.open[p].size() > 2) {
                const int partner = AngularPartner(best[0], int(p), ends.open[p]);
                if (partner >= 0) best[1] = partner;
            }
            // The later chain goes into the earlier one, which keeps its place.
            Connect(std::min(best[0], best[1]), std::max(best[0], best[1]), ends);
        }
    }
    DropEmptyChains();
}

void TGUnionGraph::ExcludeEdges() {
    for (int c = 0; c < FEdgeChainList.Count(); ++c)
        if (Priority(FEdgeChainList[c]) == kExclude) FEdgeChainList[c].Destroy();
    DropEmptyChains();
}

void TGUnionGraph::Prepare() {
    boolAnyConnect = false;
    MakeBelongEdgeInfo();
    PruneNumLongEdges();
}

void TGUnionGraph::Operation(TGBoolOperation op) {
    if (op != gboOR && op != gboAND && op != gboSUB && op != gboXOR)
        throw Exception("Bad Operation");
    OperationPriority = &OperationTable(op);
    FOperation = op;
    boolAnyConnect = true;
    ExcludeEdges();
    PruneNumLongEdges();
    PruneNumLongEdgesBig();
    for (int c = 0; c < FEdgeChainList.Count(); ++c)
        ArrangeConnectLong(FEdgeChainList[c]);
}

// An Euler walk over the chain's edges from its first point: a ring that
// passes a point twice is followed whichever way it was joined. At each point
// the walk takes the first unused edge in the chain's order.
void TGUnionGraph::ArrangeConnectLong(TGConnectLong& chain) const {
    const int n = chain.edgeList->Count();
    std::vector<int> edges(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        edges[size_t(i)] = (*chain.edgeList)[i];
    // (point, edge) for both ends of each edge, sorted: each point's edges
    // in order, with a cursor past the used ones.
    std::vector<std::pair<int, int>> incident;
    incident.reserve(2 * size_t(n));
    for (int i = 0; i < n; ++i) {
        const TGConnectBrief& b = FEdgeList.GetItem(edges[size_t(i)]);
        incident.push_back({b.Pt1, i});
        if (b.Pt2 != b.Pt1) incident.push_back({b.Pt2, i});
    }
    std::sort(incident.begin(), incident.end());
    const auto firstAt = [&](int p) {
        return size_t(std::lower_bound(incident.begin(), incident.end(), std::pair{p, -1}) -
                      incident.begin());
    };
    std::unordered_map<int, size_t> cursor;
    std::vector<bool> used(size_t(n), false);
    const auto other = [&](int i, int p) {
        const TGConnectBrief& b = FEdgeList.GetItem(edges[size_t(i)]);
        return b.Pt1 == p ? b.Pt2 : b.Pt1;
    };
    const auto nextUnused = [&](int p) {
        auto [at, fresh] = cursor.try_emplace(p, 0);
        if (fresh) at->second = firstAt(p);
        size_t& k = at->second;
        while (k < incident.size() && incident[k].first == p && used[size_t(incident[k].second)])
            ++k;
        return k < incident.size() && incident[k].first == p ? incident[k].second : -1;
    };
    // Stack of (point, edge that reached it); the walk is read off backwards.
    std::vector<std::pair<int, int>> stack{{chain.Pt1, -1}};
    std::vector<int> order;
    while (!stack.empty()) {
        const int p = stack.back().first;
        const int next = nextUnused(p);
        if (next >= 0) {
            used[size_t(next)] = true;
            stack.push_back({other(next, p), next});
        } else {
            if (stack.back().second >= 0) order.push_back(stack.back().second);
            stack.pop_back();
        }
    }
    if (int(order.size()) != n) throw Exception("Error ArrangeConnectLong");
    std::reverse(order.begin(), order.end());
    // The walk must start at Pt1; a walk read backwards from an open chain's
    // far end would not.
    int p = chain.Pt1;
    for (int i : order) {
        const TGConnectBrief& b = FEdgeList.GetItem(edges[size_t(i)]);
        if (b.Pt1 != p && b.Pt2 != p) throw Exception("Error ArrangeConnectLong");
        p = other(i, p);
    }
    chain.edgeList->Clear();
    for (int i : order)
        chain.edgeList->Add(edges[size_t(i)]);
}

namespace {

void AddRing(const std::vector<TGConnectBrief>& ring, const GeoAlgOpGraph::TDPointList& points,
             TContour& result) {
    result.AddMoveTo(points[ring.front().Pt1]);
    for (size_t i = 0; i < ring.size(); ++i) {
        const TGConnectBrief& b = ring[i];
        const bool arc = b.ConnectType == gctArc;
        if (i + 1 < ring.size()) {
            if (arc)
                result.AddArcTo(points[b.Pt2], b.Arc.Convexity);
            else
                result.AddLineTo(points[b.Pt2]);
        } else if (arc) {
            result.AddCloseByArc(b.Arc.Convexity);
        } else {
            result.AddCloseByLine();
        }
    }
}

} // namespace

void AddWalkAsRings(const std::vector<TGConnectBrief>& walk,
                    const GeoAlgOpGraph::TDPointList& points, TContour& result) {
    if (walk.empty()) return;
    std::vector<TGConnectBrief> open;
    std::unordered_map<int, size_t> placeOf{{walk.front().Pt1, 0}};
    for (size_t i = 0; i < walk.size(); ++i) {
        const int next = walk[i].Pt2;
        open.push_back(walk[i]);
        const auto seen = placeOf.find(next);
        if (seen == placeOf.end() && i + 1 < walk.size()) {
            placeOf[next] = open.size();
            continue;
        }
        // Back at a point of the walk (or at the end of a ring closed within
        // the epsilon): the edges since then are a ring.
        const size_t from = seen == placeOf.end() ? 0 : seen->second;
        AddRing(std::vector<TGConnectBrief>(open.begin() + long(from), open.end()), points, result);
        for (size_t k = from; k < open.size(); ++k)
            if (k > from) placeOf.erase(open[k].Pt1);
        open.resize(from);
    }
    // A walk closed within the epsilon at a point it passed before.
    if (!open.empty()) AddRing(open, points, result);
}

// A ring chain's walk, its edges turned to run along it.
void TGUnionGraph::AddRings(const TGConnectLong& chain, TContour& result) const {
    std::vector<TGConnectBrief> walk;
    int p = chain.Pt1;
    for (int i = 0; i < chain.edgeList->Count(); ++i) {
        TGConnectBrief b = FEdgeList.GetItem((*chain.edgeList)[i]);
        if (b.Pt2 == p) ReverseConnectBrief(b);
        if (b.Pt1 != p) throw Exception("Bad Connect long");
        walk.push_back(b);
        p = b.Pt2;
    }
    AddWalkAsRings(walk, FPointList, result);
}

void TGUnionGraph::MakeComplexRes(TContour& result) const {
    result.BeginUpdate();
    for (int c = 0; c < FEdgeChainList.Count(); ++c) {
        const TGConnectLong& ch = FEdgeChainList[c];
        if (ch.Pt1 != ch.Pt2 && FPointList[ch.Pt1].DistanceFrom(FPointList[ch.Pt2]) >= FEpsilon)
            continue; // not a ring
        if (ch.edgeList->Count() > 0) AddRings(ch, result);
    }
    result.EndUpdate();
}

void TGUnionGraph::Run(const TContour& r0, const TContour& r1, TGBoolOperation op, TContour& result,
                       double epsilon, std::vector<std::string>* errorList) {
    TGUnionGraph g(errorList);
    g.AddComplexes(r0, r1, epsilon);
    g.Prepare();
    g.Operation(op);
    result.Clear();
    g.MakeComplexRes(result);
}

// ---- folding many contours ----

TGUnionGraphBig::TGUnionGraphBig(TGBoolOperation op, double epsilon, bool ignoreSingularContours,
                                 std::vector<std::string>* errorList)
    : FErrorList(errorList), FIgnoreSingularContours(ignoreSingularContours), FEpsilon(epsilon),
      operation(op) {}

void TGUnionGraphBig::Clear() {
    contourRes.Clear();
    boolFirst = true;
}

void TGUnionGraphBig::AddContour(const TContour& r) {
    if (FIgnoreSingularContours && IsSingular(r)) return;
    if (boolFirst) {
        contourRes.Assign(&r);
        boolFirst = false;
        return;
    }
    TContour res;
    // Even a failed operation leaves its partial result in place of the old one,
    // unless singular results are ignored.
    const auto keep = [&] {
        if (!(FIgnoreSingularContours && IsSingular(res))) contourRes.Assign(&res);
    };
    try {
        TGUnionGraph g(FErrorList);
        g.AddComplexes(contourRes, r, FEpsilon);
        g.Prepare();
        g.Operation(operation);
        g.MakeComplexRes(res);
    } catch (...) {
        keep();
        throw;
    }
    keep();
}

double EvenOddArea(const TContour& contour) {
    TContourList rings;
    SplitContourToShapes(contour, rings);
    TLongintList nesting;
    GetShapesNesting(rings, nesting);
    double area = 0;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        if (!IsContourClosed(*rings[i])) continue;
        const double ring = std::fabs(rings[i]->GetSimpleSquare());
        area += nesting[int(i)] % 2 ? -ring : ring;
    }
    return area;
}
