/*
 * Tests the geometry primitives against hand-drawn tables: IntersectEdges on segment and arc
 * pairs, PointOnEdge, the error PointOnArc raises for an arc without sweep, IsDegenerateEdge,
 * EdgeBounds, and the stretch counts of TSegmentTopoNet. Two randomized tests then compare
 * IntersectEdges on segment and segment-arc pairs with a plain solution worked in long double
 * relative to the first end. Every case runs both as drawn and shifted by 6e6 on both axes, so
 * each tolerance must hold at survey-sized coordinates too. Random pairs that come too close to an
 * end or a tangency are skipped, because either answer could be right there.
 */
#include "Geometry/Geometry.h"
#include "Geometry/SegmentTopoNet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Kind = TIntersectionKind;
using std::numbers::pi;

// Every case runs as drawn and again at survey coordinates.
constexpr double kOffsets[] = {0, 6e6};
// Table cases put points kT / 2 away, which must be accepted, and 2 kT away, which must be
// rejected.
constexpr double kT = 1e-4;

// Both axes move by the same d; convexity is left as is because the shape is only translated.
TDPoint Shift(const TDPoint& p, double d) {
    return TDPoint(p.x + d, p.y + d);
}

TDEdge Shift(const TDEdge& e, double d) {
    return DEdge(Shift(e.P1, d), Shift(e.P2, d), e.C);
}

TDEdge Seg(double x1, double y1, double x2, double y2) {
    return DEdge(TDPoint(x1, y1), TDPoint(x2, y2), 0);
}

TDPoint OnCircle(double cx, double cy, double r, double degrees) {
    const double a = degrees * pi / 180;
    return TDPoint(cx + r * std::cos(a), cy + r * std::sin(a));
}

// The arc of the circle (cx, cy, r) from an angle over a signed sweep, in degrees.
TDEdge Arc(double cx, double cy, double r, double from, double sweep) {
    // Convexity is tan(sweep / 4), signed by the sense: a sweep of 180 gives 1, and a sweep of -90
    // gives about -0.414.
    return DEdge(OnCircle(cx, cy, r, from), OnCircle(cx, cy, r, from + sweep),
                 std::tan(sweep * pi / 180 / 4));
}

// The middle of an overlap piece, as an independent witness that it lies on
// both edges.
TDPoint Middle(const TDEdge& e) {
    TArcFrame f;
    if (!f.Init(e.P1, e.P2, e.C)) return TDPoint((e.P1.x + e.P2.x) / 2, (e.P1.y + e.P2.y) / 2);
    return f.ToGlobal(f.LocalPointAt(0));
}

// The points a result carries for its kind: P1 (and P2) for meetings in
// points; the ends of O1 (and O2, or then P1) for overlaps.
std::vector<TDPoint> ResultPoints(const TEdgeIntersection& r) {
    switch (r.Kind) {
    case Kind::ikNone:
        return {};
    case Kind::ikPoint:
    case Kind::ikTangency:
        return {r.P1};
    case Kind::ikTwoPoints:
        return {r.P1, r.P2};
    case Kind::ikArcOverlap:
    case Kind::ikSegmentOverlap:
        return {r.O1.P1, r.O1.P2};
    case Kind::ikTwoArcOverlaps:
        return {r.O1.P1, r.O1.P2, r.O2.P1, r.O2.P2};
    case Kind::ikArcOverlapAndPoint:
        return {r.O1.P1, r.O1.P2, r.P1};
    }
    // Reached only for a Kind outside the listed values.
    return {};
}

struct TIntersectCase {
    const char* Name;
    TDEdge A, B;
    Kind Expected;
    std::vector<TDPoint> Points; // as ResultPoints orders them
    // Exact points are compared with IsEqual; the others are compared within 1e-7 per coordinate.
    bool Exact;                  // the points are input end points, returned bit for bit
};

TIntersectCase Case(const char* name, const TDEdge& a, const TDEdge& b, Kind kind,
                    std::vector<TDPoint> points, bool exact) {
    return TIntersectCase{name, a, b, kind, std::move(points), exact};
}

// Used for the points at which y = 0.5 meets the unit circle (x = ±√3/2), and at which the unit
// circles centred at (0, 0) and (1, 0) cross (0.5, √3/2).
const double kRoot3 = std::sqrt(3.0);

const TIntersectCase kIntersectCases[] = {
    Case("segments end to end", Seg(0, 0, 10, 0), Seg(10, 0, 10, 10), Kind::ikPoint, {{10, 0}},
         true),
    Case("collinear overlap", Seg(0, 0, 10, 0), Seg(4, 0, 15, 0), Kind::ikSegmentOverlap,
         {{4, 0}, {10, 0}}, true),
    Case("collinear, B reversed inside A", Seg(0, 0, 10, 0), Seg(7, 0, 3, 0),
         Kind::ikSegmentOverlap, {{3, 0}, {7, 0}}, true),
    Case("collinear end to end", Seg(0, 0, 10, 0), Seg(10, 0, 20, 0), Kind::ikPoint, {{10, 0}},
         true),
    Case("collinear, B ending at A's start", Seg(0, 0, 10, 0), Seg(-5, 0, 0, 0), Kind::ikPoint,
         {{0, 0}}, true),
    Case("collinear apart", Seg(0, 0, 10, 0), Seg(11, 0, 20, 0), Kind::ikNone, {}, true),
    Case("lines crossing far outside both", Seg(0, 0, 1, 0), Seg(5, 5, 5, 6), Kind::ikNone, {},
         true),
    Case("parallel", Seg(0, 0, 10, 0), Seg(0, 1, 10, 1), Kind::ikNone, {}, true),
    Case("proper crossing", Seg(0, 0, 10, 10), Seg(0, 10, 10, 0), Kind::ikPoint, {{5, 5}}, false),
    Case("end point within t of a middle", Seg(0, 0, 10, 0), Seg(5, kT / 2, 5, 10), Kind::ikPoint,
         {{5, kT / 2}}, true),
    Case("segment across a three-quarter arc", Seg(-2, 0.5, 2, 0.5), Arc(0, 0, 1, -90, 270),
         Kind::ikTwoPoints, {{-kRoot3 / 2, 0.5}, {kRoot3 / 2, 0.5}}, false),
    Case("segment tangent to an arc", Seg(-2, 1, 2, 1), Arc(0, 0, 1, 0, 180), Kind::ikTangency,
         {{0, 1}}, false),
    Case("segment tangent to the circle off the arc", Seg(-2, 1, 2, 1), Arc(0, 0, 1, 180, 180),
         Kind::ikNone, {}, true),
    Case("touching circles, point on both arcs", Arc(0, 0, 1, 0, 180), Arc(0, 2, 1, 180, 180),
         Kind::ikTangency, {{0, 1}}, false),
    Case("touching circles, point off one arc", Arc(0, 0, 1, 0, 180), Arc(0, 2, 1, 0, 180),
         Kind::ikNone, {}, true),
    Case("crossing circles, one point on both arcs", Arc(0, 0, 1, 0, 180), Arc(1, 0, 1, 90, 180),
         Kind::ikPoint, {{0.5, kRoot3 / 2}}, false),
    Case("one circle, overlap across angle 0", Arc(0, 0, 1, -60, 120), Arc(0, 0, 1, -30, 120),
         Kind::ikArcOverlap, {OnCircle(0, 0, 1, -30), OnCircle(0, 0, 1, 60)}, true),
    Case("one circle, opposite senses", Arc(0, 0, 1, 60, -120), Arc(0, 0, 1, 90, -120),
         Kind::ikArcOverlap, {OnCircle(0, 0, 1, -30), OnCircle(0, 0, 1, 60)}, true),
    Case("one circle, end to end", Arc(0, 0, 1, 0, 90), Arc(0, 0, 1, 90, 90), Kind::ikPoint,
         {OnCircle(0, 0, 1, 90)}, true),
    Case("one circle, two overlaps", Arc(0, 0, 1, 0, 270), Arc(0, 0, 1, 180, 270),
         Kind::ikTwoArcOverlaps,
         {OnCircle(0, 0, 1, 0), OnCircle(0, 0, 1, 450), OnCircle(0, 0, 1, 180),
          OnCircle(0, 0, 1, 270)},
         true),
    Case("one circle, overlap and touching at angle 0", Arc(0, 0, 1, 0, 180), Arc(0, 0, 1, 90, 270),
         Kind::ikArcOverlapAndPoint,
         {OnCircle(0, 0, 1, 90), OnCircle(0, 0, 1, 180), OnCircle(0, 0, 1, 0)}, true),
    Case("degenerate, A's start is B's end", Seg(1, 1, 1, 1), Seg(1, 1 + kT / 2, 1, 1),
         Kind::ikPoint, {{1, 1}}, true),
    Case("degenerate, A's start is only B's start", Seg(1, 1, 1, 1), Seg(1, 1, 1, 1 + kT / 2),
         Kind::ikNone, {}, true),
    Case("degenerate A on B's middle", Seg(5, 0, 5, 0), Seg(0, 0, 10, 0), Kind::ikPoint, {{5, 0}},
         true),
};

TEST(IntersectEdges, EdgeCasesAsDrawnAndAtSurveyOffsets) {
    // Each case at each offset checks the kind, the number of points and each point in
    // ResultPoints order. A segment overlap must also copy O1's ends into P1 and P2. Every overlap
    // piece must have its middle on both edges within kT; a piece with equal ends counts as
    // absent.
    for (const TIntersectCase& c : kIntersectCases) {
        for (const double d : kOffsets) {
            SCOPED_TRACE(std::string(c.Name) + " at offset " + std::to_string(d));
            const TDEdge a = Shift(c.A, d), b = Shift(c.B, d);
            const TEdgeIntersection r = IntersectEdges(a, b, kT);
            ASSERT_EQ(r.Kind, c.Expected);
            const std::vector<TDPoint> got = ResultPoints(r);
            ASSERT_EQ(got.size(), c.Points.size());
            for (size_t i = 0; i < got.size(); ++i) {
                const TDPoint want = Shift(c.Points[i], d);
                if (c.Exact) {
                    EXPECT_TRUE(got[i].IsEqual(want)) << "point " << i;
                } else {
                    EXPECT_NEAR(got[i].x, want.x, 1e-7) << "point " << i;
                    EXPECT_NEAR(got[i].y, want.y, 1e-7) << "point " << i;
                }
            }
            if (r.Kind == Kind::ikSegmentOverlap) {
                EXPECT_TRUE(r.P1.IsEqual(r.O1.P1) && r.P2.IsEqual(r.O1.P2));
            }
            for (const TDEdge* o : {&r.O1, &r.O2}) {
                if (o->P1.IsEqual(o->P2)) continue; // no such piece
                EXPECT_TRUE(PointOnEdge(a, Middle(*o), kT) && PointOnEdge(b, Middle(*o), kT));
            }
        }
    }
}

struct TPointCase {
    const char* Name;
    TDEdge E;
    TDPoint Q;
    bool On;
};

// Each distance is probed at kT / 2 and at 2 kT: off a segment's middle, past its end, off an arc
// radially, and along the circle past an arc's end, where an angle of kT / 2 radians on the unit
// circle is an arc length of kT / 2. An arc from -45 to 45 contains (1, 0) but not (-1, 0).
const TPointCase kPointCases[] = {
    {"half t above a segment's middle", Seg(0, 0, 10, 0), {5, kT / 2}, true},
    {"2 t above a segment's middle", Seg(0, 0, 10, 0), {5, 2 * kT}, false},
    {"half t beyond a segment's end", Seg(0, 0, 10, 0), {10 + kT / 2, 0}, true},
    {"2 t beyond a segment's end", Seg(0, 0, 10, 0), {10 + 2 * kT, 0}, false},
    {"half t outside an arc", Arc(0, 0, 1, 0, 90), OnCircle(0, 0, 1 + kT / 2, 45), true},
    {"2 t outside an arc", Arc(0, 0, 1, 0, 90), OnCircle(0, 0, 1 + 2 * kT, 45), false},
    {"half t along the circle past an arc's end", Arc(0, 0, 1, 0, 90),
     OnCircle(0, 0, 1, 90 + kT / 2 * 180 / pi), true},
    {"2 t along the circle past an arc's end", Arc(0, 0, 1, 0, 90),
     OnCircle(0, 0, 1, 90 + 2 * kT * 180 / pi), false},
    {"angle 0 inside an arc across it", Arc(0, 0, 1, -45, 90), {1, 0}, true},
    {"just below angle 0 past a clockwise arc's end", Arc(0, 0, 1, 90, -90),
     OnCircle(0, 0, 1, -kT / 2 * 180 / pi), true},
    {"opposite side of an arc across angle 0", Arc(0, 0, 1, -45, 90), {-1, 0}, false},
    {"degenerate edge: near its start", Seg(1, 1, 1 + kT / 2, 1), {1, 1 + kT / 2}, true},
    {"degenerate edge: 2 t from its start",
     Seg(1, 1, 1 + kT / 2, 1),
     {1 + kT / 2, 1 + 2 * kT},
     false},
};

TEST(Geometry, PointOnEdgeWithinTOfSegmentsArcsAndDegenerateEdges) {
    for (const TPointCase& c : kPointCases)
        for (const double d : kOffsets)
            EXPECT_EQ(PointOnEdge(Shift(c.E, d), Shift(c.Q, d), kT), c.On)
                << c.Name << " at offset " << d;
}

TEST(Geometry, PointOnArcWithoutSweepRaises) {
    // An arc with both ends at one point and convexity 0.5 has no sweep. The test needs an
    // Exception carrying exactly this message at both offsets; ADD_FAILURE is reached only when
    // nothing is thrown.
    for (const double d : kOffsets) {
        const TDPoint p(1 + d, 1 + d);
        try {
            PointOnArc(DEdge(p, p, 0.5), p, kT);
            ADD_FAILURE() << "no exception at offset " << d;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "arc: delta = 0");
        }
    }
}

// The heights in the comments are HalfChord times C: at chord kT / 2, C = 2 gives kT / 4 · 2 = kT
// / 2, which is degenerate, and C = 100 gives 25 kT, which is not.
TEST(Geometry, DegenerateEdgesByEndsAndByHeightOfLargeArcs) {
    const struct {
        TDEdge E;
        bool Degenerate;
    } cases[] = {
        {Seg(0, 0, kT / 2, kT / 2), true},        {Seg(0, 0, 2 * kT, 0), false},
        {DEdge({0, 0}, {kT / 2, 0}, 0.5), true},  // under half a circle: the ends decide
        {DEdge({0, 0}, {kT / 2, 0}, 2), true},    // height kT / 2
        {DEdge({0, 0}, {kT / 2, 0}, 100), false}, // height 25 kT
    };
    for (const auto& c : cases)
        for (const double d : kOffsets)
            EXPECT_EQ(IsDegenerateEdge(Shift(c.E, d), kT), c.Degenerate)
                << "C=" << c.E.C << " offset " << d;
}

// The radius-2 arc runs from 100 to 440 degrees and passes 180, 270 and 360 but not 450. Its top
// is therefore at an end: 2 sin 100 = 2 sin 80. The arc from -45 to 45 reaches x = 1 at angle 0,
// while its lowest x, h, is at its ends. The slack grows with the offset through ResolutionOf.
TEST(Geometry, EdgeBoundsTakeTheCircleExtremesWithinTheSweep) {
    const double h = std::sqrt(0.5);
    const struct {
        TDEdge E;
        TDRect Want;
    } cases[] = {
        {Seg(3, 4, 1, 2), {1, 2, 3, 4}},
        {Arc(0, 0, 1, 0, 180), {-1, 0, 1, 1}},
        {Arc(0, 0, 1, 0, -180), {-1, -1, 1, 0}},
        {Arc(0, 0, 1, -45, 90), {h, -h, 1, h}},
        {Arc(0, 0, 2, 100, 340), {-2, -2, 2, 2 * std::sin(80 * pi / 180)}},
    };
    for (const auto& c : cases) {
        for (const double d : kOffsets) {
            const TDRect r = EdgeBounds(Shift(c.E, d));
            const double tol = 1e-12 + 4 * ResolutionOf(d);
            EXPECT_NEAR(r.x1, c.Want.x1 + d, tol) << "C=" << c.E.C << " offset " << d;
            EXPECT_NEAR(r.y1, c.Want.y1 + d, tol) << "C=" << c.E.C << " offset " << d;
            EXPECT_NEAR(r.x2, c.Want.x2 + d, tol) << "C=" << c.E.C << " offset " << d;
            EXPECT_NEAR(r.y2, c.Want.y2 + d, tol) << "C=" << c.E.C << " offset " << d;
        }
    }
}

// Stretches must tile [0, 2 pi) with the number of arcs over each. In the first case, 1..3 and
// 1.5..2.5 give counts 0, 1, 2, 1, 0. In the second, 5 + 2 wraps to 7 - 2 pi, about 0.717. In the
// third, the ends 1 and 1 + tol / 2 merge into one boundary at 1.
TEST(SegmentTopoNet, StretchesTileTheTurnWithTheirCounts) {
    const double twoPi = 2 * pi, tol = 1e-9;
    const struct {
        double Start1, Sweep1, Start2, Sweep2;
        std::vector<TInterval> Want;
    } cases[] = {
        // the second arc runs clockwise over the middle of the first
        {1, 2, 2.5, -1, {{0, 1, 0}, {1, 1.5, 1}, {1.5, 2.5, 2}, {2.5, 3, 1}, {3, twoPi, 0}}},
        // the second wraps across angle 0; an arc shorter than the tolerance is not laid
        {1, 1e-12, 5, 2, {{0, 7 - twoPi, 1}, {7 - twoPi, 5, 0}, {5, twoPi, 1}}},
        // ends closer than the tolerance are one boundary
        {0, 1, 1 + tol / 2, 1, {{0, 1, 1}, {1, 2 + tol / 2, 1}, {2 + tol / 2, twoPi, 0}}},
    };
    for (const auto& c : cases) {
        TSegmentTopoNet net(tol);
        net.AddArc(c.Start1, c.Sweep1);
        net.AddArc(c.Start2, c.Sweep2);
        const std::vector<TInterval>& got = net.Stretches();
        ASSERT_EQ(got.size(), c.Want.size()) << "first arc at " << c.Start1;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].Lo, c.Want[i].Lo, 1e-15) << i;
            EXPECT_NEAR(got[i].Hi, c.Want[i].Hi, 1e-15) << i;
            EXPECT_EQ(got[i].Count, c.Want[i].Count) << i;
        }
    }
}

// ---- randomized against a plain computation in the drawing's own frame ----

using ld = long double;

// Distance of p from the segment a-b, worked relative to a.
ld DistanceToSegment(const TDPoint& p, const TDPoint& a, const TDPoint& b) {
    const ld dx = ld(b.x) - a.x, dy = ld(b.y) - a.y, px = ld(p.x) - a.x, py = ld(p.y) - a.y;
    const ld s = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), ld(0), ld(1));
    return std::hypot(px - s * dx, py - s * dy);
}

// Distance of p from the circle of the arc P1-P2 with convexity C: the centre
// lies on the chord's bisector, a (1 - C^2) / (2 C) left of its middle.
ld DistanceToArcCircle(const TDPoint& p, const TDEdge& e) {
    const ld dx = ld(e.P2.x) - e.P1.x, dy = ld(e.P2.y) - e.P1.y, len = std::hypot(dx, dy);
    const ld a = len / 2, c = e.C, k = a * (1 - c * c) / (2 * c),
             r = a * (1 + c * c) / (2 * std::fabs(c));
    const ld cx = dx / 2 - k * dy / len, cy = dy / 2 + k * dx / len; // relative to P1
    return std::fabs(std::hypot(ld(p.x) - e.P1.x - cx, ld(p.y) - e.P1.y - cy) - r);
}

constexpr double kRandomT = 1e-8;
constexpr double kClear = 1e-5; // oracle cases this close to an end or a tangency are skipped

// Each found point lies on both edges within t, and the points match the
// expected ones (in either order).
void ExpectMeeting(const TEdgeIntersection& r, const std::vector<TDPoint>& want, const TDEdge& a,
                   const TDEdge& b, double d) {
    // Two points must come as ikTwoPoints and one as ikPoint, so a tangency or an overlap fails.
    // Each point must lie within 1.01 t of a, taken as a segment, and of b; it must also be within
    // 1e-6 of an expected point once the offset d is taken off.
    const std::vector<TDPoint> got = ResultPoints(r);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_TRUE(want.size() < 2 || r.Kind == Kind::ikTwoPoints);
    ASSERT_TRUE(want.size() != 1 || r.Kind == Kind::ikPoint);
    for (const TDPoint& p : got) {
        EXPECT_LE(DistanceToSegment(p, a.P1, a.P2), 1.01 * kRandomT);
        const ld onB =
            IsStraightEdge(b) ? DistanceToSegment(p, b.P1, b.P2) : DistanceToArcCircle(p, b);
        EXPECT_LE(onB, 1.01 * kRandomT);
        const auto near = [&](const TDPoint& w) {
            return std::hypot(p.x - d - w.x, p.y - d - w.y) < 1e-6;
        };
        EXPECT_TRUE(near(want[0]) || (want.size() > 1 && near(want[1])));
    }
}

// Pairs are skipped when nearly parallel, where the cross product is under 0.05 of the lengths'
// product (under about 2.9 degrees). s and u are the crossing's parameters along a and b. A pair
// is kept only if both lie clearly inside, so a crossing is expected, or one lies clearly outside,
// so none is; the fixed seed must keep more than 200 of the 400.
TEST(IntersectEdges, RandomSegmentCrossingsMatchAPlainSolution) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> coord(-50, 50);
    int checked = 0;
    for (int n = 0; n < 400; ++n) {
        const TDEdge a = Seg(coord(rng), coord(rng), coord(rng), coord(rng));
        const TDEdge b = Seg(coord(rng), coord(rng), coord(rng), coord(rng));
        const double rx = a.P2.x - a.P1.x, ry = a.P2.y - a.P1.y;
        const double wx = b.P2.x - b.P1.x, wy = b.P2.y - b.P1.y;
        const double den = rx * wy - ry * wx;
        if (std::fabs(den) < 0.05 * std::hypot(rx, ry) * std::hypot(wx, wy)) continue;
        const double qx = b.P1.x - a.P1.x, qy = b.P1.y - a.P1.y;
        const double s = (qx * wy - qy * wx) / den, u = (qx * ry - qy * rx) / den;
        const auto inside = [](double v) { return v > kClear && v < 1 - kClear; };
        const auto outside = [](double v) { return v < -kClear || v > 1 + kClear; };
        if (!(inside(s) && inside(u)) && !outside(s) && !outside(u)) continue;
        std::vector<TDPoint> want;
        if (inside(s) && inside(u)) want.push_back(TDPoint(a.P1.x + s * rx, a.P1.y + s * ry));
        for (const double d : kOffsets) {
            SCOPED_TRACE("pair " + std::to_string(n) + " at offset " + std::to_string(d));
            const TDEdge sa = Shift(a, d), sb = Shift(b, d);
            ExpectMeeting(IntersectEdges(sa, sb, kRandomT), want, sa, sb, d);
        }
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

TEST(IntersectEdges, RandomSegmentArcCrossingsMatchAPlainSolution) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> coord(-40, 40), centre(-15, 15), radius(1, 30),
        angle(0, 2 * pi), sweep(0.1, 2 * pi - 0.1);
    int checked = 0;
    for (int n = 0; n < 400; ++n) {
        const double cx = centre(rng), cy = centre(rng), r = radius(rng), from = angle(rng);
        // The sense alternates with n, and the magnitude stays between 0.1 and 2 pi - 0.1.
        const double sw = (n % 2 ? 1 : -1) * sweep(rng);
        const TDEdge arc = Arc(cx, cy, r, from * 180 / pi, sw * 180 / pi);
        const TDEdge seg = Seg(coord(rng), coord(rng), coord(rng), coord(rng));
        // |P1 + s D - centre|^2 = r^2, then each root's angle against the sweep.
        const double dx = seg.P2.x - seg.P1.x, dy = seg.P2.y - seg.P1.y;
        const double fx = seg.P1.x - cx, fy = seg.P1.y - cy;
        const double qa = dx * dx + dy * dy, qb = 2 * (fx * dx + fy * dy),
                     qc = fx * fx + fy * fy - r * r;
        // The distance from the centre to the segment's line minus r; pairs within 1e-3 of a
        // tangency are skipped.
        const double gap = std::fabs(std::fabs(fx * dy - fy * dx) / std::sqrt(qa) - r);
        if (gap < 1e-3) continue; // near tangency
        std::vector<TDPoint> want;
        bool clear = true;
        const double disc = qb * qb - 4 * qa * qc;
        for (const double sign : {-1.0, 1.0}) {
            // With disc < 0 there are no roots, and the case stays clear with nothing expected.
            if (disc < 0) break;
            const double s = (-qb + sign * std::sqrt(disc)) / (2 * qa);
            const TDPoint p(seg.P1.x + s * dx, seg.P1.y + s * dy);
            // Angle of p measured from the arc's start in the sense of its sweep.
            double along = std::atan2(p.y - cy, p.x - cx) - from;
            if (sw < 0) along = -along;
            along = std::fmod(along + 4 * pi, 2 * pi);
            const double end = std::fabs(sw);
            // kClear is converted from a length on the circle to an angle at radius r. A root
            // close to an end of either the segment or the arc makes the whole pair unclear, and
            // it is skipped.
            const double margin = kClear / r;
            const bool onSeg = s > kClear && s < 1 - kClear, offSeg = s < -kClear || s > 1 + kClear;
            const bool onArc = along > margin && along < end - margin;
            const bool offArc = along > end + margin && along < 2 * pi - margin;
            if ((!onSeg && !offSeg) || (!onArc && !offArc)) clear = false;
            if (onSeg && onArc) want.push_back(p);
        }
        if (!clear) continue;
        for (const double d : kOffsets) {
            SCOPED_TRACE("pair " + std::to_string(n) + " at offset " + std::to_string(d));
            const TDEdge sSeg = Shift(seg, d), sArc = Shift(arc, d);
            ExpectMeeting(IntersectEdges(sSeg, sArc, kRandomT), want, sSeg, sArc, d);
        }
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

} // namespace
