#include "Geometry/SpatialOperations.h"

#include "TmLib/Complex.h"

#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>

namespace {

using Contours::TContour;
using Contours::TContourPart;

void AddPart(TContour& contour, std::initializer_list<TDPoint> points, bool closed = true) {
    TContourPart& part = contour.AddPart();
    for (const TDPoint& p : points)
        part.Add(p, 0);
    part.Closed = closed;
}

// Signed area of a closed part, arcs included: positive counter-clockwise.
double SignedArea(const TContourPart& part) {
    ::TContour ring;
    ring.AddMoveTo(part.Point(0));
    for (std::size_t i = 1; i < part.Count(); ++i)
        part.Convexity(i) != 0 ? ring.AddArcTo(part.Point(i), part.Convexity(i))
                               : ring.AddLineTo(part.Point(i));
    part.Convexity(0) != 0 ? ring.AddCloseByArc(part.Convexity(0)) : ring.AddCloseByLine();
    // The core's square is positive clockwise.
    return -ring.GetSimpleSquare();
}

TContour Simplified(const TContour& input) {
    TProgress progress;
    TSpatialOperations operations(progress, 1e-8);
    TContour output;
    operations.Simplify(input, output);
    return output;
}

TEST(SpatialOperations, AFigureEightBecomesTwoRingsTouchingAtTheCrossing) {
    TContour input;
    AddPart(input, {DPoint(0, 0), DPoint(10, 10), DPoint(10, 0), DPoint(0, 10)});
    const TContour output = Simplified(input);
    ASSERT_EQ(output.PartCount(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
        EXPECT_TRUE(output.Parts(p).Closed);
        EXPECT_EQ(output.Parts(p).Count(), 3u);
        EXPECT_NEAR(std::fabs(SignedArea(output.Parts(p))), 25, 1e-9);
        bool crossing = false;
        for (std::size_t i = 0; i < 3; ++i)
            crossing = crossing || (output.Parts(p).Point(i).x == 5 && output.Parts(p).Point(i).y == 5);
        EXPECT_TRUE(crossing);
    }
}

TEST(SpatialOperations, AnEdgeRunOutAndBackIsLost) {
    TContour input;
    // A square with a spike out to (20, 5) and back.
    AddPart(input, {DPoint(0, 0), DPoint(10, 0), DPoint(10, 5), DPoint(20, 5), DPoint(10, 5),
                    DPoint(10, 10), DPoint(0, 10)});
    const TContour output = Simplified(input);
    ASSERT_EQ(output.PartCount(), 1u);
    EXPECT_NEAR(std::fabs(SignedArea(output.Parts(0))), 100, 1e-9);
    for (std::size_t i = 0; i < output.Parts(0).Count(); ++i)
        EXPECT_NE(output.Parts(0).Point(i).x, 20);
}

TEST(SpatialOperations, AHoleRunsOppositeToItsRingAndOpenPartsComeAfter) {
    TContour input;
    AddPart(input, {DPoint(0, 0), DPoint(5, 5), DPoint(6, 6)}, false);
    AddPart(input, {DPoint(2, 2), DPoint(8, 2), DPoint(8, 8), DPoint(2, 8)});
    AddPart(input, {DPoint(0, 0), DPoint(10, 0), DPoint(10, 10), DPoint(0, 10)});
    const TContour output = Simplified(input);
    ASSERT_EQ(output.PartCount(), 3u);
    const double outer = SignedArea(output.Parts(0)), hole = SignedArea(output.Parts(1));
    EXPECT_NEAR(std::fabs(outer), 100, 1e-9);
    EXPECT_NEAR(std::fabs(hole), 36, 1e-9);
    EXPECT_LT(outer * hole, 0) << "a hole runs the other way";
    EXPECT_FALSE(output.Parts(2).Closed);
    EXPECT_EQ(output.Parts(2).Count(), 3u);

    TContour onlyOpen;
    AddPart(onlyOpen, {DPoint(0, 0), DPoint(1, 1)}, false);
    const TContour same = Simplified(onlyOpen);
    ASSERT_EQ(same.PartCount(), 1u);
    EXPECT_FALSE(same.Parts(0).Closed);
}

// ---- Against GEOS -----------------------------------------------------------

constexpr double kStep = 0.1; // chord length of arcs for GEOS

GEOSGeometry* Polygon(GEOSContextHandle_t h, const TContourPart& part, const TDPoint& origin) {
    const std::vector<TDPoint> points = part.Chords(kStep);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(points.size()), 2);
    for (unsigned i = 0; i < points.size(); ++i)
        GEOSCoordSeq_setXY_r(h, seq, i, points[i].x - origin.x, points[i].y - origin.y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

// The area of the chords, as GEOS measures the made-valid ring.
double ChordsSignedArea(const TContourPart& part, const TDPoint& origin) {
    const std::vector<TDPoint> points = part.Chords(kStep);
    double twice = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        twice += (points[i].x - origin.x) * (points[i + 1].y - origin.y) -
                 (points[i + 1].x - origin.x) * (points[i].y - origin.y);
    return twice / 2;
}

// The rebuilt rings of one closed part against GEOS: each ring is valid, holes
// run opposite to the rings around them, and the rings' area (even-odd: the
// rebuilding keeps what is covered an odd number of times) is that of GEOS's
// MakeValid of the part, within the chords' error.
void ExpectLikeMakeValid(GEOSContextHandle_t h, const TContourPart& part, const TDPoint& origin,
                         const std::string& label) {
    TContour input;
    input.AddPartCopy(part);
    TContour output;
    try {
        output = Simplified(input);
    } catch (const std::exception& e) {
        ADD_FAILURE() << label << ": " << e.what();
        return;
    }
    double area = 0;
    for (std::size_t p = 0; p < output.PartCount(); ++p) {
        const TContourPart& ring = output.Parts(p);
        ASSERT_TRUE(ring.Closed) << label;
        GEOSGeometry* polygon = Polygon(h, ring, origin);
        if (GEOSisValid_r(h, polygon) != 1) {
            char* reason = GEOSisValidReason_r(h, polygon);
            ADD_FAILURE() << label << " ring " << p << ": " << reason;
            GEOSFree_r(h, reason);
        }
        GEOSGeom_destroy_r(h, polygon);
        area += ChordsSignedArea(ring, origin);
    }
    GEOSGeometry* whole = Polygon(h, part, origin);
    GEOSGeometry* valid = GEOSMakeValid_r(h, whole);
    double expected = 0;
    GEOSArea_r(h, valid, &expected);
    EXPECT_NEAR(std::fabs(area), expected, 1e-3 * std::max(1.0, expected)) << label;
    GEOSGeom_destroy_r(h, valid);
    GEOSGeom_destroy_r(h, whole);
}

// Seeded self-intersecting rings of lines, arcs and nearly straight arcs,
// near 0 and at survey offsets.
TEST(SpatialOperationsAgainstGeos, RingsAreValidAndKeepTheMadeValidArea) {
    const GEOSContextHandle_t h = GEOS_init_r();
    std::mt19937 random(1312);
    std::uniform_real_distribution<double> coordinate(0, 100), bulge(-0.5, 0.5);
    std::uniform_int_distribution<int> count(4, 10), coin(0, 3);
    for (int round = 0; round < 1000; ++round) {
        const double offset = round % 2 ? 5.5e6 : 0;
        TContourPart part;
        const int n = count(random);
        for (int i = 0; i < n; ++i)
            part.Add(DPoint(offset + coordinate(random), offset + coordinate(random)),
                     coin(random) == 0   ? bulge(random)
                     : coin(random) == 0 ? bulge(random) * 1e-7 // nearly straight
                                         : 0);
        part.Closed = true;
        ExpectLikeMakeValid(h, part, DPoint(offset, offset), "round " + std::to_string(round));
    }
    GEOS_finish_r(h);
}

// Found by the comparison above: a hole touching its ring at three vertices
// came back running the ring's way (the walk met it through a touching
// vertex), and rings passed their touching vertices twice.
TEST(SpatialOperationsAgainstGeos, AHoleTouchingItsRingAtThreeVertices) {
    const GEOSContextHandle_t h = GEOS_init_r();
    TContourPart part;
    for (const auto& [x, y, c] : std::initializer_list<std::tuple<double, double, double>>{
             {83.1535, 2.78627, 0}, {49.4998, 30.7587, 0}, {30.2212, 52.5911, 0},
             {95.8304, 70.7249, -0.450289}, {16.9185, 77.2251, 0}, {99.2759, 36.4746, 0},
             {28.0526, 78.7311, 0}, {63.292, 83.4201, 0}, {7.63489, 88.9576, 0},
             {40.2305, 17.3875, 0.269739}})
        part.Add(DPoint(x, y), c);
    part.Closed = true;
    ExpectLikeMakeValid(h, part, DPoint(0, 0), "fixture");
    GEOS_finish_r(h);
}

} // namespace
