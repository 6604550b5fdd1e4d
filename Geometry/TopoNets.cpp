/*
 * Builds the topology net by snapping each added contour's part edges to vertices found through a
 * quadtree within the tolerance. An edge equal to one already present (same end vertices, middles
 * within the tolerance) only gets its per-contour bits updated. A new edge has its crossings with
 * nearby edges collected as split points. Splits are only registered during an update; the
 * outermost EndUpdate sorts each edge's points along it and replaces the edge with a chain of
 * sub-edges that carry its bits and tag, merging into equal edges already there. Removed edges
 * leave null slots until CompactEdges closes them and renumbers every FIndex.
 */
#include "Geometry/TopoNets.h"

#include "Geometry/Geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

constexpr std::size_t kVertexNodeCapacity = 64;
constexpr std::size_t kEdgeNodeCapacity = 32;
// The edges of a part are taken at this tolerance, whatever the net's.
constexpr double kPartEdgeTolerance = 1e-8;

// A square of half side `margin` around p. Vertices are stored as tolerance-sized squares, and
// FindVertex queries with twice the tolerance so that any stored square near enough overlaps the
// query.
TDRect PointBox(const TDPoint& p, double margin) {
    return DRect(p.x - margin, p.y - margin, p.x + margin, p.y + margin);
}

// A per-coordinate (square) test, not a distance: at t = 1 the points (0, 0) and (1, 1) count as
// equal although they are about 1.41 apart.
bool EqualWithin(const TDPoint& a, const TDPoint& b, double t) {
    return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t;
}

// The items of the nodes that may hold one meeting the rectangle, in tree
// order; callers test each.
std::vector<void*> Candidates(const TQTree& tree, const TDRect& rect) {
    TQTreeNodeList nodes;
    tree.QueryCandidates(rect, nodes);
    std::vector<void*> items;
    for (const TQTreeNode* node : nodes)
        items.insert(items.end(), node->Items().begin(), node->Items().end());
    return items;
}

} // namespace

// If both ends are one vertex this returns that vertex; if `from` is neither end, it returns
// Vertex1.
TTopoVertex& OtherEndOf(const TTopoEdge& edge, const TTopoVertex& from) {
    return &edge.Vertex1() == &from ? edge.Vertex2() : edge.Vertex1();
}

// atan2 gives (-pi, pi], so negative angles are moved up by 2 pi: (0, -1) gives -pi/2, returned as
// 3 pi/2.
double DirectionAngle(double dx, double dy) {
    const double a = std::atan2(dy, dx);
    return a < 0 ? a + 2 * std::numbers::pi : a;
}

double EdgeDirectionAt(const TTopoEdge& edge, const TTopoVertex& at) {
    // An edge is drawn as an arc beyond these.
    constexpr double kArcConvexity = 1e-10;
    constexpr double kArcDegenerate = 1e-8;
    // At the first end the start tangent is used as is. At the second end the end tangent is
    // reversed, because the edge leaves that vertex running backwards. Near-zero convexity, a
    // degenerate edge or a frame that will not initialise all fall back to the chord's direction.
    const bool fromFirst = &edge.Vertex1() == &at;
    TArcFrame frame;
    if (std::fabs(edge.Convexity()) > kArcConvexity &&
        !IsDegenerateEdge(edge.Geometry(), kArcDegenerate) &&
        frame.Init(edge.Vertex1().Point, edge.Vertex2().Point, edge.Convexity())) {
        const TDPoint t = fromFirst ? frame.StartTangent() : frame.EndTangent();
        return fromFirst ? DirectionAngle(t.x, t.y) : DirectionAngle(-t.x, -t.y);
    }
    const TDPoint& to = OtherEndOf(edge, at).Point;
    return DirectionAngle(to.x - at.Point.x, to.y - at.Point.y);
}

// ---- Records --------------------------------------------------------------

std::uint8_t TContourBits::Get(std::int32_t contour) const {
    // FEntries is kept sorted by contour, and {contour, 0} sorts first among pairs with that
    // contour, so lower_bound lands on its entry if there is one. An absent contour reads as 0,
    // that is no bits.
    const auto found = std::lower_bound(FEntries.begin(), FEntries.end(),
                                        std::pair<std::int32_t, std::uint8_t>{contour, 0});
    return found != FEntries.end() && found->first == contour ? found->second : 0;
}

void TContourBits::Set(std::int32_t contour, std::uint8_t bits) {
    // A new contour is inserted at its lower_bound position, which keeps the sort. Setting 0 keeps
    // the entry rather than removing it.
    const auto found = std::lower_bound(FEntries.begin(), FEntries.end(),
                                        std::pair<std::int32_t, std::uint8_t>{contour, 0});
    if (found != FEntries.end() && found->first == contour)
        found->second = bits;
    else
        FEntries.insert(found, {contour, bits});
}

bool TTopoVertex::InContour(std::int32_t contour) const {
    return std::binary_search(Contours.begin(), Contours.end(), contour);
}

void TTopoVertex::AddContour(std::int32_t contour) {
    // Insertion at the lower_bound keeps Contours ascending for InContour's binary search; a
    // contour already present is not added twice.
    const auto at = std::lower_bound(Contours.begin(), Contours.end(), contour);
    if (at == Contours.end() || *at != contour) Contours.insert(at, contour);
}

// The bounds are computed once here from the ends' points. A loop edge is registered once in its
// single vertex's list.
TTopoEdge::TTopoEdge(TTopoVertex& v1, TTopoVertex& v2, double convexity)
    : FVertex1(&v1), FVertex2(&v2), FConvexity(convexity), FBounds(EdgeBounds(Geometry())) {
    v1.Edges.push_back(this);
    if (&v2 != &v1) v2.Edges.push_back(this);
}

bool TTopoEdge::Straight() const {
    return IsStraightEdge(Geometry());
}

TDPoint TTopoEdge::Middle() const {
    TArcFrame frame;
    // Straight edges, and arcs whose frame fails, use the chord's middle. Otherwise the apex lies
    // HalfChord times |Convexity| off the chord's middle: a half circle on a chord of length 2 has
    // convexity 1 and its middle 1 off the chord.
    if (Straight() || !frame.Init(FVertex1->Point, FVertex2->Point, FConvexity))
        return DPoint((FVertex1->Point.x + FVertex2->Point.x) / 2,
                      (FVertex1->Point.y + FVertex2->Point.y) / 2);
    return frame.ToGlobal(DPoint(0, -frame.HalfChord() * frame.Convexity()));
}

void TTopoEdge::Detach() {
    // std::erase removes every occurrence, so a loop edge, listed once, is also cleared when its
    // vertex is visited a second time.
    for (TTopoVertex* v : {FVertex1, FVertex2})
        std::erase(v->Edges, this);
}

// ---- The net ----------------------------------------------------------------

TTopoNet::TTopoNet(TProgress& progress, double tolerance, std::uint32_t flags)
    : FProgress(progress), FTolerance(std::max(tolerance, kMinTolerance)), FFlags(flags),
      FVertexTree(
          [this](const void* v) {
              // The lambda reads FTolerance through `this`; Clear empties the tree before changing
              // the tolerance, so every stored box has the same size.
              return PointBox(static_cast<const TTopoVertex*>(v)->Point, FTolerance);
          },
          kVertexNodeCapacity),
      FEdgeTree([](const void* e) { return static_cast<const TTopoEdge*>(e)->Bounds(); },
                kEdgeNodeCapacity) {}

TTopoNet::~TTopoNet() = default;

// The trees go first because they hold raw pointers to the edges and vertices destroyed next.
// Contour numbering restarts at 0; the flags and the update nesting count are left as they are.
void TTopoNet::Clear(double tolerance) {
    FVertexTree.Clear();
    FEdgeTree.Clear();
    FEdges.clear();
    FVertices.clear();
    FContourCount = 0;
    FContourBounds.clear();
    FSplitPoints.clear();
    FSplitIndex.clear();
    FTolerance = std::max(tolerance, kMinTolerance);
}

void TTopoNet::BeginUpdate() {
    // Only the outermost BeginUpdate resets the pending splits and starts a progress stage; nested
    // calls only count.
    if (FUpdateCount++ > 0) return;
    FSplitPoints.clear();
    FSplitIndex.clear();
    FProgress.Start("Добавление контура в топосеть", 0);
}

void TTopoNet::EndUpdate() {
    // An unmatched EndUpdate throws. Only the outermost one finishes the progress stage and then
    // applies every collected split, so splits made in nested updates wait until that point.
    if (FUpdateCount <= 0) throw std::logic_error("Assertion failure (TopoNets, EndUpdate)");
    if (--FUpdateCount > 0) return;
    FProgress.Finish();
    ApplySplits();
}

void TTopoNet::AddContour(const Contours::TContour& contour) {
    BeginUpdate();
    try {
        // The number is taken before anything can throw. A contour that fails partway still uses
        // up its number and its bounds entry, and the catch closes the update, so the nesting
        // stays balanced and the splits registered so far are applied.
        const std::int32_t k = FContourCount++;
        FProgress.Step();
        TDRect bounds;
        contour.GetBounds(bounds);
        FContourBounds.push_back(bounds);
        for (std::size_t p = 0; p < contour.PartCount(); ++p) {
            const Contours::TContourPart& part = contour.Parts(p);
            // Closed parts are taken only with tfClosedParts and open ones only with tfOpenParts.
            // Their edges are read at kPartEdgeTolerance, whatever the net's tolerance.
            if (!(FFlags & (part.Closed ? tfClosedParts : tfOpenParts))) continue;
            for (const TDEdge& edge : part.Edges(kPartEdgeTolerance))
                AddEdge(k, part.Closed, edge);
        }
        if (FFlags & tfAddPoints) AddPointVertices(k, contour);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TTopoVertex* TTopoNet::FindVertex(const TDPoint& point) const {
    TQTreeNodeList nodes;
    // Stored boxes are already one tolerance wide, so a query box of twice the tolerance reaches
    // every vertex within the tolerance per coordinate. The nodes are walked in reverse and the
    // first match wins, so among several close vertices the tree's order decides, not the
    // distance.
    FVertexTree.QueryCandidates(PointBox(point, 2 * FTolerance), nodes);
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
        for (void* item : (*node)->Items())
            if (auto* v = static_cast<TTopoVertex*>(item); EqualWithin(v->Point, point, FTolerance))
                return v;
    return nullptr;
}

TTopoVertex& TTopoNet::FindOrAddVertex(const TDPoint& point) {
    // A vertex is created only when none lies within the tolerance, so at tolerance 1e-4 two
    // points 5e-5 apart share one vertex, which keeps the coordinates of the first.
    if (TTopoVertex* found = FindVertex(point)) return *found;
    TTopoVertex& added = *FVertices.emplace_back(std::make_unique<TTopoVertex>(point));
    FVertexTree.Add(&added);
    return added;
}

TTopoEdge* TTopoNet::FindEdge(const TDEdge& edge) const {
    const TTopoVertex* v1 = FindVertex(edge.P1);
    const TTopoVertex* v2 = FindVertex(edge.P2);
    if (!v1 || !v2) return nullptr;
    TArcFrame frame;
    // The middle is worked out the same way as in TTopoEdge::Middle. That keeps a straight edge
    // and an arc between the same vertices apart, and also two arcs bulging to opposite sides.
    // Direction does not matter: a reversed arc flips its convexity's sign and keeps the same
    // middle.
    const bool straight = IsStraightEdge(edge) || !frame.Init(edge.P1, edge.P2, edge.C);
    const TDPoint middle =
        straight ? DPoint((edge.P1.x + edge.P2.x) / 2, (edge.P1.y + edge.P2.y) / 2)
                 : frame.ToGlobal(DPoint(0, -frame.HalfChord() * frame.Convexity()));
    for (TTopoEdge* e : v1->Edges) {
        const TTopoVertex* other = &e->Vertex1() == v1 ? &e->Vertex2() : &e->Vertex1();
        if (other == v2 && EqualWithin(e->Middle(), middle, FTolerance)) return e;
    }
    return nullptr;
}

void TTopoNet::RemoveEdge(TTopoEdge& edge) {
    DropEdge(edge);
    // Inside an update the gaps are closed once, at its end.
    if (FUpdateCount == 0) CompactEdges();
}

void TTopoNet::DropEdge(TTopoEdge& edge) {
    // An edge whose slot is already empty, or that is not in this list, is ignored. Otherwise
    // reset destroys the edge, so any reference to it dangles afterwards.
    if (edge.FIndex >= FEdges.size() || FEdges[edge.FIndex].get() != &edge) return;
    FEdgeTree.Remove(&edge);
    edge.Detach();
    FEdges[edge.FIndex].reset();
}

TTopoEdge& TTopoNet::NewEdge(TTopoVertex& v1, TTopoVertex& v2, double convexity) {
    TTopoEdge& edge = *FEdges.emplace_back(std::make_unique<TTopoEdge>(v1, v2, convexity));
    edge.FIndex = FEdges.size() - 1;
    FEdgeTree.Add(&edge);
    return edge;
}

void TTopoNet::AddEdge(std::int32_t contour, bool closed, const TDEdge& edge) {
    // An equal edge is only marked again and gets no new splits, because its crossings were
    // registered when it was first added.
    if (TTopoEdge* found = FindEdge(edge)) {
        Mark(*found, contour, closed);
        return;
    }
    TTopoVertex& v1 = FindOrAddVertex(edge.P1);
    TTopoVertex& v2 = FindOrAddVertex(edge.P2);
    // An edge shorter than the tolerance has no length in the net: its ends
    // are one vertex, which still belongs to the contour.
    if (&v1 == &v2) {
        v1.AddContour(contour);
        return;
    }
    TTopoEdge& added = NewEdge(v1, v2, edge.C);
    // Marking comes before splitting so that the sub-edges SplitEdge makes copy this contour's
    // bits.
    Mark(added, contour, closed);
    SplitByIntersections(added);
}

void TTopoNet::Mark(TTopoEdge& edge, std::int32_t contour, bool closed) {
    // Negative contour numbers leave the edge and its ends untouched. On the first pass the parity
    // is cleared; each later pass of a closed part flips it, so after 1, 2 and 3 closed passes the
    // parity is 0, 1 and 0. Open passes never flip it. The side bits only accumulate.
    if (contour < 0) return;
    edge.Vertex1().AddContour(contour);
    edge.Vertex2().AddContour(contour);
    std::uint8_t bits = edge.Bits.Get(contour);
    if (!(bits & tbContour))
        bits = std::uint8_t((bits | tbContour) & ~tbParity);
    else if (closed)
        bits ^= tbParity;
    bits |= closed ? tbAreaSide : tbLineSide;
    edge.Bits.Set(contour, bits);
}

void TTopoNet::RegisterSplit(TTopoEdge& edge, TTopoVertex& at) {
    // A split at an end vertex would make an empty piece, so it is skipped. FSplitIndex gathers
    // all points of one edge into a single entry; duplicates are allowed here and removed in
    // ApplySplits.
    if (&at == &edge.Vertex1() || &at == &edge.Vertex2()) return;
    auto [found, added] = FSplitIndex.try_emplace(&edge, FSplitPoints.size());
    if (added) FSplitPoints.emplace_back(&edge, std::vector<TTopoVertex*>{});
    FSplitPoints[found->second].second.push_back(&at);
}

void TTopoNet::SplitByIntersections(TTopoEdge& added) {
    const TDEdge n = added.Geometry();
    std::vector<TTopoVertex*> onAdded;
    std::vector<TTopoEdge*> others;
    // Quadtree candidates are filtered by an actual bounds overlap with the new edge.
    for (void* item : Candidates(FEdgeTree, added.Bounds()))
        if (auto* e = static_cast<TTopoEdge*>(item);
            e != &added && DRectIntersectedWith(e->Bounds(), added.Bounds()))
            others.push_back(e);
    for (TTopoEdge* other : others) {
        const TDEdge e = other->Geometry();
        // The neighbour comes first and the new edge second, matching the order of the PointOnEdge
        // checks below.
        const TEdgeIntersection meet = IntersectEdges(e, n, FTolerance);
        std::vector<std::pair<TDPoint, bool>> points; // a point, and whether it must lie on both
        switch (meet.Kind) {
        case TIntersectionKind::ikNone: break;
        case TIntersectionKind::ikPoint:
        case TIntersectionKind::ikTangency: points = {{meet.P1, true}}; break;
        case TIntersectionKind::ikTwoPoints: points = {{meet.P1, true}, {meet.P2, true}}; break;
        case TIntersectionKind::ikArcOverlap:
        case TIntersectionKind::ikSegmentOverlap:
            points = {{meet.O1.P1, false}, {meet.O1.P2, false}};
            break;
        case TIntersectionKind::ikTwoArcOverlaps:
            points = {{meet.O1.P1, false}, {meet.O1.P2, false}, {meet.O2.P1, false}, {meet.O2.P2, false}};
            break;
        case TIntersectionKind::ikArcOverlapAndPoint:
            points = {{meet.O1.P1, false}, {meet.O1.P2, false}, {meet.P1, false}};
            break;
        }
        for (const auto& [point, onBoth] : points) {
            // For a point meeting, an existing vertex near the point is used only if it lies on
            // both edges within the tolerance; otherwise the point is dropped. Ends of overlaps
            // use whatever vertex is found, and a new vertex is made only when none is near.
            TTopoVertex* v = FindVertex(point);
            if (v && onBoth &&
                !(PointOnEdge(e, v->Point, FTolerance) && PointOnEdge(n, v->Point, FTolerance)))
                continue;
            if (!v) v = &FindOrAddVertex(point);
            RegisterSplit(*other, *v);
            onAdded.push_back(v);
        }
    }
    if (FFlags & tfAddPoints)
        for (void* item : Candidates(FVertexTree, added.Bounds()))
            if (auto* v = static_cast<TTopoVertex*>(item);
                v->Edges.empty() && PointOnEdge(n, v->Point, FTolerance))
                onAdded.push_back(v);
    for (TTopoVertex* v : onAdded)
        RegisterSplit(added, *v);
}

void TTopoNet::AddPointVertices(std::int32_t contour, const Contours::TContour& points) {
    for (std::size_t p = 0; p < points.PartCount(); ++p)
        for (std::size_t i = 0; i < points.Parts(p).Count(); ++i) {
            const TDPoint point = points.Parts(p).Point(i);
            const bool existed = FindVertex(point) != nullptr;
            TTopoVertex& v = FindOrAddVertex(point);
            v.AddContour(contour);
            if (existed) continue;
            // Only a point that made a new vertex splits an edge, and only the first candidate
            // edge it lies on is split.
            for (void* item : Candidates(FEdgeTree, PointBox(point, FTolerance)))
                if (auto* e = static_cast<TTopoEdge*>(item);
                    PointOnEdge(e->Geometry(), point, FTolerance)) {
                    RegisterSplit(*e, v);
                    break;
                }
        }
}

void TTopoNet::ApplySplits() {
    // Splitting may merge sub-edges into edges still to be split: the list
    // is taken whole first, and edges already gone are passed over.
    auto splits = std::move(FSplitPoints);
    FSplitPoints.clear();
    FSplitIndex.clear();
    for (auto& [edge, at] : splits) {
        // Sorting by address only groups duplicates for unique. SplitEdge orders the vertices
        // along the edge itself.
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        SplitEdge(*edge, std::move(at));
    }
    CompactEdges();
}

void TTopoNet::SplitEdge(TTopoEdge& edge, std::vector<TTopoVertex*> at) {
    TArcFrame frame;
    const bool arc = !edge.Straight() &&
                     frame.Init(edge.Vertex1().Point, edge.Vertex2().Point, edge.Convexity());
    const TDPoint p1 = edge.Vertex1().Point, p2 = edge.Vertex2().Point;
    // Straight pieces are ordered by the coordinate that changes most, signed so that it grows
    // from the first end. For an edge from (10, 0) to (0, 1), direction is -1, so x = 7 gives -7
    // and x = 3 gives -3, and 7 comes first.
    const bool alongX = std::fabs(p2.x - p1.x) > std::fabs(p2.y - p1.y);
    const double direction = (alongX ? p2.x - p1.x : p2.y - p1.y) >= 0 ? 1 : -1;
    // Where a vertex lies along the edge from its first end: the parameter on
    // the arc (increasing towards the second end), or the major coordinate.
    const auto along = [&](const TTopoVertex* v) {
        if (arc) return frame.ParamOf(frame.ToLocal(v->Point));
        return direction * (alongX ? v->Point.x : v->Point.y);
    };
    std::sort(at.begin(), at.end(),
              [&](const TTopoVertex* a, const TTopoVertex* b) { return along(a) < along(b); });
    std::vector<TTopoVertex*> chain{&edge.Vertex1()};
    chain.insert(chain.end(), at.begin(), at.end());
    chain.push_back(&edge.Vertex2());
    // Each split vertex joins every contour the edge belongs to.
    for (TTopoVertex* v : at)
        for (const auto& [contour, bits] : edge.Bits.Entries())
            if (bits & tbContour) v->AddContour(contour);
    // The bits and tag are copied before DropEdge destroys the edge.
    const TContourBits bits = edge.Bits;
    const std::int32_t tag = edge.Tag;
    DropEdge(edge);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        TTopoVertex& a = *chain[i];
        TTopoVertex& b = *chain[i + 1];
        // Two equal neighbours in the chain would make a zero-length piece, so they are skipped.
        if (&a == &b) continue;
        const double c = arc ? frame.SubConvexity(along(&a), along(&b)) : 0;
        TTopoEdge* piece = FindEdge(DEdge(a.Point, b.Point, c));
        if (piece) {
            // A piece already in the net keeps its own record. A contour new to it takes the split
            // edge's bits, and a closed pass on a contour it already has flips its parity, as Mark
            // does for a repeated pass. The split edge's tag replaces the piece's tag either way.
            for (const auto& [contour, own] : bits.Entries()) {
                const std::uint8_t there = piece->Bits.Get(contour);
                if (!(there & tbContour))
                    piece->Bits.Set(contour, own);
                else if (own & tbAreaSide)
                    piece->Bits.Set(contour, there ^ tbParity);
            }
        } else {
            piece = &NewEdge(a, b, c);
            piece->Bits = bits;
        }
        piece->Tag = tag;
    }
}

void TTopoNet::CompactEdges() {
    // Order is kept, and FIndex is reset so that it matches each edge's slot again.
    std::erase_if(FEdges, [](const std::unique_ptr<TTopoEdge>& e) { return !e; });
    for (std::size_t i = 0; i < FEdges.size(); ++i)
        FEdges[i]->FIndex = i;
}

std::vector<std::int32_t> TTopoNet::SaveTags() const {
    // Vertices come first, then edges, in list order, so the list holds only while neither list
    // changes.
    std::vector<std::int32_t> tags;
    for (const auto& v : FVertices)
        tags.push_back(v->Tag);
    for (const auto& e : FEdges)
        tags.push_back(e->Tag);
    return tags;
}

void TTopoNet::LoadTags(const std::vector<std::int32_t>& tags) {
    // A list shorter than the net leaves the remaining tags as they were; extra entries are
    // ignored.
    std::size_t i = 0;
    for (const auto& v : FVertices)
        v->Tag = i < tags.size() ? tags[i++] : v->Tag;
    for (const auto& e : FEdges)
        e->Tag = i < tags.size() ? tags[i++] : e->Tag;
}
