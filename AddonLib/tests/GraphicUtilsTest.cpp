/*
 * Checks PenAttrsEx's width in metres at a given zoom scale. Also checks that BrushAttrsEx clamps
 * transparency to 0..10 and keeps the style and both colours it is given.
 */
#include "AddonLib/GraphicUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(GraphicUtils, OnlySolidPensWithAWidthHaveMetres) {
    struct TCase {
        TM2PenStyle Style;
        double WidthInMM;
        double ForZoomScale;
        double ZoomScale;
        double Metres;
    };
    const TCase cases[] = {
        {kpsSolid, 2, 0, 5000, 0.002},   {kpsInsideFrame, 2, 0, 5000, 0.002},
        {kpsSolid, 2, 1000, 5000, 0.01}, {kpsSolid, 0, 1000, 5000, 0},
        {kpsDash, 2, 1000, 5000, 0},     {kpsClear, 2, 0, 1, 0},
    };
    // A 2 mm solid pen with ForZoomScale 0 gives 0.002 m at any zoom. With ForZoomScale 1000
    // viewed at 5000 it gives 0.002 × 5000 / 1000 = 0.01. Zero width, dash and clear all give 0.
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(PenAttrsEx(c.Style, 0, pmCopy, c.ForZoomScale, c.WidthInMM)
                             .GetWidthInMeters(c.ZoomScale),
                         c.Metres)
            << c.Style << " " << c.WidthInMM << " " << c.ForZoomScale;
}

TEST(GraphicUtils, BrushTransparencyIsClampedToItsTenLevels) {
    // Values below 0 become 0 and values above 10 become 10, so -3 keeps 0 and 300 keeps 10.
    const std::pair<int, int> cases[] = {{-3, 0}, {0, 0}, {1, 1}, {10, 10}, {11, 10}, {300, 10}};
    for (const auto& [given, kept] : cases)
        EXPECT_EQ(BrushAttrsEx(kbsSolid, 1, 2, given).Transparency, kept) << given;
    const TBrushAttrsEx brush = BrushAttrsEx(kbsCross, 0x0000FF, 0x00FF00, 3);
    EXPECT_EQ(brush.Style, kbsCross);
    // Copies of the packed record's fields: a reference to one may be misaligned.
    EXPECT_EQ(+brush.BackColor, 0x0000FF);
    EXPECT_EQ(+brush.HatchColor, 0x00FF00);
}

} // namespace
