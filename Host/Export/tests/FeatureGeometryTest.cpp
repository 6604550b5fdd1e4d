#include "Host/Export/FeatureGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using T = TStoredCommandType;
constexpr double kPi = std::numbers::pi;

// A closed square part, counter-clockwise or not.
std::vector<TStoredCommand> Square(double x, double y, double side, bool clockwise = false) {
    if (clockwise)
        return {{T::scMoveTo, x, y, 0},
                {T::scLineTo, x, y + side, 0},
                {T::scLineTo, x + side, y + side, 0},
                {T::scLineTo, x + side, y, 0},
                {T::scCloseByLine, 0, 0, 0}};
    return {{T::scMoveTo, x, y, 0},
            {T::scLineTo, x + side, y, 0},
            {T::scLineTo, x + side, y + side, 0},
            {T::scLineTo, x, y + side, 0},
            {T::scCloseByLine, 0, 0, 0}};
}

double SignedArea(const TPath& ring) {
    double twice = 0;
    for (std::size_t i = 0; i + 1 < ring.Points.size(); ++i)
        twice += ring.Points[i].X * ring.Points[i + 1].Y - ring.Points[i + 1].X * ring.Points[i].Y;
    return twice / 2;
}

// Parts sort into points, lines and polygons; rings nest by the even-odd
// rule, whatever the order and turn they were drawn in.
TEST(FeatureGeometryTest, PartsBecomePointsLinesAndPolygonsWithHoles) {
    std::vector<TStoredCommand> commands = Square(0, 0, 10, true); // outer, clockwise
    for (const auto& part : {Square(4, 4, 2), Square(2, 2, 6, true), Square(20, 0, 1)})
        commands.insert(commands.end(), part.begin(), part.end());
    const TStoredShapes shapes{{1, commands},
                               {2, {{T::scMoveTo, 30, 30, 0}}},
                               {2, {{T::scMoveTo, 0, 20, 0}, {T::scLineTo, 5, 20, 0}}}};
    const TFeatureGeometry g = FeatureGeometry(shapes);
    ASSERT_EQ(g.Points, (std::vector<TPathPoint>{{30, 30}}));
    ASSERT_EQ(g.Lines.size(), 1u);
    EXPECT_EQ(g.Lines[0].Points, (std::vector<TPathPoint>{{0, 20}, {5, 20}}));
    // The outer square with the 6-unit hole, the island in the hole, the far square.
    ASSERT_EQ(g.Polygons.size(), 3u);
    struct {
        double Area;
        std::size_t Holes;
    } expected[] = {{100, 1}, {4, 0}, {1, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(SignedArea(g.Polygons[i].Exterior), expected[i].Area) << i;
        ASSERT_EQ(g.Polygons[i].Holes.size(), expected[i].Holes) << i;
    }
    EXPECT_DOUBLE_EQ(SignedArea(g.Polygons[0].Holes[0]), -36);
    EXPECT_EQ(g.Polygons[0].Exterior.Points.front(), g.Polygons[0].Exterior.Points.back());
    EXPECT_FALSE(g.HasArcs());
    EXPECT_EQ(g.Bounds()->X2, 30);
}

// A circle of two half arcs is a polygon; its bounds reach the arcs' bulges.
TEST(FeatureGeometryTest, ArcsStayArcsAndTheirBulgesBound) {
    const double half = std::tan(kPi / 4); // convexity of a half circle, counter-clockwise
    const TStoredShapes circle{
        {1, {{T::scMoveTo, -1, 0, 0}, {T::scArcTo, 1, 0, half}, {T::scCloseByArc, 0, 0, half}}}};
    const TFeatureGeometry g = FeatureGeometry(circle);
    ASSERT_EQ(g.Polygons.size(), 1u);
    const TPath& ring = g.Polygons[0].Exterior;
    ASSERT_EQ(ring.Points.size(), 3u);
    ASSERT_TRUE(ring.HasArcs());
    const TPathPoint middle = ring.Middle(0);
    EXPECT_NEAR(std::hypot(middle.X, middle.Y), 1, 1e-12);
    const TBounds box = *g.Bounds();
    EXPECT_NEAR(box.X1, -1, 1e-12);
    EXPECT_NEAR(box.Y1, -1, 1e-12);
    EXPECT_NEAR(box.X2, 1, 1e-12);
    EXPECT_NEAR(box.Y2, 1, 1e-12);
}

// No point of a chord strays farther than the tolerance from its arc, for
// arcs tiny, nearly straight and nearly a full circle, and the chords' ends
// lie on the arc.
TEST(FeatureGeometryTest, ChordsStayWithinTheTolerance) {
    const struct {
        double Radius, Sweep, Tolerance;
    } cases[] = {{0.001, kPi / 2, 0.01}, {1e6, 1e-6, 0.01},         {10, 2 * kPi - 0.01, 0.01},
                 {10, -kPi, 0.001},      {5000, 3 * kPi / 2, 1e-3}, {1, kPi, 1e-9}};
    for (const auto& c : cases) {
        TPath arc;
        arc.Points = {{c.Radius, 0}, {c.Radius * std::cos(c.Sweep), c.Radius * std::sin(c.Sweep)}};
        arc.Arcs = {TEdgeArc{{0, 0}, c.Sweep}};
        const TPath chords = Linearised(TFeatureGeometry{{}, {arc}, {}}, c.Tolerance).Lines[0];
        ASSERT_FALSE(chords.HasArcs());
        ASSERT_LE(chords.Points.size(), std::size_t(kMaxArcChords) + 1);
        for (std::size_t i = 0; i + 1 < chords.Points.size(); ++i) {
            const TPathPoint a = chords.Points[i], b = chords.Points[i + 1];
            EXPECT_NEAR(std::hypot(a.X, a.Y), c.Radius, 1e-9 * c.Radius);
            // The farthest point of the arc from a chord is its middle: r less
            // the chord's distance from the centre.
            const double mx = (a.X + b.X) / 2, my = (a.Y + b.Y) / 2;
            EXPECT_LE(c.Radius - std::hypot(mx, my), c.Tolerance * (1 + 1e-9))
                << c.Radius << " " << c.Sweep;
        }
        EXPECT_EQ(chords.Points.back(), arc.Points.back());
    }
}

} // namespace
