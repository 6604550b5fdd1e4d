// Buffer zones of random polylines and rings beside GEOS's buffer of the same
// input made of chords: the areas, the validity of the zone, and the distance
// of every point of the zone's boundary from the input.

#include "Addons/Trace/ComplexAlg.h"
#include "Addons/Trace/tests/GeosContours.h"

#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace GeosContours;

constexpr double kPi = std::numbers::pi;
// GEOS rounds caps and joins with this many chords per quarter circle.
constexpr int kQuadrantSegments = 64;
// Arcs of the input go to GEOS as chords whose sagitta is at most this. Much
// finer chords (1e-6: a few thousandths long on these arcs) make GEOS 3.11's
// buffer wrong on the inside of a turn after an arc, holding points well
// beyond the width (see the fixture below).
constexpr double kInputSagitta = 1e-4;
// The zone's unions snap points within this (the engine's union epsilon), so a
// boundary vertex may sit that far off the exact offset.
constexpr double kUnionSnap = 1e-4;

// The total angle the path of points turns through, vertex by vertex (for a
// closed path the first point is also its last).
double TotalTurn(const std::vector<TDPoint>& pts, bool closed) {
    double turn = 0;
    const size_t n = pts.size() - (closed ? 1 : 0);
    for (size_t i = closed ? 0 : 1; i + (closed ? 0 : 1) < n; ++i) {
        const TDPoint& a = pts[(i + n - 1) % n];
        const TDPoint& b = pts[i];
        const TDPoint& c = pts[(i + 1) % n];
        const double t = std::atan2(c.y - b.y, c.x - b.x) - std::atan2(b.y - a.y, b.x - a.x);
        turn += std::fabs(std::remainder(t, 2 * kPi));
    }
    return turn;
}

struct TZoneCase {
    std::string name;
    std::unique_ptr<TContour> source;
    double width;
};

// What one zone showed beside GEOS.
struct TZoneCheck {
    GEOSContextHandle_t h = GEOS_init_r();
    double worstRelative = 0; // area difference over the allowance
    double worstOffset = 0;   // distance from the width, boundary points
    int checked = 0;
    int geosFaults = 0; // pieces where the distance showed GEOS wrong
    ~TZoneCheck() { GEOS_finish_r(h); }

    // Where GEOS's zone and ours part by more than a sliver, the distance of
    // a point inside the difference from the input says which is wrong:
    // GEOS 3.11 sometimes holds points well beyond the width on the inside
    // of a turn after an arc. The areas of GEOS's wrong pieces: those it
    // holds beyond the width, and those it leaves out within it.
    struct TGeosFaults {
        double included = 0, excluded = 0;
        int count = 0;
    };
    TGeosFaults GeosFaults(GEOSGeometry* ours, GEOSGeometry* expected, GEOSGeometry* line,
                           double w) {
        TGeosFaults faults;
        const double tolerance = kInputSagitta + kUnionSnap;
        const auto judge = [&](GEOSGeometry* difference, bool geosSide) {
            for (int i = 0; i < GEOSGetNumGeometries_r(h, difference); ++i) {
                const GEOSGeometry* piece = GEOSGetGeometryN_r(h, difference, i);
                GEOSGeometry* point = GEOSPointOnSurface_r(h, piece);
                double d = 0, area = 0;
                GEOSDistance_r(h, point, line, &d);
                GEOSArea_r(h, piece, &area);
                GEOSGeom_destroy_r(h, point);
                if (geosSide && d > w + tolerance) faults.included += area;
                if (!geosSide && d < w - tolerance) faults.excluded += area;
                faults.count += (geosSide && d > w + tolerance) || (!geosSide && d < w - tolerance);
            }
        };
        GEOSGeometry* onlyGeos = GEOSDifference_r(h, expected, ours);
        GEOSGeometry* onlyOurs = GEOSDifference_r(h, ours, expected);
        judge(onlyGeos, true);
        judge(onlyOurs, false);
        GEOSGeom_destroy_r(h, onlyGeos);
        GEOSGeom_destroy_r(h, onlyOurs);
        return faults;
    }

    std::string Reason(GEOSGeometry* g) {
        char* r = GEOSisValidReason_r(h, g);
        std::string s = r;
        GEOSFree_r(h, r);
        return s;
    }

    void Check(const TZoneCase& c) {
        SCOPED_TRACE(c.name);
        const double w = c.width;
        const bool closed = IsContourClosed(*c.source);
        const std::vector<TDPoint> input = Points(*c.source, BySagitta(kInputSagitta));
        GEOSGeometry* line = GEOSGeom_createLineString_r(h, Sequence(h, input));
        GEOSGeometry* source =
            closed ? GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, Sequence(h, input)),
                                              nullptr, 0)
                   : GEOSGeom_clone_r(h, line);
        GEOSGeometry* expected = GEOSBuffer_r(h, source, w, kQuadrantSegments);
        double want = 0, perimeter = 0; // want: GEOS's area, mended where it is wrong
        GEOSArea_r(h, expected, &want);
        GEOSLength_r(h, expected, &perimeter);

        TContour zone;
        Complex_BufferZone(*c.source, zone, w);
        const double got = EvenOddArea(zone);
        GEOSGeometry* ours = MultiPolygon(h, zone, BySagitta(kUnionSnap / 100));
        const TGeosFaults faults = GeosFaults(ours, expected, line, w);
        want += faults.excluded - faults.included;
        geosFaults += faults.count;

        // GEOS puts its round parts' vertices on the circle, so each chord of
        // angle t = pi / (2 * 64) cuts off w^2 (t - sin t) / 2; the round parts
        // turn through the caps (2 pi on an open line) and each vertex's turn
        // at most, a shorter last chord cutting off less per radian. The input
        // chords move the outline by kInputSagitta at most, and the zone's
        // snapped points by kUnionSnap along its boundary. The zone's arcs are
        // exact, so it is larger than GEOS's by at most that, and never smaller
        // by more than the input chords and the snapping give.
        const double t = kPi / (2 * kQuadrantSegments);
        const double turn = TotalTurn(input, closed) + (closed ? 0 : 2 * kPi);
        const double rounding = w * w * (t - std::sin(t)) / (2 * t) * turn;
        const double outline = perimeter * (kInputSagitta + kUnionSnap);
        EXPECT_LE(got - want, rounding + outline) << "zone " << got << " GEOS " << want;
        EXPECT_GE(got - want, -outline) << "zone " << got << " GEOS " << want;
        worstRelative = std::max(worstRelative, std::fabs(got - want) / (rounding + outline));

        // The zone's own chords are finer than the snapping, so they cannot
        // make a valid zone touch itself.
        EXPECT_TRUE(GEOSisValid_r(h, ours) == 1) << Reason(ours);
        // Same shape, not only the same area.
        GEOSGeometry* apart = GEOSSymDifference_r(h, ours, expected);
        double apartArea = -1;
        if (apart) GEOSArea_r(h, apart, &apartArea);
        EXPECT_GE(apartArea, 0);
        EXPECT_LE(apartArea - faults.included - faults.excluded, rounding + 2 * outline);
        if (apart) GEOSGeom_destroy_r(h, apart);
        GEOSGeom_destroy_r(h, ours);

        // Every point of the boundary is at the width from the input: its
        // vertices and the middles of its edges. The input chords lie within
        // kInputSagitta of the arcs.
        for (const TEdge& e : Edges(zone)) {
            TDPoint probes[2] = {e.P1, DPoint((e.P1.x + e.P2.x) / 2, (e.P1.y + e.P2.y) / 2)};
            TArcFrame f;
            if (e.IsArc() && f.Init(e.P1, e.P2, e.C)) probes[1] = f.ToGlobal(f.LocalPointAt(0));
            for (const TDPoint& p : probes) {
                GEOSGeometry* point = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
                double d = 0;
                GEOSDistance_r(h, point, line, &d);
                GEOSGeom_destroy_r(h, point);
                EXPECT_NEAR(d, w, kInputSagitta + kUnionSnap) << p.x << " " << p.y;
                worstOffset = std::max(worstOffset, std::fabs(d - w));
            }
        }
        ++checked;
        GEOSGeom_destroy_r(h, expected);
        GEOSGeom_destroy_r(h, source);
        GEOSGeom_destroy_r(h, line);
    }
};

// A random walk of 5 to 40 vertices with sharp and gentle turns; about a
// third of its edges arcs of small convexity. It may cross itself.
std::unique_ptr<TContour> RandomPolyline(std::mt19937& rng) {
    const int vertices = std::uniform_int_distribution<int>(5, 40)(rng);
    return RandomWalk(rng, vertices, std::uniform_real_distribution<double>(0.3, 4),
                      std::uniform_real_distribution<double>(-2.6, 2.6),
                      std::uniform_real_distribution<double>(-0.3, 0.3), 3);
}

// A star ring of 4 to 12 points around the origin, some edges arcs.
std::unique_ptr<TContour> RandomRing(std::mt19937& rng) {
    std::uniform_int_distribution<int> count(4, 12), coin(0, 2);
    std::uniform_real_distribution<double> unit(0, 1), bulge(-0.2, 0.2);
    auto c = std::make_unique<TContour>();
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * (i + 0.8 * unit(rng)) / n, r = 3 + 7 * unit(rng);
        const TDPoint p(r * std::cos(a), r * std::sin(a));
        if (i == 0)
            c->AddMoveTo(p);
        else if (coin(rng) == 0)
            c->AddArcTo(p, bulge(rng));
        else
            c->AddLineTo(p);
    }
    if (coin(rng) == 0)
        c->AddCloseByArc(bulge(rng));
    else
        c->AddCloseByLine();
    return c;
}

TEST(BufferZoneAgainstGeos, RandomPolylinesAndRings) {
    TZoneCheck check;
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> width(0.2, 2.5);
    for (int i = 0; i < 60; ++i)
        check.Check({"polyline " + std::to_string(i), RandomPolyline(rng), width(rng)});
    for (int i = 0; i < 10; ++i)
        check.Check({"ring " + std::to_string(i), RandomRing(rng), width(rng)});
    EXPECT_EQ(check.checked, 70);
    std::printf("GEOS buffer: %d zones, worst area difference %.3g of the allowance, worst "
                "offset %.3g, %d pieces of GEOS's zones wrong\n",
                check.checked, check.worstRelative, check.worstOffset, check.geosFaults);
}

// Polyline 284 of the seeded walks: a short arc of radius 0.46 turning back
// after a long one, the width 2.19. GEOS's zone holds a region of area 0.059
// around the point below, 2.21 from the line; the zone must not, and the
// check must lay that region to GEOS.
TEST(BufferZoneAgainstGeos, AShortArcTurningBackAfterALongOne) {
    const double w = 2.1907095048227609;
    auto c = std::make_unique<TContour>();
    c->AddMoveTo(DPoint(0, 0));
    c->AddArcTo(DPoint(2.3033108514648872, 0.4440174320195282), -0.19379095376957645);
    c->AddArcTo(DPoint(5.8499719829480252, 1.0797546423961044), -0.22603639758579502);
    c->AddLineTo(DPoint(7.0741155968567355, 2.3860866542741057));
    c->AddLineTo(DPoint(8.432104502946304, 1.8705944232293061));
    c->AddLineTo(DPoint(7.2708191571713296, 0.50525950481344317));
    c->AddArcTo(DPoint(7.3047698351739117, 3.4251911026978377), -0.15514394696202607);
    c->AddArcTo(DPoint(6.9998962775039191, 3.553949817665695), 0.18633391604149713);
    c->AddLineTo(DPoint(5.6348610102274312, 4.7127956938206079));
    TContour zone;
    Complex_BufferZone(*c, zone, w);
    EXPECT_EQ(zone.ContainsPoint(DPoint(7.596967081, 5.944250458)), prNone);
    TZoneCheck check;
    check.Check({"short arc turning back", std::move(c), w});
    EXPECT_EQ(check.geosFaults, 1);
}

// An arc turning sharply into a line on the side of its centre. GEOS's buffer
// of this line with the arc cut into chords of sagitta 1e-6 holds the point
// below, 0.516 from the line: more than the width, 0.41. The zone must not.
TEST(BufferZoneAgainstGeos, AnArcTurningIntoALineTowardsItsCentre) {
    const double w = 0.40991061718856803;
    auto c = std::make_unique<TContour>();
    c->AddMoveTo(DPoint(0, 0));
    c->AddArcTo(DPoint(0.63370325451598331, -0.091928995668836111), 0.090637427965044814);
    c->AddLineTo(DPoint(1.0284458729597121, -1.2002252177734165));
    TContour zone;
    Complex_BufferZone(*c, zone, w);
    EXPECT_EQ(zone.ContainsPoint(DPoint(0.3789847231134855, -0.9144744296131969)), prNone);
    EXPECT_NE(zone.ContainsPoint(DPoint(0.5, -0.35)), prNone); // in the turn, 0.26 off
    TZoneCheck check;
    check.Check({"arc into a line", std::move(c), w});
}

// A long walk crossing itself many times, the second of seed 107 (768
// vertices). Its pieces meet within the union's epsilon of each other's
// vertices; the zone once missed a region of area 2.19 around the point
// below, 0.155 from the line and so well inside the width, 0.8.
TEST(BufferZoneAgainstGeos, ALongSelfCrossingWalkKeepsItsWholeZone) {
    std::mt19937 rng{107};
    std::uniform_int_distribution<int> count(600, 1000), tenth(0, 9);
    std::uniform_real_distribution<double> step(0.5, 2), turn(-1.2, 1.2), bulge(-0.2, 0.2);
    std::unique_ptr<TContour> c;
    for (int i = 0; i < 2; ++i) {
        c = std::make_unique<TContour>();
        TDPoint p(0, 0);
        double heading = 0;
        c->AddMoveTo(p);
        for (int k = count(rng) - 1; k > 0; --k) {
            heading += turn(rng);
            const double s = step(rng);
            p = DPoint(p.x + s * std::cos(heading), p.y + s * std::sin(heading));
            if (tenth(rng) == 0)
                c->AddArcTo(p, bulge(rng));
            else
                c->AddLineTo(p);
        }
    }
    ASSERT_EQ(c->GetPointCount(), 768);
    TContour zone;
    Complex_BufferZone(*c, zone, 0.8);
    EXPECT_NE(zone.ContainsPoint(DPoint(20.5359003361850441, 33.8184126368693683)), prNone);
    TZoneCheck check;
    check.Check({"long walk", std::move(c), 0.8});
}

} // namespace
