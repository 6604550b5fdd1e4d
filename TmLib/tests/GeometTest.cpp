/*
 * Unit tests for the plane geometry routines: angles, arcs built from a chord and a convexity C
 * (the sweep delta satisfies C = tan(delta / 4)), centres through three points, tolerance zones,
 * point, segment, arc and polygon containment, local coordinate systems, point arrays and
 * rectangles. Random arcs are checked against the circle model itself rather than against stored
 * results. The tests share the global dMinZone: some set it and only one restores kMinZone, so a
 * test that depends on it sets it first.
 */
#include "TmLib/Geomet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using std::numbers::pi;

// Euclidean distance by std::hypot, which avoids overflow and underflow when squaring the
// differences.
double Dist(const TDPoint& a, const TDPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST(Geomet, GetAngleIsInZeroToTwoPiAndZeroForEqualPoints) {
    EXPECT_EQ(GetAngle(TDPoint(1, 1), TDPoint(1, 1)), 0.0);
    // atan2 would give -pi/2 for straight down; the expected 1.5 pi shows that negative angles are
    // shifted up by 2 pi.
    EXPECT_NEAR(GetAngle(TDPoint(0, 0), TDPoint(0, -1)), 1.5 * pi, 1e-15);
    EXPECT_NEAR(GetAngle(TDPoint(0, 0), TDPoint(-1, 0)), pi, 1e-15);
}

// Independent checks: the centre is equidistant from both ends, the sweep
// satisfies C = tan(delta / 4) and the chord is 2 R sin(|delta| / 2). Both
// sides of |C| = 0.01, where the centre formula changes.
TEST(Geomet, GetCenter2AgreesWithTheArcModelOverRandomArcs) {
    // A fixed seed makes the 2000 random arcs the same on every run.
    std::mt19937 rng(7);
    // The small range stays below 0.01 and the large one starts above it, so neither branch of the
    // centre formula is sampled exactly at its switch.
    std::uniform_real_distribution<double> coord(-100, 100), small(0.0005, 0.0099),
        large(0.0101, 5);
    for (int k = 0; k < 2000; ++k) {
        const TDPoint p1(coord(rng), coord(rng)), p2(coord(rng), coord(rng));
        // Odd k draws a small C and k % 4 >= 2 negates it, so every four iterations cover each of
        // the four combinations: k = 0 large positive, 1 small positive, 2 large negative, 3 small
        // negative.
        double c = k % 2 ? small(rng) : large(rng);
        if (k % 4 >= 2) c = -c;
        double delta;
        TDPoint center;
        ASSERT_TRUE(GetCenter2(p1, p2, c, delta, center));
        const double r = Dist(center, p1);
        EXPECT_NEAR(Dist(center, p2), r, 1e-9 * r) << "C=" << c;
        // The tolerance is relative to |C|, so even C = 0.0005 must come back to about nine
        // significant digits.
        EXPECT_NEAR(std::tan(delta / 4), c, 1e-9 * std::fabs(c)) << "C=" << c;
        // For C = 1 the sweep is 4 atan 1 = pi, and the chord 2 R sin(pi / 2) = 2 R is a diameter.
        EXPECT_NEAR(2 * r * std::sin(std::fabs(delta) / 2), Dist(p1, p2), 1e-9 * r) << "C=" << c;
        // The convexity comes back from the centre, and from three points.
        EXPECT_NEAR(GetConvexity2(p1, center, p2, delta < 0), c, 1e-9 * std::fabs(c));
        // delta < 0 is passed as the clockwise flag, so the mid point lies on the arc actually
        // swept.
        const TDPoint mid = GetArcPoint2(p1, center, p2, delta < 0);
        EXPECT_NEAR(Dist(center, mid), r, 1e-9 * r);
        double c3 = 0;
        ASSERT_TRUE(GetConvexity(p1, mid, p2, c3));
        // Looser than above because the three point route goes through the computed mid point; the
        // absolute 1e-12 keeps the bound from collapsing when C is tiny.
        EXPECT_NEAR(c3, c, 1e-7 * std::fabs(c) + 1e-12) << "C=" << c;
    }
}

// Nearly straight arcs: the sweep is 4 atan C and the radius a (1 + C^2) /
// (2 |C|) to the last bit, and the centre and start angle put P1 on the circle.
TEST(Geomet, ArcGeometryOfNearlyStraightAndSurveyArcs) {
    struct {
        TDPoint P1, P2;
        double C;
    } cases[] = {
        {{0, 0}, {100, 0}, -5e-9},
        {{0, 0}, {100, 0}, 1e-9},
        {{6129494.3460056335, 4541554.787036763}, {6129703.72868091, 4541315.970746619}, 0.7},
        {{1, 2}, {3, -1}, -3},
    };
    for (const auto& t : cases) {
        TArcGeometry arc;
        ASSERT_TRUE(GetArcGeometry(t.P1, t.P2, t.C, arc));
        const double a = Dist(t.P1, t.P2) / 2;
        EXPECT_DOUBLE_EQ(arc.Sweep, 4 * std::atan(t.C));
        // For P1 (0,0), P2 (100,0) and C = 1e-9: a = 50 and R = 50 (1 + 1e-18) / 2e-9, about
        // 2.5e10, so the centre lies far off the chord.
        EXPECT_DOUBLE_EQ(arc.Radius, a * (1 + t.C * t.C) / (2 * std::fabs(t.C)));
        // The tolerance grows with the radius, since cos and sin of the start angle lose absolute
        // precision when they are multiplied by a radius of 2.5e10.
        EXPECT_NEAR(arc.Center.x + arc.Radius * std::cos(arc.StartAngle), t.P1.x, 1e-15 * arc.Radius + 1e-9);
        EXPECT_NEAR(arc.Center.y + arc.Radius * std::sin(arc.StartAngle), t.P1.y, 1e-15 * arc.Radius + 1e-9);
        const double end = arc.StartAngle + arc.Sweep;
        EXPECT_NEAR(arc.Center.x + arc.Radius * std::cos(end), t.P2.x, 1e-15 * arc.Radius + 1e-9);
        EXPECT_NEAR(arc.Center.y + arc.Radius * std::sin(end), t.P2.y, 1e-15 * arc.Radius + 1e-9);
    }
    TArcGeometry arc;
    // 1e-9 and -5e-9 are accepted above while 0.9e-9 is refused, so the straightness cut-off in
    // |C| lies between 0.9e-9 and 1e-9.
    EXPECT_FALSE(GetArcGeometry(TDPoint(0, 0), TDPoint(100, 0), 0.9e-9, arc)); // straight
    // Coincident ends give no chord, whatever the convexity.
    EXPECT_FALSE(GetArcGeometry(TDPoint(1, 1), TDPoint(1, 1), 0.5, arc));
}

TEST(Geomet, ZonesNeverFallBelowWhatCoordinatesResolve) {
    dMinZone = 1e-9;
    // Coordinates this small resolve far finer than 1e-9, so the zone is the floor dMinZone
    // itself.
    EXPECT_EQ(ZoneFor({TDPoint(1, 2), TDPoint(-3, 4)}), 1e-9);
    const double survey = ZoneFor({TDPoint(6129494, 4541554), TDPoint(0, 0)});
    // 6129494 lies between 2^22 and 2^23, so adjacent doubles there are 2^-30 (about 9.3e-10)
    // apart; the zone must be 2 to 4 of these steps, about 1.9e-9 to 3.7e-9.
    EXPECT_GE(survey, 2 * (std::nextafter(6129494.0, 1e300) - 6129494.0));
    EXPECT_LE(survey, 4 * (std::nextafter(6129494.0, 1e300) - 6129494.0));
    // With the floor still 1e-9, these small bounds give 3e-9, three times the floor.
    EXPECT_DOUBLE_EQ(MinZoneOfBounds({DRect(0, 0, 10, 20), DRect(5, 5, 8, 100)}), 3e-9);
    // For survey-sized bounds the zone is the resolution of the largest coordinate, 6129495.
    EXPECT_EQ(MinZoneOfBounds({DRect(6129494, 4541554, 6129495, 4541555)}),
              ResolutionOf(6129495));
}

TEST(Geomet, HalfCirclesAndDegenerateArcs) {
    struct {
        double C;
        double Delta;
    } cases[] = {{1, pi}, {-1, -pi}};
    for (const auto& t : cases) {
        double delta;
        TDPoint center;
        ASSERT_TRUE(GetCenter2(TDPoint(0, 0), TDPoint(2, 0), t.C, delta, center));
        EXPECT_NEAR(center.x, 1, 1e-15);
        EXPECT_NEAR(center.y, 0, 1e-15);
        EXPECT_NEAR(delta, t.Delta, 1e-15);
    }
    double delta;
    TDPoint center;
    // A convexity of 1e-16 counts as a straight line, so no centre is produced.
    EXPECT_FALSE(GetCenter2(TDPoint(0, 0), TDPoint(2, 0), 1e-16, delta, center));
    EXPECT_FALSE(GetCenter2(TDPoint(3, 3), TDPoint(3, 3), 0.5, delta, center));
}

TEST(Geomet, GetCenterOfThreePointsGivesTheSignedSweepThroughTheMiddle) {
    TDPoint center;
    double delta;
    // Counter-clockwise from (1,0) over (0,1) to (-1,0): a half turn.
    ASSERT_TRUE(GetCenter(TDPoint(1, 0), TDPoint(0, 1), TDPoint(-1, 0), center, delta));
    EXPECT_NEAR(center.x, 0, 1e-15);
    EXPECT_NEAR(center.y, 0, 1e-15);
    EXPECT_NEAR(delta, pi, 1e-14);
    // Clockwise from (1,0) over (0,-1) and (-1,0) to (0,1): three quarters backwards.
    ASSERT_TRUE(GetCenter(TDPoint(1, 0), TDPoint(0, -1), TDPoint(0, 1), center, delta));
    EXPECT_NEAR(delta, -1.5 * pi, 1e-14);
    // Collinear points have no finite circle through them.
    EXPECT_FALSE(GetCenter(TDPoint(0, 0), TDPoint(1, 1), TDPoint(2, 2), center, delta));
}

TEST(Geomet, GetConvexityOfEqualOrCollinearPoints) {
    // The sentinel 42 shows whether GetConvexity wrote its output: coincident first and middle
    // points give true with C = 0, while three distinct collinear points give false and leave c
    // untouched.
    double c = 42;
    EXPECT_TRUE(GetConvexity(TDPoint(0, 0), TDPoint(0, 0), TDPoint(1, 0), c));
    EXPECT_EQ(c, 0);
    c = 42;
    EXPECT_FALSE(GetConvexity(TDPoint(0, 0), TDPoint(1, 0), TDPoint(2, 0), c));
    EXPECT_EQ(c, 42);
}

TEST(Geomet, AngleInRangeIncludesEndsAndWrapsByTwoPi) {
    struct {
        double Delta, Begin, Angle;
        bool In;
    } cases[] = {
        {1, 0.5, 0.5, true},           {1, 0.5, 1.5, true},
        {1, 0.5, 1.6, false},          {-1, 0.5, -0.5, true},
        {-1, 0.5, 0.6, false},         {1, 6, 0.2, true}, // 0.2 + 2 pi is in [6, 7]
        {1, 0.1, 0.3 + 2 * pi, true}, {-1, 0.2, 2 * pi - 0.5, true},
    };
    // A positive Delta covers [Begin, Begin + Delta] and a negative one [Begin + Delta, Begin],
    // both ends included, and angles match modulo 2 pi. Examples: Begin 6, Delta 1 covers [6, 7],
    // which holds 0.2 + 2 pi (about 6.48); Begin 0.2, Delta -1 covers [-0.8, 0.2], which holds 2
    // pi - 0.5.
    for (const auto& t : cases)
        EXPECT_EQ(AngleInRange(t.Delta, t.Begin, t.Angle), t.In)
            << t.Delta << " " << t.Begin << " " << t.Angle;
}

TEST(Geomet, ArcContainsPointByDirectionWithToleranceAlongTheCircle) {
    const TDPoint o(0, 0), p1(1, 0);
    dMinZone = 1e-6;
    // The arc starts at angle 0 around o and sweeps pi counter-clockwise; only the direction from
    // o counts, so (0,5), off the unit circle, is still on it.
    EXPECT_TRUE(ArcContainsPoint(o, p1, TDPoint(0, 5), pi)); // any radius
    EXPECT_FALSE(ArcContainsPoint(o, p1, TDPoint(0, -1), pi));
    // Within tolerance just before a start at angle 0, and just after the end.
    EXPECT_TRUE(ArcContainsPoint(o, p1, TDPoint(1, -1e-7), pi));
    EXPECT_TRUE(ArcContainsPoint(o, p1, TDPoint(-1, -1e-7), pi));
    EXPECT_FALSE(ArcContainsPoint(o, p1, TDPoint(1, -1e-5), pi));
    // Clockwise from angle pi/2 to -pi/2 passes through angle 0 (the range crosses 2 pi).
    EXPECT_TRUE(ArcContainsPoint(o, TDPoint(0, 1), TDPoint(1, 0.01), -pi));
    EXPECT_TRUE(ArcContainsPoint(o, TDPoint(0, 1), TDPoint(1, -0.01), -pi));
    EXPECT_FALSE(ArcContainsPoint(o, TDPoint(0, 1), TDPoint(-1, 0), -pi));
    // dMinZone is restored before the throwing check, so the larger value does not leak into later
    // tests.
    dMinZone = kMinZone;
    try {
        // A zero sweep is refused with an Exception, not answered true or false.
        ArcContainsPoint(o, p1, TDPoint(0, 1), 0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "arc: delta = 0");
    }
}

TEST(Geomet, CoordSysRoundTripsAndRejectsCoincidentPoints) {
    TCoordSys byPoints, byAngle;
    // The centre (1,2) and end (4,6) are 5 apart (a 3-4-5 triangle), so the end maps to local
    // (5,0).
    byPoints.InitPoints(TDPoint(1, 2), TDPoint(4, 6));
    byAngle.InitAngle(TDPoint(-3, 1), 0.7);
    const TDPoint p(10, -20);
    const TDPoint l = byPoints.ToLocal(p);
    // The local x axis runs from the centre towards the end point.
    EXPECT_NEAR(byPoints.ToLocal(TDPoint(4, 6)).x, 5, 1e-14);
    EXPECT_NEAR(byPoints.ToLocal(TDPoint(4, 6)).y, 0, 1e-14);
    // (-3,5) is the centre plus (-4,3), which is (3,4) turned a quarter left, so it maps to local
    // y = 5.
    EXPECT_NEAR(byPoints.ToLocal(TDPoint(1 - 4, 2 + 3)).y, 5, 1e-14); // 90 degrees left
    EXPECT_NEAR(byPoints.ToGlobal(l).x, p.x, 1e-12);
    EXPECT_NEAR(byPoints.ToGlobal(l).y, p.y, 1e-12);
    TDPoint q = byAngle.ToLocal(p);
    // MakeGlobal converts in place and must undo ToLocal for the system built from an angle too.
    byAngle.MakeGlobal(q);
    EXPECT_NEAR(q.x, p.x, 1e-12);
    EXPECT_NEAR(q.y, p.y, 1e-12);
    TCoordSys bad;
    // Coincident points give no direction for the x axis.
    EXPECT_THROW(bad.InitPoints(TDPoint(1, 1), TDPoint(1, 1)), Exception);
}

TEST(Geomet, PointAndEdgeContainment) {
    // (1,1) lies at distance about 1.41 yet is accepted with tolerance 1, so CloselyTo compares
    // each coordinate separately, inclusive at the bound.
    EXPECT_TRUE(TDPoint(0, 0).CloselyTo(TDPoint(1, 1), 1));
    EXPECT_FALSE(TDPoint(0, 0).CloselyTo(TDPoint(1, 1.0001), 1));

    // A steep segment measures deviation along x, the minor axis.
    const TDLine steep{TDPoint(0, 0), TDPoint(1, 10)};
    // The segment runs along x = y / 10, so at y = 5 it passes x = 0.5: 0.54 is 0.04 off and
    // within 0.05, while 0.56 is 0.06 off.
    EXPECT_TRUE(DSegmentContaintPoint(steep, TDPoint(0.54, 5), 0.05));
    EXPECT_FALSE(DSegmentContaintPoint(steep, TDPoint(0.56, 5), 0.05));
    // (1.1, 11) lies on the line's extension beyond (1,10), so it is refused despite the 0.5
    // tolerance.
    EXPECT_FALSE(DSegmentContaintPoint(steep, TDPoint(1.1, 11), 0.5)); // beyond the end

    TDArc half;
    half.P1 = TDPoint(1, 0);
    half.P2 = TDPoint(-1, 0);
    half.C = 1; // upper half circle around the origin
    EXPECT_TRUE(half.Contains(TDPoint(0, 1), 1e-9));
    EXPECT_FALSE(half.Contains(TDPoint(0, -1), 1e-9));
    // Unlike ArcContainsPoint, Contains also checks the radius: 1.01 is 0.01 off the unit circle,
    // beyond the 1e-9 tolerance.
    EXPECT_FALSE(half.Contains(TDPoint(0, 1.01), 1e-9));
    TDArc singular;
    singular.P1 = singular.P2 = TDPoint(2, 2);
    // With equal ends only the point itself is accepted; (2,2.5) is refused even though it lies
    // within the tolerance of 1.
    EXPECT_TRUE(singular.Contains(TDPoint(2, 2), 0));
    EXPECT_FALSE(singular.Contains(TDPoint(2, 2.5), 1));
    TDArc flat = half;
    flat.P2 = flat.P1;
    try {
        // Equal ends with a non-zero convexity give no centre, and the message reports the
        // convexity to six decimals.
        DArcContaintPoint(flat, TDPoint(0, 0), 1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid params, can't calculate arccenter. Convexity: 1.000000");
    }
}

TEST(Geomet, PointListCountsCrossingsOfClosedPolygonsOnly) {
    TDPointList list;
    list.AddPoint(TDPoint(0, 0));
    list.AddPoint(TDPoint(4, 0));
    list.Closed = true;
    // Two points enclose no area, so even a point on their segment is not contained.
    EXPECT_FALSE(list.ContainsPoint(TDPoint(1, 0))); // two points
    list.AddPoint(TDPoint(0, 4));
    // The triangle is x >= 0, y >= 0, x + y <= 4: (1,1) is inside, while (3,3) has x + y = 6.
    EXPECT_TRUE(list.ContainsPoint(TDPoint(1, 1)));
    EXPECT_FALSE(list.ContainsPoint(TDPoint(3, 3)));
    list.Closed = false;
    // An open list is never tested for containment, even around a point that the closed triangle
    // held.
    EXPECT_FALSE(list.ContainsPoint(TDPoint(1, 1)));
    // A ray through a vertex counts it once (or not at all), not twice.
    TDPointList triangle;
    for (const TDPoint& p : {TDPoint(0, 0), TDPoint(2, 1), TDPoint(0, 3)})
        triangle.AddPoint(p);
    triangle.Closed = true;
    // All three probes have y = 1, the height of vertex (2,1), so counting that vertex twice would
    // flip the answer for the two outside probes.
    EXPECT_FALSE(triangle.ContainsPoint(TDPoint(3, 1)));
    EXPECT_TRUE(triangle.ContainsPoint(TDPoint(1, 1)));
    EXPECT_FALSE(triangle.ContainsPoint(TDPoint(-1, 1)));
    double x;
    // A horizontal segment meets the horizontal line through (1,0) nowhere or everywhere, so no
    // single x is returned.
    EXPECT_FALSE(GetXDIntersection(TDPoint(0, 0), TDPoint(4, 0), TDPoint(1, 0), x)); // horizontal
    EXPECT_TRUE(GetXDIntersection(TDPoint(0, 4), TDPoint(4, 0), TDPoint(0, 1), x));
    // The segment lies on x + y = 4, so at y = 1 it crosses x = 3.
    EXPECT_DOUBLE_EQ(x, 3);
}

TEST(Geomet, PointArrayDoublesAndChecksIndices) {
    TDPointArray a;
    a.Clear(0);
    for (int i = 0; i < 5; ++i)
        a.Add(TDPoint(5 - i, i));
    EXPECT_EQ(a.Count(), 5);
    // Clear(0) starts with no capacity, and each growth doubles it, 2, 4 and then 8 for five
    // items.
    EXPECT_EQ(a.FItems.size(), 8u); // 2, 4, 8
    // Appending the array to itself gives ten items, each point twice.
    a.Add(a);
    EXPECT_EQ(a.Count(), 10);
    a.Sort();
    // The smallest x among the points is 1, from (1,4).
    EXPECT_EQ(a.GetItem(0).x, 1);
    // Index 10 equals Count, one past the last item, and -1 is below the first; both throw.
    EXPECT_THROW(a.GetItem(10), Exception);
    EXPECT_THROW(a.GetItem(-1), Exception);
}

TEST(Geomet, RectangleOperations) {
    TDRect r;
    // The corners come in either order and are normalised to (1,2)-(3,4).
    r.AssignPoints(TDPoint(3, 4), TDPoint(1, 2));
    EXPECT_TRUE(DRectIsEqual(r, DRect(1, 2, 3, 4)));
    // Sharing only the corner (3,4) counts as intersecting, while a gap of 0.1 does not.
    EXPECT_TRUE(DRectIntersectedWith(r, DRect(3, 4, 5, 5))); // touching counts
    EXPECT_FALSE(DRectIntersectedWith(r, DRect(3.1, 4, 5, 5)));
    // Expand grows the rectangle just enough to include (0,5).
    r.Expand(TDPoint(0, 5));
    EXPECT_TRUE(DRectIsEqual(r, DRect(0, 2, 3, 5)));
    EXPECT_TRUE(DRectContainsRect(r, DRect(0, 2, 1, 3)));
    // Inflate widens both sides: 3 + 2 * 1 = 5 across and 3 + 2 * 2 = 7 up.
    r.Inflate(1, 2);
    EXPECT_EQ(r.DX(), 5);
    EXPECT_EQ(r.DY(), 7);
}

} // namespace
