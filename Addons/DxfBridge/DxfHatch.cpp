#include "Addons/DxfBridge/DxfHatch.h"

#include "TmLib/Complex.h"
#include "TmLib/GeomCmd.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <unordered_map>

namespace {

// Edge types (group 72 of an edge path).
enum TEdgeType : int32_t { etLine = 1, etArc = 2, etEllipse = 3, etSpline = 4 };

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// The groups of one HATCH in order, from a place on.
class TCursor {
public:
    TCursor(const TDxfGroupList& groups, int at) : FGroups(groups), FAt(at) {}
    // The code `ahead` groups on, -1 past the end.
    int32_t Code(int ahead = 0) const {
        const int i = FAt + ahead;
        return i < FGroups.Count() ? FGroups.Item(i).Code : -1;
    }
    const TDxfGroup& Take() { return FGroups.Item(FAt++); }
    void Skip() { ++FAt; }

private:
    const TDxfGroupList& FGroups;
    int FAt;
};

// The values of one edge by code, in their order.
class TEdgeValues {
public:
    void Clear() {
        for (auto& [code, values] : FByCode)
            values.clear();
    }
    void Add(const TDxfGroup& g) {
        if (g.Code == 73 || g.Code == 94)
            FByCode[g.Code].push_back(IntegerOf(g));
        else if (g.Code != 74 && g.Code != 95 && g.Code != 96 && g.Code != 97)
            FByCode[g.Code].push_back(FloatOf(g)); // the counts are not needed
    }
    const std::vector<double>& All(int32_t code) { return FByCode[code]; }
    double First(int32_t code, double def) {
        const std::vector<double>& values = All(code);
        return values.empty() ? def : values.front();
    }
    TDPoint Point(int32_t base) { return TDPoint(First(base + 10, 0), First(base + 20, 0)); }
    std::vector<TDPoint> Points(int32_t base) {
        const std::vector<double>&xs = All(base + 10), &ys = All(base + 20);
        std::vector<TDPoint> points;
        for (size_t k = 0; k < std::min(xs.size(), ys.size()); ++k)
            points.emplace_back(xs[k], ys[k]);
        return points;
    }
    std::optional<TDPoint> Direction(int32_t base) {
        if (All(base + 10).empty()) return std::nullopt;
        return Point(base);
    }

private:
    std::unordered_map<int32_t, std::vector<double>> FByCode;
};

// Whether the cursor's group belongs to the edge of `type` being read. A
// spline's 97 (its number of fit points) is told from the path's 97 (its
// number of source objects, followed by their 330 handles, or by the next
// path or the end of the paths) by what follows it.
bool InEdge(const TCursor& c, int32_t type, bool fitCountRead) {
    switch (c.Code()) {
    case 10:
    case 20:
    case 11:
    case 21:
    case 40:
    case 50:
    case 51:
    case 73:
        return true;
    case 12:
    case 22:
    case 13:
    case 23:
    case 42:
    case 74:
    case 94:
    case 95:
    case 96:
        return type == etSpline;
    case 97: {
        const int32_t next = c.Code(1);
        return type == etSpline && !fitCountRead &&
               (next == 11 || next == 12 || next == 13 || next == 72 || next == 97);
    }
    default:
        return false;
    }
}

// An arc from its stored angles in degrees: counter-clockwise from start to
// end, or, for a clockwise edge, clockwise from -start to -end. Ends a whole
// turn or more apart make a whole circle; equal ends no arc.
bool SetArc(double start, double end, bool counterClockwise, TDxfHatchEdge& edge) {
    const double raw = end - start;
    double sweep = std::fmod(raw, 360.0);
    if (sweep < 0) sweep += 360;
    if (sweep == 0 && raw != 0) sweep = 360;
    if (!(sweep > 0) || !std::isfinite(start)) return false;
    edge.Start = Radians(counterClockwise ? start : -start);
    edge.Sweep = Radians(counterClockwise ? sweep : -sweep);
    return true;
}

bool MakeEdge(int32_t type, TEdgeValues& v, TDxfHatchEdge& edge) {
    switch (type) {
    case etLine:
        edge.Kind = TDxfHatchEdgeKind::hkLine;
        edge.From = v.Point(0);
        edge.To = v.Point(1);
        return true;
    case etArc:
        edge.Kind = TDxfHatchEdgeKind::hkArc;
        edge.Center = v.Point(0);
        edge.Radius = v.First(40, 0);
        edge.Major = TDPoint(edge.Radius, 0);
        return edge.Radius > 0 && std::isfinite(edge.Radius) &&
               SetArc(v.First(50, 0), v.First(51, 360), v.First(73, 1) != 0, edge);
    case etEllipse:
        edge.Kind = TDxfHatchEdgeKind::hkEllipse;
        edge.Center = v.Point(0);
        edge.Major = v.Point(1);
        edge.Ratio = v.First(40, 1);
        return (edge.Major.x != 0 || edge.Major.y != 0) && std::isfinite(edge.Ratio) &&
               SetArc(v.First(50, 0), v.First(51, 360), v.First(73, 1) != 0, edge);
    case etSpline:
        edge.Kind = TDxfHatchEdgeKind::hkSpline;
        edge.Spline = {int(v.First(94, 3)), v.All(40),      v.All(42),     v.Points(0),
                       v.Points(1),         v.Direction(2), v.Direction(3)};
        return true;
    default:
        return false;
    }
}

// Groups 72 (bulges present) and 73 (closed), which a hatch's area does not
// need, and 93, the number of vertices; then the vertices, a bulge (42)
// belonging to the vertex before it.
void ReadPolylinePath(TCursor& c, TDxfHatchPath& path) {
    int32_t declared = 0;
    for (int32_t code = c.Code(); code == 72 || code == 73 || code == 93; code = c.Code()) {
        const TDxfGroup& g = c.Take();
        if (code == 93) declared = IntegerOf(g);
    }
    size_t ys = 0;
    for (;;) {
        const int32_t code = c.Code();
        if (code == 10 && int64_t(path.Vertices.size()) < declared)
            path.Vertices.push_back({TDPoint(FloatOf(c.Take()), 0), 0});
        else if (code == 20 && ys < path.Vertices.size())
            path.Vertices[ys++].Point.y = FloatOf(c.Take());
        else if (code == 42 && !path.Vertices.empty())
            path.Vertices.back().Bulge = FloatOf(c.Take());
        else
            return;
    }
}

// Group 93, the number of edges; then each edge from its type (72) on.
void ReadEdgePath(TCursor& c, TDxfHatchPath& path, TEdgeValues& values) {
    const int32_t declared = c.Code() == 93 ? IntegerOf(c.Take()) : 0;
    for (int32_t read = 0; c.Code() == 72 && read < declared; ++read) {
        const int32_t type = IntegerOf(c.Take());
        values.Clear();
        bool fitCountRead = false;
        while (InEdge(c, type, fitCountRead)) {
            const TDxfGroup& g = c.Take();
            fitCountRead = fitCountRead || g.Code == 97;
            values.Add(g);
        }
        TDxfHatchEdge edge;
        if (MakeEdge(type, values, edge)) path.Edges.push_back(std::move(edge));
    }
}

// The paths as the groups list them.
void ReadPaths(const TDxfGroupList& groups, std::vector<TDxfHatchPath>& paths) {
    paths.clear();
    const int at = groups.IndexOf(91);
    if (at < 0) return;
    const int32_t declared = IntegerOf(groups.Item(at));
    TCursor c(groups, at + 1);
    TEdgeValues values;
    while (int64_t(paths.size()) < declared) {
        // Past the source objects (97 and 330 handles) of the path before; 75
        // (the hatch style) follows the last path.
        while (c.Code() != 92 && c.Code() != 75 && c.Code() != -1)
            c.Skip();
        if (c.Code() != 92) return;
        TDxfHatchPath& path = paths.emplace_back();
        path.Flags = IntegerOf(c.Take());
        if (path.Flags & kDxfHatchPolylinePath)
            ReadPolylinePath(c, path);
        else
            ReadEdgePath(c, path, values);
    }
}

double Distance(const TDPoint& a, const TDPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The ellipse an arc edge runs on by its angle (a circle for a circular arc,
// whose major axis is its radius along x).
TDxfEllipse EdgeEllipse(const TDxfHatchEdge& edge) {
    return {edge.Center, edge.Major,
            TDPoint(-edge.Major.y * edge.Ratio, edge.Major.x * edge.Ratio)};
}

// An edge with its ends, while the loops are chained.
struct TLink {
    TDxfHatchEdge Edge;
    TDPoint From, To;
    bool Used = false;
};

// The free link to go on with from `end`: the first free one in file order
// when it meets `end` (drawings mostly list edges head to tail), else the one
// with the end nearest to `end`, as long as that lies within the tolerance
// or nearer than the loop's start (`reach` away). `reverse` when the link
// meets `end` with its own end.
std::optional<size_t> Follower(const std::vector<TLink>& links, size_t firstFree,
                               const TDPoint& end, double reach, double tolerance, bool& reverse) {
    if (firstFree < links.size()) {
        const TLink& link = links[firstFree];
        reverse = !(Distance(link.From, end) <= tolerance);
        if (!reverse || Distance(link.To, end) <= tolerance) return firstFree;
    }
    std::optional<size_t> best;
    double nearest = INFINITY;
    for (size_t i = firstFree; i < links.size(); ++i)
        for (const bool back : {false, true}) {
            const double d = Distance(back ? links[i].To : links[i].From, end);
            if (!links[i].Used && d < nearest) {
                nearest = d;
                best = i;
                reverse = back;
            }
        }
    if (best && (nearest <= tolerance || nearest < reach)) return best;
    return std::nullopt;
}

// The edges that draw something, chained into loops: from the first free
// edge on, each edge run so that it starts where the one before ends, until
// the loop is back at its start.
std::vector<std::vector<TDxfHatchEdge>> ChainLoops(std::vector<TDxfHatchEdge>& edges,
                                                   double tolerance) {
    std::vector<TLink> links;
    for (TDxfHatchEdge& edge : edges) {
        TLink link;
        if (!HatchEdgeEnds(edge, link.From, link.To)) continue;
        link.Edge = std::move(edge);
        links.push_back(std::move(link));
    }
    std::vector<std::vector<TDxfHatchEdge>> loops;
    size_t firstFree = 0;
    const auto skipUsed = [&] {
        while (firstFree < links.size() && links[firstFree].Used)
            ++firstFree;
    };
    for (skipUsed(); firstFree < links.size(); skipUsed()) {
        std::vector<TDxfHatchEdge>& loop = loops.emplace_back();
        const TDPoint start = links[firstFree].From;
        std::optional<size_t> at = firstFree;
        bool reverse = false;
        while (at) {
            TLink& link = links[*at];
            link.Used = true;
            if (reverse) {
                ReverseHatchEdge(link.Edge);
                std::swap(link.From, link.To);
            }
            loop.push_back(std::move(link.Edge));
            skipUsed();
            const double reach = Distance(link.To, start);
            if (loop.size() > 1 && reach <= tolerance) break;
            at = Follower(links, firstFree, link.To, reach, tolerance, reverse);
        }
    }
    return loops;
}

// A closed polyline path as a contour; a last vertex on the first is left
// out, as the path closes anyway.
void AddVertices(const std::vector<TDxfHatchVertex>& vertices, TContour& contour) {
    size_t n = vertices.size();
    if (n > 1 && vertices.back().Point.IsEqual(vertices.front().Point)) --n;
    if (n < 2) return;
    const auto bulge = [&](size_t i) {
        return std::isfinite(vertices[i].Bulge) ? vertices[i].Bulge : 0;
    };
    contour.AddMoveTo(vertices[0].Point);
    for (size_t i = 1; i < n; ++i)
        contour.AddArcTo(vertices[i].Point, bulge(i - 1));
    contour.AddCloseByArc(bulge(n - 1));
}

// Where one edge starts and the arcs it is drawn by, within the tolerance.
bool EdgeCurve(const TDxfHatchEdge& edge, double tolerance, TDPoint& from,
               std::vector<TDxfCurveEdge>& curve) {
    switch (edge.Kind) {
    case TDxfHatchEdgeKind::hkLine:
        from = edge.From;
        curve = {{edge.To, 0}};
        return true;
    case TDxfHatchEdgeKind::hkArc:
    case TDxfHatchEdgeKind::hkEllipse: {
        const TDxfEllipse ellipse = EdgeEllipse(edge);
        from = ellipse.Point(edge.Start);
        curve = EllipseEdges(ellipse, edge.Start, edge.Start + edge.Sweep, tolerance);
        return true;
    }
    case TDxfHatchEdgeKind::hkSpline:
        return SplineDataEdges(edge.Spline, tolerance, from, curve);
    }
    return false;
}

// A loop of edges as a contour, closed by a line.
void AddEdges(const std::vector<TDxfHatchEdge>& edges, double tolerance, TContour& contour) {
    std::vector<TDxfCurveEdge> curve;
    TDPoint from, last;
    for (const TDxfHatchEdge& edge : edges) {
        if (!EdgeCurve(edge, tolerance, from, curve)) continue;
        if (contour.GetCommandCount() == 0)
            contour.AddMoveTo(from);
        else if (!from.IsEqual(last))
            contour.AddLineTo(from);
        for (const TDxfCurveEdge& e : curve)
            contour.AddArcTo(e.End, e.Convexity);
        last = curve.empty() ? from : curve.back().End;
    }
    if (contour.GetCommandCount() > 0) contour.AddCloseByLine();
}

// A ring with its contour in the drawing's object coordinates.
struct TRing {
    TDxfHatchPath Path;
    std::unique_ptr<TContour> Contour;
    TDRect Bounds;
    int Depth = 0;
    std::optional<size_t> Parent;
};

// Whether ring `outer` holds ring `inner`, told by the first middle of an
// edge of `inner` that does not lie on the border of `outer` (a hole may
// touch its ring, even along an edge).
bool Holds(const TRing& outer, const TRing& inner, double tolerance) {
    TDRect box = outer.Bounds;
    box.Inflate(tolerance, tolerance);
    if (!DRectContainsRect(box, inner.Bounds)) return false;
    TContourEdgeEnum edges;
    edges.Init(inner.Contour.get());
    while (edges.Next()) {
        const TPointRelation relation = outer.Contour->ContainsPoint(GetMidstOfEdge(edges.Edge));
        if (relation != prBorderPoint) return relation == prInteriorPoint;
    }
    return false;
}

// The same ring run the other way. A vertex's bulge belongs to the edge
// after it, so each bulge moves to the vertex that now starts its edge.
void ReverseRing(TDxfHatchPath& path) {
    std::reverse(path.Edges.begin(), path.Edges.end());
    for (TDxfHatchEdge& edge : path.Edges)
        ReverseHatchEdge(edge);
    const size_t n = path.Vertices.size();
    std::vector<TDxfHatchVertex> reversed(n);
    for (size_t j = 0; j < n; ++j)
        reversed[j] = {path.Vertices[n - 1 - j].Point, -path.Vertices[(2 * n - 2 - j) % n].Bulge};
    path.Vertices = std::move(reversed);
}

// Each ring's depth (how many rings hold it) and the innermost ring holding it.
void Nest(std::vector<TRing>& rings, double tolerance) {
    std::vector<std::vector<size_t>> holders(rings.size());
    for (size_t i = 0; i < rings.size(); ++i)
        for (size_t j = 0; j < rings.size(); ++j)
            if (j != i && Holds(rings[j], rings[i], tolerance)) holders[i].push_back(j);
    for (size_t i = 0; i < rings.size(); ++i)
        rings[i].Depth = int(holders[i].size());
    for (size_t i = 0; i < rings.size(); ++i)
        for (const size_t j : holders[i])
            if (rings[j].Depth < rings[i].Depth &&
                (!rings[i].Parent || rings[j].Depth > rings[*rings[i].Parent].Depth))
                rings[i].Parent = j;
}

} // namespace

bool HatchEdgeEnds(const TDxfHatchEdge& edge, TDPoint& from, TDPoint& to) {
    switch (edge.Kind) {
    case TDxfHatchEdgeKind::hkLine:
        from = edge.From;
        to = edge.To;
        return true;
    case TDxfHatchEdgeKind::hkArc:
    case TDxfHatchEdgeKind::hkEllipse:
        from = EdgeEllipse(edge).Point(edge.Start);
        to = EdgeEllipse(edge).Point(edge.Start + edge.Sweep);
        return true;
    case TDxfHatchEdgeKind::hkSpline:
        return SplineDataEnds(edge.Spline, from, to);
    }
    return false;
}

void ReverseHatchEdge(TDxfHatchEdge& edge) {
    switch (edge.Kind) {
    case TDxfHatchEdgeKind::hkLine:
        std::swap(edge.From, edge.To);
        break;
    case TDxfHatchEdgeKind::hkArc:
    case TDxfHatchEdgeKind::hkEllipse:
        edge.Start += edge.Sweep;
        edge.Sweep = -edge.Sweep;
        break;
    case TDxfHatchEdgeKind::hkSpline:
        ReverseSplineData(edge.Spline);
        break;
    }
}

void AssembleHatchRings(std::vector<TDxfHatchPath>& paths, bool mirrored, double tolerance) {
    std::vector<TRing> rings;
    const auto add = [&](TDxfHatchPath&& path) {
        auto contour = std::make_unique<TContour>();
        if (path.Flags & kDxfHatchPolylinePath)
            AddVertices(path.Vertices, *contour);
        else
            AddEdges(path.Edges, tolerance, *contour);
        TContourEdgeEnum edges;
        edges.Init(contour.get());
        if (!edges.Next()) return;
        TRing& ring = rings.emplace_back();
        ring.Path = std::move(path);
        ring.Contour = std::move(contour);
        ring.Contour->GetBounds(ring.Bounds);
    };
    for (TDxfHatchPath& path : paths) {
        if (path.Flags & kDxfHatchPolylinePath) {
            add(std::move(path));
            continue;
        }
        for (std::vector<TDxfHatchEdge>& loop : ChainLoops(path.Edges, tolerance))
            add({path.Flags, {}, std::move(loop)});
    }
    Nest(rings, tolerance);
    std::vector<std::vector<size_t>> children(rings.size());
    std::vector<size_t> stack;
    for (size_t i = rings.size(); i-- > 0;) {
        TRing& ring = rings[i];
        const double square = ring.Contour->GetSimpleSquare();
        const bool clockwise = (ring.Depth % 2 == 0) != mirrored;
        if (square != 0 && (square > 0) != clockwise) ReverseRing(ring.Path);
        (ring.Parent ? children[*ring.Parent] : stack).push_back(i);
    }
    // Each outer ring followed by what it holds, in the drawing's order.
    paths.clear();
    while (!stack.empty()) {
        const size_t i = stack.back();
        stack.pop_back();
        paths.push_back(std::move(rings[i].Path));
        stack.insert(stack.end(), children[i].begin(), children[i].end());
    }
}

void ReadHatchPaths(const TDxfGroupList& groups, std::vector<TDxfHatchPath>& paths,
                    bool placementMirrored) {
    ReadPaths(groups, paths);
    AssembleHatchRings(paths, groups.OcsFlipped() != placementMirrored, kDxfHatchJoinTolerance);
}
