/*
 * Tests the geometry command library: intersections of segments and arcs, splitting edges,
 * lengths, bounds, sample points, walking contours, splitting contours into shapes, the polygonal
 * check and nesting. An edge is a TGConnectFull with two end points; an arc also has a convexity,
 * the tangent of a quarter of its signed sweep. Positive convexity runs counterclockwise and
 * negative runs clockwise. The fixture sets the global zone dMinZone to 1e-9 before each test and
 * restores kMinZone afterwards. The random tests build expected points in long double from the
 * circle through a chord, so those points do not come from the code under test.
 */
#include "TmLib/GeomCmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace {

using std::numbers::pi;
// A quarter circle sweeps pi / 2, so its convexity is tan(pi / 2 / 4); by the same rule a half
// circle has convexity tan(pi / 4) = 1.
const double kQuarter = std::tan(pi / 8); // convexity of a quarter circle

// Returns the message of an Exception thrown by fn, or "" when fn returns normally, so a call that
// was expected to throw but did not fails the string comparison; other exception types pass
// through.
std::string What(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

// Only the end points are set and ConnectType keeps its default, which IntersectChecked treats as
// a segment because it tests only for gctArc.
TGConnectFull Line(TDPoint a, TDPoint b) {
    TGConnectFull c;
    c.Pt1 = a;
    c.Pt2 = b;
    return c;
}

// The sign of conv picks the direction: Arc({1, 0}, {-1, 0}, 1) is the upper half of the unit
// circle, swept counterclockwise through (0, 1).
TGConnectFull Arc(TDPoint a, TDPoint b, double conv) {
    TGConnectFull c = Line(a, b);
    c.ConnectType = gctArc;
    c.Arc.Convexity = conv;
    return c;
}

// Compares coordinate by coordinate, not by distance, so each of x and y may be off by up to eps.
bool Near(const TDPoint& a, const TDPoint& b, double eps = 1e-12) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}

// The checked variant of the family of a and b; a segment goes first with an arc.
int IntersectChecked(const TGConnectFull& a, const TGConnectFull& b, TDPoint res[2]) {
    const bool arcA = a.ConnectType == gctArc, arcB = b.ConnectType == gctArc;
    if (!arcA && !arcB) return IntersectLinesChecked(a.Pt1, a.Pt2, b.Pt1, b.Pt2, res);
    if (arcA && arcB)
        return IntersectArcsChecked(a.Pt1, a.Pt2, a.Arc.Convexity, b.Pt1, b.Pt2, b.Arc.Convexity,
                                    res);
    // For a segment and an arc, the segment is passed first whichever argument it was, so the
    // points come back in the order of the segment-with-arc variant.
    const TGConnectFull& line = arcA ? b : a;
    const TGConnectFull& arc = arcA ? a : b;
    return IntersectLineWithArcChecked(line.Pt1, line.Pt2, arc.Pt1, arc.Pt2, arc.Arc.Convexity,
                                       res);
}

// dMinZone is global, so restoring it in TearDown keeps the 1e-9 zone from leaking into tests
// outside this fixture.
class GeomCmd : public ::testing::Test {
protected:
    void SetUp() override { dMinZone = 1e-9; }
    void TearDown() override { dMinZone = kMinZone; }
};

TEST_F(GeomCmd, IntersectionFamiliesOnTheirCharacteristicCases) {
    // Sines of 60 and 45 degrees, used for points on the unit circle.
    const double s3 = std::sqrt(3.0) / 2, s2 = std::sqrt(0.5);
    // Worked cases: the line y = 0.5 meets the unit circle at x = ±sqrt(1 - 0.25) = ±s3. In "one
    // circle, overlapping" the second arc starts at 45 degrees and sweeps 4 * 5pi/16 = 5pi/4
    // counterclockwise to 270 degrees, so it shares 45 to 180 degrees with the upper half circle
    // and the two ends of that stretch are reported. Public is the single point IntersectConnects
    // is expected to give, which need not be First: for the collinear overlap it is (1, 0).
    struct TCase {
        const char* Name;
        TGConnectFull A, B;
        int Count;             // from the checked variant
        TDPoint First, Second; // in order
        TDPoint Public;
    } cases[] = {
        {"crossing segments", Line({0, 0}, {2, 2}), Line({0, 2}, {2, 0}), 1, {1, 1}, {}, {1, 1}},
        {"shared end", Line({0, 0}, {1, 0}), Line({1, 0}, {1, 1}), 1, {1, 0}, {}, {1, 0}},
        {"collinear overlap",
         Line({0, 0}, {2, 0}),
         Line({0, 0}, {1, 0}),
         2,
         {0, 0},
         {1, 0},
         {1, 0}},
        {"T junction", Line({0, 0}, {2, 0}), Line({1, 0}, {1, 1}), 1, {1, 0}, {}, {1, 0}},
        {"parallel", Line({0, 0}, {2, 0}), Line({0, 1}, {2, 1}), 0, {}, {}, {}},
        {"tangent segment", Line({-2, 1}, {2, 1}), Arc({1, 0}, {-1, 0}, 1), 1, {0, 1}, {}, {0, 1}},
        {"secant segment",
         Line({-2, 0.5}, {2, 0.5}),
         Arc({1, 0}, {-1, 0}, 1),
         2,
         {-s3, 0.5},
         {s3, 0.5},
         {-s3, 0.5}},
        {"segment misses arc", Line({-2, -0.5}, {2, -0.5}), Arc({1, 0}, {-1, 0}, 1), 0, {}, {}, {}},
        {"arcs crossing",
         Arc({1, 0}, {-1, 0}, 1),
         Arc({2, 0}, {0, 0}, 1),
         1,
         {0.5, s3},
         {},
         {0.5, s3}},
        {"one circle, shared end",
         Arc({1, 0}, {0, 1}, kQuarter),
         Arc({0, 1}, {-1, 0}, kQuarter),
         1,
         {0, 1},
         {},
         {0, 1}},
        {"one circle, overlapping",
         Arc({1, 0}, {-1, 0}, 1),
         Arc({s2, s2}, {0, -1}, std::tan(5 * pi / 16)),
         2,
         {s2, s2},
         {-1, 0},
         {s2, s2}},
        {"touching circles",
         Arc({-1, 0}, {1, 0}, -1),
         Arc({1, 0}, {3, 0}, 1),
         1,
         {1, 0},
         {},
         {1, 0}},
    };
    // SCOPED_TRACE attaches the case name to any failure inside this iteration.
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        TDPoint res[2];
        const int n = IntersectChecked(t.A, t.B, res);
        // ASSERT stops the whole test at the first wrong count, so the later cases are not run.
        ASSERT_EQ(n, t.Count);
        if (n >= 1) {
            EXPECT_TRUE(Near(res[0], t.First, 1e-9)) << res[0].x << "," << res[0].y;
        }
        if (n == 2) {
            EXPECT_TRUE(Near(res[1], t.Second, 1e-9)) << res[1].x << "," << res[1].y;
        }
        TDPoint p;
        // IntersectConnects returns whether any point exists, so it must agree with a nonzero
        // count from the checked variant.
        EXPECT_EQ(IntersectConnects(t.A, t.B, p), n > 0);
        if (n > 0) {
            EXPECT_TRUE(Near(p, t.Public, 1e-9)) << p.x << "," << p.y;
        }
    }
}

// At survey coordinates one unit in the last place (9e-10) is as large as the
// default zone: arcs that share an end must still meet there, and two arcs of
// one circle must be recognised as one.
TEST_F(GeomCmd, ArcIntersectionsAtSurveyCoordinates) {
    const TDPoint a(6129494.3460056335, 4541554.787036763), shared(6129703.72868091, 4541315.970746619),
        b(6130062.9966955185, 4541257.758440628);
    TDPoint res[2];
    // The first arc ends at shared and the second arc starts there; shared may be returned as
    // either of the two results.
    const int n = IntersectArcsChecked(a, shared, 0.7005657562497631, shared, b, -0.3629199006399486, res);
    ASSERT_GE(n, 1);
    EXPECT_TRUE(res[0].IsEqual(shared) || (n == 2 && res[1].IsEqual(shared)));
    TDPoint p;
    EXPECT_TRUE(IntersectConnects(Arc(a, shared, 0.7005657562497631),
                                  Arc(shared, b, -0.3629199006399486), p));

    // Two overlapping arcs of one circle of radius 40, their ends rounded to
    // doubles: each has an end on the other, and nothing else.
    const TDPoint o(5123325.2, 1835541.63);
    const double r = 40;
    // Maps an angle to the point on the radius-40 circle about o, rounded to double.
    const auto at = [&](double angle) {
        return TDPoint(o.x + r * std::cos(angle), o.y + r * std::sin(angle));
    };
    const double a0 = 0.3, a1 = 1.9, b0 = 1.2, b1 = 2.6;
    // Convexity is tan(sweep / 4): arc a runs from 0.3 to 1.9 rad and arc b from 1.2 to 2.6 rad.
    // They overlap between 1.2 and 1.9, so the two results are b's start at(b0) and then a's end
    // at(a1).
    ASSERT_EQ(IntersectArcsChecked(at(a0), at(a1), std::tan((a1 - a0) / 4), at(b0), at(b1),
                                   std::tan((b1 - b0) / 4), res),
              2);
    EXPECT_TRUE(res[0].IsEqual(at(b0)));
    EXPECT_TRUE(res[1].IsEqual(at(a1)));
    // Clockwise the other way round, the same two points.
    ASSERT_EQ(IntersectArcsChecked(at(b1), at(b0), -std::tan((b1 - b0) / 4), at(a1), at(a0),
                                   -std::tan((a1 - a0) / 4), res),
              2);
}

// The reported cases: an arc across nearly straight arcs, given from the
// chord (expected points from 80-digit arithmetic), and ends lying on the other
// edge at a shallow angle.
TEST_F(GeomCmd, NearlyStraightArcsAndShallowEndsMeetWhereTheyShould) {
    // Survey-scale data for the last case, in which arcStart is expected to lie on the segment.
    const TDPoint lineStart(2972675.900378233, 923159.4967383035),
        lineEnd(2972540.34235876, 923217.0806116216);
    const TDPoint arcStart(2972610.7398443543, 923187.1763690829),
        arcEnd(2972683.4155401182, 923061.0299397283);
    // Worked case: the half circle from (0, 0) to (100, 0) has centre (50, 0) and radius 50 and
    // passes through (50, -50). At half chord 100 and 50 from its middle, the arc of convexity
    // 1e-9 bulges about 1e-9 * (100^2 - 50^2) / 100 = 7.5e-8 from its chord x = 50, which gives
    // the expected x of 50.000000075.
    struct TCase {
        const char* Name;
        TGConnectFull A, B;
        std::vector<TDPoint> Expected; // in order, to 1e-11
    } cases[] = {
        {"half circle across an arc of 1e-9",
         Arc({0, 0}, {100, 0}, 1),
         Arc({50, -100}, {50, 100}, 1e-9),
         {{50.000000075, -50}}},
        {"nearly straight arcs sharing an end",
         Arc({0, 0}, {100, 0}, 3e-7),
         Arc({100, 0}, {0, -100}, -2e-9),
         {{100, 0}}},
        {"shared start and a crossing",
         Arc({0, 0}, {100, 0}, 0.5),
         Arc({0, 0}, {100, -100}, -3e-9),
         {{0, 0}, {12.500000525, -12.50000039375}}},
        {"arc starting on a segment",
         Line({0, 0}, {100, 0}),
         Arc({50, 4e-11}, {60, 0.05}, -0.01),
         {{50, 4e-11}}},
        {"segment starting on a segment",
         Line({0, 0}, {100, 0}),
         Line({50, 4e-11}, {60, 0.05}),
         {{50, 4e-11}}},
        {"survey: arc starting on a segment",
         Line(lineStart, lineEnd),
         Arc(arcStart, arcEnd, -0.3204489224754987),
         {arcStart}},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        TDPoint res[2];
        const int n = IntersectChecked(t.A, t.B, res);
        // The number of points must match exactly, with no extra or missing point.
        ASSERT_EQ(n, int(t.Expected.size()));
        for (int k = 0; k < n; ++k)
            EXPECT_TRUE(Near(res[k], t.Expected[size_t(k)], 1e-11)) << res[k].x << "," << res[k].y;
        TDPoint p;
        // Each case has at least one expected point, so the public call must report a hit.
        EXPECT_TRUE(IntersectConnects(t.A, t.B, p));
    }
}

// An edge of chord 1 to 1000 m at a survey offset: straight, a real arc or a
// nearly straight one. Points of it come from the circle through its chord with
// the arc's sagitta, in long double, so none from the code under test.
struct TTestEdge {
    // Local coordinates are xi along the chord from its middle and y to the left of it, so the
    // chord ends lie at xi = ±A.
    long double Mx, My, Ux, Uy, A; // chord middle, unit chord, half chord
    // Convexity of the edge; 0 makes Connect return a segment.
    double C;
    // The ends are rounded from long double to double, so they can sit a rounding step off the
    // exact circle.
    TGConnectFull Connect() const {
        const TDPoint p1(double(Mx - A * Ux), double(My - A * Uy)),
            p2(double(Mx + A * Ux), double(My + A * Uy));
        return C == 0 ? Line(p1, p2) : Arc(p1, p2, C);
    }
    // The local offset from the chord at xi, on the arc's side.
    long double Offset(long double xi) const {
        // Solves C (xi^2 + y^2 - A^2) - A (1 - C^2) y = 0 for the root near the chord in a form
        // with no subtraction, so tiny C does not cancel. At xi = 0 the root e + sqrt becomes 2A
        // and the offset is -C * A, the sagitta: C = 1, A = 1 gives -1, the far side of a half
        // circle.
        const long double c = C, e = A * (1 - c * c);
        return -2 * c * (A * A - xi * xi) / (e + std::sqrt(e * e + 4 * c * c * (A * A - xi * xi)));
    }
    // Turns local (xi, y) into world x using the unit chord, with y along the left normal (-Uy,
    // Ux).
    long double X(long double xi, long double y) const { return Mx + xi * Ux - y * Uy; }
    long double Y(long double xi, long double y) const { return My + xi * Uy + y * Ux; }
    // The unit tangent at xi, from the gradient of C (x^2 + y^2 - a^2) - a (1 - C^2) y.
    void Tangent(long double xi, long double& tx, long double& ty) const {
        // Turning the gradient (gx, gy) by 90 degrees gives the tangent. For C = 0 the gradient is
        // (0, -A), so the tangent is (Ux, Uy), the chord direction.
        const long double c = C, gx = 2 * c * xi, gy = 2 * c * Offset(xi) - A * (1 - c * c);
        const long double lx = -gy, ly = gx, l = std::hypot(lx, ly);
        tx = (lx * Ux - ly * Uy) / l;
        ty = (lx * Uy + ly * Ux) / l;
    }
};

// Draws random edges from a seeded mt19937, so each test replays the same sequence on every run.
class TEdgeMaker {
public:
    explicit TEdgeMaker(unsigned seed) : FRng(seed) {}
    double Unit() { return FUnit(FRng); }
    double Sign() { return Unit() < 0.5 ? -1 : 1; }
    // The exponent -9 + 3u puts |C| between 1e-9 and 1e-6.
    double NearlyStraight() { return Sign() * std::pow(10.0, -9 + 3 * Unit()); }
    // int(3 * Unit()) is 0, 1 or 2 because Unit is below 1, so segments, real arcs with |C| in
    // [0.05, 1] and nearly straight arcs each come about a third of the time.
    double AnyConvexity() {
        switch (int(3 * Unit())) {
        case 0:
            return 0;
        case 1:
            return Sign() * (0.05 + 0.95 * Unit());
        default:
            return NearlyStraight();
        }
    }
    // An edge whose chord starts at (x, y) in the direction angle.
    TTestEdge From(long double x, long double y, long double angle, double c) {
        TTestEdge e;
        // 10^(3u) / 2 gives a half chord of 0.5 to 500, so the chord is 1 to 1000 long.
        e.A = std::pow(10.0L, 3 * Unit()) / 2;
        e.Ux = std::cos(angle);
        e.Uy = std::sin(angle);
        // The middle lies A along the direction, which puts the chord's first end at (x, y).
        e.Mx = x + e.A * e.Ux;
        e.My = y + e.A * e.Uy;
        e.C = c;
        return e;
    }
    TTestEdge AtSurveyOffset(double c) {
        // The start lies in a 1e5 square near (3e6, 9e5), where one unit in the last place of a
        // coordinate is close to the zone.
        return From(3e6 + 1e5 * Unit(), 9e5 + 1e5 * Unit(), 2 * pi * Unit(), c);
    }

private:
    std::mt19937 FRng;
    // Yields values in [0, 1).
    std::uniform_real_distribution<double> FUnit{0, 1};
};

// An edge that starts within a third of the zone of another edge, at any
// angle down to a tenth of a milliradian: that start is always among the
// points found, snapped onto itself.
TEST_F(GeomCmd, EndPointsOnTheOtherEdgeAreAlwaysFound) {
    // A fixed seed keeps failures at a given k reproducible.
    TEdgeMaker make(31);
    for (int k = 0; k < 20000; ++k) {
        const TTestEdge a = make.AtSurveyOffset(make.AnyConvexity());
        // xi stays within 0.9 of the half chord, so the point on a keeps away from a's own ends.
        const long double xi = a.A * (1.8L * make.Unit() - 0.9L), off = a.Offset(xi);
        // The start is moved off a by up to a third of the zone, across the chord in local y.
        const long double shift = dMinZone / 3 * (2 * make.Unit() - 1);
        long double tx, ty;
        a.Tangent(xi, tx, ty);
        // Half the draws use angles spread over 1e-4 to 1 rad on a log scale; the others use any
        // angle up to pi. Either sign is used.
        const double angle = make.Sign() * (make.Unit() < 0.5 ? std::pow(10.0, -4 + 4 * make.Unit())
                                                              : pi * make.Unit());
        // This is the rounded start that the edge b must keep exactly.
        const TDPoint start(double(a.X(xi, off + shift)), double(a.Y(xi, off + shift)));
        const TTestEdge b =
            make.From(start.x, start.y, std::atan2(ty, tx) + angle, make.AnyConvexity());
        TGConnectFull eb = b.Connect();
        // Connect recomputes Pt1 from the middle and may round it differently, so the exact start
        // is written back; Pt2 and the convexity are unchanged.
        eb.Pt1 = start;
        TDPoint res[2];
        const int n = IntersectChecked(a.Connect(), eb, res);
        ASSERT_TRUE(std::any_of(res, res + n, [&](const TDPoint& p) { return p.IsEqual(start); }))
            << "k=" << k << " n=" << n;
    }
}

// A nearly straight arc (|C| from 1e-9 to 1e-6) that passes through a point
// of another edge crosses it there, to a few zones, at survey offsets.
TEST_F(GeomCmd, NearlyStraightArcsCrossWhereTheirChordsSay) {
    TEdgeMaker make(47);
    for (int k = 0; k < 20000; ++k) {
        const TTestEdge a = make.AtSurveyOffset(make.AnyConvexity());
        // A point on a within 0.8 of its half chord, taken with its exact arc offset.
        const long double xa = a.A * (1.6L * make.Unit() - 0.8L), ya = a.Offset(xa);
        const long double x = a.X(xa, ya), y = a.Y(xa, ya);
        long double tx, ty;
        a.Tangent(xa, tx, ty);
        // The nearly straight arc, placed so that its arc runs through (x, y)
        // at 0.2 to 1.57 rad from a's tangent.
        const long double angle = std::atan2(ty, tx) + make.Sign() * (0.2 + 1.37 * make.Unit());
        // b is built at the origin only to fix its direction, half chord and convexity; its middle
        // is moved below.
        TTestEdge b = make.From(0, 0, angle, make.NearlyStraight());
        const long double xb = b.A * (1.6L * make.Unit() - 0.8L), yb = b.Offset(xb);
        // Shifts b's middle so that b's own arc point at xb, offset yb, lands on (x, y) on a.
        b.Mx = x - (xb * b.Ux - yb * b.Uy);
        b.My = y - (xb * b.Uy + yb * b.Ux);
        TDPoint res[2];
        const int n = IntersectChecked(a.Connect(), b.Connect(), res);
        // The allowed miss is four times the zone that ZoneFor gives at that point.
        const double tolerance = 4 * ZoneFor({TDPoint(double(x), double(y))});
        ASSERT_TRUE(std::any_of(res, res + n,
                                [&](const TDPoint& p) {
                                    return std::hypot(double(p.x - x), double(p.y - y)) <=
                                           tolerance;
                                }))
            << "k=" << k << " C=" << a.C << ", " << b.C;
    }
}

// Lengths and halves of nearly straight arcs come from the convexity and the
// chord: the length of a 100 m arc of |C| = 5e-15 is 100, not 100.000251.
TEST_F(GeomCmd, NearlyStraightArcsKeepLengthAndCircleWhenSplit) {
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the arc must give its chord
    // length of 100.
    EXPECT_DOUBLE_EQ(GetLengthConnectFull(Arc({0, 0}, {100, 0}, -5e-15)), 100);
    for (const double c : {-2e-9, 1e-8, 3e-6}) {
        SCOPED_TRACE(c);
        // With tan(sweep / 4) = c, sin(sweep / 2) = 2c / (1 + c^2), so R = a (1 + c^2) / (2|c|)
        // and the length is R * |4 atan c|; c = 1e-8 gives R of about 2.5e9.
        const long double a = 50, R = a * (1 + (long double)c * c) / (2 * std::fabs(c));
        const double length = double(R * std::fabs(4 * std::atan((long double)c)));
        for (const TDPoint o : {TDPoint(0, 0), TDPoint(6129494, 4541554)}) {
            const TGConnectFull arc = Arc(o, {o.x + 100, o.y}, c);
            EXPECT_NEAR(GetLengthConnectFull(arc), length, 1e-13 * length);
            TGConnectFull h1, h2;
            ASSERT_TRUE(SplitConnectFull(arc, GetAnyOfConnectFull(arc), 1e-9, h1, h2));
            for (const TGConnectFull* h : {&h1, &h2}) {
                const long double chord = std::hypot((long double)h->Pt2.x - h->Pt1.x,
                                                     (long double)h->Pt2.y - h->Pt1.y);
                // A half of chord h on the same circle has sweep 2 asin(h / 2R), so its convexity
                // is tan of half that angle.
                double expected = double(std::tan(std::asin(chord / (2 * R)) / 2));
                if (expected < kStraightConvexity) expected = 0; // too flat: a segment
                EXPECT_EQ(h->ConnectType, expected > 0 ? gctArc : gctLine);
                // When expected is 0 the tolerance is 0, so a half turned into a segment must have
                // convexity exactly 0.
                EXPECT_NEAR(std::fabs(h->Arc.Convexity), expected, 1e-6 * expected);
            }
            EXPECT_NEAR(GetLengthConnectFull(h1) + GetLengthConnectFull(h2), length, 1e-9);
        }
    }
}

TEST_F(GeomCmd, IntersectionErrors) {
    TDPoint p;
    // The second segment starts 1e-10 past the end of the first, inside the 1e-9 zone but not on
    // it, and IntersectLines is expected to throw with this message.
    EXPECT_EQ(What([&] {
                  IntersectLines({0, 0}, {1, 0}, {1 + 1e-10, 0}, {2, 1}, p);
              }),
              "Точки расположены близко");
    // A first segment only 1e-10 long is expected to give the same error.
    EXPECT_EQ(What([&] {
                  IntersectLines({0, 0}, {1e-10, 0}, {0, 1}, {2, 1}, p);
              }),
              "Точки расположены близко");
    double d;
    // Both points that define the line are the same.
    EXPECT_EQ(What([&] { GetDistanceToLine({1, 1}, {1, 1}, {0, 0}, d); }), "Вырожденная прямая");
    // A crossing within the tolerance of an end that is no end-point result.
    EXPECT_EQ(What([&] {
                  IntersectLinesOnePoint({0, 0}, {1, 0}, {1 - 1e-12, -1}, {1 - 1e-12, 1}, p);
              }),
              "Допуск большой");
    // Two candidate points 2e-10 apart, both within the zone of the end (1, 0) of the first
    // segment.
    TDPoint res[2] = {TDPoint(1, 1e-10), TDPoint(1, -1e-10)};
    EXPECT_EQ(What([&] {
                  CheckResult3({0, 0}, {1, 0}, {1, 5}, {1, -5}, 2, res);
              }),
              "CheckResult3: Точки склеелись");
    // res[0] has already been moved onto the end point when the error is thrown.
    EXPECT_TRUE(res[0].IsEqual(TDPoint(1, 0))); // snapped onto the end point
}

// Every point found lies on both edges; crossings of segments are found
// exactly when an orientation test says the segments cross.
TEST_F(GeomCmd, RandomPairsGiveIntersectionsOnBothEdges) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-10, 10), conv(-2, 2);
    // A point is on a segment when its projection parameter lies in [0, 1] and its distance is
    // under 1e-7. It is on an arc when it is on the circle from GetCenter2 and on the same side of
    // the chord as the arc's middle.
    const auto onEdge = [](const TGConnectFull& e, const TDPoint& p) {
        if (e.ConnectType == gctLine) {
            const double dx = e.Pt2.x - e.Pt1.x, dy = e.Pt2.y - e.Pt1.y;
            const double t = ((p.x - e.Pt1.x) * dx + (p.y - e.Pt1.y) * dy) / (dx * dx + dy * dy);
            const double dist =
                std::fabs((p.x - e.Pt1.x) * dy - (p.y - e.Pt1.y) * dx) / std::hypot(dx, dy);
            return t >= -1e-9 && t <= 1 + 1e-9 && dist < 1e-7;
        }
        double delta;
        TDPoint c;
        GetCenter2(e.Pt1, e.Pt2, e.Arc.Convexity, delta, c);
        const double r = c.DistanceFrom(e.Pt1);
        // On the circle, and on the arc's side of its chord (the arc's bulge side).
        TDPoint mid = GetArcPoint2(e.Pt1, c, e.Pt2, delta < 0);
        const auto side = [&](const TDPoint& q) {
            return (e.Pt2.x - e.Pt1.x) * (q.y - e.Pt1.y) - (e.Pt2.y - e.Pt1.y) * (q.x - e.Pt1.x);
        };
        return std::fabs(c.DistanceFrom(p) - r) < 1e-7 * r && side(p) * side(mid) >= -1e-7 * r * r;
    };
    // Returns the sign of the cross product: +1 for a left turn, -1 for a right turn, 0 for
    // collinear.
    const auto orient = [](const TDPoint& a, const TDPoint& b, const TDPoint& c) {
        const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        return (v > 0) - (v < 0);
    };
    int found = 0;
    for (int k = 0; k < 3000; ++k) {
        const TDPoint a(coord(rng), coord(rng)), b(coord(rng), coord(rng));
        const TDPoint c(coord(rng), coord(rng)), d(coord(rng), coord(rng));
        // e1 is a segment when k % 3 == 0 and e2 when k % 2 == 0, so both are segments when k % 6
        // == 0, 500 of the 3000 pairs.
        const TGConnectFull e1 = k % 3 == 0 ? Line(a, b) : Arc(a, b, conv(rng));
        const TGConnectFull e2 = k % 2 == 0 ? Line(c, d) : Arc(c, d, conv(rng));
        TDPoint p;
        const bool hit = IntersectConnects(e1, e2, p);
        if (hit) {
            ++found;
            EXPECT_TRUE(onEdge(e1, p) && onEdge(e2, p)) << "k=" << k;
        }
        if (e1.ConnectType == gctLine && e2.ConnectType == gctLine) {
            // Only a strict crossing counts: touching or collinear ends give an orientation of 0
            // and a product that is not negative.
            const bool cross =
                orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0;
            EXPECT_EQ(hit, cross) << "k=" << k;
        }
    }
    // Requires enough hits that the on-edge checks are not passing on an empty set.
    EXPECT_GT(found, 500);
}

TEST_F(GeomCmd, SplittingEdges) {
    TGConnectFull h1, h2;
    // A half circle split at its middle: two quarters of convexity tan(pi / 8).
    ASSERT_TRUE(SplitConnectFull(Arc({1, 0}, {-1, 0}, 1), TDPoint(0, 1), 1e-9, h1, h2));
    EXPECT_EQ(h1.ConnectType, gctArc);
    EXPECT_NEAR(h1.Arc.Convexity, kQuarter, 1e-12);
    EXPECT_NEAR(h2.Arc.Convexity, kQuarter, 1e-12);
    EXPECT_TRUE(h1.Pt2.IsEqual(TDPoint(0, 1)) && h2.Pt1.IsEqual(TDPoint(0, 1)));
    // Clockwise, split unevenly: the sweeps add up.
    const double c = -0.7;
    const TGConnectFull arc = Arc({0, 0}, {4, 1}, c);
    double delta;
    TDPoint center;
    // Besides the centre, GetCenter2 gives delta, the signed sweep the halves are checked against.
    ASSERT_TRUE(GetCenter2(arc.Pt1, arc.Pt2, c, delta, center));
    const TDPoint p = GetAnyPointOfArc(arc.Pt1, arc.Pt2, c);
    ASSERT_TRUE(SplitConnectFull(arc, p, 1e-9, h1, h2));
    // p comes from GetAnyPointOfArc, so the first half covers kAnyPointArcFraction of the sweep.
    EXPECT_NEAR(4 * std::atan(h1.Arc.Convexity), kAnyPointArcFraction * delta, 1e-9);
    EXPECT_NEAR(4 * std::atan(h1.Arc.Convexity) + 4 * std::atan(h2.Arc.Convexity), delta, 1e-9);
    EXPECT_NEAR(GetLengthConnectFull(h1) + GetLengthConnectFull(h2), GetLengthConnectFull(arc),
                1e-9);

    // The split point is 1e-10 from the end (2, 0), within the zone, and no split is expected.
    EXPECT_FALSE(SplitConnectFull(Line({0, 0}, {2, 0}), TDPoint(2, 1e-10), 1e-9, h1, h2));
    // Halves of an arc with convexity 1e-10 are expected back as segments.
    ASSERT_TRUE(SplitConnectFull(Arc({0, 0}, {2, 0}, 1e-10), TDPoint(1, 0), 1e-9, h1, h2));
    EXPECT_EQ(h1.ConnectType, gctLine);
}

TEST_F(GeomCmd, LengthsBoundsAndSamplePoints) {
    EXPECT_NEAR(GetLengthConnectFull(Arc({1, 0}, {-1, 0}, 1)), pi, 1e-12);
    EXPECT_NEAR(GetLengthConnectFull(Line({0, 0}, {3, 4})), 5, 1e-15);
    // The upper half of the unit circle spans x from -1 to 1 and y from 0 to 1.
    const TDRect b = GetBoundsOfConnectFull(Arc({1, 0}, {-1, 0}, 1));
    EXPECT_TRUE(Near(TDPoint(b.x1, b.y1), TDPoint(-1, 0)) &&
                Near(TDPoint(b.x2, b.y2), TDPoint(1, 1)));
    const TDPoint any = GetAnyPointOfArc({1, 0}, {-1, 0}, 1);
    // The sample point lies at the fraction kAnyPointArcFraction of the pi sweep, measured from
    // the start angle 0.
    EXPECT_NEAR(std::atan2(any.y, any.x), kAnyPointArcFraction * pi, 1e-12);
    // For this segment the sample point (1, 2) is a third of the way from (0, 0) to (3, 6).
    EXPECT_TRUE(Near(GetAnyOfConnectFull(Line({0, 0}, {3, 6})), TDPoint(1, 2)));
    // A nearly straight arc from (0, 0) to (2, 0) is expected to give its middle (1, 0).
    EXPECT_TRUE(Near(GetAnyPointOfArc({0, 0}, {2, 0}, 1e-10), TDPoint(1, 0)));
}

TEST_F(GeomCmd, EnumeratorWalksConnectsAndRefusesMisplacedCloses) {
    // The contour is move (0,0), line (1,0), a zero-length line, arc to (1,1) and close. Three
    // edges are expected, because the zero-length line gives none and the close runs from (1, 1)
    // back to (0, 0).
    TContour k;
    k.AddMoveTo({0, 0});
    k.AddLineTo({1, 0});
    k.AddLineTo({1, 0}); // no length
    k.AddArcTo({1, 1}, 0.5);
    k.AddCloseByLine();
    TGComplexEnumerater en(&k);
    TGConnectFull c;
    std::vector<TGConnectFull> got;
    while (en.GetNextConnectFull(c))
        got.push_back(c);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].ConnectType, gctArc);
    EXPECT_EQ(got[1].Arc.Convexity, 0.5);
    EXPECT_TRUE(got[2].Pt1.IsEqual(TDPoint(1, 1)) && got[2].Pt2.IsEqual(TDPoint(0, 0)));

    // A second close right after the first makes the walk throw.
    k.AddCloseByLine();
    TGComplexEnumerater twice(&k);
    EXPECT_EQ(What([&] {
                  while (twice.GetNextConnectFull(c)) {
                  }
              }),
              "Две команды 'Замкнуть подряд'");
    // A contour that opens with a close throws on the first call.
    TContour first;
    first.AddCloseByLine();
    TGComplexEnumerater bad(&first);
    EXPECT_EQ(What([&] { bad.GetNextConnectFull(c); }), "Первая команда не должна быть 'Замкнуть'");
}

// Builds a closed ring: MoveTo the first point, LineTo each later point, then close by a line. An
// empty list gives a contour holding only the close.
std::unique_ptr<TContour> Ring(std::initializer_list<TDPoint> pts) {
    auto ring = std::make_unique<TContour>();
    TContour& c = *ring;
    bool first = true;
    for (const TDPoint& p : pts) {
        if (first)
            c.AddMoveTo(p);
        else
            c.AddLineTo(p);
        first = false;
    }
    c.AddCloseByLine();
    return ring;
}

// The first part is two triangles that meet at (2, 1): the left one (0,0), (0,2), (2,1) and the
// right one (2,1), (4,2), (4,0), each of area 2. After the close, the second part starts again
// from (0, 0) and forms the triangle (0,0), (-1,-1), (-2,0) of area 1, so the areas total 5.
TEST_F(GeomCmd, SplittingRingsAtRepeatedPoints) {
    // A figure eight through (2,1), then a second part that starts after the close.
    TContour eight;
    eight.AddMoveTo({0, 0});
    eight.AddLineTo({0, 2});
    eight.AddLineTo({2, 1});
    eight.AddLineTo({4, 2});
    eight.AddLineTo({4, 0});
    eight.AddLineTo({2, 1});
    eight.AddCloseByLine();
    eight.AddLineTo({-1, -1});
    eight.AddLineTo({-2, 0});
    eight.AddCloseByLine();
    TContourList shapes;
    SplitContourToShapes(eight, shapes);
    ASSERT_EQ(shapes.size(), 3u);
    double total = 0;
    for (const auto& s : shapes) {
        EXPECT_EQ(s->GetCom(0).CommandType, ctMoveTo);
        EXPECT_TRUE(IsContourClosed(*s));
        total += std::fabs(s->GetSimpleSquare());
    }
    EXPECT_NEAR(std::fabs(shapes[0]->GetSimpleSquare()), 2, 1e-12); // the right loop
    EXPECT_NEAR(std::fabs(shapes[1]->GetSimpleSquare()), 2, 1e-12);
    EXPECT_TRUE(shapes[2]->GetCom(0).Point.IsEqual(TDPoint(0, 0))); // given a MoveTo to the start
    EXPECT_NEAR(total, 5, 1e-12);

    // A ring that visits no point twice comes back as it was.
    const auto squareRing = Ring({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    const TContour& square = *squareRing;
    TContourList one;
    SplitContourToShapes(square, one);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(one[0]->GetCommandCount(), square.GetCommandCount());
    for (int i = 0; i < square.GetCommandCount(); ++i)
        EXPECT_TRUE(CommandsAreEqual(one[0]->GetCom(i), square.GetCom(i)));

    TContour rest, loop;
    const auto misplacedRing = Ring({{0, 0}, {0, 1}, {1, 1}});
    TContour& misplaced = *misplacedRing;
    // A LineTo after the close leaves the close no longer last, which SplitComplexToTwo is
    // expected to reject.
    misplaced.AddLineTo({0, 1});
    EXPECT_EQ(What([&] { SplitComplexToTwo(misplaced, rest, loop); }),
              "Команда Замкнуть не является последней командой");
    EXPECT_EQ(What([&] {
                  // MakeCloseByCommand is expected to refuse a MoveTo.
                  MakeCloseByCommand(ContourMoveTo({0, 0}));
              }),
              "MakeCloseByCommand: команда не должна быть Переход");
}

// Expected results: a single segment, open or closed, is false, and so is an arc closed back along
// itself (convexity 0.5 then -0.5). Two segments, or an arc closed by a line or by the opposite
// bulge, are true.
TEST_F(GeomCmd, PolygonalTests) {
    struct {
        std::vector<TContourCommand> Commands;
        bool Polygonal;
    } cases[] = {
        {{ContourMoveTo({0, 0}), ContourLineTo({1, 0})}, false},
        {{ContourMoveTo({0, 0}), ContourLineTo({1, 0}), ContourCloseByLine()}, false},
        {{ContourMoveTo({0, 0}), ContourLineTo({1, 0}), ContourLineTo({1, 1})}, true},
        {{ContourMoveTo({0, 0}), ContourArcTo({1, 0}, 0.5), ContourCloseByArc(-0.5)}, false},
        {{ContourMoveTo({0, 0}), ContourArcTo({1, 0}, 0.5), ContourCloseByArc(0.5)}, true},
        {{ContourMoveTo({0, 0}), ContourArcTo({1, 0}, 0.5), ContourCloseByLine()}, true},
        {{ContourMoveTo({0, 0}), ContourLineTo({1, 0}), ContourLineTo({1, 1}),
          ContourCloseByLine()},
         true},
    };
    for (const auto& t : cases) {
        TContour c;
        for (const TContourCommand& cmd : t.Commands)
            c.AddCommand(cmd);
        // The number of commands in the failure message tells which case failed.
        EXPECT_EQ(IsComplexPolygonal(c), t.Polygonal) << t.Commands.size();
    }
    TContour bad;
    bad.AddCloseByLine();
    bad.AddLineTo({1, 1});
    bad.AddLineTo({1, 2});
    // A contour whose first command is a close is expected to throw.
    EXPECT_EQ(What([&] { IsComplexPolygonal(bad); }), "Первая команда 'Замкнуть'");
}

// Each nesting entry is the number of other shapes around that shape: the middle square is inside
// the outer one (1), the inner square inside both (2), and the outer and the separate squares
// inside none (0).
TEST_F(GeomCmd, NestingAndOrientation) {
    TContourList shapes;
    shapes.push_back(Ring({{1, 1}, {1, 5}, {5, 5}, {5, 1}})); // middle
    shapes.push_back(Ring({{0, 0}, {0, 6}, {6, 6}, {6, 0}})); // outer
    shapes.push_back(Ring({{2, 2}, {2, 3}, {3, 3}, {3, 2}})); // inner
    shapes.push_back(Ring({{8, 8}, {8, 9}, {9, 9}, {9, 8}})); // apart
    TLongintList nesting;
    GetShapesNesting(shapes, nesting);
    ASSERT_EQ(nesting.Count(), 4);
    EXPECT_EQ(nesting[0], 1);
    EXPECT_EQ(nesting[1], 0);
    EXPECT_EQ(nesting[2], 2);
    EXPECT_EQ(nesting[3], 0);
    // (1,1) up to (1,5), right to (5,5), then down is a clockwise turn, while (0,0), (1,0), (1,1)
    // below turns counterclockwise.
    EXPECT_TRUE(IsComplexClockwise(*shapes[0]));
    EXPECT_FALSE(IsComplexClockwise(*Ring({{0, 0}, {1, 0}, {1, 1}})));

    TContourList single;
    single.push_back(Ring({{0, 0}, {0, 1}, {1, 1}}));
    TLongintList one;
    GetShapesNesting(single, one);
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(one[0], 0);
    TContourList none;
    // An empty list leaves the output as it was, with one entry.
    GetShapesNesting(none, one);
    EXPECT_EQ(one.Count(), 1);

    single.push_back(std::make_unique<TContour>());
    single.back()->AddMoveTo({0, 0});
    // A shape holding only a MoveTo has fewer than two commands, and GetShapesNesting is expected
    // to throw.
    EXPECT_EQ(What([&] { GetShapesNesting(single, one); }), "количество команд < 2");
}

} // namespace
