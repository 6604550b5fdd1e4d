/*
 * Implements the basic 2D geometry of the module: point, vector and rectangle helpers, and two
 * coordinate frames built on them. TCoordSys is set either by a centre and an end point or by an
 * angle. TArcFrame places an arc, given by its end points and convexity C, in its chord frame;
 * GetCenter, GetConvexity, ArcContainsPoint and DArcContaintPoint derive arc data or test points
 * with them. The file ends with a ray-crossing inside test over TDPointList and a growable
 * TDPointArray. Sums and products run in long double and are rounded to double only at the end.
 * TArcFrame::Init must return true before any other TArcFrame member is used, since they all read
 * the fields it sets.
 */
#include "TmLib/Geomet.h"

#include "TmLib/ILists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// Starts at kMinZone; as a non-const global it keeps the last value assigned for every user of the
// module.
double dMinZone = kMinZone;

namespace {

using ld = long double;
using std::numbers::pi_v;
constexpr ld kTwoPi = 2 * pi_v<ld>;

// The length of (dx, dy) for differences of doubles: their squares stay far
// inside the long double range, so the error stays far below a double's last
// bit, as with std::hypot, at a fraction of its time (it runs for every arc).
ld Length(ld dx, ld dy) {
    return std::sqrt(dx * dx + dy * dy);
}

// Maps atan2's (-pi, pi] onto [0, 2 pi): (0, -1) gives -pi/2, stored as 3 pi/2; (0, 0) gives 0.
ld AngleOf(ld dx, ld dy) {
    ld a = std::atan2(dy, dx);
    if (a < 0) a += kTwoPi;
    return a;
}

} // namespace

double TDPoint::DistanceFrom(const TDPointBase& p) const {
    return double(Length(ld(p.x) - x, ld(p.y) - y));
}

// Tests each axis separately, a square box rather than a circle: an offset of (delta, delta)
// passes although its distance is delta times the square root of 2.
bool TDPoint::CloselyTo(const TDPointBase& p, double delta) const {
    return std::fabs(p.x - x) <= delta && std::fabs(p.y - y) <= delta;
}

bool TDArc::IsLine() const {
    return std::fabs(C) < kStraightConvexity;
}

// IsLine uses the same kStraightConvexity threshold as TArcFrame::Init, so an arc sent to
// DArcContaintPoint passes Init's convexity test.
bool TDArc::Contains(const TDPoint& p, double eps) const {
    if (IsSingular()) return p.IsEqual(P1);
    if (IsLine()) return DSegmentContaintPoint(*this, p, eps);
    return DArcContaintPoint(*this, p, eps);
}

TDEdge DEdge(const TDPoint& p1, const TDPoint& p2, double c) {
    return TDEdge{p1, p2, c};
}

// Negating C keeps the reversed edge on the same curve, bulging to the same side.
TDEdge DEdgeReverse(const TDEdge& e) {
    return TDEdge{e.P2, e.P1, -e.C};
}

void TDRect::AssignPoints(const TDPoint& a, const TDPoint& b) {
    x1 = a.x;
    y1 = a.y;
    x2 = b.x;
    y2 = b.y;
    Normalized();
}

// Assumes the rectangle is already normalized (x1 <= x2, y1 <= y2).
void TDRect::Expand(const TDPoint& p) {
    x1 = std::min(x1, p.x);
    y1 = std::min(y1, p.y);
    x2 = std::max(x2, p.x);
    y2 = std::max(y2, p.y);
}

bool TDRect::Contains(const TDPoint& p) const {
    return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2;
}

// The sums are taken in long double so that two large coordinates cannot overflow before halving.
TDPoint TDRect::Center() const {
    return TDPoint((ld(x1) + x2) / 2, (ld(y1) + y2) / 2);
}

void TDRect::Inflate(double dx, double dy) {
    x1 -= dx;
    y1 -= dy;
    x2 += dx;
    y2 += dy;
}

void TDRect::Normalized() {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
}

TDPoint DPoint(double x, double y) {
    return TDPoint(x, y);
}

TDRect DRect(double x1, double y1, double x2, double y2) {
    return TDRect{x1, y1, x2, y2};
}

TDPoint DPointAdd(const TDPoint& a, const TDPoint& b) {
    return TDPoint(a.x + b.x, a.y + b.y);
}

TDPoint DPointSub(const TDPoint& a, const TDPoint& b) {
    return TDPoint(a.x - b.x, a.y - b.y);
}

TDPoint DPointMult(const TDPoint& p, double m) {
    return TDPoint(p.x * m, p.y * m);
}

double DPointScalar(const TDPoint& a, const TDPoint& b) {
    return double(ld(a.x) * b.x + ld(a.y) * b.y);
}

double DPointModul(const TDPoint& p) {
    return double(Length(ld(p.x), ld(p.y)));
}

TDPoint DPointNorm(const TDPoint& p) {
    const ld m = Length(ld(p.x), ld(p.y));
    return TDPoint(double(p.x / m), double(p.y / m));
}

void DRectExpandByRect(TDRect& r, const TDRect& by) {
    r.x1 = std::min(r.x1, by.x1);
    r.y1 = std::min(r.y1, by.y1);
    r.x2 = std::max(r.x2, by.x2);
    r.y2 = std::max(r.y2, by.y2);
}

void DRectUnionWith(TDRect& r, const TDRect& with) {
    DRectExpandByRect(r, with);
}

// Rectangles that only touch on an edge or a corner count as intersecting.
bool DRectIntersectedWith(const TDRect& a, const TDRect& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

bool DRectContainsRect(const TDRect& outer, const TDRect& inner) {
    return inner.x1 >= outer.x1 && inner.x2 <= outer.x2 && inner.y1 >= outer.y1 &&
           inner.y2 <= outer.y2;
}

bool DRectIsEqual(const TDRect& a, const TDRect& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// The zone is kMinZone times the smallest side of any rectangle, but never below ResolutionOf of
// the largest absolute coordinate. Sides 10 and 4 give kMinZone * 4. An empty list leaves side at
// HUGE_VAL, which is reset to 0, so only ResolutionOf(0) remains.
double MinZoneOfBounds(std::initializer_list<TDRect> bounds) {
    double side = HUGE_VAL, m = 0;
    for (const TDRect& r : bounds) {
        side = std::min({side, r.DX(), r.DY()});
        m = std::max({m, std::fabs(r.x1), std::fabs(r.y1), std::fabs(r.x2), std::fabs(r.y2)});
    }
    if (side == HUGE_VAL) side = 0;
    return std::max(kMinZone * side, ResolutionOf(m));
}

// The local x axis runs from center towards end. The raw differences and their length are kept, so
// ToLocal and ToGlobal divide by FHypot instead of using rounded sine and cosine. Coincident
// points throw.
void TCoordSys::InitPoints(const TDPoint& center, const TDPoint& end) {
    const ld dx = ld(end.x) - center.x, dy = ld(end.y) - center.y;
    const ld hyp = Length(dx, dy);
    if (hyp == 0) throw Exception("Invalid params (TCoordSys.InitPoints)");
    Center = center;
    EndPoint = end;
    FDX = double(dx);
    FDY = double(dy);
    FHypot = double(hyp);
    AngleSin = double(dy / hyp);
    AngleCos = double(dx / hyp);
    FInitByPoints = true;
    AngleCalculated = false;
}

void TCoordSys::InitAngle(const TDPoint& center, double angle) {
    Center = center;
    AngleValue = angle;
    AngleCalculated = true;
    AngleCos = double(std::cos(ld(angle)));
    AngleSin = double(std::sin(ld(angle)));
    FInitByPoints = false;
}

// Rotates the offset from Center by minus the frame angle. With center (0, 0) and end (0, 2): FDX
// = 0, FDY = 2, FHypot = 2, and p = (0, 5) becomes (10 / 2, 0) = (5, 0).
TDPoint TCoordSys::ToLocal(const TDPoint& p) const {
    const ld dx = ld(p.x) - Center.x, dy = ld(p.y) - Center.y;
    if (FInitByPoints)
        return TDPoint(double((dx * FDX + dy * FDY) / FHypot),
                       double((-dx * FDY + dy * FDX) / FHypot));
    return TDPoint(double(AngleCos * dx + AngleSin * dy), double(-AngleSin * dx + AngleCos * dy));
}

TDPoint TCoordSys::ToGlobal(const TDPoint& p) const {
    const ld x = p.x, y = p.y;
    if (FInitByPoints)
        return TDPoint(double(Center.x + (x * FDX - y * FDY) / FHypot),
                       double(Center.y + (FDY * x + FDX * y) / FHypot));
    return TDPoint(double(Center.x + AngleCos * x - AngleSin * y),
                   double(Center.y + AngleSin * x + AngleCos * y));
}

double GetAngle(const TDPoint& a, const TDPoint& b) {
    return double(AngleOf(ld(b.x) - a.x, ld(b.y) - a.y));
}

// ---- the arc in its chord frame ----
//
// With a the half chord, C the convexity and s = sign(C), the centre lies at
// local (0, k), k = a (1 - C^2) / (2 C), and the radius is
// R = a (1 + C^2) / (2 |C|). Multiplying the circle's equation by 2 |C| / a
// removes k and R, which grow without bound as C goes to 0:
//   x^2 + (y - k)^2 - R^2 = x^2 + y^2 - a^2 - 2 y k, and 2 k |C| / a = s (1 - C^2).

bool TArcFrame::Init(const TDPoint& p1, const TDPoint& p2, double c) {
    // Nearly straight arcs and zero chords are refused. Init stores the chord midpoint FM, the
    // unit chord direction FU and the half chord FA.
    if (std::fabs(c) < kStraightConvexity || p1.IsEqual(p2)) return false;
    const ld dx = ld(p2.x) - p1.x, dy = ld(p2.y) - p1.y;
    const ld len = ::Length(dx, dy);
    FMx = (ld(p1.x) + p2.x) / 2;
    FMy = (ld(p1.y) + p2.y) / 2;
    FUx = dx / len;
    FUy = dy / len;
    FA = len / 2;
    FC = c;
    return true;
}

TDPoint TArcFrame::ToLocal(const TDPoint& p) const {
    const ld dx = ld(p.x) - FMx, dy = ld(p.y) - FMy;
    return TDPoint(double(dx * FUx + dy * FUy), double(-dx * FUy + dy * FUx));
}

TDPoint TArcFrame::ToGlobal(const TDPoint& q) const {
    return TDPoint(double(FMx + q.x * FUx - q.y * FUy), double(FMy + q.x * FUy + q.y * FUx));
}

TDPoint TArcFrame::DirToLocal(const TDPoint& v) const {
    return TDPoint(double(v.x * FUx + v.y * FUy), double(-v.x * FUy + v.y * FUx));
}

TDPoint TArcFrame::DirToGlobal(const TDPoint& v) const {
    return TDPoint(double(v.x * FUx - v.y * FUy), double(v.x * FUy + v.y * FUx));
}

// Signed sweep: C = 1 gives pi, a half circle; positive C runs counterclockwise.
double TArcFrame::Sweep() const {
    return double(4 * std::atan(ld(FC)));
}

// For a = 1 and C = 1: R = 1 * 2 / 2 = 1.
double TArcFrame::Radius() const {
    return double(FA * (1 + ld(FC) * FC) / (2 * std::fabs(ld(FC))));
}

double TArcFrame::Length() const {
    // |sweep| R = 2 a (1 + C^2) atan|C| / |C|; atan|C| / |C| tends to 1.
    const ld c = std::fabs(ld(FC));
    return double(2 * FA * (1 + c * c) * (std::atan(c) / c));
}

// The local y axis is the chord direction turned left, (-FUy, FUx); k is scaled along it. For C =
// 1, k = 0, so the centre is the chord midpoint.
TDPoint TArcFrame::Center() const {
    const ld k = FA * (1 - ld(FC) * FC) / (2 * ld(FC));
    return TDPoint(double(FMx - k * FUy), double(FMy + k * FUx));
}

// Direction from the centre to P1: the chord angle, turned a quarter turn towards the centre's
// side, minus half the sweep. For chord (-1, 0) to (1, 0) with C = 1: 0 - pi/2 - pi/2 = -pi,
// raised to pi, which points at P1.
double TArcFrame::StartAngle() const {
    const ld half = 2 * std::atan(ld(FC));
    ld a = std::atan2(FUy, FUx) - (FC > 0 ? pi_v<ld> / 2 : -pi_v<ld> / 2) - half;
    while (a < 0) // a > -3 pi
        a += kTwoPi;
    if (a >= kTwoPi) a -= kTwoPi;
    return double(a);
}

// Signed distance d - R of q from the circle, where d is q's distance from the centre. It is
// evaluated as (d^2 - R^2) / (d + R), with numerator and denominator both scaled by t = 2 |C| / a,
// so no k or R appears and the value stays finite as C shrinks. Positive outside the circle,
// negative inside.
double TArcFrame::RadialOffset(const TDPoint& q) const {
    const ld c = FC, t = 2 * std::fabs(c) / FA, s = c > 0 ? 1 : -1;
    const ld x = q.x, y = q.y;
    const ld num = (x * x + y * y - FA * FA) * t - 2 * s * y * (1 - c * c);
    const ld w = (1 - c * c) - s * y * t;
    return double(num / (std::sqrt(x * t * x * t + w * w) + (1 + c * c)));
}

double TArcFrame::ParamOf(const TDPoint& q) const {
    // The angle between the direction of q from the centre and the direction
    // of the arc's middle, both scaled by 2 |C| / a.
    const ld c = FC, t = 2 * std::fabs(c) / FA, s = c > 0 ? 1 : -1;
    // The sign of q.x gives the side of the arc's middle, so a point lies on the arc when its
    // parameter is within plus or minus half the sweep.
    const ld phi = std::atan2(std::fabs(ld(q.x)) * t, (1 - c * c) - s * ld(q.y) * t);
    return double(q.x < 0 ? -phi : phi);
}

// Half the sweep is 2 atan|C|. The length tolerance becomes an angle by dividing by R: for a = 1
// and C = 1 the bound is pi/2 + tol.
bool TArcFrame::InSweep(const TDPoint& q, double tol) const {
    const ld c = std::fabs(ld(FC));
    const ld slack = tol * 2 * c / (FA * (1 + c * c)); // tol / R
    return std::fabs(ld(ParamOf(q))) <= 2 * std::atan(c) + slack;
}

// psi uses the scale of ParamOf: psi = 0 gives the arc's middle (0, -a C). For a = 1 and C = 1,
// psi = pi/2 gives (1, -1 + 2 * 0.5) = (1, 0), the local P2.
TDPoint TArcFrame::LocalPointAt(double psi) const {
    // x = R sin psi; y = -a C + (a (1 + C^2) / C) sin^2(psi / 2), the form
    // without the difference of k and R.
    const ld c = FC, r = FA * (1 + c * c) / (2 * std::fabs(c));
    const ld h = std::sin(ld(psi) / 2);
    return TDPoint(double(r * std::sin(ld(psi))), double(-FA * c + FA * (1 + c * c) / c * h * h));
}

// Returns the ascending parameters of the line's crossings with the circle. qa = C is never 0
// because Init refused small C, and disc > 0 keeps m nonzero. For a = 1 and C = 1 (e = 0) with q0
// = (0, 0) and v = (1, 0): qb = 0, qc = -1, m = -1, so t = -1 and 1.
int TArcFrame::CrossLine(const TDPoint& q0, const TDPoint& v, double t[2]) const {
    // C (x^2 + y^2 - a^2) - a (1 - C^2) y = 0 along q0 + t v.
    const ld c = FC, e = FA * (1 - c * c);
    const ld qa = c;
    const ld qb = 2 * c * (ld(q0.x) * v.x + ld(q0.y) * v.y) - e * v.y;
    const ld qc = c * (ld(q0.x) * q0.x + ld(q0.y) * q0.y - FA * FA) - e * q0.y;
    const ld disc = qb * qb - 4 * qa * qc;
    if (disc < 0) return 0;
    if (disc == 0) {
        t[0] = double(-qb / (2 * qa));
        return 1;
    }
    // The root that is not a difference of nearly equal numbers first; the
    // other from the product of the roots.
    const ld m = -(qb + (qb < 0 ? -1 : 1) * std::sqrt(disc)) / 2;
    ld t1 = m / qa, t2 = qc / m;
    if (t1 > t2) std::swap(t1, t2);
    t[0] = double(t1);
    t[1] = double(t2);
    return 2;
}

// Because qa is taken as C, the result is the vertex only for a unit v. The result, -(q0 - (0, k))
// . v, is then the parameter of the line's point nearest the centre.
double TArcFrame::NearestOnLine(const TDPoint& q0, const TDPoint& v) const {
    // The vertex of the quadratic of CrossLine.
    const ld c = FC, e = FA * (1 - c * c);
    const ld qb = 2 * c * (ld(q0.x) * v.x + ld(q0.y) * v.y) - e * v.y;
    return double(-qb / (2 * c));
}

namespace {

// The chord direction turned by angle g with cos g = (1 - C^2) / (1 + C^2) and
// sin g = 2 C / (1 + C^2): g is half the sweep, without trigonometry.
TDPoint TurnByHalfSweep(ld ux, ld uy, double c, int sign) {
    const ld c2 = ld(c) * c, cs = (1 - c2) / (1 + c2), sn = sign * 2 * ld(c) / (1 + c2);
    return TDPoint(double(ux * cs - uy * sn), double(ux * sn + uy * cs));
}

} // namespace

// Turning the chord back by half the sweep gives the direction of travel at P1. For C = 1 and
// chord (1, 0) the result is (0, -1), heading towards the arc's middle at (0, -a).
TDPoint TArcFrame::StartTangent() const {
    return TurnByHalfSweep(FUx, FUy, FC, -1);
}

TDPoint TArcFrame::EndTangent() const {
    return TurnByHalfSweep(FUx, FUy, FC, 1);
}

// A part of the arc has convexity tan of a quarter of its parameter span, with FC's sign. The
// whole arc with C = 1 spans -pi/2 to pi/2, giving tan(pi/4) = 1; swapping psi1 and psi2 flips the
// sign.
double TArcFrame::SubConvexity(double psi1, double psi2) const {
    const ld c = std::tan((ld(psi2) - psi1) / 4);
    return double(FC > 0 ? c : -c);
}

// Returns false, leaving arc untouched, when Init refuses the edge.
bool GetArcGeometry(const TDPoint& p1, const TDPoint& p2, double c, TArcGeometry& arc) {
    TArcFrame f;
    if (!f.Init(p1, p2, c)) return false;
    arc.Center = f.Center();
    arc.Radius = f.Radius();
    arc.StartAngle = f.StartAngle();
    arc.Sweep = f.Sweep();
    return true;
}

bool GetCenter2(const TDPoint& p1, const TDPoint& p2, double c, double& delta, TDPoint& center) {
    TArcFrame f;
    if (!f.Init(p1, p2, c)) return false;
    center = f.Center();
    delta = f.Sweep();
    return true;
}

// In a frame with origin at the midpoint of ab and x towards b, a and b sit at (-bx, 0) and (bx,
// 0). The centre lies at (0, cy), where its distances to b and c are equal. delta is the signed
// sweep from a to c: positive when b lies counterclockwise between them, otherwise negative, going
// the other way.
bool GetCenter(const TDPoint& a, const TDPoint& b, const TDPoint& c, TDPoint& center,
               double& delta) {
    if (a.IsEqual(b)) return false;
    const TDPoint m((ld(a.x) + b.x) / 2, (ld(a.y) + b.y) / 2);
    if (m.IsEqual(b)) return false; // a and b too close to tell apart
    TCoordSys cs;
    cs.InitPoints(m, b);
    const ld bx = cs.FHypot;
    const TDPoint cl = cs.ToLocal(c);
    // c lies on line ab, so no circle passes through the three points.
    if (cl.y == 0) return false;
    const ld cy = (ld(cl.x) * cl.x + ld(cl.y) * cl.y - bx * bx) / (2 * ld(cl.y));
    center = cs.ToGlobal(TDPoint(0, double(cy)));
    const ld gA = GetAngle(center, a), gB = GetAngle(center, b), gC = GetAngle(center, c);
    // o is c's angle unwrapped to lie at or above a's, so o - gA is the counterclockwise turn from
    // a to c.
    const ld o = gA > gC ? gC + kTwoPi : gC;
    if ((gA < gB && gB < o) || (gA < gB + kTwoPi && gB + kTwoPi < o))
        delta = double(o - gA);
    else
        delta = double(o - kTwoPi - gA);
    return true;
}

// Origin p1, x along the chord, so cl.x is about the half chord. atan(cl.x / cl.y) is half the
// angle the chord subtends; returning tan of its half gives tan(sweep / 4). When the requested
// direction and the centre's side call for the longer arc, t is moved past pi/2 by a half turn. A
// centre on the chord gives a half circle: -1 when clockwise, +1 otherwise.
double GetConvexity2(const TDPoint& p1, const TDPoint& center, const TDPoint& p2, bool clockwise) {
    TCoordSys cs;
    cs.InitPoints(p1, p2);
    const TDPoint cl = cs.ToLocal(center);
    ld t;
    if (cl.y != 0) {
        t = std::atan(ld(cl.x) / cl.y);
        if (clockwise == (cl.y > 0)) t = t > 0 ? t - pi_v<ld> : t + pi_v<ld>;
    } else {
        t = clockwise ? -pi_v<ld> / 2 : pi_v<ld> / 2;
    }
    if (std::cos(t / 2) == 0) return 0;
    return double(std::tan(t / 2));
}

// Any two coincident points give convexity 0 and true; three collinear points give false. The
// direction comes from the sign of GetCenter's delta.
bool GetConvexity(const TDPoint& a, const TDPoint& b, const TDPoint& c, double& convexity) {
    if (a.IsEqual(b) || b.IsEqual(c) || a.IsEqual(c)) {
        convexity = 0;
        return true;
    }
    TDPoint center;
    double delta;
    if (!GetCenter(a, b, c, center, delta)) return false;
    convexity = GetConvexity2(a, center, c, delta < 0);
    return true;
}

// Returns the point halfway along the arc from p1 to p2, on the mean of both end radii. alpha is
// the counterclockwise angle from p1 to p2 in [0, 2 pi); a clockwise arc runs the other way, so
// its middle is turned a further half turn.
TDPoint GetArcPoint2(const TDPoint& p1, const TDPoint& center, const TDPoint& p2, bool clockwise) {
    TCoordSys cs;
    cs.InitPoints(center, p1);
    const TDPoint q = cs.ToLocal(p2);
    const ld alpha = AngleOf(q.x, q.y);
    const ld r = (ld(center.DistanceFrom(p2)) + center.DistanceFrom(p1)) / 2;
    const ld phi = clockwise ? alpha / 2 + pi_v<ld> : alpha / 2;
    return cs.ToGlobal(TDPoint(double(r * std::cos(phi)), double(r * std::sin(phi))));
}

// Tests the closed span from begin over delta, either sign, trying angle and angle shifted by plus
// or minus 2 pi. In degrees: begin 350 and delta 20 take angle 5 as 365.
bool AngleInRange(double delta, double begin, double angle) {
    const ld end = ld(begin) + delta;
    const ld lo = delta > 0 ? ld(begin) : end, hi = delta > 0 ? end : ld(begin);
    for (const ld a : {ld(angle), ld(angle) + kTwoPi, ld(angle) - kTwoPi})
        if (a >= lo && a <= hi) return true;
    return false;
}

// Tests angle only; the radius of test is not checked. tol is the zone turned into an angle by
// dividing by r. [s, e] is the span with s moved into [0, 2 pi); when e reaches 2 pi or more the
// span wraps past 0.
bool ArcContainsPoint(const TDPoint& center, const TDPoint& p1, const TDPoint& test, double delta) {
    if (delta == 0) throw Exception("arc: delta = 0");
    const ld r = center.DistanceFrom(p1);
    const ld b = GetAngle(center, p1), c = GetAngle(center, test);
    const ld tol = ZoneFor({p1, test}) / r;
    ld s = delta > 0 ? b : b + delta, e = delta > 0 ? b + delta : b;
    if (s < 0) {
        s += kTwoPi;
        e += kTwoPi;
    }
    if (e < kTwoPi) {
        // A range starting near angle 0 also takes directions just below 2 pi.
        return (s - tol <= c && c <= e + tol) || (c - kTwoPi >= s - tol && c - kTwoPi <= e + tol);
    }
    if (c >= s - tol) return true;
    return c + kTwoPi <= e + tol;
}

// The parameter t runs from P2 (t = 0) to P1 (t = 1) along the axis with the larger difference, so
// t never divides by the smaller one. dev is the offset along the other axis, not the
// perpendicular distance, and the ends get no tolerance. For P1 = (10, 1), P2 = (0, 0) and p = (5,
// 0.6): t = 0.5 and dev = -0.1.
bool DSegmentContaintPoint(const TDLine& segment, const TDPoint& p, double eps) {
    const ld dx = ld(segment.P1.x) - segment.P2.x, dy = ld(segment.P1.y) - segment.P2.y;
    const ld px = ld(p.x) - segment.P2.x, py = ld(p.y) - segment.P2.y;
    if (dx == 0 && dy == 0) return p.IsEqual(segment.P2);
    ld t, dev;
    if (std::fabs(dx) > std::fabs(dy)) {
        t = px / dx;
        dev = dy * t - py;
    } else {
        t = py / dy;
        dev = dx * t - px;
    }
    return t >= 0 && t <= 1 && std::fabs(dev) <= eps;
}

// Throws, quoting the convexity, when the frame cannot be built. Otherwise p must lie within the
// sweep, widened by ZoneFor, and within eps of the circle.
bool DArcContaintPoint(const TDArc& arc, const TDPoint& p, double eps) {
    TArcFrame f;
    if (!f.Init(arc.P1, arc.P2, arc.C)) {
        char text[96];
        std::snprintf(text, sizeof text, "Invalid params, can't calculate arccenter. Convexity: %f",
                      arc.C);
        throw Exception(text);
    }
    const TDPoint q = f.ToLocal(p);
    return f.InSweep(q, ZoneFor({arc.P1, p})) && std::fabs(f.RadialOffset(q)) <= eps;
}

void NormalizeLineY(TDPoint& p1, TDPoint& p2) {
    if (p1.y > p2.y) std::swap(p1, p2);
}

// Returns the x at which the horizontal line through p crosses the segment. The y range is half
// open, [lower, upper), so a vertex shared by two edges counts once. Horizontal edges are refused,
// and so is p equal to the given p2, tested before the swap. The points are copies, so the swap
// leaves the caller's untouched.
bool GetXDIntersection(TDPoint p1, TDPoint p2, const TDPoint& p, double& x) {
    if (p.IsEqual(p2) || p1.y == p2.y) return false;
    NormalizeLineY(p1, p2);
    if (p.y < p1.y || p.y >= p2.y) return false;
    x = double(p1.x + (ld(p.y) - p1.y) / (ld(p2.y) - p1.y) * (ld(p2.x) - p1.x));
    return true;
}

TDPointList::TDPointList() : List(std::make_unique<TTDPointList>()) {}

TDPointList::~TDPointList() = default;

TDPoint TDPointList::GetPoint(int index) const {
    return List->Get(index);
}

void TDPointList::SetPoint(int index, const TDPoint& p) {
    List->Set(index, p);
}

int TDPointList::GetCount() const {
    return List->Count();
}

int TDPointList::AddPoint(const TDPoint& p) {
    return List->Add(p);
}

void TDPointList::Clear() {
    List->Clear();
}

// Counts edges whose crossing with p's horizontal line lies at or left of p.
int TDPointList::GetIntersectionCount(const TDPoint& p) const {
    const int n = List->Count();
    int count = 0;
    double x;
    for (int i = 0; i < n; ++i) {
        // Edge (i-1, i); for i = 0 the closing edge (last, first).
        const TDPoint& a = (*List)[i == 0 ? n - 1 : i - 1];
        const TDPoint& b = (*List)[i];
        if (GetXDIntersection(a, b, p, x) && x <= p.x) ++count;
    }
    return count;
}

// Even-odd rule: an odd count means inside. Fewer than three points, or a list not marked Closed,
// gives false.
bool TDPointList::ContainsPoint(const TDPoint& p) const {
    if (List->Count() < 3 || !Closed) return false;
    return GetIntersectionCount(p) % 2 == 1;
}

// Replaces the storage with capacity default points; a negative capacity gives none.
void TDPointArray::Clear(int capacity) {
    FItems.assign(size_t(std::max(capacity, 0)), TDPoint());
    FCount = 0;
}

void TDPointArray::Add(const TDPoint& p) {
    // Storage doubles when full, starting at 2.
    if (size_t(FCount) == FItems.size()) FItems.resize(FItems.empty() ? 2 : FItems.size() * 2);
    FItems[size_t(FCount++)] = p;
}

void TDPointArray::Add(const TDPointArray& a) {
    const int n = a.FCount; // a may be this array
    for (int i = 0; i < n; ++i) {
        // The point is copied before Add because growing the vector would invalidate a reference
        // into a when a is this array.
        const TDPoint p = a.FItems[size_t(i)];
        Add(p);
    }
}

// Bounds are checked against FCount, not the storage size; the thrown Exception includes the
// index.
const TDPoint& TDPointArray::GetItem(int index) const {
    if (index < 0 || index >= FCount)
        throw Exception("Индекс точки вне допустимых границ (" + std::to_string(index) + ")");
    return FItems[size_t(index)];
}

void TDPointArray::Sort() {
    // Sorts only the first FCount points, by x, then by y.
    std::sort(FItems.begin(), FItems.begin() + FCount, [](const TDPoint& a, const TDPoint& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
}
