/*
 * Turns an object's stored drawing commands into export geometry. TPartReader walks each shape's
 * commands, starting a part at every move and ending it at a close or at the end of the shape.
 * Closed parts that enclose an area become rings, one-point parts become points, and the rest
 * become lines. Polygons nests the rings by even-odd containment, tested on a fine chord outline
 * of each ring, and orients them. Linearised replaces arcs with chords within a tolerance, and
 * Bounds widens the box wherever an arc bulges past its ends.
 */
#include "Host/Export/FeatureGeometry.h"

#include "TmLib/Geomet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using T = TStoredCommandType;

double Radius(const TPathPoint& from, const TEdgeArc& arc) {
    // The distance from the edge's start point to the centre; the arc's end is taken to lie on the
    // same circle.
    return std::hypot(from.X - arc.Centre.X, from.Y - arc.Centre.Y);
}

double StartAngle(const TPathPoint& from, const TEdgeArc& arc) {
    // Measured from the positive X axis through the centre, in (-pi, pi] as atan2 gives it.
    return std::atan2(from.Y - arc.Centre.Y, from.X - arc.Centre.X);
}

// Turning by `turn` radians about the centre from the start point; a turn equal to the sweep lands
// on the arc's end.
TPathPoint OnArc(const TPathPoint& from, const TEdgeArc& arc, double turn) {
    const double r = Radius(from, arc), angle = StartAngle(from, arc) + turn;
    return {arc.Centre.X + r * std::cos(angle), arc.Centre.Y + r * std::sin(angle)};
}

// A failed, non-finite or zero-sweep arc gives nothing, so the edge is drawn straight. This keeps
// the rule that a TEdgeArc's sweep is never 0.
std::optional<TEdgeArc> ArcOf(const TPathPoint& from, const TPathPoint& to, double convexity) {
    TArcGeometry arc;
    if (!GetArcGeometry(TDPoint(from.X, from.Y), TDPoint(to.X, to.Y), convexity, arc))
        return std::nullopt;
    if (!std::isfinite(arc.Center.x) || !std::isfinite(arc.Center.y) || !std::isfinite(arc.Sweep) ||
        arc.Sweep == 0)
        return std::nullopt;
    return TEdgeArc{{arc.Center.x, arc.Center.y}, arc.Sweep};
}

// One part of a shape as its commands draw it.
struct TPart {
    TPath Path;
    bool Closed = false;

    // Each point after the first adds one edge, which keeps Arcs one entry shorter than Points.
    void Add(const TPathPoint& to, std::optional<TEdgeArc> arc) {
        Path.Points.push_back(to);
        Path.Arcs.push_back(arc);
    }
};

// FPart is the part being built and FParts collects the finished ones. Read moves FParts out, so
// each reader serves a single call.
class TPartReader {
public:
    std::vector<TPart> Read(const TStoredShapes& shapes) {
        for (const TStoredShape& shape : shapes) {
            for (const TStoredCommand& c : shape.Commands)
                Add(c);
            // Ends the open part at the end of each shape, so a part never runs from one shape
            // into the next.
            Finish();
        }
        return std::move(FParts);
    }

private:
    void Add(const TStoredCommand& c) {
        const TPathPoint point{c.X, c.Y};
        const bool closes = c.Type == T::scCloseByLine || c.Type == T::scCloseByArc;
        // A move, or any command while the part is empty, ends the current part and starts a new
        // one. A close arriving first adds no point, which leaves the new part empty.
        if (c.Type == T::scMoveTo || FPart.Path.Points.empty()) {
            Finish();
            if (!closes) FPart.Path.Points.push_back(point);
            return;
        }
        const TPathPoint last = FPart.Path.Points.back();
        if (closes) {
            const TPathPoint start = FPart.Path.Points.front();
            const std::optional<TEdgeArc> arc =
                c.Type == T::scCloseByArc ? ArcOf(last, start, c.Convexity) : std::nullopt;
            // Closing adds the start point again unless the part already ends on it with a
            // straight closing edge; a closing arc always adds its edge.
            if (!(last == start) || arc) FPart.Add(start, arc);
            FPart.Closed = true;
            Finish();
            return;
        }
        // Any command other than a move, a close or an arc draws a straight edge.
        FPart.Add(point, c.Type == T::scArcTo ? ArcOf(last, point, c.Convexity) : std::nullopt);
    }

    void Finish() {
        TPath& path = FPart.Path;
        if (!path.Points.empty()) {
            // A part that returns to its first point counts as closed even without a close
            // command.
            const bool ends = path.Points.size() > 2 && path.Points.front() == path.Points.back();
            // A ring needs an area: three corners, or an arc.
            FPart.Closed = (FPart.Closed || ends) && (path.Points.size() >= 4 || path.HasArcs());
            FParts.push_back(std::move(FPart));
        }
        // Resets the part even when nothing was stored, so an empty part is simply dropped.
        FPart = TPart();
    }

    std::vector<TPart> FParts;
    TPart FPart;
};

// The ring's vertices with its arcs in chords fine enough to tell inside
// from outside and the ring's turn.
std::vector<TPathPoint> Outline(const TPath& ring) {
    // The tolerance is 1e-4 of the box's larger side, or 1 when the box has no extent. The ring is
    // passed as a line, so Linearised returns it as Lines.front().
    const std::optional<TBounds> box = TFeatureGeometry{{}, {ring}, {}}.Bounds();
    const double size = box ? std::max(box->X2 - box->X1, box->Y2 - box->Y1) : 0;
    return Linearised(TFeatureGeometry{{}, {ring}, {}}, size > 0 ? size * 1e-4 : 1)
        .Lines.front()
        .Points;
}

double SignedArea(const std::vector<TPathPoint>& ring) {
    double twice = 0;
    // The shoelace sum over consecutive vertices. Because a ring repeats its first vertex, the
    // closing edge is included; the result is positive for a counter-clockwise ring.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        twice += ring[i].X * ring[i + 1].Y - ring[i + 1].X * ring[i].Y;
    return twice / 2;
}

bool Inside(const TPathPoint& p, const std::vector<TPathPoint>& ring) {
    bool inside = false;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const TPathPoint& a = ring[i];
        const TPathPoint& b = ring[i + 1];
        // An even-odd ray cast towards +X. Edges with equal Y at both ends fail the first test, so
        // the division never has a zero denominator.
        if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < a.X + (p.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y))
            inside = !inside;
    }
    return inside;
}

TPath Reversed(const TPath& path) {
    TPath reversed;
    reversed.Points.assign(path.Points.rbegin(), path.Points.rend());
    // Walking backwards keeps each arc on its edge with the same centre and a negated sweep;
    // Radius and StartAngle then work from the old end point.
    for (auto arc = path.Arcs.rbegin(); arc != path.Arcs.rend(); ++arc)
        reversed.Arcs.push_back(*arc ? std::optional<TEdgeArc>({(*arc)->Centre, -(*arc)->Sweep})
                                     : std::nullopt);
    return reversed;
}

// Counter-clockwise for an exterior ring, clockwise for a hole.
TPath Oriented(const TPath& ring, const std::vector<TPathPoint>& outline, bool exterior) {
    return (SignedArea(outline) > 0) == exterior ? ring : Reversed(ring);
}

// A ring inside an odd number of the others is a hole of the deepest ring
// around it, which is an exterior one.
std::vector<TPolygon> Polygons(const std::vector<TPath>& rings) {
    std::vector<std::vector<TPathPoint>> outlines;
    for (const TPath& ring : rings)
        outlines.push_back(Outline(ring));
    const std::size_t n = rings.size();
    std::vector<int> depth(n, 0);
    std::vector<std::optional<std::size_t>> around(n);
    // depth[i] counts the rings containing ring i's first vertex. A ring j replaces around[i] when
    // j's first vertex lies inside the current choice, so around[i] ends as the innermost ring
    // around i.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j && Inside(outlines[i].front(), outlines[j])) {
                ++depth[i];
                if (!around[i] || Inside(outlines[j].front(), outlines[*around[i]])) around[i] = j;
            }
    std::vector<TPolygon> polygons;
    std::vector<std::size_t> polygonOf(n);
    // Even depth makes an exterior. For example, with A around B around C, the depths are 0, 1 and
    // 2: B is a hole of A, and C is a separate polygon.
    for (std::size_t i = 0; i < n; ++i)
        if (depth[i] % 2 == 0) {
            polygonOf[i] = polygons.size();
            polygons.push_back({Oriented(rings[i], outlines[i], true), {}});
        }
    for (std::size_t i = 0; i < n; ++i)
        if (depth[i] % 2 == 1)
            polygons[polygonOf[*around[i]]].Holes.push_back(Oriented(rings[i], outlines[i], false));
    return polygons;
}

// Chords of an arc no point of which strays farther than `tolerance`: a chord
// of turn t strays r (1 - cos(t / 2)) from the arc, and no chord turns more
// than a quarter, so that this holds.
int ChordCount(double radius, double sweep, double tolerance) {
    const double quarter = std::numbers::pi / 2;
    // Solves r (1 - cos(t / 2)) = tolerance for t. For example, tolerance / radius = 0.01 gives a
    // limit of 2 acos(0.99) ≈ 0.283 rad, so a half circle needs ceil(3.1416 / 0.283) = 12 chords.
    // When the tolerance reaches the radius, the quarter cap alone applies, giving 4 chords for a
    // full circle.
    const double limit =
        tolerance >= radius ? quarter : std::min(quarter, 2 * std::acos(1 - tolerance / radius));
    const double count = std::ceil(std::abs(sweep) / limit);
    return static_cast<int>(std::clamp(count, 1.0, double(kMaxArcChords)));
}

TPath LinearisedPath(const TPath& path, double tolerance) {
    TPath result;
    // Returns early for an empty path, because below, Points.size() - 1 would wrap around.
    if (path.Points.empty()) return result;
    result.Points.push_back(path.Points.front());
    for (std::size_t i = 0; i + 1 < path.Points.size(); ++i) {
        if (const std::optional<TEdgeArc>& arc = path.Arcs[i]) {
            const TPathPoint& from = path.Points[i];
            const int chords = ChordCount(Radius(from, *arc), arc->Sweep, tolerance);
            // Adds chords - 1 evenly spaced interior points; the edge's own end point follows.
            for (int k = 1; k < chords; ++k)
                result.Points.push_back(OnArc(from, *arc, arc->Sweep * k / chords));
        }
        result.Points.push_back(path.Points[i + 1]);
    }
    // Every edge of the result is straight.
    result.Arcs.assign(result.Points.size() - 1, std::nullopt);
    return result;
}

void AddToBounds(std::optional<TBounds>& box, const TPathPoint& p) {
    box = Union(box, TBounds{p.X, p.Y, p.X, p.Y});
}

// An arc reaches beyond its ends where it crosses an axis through its centre.
void AddArcToBounds(std::optional<TBounds>& box, const TPathPoint& from, const TEdgeArc& arc) {
    const double start = StartAngle(from, arc), quarter = std::numbers::pi / 2;
    const double low = std::min(start, start + arc.Sweep),
                 high = std::max(start, start + arc.Sweep);
    // Steps through the multiples of a quarter turn that lie within the arc's angular span. For
    // example, start 0.3 and sweep 1.5 span 0.3 to 1.8, which holds only pi/2, so only the top of
    // the circle is added. The arc's ends are added by the caller.
    for (double axis = std::ceil(low / quarter) * quarter; axis <= high; axis += quarter)
        AddToBounds(box, OnArc(from, arc, axis - start));
}

} // namespace

bool TPath::HasArcs() const {
    return std::any_of(Arcs.begin(), Arcs.end(), [](const auto& arc) { return arc.has_value(); });
}

TPathPoint TPath::Middle(std::size_t i) const {
    const TPathPoint& from = Points.at(i);
    const TPathPoint& to = Points.at(i + 1);
    // at() throws when `i` is not an edge of the path.
    if (const std::optional<TEdgeArc>& arc = Arcs.at(i)) return OnArc(from, *arc, arc->Sweep / 2);
    return {(from.X + to.X) / 2, (from.Y + to.Y) / 2};
}

bool TFeatureGeometry::HasArcs() const {
    const auto has = [](const TPath& path) { return path.HasArcs(); };
    return std::any_of(Lines.begin(), Lines.end(), has) ||
           std::any_of(Polygons.begin(), Polygons.end(), [&](const TPolygon& p) {
               return has(p.Exterior) || std::any_of(p.Holes.begin(), p.Holes.end(), has);
           });
}

// Every vertex is added along with each arc's axis crossings, so the box is nullopt only when the
// geometry has no points at all.
std::optional<TBounds> TFeatureGeometry::Bounds() const {
    std::optional<TBounds> box;
    const auto addPath = [&](const TPath& path) {
        for (std::size_t i = 0; i < path.Points.size(); ++i) {
            AddToBounds(box, path.Points[i]);
            if (i < path.Arcs.size() && path.Arcs[i])
                AddArcToBounds(box, path.Points[i], *path.Arcs[i]);
        }
    };
    for (const TPathPoint& p : Points)
        AddToBounds(box, p);
    for (const TPath& line : Lines)
        addPath(line);
    for (const TPolygon& polygon : Polygons) {
        addPath(polygon.Exterior);
        for (const TPath& hole : polygon.Holes)
            addPath(hole);
    }
    return box;
}

TFeatureGeometry FeatureGeometry(const TStoredShapes& shapes) {
    TFeatureGeometry geometry;
    std::vector<TPath> rings;
    // A closed part becomes a ring, a one-point part a point, and anything longer a line; the
    // rings are then grouped into polygons together.
    for (TPart& part : TPartReader().Read(shapes)) {
        if (part.Closed)
            rings.push_back(std::move(part.Path));
        else if (part.Path.Points.size() == 1)
            geometry.Points.push_back(part.Path.Points.front());
        else
            geometry.Lines.push_back(std::move(part.Path));
    }
    geometry.Polygons = Polygons(rings);
    return geometry;
}

// Points are copied unchanged, and each polygon keeps its exterior and holes, with only their arcs
// replaced.
TFeatureGeometry Linearised(const TFeatureGeometry& geometry, double tolerance) {
    TFeatureGeometry result;
    result.Points = geometry.Points;
    for (const TPath& line : geometry.Lines)
        result.Lines.push_back(LinearisedPath(line, tolerance));
    for (const TPolygon& polygon : geometry.Polygons) {
        TPolygon& flat = result.Polygons.emplace_back();
        flat.Exterior = LinearisedPath(polygon.Exterior, tolerance);
        for (const TPath& hole : polygon.Holes)
            flat.Holes.push_back(LinearisedPath(hole, tolerance));
    }
    return result;
}
