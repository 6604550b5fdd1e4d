#include "Host/Model/tests/HostTestFixture.h"

#include "Host/Model/M2GeometryLib.h"

#include <cmath>
#include <numbers>

namespace {

using C = TM2ContourCommand;

class M2GeometryLib : public HostTest {
protected:
    double Area(const TComPtr<IM2Contour>& contour) {
        double area = -1;
        EXPECT_EQ(FGeometry->i_CalcContourSquare(contour.Get(), &area), S_OK) << ErrorText();
        return area;
    }
    TComPtr<IM2Contour> SquareContour(double x, double y, double side) {
        return Contour({C::MoveTo({x, y}), C::LineTo({x + side, y}),
                        C::LineTo({x + side, y + side}), C::LineTo({x, y + side}),
                        C::CloseByLine()});
    }
};

// Areas worked out by hand. Flattening an arc within a tolerance t loses less
// than t times the arc's length of area.
TEST_F(M2GeometryLib, AreasOfRingsWithArcsHolesAndOpenParts) {
    EXPECT_NEAR(Area(SquareContour(0, 0, 10)), 100, 1e-9);
    // A 10 x 10 square whose top edge bulges out as a half circle of radius 5.
    EXPECT_NEAR(Area(Contour({C::MoveTo({0, 0}), C::LineTo({10, 0}), C::LineTo({10, 10}),
                              C::ArcTo({0, 10}, 1), C::CloseByLine()})),
                100 + std::numbers::pi * 25 / 2, kArcTolerance * std::numbers::pi * 5);
    // A full circle of radius 2 as two half arcs closed by an arc.
    EXPECT_NEAR(Area(Contour({C::MoveTo({2, 0}), C::ArcTo({-2, 0}, 1), C::CloseByArc(1)})),
                std::numbers::pi * 4, kArcTolerance * std::numbers::pi * 4);
    // A ring inside another is a hole.
    EXPECT_NEAR(
        Area(Contour({C::MoveTo({0, 0}), C::LineTo({10, 0}), C::LineTo({10, 10}),
                      C::LineTo({0, 10}), C::CloseByLine(), C::MoveTo({2, 2}), C::LineTo({4, 2}),
                      C::LineTo({4, 4}), C::LineTo({2, 4}), C::CloseByLine()})),
        96, 1e-9);
    EXPECT_EQ(Area(Contour({C::MoveTo({0, 0}), C::LineTo({5, 5})})), 0)
        << "a line encloses nothing";
}

TEST_F(M2GeometryLib, UnionAndIntersectionReplaceTheTarget) {
    TComPtr<IM2Contour> target = SquareContour(0, 0, 10);
    ASSERT_EQ(FGeometry->i_ContourOperation(target.Get(), SquareContour(5, 5, 10).Get(), kcoOr),
              S_OK);
    EXPECT_NEAR(Area(target), 175, 1e-9);
    ASSERT_EQ(FGeometry->i_ContourOperation(target.Get(), SquareContour(5, 5, 10).Get(), kcoAnd),
              S_OK);
    EXPECT_NEAR(Area(target), 100, 1e-9);
    ASSERT_EQ(FGeometry->i_ContourOperation(target.Get(), SquareContour(50, 50, 1).Get(), kcoAnd),
              S_OK);
    EXPECT_EQ(Area(target), 0);
}

TEST_F(M2GeometryLib, BufferZoneOfASquareHasRoundedCorners) {
    TComPtr<IM2Contour> zone = SquareContour(0, 0, 10);
    ASSERT_EQ(FGeometry->i_BuildBufferZone(zone.Get(), 2), S_OK);
    // Square, four 10 x 2 strips and four quarter circles of radius 2; the
    // corners are drawn with 16 segments a quarter, which cuts a little off.
    EXPECT_NEAR(Area(zone), 100 + 80 + std::numbers::pi * 4, 0.05);
}

TEST(FlattenContour, StaysWithinTheToleranceOfTheArc) {
    const std::vector<TFlatPart> parts =
        FlattenContour({C::MoveTo({100, 0}), C::ArcTo({-100, 0}, 1)}, kArcTolerance);
    ASSERT_EQ(parts.size(), 1u);
    const std::vector<TM2Point>& p = parts[0].Points;
    ASSERT_GT(p.size(), 10u);
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        EXPECT_NEAR(std::hypot(p[i].X, p[i].Y), 100, 1e-9) << "points lie on the circle";
        const double midX = (p[i].X + p[i + 1].X) / 2, midY = (p[i].Y + p[i + 1].Y) / 2;
        EXPECT_LE(100 - std::hypot(midX, midY), kArcTolerance);
    }
}

} // namespace
