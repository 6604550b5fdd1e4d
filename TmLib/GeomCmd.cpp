/*
 * Intersects two edges (line with line, line with arc, arc with arc) and reports up to two meeting
 * points; it also splits, measures, bounds and samples edges, walks a contour's edges, and cuts
 * contours into simple shapes whose nesting depth and orientation it can tell. An intersection
 * runs in four steps. The Checked form first rejects ends that lie nearer than the zone without
 * being equal. The *My form then gathers meetings at the end points through SharedEndResults and
 * merges them with the general solve through MergeMeetings. CheckResult3 snaps results onto nearby
 * ends, and the single-point forms Reduce to one point. Shape splitting first cuts a contour into
 * parts, then repeatedly cuts off loops that start and end at a repeated point.
 */
#include "TmLib/GeomCmd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

using ld = long double;

// The z of a x b in long double, so the products of large coordinates keep more of their low bits;
// zero when the vectors are parallel.
ld Cross(const TDPoint& a, const TDPoint& b) {
    return ld(a.x) * b.y - ld(a.y) * b.x;
}

// Up to four candidates before the count is checked.
struct TResults {
    TDPoint P[4];
    int N = 0;
    // Counts every point, even past the fourth, so that Take can tell an overflow apart; only the
    // first four are stored.
    void Add(const TDPoint& p) {
        if (N < 4) P[N] = p;
        ++N;
    }
    int Take(TDPoint res[2]) const {
        // res holds only two points, so a third candidate raises instead of being dropped
        // silently.
        if (N > 2) throw Exception("numRes > 2");
        for (int k = 0; k < N; ++k)
            res[k] = P[k];
        return N;
    }
};

// Shared-end logic of two edges: onFirst / onSecond tell whether a point lies
// on the first / second edge.
template <class F1, class F2>
void SharedEndResults(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                      const TDPoint& pt2e, F1&& onFirst, F2&& onSecond, bool secondEndsFirst,
                      TResults& r) {
    // Each row pairs an end a of the first edge with an end b of the second, with o1 and o2 the
    // other ends of the first and second edge.
    const struct {
        const TDPoint& a;
        const TDPoint& b;
        const TDPoint& o1;
        const TDPoint& o2;
    } pairs[4] = {{pt1b, pt2b, pt1e, pt2e},
                  {pt1b, pt2e, pt1e, pt2b},
                  {pt1e, pt2b, pt1b, pt2e},
                  {pt1e, pt2e, pt1b, pt2b}};
    // The first pair whose ends coincide wins. Its point is added once. If the other ends coincide
    // too, both edges join the same two points, giving two results. Otherwise each remaining end
    // is tested on the other edge. Example: with pt1e equal to pt2b, row three adds pt1e, then
    // pt1b if it lies on the second edge and pt2e if it lies on the first.
    for (const auto& s : pairs) {
        if (!s.a.IsEqual(s.b)) continue;
        r.Add(s.a);
        if (s.o1.IsEqual(s.o2)) {
            r.Add(s.o1);
        } else {
            if (onSecond(s.o1)) r.Add(s.o1);
            if (onFirst(s.o2)) r.Add(s.o2);
        }
        // No other row is tried, so a shared end is never added twice.
        return;
    }
    // With no shared end, each of the four ends is tested against the other edge. secondEndsFirst
    // only sets the order of the results.
    if (secondEndsFirst) {
        if (onFirst(pt2b)) r.Add(pt2b);
        if (onFirst(pt2e)) r.Add(pt2e);
        if (onSecond(pt1b)) r.Add(pt1b);
        if (onSecond(pt1e)) r.Add(pt1e);
    } else {
        if (onSecond(pt1b)) r.Add(pt1b);
        if (onSecond(pt1e)) r.Add(pt1e);
        if (onFirst(pt2b)) r.Add(pt2b);
        if (onFirst(pt2e)) r.Add(pt2e);
    }
}

// True only when p's foot falls strictly between a and b and p lies within the zone. An end point
// itself is therefore never on its own segment.
bool OnSegment(const TDPoint& a, const TDPoint& b, const TDPoint& p) {
    double d;
    return GetDistanceToLine(a, b, p, d);
}

// The foot of p on the infinite line through a and b; t is not clamped, so the foot may lie beyond
// either end.
TDPoint ProjectOnLine(const TDPoint& a, const TDPoint& b, const TDPoint& p) {
    const TDPoint d = DPointSub(b, a), w = DPointSub(p, a);
    const ld t = (ld(w.x) * d.x + ld(w.y) * d.y) / (ld(d.x) * d.x + ld(d.y) * d.y);
    return TDPoint(double(a.x + t * d.x), double(a.y + t * d.y));
}

// Tests only the distance from the circle, not whether p lies inside the sweep.
bool NearCircle(const TArcFrame& f, const TDPoint& p, double zone) {
    return std::fabs(f.RadialOffset(f.ToLocal(p))) <= zone;
}

// Both near the circle and inside the sweep, each with the zone as tolerance.
bool OnArc(const TArcFrame& f, const TDPoint& p, double zone) {
    const TDPoint q = f.ToLocal(p);
    return std::fabs(f.RadialOffset(q)) <= zone && f.InSweep(q, zone);
}

TDPoint Middle(const TDPoint& a, const TDPoint& b) {
    return TDPoint(double((ld(a.x) + b.x) / 2), double((ld(a.y) + b.y) / 2));
}

// The points of the general solve, in its order, merged with the end points
// that lie on the other edge. A point of the solve that is one meeting with an
// end point gives way to it; end points the solve missed follow. Two points are
// one meeting when the edges do not part between them (the first edge's point
// half-way lies within the zone of the second): at a shallow crossing
// the solve finds an end point lying on the other edge again, up to
// zone / sin(angle) away from it, or not at all.
template <class P1, class N2>
int MergeMeetings(const TResults& ends, const TDPoint* found, int n, P1&& projectOnFirst,
                  N2&& nearSecond, double zone, TDPoint res[2]) {
    // TResults stores at most four points, so its count is capped before the stored points are
    // read.
    const int nEnds = std::min(ends.N, 4);
    bool taken[4] = {};
    TResults r;
    for (int k = 0; k < n; ++k) {
        // Two tests of one meeting: the points lie within the zone of each other, or the midpoint
        // between them, put back on the first edge, still lies near the second.
        const auto sameMeeting = [&](const TDPoint& e) {
            return e.CloselyTo(found[k], zone) || nearSecond(projectOnFirst(Middle(e, found[k])));
        };
        // nEnds when no end matches this solve point.
        const int e = int(std::find_if(ends.P, ends.P + nEnds, sameMeeting) - ends.P);
        // A solve point far from every end is a meeting of its own.
        if (e == nEnds) {
            r.Add(found[k]);
        } else if (!taken[e]) {
            r.Add(ends.P[e]);
            taken[e] = true;
        }
    }
    // Ends the solve did not reach are still meetings and come last. Example: solve {F}, ends {E},
    // with F within the zone of E, gives res {E}.
    for (int e = 0; e < nEnds; ++e)
        if (!taken[e]) r.Add(ends.P[e]);
    return r.Take(res);
}

// The circle of an arc as the equation of its chord frame, in any frame:
// C (p - b).(p - e) - (1 - C^2) / 2 (e - b) x (p - (b + e) / 2) = 0 for the arc
// from b to e. That is C times the power of p, C |p|^2 + L.p + K, whose
// coefficients stay of the size of the chord however far the centre.
struct TCircleEquation {
    // C*|p|^2 + Lx*x + Ly*y + K; the circle's centre is -L / (2C).
    ld C = 0, Lx = 0, Ly = 0, K = 0;
    ld Scale = 0; // a (1 + C^2), a the half chord

    // Example: b (-1,0), e (1,0), C 1 gives s 0, L 0, K -1 and Scale 2. The equation |p|^2 - 1 is
    // the unit circle about the origin.
    TCircleEquation(const TDPoint& b, const TDPoint& e, double c) : C(c) {
        const ld s = (1 - C * C) / 2, wx = ld(e.x) - b.x, wy = ld(e.y) - b.y;
        const ld mx = (ld(b.x) + e.x) / 2, my = (ld(b.y) + e.y) / 2;
        Lx = -C * (ld(b.x) + e.x) + s * wy;
        Ly = -C * (ld(b.y) + e.y) - s * wx;
        K = C * (ld(b.x) * e.x + ld(b.y) * e.y) + s * (wx * my - wy * mx);
        Scale = std::sqrt(wx * wx + wy * wy) / 2 * (1 + C * C);
    }
    // C times the power of p: C (d^2 - r^2), d the distance from the centre.
    ld Value(const TDPoint& p) const {
        return C * (ld(p.x) * p.x + ld(p.y) * p.y) + Lx * p.x + Ly * p.y + K;
    }
    // The gradient, 2 C (p - centre).
    ld GradX(const TDPoint& p) const { return 2 * C * p.x + Lx; }
    ld GradY(const TDPoint& p) const { return 2 * C * p.y + Ly; }
    // Signed distance of p from the circle, positive outside.
    ld Offset(const TDPoint& p) const {
        // g is 2|C|d, and Scale equals 2|C|r. The quotient is therefore (d - r) exactly, with no
        // division by a radius that may be huge. Example: for the unit circle above, p (2,0) gives
        // Value 3, g 4 and Scale 2, so 2*3/6 = 1.
        const ld g = std::sqrt(GradX(p) * GradX(p) + GradY(p) * GradY(p));
        return 2 * (C > 0 ? 1 : -1) * Value(p) / (g + Scale);
    }
    // The point of the circle nearest p (p itself at the centre).
    TDPoint Nearest(const TDPoint& p) const {
        // The gradient times sign(C), divided by g, is the unit vector from the centre to p.
        // Stepping back along it by the offset lands on the circle.
        const ld gx = GradX(p), gy = GradY(p), g = std::sqrt(gx * gx + gy * gy);
        if (g == 0) return p;
        const ld k = (C > 0 ? 1 : -1) * Offset(p) / g;
        return TDPoint(double(p.x - k * gx), double(p.y - k * gy));
    }
    // Whether the centre lies towards +g from p, g the normal of a line through p.
    bool CentreAlong(ld gx, ld gy, const TDPoint& p) const {
        // The gradient is 2C(p - centre), so the sign of its product with g times C tells on which
        // side of p, along g, the centre lies.
        return (gx * GradX(p) + gy * GradY(p)) * C < 0;
    }
};

// In the arc's own chord frame its ends are (-a,0) and (a,0), so the equation is built there and
// the result is mapped back.
TDPoint ProjectOnCircle(const TArcFrame& f, const TDPoint& p) {
    const double a = f.HalfChord();
    const TCircleEquation circle(TDPoint(-a, 0), TDPoint(a, 0), f.Convexity());
    return f.ToGlobal(circle.Nearest(f.ToLocal(p)));
}

// An arc of an intersection: its ends as given and its chord frame.
struct TArcEdge {
    // Keeps references to b and e, which must outlive the object. Raises with the given message
    // when no frame exists for the arc.
    TArcEdge(const TDPoint& b, const TDPoint& e, double c, const char* failure) : B(b), E(e) {
        if (!F.Init(b, e, c)) throw Exception(failure);
    }
    // Local parameter 0 is the middle of the sweep, as in GetAnyPointOfArc, where the sweep runs
    // from -sweep/2 to sweep/2.
    TDPoint Middle() const { return F.ToGlobal(F.LocalPointAt(0)); }

    const TDPoint& B;
    const TDPoint& E;
    TArcFrame F;
};

// Whether two arcs lie along one circle: the ends and the middle of each within
// the zone of the other's circle.
bool OneCircle(const TArcEdge& a1, const TArcEdge& a2, double zone) {
    // Both ends and the middle of each arc are tested against the other's circle. Such arcs run
    // along each other rather than crossing, so IntersectArcsMy keeps only their end meetings.
    const auto along = [zone](const TArcEdge& a, const TArcEdge& other) {
        return NearCircle(other.F, a.B, zone) && NearCircle(other.F, a.E, zone) &&
               NearCircle(other.F, a.Middle(), zone);
    };
    return along(a1, a2) && along(a2, a1);
}

// Where the circles of two arcs meet on both arcs, the point right of the line
// from the first centre to the second first. Worked in the chord frame of the
// more curved arc s, the other arc o entering by its equation: their radical
// line, C_o F_s - C_s F_o = 0, is 2 C_s C_o (c_o - c_s).p + h = 0 and crosses
// the circle of s at the wider angle. Circles that come within the zone of
// each other touch in one point, on the larger circle.
int CrossCircles(const TArcEdge& a1, const TArcEdge& a2, double zone, TDPoint found[2]) {
    // The smaller radius gives the more curved arc s. It is worked in its own frame, where it is
    // exact.
    const bool firstCurved = a1.F.Radius() <= a2.F.Radius();
    const TArcEdge& s = firstCurved ? a1 : a2;
    const TArcEdge& o = firstCurved ? a2 : a1;
    const double a = s.F.HalfChord();
    const TCircleEquation es(TDPoint(-a, 0), TDPoint(a, 0), s.F.Convexity());
    const TCircleEquation eo(s.F.ToLocal(o.B), s.F.ToLocal(o.E), o.F.Convexity());
    // g and h are the normal and offset of the radical line, on which both circles' equations
    // agree.
    const ld gx = eo.C * es.Lx - es.C * eo.Lx, gy = eo.C * es.Ly - es.C * eo.Ly;
    const ld h = eo.C * es.K - es.C * eo.K, g2 = gx * gx + gy * gy, g = std::sqrt(g2);
    if (g2 == 0) return 0; // concentric circles of different radii
    // q0 is the radical line's point nearest the origin; v is its unit direction, turned left of
    // g.
    const TDPoint q0(double(-h * gx / g2), double(-h * gy / g2)),
        v(double(-gy / g), double(gx / g));
    const auto at = [&](double t) { return TDPoint(q0.x + t * v.x, q0.y + t * v.y); };
    const TDPoint foot = at(s.F.NearestOnLine(q0, v)); // on the line of centres
    const ld offS = es.Offset(foot), offO = eo.Offset(foot);
    // Whether the two centres lie on opposite sides of the radical line, as they do for circles
    // that lie outside each other.
    const bool apart = es.CentreAlong(gx, gy, foot) != eo.CentreAlong(gx, gy, foot);
    TDPoint local[2];
    int nc;
    // At the foot, offS + offO is the gap (or overlap) between circles that lie apart, and offS -
    // offO the same for one circle inside the other. Below the zone they touch in one point.
    if (std::fabs(apart ? offS + offO : offS - offO) < zone) {
        local[0] = eo.Nearest(foot);
        nc = 1;
    } else {
        double t[2];
        nc = s.F.CrossLine(q0, v, t);
        // Along v, which is left of g, the point right of the first centre's
        // line to the second comes first when that line runs along g.
        const bool alongG = (es.C * eo.C > 0) == firstCurved;
        for (int k = 0; k < nc; ++k)
            local[k] = at(t[alongG || nc == 1 ? k : nc - 1 - k]);
    }
    int n = 0;
    // Only crossings inside both sweeps, within the zone, are kept. Each is mapped to global
    // coordinates once for o's frame.
    for (int k = 0; k < nc; ++k) {
        const TDPoint p = s.F.ToGlobal(local[k]);
        if (s.F.InSweep(local[k], zone) && o.F.InSweep(o.F.ToLocal(p), zone)) found[n++] = p;
    }
    return n;
}

// When both results are present, the one equal to the shared end is dropped. That shared end is
// pt1e when it equals an end of the second edge, otherwise pt1b. Example: with pt1e equal to pt2b
// and results {pt1e, X}, out is X.
bool Reduce(int n, const TDPoint res[2], const TDPoint& pt1b, const TDPoint& pt1e,
            const TDPoint& pt2b, const TDPoint& pt2e, TDPoint& out) {
    if (n == 0) return false;
    if (n == 1) {
        out = res[0];
        return true;
    }
    const TDPoint& v = pt1e.IsEqual(pt2b) || pt1e.IsEqual(pt2e) ? pt1e : pt1b;
    out = res[0].IsEqual(v) ? res[1] : res[0];
    return true;
}

} // namespace

// Raises when an edge is no longer than the zone, or when an end of one edge lies within the zone
// of an end of the other without being equal to it. Equal ends count as shared ends and pass.
void TestPointsNearError(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                         const TDPoint& pt2e) {
    const char* kNear = "Точки расположены близко";
    const double zone = ZoneFor({pt1b, pt1e, pt2b, pt2e});
    if (pt1b.DistanceFrom(pt1e) <= zone || pt2b.DistanceFrom(pt2e) <= zone) throw Exception(kNear);
    for (const TDPoint* a : {&pt1b, &pt1e})
        for (const TDPoint* b : {&pt2b, &pt2e})
            if (!a->IsEqual(*b) && a->DistanceFrom(*b) <= zone) throw Exception(kNear);
}

// Each result lying within the zone of its nearest end becomes that end exactly. On a tie, the
// earlier of pt1b, pt1e, pt2b, pt2e is taken.
void CheckResult3(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                  const TDPoint& pt2e, int numRes, TDPoint res[2]) {
    const TDPoint* ends[4] = {&pt1b, &pt1e, &pt2b, &pt2e};
    const double zone = ZoneFor({pt1b, pt1e, pt2b, pt2e});
    for (int k = 0; k < std::min(numRes, 2); ++k) {
        int best = 0;
        double bestD = res[k].DistanceFrom(*ends[0]);
        for (int e = 1; e < 4; ++e) {
            const double d = res[k].DistanceFrom(*ends[e]);
            if (d < bestD) {
                best = e;
                bestD = d;
            }
        }
        if (res[k].CloselyTo(*ends[best], zone)) res[k] = *ends[best];
    }
    // Two results that snapped onto one end would stand for a single meeting, so this raises.
    if (numRes == 2 && res[0].IsEqual(res[1])) throw Exception("CheckResult3: Точки склеелись");
}

// distance is measured to the infinite line. The result is true only when the foot lies strictly
// between a and b and the distance is within the zone. Example: a (0,0), b (10,0): p (5, 0) gives
// t 0.5 and true; p (0,0) gives t 0 and false.
bool GetDistanceToLine(const TDPoint& a, const TDPoint& b, const TDPoint& p, double& distance) {
    const TDPoint d = DPointSub(b, a), w = DPointSub(p, a);
    const ld len2 = ld(d.x) * d.x + ld(d.y) * d.y;
    if (len2 == 0) throw Exception("Вырожденная прямая");
    const ld t = (ld(w.x) * d.x + ld(w.y) * d.y) / len2;
    distance = double(std::fabs(Cross(d, w)) / std::sqrt(len2));
    return t > 0 && t < 1 && distance <= ZoneFor({a, b, p});
}

bool IntersectLinesOnePoint(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                            const TDPoint& pt2e, TDPoint& res) {
    const TDPoint d1 = DPointSub(pt1e, pt1b), d2 = DPointSub(pt2e, pt2b), w = DPointSub(pt2b, pt1b);
    // Solves pt1b + t1*d1 = pt2b + t2*d2 by Cramer's rule. Parallel and collinear segments give no
    // point here.
    const ld det = Cross(d1, d2);
    if (det == 0) return false;
    const ld t1 = Cross(w, d2) / det, t2 = Cross(w, d1) / det;
    const ld zone = ZoneFor({pt1b, pt1e, pt2b, pt2e});
    // The zone expressed as a fraction of each segment's length, so t can be compared with it
    // directly.
    const ld z1 = zone / ld(DPointModul(d1)), z2 = zone / ld(DPointModul(d2));
    // A crossing beyond either segment by more than the zone is a miss.
    if (t1 < -z1 || t1 > 1 + z1 || t2 < -z2 || t2 > 1 + z2) return false;
    // Crossings this near an end were found as end-point results already.
    if (t1 <= z1 || t1 >= 1 - z1 || t2 <= z2 || t2 >= 1 - z2) throw Exception("Допуск большой");
    res = TDPoint(double(pt1b.x + t1 * d1.x), double(pt1b.y + t1 * d1.y));
    return true;
}

// End meetings come first; the interior crossing is solved only when no end lies on the other
// segment.
int IntersectLinesMy(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                     const TDPoint& pt2e, TDPoint res[2]) {
    TestPointsNearError(pt1b, pt1e, pt2b, pt2e);
    TResults r;
    SharedEndResults(
        pt1b, pt1e, pt2b, pt2e, [&](const TDPoint& p) { return OnSegment(pt1b, pt1e, p); },
        [&](const TDPoint& p) { return OnSegment(pt2b, pt2e, p); }, false, r);
    const int n = r.Take(res);
    if (n > 0) return n;
    return IntersectLinesOnePoint(pt1b, pt1e, pt2b, pt2e, res[0]) ? 1 : 0;
}

// Line and arc, arc and arc: an end point lying on the other edge within the
// zone is a meeting whatever the general solve makes of it (at a shallow
// crossing its rounding can move the crossing out of either edge); the solve
// then adds the meetings away from the end points.

int IntersectLineWithArcMy(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                           const TDPoint& pt2e, double convexity, TDPoint res[2]) {
    // In the arc's chord frame, where a nearly straight arc is as exact as its
    // chord; the line runs from q0 (pt1b) along the unit vector v.
    TArcFrame f;
    if (!f.Init(pt2b, pt2e, convexity)) throw Exception("IntersectLineWithArcMy: GetCenter2 failed");
    const double zone = ZoneFor({pt1b, pt1e, pt2b, pt2e});
    const ld dx = ld(pt1e.x) - pt1b.x, dy = ld(pt1e.y) - pt1b.y, len = std::sqrt(dx * dx + dy * dy);
    // v is a unit vector, so t is a distance along the line and is compared with len directly.
    const TDPoint q0 = f.ToLocal(pt1b), v = f.DirToLocal(TDPoint(double(dx / len), double(dy / len)));
    const auto at = [&](double t) { return TDPoint(q0.x + t * v.x, q0.y + t * v.y); };
    double t[2];
    int nc;
    const double nearest = f.NearestOnLine(q0, v);
    // When the line's nearest point lies within the zone of the circle, the line is taken as
    // touching it in one point, not as crossing it twice.
    if (std::fabs(f.RadialOffset(at(nearest))) < zone) { // the line touches the circle
        t[0] = nearest;
        nc = 1;
    } else {
        nc = f.CrossLine(q0, v, t);
    }
    TDPoint found[2];
    int n = 0;
    for (int k = 0; k < nc; ++k) {
        const TDPoint q = at(t[k]);
        // Keeps crossings on the segment, extended by the zone at both ends, that also lie in the
        // arc's sweep.
        if (t[k] >= -zone && t[k] <= len + zone && f.InSweep(q, zone)) found[n++] = f.ToGlobal(q);
    }
    TResults ends;
    // With secondEndsFirst, the arc's ends lying on the line are listed before the line's ends
    // lying on the arc.
    SharedEndResults(
        pt1b, pt1e, pt2b, pt2e, [&](const TDPoint& p) { return OnSegment(pt1b, pt1e, p); },
        [&](const TDPoint& p) { return OnArc(f, p, zone); }, true, ends);
    return MergeMeetings(
        ends, found, n, [&](const TDPoint& p) { return ProjectOnLine(pt1b, pt1e, p); },
        [&](const TDPoint& p) { return NearCircle(f, p, zone); }, zone, res);
}

int IntersectArcsMy(const TDPoint& pt1b, const TDPoint& pt1e, double c1, const TDPoint& pt2b,
                    const TDPoint& pt2e, double c2, TDPoint res[2]) {
    const char* kFailed = "IntersectArcsMy: GetCenter2 failed";
    const TArcEdge a1(pt1b, pt1e, c1, kFailed), a2(pt2b, pt2e, c2, kFailed);
    const double zone = ZoneFor({pt1b, pt1e, pt2b, pt2e});
    TResults ends;
    SharedEndResults(
        pt1b, pt1e, pt2b, pt2e, [&](const TDPoint& p) { return OnArc(a1.F, p, zone); },
        [&](const TDPoint& p) { return OnArc(a2.F, p, zone); }, true, ends);
    TDPoint found[2];
    // Arcs along one circle meet only at the end points gathered above.
    const int n = OneCircle(a1, a2, zone) ? 0 : CrossCircles(a1, a2, zone, found);
    return MergeMeetings(
        ends, found, n, [&](const TDPoint& p) { return ProjectOnCircle(a1.F, p); },
        [&](const TDPoint& p) { return NearCircle(a2.F, p, zone); }, zone, res);
}

// Each Checked form runs the same guard, solve and snap in this order; any raise from them
// propagates.
int IntersectLinesChecked(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                          const TDPoint& pt2e, TDPoint res[2]) {
    TestPointsNearError(pt1b, pt1e, pt2b, pt2e);
    const int n = IntersectLinesMy(pt1b, pt1e, pt2b, pt2e, res);
    CheckResult3(pt1b, pt1e, pt2b, pt2e, n, res);
    return n;
}

int IntersectLineWithArcChecked(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                                const TDPoint& pt2e, double convexity, TDPoint res[2]) {
    TestPointsNearError(pt1b, pt1e, pt2b, pt2e);
    const int n = IntersectLineWithArcMy(pt1b, pt1e, pt2b, pt2e, convexity, res);
    CheckResult3(pt1b, pt1e, pt2b, pt2e, n, res);
    return n;
}

int IntersectArcsChecked(const TDPoint& pt1b, const TDPoint& pt1e, double c1, const TDPoint& pt2b,
                         const TDPoint& pt2e, double c2, TDPoint res[2]) {
    TestPointsNearError(pt1b, pt1e, pt2b, pt2e);
    const int n = IntersectArcsMy(pt1b, pt1e, c1, pt2b, pt2e, c2, res);
    CheckResult3(pt1b, pt1e, pt2b, pt2e, n, res);
    return n;
}

// The single-point forms return false when nothing meets and otherwise one point, chosen by
// Reduce.
bool IntersectLines(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                    const TDPoint& pt2e, TDPoint& res) {
    TDPoint r[2];
    const int n = IntersectLinesChecked(pt1b, pt1e, pt2b, pt2e, r);
    return Reduce(n, r, pt1b, pt1e, pt2b, pt2e, res);
}

bool IntersectLineWithArc(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                          const TDPoint& pt2e, double convexity, TDPoint& res) {
    TDPoint r[2];
    const int n = IntersectLineWithArcChecked(pt1b, pt1e, pt2b, pt2e, convexity, r);
    return Reduce(n, r, pt1b, pt1e, pt2b, pt2e, res);
}

bool IntersectArcs(const TDPoint& pt1b, const TDPoint& pt1e, double c1, const TDPoint& pt2b,
                   const TDPoint& pt2e, double c2, TDPoint& res) {
    TDPoint r[2];
    const int n = IntersectArcsChecked(pt1b, pt1e, c1, pt2b, pt2e, c2, r);
    return Reduce(n, r, pt1b, pt1e, pt2b, pt2e, res);
}

bool IntersectConnects(const TGConnectFull& e1, const TGConnectFull& e2, TDPoint& point) {
    const auto isArc = [](const TGConnectFull& e) {
        // An arc whose convexity is below kStraightConvexity counts as straight, so near-straight
        // arcs go through the line solver.
        return e.ConnectType == gctArc && std::fabs(e.Arc.Convexity) >= kStraightConvexity;
    };
    const bool arc1 = isArc(e1), arc2 = isArc(e2);
    if (!arc1 && !arc2) return IntersectLines(e1.Pt1, e1.Pt2, e2.Pt1, e2.Pt2, point);
    if (arc1 && arc2)
        return IntersectArcs(e1.Pt1, e1.Pt2, e1.Arc.Convexity, e2.Pt1, e2.Pt2, e2.Arc.Convexity,
                             point);
    // The line-arc solver takes the line first, so the order of e1 and e2 is swapped when needed.
    const TGConnectFull& line = arc1 ? e2 : e1;
    const TGConnectFull& arc = arc1 ? e1 : e2;
    return IntersectLineWithArc(line.Pt1, line.Pt2, arc.Pt1, arc.Pt2, arc.Arc.Convexity, point);
}

// ---- edges ----

bool SplitConnectFull(const TGConnectFull& e, const TDPoint& p, double eps, TGConnectFull& e1,
                      TGConnectFull& e2) {
    // A cut within eps of either end would leave a half of no length, so it returns false and
    // leaves e1 and e2 unset.
    if (p.CloselyTo(e.Pt1, eps) || p.CloselyTo(e.Pt2, eps)) return false;
    e1 = e;
    e2 = e;
    e1.Pt2 = p;
    e2.Pt1 = p;
    if (e.ConnectType != gctArc) return true;
    const auto straighten = [](TGConnectFull& half) {
        half.ConnectType = gctLine;
        half.Arc.Convexity = 0;
    };
    if (std::fabs(e.Arc.Convexity) < kStraightConvexity) {
        straighten(e1);
        straighten(e2);
        return true;
    }
    TArcFrame f;
    if (!f.Init(e.Pt1, e.Pt2, e.Arc.Convexity))
        throw Exception("SplitConnectFull: GetCenter2 failed");
    // Each half keeps the circle: its sweep is the angle from its start to its
    // end seen from the centre.
    const double half = std::fabs(f.Sweep()) / 2, psi = f.ParamOf(f.ToLocal(p));
    e1.Arc.Convexity = f.SubConvexity(-half, psi);
    e2.Arc.Convexity = f.SubConvexity(psi, half);
    // A short half may fall below the straight limit and is then made a line.
    for (TGConnectFull* h : {&e1, &e2})
        if (std::fabs(h->Arc.Convexity) < kStraightConvexity) straighten(*h);
    return true;
}

double GetLengthConnectFull(const TGConnectFull& e) {
    // A near-straight arc is measured by its chord.
    if (e.ConnectType != gctArc || std::fabs(e.Arc.Convexity) < kStraightConvexity)
        return e.Pt1.DistanceFrom(e.Pt2);
    TArcFrame f;
    if (!f.Init(e.Pt1, e.Pt2, e.Arc.Convexity))
        throw Exception("GetLengthConnectFull: GetCenter2 failed");
    return f.Length();
}

TDRect GetBoundsOfConnectFull(const TGConnectFull& e) {
    TEdge edge;
    edge.P1 = e.Pt1;
    edge.P2 = e.Pt2;
    TArcGeometry arc;
    // When GetArcGeometry fails, C, Center, Delta and Radius stay 0, so the bounds are the box of
    // the ends.
    if (e.ConnectType == gctArc && GetArcGeometry(e.Pt1, e.Pt2, e.Arc.Convexity, arc)) {
        edge.C = e.Arc.Convexity;
        edge.Center = arc.Center;
        edge.Delta = arc.Sweep;
        edge.Radius = arc.Radius;
    }
    return edge.GetBounds();
}

TDPoint GetAnyPointOfArc(const TDPoint& p1, const TDPoint& p2, double c) {
    TArcFrame f;
    // With no frame (straight or degenerate arc), the chord's midpoint is used.
    if (!f.Init(p1, p2, c)) return TDPoint((ld(p1.x) + p2.x) / 2, (ld(p1.y) + p2.y) / 2);
    const ld sweep = std::fabs(ld(f.Sweep()));
    // A point kAnyPointArcFraction of the sweep past the start of the arc.
    return f.ToGlobal(f.LocalPointAt(double(-sweep / 2 + kAnyPointArcFraction * sweep)));
}

TDPoint GetAnyOfConnectFull(const TGConnectFull& e) {
    if (e.ConnectType == gctArc) return GetAnyPointOfArc(e.Pt1, e.Pt2, e.Arc.Convexity);
    // A point one third of the way from Pt1 to Pt2.
    return TDPoint(double(e.Pt1.x + (ld(e.Pt2.x) - e.Pt1.x) / 3),
                   double(e.Pt1.y + (ld(e.Pt2.y) - e.Pt1.y) / 3));
}

TDPoint GetMidstOfEdge(const TEdge& e) {
    TArcFrame f;
    // A straight edge, or one with no frame, gives its chord's midpoint; an arc gives the middle
    // of its sweep.
    if (!e.HasArc() || !f.Init(e.P1, e.P2, e.C))
        return TDPoint((ld(e.P1.x) + e.P2.x) / 2, (ld(e.P1.y) + e.P2.y) / 2);
    return f.ToGlobal(f.LocalPointAt(0));
}

// curCommand, ptFirst, ptLast and boolPrevCloseBy carry over between calls, so each call resumes
// after the last edge it returned.
bool TGComplexEnumerater::GetNextConnectFull(TGConnectFull& connect) {
    const int n = aComplex->GetCommandCount();
    while (curCommand < n) {
        const int i = curCommand++;
        const TContourCommand c = aComplex->GetCom(i);
        const bool closing = IsComplexCommandCloseBy(c);
        if (i == 0 && closing) throw Exception("Первая команда не должна быть 'Замкнуть'");
        // A MoveTo, or any first command, sets both the part start and the current point and gives
        // no edge.
        if (c.CommandType == ctMoveTo || i == 0) {
            ptFirst = ptLast = c.Point;
            continue;
        }
        // Commands with neither a point nor a closing, such as ctNone, are passed over.
        if (!closing && !IsComplexCommandSomeTo(c)) continue;
        if (closing) {
            if (boolPrevCloseBy) throw Exception("Две команды 'Замкнуть подряд'");
            boolPrevCloseBy = true;
        } else {
            boolPrevCloseBy = false;
        }
        connect.Pt1 = ptLast;
        // A closing edge runs back to the part's start, after which the current point is that
        // start.
        connect.Pt2 = closing ? ptFirst : c.Point;
        const bool arc = c.CommandType == ctArcTo || c.CommandType == ctCloseByArc;
        connect.ConnectType = arc ? gctArc : gctLine;
        connect.Arc.Convexity = arc ? c.Convexity : 0;
        // The current point moves on even for an edge of no length, which is then skipped.
        ptLast = connect.Pt2;
        if (connect.Pt1.IsEqual(connect.Pt2)) continue;
        return true;
    }
    return false;
}

TDPoint ConvertFromTM2PointToTDPoint(const TM2Point& p) {
    return TDPoint(p.X, p.Y);
}

TM2Point ConvertFromTDPointToTM2Point(const TDPoint& p) {
    return TM2Point{p.x, p.y};
}

// ---- rings ----

bool IsComplexCommandCloseBy(const TContourCommand& command) {
    return CloseCommands.Contains(command.CommandType);
}

bool IsComplexCommandSomeTo(const TContourCommand& command) {
    return CommandsWithPoint.Contains(command.CommandType);
}

bool IsContourClosed(const TContour& contour) {
    const int n = contour.GetCommandCount();
    // Only the last command decides; an earlier part may be open or closed.
    return n > 0 && CloseCommands.Contains(contour.Command(n - 1).CommandType);
}

// Parts first, then each part cut into loop-free shapes.
void SplitContourToShapes(const TContour& contour, TContourList& list) {
    TContourList parts;
    SplitComplexToShapes1(contour, parts);
    for (const auto& part : parts)
        SplitComplexToShapes2(*part, list);
}

void SplitComplexToShapes1(const TContour& contour, TContourList& list) {
    const int n = contour.GetCommandCount();
    TDPoint start;
    TContour* part = nullptr;
    bool partEnded = true;
    for (int i = 0; i < n; ++i) {
        const TContourCommand c = contour.GetCom(i);
        // start is the last MoveTo point, or the first command's point when the contour does not
        // begin with MoveTo.
        if (c.CommandType == ctMoveTo || (i == 0 && IsComplexCommandSomeTo(c))) start = c.Point;
        // A new part starts at each MoveTo and after each closing. A part opened by LineTo or
        // ArcTo gets a MoveTo to start. Example: M A, L B, L C, Close, L D gives M A, L B, L C,
        // Close and M A, L D.
        if (c.CommandType == ctMoveTo || partEnded) {
            if (part) part->EndUpdate();
            list.push_back(std::make_unique<TContour>());
            part = list.back().get();
            // Arc recomputation is held back while commands are added.
            part->BeginUpdate();
            partEnded = false;
            if (c.CommandType == ctLineTo || c.CommandType == ctArcTo) part->AddMoveTo(start);
        }
        part->AddCommand(c);
        if (IsComplexCommandCloseBy(c)) partEnded = true;
    }
    if (part) part->EndUpdate();
}

namespace {

struct TPointKey {
    // The raw bits of both coordinates: equal keys mean exactly equal coordinates, with no
    // tolerance.
    uint64_t X, Y;
    bool operator==(const TPointKey&) const = default;
};

TPointKey KeyOf(const TDPoint& p) {
    // +0.0 folds -0.0 into 0.0: the two compare equal as coordinates.
    return {std::bit_cast<uint64_t>(p.x + 0.0), std::bit_cast<uint64_t>(p.y + 0.0)};
}

struct TPointKeyHash {
    size_t operator()(const TPointKey& k) const {
        return size_t(k.X * 0x9E3779B97F4A7C15ull ^ (k.Y + 0x632BE59BD9B4E019ull + (k.X << 6)));
    }
};

void CopyCommands(const TContour& from, int first, int last, TContour& to) {
    // first and last are inclusive; nothing is copied when first > last.
    for (int k = first; k <= last; ++k)
        to.AddCommand(from.GetCom(k));
}

} // namespace

// A closing or ctNone command is returned unchanged; a LineTo or ArcTo becomes the closing command
// of the same shape.
TContourCommand MakeCloseByCommand(const TContourCommand& command) {
    switch (command.CommandType) {
    case ctLineTo:
        return ContourCloseByLine();
    case ctArcTo:
        return ContourCloseByArc(command.Convexity);
    case ctMoveTo:
        throw Exception("MakeCloseByCommand: команда не должна быть Переход");
    default:
        return command;
    }
}

// Requires the point of command i to equal that of j. loop runs from j's point through j+1..i-1
// and closes back there in place of command i. rest keeps 0..j and i+1 onward, so the path goes on
// from j's point. Example: M A, L B, L C, L B, L D with j 1, i 3 gives loop M B, L C, CloseByLine
// and rest M A, L B, L D.
void MovePartComplex(const TContour& r, int j, int i, TContour& rest, TContour& loop) {
    loop.Clear();
    loop.BeginUpdate();
    loop.AddMoveTo(r.GetCom(j).Point);
    CopyCommands(r, j + 1, i - 1, loop);
    loop.AddCommand(MakeCloseByCommand(r.GetCom(i)));
    loop.EndUpdate();
    rest.Clear();
    rest.BeginUpdate();
    CopyCommands(r, 0, j, rest);
    CopyCommands(r, i + 1, r.GetCommandCount() - 1, rest);
    rest.EndUpdate();
}

// Cuts at the first point, in command order, that repeats an earlier one. A closing command adds
// no point of its own, and must be last.
bool SplitComplexToTwo(const TContour& r, TContour& rest, TContour& loop) {
    const int n = r.GetCommandCount();
    std::unordered_map<TPointKey, int, TPointKeyHash> seen;
    seen.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const TContourInternalCommand& c = r.Command(i);
        if (CloseCommands.Contains(c.CommandType)) {
            if (i != n - 1) throw Exception("Команда Замкнуть не является последней командой");
            continue;
        }
        if (!CommandsWithPoint.Contains(c.CommandType)) continue;
        // The map keeps the first index of each point, so the loop cut off is the one between it
        // and its first repeat. Example: M A, L B, L C, L A, Close gives loop M A, L B, L C,
        // CloseByLine and rest M A, Close.
        const auto [it, inserted] = seen.emplace(KeyOf(c.Point), i);
        if (!inserted) {
            MovePartComplex(r, it->second, i, rest, loop);
            return true;
        }
    }
    return false;
}

void MakeMoveToFirstInComplex(TContour& contour) {
    if (contour.GetCommandCount() == 0) return;
    const TContourCommand c = contour.GetCom(0);
    // Keeps the point but drops the edge a leading LineTo or ArcTo would stand for.
    if (c.CommandType == ctLineTo || c.CommandType == ctArcTo)
        contour.SetCommand(0, ContourMoveTo(c.Point));
}

// With two commands or fewer there is no ring. Any count above three counts as polygonal. Three
// commands are not polygonal when they go out and straight back (LineTo then CloseByLine) or along
// the same arc and back (convexities summing to less than kMinZone).
bool IsComplexPolygonal(const TContour& r) {
    const int n = r.GetCommandCount();
    if (n <= 2) return false;
    if (IsComplexCommandCloseBy(r.GetCom(0))) throw Exception("Первая команда 'Замкнуть'");
    if (n > 3) return true;
    const TContourCommand c2 = r.GetCom(1), c3 = r.GetCom(2);
    if (c2.CommandType == ctLineTo) return c3.CommandType != ctCloseByLine;
    if (c2.CommandType == ctArcTo)
        return c3.CommandType != ctCloseByArc || std::fabs(c2.Convexity + c3.Convexity) >= kMinZone;
    return false;
}

// Works on a copy and cuts loops off while it is still polygonal. Loops that are themselves
// polygonal are kept and the rest dropped. When no point repeats, the remainder is kept as a
// shape. A remainder that is no longer polygonal is dropped.
void SplitComplexToShapes2(const TContour& part, TContourList& list) {
    auto copy = std::make_unique<TContour>();
    copy->Assign(&part);
    MakeMoveToFirstInComplex(*copy);
    while (IsComplexPolygonal(*copy)) {
        auto rest = std::make_unique<TContour>();
        auto loop = std::make_unique<TContour>();
        if (!SplitComplexToTwo(*copy, *rest, *loop)) {
            list.push_back(std::move(copy));
            return;
        }
        if (IsComplexPolygonal(*loop)) list.push_back(std::move(loop));
        copy = std::move(rest);
    }
}

TDPoint ComplexEdgePoint(const TContour& contour) {
    if (contour.GetCommandCount() < 2) throw Exception("количество команд < 2");
    TContourEdge e;
    // Edges of no length are skipped, so the point is the middle of the first real edge, a point
    // on the border.
    e.Init(&contour, 0, true);
    if (e.EndOfContour()) throw Exception("количество команд < 2");
    return GetMidstOfEdge(e);
}

// Appends, in shape order, the number of other shapes whose interior or border holds a border
// point of each shape. A single shape gets 0 without any test.
void GetShapesNesting(const TContourList& shapes, TLongintList& nesting) {
    const int n = int(shapes.size());
    if (n == 0) return;
    if (n == 1) {
        nesting.Add(0);
        return;
    }
    const size_t count = shapes.size();
    std::vector<TDRect> bounds(count);
    std::vector<bool> hasBounds(count);
    std::vector<TDPoint> points(count);
    for (int i = 0; i < n; ++i) {
        hasBounds[size_t(i)] = shapes[size_t(i)]->GetBounds(bounds[size_t(i)]);
        points[size_t(i)] = ComplexEdgePoint(*shapes[size_t(i)]);
    }
    for (int i = 0; i < n; ++i) {
        int depth = 0;
        for (int j = 0; j < n; ++j)
            if (j != i && hasBounds[size_t(j)] && bounds[size_t(j)].Contains(points[size_t(i)]) &&
                shapes[size_t(j)]->ContainsPoint(points[size_t(i)]) != prNone)
                ++depth;
        nesting.Add(depth);
    }
}

bool IsComplexClockwise(const TContour& r) {
    // Decided by the sign of GetSimpleSquare; an area of exactly zero is not clockwise.
    return r.GetSimpleSquare() > 0;
}
