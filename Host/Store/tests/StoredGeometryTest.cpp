/*
 * Tests the stored geometry blob, a list of numbered shapes each holding move, line and arc
 * commands. The tests check three things. Encoding then decoding gives equal shapes. A blob that
 * is cut short, lengthened or damaged raises Exception instead of being read. The bounds of a
 * shape reach the outermost point of each arc, not only its end points.
 */
#include "Host/Store/StoredGeometry.h"

#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using T = TStoredCommandType;

// Shape 7 holds both arc commands, with convexities of either sign, and shape 8 closes by a line.
// Shape 9 has no commands, so the round trip also covers an empty command list.
TStoredShapes EveryCommand() {
    return {{7,
             {{T::scMoveTo, 1, 2, 0},
              {T::scLineTo, 3, 4, 0},
              {T::scArcTo, 5, 6, 0.25},
              {T::scCloseByArc, 0, 0, -0.5}}},
            {8, {{T::scMoveTo, -1, -2, 0}, {T::scLineTo, 0, 0, 0}, {T::scCloseByLine, 0, 0, 0}}},
            {9, {}}};
}

TEST(StoredGeometry, EveryCommandTypeRoundTripsExactly) {
    const TStoredShapes shapes = EveryCommand();
    const std::vector<std::uint8_t> blob = EncodeShapes(shapes);
    EXPECT_EQ(DecodeShapes(blob.data(), blob.size()), shapes);
}

TEST(StoredGeometry, DamagedBlobsRaiseInsteadOfReadingPastTheEnd) {
    const std::vector<std::uint8_t> blob = EncodeShapes(EveryCommand());
    // Every prefix shorter than the whole blob must raise, the empty one included.
    for (std::size_t cut = 0; cut < blob.size(); ++cut)
        EXPECT_THROW(DecodeShapes(blob.data(), cut), Exception) << "cut at " << cut;

    std::vector<std::uint8_t> longer = blob;
    longer.push_back(0);
    EXPECT_THROW(DecodeShapes(longer.data(), longer.size()), Exception);

    std::vector<std::uint8_t> hugeCount = blob;
    // Filling the first four bytes with 0xFF must raise rather than make the decoder try to read
    // that many entries.
    hugeCount[0] = hugeCount[1] = hugeCount[2] = hugeCount[3] = 0xFF;
    EXPECT_THROW(DecodeShapes(hugeCount.data(), hugeCount.size()), Exception);

    std::vector<std::uint8_t> badCommand = blob;
    badCommand[4 + 8 + 4] = 9; // the first command's type byte
    EXPECT_THROW(DecodeShapes(badCommand.data(), badCommand.size()), Exception);
}

// Boxes worked out by hand: arcs of known circles.
struct TArcCase {
    const char* Name;
    TStoredShapes Shapes;
    TBounds Box;
};

TEST(StoredGeometry, BoundsHoldTheWholeArc) {
    // The fourth command value is a convexity equal to the tangent of a quarter of the swept
    // angle. A value of 1 sweeps a half circle, and the tangent of pi/8 sweeps 90 degrees.
    const double tan22_5 = std::tan(std::numbers::pi / 8); // a quarter circle
    // The sign of the convexity picks the side. From (0,0) to (2,0), convexity 1 makes the half
    // circle dip to y = -1, and -1 raises it to y = 1. The tangent of 3pi/8 sweeps 270 degrees, so
    // that box spans the whole unit circle.
    const TArcCase cases[] = {
        {"half circle counter-clockwise below the chord",
         {{1, {{T::scMoveTo, 0, 0, 0}, {T::scArcTo, 2, 0, 1}}}},
         {0, -1, 2, 0}},
        {"half circle clockwise above the chord",
         {{1, {{T::scMoveTo, 0, 0, 0}, {T::scArcTo, 2, 0, -1}}}},
         {0, 0, 2, 1}},
        {"quarter circle from east to north of the origin",
         {{1, {{T::scMoveTo, 1, 0, 0}, {T::scArcTo, 0, 1, tan22_5}}}},
         {0, 0, 1, 1}},
        {"three quarters the long way from east to north",
         {{1, {{T::scMoveTo, 1, 0, 0}, {T::scArcTo, 0, 1, -std::tan(3 * std::numbers::pi / 8)}}}},
         {-1, -1, 1, 1}},
        {"closing arc of a ring, counter-clockwise from its last point back to its start",
         {{1, {{T::scMoveTo, 0, 0, 0}, {T::scLineTo, 2, 0, 0}, {T::scCloseByArc, 0, 0, 1}}}},
         {0, 0, 2, 1}},
        {"straight convexity adds nothing",
         {{1, {{T::scMoveTo, 0, 0, 0}, {T::scArcTo, 2, 0, 1e-16}}}},
         {0, 0, 2, 0}},
    };
    for (const TArcCase& c : cases) {
        const std::optional<TBounds> box = ShapesBounds(c.Shapes);
        ASSERT_TRUE(box) << c.Name;
        EXPECT_NEAR(box->X1, c.Box.X1, 1e-12) << c.Name;
        EXPECT_NEAR(box->Y1, c.Box.Y1, 1e-12) << c.Name;
        EXPECT_NEAR(box->X2, c.Box.X2, 1e-12) << c.Name;
        EXPECT_NEAR(box->Y2, c.Box.Y2, 1e-12) << c.Name;
    }
    // A shape with no commands has no points, so it has no box at all.
    EXPECT_FALSE(ShapesBounds({{1, {}}}));
}

} // namespace
