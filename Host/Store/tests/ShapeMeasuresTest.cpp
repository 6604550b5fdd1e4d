#include "Host/Store/ShapeMeasures.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using T = TStoredCommandType;
using std::numbers::pi;

TStoredShape Square(double x, double y, double side) {
    return {1,
            {{T::scMoveTo, x, y, 0},
             {T::scLineTo, x + side, y, 0},
             {T::scLineTo, x + side, y + side, 0},
             {T::scLineTo, x, y + side, 0},
             {T::scCloseByLine, 0, 0, 0}}};
}

// A half turn's convexity: tan(pi / 4).
constexpr double kHalfTurn = 1;

TEST(ShapeMeasuresTest, MeasuresAreasPerimetersAndLengthsWithArcsAsArcs) {
    TStoredShape squareWithHole = Square(0, 0, 10);
    for (const TStoredCommand& c : Square(3, 3, 4).Commands)
        squareWithHole.Commands.push_back(c);
    TStoredShape islandInHole = squareWithHole;
    for (const TStoredCommand& c : Square(4, 4, 2).Commands)
        islandInHole.Commands.push_back(c);
    const TStoredShape circle{1,
                              {{T::scMoveTo, -1, 0, 0},
                               {T::scArcTo, 1, 0, kHalfTurn},
                               {T::scCloseByArc, 0, 0, kHalfTurn}}};
    const TStoredShape polyline{1, {{T::scMoveTo, 0, 0, 0}, {T::scLineTo, 3, 4, 0}}};
    const TStoredShape halfCircle{1, {{T::scMoveTo, 0, 0, 0}, {T::scArcTo, 2, 0, kHalfTurn}}};
    const struct {
        const char* Name;
        TStoredShapes Shapes;
        TShapeMeasures Expected;
    } cases[] = {
        {"square", {Square(0, 0, 10)}, {100, 40, 0}},
        {"hole", {squareWithHole}, {84, 56, 0}},
        {"island in a hole", {islandInHole}, {88, 64, 0}},
        {"circle", {circle}, {pi, 2 * pi, 0}},
        {"open parts", {polyline, halfCircle}, {0, 0, 5 + pi}},
        {"shapes add up", {Square(0, 0, 1), Square(5, 5, 2), polyline}, {5, 12, 5}},
        {"nothing", {}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const TShapeMeasures m = MeasureShapes(c.Shapes);
        EXPECT_NEAR(m.Area, c.Expected.Area, 1e-9) << c.Name;
        EXPECT_NEAR(m.Perimeter, c.Expected.Perimeter, 1e-9) << c.Name;
        EXPECT_NEAR(m.Length, c.Expected.Length, 1e-9) << c.Name;
    }
}

} // namespace
