#include "Addons/Trace/UnionArrangement.h"

#include "Platform/Exceptions.h"
#include "TmLib/GeomCmd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Smallest side under which a contour has no area to speak of.
constexpr double kSingularSize = 1e-8;
// Above this many points a contour answers point tests through strips.
constexpr int kStripedPoints = 500;
// Rounds of splitting at crossings and at near vertices; one settles all but
// arcs bent through a near vertex into a new crossing.
constexpr int kSnapRounds = 4;

uint64_t EndsKey(int a, int b) {
    if (a > b) std::swap(a, b);
    return uint64_t(uint32_t(a)) << 32 | uint32_t(b);
}

// The bulge of an edge off its chord, signed as the edge runs.
double Sagitta(const TGConnectBrief& e, double halfChord) {
    return e.ConnectType == gctArc ? halfChord * e.Arc.Convexity : 0.0;
}

// The distance of p from the edge where p lies beside it (its foot on the
// edge), else infinity.
double DistanceToEdge(const TGConnectFull& e, const TDPoint& p) {
    TArcFrame arc;
    if (e.ConnectType == gctArc && arc.Init(e.Pt1, e.Pt2, e.Arc.Convexity)) {
        const TDPoint q = arc.ToLocal(p);
        return arc.InSweep(q, 0) ? std::fabs(arc.RadialOffset(q))
                                 : std::numeric_limits<double>::infinity();
    }
    const double dx = e.Pt2.x - e.Pt1.x, dy = e.Pt2.y - e.Pt1.y;
    const double t = ((p.x - e.Pt1.x) * dx + (p.y - e.Pt1.y) * dy) / (dx * dx + dy * dy);
    if (!(t > 0 && t < 1)) return std::numeric_limits<double>::infinity();
    return std::fabs((p.x - e.Pt1.x) * dy - (p.y - e.Pt1.y) * dx) / std::sqrt(dx * dx + dy * dy);
}

} // namespace

TGConnectFull TUnionArrangement::Full(const TGConnectBrief& edge) const {
    TGConnectFull f;
    f.Pt1 = FPoints[edge.Pt1];
    f.Pt2 = FPoints[edge.Pt2];
    f.ConnectType = edge.ConnectType;
    f.Arc = edge.Arc;
    return f;
}

void TUnionArrangement::Unite(const std::vector<const TContour*>& contours,
                              const std::vector<const TContour*>& unions, TContour& result) {
    result.Clear();
    FContours.clear();
    FContourBounds.clear();
    FOriented.clear();
    for (const auto* list : {&contours, &unions})
        for (const TContour* c : *list) {
            TDRect b;
            if (!c->GetBounds(b) || b.DX() < kSingularSize || b.DY() < kSingularSize) continue;
            FContours.push_back(c);
            FContourBounds.push_back(b);
            FOriented.push_back(list == &unions);
        }
    if (FContours.empty()) return;
    AddContours();
    // Splitting at near vertices bends arcs a little through them, which may
    // make new crossings; a few rounds settle it.
    size_t tested = 0;
    for (int round = 0; round < kSnapRounds; ++round) {
        SplitCrossings(tested);
        tested = FEdges.size();
        if (!SplitAtNearVertices()) break;
    }
    WalkRings(KeptEdges(), result);
}

void TUnionArrangement::AddContours() {
    TDRect all = FContourBounds.front(), smallest = all;
    int points = 0;
    for (size_t i = 0; i < FContours.size(); ++i) {
        const TDRect& b = FContourBounds[i];
        DRectUnionWith(all, b);
        if (std::min(b.DX(), b.DY()) < std::min(smallest.DX(), smallest.DY())) smallest = b;
        points += FContours[i]->GetPointCount();
    }
    dMinZone = MinZoneOfBounds({all, smallest});
    // Points within the epsilon are one: pieces computed apart meet there.
    FPoints.Clear(all, points, std::max(FEpsilon, dMinZone));
    FEdges.clear();
    FOwners.clear();
    FEdgeBounds.clear();
    FAlive.clear();
    FByEnds.clear();
    FEdgeGrid.Clear(all, points);
    FContourGrid.Clear(all, int(FContours.size()));
    FLargeContours.clear();
    for (size_t i = 0; i < FContours.size(); ++i) {
        FContourGrid.Add(int(i), FContourBounds[i]);
        std::unique_ptr<TComplexPartList> strips;
        if (FContours[i]->GetPointCount() >= kStripedPoints) {
            strips = std::make_unique<TComplexPartList>();
            strips->Assign(*FContours[i]);
        }
        FLargeContours.push_back(std::move(strips));
        AddBoundary(int(i));
    }
}

// Each closed ring of the contour, its inside on the left of every edge
// whether the ring runs round its inside or round a hole. A union's rings
// already run so; nesting them again would test points that its rings
// touching at a vertex may share.
void TUnionArrangement::AddBoundary(int contour) {
    TContourList shapes;
    SplitContourToShapes(*FContours[size_t(contour)], shapes);
    const bool oriented = FOriented[size_t(contour)];
    TLongintList nesting;
    if (!oriented) GetShapesNesting(shapes, nesting);
    for (size_t s = 0; s < shapes.size(); ++s) {
        const TContour& shape = *shapes[s];
        if (!IsContourClosed(shape)) continue; // an open part bounds nothing
        const bool hole =
            !oriented && ((nesting[int(s)] % 2) != 0) != IsComplexClockwise(shape);
        TContourEdgeEnum en;
        en.Init(&shape);
        while (en.Next()) {
            TGConnectBrief b;
            b.Pt1 = FPoints.Place(en.Edge.P1);
            b.Pt2 = FPoints.Place(en.Edge.P2);
            if (b.Pt1 == b.Pt2) continue; // shorter than the zone
            const bool arc = en.Edge.IsArc() && std::fabs(en.Edge.C) >= kMinZone;
            b.ConnectType = arc ? gctArc : gctLine;
            b.Arc.Convexity = arc ? en.Edge.C : 0;
            AddEdge(b, {TOwner{contour, int(s), !hole}});
        }
    }
}

// A live edge between the same points that never parts from this one by the
// epsilon, or -1; `reversed` when it runs the other way.
int TUnionArrangement::SameEdge(const TGConnectBrief& edge, bool& reversed) const {
    const auto at = FByEnds.find(EndsKey(edge.Pt1, edge.Pt2));
    if (at == FByEnds.end()) return -1;
    const double halfChord = FPoints[edge.Pt1].DistanceFrom(FPoints[edge.Pt2]) / 2;
    const double tolerance = std::max(FEpsilon, dMinZone);
    for (int i : at->second) {
        const TGConnectBrief& e = FEdges[size_t(i)];
        reversed = e.Pt1 != edge.Pt1;
        const double mine = Sagitta(edge, halfChord);
        const double its = reversed ? -Sagitta(e, halfChord) : Sagitta(e, halfChord);
        if (std::fabs(mine - its) < tolerance) return i;
    }
    return -1;
}

void TUnionArrangement::AddEdge(const TGConnectBrief& edge, std::vector<TOwner> owners) {
    bool reversed = false;
    const int known = SameEdge(edge, reversed);
    if (known >= 0) {
        for (TOwner o : owners)
            FOwners[size_t(known)].push_back({o.contour, o.ring, o.onLeft != reversed});
        return;
    }
    const int index = int(FEdges.size());
    FEdges.push_back(edge);
    FOwners.push_back(std::move(owners));
    FEdgeBounds.push_back(GetBoundsOfConnectFull(Full(edge)));
    FAlive.push_back(true);
    FEdgeGrid.Add(index, FEdgeBounds.back());
    FByEnds[EndsKey(edge.Pt1, edge.Pt2)].push_back(index);
}

void TUnionArrangement::Retire(int edge) {
    FAlive[size_t(edge)] = false;
    FEdgeGrid.Remove(edge);
    const TGConnectBrief& e = FEdges[size_t(edge)];
    std::erase(FByEnds[EndsKey(e.Pt1, e.Pt2)], edge);
}

// Every edge from `from` on is tested against every edge alive when its turn
// comes, and halves go to the end of the list, so each pair that can cross is
// tested.
void TUnionArrangement::SplitCrossings(size_t from) {
    for (size_t i = from; i < FEdges.size(); ++i)
        while (FAlive[i] && SplitAtFirstCrossing(int(i))) {
        }
}

bool TUnionArrangement::SplitAtFirstCrossing(int e0) {
    TDRect grown = FEdgeBounds[size_t(e0)];
    grown.Inflate(dMinZone, dMinZone);
    std::vector<int> near;
    FEdgeGrid.Find(grown, near);
    const std::vector<TOwner>& mine = FOwners[size_t(e0)];
    // A ring does not cross itself; a contour's rings may touch each other.
    std::erase_if(near, [&](int e) {
        const std::vector<TOwner>& its = FOwners[size_t(e)];
        return e == e0 || !FAlive[size_t(e)] ||
               (mine.size() == 1 && its.size() == 1 && mine[0].contour == its[0].contour &&
                mine[0].ring == its[0].ring);
    });
    std::sort(near.begin(), near.end());
    for (int e1 : near) {
        TDPoint p;
        if (!IntersectConnects(Full(FEdges[size_t(e0)]), Full(FEdges[size_t(e1)]), p)) continue;
        const TDPoint at =
            CrossingPoint(FEdges[size_t(e0)], FEdges[size_t(e1)], p, FPoints, FEpsilon);
        const bool split0 = SplitEdge(e0, at);
        const bool split1 = SplitEdge(e1, at);
        if (split0 || split1) return true;
    }
    return false;
}

bool TUnionArrangement::SplitEdge(int edge, const TDPoint& p) {
    const TGConnectBrief whole = FEdges[size_t(edge)];
    TGConnectBrief halves[2];
    if (!SplitBrief(whole, Full(whole), p, FEpsilon, FPoints, halves)) return false;
    const std::vector<TOwner> owners = FOwners[size_t(edge)];
    Retire(edge);
    for (const TGConnectBrief& b : halves)
        AddEdge(b, owners);
    return true;
}

// A vertex within the epsilon of an edge it is no end of becomes a vertex of
// that edge: where boundaries touch (a side tangent to a disc at the disc's
// corner) the computed crossing may land beside the vertex, and the boundary
// would not pass through it. True when an edge was split.
bool TUnionArrangement::SplitAtNearVertices() {
    bool split = false;
    std::vector<int> near;
    for (int v = 0; v < FPoints.Count(); ++v) {
        const TDPoint p = FPoints[v];
        near.clear();
        FEdgeGrid.Find(DRect(p.x - FEpsilon, p.y - FEpsilon, p.x + FEpsilon, p.y + FEpsilon), near);
        for (int e : near) {
            const TGConnectBrief& b = FEdges[size_t(e)];
            if (!FAlive[size_t(e)] || b.Pt1 == v || b.Pt2 == v) continue;
            if (DistanceToEdge(Full(b), p) < FEpsilon && SplitEdge(e, p)) split = true;
        }
    }
    return split;
}

// Whether a contour that does not own the edge holds its middle: then the
// union lies on both sides of it. A border counts as inside.
bool TUnionArrangement::CoveredElsewhere(int edge) const {
    const TDPoint m = GetAnyOfConnectFull(Full(FEdges[size_t(edge)]));
    std::vector<int> near;
    FContourGrid.Find(DRect(m.x, m.y, m.x, m.y), near);
    for (int c : near) {
        const std::vector<TOwner>& owners = FOwners[size_t(edge)];
        if (std::any_of(owners.begin(), owners.end(),
                        [&](const TOwner& o) { return o.contour == c; }))
            continue;
        const bool inside = FLargeContours[size_t(c)]
                                ? FLargeContours[size_t(c)]->ContainsPoint(m)
                                : FContours[size_t(c)]->ContainsPoint(m) != prNone;
        if (inside) return true;
    }
    return false;
}

// The edges with the union on one side only, turned so that it lies on
// their left.
std::vector<TGConnectBrief> TUnionArrangement::KeptEdges() const {
    std::vector<TGConnectBrief> kept;
    for (size_t i = 0; i < FEdges.size(); ++i) {
        if (!FAlive[i]) continue;
        bool left = false, right = false;
        for (const TOwner& o : FOwners[i])
            (o.onLeft ? left : right) = true;
        if (left == right || CoveredElsewhere(int(i))) continue;
        TGConnectBrief b = FEdges[i];
        if (right) ReverseConnectBrief(b);
        kept.push_back(b);
    }
    return kept;
}

namespace {

// An edge's end as seen from its point: the direction it leaves in and how
// it bends, positive to the left.
struct TEdgeEnd {
    double angle;
    double curvature;
    int edge;
    bool leaves;
};

TEdgeEnd EndOf(const TGConnectFull& f, int edge, bool leaves) {
    double curvature = 0;
    if (f.ConnectType == gctArc) {
        const double halfChord = f.Pt1.DistanceFrom(f.Pt2) / 2, c = f.Arc.Convexity;
        curvature = 2 * c / (halfChord * (1 + c * c)) * (leaves ? 1 : -1);
    }
    return {LeavingAngle(f, leaves), curvature, edge, leaves};
}

// Counter-clockwise order round the point. Edges that leave in one direction
// within the angle's rounding (a side tangent to a disc) are told apart by
// how they bend: the one bending left comes after.
bool CounterClockwise(const TEdgeEnd& a, const TEdgeEnd& b) {
    constexpr double kSameDirection = 1e-9;
    if (std::fabs(a.angle - b.angle) > kSameDirection) return a.angle < b.angle;
    return a.curvature < b.curvature;
}

} // namespace

// From each edge the walk goes on along the edge that leaves its end next
// clockwise from the way back: the union's side of the arrival turns into
// the union's side of the departure. Each leaving edge follows one arrival.
void TUnionArrangement::WalkRings(const std::vector<TGConnectBrief>& kept,
                                  TContour& result) const {
    std::unordered_map<int, std::vector<TEdgeEnd>> around;
    for (size_t i = 0; i < kept.size(); ++i) {
        const TGConnectFull f = Full(kept[i]);
        around[kept[i].Pt1].push_back(EndOf(f, int(i), true));
        around[kept[i].Pt2].push_back(EndOf(f, int(i), false));
    }
    std::vector<int> next(kept.size(), -1);
    for (auto& [point, ends] : around) {
        std::sort(ends.begin(), ends.end(), CounterClockwise);
        const size_t n = ends.size();
        std::vector<bool> taken(n, false);
        for (size_t i = 0; i < n; ++i) {
            if (ends[i].leaves) continue;
            for (size_t k = 1; k < n; ++k) {
                const size_t j = (i + n - k) % n;
                if (!ends[j].leaves || taken[j]) continue;
                taken[j] = true;
                next[size_t(ends[i].edge)] = ends[j].edge;
                break;
            }
        }
    }
    std::vector<bool> used(kept.size(), false);
    result.BeginUpdate();
    for (size_t first = 0; first < kept.size(); ++first) {
        if (used[first]) continue;
        std::vector<TGConnectBrief> walk;
        for (int e = int(first); !used[size_t(e)]; e = next[size_t(e)]) {
            used[size_t(e)] = true;
            walk.push_back(kept[size_t(e)]);
            if (next[size_t(e)] < 0) throw Exception("TUnionArrangement: a boundary does not close");
        }
        if (walk.back().Pt2 != walk.front().Pt1)
            throw Exception("TUnionArrangement: a boundary does not close");
        AddWalkAsRings(walk, FPoints, result);
    }
    result.EndUpdate();
}
