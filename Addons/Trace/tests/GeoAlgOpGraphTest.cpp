#include "Addons/Trace/ComplexAlg.h"
#include "Addons/Trace/GeoAlgOpGraph.h"
#include "Addons/Trace/tests/GeosContours.h"

#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using GeosContours::AddRing;
using GeosContours::Edges;

constexpr double kPi = std::numbers::pi;

std::string What(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

void AddRect(TContour& c, double x1, double y1, double x2, double y2) {
    AddRing(c, {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
}

// A disc as two half circles, counter-clockwise.
void AddDisc(TContour& c, TDPoint centre, double r) {
    AddRing(c, {{centre.x - r, centre.y}, {centre.x + r, centre.y}}, {1, 1});
}

int RingCount(const TContour& c) {
    int n = 0;
    for (int i = 0; i < c.GetCommandCount(); ++i)
        n += c.GetCom(i).CommandType == ctMoveTo;
    return n;
}

double Area(const TContour& c) {
    return EvenOddArea(c);
}

std::unique_ptr<TContour> Op(const TContour& a, const TContour& b, TGBoolOperation op) {
    auto r = std::make_unique<TContour>();
    TGUnionGraph::Run(a, b, op, *r);
    return r;
}

// Whether the contour has an arc from p1 to p2 of convexity c, or the same
// arc run backwards.
bool HasArc(const TContour& contour, TDPoint p1, TDPoint p2, double c, double tol = 0) {
    for (const TEdge& e : Edges(contour)) {
        if (!e.IsArc()) continue;
        if (e.P1.CloselyTo(p1, 1e-12) && e.P2.CloselyTo(p2, 1e-12) && std::fabs(e.C - c) <= tol)
            return true;
        if (e.P1.CloselyTo(p2, 1e-12) && e.P2.CloselyTo(p1, 1e-12) && std::fabs(e.C + c) <= tol)
            return true;
    }
    return false;
}

// ---- the edge cases ----------------------------------------------------------

TEST(GeoAlgOpGraph, SquaresGiveTheRingsAndAreasOfEachOperation) {
    struct Case {
        const char* name;
        TDRect a, b;
        TGBoolOperation op;
        int rings;
        double area;
    } cases[] = {
        {"overlapping, or", DRect(0, 0, 2, 2), DRect(1, 1, 3, 3), gboOR, 1, 7},
        {"overlapping, and", DRect(0, 0, 2, 2), DRect(1, 1, 3, 3), gboAND, 1, 1},
        {"overlapping, sub", DRect(0, 0, 2, 2), DRect(1, 1, 3, 3), gboSUB, 1, 3},
        {"overlapping, xor", DRect(0, 0, 2, 2), DRect(1, 1, 3, 3), gboXOR, 2, 6},
        {"disjoint, or", DRect(0, 0, 2, 2), DRect(3, 0, 5, 2), gboOR, 2, 8},
        {"disjoint, and", DRect(0, 0, 2, 2), DRect(3, 0, 5, 2), gboAND, 0, 0},
        {"disjoint, sub", DRect(0, 0, 2, 2), DRect(3, 0, 5, 2), gboSUB, 1, 4},
        {"sharing a side, or", DRect(0, 0, 1, 1), DRect(1, 0, 2, 1), gboOR, 1, 2},
        {"sharing a side, and", DRect(0, 0, 1, 1), DRect(1, 0, 2, 1), gboAND, 0, 0},
        {"sharing a side, sub", DRect(0, 0, 1, 1), DRect(1, 0, 2, 1), gboSUB, 1, 1},
        {"itself, sub", DRect(0, 0, 1, 1), DRect(0, 0, 1, 1), gboSUB, 0, 0},
        {"itself, or", DRect(0, 0, 1, 1), DRect(0, 0, 1, 1), gboOR, 1, 1},
        {"inside, sub", DRect(0, 0, 4, 4), DRect(1, 1, 2, 2), gboSUB, 2, 15},
        {"inside, and", DRect(0, 0, 4, 4), DRect(1, 1, 2, 2), gboAND, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TContour a, b;
        AddRect(a, c.a.x1, c.a.y1, c.a.x2, c.a.y2);
        AddRect(b, c.b.x1, c.b.y1, c.b.x2, c.b.y2);
        const auto result = Op(a, b, c.op);
        const TContour& r = *result;
        EXPECT_EQ(RingCount(r), c.rings);
        if (c.rings == 0) {
            EXPECT_EQ(r.GetCommandCount(), 0);
        }
        EXPECT_DOUBLE_EQ(Area(r), c.area);
    }
}

TEST(GeoAlgOpGraph, TheSharedSideOfTwoSquaresLeavesTheUnion) {
    TContour a, b;
    AddRect(a, 0, 0, 1, 1);
    AddRect(b, 1, 0, 2, 1);
    const auto result = Op(a, b, gboOR);
    const TContour& r = *result;
    for (const TEdge& e : Edges(r))
        EXPECT_FALSE(e.P1.x == 1 && e.P2.x == 1) << e.P1.y << " " << e.P2.y;
}

TEST(GeoAlgOpGraph, ARingInTheHoleOfAnotherKeepsAllThreeBoundaries) {
    TContour frame, island;
    AddRect(frame, 0, 0, 10, 10);
    AddRing(frame, {{2, 2}, {2, 8}, {8, 8}, {8, 2}}); // the hole, clockwise
    AddRect(island, 4, 4, 6, 6);
    const auto result = Op(frame, island, gboOR);
    const TContour& r = *result;
    EXPECT_EQ(RingCount(r), 3);
    EXPECT_DOUBLE_EQ(Area(r), 100 - 36 + 4);
    // The other way round the hole runs the same way as the ring: nesting,
    // not the turn, makes it a hole.
    TContour frame2;
    AddRect(frame2, 0, 0, 10, 10);
    AddRect(frame2, 2, 2, 8, 8);
    EXPECT_DOUBLE_EQ(Area(*Op(frame2, island, gboOR)), 68);
    EXPECT_DOUBLE_EQ(Area(*Op(frame2, island, gboAND)), 0);
    EXPECT_DOUBLE_EQ(Area(*Op(island, frame2, gboSUB)), 4);
}

// The square [0,2]^2 and the disc of radius 1 around the middle of its top
// side: the disc's lower half lies inside, its upper half outside, untouched.
TEST(GeoAlgOpGraph, ASquareWithAHalfDiscKeepsItsArcs) {
    TContour square, disc;
    AddRect(square, 0, 0, 2, 2);
    AddDisc(disc, {1, 2}, 1);
    struct Case {
        TGBoolOperation op;
        double area;
        double upper, lower; // the arcs the result keeps (0: none)
    } cases[] = {
        {gboOR, 4 + kPi / 2, 1, 0},
        {gboAND, kPi / 2, 0, 1},
        {gboSUB, 4 - kPi / 2, 0, 1},
        {gboXOR, 4, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        const auto result = Op(square, disc, c.op);
        const TContour& r = *result;
        EXPECT_NEAR(Area(r), c.area, 1e-12);
        // The disc's arcs: (0,2)-(2,2) below the diameter, (2,2)-(0,2) above.
        EXPECT_EQ(HasArc(r, {2, 2}, {0, 2}, 1), c.upper != 0);
        EXPECT_EQ(HasArc(r, {0, 2}, {2, 2}, 1), c.lower != 0);
    }
}

// A disc around a corner of the square: the arcs are cut where they cross
// the sides, and the cut pieces stay on the circle.
TEST(GeoAlgOpGraph, ArcsCutAtACrossingStayOnTheirCircle) {
    TContour square, disc;
    AddRect(square, 0, 0, 2, 2);
    AddDisc(disc, {0, 0}, 1);
    EXPECT_NEAR(Area(*Op(square, disc, gboAND)), kPi / 4, 1e-12);
    EXPECT_NEAR(Area(*Op(square, disc, gboOR)), 4 + 3 * kPi / 4, 1e-12);
    EXPECT_NEAR(Area(*Op(square, disc, gboSUB)), 4 - kPi / 4, 1e-12);
    EXPECT_NEAR(Area(*Op(disc, square, gboSUB)), 3 * kPi / 4, 1e-12);
    EXPECT_NEAR(Area(*Op(square, disc, gboXOR)), 4 + kPi / 2, 1e-12);
    // A quarter circle has convexity tan(pi / 8).
    EXPECT_TRUE(HasArc(*Op(square, disc, gboAND), {1, 0}, {0, 1}, std::tan(kPi / 8), 1e-12));
}

// A rectangle whose left side runs through 596 more points.
void ManyPoints(TContour& c) {
    std::vector<TDPoint> pts;
    for (int i = 0; i <= 597; ++i)
        pts.push_back({0, 3 - 3.0 * i / 597});
    pts.push_back({10, 0});
    pts.push_back({10, 3});
    AddRing(c, pts);
}

TEST(GeoAlgOpGraph, ALargeContourIsTestedThroughStrips) {
    TContour c;
    ManyPoints(c);
    ASSERT_EQ(c.GetPointCount(), 600);
    dMinZone = MinZoneOfBounds({DRect(0, 0, 10, 3)});
    TComplexPartList parts;
    parts.Assign(c);
    EXPECT_EQ(parts.Count(), 3); // 600 / 250 = 2.4 strips of 1.25
    for (int i = 0; i < parts.Count(); ++i)
        EXPECT_LT(parts.Part(i).FContour.GetPointCount(), 300);
    EXPECT_TRUE(parts.ContainsPoint({5, 1.25})); // on the first strip's top
    EXPECT_TRUE(parts.ContainsPoint({7, 2.5}));  // on the second's
    EXPECT_TRUE(parts.ContainsPoint({3, 2.9}));
    EXPECT_TRUE(parts.ContainsPoint({0, 1})); // the border counts
    EXPECT_FALSE(parts.ContainsPoint({5, 3.01}));
    EXPECT_FALSE(parts.ContainsPoint({10.5, 1}));

    TContour other;
    AddRect(other, 5, 1, 12, 2);
    EXPECT_NEAR(Area(*Op(c, other, gboOR)), 30 + 2, 1e-12);
    EXPECT_NEAR(Area(*Op(c, other, gboAND)), 5, 1e-12);
}

TEST(GeoAlgOpGraph, TheFoldSkipsSingularContoursWhenAsked) {
    TContour thin, square;
    AddRect(thin, 0, 0, 1, 1e-9);
    AddRect(square, 0, 0, 1, 1);
    TGUnionGraphBig ignoring(gboOR, 0, true);
    ignoring.AddContour(thin);
    ignoring.AddContour(square);
    EXPECT_DOUBLE_EQ(Area(ignoring.Result()), 1);

    TGUnionGraphBig keeping(gboOR, 0, false);
    keeping.AddContour(thin);
    EXPECT_EQ(What([&] { keeping.AddContour(square); }),
              "Размер контура по одной из осей меньше чем 1e-8");
}

TEST(GeoAlgOpGraph, TheFoldJoinsManyContours) {
    TGUnionGraphBig g(gboOR, 0.0001, true);
    for (int i = 0; i < 5; ++i) {
        TContour c;
        AddRect(c, 2.0 * i, 0, 2.0 * i + 3, 1); // each overlaps the next by 1
        g.AddContour(c);
    }
    EXPECT_EQ(RingCount(g.Result()), 1);
    EXPECT_DOUBLE_EQ(Area(g.Result()), 11);

    g.Clear();
    g.SetOperation(gboSUB);
    TContour big, hole;
    AddRect(big, 0, 0, 4, 4);
    AddRect(hole, 1, 1, 3, 3);
    g.AddContour(big);
    g.AddContour(hole);
    EXPECT_DOUBLE_EQ(Area(g.Result()), 12);
}

TEST(GeoAlgOpGraph, MisuseIsReported) {
    TContour a, b;
    AddRect(a, 0, 0, 1, 1);
    AddRect(b, 0, 0, 2, 2);
    TGUnionGraph g;
    g.AddComplexes(a, b, 0);
    g.Prepare();
    EXPECT_EQ(What([&] { g.Operation(TGBoolOperation(4)); }), "Bad Operation");

    GeoAlgOpGraph::TDPointList points;
    points.Clear(DRect(0, 0, 1, 1), 2, 0.1);
    points.Add({0.5, 0.5});
    points.Add({0.2, 0.2});
    EXPECT_EQ(points.IndexOf({0.55, 0.45}), 0);
    EXPECT_EQ(points.IndexOf({0.2, 0.2}), 1);
    EXPECT_EQ(points.IndexOf({0.8, 0.8}), -1);
    TConnectBriefList edges(points);
    edges.Clear(DRect(0, 0, 1, 1), 1);
    EXPECT_EQ(What([&] { edges.GetItem(0); }), "Index \"0\" out of bounds [0, 0)");
}

// Pieces of a buffer zone: b's first side crosses a's closing side 1.2e-4
// from b's vertex, within the union's 1e-4 in each coordinate, too near for
// b's side to be cut; a's side must be cut at b's vertex instead, or the
// boundaries never meet and the whole union is lost. The area is GEOS's union
// of both on chords of 1e-4.
TEST(GeoAlgOpGraph, ACrossingWithinTheEpsilonOfAVertexIsTakenAtTheVertex) {
    TContour a;
    a.AddMoveTo(DPoint(19.467867297259474, 33.494804405886335));
    a.AddArcTo(DPoint(19.20417068191486, 34.047404998662905), -0.19891236737965878);
    a.AddArcTo(DPoint(19.961057236245328, 34.888310905333654), -0.41421356237309365);
    a.AddArcTo(DPoint(20.538266527571459, 34.684024943779754), -0.19891236737965751);
    a.AddLineTo(DPoint(21.248919899169515, 34.044376705510466));
    a.AddArcTo(DPoint(21.458617372230279, 33.741534028948863), -0.11667860970088513);
    a.AddLineTo(DPoint(21.730498615186772, 33.047407773995459));
    a.AddLineTo(DPoint(21.255898427096817, 32.861512357816537));
    a.AddArcTo(DPoint(20.715304626843213, 32.649768005404177), -0.18783357574404563);
    a.AddLineTo(DPoint(20.240704438753259, 32.463872589225247));
    a.AddLineTo(DPoint(20.037848979848103, 32.981772604892093));
    a.AddCloseByLine();
    TContour b;
    b.AddMoveTo(DPoint(19.468097344523375, 33.494597424386029));
    b.AddLineTo(DPoint(20.538036480307557, 34.684231925280059));
    b.AddArcTo(DPoint(19.169712175273155, 35.23432300628356), 0.17692732426688956);
    b.AddLineTo(DPoint(19.118497470909588, 33.635142886954611));
    b.AddCloseByArc(-0.17692732426688956);
    TContour r;
    TGUnionGraph::Run(a, b, gboOR, r, 0.0001);
    EXPECT_EQ(RingCount(r), 1);
    EXPECT_NEAR(Area(r), 4.2530414339, 1e-6);
}

// Pieces of a buffer zone: b's arc passes within 1e-4 of a vertex of a, so it
// is cut there, and ends on a's next side 2.4e-3 on. Between the two, a's side
// and b's arc are 1e-6 apart: each lies inside the other contour, and both
// would be dropped unless taken for one edge. The area is GEOS's union of
// both on chords of 1e-4.
TEST(GeoAlgOpGraph, AnArcThatNeverPartsFromASideByTheEpsilonIsThatSide) {
    TContour a;
    a.AddMoveTo(DPoint(-19.80183156464393, 45.185226914089235));
    a.AddLineTo(DPoint(-18.081235565115428, 45.281510886463188));
    a.AddLineTo(DPoint(-17.991839965272668, 43.684010205171084));
    a.AddLineTo(DPoint(-18.269422131317505, 43.668476800691309));
    a.AddLineTo(DPoint(-18.950339430208885, 42.422991016689522));
    a.AddLineTo(DPoint(-19.805128956559368, 42.890311465368669));
    a.AddLineTo(DPoint(-20.490617901598014, 42.364849048051333));
    a.AddLineTo(DPoint(-21.464016074503867, 43.634689981784199));
    a.AddLineTo(DPoint(-21.066846550271411, 43.939140782630005));
    a.AddArcTo(DPoint(-21.529526969315675, 44.294735681170813), -0.18886117848818615);
    a.AddLineTo(DPoint(-22.429164150360773, 45.788094729811334));
    a.AddArcTo(DPoint(-21.058644045209821, 46.613730631027494), -1.000000000000004);
    a.AddLineTo(DPoint(-20.336088034827217, 45.4143187136577));
    a.AddCloseByArc(-0.056889470466576851);
    TContour b;
    b.AddMoveTo(DPoint(-18.608886407310553, 43.923817765322219));
    b.AddArcTo(DPoint(-18.146129487886959, 45.275218528499629), -0.61548915622743372);
    b.AddLineTo(DPoint(-17.00071936590389, 45.433621208769324));
    b.AddArcTo(DPoint(-16.408268280128851, 45.279008689725103), -0.19891236737965864);
    b.AddArcTo(DPoint(-16.253282179572707, 44.158303863004704), -0.41421356237309298);
    b.AddArcTo(DPoint(-16.781535920518067, 43.848705243404339), -0.19891236737965745);
    b.AddLineTo(DPoint(-17.926946042501136, 43.690302563134644));
    b.AddArcTo(DPoint(-17.994231043737457, 43.68387999071544), -0.021131567539924841);
    b.AddArcTo(DPoint(-17.798869654800338, 43.349929006114586), -0.12272637771024363);
    b.AddArcTo(DPoint(-18.341587889959897, 42.357227179166891), -0.41421356237309598);
    b.AddCloseByArc(-1.1233895120284723);
    TContour r;
    TGUnionGraph::Run(a, b, gboOR, r, 0.0001);
    EXPECT_EQ(RingCount(r), 1);
    EXPECT_NEAR(Area(r), 14.9295283213, 1e-6);
}

// ---- against GEOS --------------------------------------------------------------

constexpr double kChord = 0.01; // chord length along arcs for GEOS

// The contour as a multipolygon of chords at most kChord long.
GEOSGeometry* Geometry(GEOSContextHandle_t h, const TContour& c) {
    return GeosContours::MultiPolygon(h, c, GeosContours::ByLength(kChord));
}

// A ring around a centre: its points at rising angles, some edges arcs with a
// small convexity.
void AddStar(std::mt19937& rng, TContour& c, TDPoint centre, double rMin, double rMax,
             bool clockwise) {
    std::uniform_int_distribution<int> count(4, 10), coin(0, 2);
    std::uniform_real_distribution<double> unit(0, 1), bulge(-0.15, 0.15);
    const int n = count(rng);
    std::vector<TDPoint> pts;
    std::vector<double> conv;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * (i + 0.8 * unit(rng)) / n * (clockwise ? -1 : 1);
        const double r = rMin + (rMax - rMin) * unit(rng);
        pts.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
        conv.push_back(coin(rng) == 0 ? bulge(rng) : 0);
    }
    AddRing(c, pts, conv);
}

struct TGeosCheck {
    GEOSContextHandle_t h = GEOS_init_r();
    double worst = 0;
    int compared = 0;
    ~TGeosCheck() { GEOS_finish_r(h); }

    bool Valid(GEOSGeometry* g) { return GEOSisValid_r(h, g) == 1; }
    std::string Reason(GEOSGeometry* g) {
        char* r = GEOSisValidReason_r(h, g);
        std::string s = r;
        GEOSFree_r(h, r);
        return s;
    }

    // A hole that pokes out of its ring, or a ring that crosses itself, is
    // not an input: GEOS would have no polygon of that area.
    bool IsPolygon(GEOSGeometry* g, const TContour& c) {
        double area = 0;
        return Valid(g) && GEOSArea_r(h, g, &area) == 1 && area > 0 &&
               std::fabs(area - Area(c)) < 1e-3;
    }

    // Every operation on a and b against GEOS on the chords of both; false when
    // the inputs are not valid polygons and nothing was compared.
    bool Compare(const TContour& a, const TContour& b, const std::string& label) {
        GEOSGeometry* ga = Geometry(h, a);
        GEOSGeometry* gb = Geometry(h, b);
        const bool inputsValid = IsPolygon(ga, a) && IsPolygon(gb, b);
        for (int op = 0; op < 4 && inputsValid; ++op) {
            SCOPED_TRACE(label + " op " + std::to_string(op));
            GEOSGeometry* expected = op == gboOR    ? GEOSUnion_r(h, ga, gb)
                                     : op == gboAND ? GEOSIntersection_r(h, ga, gb)
                                     : op == gboSUB ? GEOSDifference_r(h, ga, gb)
                                                    : GEOSSymDifference_r(h, ga, gb);
            double want = 0;
            GEOSArea_r(h, expected, &want);
            TContour r;
            try {
                TGUnionGraph::Run(a, b, TGBoolOperation(op), r);
            } catch (const Exception& e) {
                ADD_FAILURE() << e.what();
                GEOSGeom_destroy_r(h, expected);
                continue;
            }
            const double got = Area(r);
            EXPECT_NEAR(got, want, 1e-4);
            worst = std::max(worst, std::fabs(got - want));
            ++compared;
            GEOSGeometry* ours = Geometry(h, r);
            // The symmetric difference is kept as the ring around both and the
            // ring around their common part, which touches it at the crossings:
            // not a simple polygon, so only its shape is compared.
            if (op != gboXOR) {
                EXPECT_TRUE(Valid(ours)) << Reason(ours);
            }
            GEOSGeometry* fixed = GEOSMakeValid_r(h, ours);
            // On a fine grid: GEOS's own overlay of two results that differ in
            // the last bit of a crossing can come out far off (see the grid
            // round 1286 fixture).
            GEOSGeometry* diff = GEOSSymDifferencePrec_r(h, fixed, expected, 1e-9);
            double apart = 0;
            if (diff) GEOSArea_r(h, diff, &apart);
            EXPECT_LT(apart, 1e-4);
            if (diff) GEOSGeom_destroy_r(h, diff);
            GEOSGeom_destroy_r(h, fixed);
            GEOSGeom_destroy_r(h, ours);
            GEOSGeom_destroy_r(h, expected);
        }
        GEOSGeom_destroy_r(h, ga);
        GEOSGeom_destroy_r(h, gb);
        return inputsValid;
    }
};

TEST(GeoAlgOpGraphAgainstGeos, RandomStarsWithArcsAndHoles) {
    TGeosCheck check;
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> shift(-6, 6);
    std::uniform_int_distribution<int> coin(0, 2);
    int pairs = 0;
    for (int round = 0; round < 300; ++round) {
        TContour a, b;
        AddStar(rng, a, {0, 0}, 4, 10, coin(rng) == 0);
        if (coin(rng) == 0) AddStar(rng, a, {0, 0}, 1, 2, coin(rng) == 0); // a hole
        const TDPoint centre(shift(rng), shift(rng));
        AddStar(rng, b, centre, 3, 8, coin(rng) == 0);
        if (coin(rng) == 0) AddStar(rng, b, centre, 0.5, 1.5, coin(rng) == 0);
        pairs += check.Compare(a, b, "round " + std::to_string(round));
    }
    EXPECT_GT(pairs, 250);
    RecordProperty("worst", std::to_string(check.worst));
    std::printf("GEOS: %d pairs, %d operations, worst area difference %.3g\n", pairs,
                check.compared, check.worst);
}

// A star ring with its points on the integer grid: rings that share
// vertices and run along each other's sides.
void AddGridStar(std::mt19937& rng, TContour& c, TDPoint centre) {
    std::uniform_int_distribution<int> count(3, 8), radius(2, 5);
    std::vector<TDPoint> pts;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n, r = radius(rng);
        const TDPoint p(std::round(centre.x + r * std::cos(a)),
                        std::round(centre.y + r * std::sin(a)));
        if (pts.empty() || !pts.back().IsEqual(p)) pts.push_back(p);
    }
    if (pts.size() >= 3) AddRing(c, pts);
}

TEST(GeoAlgOpGraphAgainstGeos, GridStarsSharingVerticesAndSides) {
    TGeosCheck check;
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> shift(-3, 3);
    int pairs = 0;
    for (int round = 0; round < 1000; ++round) {
        TContour a, b;
        AddGridStar(rng, a, {0, 0});
        AddGridStar(rng, b, {double(shift(rng)), double(shift(rng))});
        if (a.GetCommandCount() == 0 || b.GetCommandCount() == 0) continue;
        pairs += check.Compare(a, b, "round " + std::to_string(round));
    }
    std::printf("GEOS grid: %d pairs, worst area difference %.3g\n", pairs, check.worst);
}

// Cases the seeded rounds found. Rings inside others touching them at
// vertices: the difference must come out as valid polygons, a ring touching
// its hole at two points being two pieces, not a ring with a hole that cuts
// its inside in two; a hole touching at one point stays a hole.
TEST(GeoAlgOpGraphAgainstGeos, FoundCasesGiveValidPiecesOfGeosShape) {
    struct Case {
        const char* name;
        std::vector<TDPoint> a, b;
    } cases[] = {
        {"grid round 506: touching at two vertices",
         {{4, 0}, {1, 1}, {0, 2}, {-3, 3}, {-4, 0}, {-4, -4}, {0, -5}, {1, -1}},
         {{1, 1}, {-3, 3}, {-3, -1}}},
        {"grid round 660: sharing two vertices of a diamond",
         {{5, 0}, {0, 2}, {-4, 0}, {0, -2}},
         {{4, 0}, {0, 2}, {0, -2}}},
        {"grid round 747: a vertex on the inner ring's side",
         {{2, 0}, {3, 3}, {0, 3}, {-3, 3}, {-2, 0}, {-4, -4}, {0, -2}, {4, -4}},
         {{2, 1}, {-2, 3}, {-2, -1}}},
        {"touching at one vertex", {{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{0, 3}, {3, 2}, {3, 4}}},
        {"grid round 1286: crossings GEOS computes a bit apart",
         {{3, 0}, {-1, 3}, {-2, -3}},
         {{6, 2}, {1, 4}, {-2, 2}, {1, -3}}},
    };
    TGeosCheck check;
    for (const Case& c : cases) {
        TContour a, b;
        AddRing(a, c.a);
        AddRing(b, c.b);
        EXPECT_TRUE(check.Compare(a, b, c.name)) << c.name;
    }
}

// The union made at once against GEOS's union of the same rings: stars with
// arcs and holes scattered to overlap, and grid stars sharing vertices and
// sides, a dozen a round.
TEST(GeoAlgOpGraphAgainstGeos, TheUnionAtOnceOfManyStarsIsTheirUnion) {
    constexpr double kEpsilon = 0.0001;
    TGeosCheck check;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> shift(-10, 10);
    std::uniform_int_distribution<int> coin(0, 2), gridShift(-6, 6);
    double worst = 0;
    int rounds = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const bool grid = round % 3 == 0;
        std::vector<std::unique_ptr<TContour>> stars;
        std::vector<GEOSGeometry*> parts;
        for (int k = 0; k < 12; ++k) {
            auto c = std::make_unique<TContour>();
            if (grid) {
                AddGridStar(rng, *c, {double(gridShift(rng)), double(gridShift(rng))});
            } else {
                const TDPoint centre(shift(rng), shift(rng));
                AddStar(rng, *c, centre, 2, 6, coin(rng) == 0);
                if (coin(rng) == 0) AddStar(rng, *c, centre, 0.5, 1.5, coin(rng) == 0);
            }
            if (c->GetCommandCount() == 0) continue;
            GEOSGeometry* g = Geometry(check.h, *c);
            if (!check.IsPolygon(g, *c)) {
                GEOSGeom_destroy_r(check.h, g);
                continue;
            }
            parts.push_back(g);
            stars.push_back(std::move(c));
        }
        if (parts.empty()) continue;
        GEOSGeometry* all = GEOSGeom_createCollection_r(check.h, GEOS_GEOMETRYCOLLECTION,
                                                        parts.data(), unsigned(parts.size()));
        GEOSGeometry* expected = GEOSUnaryUnion_r(check.h, all);
        std::vector<const TContour*> pointers;
        for (const auto& c : stars)
            pointers.push_back(c.get());
        TContour united;
        try {
            UniteAll(pointers, kEpsilon, united);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.what();
            GEOSGeom_destroy_r(check.h, expected);
            GEOSGeom_destroy_r(check.h, all);
            continue;
        }
        double want = 0, perimeter = 0;
        GEOSArea_r(check.h, expected, &want);
        GEOSLength_r(check.h, expected, &perimeter);
        const double got = Area(united);
        // Points within the epsilon are merged, which moves the outline by
        // that much at most.
        EXPECT_NEAR(got, want, perimeter * kEpsilon);
        worst = std::max(worst, std::fabs(got - want) / (perimeter * kEpsilon));
        GEOSGeometry* ours = Geometry(check.h, united);
        EXPECT_TRUE(check.Valid(ours)) << check.Reason(ours);
        GEOSGeom_destroy_r(check.h, ours);
        GEOSGeom_destroy_r(check.h, expected);
        GEOSGeom_destroy_r(check.h, all);
        ++rounds;
    }
    EXPECT_GT(rounds, 250);
    std::printf("GEOS union at once: %d rounds, worst area difference %.3g of the allowance\n",
                rounds, worst);
}

// Seven pieces of the zone of a long walk (polyline 1000's sector in the
// buffer benchmark): discs and bands whose points, snapped within the
// epsilon, fold edges onto each other. The union must still come out, as
// GEOS has it.
TEST(GeoAlgOpGraphAgainstGeos, PiecesWhoseSnappedPointsFoldASliverAreUnited) {
    struct TCommand {
        int type;
        double x, y, convexity;
    };
    const std::vector<std::vector<TCommand>> pieces = {
        {{0, -42.527763909812329, -21.292534716303976, 0}, {2, -42.288149926036724, -22.398240436095268, -0.41421356237309764}, {4, 0, 0, -2.4142135623730963}},
        {{0, -44.561746279501406, -21.493559215529434, 0}, {1, -44.222880933911696, -23.057263240451785, 0}, {1, -42.791377105025319, -22.747046580548602, 0}, {1, -43.130242450615029, -21.18334255562625, 0}, {3, 0, 0, 0}},
        {{0, -40.993652482009786, -20.19152081555433, 0}, {2, -40.675611544794208, -21.277269387855963, -0.41421356237309964}, {4, 0, 0, -2.4142135623731082}},
        {{0, -43.185698681220238, -21.197454389949328, 0}, {1, -42.73592087442011, -22.732934746225524, 0}, {2, -40.748271670397855, -21.387443688411715, 0.15631468546589167}, {1, -42.006740928707778, -20.399387452214164, 0}, {4, 0, 0, -0.15631468546589167}},
        {{0, -40.061070101974138, -20.958307896778599, 0}, {2, -40.596363653059171, -21.955032941194951, -0.41421356237309503}, {4, 0, 0, -2.4142135623730905}},
        {{0, -40.998996599655158, -20.188624532427674, 0}, {1, -41.756015999450469, -21.598206608198204, 0}, {1, -41.205589099622486, -21.893814681329523, 0}, {1, -40.448569699827175, -20.484232605558994, 0}, {3, 0, 0, 0}},
        {{0, -43.632978102234894, -22.527223840162396, 0}, {2, -44.140500994534769, -21.516075723518956, 0.41421356237309093}, {4, 0, 0, 2.4142135623730807}},
    };
    TGeosCheck check;
    std::vector<std::unique_ptr<TContour>> contours;
    std::vector<GEOSGeometry*> parts;
    for (const auto& piece : pieces) {
        auto c = std::make_unique<TContour>();
        for (const TCommand& k : piece) {
            TContourCommand command;
            command.CommandType = TCommandType(k.type);
            command.Point = DPoint(k.x, k.y);
            command.Convexity = k.convexity;
            c->AddCommand(command);
        }
        parts.push_back(Geometry(check.h, *c));
        contours.push_back(std::move(c));
    }
    std::vector<const TContour*> pointers;
    for (const auto& c : contours)
        pointers.push_back(c.get());
    TContour united;
    UniteAll(pointers, 0.0001, united);
    GEOSGeometry* all = GEOSGeom_createCollection_r(check.h, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                    unsigned(parts.size()));
    GEOSGeometry* expected = GEOSUnaryUnion_r(check.h, all);
    double want = 0;
    GEOSArea_r(check.h, expected, &want);
    EXPECT_NEAR(Area(united), want, 1e-3);
    GEOSGeometry* ours = Geometry(check.h, united);
    EXPECT_TRUE(check.Valid(ours)) << check.Reason(ours);
    GEOSGeom_destroy_r(check.h, ours);
    GEOSGeom_destroy_r(check.h, expected);
    GEOSGeom_destroy_r(check.h, all);
}

TEST(GeoAlgOpGraphAgainstGeos, TheFoldOfManyStarsIsTheirUnion) {
    TGeosCheck check;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> shift(-12, 12);
    double worst = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TGUnionGraphBig fold(gboOR, 0.0001, true);
        GEOSGeometry* expected = nullptr;
        for (int k = 0; k < 6; ++k) {
            TContour c;
            AddStar(rng, c, {shift(rng), shift(rng)}, 2, 6, k % 2 == 0);
            GEOSGeometry* g = Geometry(check.h, c);
            if (!check.Valid(g)) {
                GEOSGeom_destroy_r(check.h, g);
                continue;
            }
            fold.AddContour(c);
            if (!expected) {
                expected = g;
                continue;
            }
            GEOSGeometry* u = GEOSUnion_r(check.h, expected, g);
            GEOSGeom_destroy_r(check.h, expected);
            GEOSGeom_destroy_r(check.h, g);
            expected = u;
        }
        ASSERT_NE(expected, nullptr);
        double want = 0;
        GEOSArea_r(check.h, expected, &want);
        const double got = Area(fold.Result());
        EXPECT_NEAR(got, want, 1e-4);
        worst = std::max(worst, std::fabs(got - want));
        GEOSGeometry* ours = Geometry(check.h, fold.Result());
        EXPECT_TRUE(check.Valid(ours)) << check.Reason(ours);
        GEOSGeom_destroy_r(check.h, ours);
        GEOSGeom_destroy_r(check.h, expected);
    }
    std::printf("GEOS fold: worst area difference %.3g\n", worst);
}

} // namespace
