#include "TmLib/Geomet.h"

#include "TmLib/ILists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

double dMinZone = kMinZone;

namespace {

using ld = long double;
constexpr ld kPi = 3.141592653589793238462643383279502884L;
constexpr ld kTwoPi = 2 * kPi;
// Below this |C| the chord-height formula loses precision; use the angle form.
constexpr double kSmallConvexity = 0.01;

// The length of (dx, dy) for differences of doubles: their squares stay far
// inside the long double range, so the error stays far below a double's last
// bit, as with std::hypot, at a fraction of its time (it runs for every arc).
ld Length(ld dx, ld dy) {
    return std::sqrt(dx * dx + dy * dy);
}

ld AngleOf(ld dx, ld dy) {
    ld a = std::atan2(dy, dx);
    if (a < 0) a += kTwoPi;
    return a;
}

} // namespace

double TDPoint::DistanceFrom(const TDPointBase& p) const {
    return double(Length(ld(p.x) - x, ld(p.y) - y));
}

bool TDPoint::CloselyTo(const TDPointBase& p, double delta) const {
    return std::fabs(p.x - x) <= delta && std::fabs(p.y - y) <= delta;
}

bool TDArc::IsLine() const {
    return std::fabs(C) <= kLineConvexity;
}

bool TDArc::Contains(const TDPoint& p, double eps) const {
    if (IsSingular()) return p.IsEqual(P1);
    if (IsLine()) return DSegmentContaintPoint(*this, p, eps);
    return DArcContaintPoint(*this, p, eps);
}

TDEdge DEdge(const TDPoint& p1, const TDPoint& p2, double c) {
    return TDEdge{p1, p2, c};
}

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

void TDRect::Expand(const TDPoint& p) {
    x1 = std::min(x1, p.x);
    y1 = std::min(y1, p.y);
    x2 = std::max(x2, p.x);
    y2 = std::max(y2, p.y);
}

bool TDRect::Contains(const TDPoint& p) const {
    return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2;
}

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

bool GetCenter2(const TDPoint& p1, const TDPoint& p2, double c, double& delta, TDPoint& center) {
    if (std::fabs(c) <= kLineConvexity || p1.IsEqual(p2)) return false;
    TCoordSys chord;
    chord.InitPoints(p1, p2);
    const ld a = ld(chord.FHypot) / 2;
    ld h;
    if (std::fabs(c) <= kSmallConvexity) {
        const ld g = 2 * std::atan(-ld(c));
        h = g > 0 ? a * std::tan(g - kPi / 2) : a * std::tan(g + kPi / 2);
    } else {
        h = a * (1 - ld(c) * c) / (2 * ld(c));
    }
    center = chord.ToGlobal(TDPoint(double(a), double(h)));
    TCoordSys radial;
    radial.InitPoints(center, p1);
    const TDPoint q = radial.ToLocal(p2);
    const ld alpha = AngleOf(q.x, q.y);
    delta = double(c > 0 ? alpha : alpha - kTwoPi);
    return true;
}

bool GetCenter(const TDPoint& a, const TDPoint& b, const TDPoint& c, TDPoint& center,
               double& delta) {
    if (a.IsEqual(b)) return false;
    const TDPoint m((ld(a.x) + b.x) / 2, (ld(a.y) + b.y) / 2);
    if (m.IsEqual(b)) return false; // a and b too close to tell apart
    TCoordSys cs;
    cs.InitPoints(m, b);
    const ld bx = cs.FHypot;
    const TDPoint cl = cs.ToLocal(c);
    if (cl.y == 0) return false;
    const ld cy = (ld(cl.x) * cl.x + ld(cl.y) * cl.y - bx * bx) / (2 * ld(cl.y));
    center = cs.ToGlobal(TDPoint(0, double(cy)));
    const ld gA = GetAngle(center, a), gB = GetAngle(center, b), gC = GetAngle(center, c);
    const ld o = gA > gC ? gC + kTwoPi : gC;
    if ((gA < gB && gB < o) || (gA < gB + kTwoPi && gB + kTwoPi < o))
        delta = double(o - gA);
    else
        delta = double(o - kTwoPi - gA);
    return true;
}

double GetConvexity2(const TDPoint& p1, const TDPoint& center, const TDPoint& p2, bool clockwise) {
    TCoordSys cs;
    cs.InitPoints(p1, p2);
    const TDPoint cl = cs.ToLocal(center);
    ld t;
    if (cl.y != 0) {
        t = std::atan(ld(cl.x) / cl.y);
        if (clockwise == (cl.y > 0)) t = t > 0 ? t - kPi : t + kPi;
    } else {
        t = clockwise ? -kPi / 2 : kPi / 2;
    }
    if (std::cos(t / 2) == 0) return 0;
    return double(std::tan(t / 2));
}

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

TDPoint GetArcPoint2(const TDPoint& p1, const TDPoint& center, const TDPoint& p2, bool clockwise) {
    TCoordSys cs;
    cs.InitPoints(center, p1);
    const TDPoint q = cs.ToLocal(p2);
    const ld alpha = AngleOf(q.x, q.y);
    const ld r = (ld(center.DistanceFrom(p2)) + center.DistanceFrom(p1)) / 2;
    const ld phi = clockwise ? alpha / 2 + kPi : alpha / 2;
    return cs.ToGlobal(TDPoint(double(r * std::cos(phi)), double(r * std::sin(phi))));
}

bool AngleInRange(double delta, double begin, double angle) {
    const ld end = ld(begin) + delta;
    const ld lo = delta > 0 ? ld(begin) : end, hi = delta > 0 ? end : ld(begin);
    for (const ld a : {ld(angle), ld(angle) + kTwoPi, ld(angle) - kTwoPi})
        if (a >= lo && a <= hi) return true;
    return false;
}

bool ArcContainsPoint(const TDPoint& center, const TDPoint& p1, const TDPoint& test, double delta) {
    if (delta == 0) throw Exception("arc: delta = 0");
    const ld r = center.DistanceFrom(p1);
    const ld b = GetAngle(center, p1), c = GetAngle(center, test);
    const ld tol = dMinZone / r;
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

bool DArcContaintPoint(const TDArc& arc, const TDPoint& p, double eps) {
    TDPoint center;
    double delta;
    if (!GetCenter2(arc.P1, arc.P2, arc.C, delta, center)) {
        char text[96];
        std::snprintf(text, sizeof text, "Invalid params, can't calculate arccenter. Convexity: %f",
                      arc.C);
        throw Exception(text);
    }
    return ArcContainsPoint(center, arc.P1, p, delta) &&
           std::fabs(ld(center.DistanceFrom(p)) - center.DistanceFrom(arc.P1)) <= eps;
}

void NormalizeLineY(TDPoint& p1, TDPoint& p2) {
    if (p1.y > p2.y) std::swap(p1, p2);
}

bool GetXDIntersection(TDPoint p1, TDPoint p2, const TDPoint& p, double& x) {
    if (p.IsEqual(p2) || p1.y == p2.y) return false;
    NormalizeLineY(p1, p2);
    if (p.y < p1.y || p.y > p2.y) return false;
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

bool TDPointList::ContainsPoint(const TDPoint& p) const {
    if (List->Count() < 3 || !Closed) return false;
    return GetIntersectionCount(p) % 2 == 1;
}

void TDPointArray::Clear(int capacity) {
    FItems.assign(size_t(std::max(capacity, 0)), TDPoint());
    FCount = 0;
}

void TDPointArray::Add(const TDPoint& p) {
    if (size_t(FCount) == FItems.size()) FItems.resize(FItems.empty() ? 2 : FItems.size() * 2);
    FItems[size_t(FCount++)] = p;
}

void TDPointArray::Add(const TDPointArray& a) {
    const int n = a.FCount; // a may be this array
    for (int i = 0; i < n; ++i) {
        const TDPoint p = a.FItems[size_t(i)];
        Add(p);
    }
}

const TDPoint& TDPointArray::GetItem(int index) const {
    if (index < 0 || index >= FCount)
        throw Exception("Индекс точки вне допустимых границ (" + std::to_string(index) + ")");
    return FItems[size_t(index)];
}

void TDPointArray::Sort() {
    std::sort(FItems.begin(), FItems.begin() + FCount, [](const TDPoint& a, const TDPoint& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
}
