#include "Host/Model/tests/HostTestFixture.h"

#include "Host/Model/M2GeometryLib.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

// GEOS 3.11 leaks the noder of a buffer that fails (the test of GEOS's text
// below makes one fail); that leak is GEOS's, so the leak checker of the
// sanitizer build is told to pass over it, and over nothing else.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:geos::operation::buffer::BufferBuilder::getNoder\n";
}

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
    std::int32_t Count(const TComPtr<IM2Contour>& contour) {
        std::int32_t count = -1;
        EXPECT_EQ(contour->i_GetCount(&count), S_OK);
        return count;
    }
};

// Its two edges cross at (5, 5); the loops are triangles of area 25.
const std::vector<TM2ContourCommand> kBowTie = {C::MoveTo({0, 0}), C::LineTo({10, 10}),
                                                C::LineTo({10, 0}), C::LineTo({0, 10}),
                                                C::CloseByLine()};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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

// Squares of side 10 at (0, 0) and (5, 5) overlap in a 5 x 5 square.
TEST_F(M2GeometryLib, EachOperationGivesItsArea) {
    const struct {
        TM2ContourOperation Operation;
        double Area;
    } cases[] = {{kcoOr, 175}, {kcoAnd, 25}, {kcoSub, 75}, {kcoXor, 150}};
    for (const auto& c : cases) {
        TComPtr<IM2Contour> target = SquareContour(0, 0, 10);
        TComPtr<IM2Contour> operand = SquareContour(5, 5, 10);
        ASSERT_EQ(FGeometry->i_ContourOperation(target.Get(), operand.Get(), c.Operation), S_OK)
            << ErrorText();
        EXPECT_NEAR(Area(target), c.Area, 1e-9) << "operation " << c.Operation;
        EXPECT_NEAR(Area(operand), 100, 1e-9) << "the operand is left as it was";
    }
}

TEST_F(M2GeometryLib, AnEmptyResultLeavesNoCommands) {
    TComPtr<IM2Contour> target = SquareContour(2, 2, 5);
    ASSERT_EQ(FGeometry->i_ContourOperation(target.Get(), SquareContour(0, 0, 10).Get(), kcoSub),
              S_OK);
    EXPECT_EQ(Count(target), 0);
    EXPECT_EQ(Area(target), 0);
}

// A self-crossing ring is made valid before GEOS works on it: both loops are
// area, where the signed shoelace sum would cancel them to 0, and set
// operations see the two triangles instead of failing on invalid input.
TEST_F(M2GeometryLib, ABowTieEnclosesBothLoops) {
    EXPECT_NEAR(Area(Contour(kBowTie)), 50, 1e-9);
    const struct {
        TM2ContourOperation Operation;
        double Area;
    } cases[] = {{kcoAnd, 12.5}, {kcoOr, 62.5}, {kcoSub, 37.5}, {kcoXor, 50}};
    for (const auto& c : cases) {
        TComPtr<IM2Contour> target = Contour(kBowTie);
        ASSERT_EQ(
            FGeometry->i_ContourOperation(target.Get(), SquareContour(0, 0, 5).Get(), c.Operation),
            S_OK)
            << ErrorText();
        EXPECT_NEAR(Area(target), c.Area, 1e-9) << "operation " << c.Operation;
    }
}

// A negative radius erodes. Open parts have no inside, so they give nothing,
// alongside a ring as much as alone; with a positive radius a line is a strip
// with round ends (16 segments a quarter cut a little off them).
TEST_F(M2GeometryLib, ANegativeRadiusErodes) {
    const std::vector<TM2ContourCommand> square = {C::MoveTo({0, 0}), C::LineTo({10, 0}),
                                                   C::LineTo({10, 10}), C::LineTo({0, 10}),
                                                   C::CloseByLine()};
    std::vector<TM2ContourCommand> squareAndLine = square;
    squareAndLine.insert(squareAndLine.end(), {C::MoveTo({20, 0}), C::LineTo({30, 0})});
    const struct {
        const char* Name;
        std::vector<TM2ContourCommand> Commands;
        double Radius;
        double Area;
        double Tolerance = 1e-9;
    } cases[] = {
        {"square shrinks", square, -2, 36},
        {"square with a line shrinks", squareAndLine, -2, 36},
        {"square eroded away", square, -6, 0},
        {"line", {C::MoveTo({0, 0}), C::LineTo({10, 0})}, -1, 0},
        {"line, positive", {C::MoveTo({0, 0}), C::LineTo({10, 0})}, 1, 20 + std::numbers::pi, 0.01},
    };
    for (const auto& c : cases) {
        TComPtr<IM2Contour> zone = Contour(c.Commands);
        ASSERT_EQ(FGeometry->i_BuildBufferZone(zone.Get(), c.Radius), S_OK) << ErrorText();
        EXPECT_NEAR(Area(zone), c.Area, c.Tolerance) << c.Name;
        if (c.Area == 0) {
            EXPECT_EQ(Count(zone), 0) << c.Name;
        }
    }
}

// What GEOS cannot take is refused with the system's message; when GEOS itself
// fails, its text follows ours. The contour is left as it was.
TEST_F(M2GeometryLib, FailuresNameTheCauseAndLeaveTheContour) {
    const std::vector<TM2ContourCommand> nanCorner = {C::MoveTo({0, 0}), C::LineTo({10, 0}),
                                                      C::LineTo({10, kNaN}), C::CloseByLine()};
    // A bulge of infinite convexity puts NaN into the arc's points.
    const std::vector<TM2ContourCommand> infiniteBulge = {
        C::MoveTo({0, 0}), C::LineTo({10, 0}),
        C::ArcTo({0, 10}, std::numeric_limits<double>::infinity()), C::CloseByLine()};
    const std::string notFinite = "координата контура не является конечным числом. [";
    const struct {
        const char* Name;
        std::function<HRESULT(IM2Contour*)> Call;
        std::string Message;
    } cases[] = {
        {"unknown operation",
         [&](IM2Contour* t) {
             return FGeometry->i_ContourOperation(t, SquareContour(5, 5, 10).Get(),
                                                  static_cast<TM2ContourOperation>(7));
         },
         "неизвестная операция над контурами: 7. [IM2GeometryLib.ContourOperation]"},
        {"NaN in the operand",
         [&](IM2Contour* t) {
             return FGeometry->i_ContourOperation(t, Contour(nanCorner).Get(), kcoOr);
         },
         notFinite + "IM2GeometryLib.ContourOperation]"},
        {"infinite bulge in the operand",
         [&](IM2Contour* t) {
             return FGeometry->i_ContourOperation(t, Contour(infiniteBulge).Get(), kcoAnd);
         },
         notFinite + "IM2GeometryLib.ContourOperation]"},
        {"NaN radius", [&](IM2Contour* t) { return FGeometry->i_BuildBufferZone(t, kNaN); },
         "радиус буферной зоны не является конечным числом. [IM2GeometryLib.BuildBufferZone]"},
        {"infinite radius",
         [&](IM2Contour* t) {
             return FGeometry->i_BuildBufferZone(t, -std::numeric_limits<double>::infinity());
         },
         "радиус буферной зоны не является конечным числом. [IM2GeometryLib.BuildBufferZone]"},
    };
    for (const auto& c : cases) {
        TComPtr<IM2Contour> target = SquareContour(0, 0, 10);
        EXPECT_EQ(c.Call(target.Get()), E_FAIL) << c.Name;
        EXPECT_EQ(ErrorText(), c.Message) << c.Name;
        EXPECT_NEAR(Area(target), 100, 1e-9) << c.Name;
    }
}

TEST_F(M2GeometryLib, NaNInTheContourIsRefusedByEveryCall) {
    double area = -1;
    TComPtr<IM2Contour> contour =
        Contour({C::MoveTo({0, 0}), C::LineTo({kNaN, 0}), C::LineTo({10, 10}), C::CloseByLine()});
    EXPECT_EQ(FGeometry->i_CalcContourSquare(contour.Get(), &area), E_FAIL);
    EXPECT_EQ(ErrorText(), "координата контура не является конечным числом. "
                           "[IM2GeometryLib.CalcContourSquare]");
    // An open part too: a buffer of it would otherwise reach GEOS.
    TComPtr<IM2Contour> line = Contour({C::MoveTo({0, 0}), C::LineTo({kNaN, 0})});
    EXPECT_EQ(FGeometry->i_BuildBufferZone(line.Get(), 1), E_FAIL);
    EXPECT_EQ(ErrorText(), "координата контура не является конечным числом. "
                           "[IM2GeometryLib.BuildBufferZone]");
    EXPECT_EQ(Count(line), 2);
}

// A radius this large overflows GEOS's arithmetic; GEOS reports it, and the
// add-on reads our message with GEOS's text after it.
TEST_F(M2GeometryLib, GeosTextFollowsTheSystemsMessage) {
    TComPtr<IM2Contour> zone = SquareContour(0, 0, 10);
    EXPECT_EQ(FGeometry->i_BuildBufferZone(zone.Get(), 1e308), E_FAIL);
    const std::string text = ErrorText();
    const std::string head = "буферная зона не построена (GEOS: ";
    const std::string tail = "). [IM2GeometryLib.BuildBufferZone]";
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_NEAR(Area(zone), 100, 1e-9);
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
