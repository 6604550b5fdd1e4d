#include "Geometry/Geometry.h"

#include "Geometry/SegmentTopoNet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using ld = long double;
using Kind = TIntersectionKind;
constexpr double kTwoPi = 2 * std::numbers::pi;
// Angles up to a turn resolve about 4e-16: two arcs of one huge circle (a
// nearly straight one) compare their angles no finer than a few of those, or
// the rounding of two ends that meet reads as a sliver of overlap.
constexpr double kAngleResolution = 16 * std::numeric_limits<double>::epsilon() * kTwoPi;

// What the shape-specific steps found, and whether the carriers (lines or
// circles) met in isolated points, which lets end points lying on the other
// edge stand in for computed ones.
struct TMeeting {
    TEdgeIntersection R;
    bool CarriersMet = false;
};

TMeeting OnePoint(Kind kind, const TDPoint& p) {
    TMeeting m;
    m.R.Kind = kind;
    m.R.P1 = p;
    return m;
}

// One point or two from the points found, in order; none without points.
void TakePoints(const std::vector<TDPoint>& points, TEdgeIntersection& r) {
    if (points.empty()) return;
    r.Kind = points.size() == 1 ? Kind::ikPoint : Kind::ikTwoPoints;
    r.P1 = points[0];
    if (points.size() > 1) r.P2 = points[1];
}

bool OnBoth(const TDEdge& a, const TDEdge& b, const TDPoint& p, double z) {
    return PointOnEdge(a, p, z) && PointOnEdge(b, p, z);
}

// ---- degenerate edges ----

TMeeting MeetDegenerate(const TDEdge& a, const TDEdge& b, bool aDegenerate, bool bDegenerate,
                        double z) {
    if (aDegenerate && bDegenerate)
        return a.P1.IsEqual(b.P2) ? OnePoint(Kind::ikPoint, a.P1) : TMeeting{};
    const TDEdge& point = aDegenerate ? a : b;
    const TDEdge& other = aDegenerate ? b : a;
    return PointOnEdge(other, point.P1, z) ? OnePoint(Kind::ikPoint, point.P1) : TMeeting{};
}

// ---- two segments ----

// A's line seen from its start, in long double so that survey offsets cancel
// exactly.
struct TLine {
    explicit TLine(const TDEdge& e)
        : X(e.P1.x), Y(e.P1.y), Dx(ld(e.P2.x) - e.P1.x), Dy(ld(e.P2.y) - e.P1.y),
          Length(std::sqrt(Dx * Dx + Dy * Dy)) {}

    // Offset from the line measured along its minor axis, as the point test does.
    ld MinorOffset(const TDPoint& q) const {
        const ld qx = q.x - X, qy = q.y - Y;
        return std::fabs(Dx) > std::fabs(Dy) ? qy - qx * Dy / Dx : qx - qy * Dx / Dy;
    }
    ld Along(const TDPoint& q) const { return ((q.x - X) * Dx + (q.y - Y) * Dy) / Length; }
    ld Across(const TDPoint& q) const { return (Dx * (q.y - Y) - Dy * (q.x - X)) / Length; }

    ld X, Y, Dx, Dy, Length;
};

// B compared with A along A's line, A running from 0 to its length. Points of
// B are returned as B's own end points, which lie on A within the tolerance.
TMeeting MeetCollinear(const TDEdge& a, const TDEdge& b, const TLine& line, double z) {
    const ld s1 = line.Along(b.P1), s2 = line.Along(b.P2), length = line.Length;
    const ld lo = std::min(s1, s2), hi = std::max(s1, s2);
    const TDPoint& loEnd = s1 <= s2 ? b.P1 : b.P2;
    const TDPoint& hiEnd = s1 <= s2 ? b.P2 : b.P1;
    const auto onA = [&](ld s) { return s >= -z && s <= length + z; };
    if (hi - lo <= z) return onA(lo) || onA(hi) ? OnePoint(Kind::ikPoint, loEnd) : TMeeting{};
    if (hi < -z || lo > length + z) return {};
    if (lo < -z && hi <= z) return OnePoint(Kind::ikPoint, a.P1);
    if (lo > z && lo >= length - z) return OnePoint(Kind::ikPoint, a.P2);
    TMeeting m;
    m.R.Kind = Kind::ikSegmentOverlap;
    m.R.P1 = lo <= z ? a.P1 : loEnd;
    m.R.P2 = hi >= length - z ? a.P2 : hiEnd;
    m.R.O1 = DEdge(m.R.P1, m.R.P2, 0);
    return m;
}

TMeeting MeetSegments(const TDEdge& a, const TDEdge& b, double z) {
    const TLine line(a);
    if (std::fabs(line.MinorOffset(b.P1)) <= z && std::fabs(line.MinorOffset(b.P2)) <= z)
        return MeetCollinear(a, b, line, z);
    const ld d1 = line.Across(b.P1), d2 = line.Across(b.P2);
    if (std::fabs(d1 - d2) <= z) return {}; // parallel
    const ld k = d1 / (d1 - d2);
    const TDPoint x(double(b.P1.x + k * (ld(b.P2.x) - b.P1.x)),
                    double(b.P1.y + k * (ld(b.P2.y) - b.P1.y)));
    TMeeting m = OnBoth(a, b, x, z) ? OnePoint(Kind::ikPoint, x) : TMeeting{};
    m.CarriersMet = true;
    return m;
}

// ---- a segment and an arc ----

TArcFrame FrameOf(const TDEdge& arc) {
    TArcFrame f;
    // Only a degenerate arc has coincident end points, and those never get here.
    f.Init(arc.P1, arc.P2, arc.C);
    return f;
}

// Worked in the arc's chord frame, where a nearly straight arc is as exact as
// its chord; the line runs from q0 along the unit vector v.
TMeeting MeetSegmentArc(const TDEdge& segment, const TDEdge& arc, double z) {
    const TArcFrame f = FrameOf(arc);
    const ld dx = ld(segment.P2.x) - segment.P1.x, dy = ld(segment.P2.y) - segment.P1.y;
    const ld length = std::sqrt(dx * dx + dy * dy);
    const TDPoint q0 = f.ToLocal(segment.P1);
    const TDPoint v = f.DirToLocal(TDPoint(double(dx / length), double(dy / length)));
    const auto local = [&](double s) { return TDPoint(q0.x + s * v.x, q0.y + s * v.y); };
    TMeeting m;
    const TDPoint foot = local(f.NearestOnLine(q0, v));
    if (std::fabs(f.RadialOffset(foot)) <= z) {
        m.CarriersMet = true;
        const TDPoint p = f.ToGlobal(foot);
        if (OnBoth(segment, arc, p, z)) m.R = OnePoint(Kind::ikTangency, p).R;
        return m;
    }
    double s[2];
    const int n = f.CrossLine(q0, v, s);
    std::vector<TDPoint> kept;
    for (int k = 0; k < n; ++k) {
        const TDPoint p = f.ToGlobal(local(s[k]));
        if (OnBoth(segment, arc, p, z)) kept.push_back(p);
    }
    TakePoints(kept, m.R);
    m.CarriersMet = n > 0;
    return m;
}

// ---- two arcs ----

// A circle through two local points q1, q2 with convexity c, as
// c |p|^2 + L.p + K = 0: c times (|p - centre|^2 - R^2), which stays exact
// however flat the arc (no centre or radius is formed).
struct TCircleEquation {
    TCircleEquation(const TDPoint& q1, const TDPoint& q2, double convexity) : C(convexity) {
        const ld mx = (ld(q1.x) + q2.x) / 2, my = (ld(q1.y) + q2.y) / 2;
        const ld dx = ld(q2.x) - q1.x, dy = ld(q2.y) - q1.y, len = std::sqrt(dx * dx + dy * dy);
        const ld nx = -dy / len, ny = dx / len, a = len / 2, e = a * (1 - C * C);
        Lx = -2 * C * mx - e * nx;
        Ly = -2 * C * my - e * ny;
        K = C * (mx * mx + my * my - a * a) + e * (nx * mx + ny * my);
    }
    ld CentreX() const { return -Lx / (2 * C); }
    ld CentreY() const { return -Ly / (2 * C); }

    ld C, Lx, Ly, K;
};

// The point of the circle at the given angle, taken as the arc end point at
// that angle: the overlaps and touching points of two arcs of one circle begin
// and end where the arcs do, and an end point is exact where an angle turned
// back into a point would not be. Of ends within the angle tolerance, A's come
// first, as everywhere in the answer.
class TArcEnds {
public:
    TArcEnds(const TDEdge& a, const TArcFrame& fa, const TDEdge& b, const TArcFrame& fb,
             double tolerance)
        : FEnds{{{fa.StartAngle(), a.P1},
                 {fa.StartAngle() + fa.Sweep(), a.P2},
                 {fb.StartAngle(), b.P1},
                 {fb.StartAngle() + fb.Sweep(), b.P2}}},
          FTolerance(tolerance) {}

    TDPoint At(double angle) const {
        size_t best = 0;
        for (size_t i = 1; i < FEnds.size(); ++i)
            if (Apart(FEnds[i].Angle, angle) < Apart(FEnds[best].Angle, angle)) best = i;
        const double reach = std::max(Apart(FEnds[best].Angle, angle), FTolerance);
        for (size_t i = 0; i < best; ++i)
            if (Apart(FEnds[i].Angle, angle) <= reach) return FEnds[i].Point;
        return FEnds[best].Point;
    }

private:
    struct TEnd {
        double Angle;
        TDPoint Point;
    };
    static double Apart(double x, double y) {
        const double d = std::fmod(std::fabs(x - y), kTwoPi);
        return std::min(d, kTwoPi - d);
    }
    std::array<TEnd, 4> FEnds;
    double FTolerance;
};

TDEdge ArcPiece(const TArcEnds& ends, const TInterval& piece) {
    return DEdge(ends.At(piece.Lo), ends.At(piece.Hi), std::tan((piece.Hi - piece.Lo) / 4));
}

TMeeting MeetOnOneCircle(const TDEdge& a, const TArcFrame& fa, const TDEdge& b, const TArcFrame& fb,
                         double z) {
    const double angleTolerance = std::max(z / fa.Radius(), kAngleResolution);
    TSegmentTopoNet net(angleTolerance);
    net.AddArc(fa.StartAngle(), fa.Sweep());
    net.AddArc(fb.StartAngle(), fb.Sweep());
    const std::vector<TInterval> overlaps = net.Overlaps();
    const std::vector<double> touching = net.TouchingAngles();
    const TArcEnds ends(a, fa, b, fb, angleTolerance);
    TMeeting m;
    TEdgeIntersection& r = m.R;
    if (!overlaps.empty() && !touching.empty()) {
        r.Kind = Kind::ikArcOverlapAndPoint;
        r.O1 = ArcPiece(ends, overlaps[0]);
        r.P1 = ends.At(touching[0]);
    } else if (!overlaps.empty()) {
        r.Kind = overlaps.size() == 2 ? Kind::ikTwoArcOverlaps : Kind::ikArcOverlap;
        r.O1 = ArcPiece(ends, overlaps[0]);
        if (overlaps.size() == 2) r.O2 = ArcPiece(ends, overlaps[1]);
    } else {
        std::vector<TDPoint> points;
        for (const double angle : touching)
            points.push_back(ends.At(angle));
        TakePoints(points, r);
    }
    return m;
}

// Worked in the chord frame of the more curved arc s, the other arc o entering
// by its circle's equation. Their radical line crosses both circles where they
// cross each other; its foot on the line of centres measures how far apart the
// circles are there, which tells touching circles.
TMeeting MeetArcs(const TDEdge& a, const TDEdge& b, double z) {
    const TArcFrame fa = FrameOf(a), fb = FrameOf(b);
    const bool aCurved = fa.Radius() <= fb.Radius();
    const TArcFrame& fs = aCurved ? fa : fb;
    const TArcFrame& fo = aCurved ? fb : fa;
    const TDEdge& o = aCurved ? b : a;
    const double h = fs.HalfChord();
    const TCircleEquation cs(TDPoint(-h, 0), TDPoint(h, 0), fs.Convexity());
    const TCircleEquation co(fs.ToLocal(o.P1), fs.ToLocal(o.P2), o.C);
    // The centres are as far away as the radii; no comparison of them can be
    // finer than what a radius resolves.
    const double zCircle = std::max(z, ResolutionOf(fo.Radius()));
    const ld cdx = cs.CentreX() - co.CentreX(), cdy = cs.CentreY() - co.CentreY();
    if (std::sqrt(cdx * cdx + cdy * cdy) + std::fabs(ld(fa.Radius()) - fb.Radius()) <= zCircle)
        return MeetOnOneCircle(a, fa, b, fb, z);

    const ld gx = co.C * cs.Lx - cs.C * co.Lx, gy = co.C * cs.Ly - cs.C * co.Ly;
    const ld g2 = gx * gx + gy * gy, g = std::sqrt(g2);
    if (g2 == 0) return {}; // concentric circles of different radii
    const ld k = co.C * cs.K - cs.C * co.K;
    const TDPoint q0(double(-k * gx / g2), double(-k * gy / g2)),
        v(double(-gy / g), double(gx / g));
    const auto local = [&](double s) { return TDPoint(q0.x + s * v.x, q0.y + s * v.y); };
    TMeeting m;
    const TDPoint foot = local(fs.NearestOnLine(q0, v));
    const ld offS = fs.RadialOffset(foot), offO = fo.RadialOffset(fo.ToLocal(fs.ToGlobal(foot)));
    const bool apart = (foot.x - cs.CentreX()) * (foot.x - co.CentreX()) +
                           (foot.y - cs.CentreY()) * (foot.y - co.CentreY()) <
                       0;
    if (std::fabs(apart ? offS + offO : offS - offO) <= z) {
        m.CarriersMet = true;
        const TDPoint p = fs.ToGlobal(foot);
        if (OnBoth(a, b, p, z)) m.R = OnePoint(Kind::ikTangency, p).R;
        return m;
    }
    double s[2];
    const int n = fs.CrossLine(q0, v, s);
    std::vector<TDPoint> kept;
    for (int i = 0; i < n; ++i) {
        const TDPoint p = fs.ToGlobal(local(s[i]));
        if (OnBoth(a, b, p, z)) kept.push_back(p);
    }
    TakePoints(kept, m.R);
    m.CarriersMet = n > 0;
    return m;
}

// ---- end points ----

void ReplaceNearer(TEdgeIntersection& r, const TDPoint& p) {
    (p.DistanceFrom(r.P1) <= p.DistanceFrom(r.P2) ? r.P1 : r.P2) = p;
}

// A shared end point is returned as A's own, and an end point lying on the
// other edge stands in for a computed meeting near it: the net then splits at
// vertices it already has instead of at points a rounding away from them.
void SnapToEnds(const TDEdge& a, const TDEdge& b, double z, TMeeting& m) {
    TEdgeIntersection& r = m.R;
    const bool single = r.Kind == Kind::ikPoint || r.Kind == Kind::ikTangency;
    const bool pair = r.Kind == Kind::ikTwoPoints;
    if (!single && !pair && !m.CarriersMet) return;
    std::vector<TDPoint> shared;
    for (const TDPoint& p : {a.P1, a.P2})
        if (p.CloselyTo(b.P1, z) || p.CloselyTo(b.P2, z)) shared.push_back(p);
    if (!shared.empty()) {
        if (single) r.P1 = shared[0];
        if (pair && shared.size() > 1) {
            r.P1 = shared[0];
            r.P2 = shared[1];
        } else if (pair) {
            ReplaceNearer(r, shared[0]);
        }
        return;
    }
    if (!m.CarriersMet) return;
    std::vector<TDPoint> lying;
    for (const TDPoint& p : {b.P1, b.P2})
        if (PointOnEdge(a, p, z)) lying.push_back(p);
    for (const TDPoint& p : {a.P1, a.P2})
        if (PointOnEdge(b, p, z)) lying.push_back(p);
    if (lying.size() > 1) {
        r.Kind = Kind::ikTwoPoints;
        r.P1 = lying[0];
        r.P2 = lying[1];
    } else if (lying.size() == 1 && single) {
        r.P1 = lying[0];
    } else if (lying.size() == 1 && pair) {
        ReplaceNearer(r, lying[0]);
    }
}

} // namespace

bool IsStraightEdge(const TDEdge& e) {
    return std::fabs(e.C) < kStraightConvexity;
}

bool IsDegenerateEdge(const TDEdge& e, double t) {
    const double z = ZoneFor({e.P1, e.P2}, t);
    if (!e.P1.CloselyTo(e.P2, z)) return false;
    if (std::fabs(e.C) <= 1) return true;
    // The radius plus the centre's distance from the chord of an arc beyond a
    // half circle is its height above the chord: half the chord times |C|.
    return e.P1.DistanceFrom(e.P2) / 2 * std::fabs(e.C) <= z;
}

bool PointOnSegment(const TDEdge& e, const TDPoint& q, double t) {
    const double z = ZoneFor({e.P1, e.P2, q}, t);
    return q.CloselyTo(e.P1, z) || q.CloselyTo(e.P2, z) ||
           DSegmentContaintPoint(TDLine{e.P1, e.P2}, q, z);
}

bool PointOnArc(const TDEdge& e, const TDPoint& q, double t) {
    TArcFrame f;
    if (!f.Init(e.P1, e.P2, e.C)) throw Exception("arc: delta = 0");
    const double z = ZoneFor({e.P1, e.P2, q}, t);
    const TDPoint local = f.ToLocal(q);
    return std::fabs(f.RadialOffset(local)) <= z && f.InSweep(local, z);
}

bool PointOnEdge(const TDEdge& e, const TDPoint& q, double t) {
    if (IsDegenerateEdge(e, t)) return q.CloselyTo(e.P1, ZoneFor({e.P1, q}, t));
    return IsStraightEdge(e) ? PointOnSegment(e, q, t) : PointOnArc(e, q, t);
}

TDRect EdgeBounds(const TDEdge& e) {
    TDRect r;
    r.AssignPoints(e.P1, e.P2);
    TArcFrame f;
    if (!f.Init(e.P1, e.P2, e.C)) return r;
    // A direction d from the centre has the parameter atan2(d.x, -d.y) in the
    // chord frame of a counter-clockwise arc (C > 0), atan2(d.x, d.y) else.
    const double side = e.C > 0 ? 1 : -1, halfSweep = std::fabs(f.Sweep()) / 2;
    for (const TDPoint axis : {TDPoint(1, 0), TDPoint(0, 1), TDPoint(-1, 0), TDPoint(0, -1)}) {
        const TDPoint d = f.DirToLocal(axis);
        const double psi = std::atan2(d.x, -side * d.y);
        if (std::fabs(psi) <= halfSweep) r.Expand(f.ToGlobal(f.LocalPointAt(psi)));
    }
    return r;
}

TEdgeIntersection IntersectEdges(const TDEdge& a, const TDEdge& b, double t) {
    const double z = ZoneFor({a.P1, a.P2, b.P1, b.P2}, t);
    const bool aDegenerate = IsDegenerateEdge(a, z), bDegenerate = IsDegenerateEdge(b, z);
    TMeeting m;
    if (aDegenerate || bDegenerate)
        m = MeetDegenerate(a, b, aDegenerate, bDegenerate, z);
    else if (IsStraightEdge(a) && IsStraightEdge(b))
        m = MeetSegments(a, b, z);
    else if (IsStraightEdge(a))
        m = MeetSegmentArc(a, b, z);
    else if (IsStraightEdge(b))
        m = MeetSegmentArc(b, a, z);
    else
        m = MeetArcs(a, b, z);
    SnapToEnds(a, b, z, m);
    return m.R;
}
