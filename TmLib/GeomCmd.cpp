#include "TmLib/GeomCmd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

using ld = long double;

ld Cross(const TDPoint& a, const TDPoint& b) {
    return ld(a.x) * b.y - ld(a.y) * b.x;
}

// Up to four candidates before the count is checked.
struct TResults {
    TDPoint P[4];
    int N = 0;
    void Add(const TDPoint& p) {
        if (N < 4) P[N] = p;
        ++N;
    }
    int Take(TDPoint res[2]) const {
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
    const struct {
        const TDPoint& a;
        const TDPoint& b;
        const TDPoint& o1;
        const TDPoint& o2;
    } pairs[4] = {{pt1b, pt2b, pt1e, pt2e},
                  {pt1b, pt2e, pt1e, pt2b},
                  {pt1e, pt2b, pt1b, pt2e},
                  {pt1e, pt2e, pt1b, pt2b}};
    for (const auto& s : pairs) {
        if (!s.a.IsEqual(s.b)) continue;
        r.Add(s.a);
        if (s.o1.IsEqual(s.o2)) {
            r.Add(s.o1);
        } else {
            if (onSecond(s.o1)) r.Add(s.o1);
            if (onFirst(s.o2)) r.Add(s.o2);
        }
        return;
    }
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

bool OnSegment(const TDPoint& a, const TDPoint& b, const TDPoint& p) {
    double d;
    return GetDistanceToLine(a, b, p, d);
}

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

void TestPointsNearError(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                         const TDPoint& pt2e) {
    const char* kNear = "Точки расположены близко";
    const double zone = ZoneFor({pt1b, pt1e, pt2b, pt2e});
    if (pt1b.DistanceFrom(pt1e) <= zone || pt2b.DistanceFrom(pt2e) <= zone) throw Exception(kNear);
    for (const TDPoint* a : {&pt1b, &pt1e})
        for (const TDPoint* b : {&pt2b, &pt2e})
            if (!a->IsEqual(*b) && a->DistanceFrom(*b) <= zone) throw Exception(kNear);
}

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
    if (numRes == 2 && res[0].IsEqual(res[1])) throw Exception("CheckResult3: Точки склеелись");
}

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
    const ld det = Cross(d1, d2);
    if (det == 0) return false;
    const ld t1 = Cross(w, d2) / det, t2 = Cross(w, d1) / det;
    const ld zone = ZoneFor({pt1b, pt1e, pt2b, pt2e});
    const ld z1 = zone / ld(DPointModul(d1)), z2 = zone / ld(DPointModul(d2));
    if (t1 < -z1 || t1 > 1 + z1 || t2 < -z2 || t2 > 1 + z2) return false;
    // Crossings this near an end were found as end-point results already.
    if (t1 <= z1 || t1 >= 1 - z1 || t2 <= z2 || t2 >= 1 - z2) throw Exception("Допуск большой");
    res = TDPoint(double(pt1b.x + t1 * d1.x), double(pt1b.y + t1 * d1.y));
    return true;
}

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

int IntersectLineWithArcMy(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                           const TDPoint& pt2e, double convexity, TDPoint res[2]) {
    // In the arc's chord frame, where a nearly straight arc is as exact as its
    // chord; the line runs from q0 (pt1b) along the unit vector v.
    TArcFrame f;
    if (!f.Init(pt2b, pt2e, convexity)) throw Exception("IntersectLineWithArcMy: GetCenter2 failed");
    const double zone = ZoneFor({pt1b, pt1e, pt2b, pt2e});
    const ld dx = ld(pt1e.x) - pt1b.x, dy = ld(pt1e.y) - pt1b.y, len = std::sqrt(dx * dx + dy * dy);
    const TDPoint q0 = f.ToLocal(pt1b), v = f.DirToLocal(TDPoint(double(dx / len), double(dy / len)));
    const auto at = [&](double t) { return TDPoint(q0.x + t * v.x, q0.y + t * v.y); };
    double t[2];
    int nc;
    const double nearest = f.NearestOnLine(q0, v);
    if (std::fabs(f.RadialOffset(at(nearest))) < zone) { // the line touches the circle
        t[0] = nearest;
        nc = 1;
    } else {
        nc = f.CrossLine(q0, v, t);
    }
    int n = 0;
    for (int k = 0; k < nc; ++k) {
        const TDPoint q = at(t[k]);
        if (t[k] >= -zone && t[k] <= len + zone && f.InSweep(q, zone)) res[n++] = f.ToGlobal(q);
    }
    return n;
}

int IntersectArcsMy(const TDPoint& pt1b, const TDPoint& pt1e, double c1, const TDPoint& pt2b,
                    const TDPoint& pt2e, double c2, TDPoint res[2]) {
    TArcFrame f1, f2;
    if (!f1.Init(pt1b, pt1e, c1) || !f2.Init(pt2b, pt2e, c2))
        throw Exception("IntersectArcsMy: GetCenter2 failed");
    const double zone = ZoneFor({pt1b, pt1e, pt2b, pt2e});
    // Centres and candidates relative to pt1b: at survey offsets a centre
    // stored as a global double is already a unit in the last place off, as
    // much as the whole zone.
    const TDPoint o1 = f1.CenterFrom(pt1b), o2 = f2.CenterFrom(pt1b);
    const ld r1 = f1.Radius(), r2 = f2.Radius();
    const ld d = std::sqrt((ld(o2.x) - o1.x) * (ld(o2.x) - o1.x) + (ld(o2.y) - o1.y) * (ld(o2.y) - o1.y));
    const auto onFirst = [&](const TDPoint& p) { return f1.InSweep(f1.ToLocal(p), zone); };
    const auto onSecond = [&](const TDPoint& p) { return f2.InSweep(f2.ToLocal(p), zone); };
    const auto onBoth = [&](const TDPoint& p) { return onFirst(p) && onSecond(p); };
    const auto global = [&](ld x, ld y) { return TDPoint(double(pt1b.x + x), double(pt1b.y + y)); };
    if (d < zone && std::fabs(r1 - r2) < zone) { // one circle, by centre and radius
        TResults r;
        SharedEndResults(pt1b, pt1e, pt2b, pt2e, onFirst, onSecond, true, r);
        return r.Take(res);
    }
    int n = 0;
    if (std::fabs(d - (r1 + r2)) >= zone && std::fabs(d - std::fabs(r1 - r2)) >= zone) {
        if (d > r1 + r2 || r2 > d + r1 || r1 > d + r2) return 0;
        const ld ux = (ld(o2.x) - o1.x) / d, uy = (ld(o2.y) - o1.y) / d;
        const ld a = (r1 * r1 - r2 * r2 + d * d) / (2 * d);
        const ld h = std::sqrt(std::max<ld>(0, r1 * r1 - a * a));
        const ld mx = o1.x + a * ux, my = o1.y + a * uy;
        const TDPoint cand[2] = {global(mx + h * uy, my - h * ux), global(mx - h * uy, my + h * ux)};
        for (const TDPoint& p : cand)
            if (onBoth(p)) res[n++] = p;
        return n;
    }
    if (d < zone) return 0; // nearly concentric circles of different radii
    // Touching circles: one point, on the larger circle.
    const bool firstLarger = r1 >= r2;
    const TDPoint& from = firstLarger ? o1 : o2;
    const TDPoint& to = firstLarger ? o2 : o1;
    const ld r = firstLarger ? r1 : r2;
    const TDPoint p = global(from.x + r * (ld(to.x) - from.x) / d, from.y + r * (ld(to.y) - from.y) / d);
    if (onBoth(p)) res[n++] = p;
    return n;
}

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
        return e.ConnectType == gctArc && std::fabs(e.Arc.Convexity) >= kStraightConvexity;
    };
    const bool arc1 = isArc(e1), arc2 = isArc(e2);
    if (!arc1 && !arc2) return IntersectLines(e1.Pt1, e1.Pt2, e2.Pt1, e2.Pt2, point);
    if (arc1 && arc2)
        return IntersectArcs(e1.Pt1, e1.Pt2, e1.Arc.Convexity, e2.Pt1, e2.Pt2, e2.Arc.Convexity,
                             point);
    const TGConnectFull& line = arc1 ? e2 : e1;
    const TGConnectFull& arc = arc1 ? e1 : e2;
    return IntersectLineWithArc(line.Pt1, line.Pt2, arc.Pt1, arc.Pt2, arc.Arc.Convexity, point);
}

// ---- edges ----

bool SplitConnectFull(const TGConnectFull& e, const TDPoint& p, double eps, TGConnectFull& e1,
                      TGConnectFull& e2) {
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
    for (TGConnectFull* h : {&e1, &e2})
        if (std::fabs(h->Arc.Convexity) < kStraightConvexity) straighten(*h);
    return true;
}

double GetLengthConnectFull(const TGConnectFull& e) {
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
    if (!f.Init(p1, p2, c)) return TDPoint((ld(p1.x) + p2.x) / 2, (ld(p1.y) + p2.y) / 2);
    const ld sweep = std::fabs(ld(f.Sweep()));
    return f.ToGlobal(f.LocalPointAt(double(-sweep / 2 + kAnyPointArcFraction * sweep)));
}

TDPoint GetAnyOfConnectFull(const TGConnectFull& e) {
    if (e.ConnectType == gctArc) return GetAnyPointOfArc(e.Pt1, e.Pt2, e.Arc.Convexity);
    return TDPoint(double(e.Pt1.x + (ld(e.Pt2.x) - e.Pt1.x) / 3),
                   double(e.Pt1.y + (ld(e.Pt2.y) - e.Pt1.y) / 3));
}

TDPoint GetMidstOfEdge(const TEdge& e) {
    TArcFrame f;
    if (!e.HasArc() || !f.Init(e.P1, e.P2, e.C))
        return TDPoint((ld(e.P1.x) + e.P2.x) / 2, (ld(e.P1.y) + e.P2.y) / 2);
    return f.ToGlobal(f.LocalPointAt(0));
}

bool TGComplexEnumerater::GetNextConnectFull(TGConnectFull& connect) {
    const int n = aComplex->GetCommandCount();
    while (curCommand < n) {
        const int i = curCommand++;
        const TContourCommand c = aComplex->GetCom(i);
        const bool closing = IsComplexCommandCloseBy(c);
        if (i == 0 && closing) throw Exception("Первая команда не должна быть 'Замкнуть'");
        if (c.CommandType == ctMoveTo || i == 0) {
            ptFirst = ptLast = c.Point;
            continue;
        }
        if (!closing && !IsComplexCommandSomeTo(c)) continue;
        if (closing) {
            if (boolPrevCloseBy) throw Exception("Две команды 'Замкнуть подряд'");
            boolPrevCloseBy = true;
        } else {
            boolPrevCloseBy = false;
        }
        connect.Pt1 = ptLast;
        connect.Pt2 = closing ? ptFirst : c.Point;
        const bool arc = c.CommandType == ctArcTo || c.CommandType == ctCloseByArc;
        connect.ConnectType = arc ? gctArc : gctLine;
        connect.Arc.Convexity = arc ? c.Convexity : 0;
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
    return n > 0 && CloseCommands.Contains(contour.Command(n - 1).CommandType);
}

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
        if (c.CommandType == ctMoveTo || (i == 0 && IsComplexCommandSomeTo(c))) start = c.Point;
        if (c.CommandType == ctMoveTo || partEnded) {
            if (part) part->EndUpdate();
            list.push_back(std::make_unique<TContour>());
            part = list.back().get();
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
    for (int k = first; k <= last; ++k)
        to.AddCommand(from.GetCom(k));
}

} // namespace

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
    if (c.CommandType == ctLineTo || c.CommandType == ctArcTo)
        contour.SetCommand(0, ContourMoveTo(c.Point));
}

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
    e.Init(&contour, 0, true);
    if (e.EndOfContour()) throw Exception("количество команд < 2");
    return GetMidstOfEdge(e);
}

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
    return r.GetSimpleSquare() > 0;
}
