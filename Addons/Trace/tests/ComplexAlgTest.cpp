#include "Addons/Trace/ComplexAlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

std::unique_ptr<TContour> Segment(double length) {
    auto c = std::make_unique<TContour>();
    c->AddMoveTo(DPoint(0, 0));
    c->AddLineTo(DPoint(length, 0));
    return c;
}

std::unique_ptr<TContour> Square(double side) {
    auto c = std::make_unique<TContour>();
    c->AddMoveTo(DPoint(0, 0));
    c->AddLineTo(DPoint(side, 0));
    c->AddLineTo(DPoint(side, side));
    c->AddLineTo(DPoint(0, side));
    c->AddCloseByLine();
    return c;
}

// A circle of radius r around the origin as two half arcs.
std::unique_ptr<TContour> Circle(double r) {
    auto c = std::make_unique<TContour>();
    c->AddMoveTo(DPoint(r, 0));
    c->AddArcTo(DPoint(-r, 0), 1);
    c->AddCloseByArc(1);
    return c;
}

double Area(const TContour& c) {
    return std::fabs(c.GetSimpleSquare());
}

// Zones whose areas closed formulas give: a stadium around a segment, a
// square grown by a rounded band (its inside included), a disc around a
// circle (its inside included). Arcs are exact, so the areas are too.
TEST(BufferZone, AreasOfZonesWithClosedForms) {
    const struct {
        const char* Name;
        std::unique_ptr<TContour> Source;
        double Size;
        double Area;
    } cases[] = {
        {"segment", Segment(10), 1, 20 + kPi},
        {"square", Square(10), 1, 100 + 40 + kPi},
        {"circle", Circle(5), 2, kPi * 49},
    };
    for (auto& c : cases) {
        TContour zone;
        Complex_BufferZone(*c.Source, zone, c.Size);
        EXPECT_NEAR(Area(zone), c.Area, 1e-6) << c.Name;
    }
}

// The band of an arc whose radius equals the distance is a sector: no
// failure, and the zone of a half circle of radius 1 grown by 1 is a half
// disc of radius 2 with its two end discs.
TEST(BufferZone, AnArcWhoseRadiusIsTheDistanceGivesASector) {
    TContour half;
    half.AddMoveTo(DPoint(1, 0));
    half.AddArcTo(DPoint(-1, 0), 1);
    TContour zone;
    ASSERT_NO_THROW(Complex_BufferZone(half, zone, 1));
    // The half disc of radius 2 and the lower halves of the two end discs.
    EXPECT_NEAR(Area(zone), 2 * kPi + kPi / 2 + kPi / 2, 1e-6);
}

// A hundred 2 x 2 squares, one at each point of a 10 x 10 grid of step 1,
// overlap into one 11 x 11 square; with a 3 x 3 hole of the grid left empty
// they leave a 2 x 2 hole in the middle. The union made at once gives what
// folding them one by one gives.
TEST(UniteAll, OverlappingSquaresOfAGrid) {
    for (const bool hole : {false, true}) {
        std::vector<std::unique_ptr<TContour>> squares;
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                if (hole && i >= 3 && i <= 5 && j >= 3 && j <= 5) continue;
                squares.push_back(Square(2));
                TContour& s = *squares.back();
                TContour moved;
                for (int k = 0; k < s.GetCommandCount(); ++k) {
                    TContourCommand c = s.GetCom(k);
                    c.Point = DPoint(c.Point.x + i, c.Point.y + j);
                    moved.AddCommand(c);
                }
                s.Assign(&moved);
            }
        std::vector<const TContour*> all;
        for (const auto& s : squares)
            all.push_back(s.get());
        TContour united;
        UniteAll(all, 0.0001, united);
        TGUnionGraphBig fold(gboOR, 0.0001, true);
        for (const TContour* s : all)
            fold.AddContour(*s);
        const double expected = hole ? 121 - 4 : 121;
        EXPECT_NEAR(EvenOddArea(united), expected, 1e-9) << hole;
        EXPECT_NEAR(EvenOddArea(fold.Result()), expected, 1e-9) << hole;
    }
}

TEST(BufferZone, AContourWithoutEdgesHasNoZone) {
    TContour point;
    point.AddMoveTo(DPoint(3, 4));
    TContour zone;
    zone.AddMoveTo(DPoint(9, 9));
    Complex_BufferZone(point, zone, 1);
    EXPECT_EQ(zone.GetCommandCount(), 0);
}

} // namespace
