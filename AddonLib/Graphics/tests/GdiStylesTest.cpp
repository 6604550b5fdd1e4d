#include "AddonLib/Graphics/GdiStyles.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <set>

namespace {

// Fonts and images need a GUI application; it lives as long as the process.
void EnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "GraphicsTests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

constexpr std::int32_t kRed = 0x000000FF;
constexpr std::int32_t kBlue = 0x00FF0000;
constexpr TDeviceMetrics k96Dpi{96 / 25.4, 5000};

TEST(GdiStyles, ColoursAreBgrWithSystemColours) {
    EXPECT_EQ(GdiColor(kRed), QColor(255, 0, 0));
    EXPECT_EQ(GdiColor(0x00336699), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(GdiColor(static_cast<std::int32_t>(0x80000005)), QColor(Qt::white))
        << "the window colour";
}

TEST(GdiStyles, PenWidthIsMillimetresAtTheDeviceAndZoomsWithForZoomScale) {
    struct TCase {
        TM2Pen Pen;
        Qt::PenStyle Style;
        double Pixels; // 0: a one-pixel cosmetic pen
    };
    const TCase cases[] = {
        {{kpsSolid, 1, 0, 0}, Qt::SolidLine, 4},       // 3.78 px, rounded
        {{kpsInsideFrame, 2, 0, 0}, Qt::SolidLine, 8}, // drawn as solid
        {{kpsDash, 2, 0, 0}, Qt::DashLine, 0},         // styled pens are one pixel
        {{kpsSolid, 1, 10000, 0}, Qt::SolidLine, 8},   // holds at 1:10000, view is 1:5000
        {{kpsSolid, 1, 0.0001, 0}, Qt::SolidLine, 8},  // the same scale written as 1 / F
        {{kpsSolid, 0.1, 0, 0}, Qt::SolidLine, 0},     // rounds to no width
        {{kpsClear, 1, 0, 0}, Qt::NoPen, 4},
    };
    for (const TCase& c : cases) {
        const QPen pen = GdiPen(c.Pen, k96Dpi);
        EXPECT_EQ(pen.style(), c.Style) << c.Pen.Style << " " << c.Pen.WidthInMM;
        if (c.Style == Qt::NoPen) continue;
        EXPECT_EQ(pen.widthF(), c.Pixels) << c.Pen.Style << " " << c.Pen.WidthInMM;
        EXPECT_EQ(pen.isCosmetic(), c.Pixels == 0);
    }
}

TEST(GdiStyles, TransparencyIsClampedAndGivesTheConstantAlpha) {
    EXPECT_EQ(BrushTransparency({kbsSolid, 0, 0, 99}), 10);
    EXPECT_EQ(BrushTransparency({kbsSolid, 0, 0, -1}), 1) << "a BOOL true written as -1";
    EXPECT_EQ(TranslucentAlpha(2), 25);
    EXPECT_EQ(TranslucentAlpha(10), 229);
}

// The fill rules on a white 20 x 20 image: the square (2, 2) - (18, 18) with
// a clear pen, then the colours found inside it.
class FillRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }

    static QImage Paint(const TM2Brush& brush, bool alphaBlending = true) {
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QPainterPath square;
        square.addRect(2, 2, 16, 16);
        PaintGdiPath(painter, square, square, {kpsClear, 0, 0, 0}, brush, k96Dpi, alphaBlending);
        return image;
    }
    static std::set<QRgb> Inside(const QImage& image) {
        std::set<QRgb> colours;
        for (int y = 4; y < 16; ++y)
            for (int x = 4; x < 16; ++x)
                colours.insert(image.pixel(x, y) & 0xFFFFFF);
        return colours;
    }
};

TEST_F(FillRules, EachBrushStyleAndTransparency) {
    const QRgb white = 0xFFFFFF, red = 0xFF0000, blue = 0x0000FF;
    // 255 - 127 * 255 / 255 over white: a red of alpha 127 (transparency 6).
    const QRgb halfRed = 0xFF8080;
    struct TCase {
        TM2Brush Brush;
        std::set<QRgb> Colours;
    };
    const TCase cases[] = {
        {{kbsSolid, kRed, kBlue, 0}, {red}},
        {{kbsSolid, kRed, kBlue, 1}, {white}},
        {{kbsClear, kRed, kBlue, 0}, {white}},
        {{kbsCross, kRed, kBlue, 0}, {red, blue}},   // hatch on the back colour
        {{kbsCross, kRed, kBlue, 1}, {white, blue}}, // hatch on a transparent background
        {{kbsSolid, kRed, kBlue, 6}, {halfRed}},
        {{kbsVertical, kRed, kBlue, 6}, {halfRed, blue}}, // translucent, hatch over it
    };
    for (const TCase& c : cases) {
        const std::set<QRgb> found = Inside(Paint(c.Brush));
        std::set<QRgb> rounded;
        for (const QRgb rgb : found) // premultiplied alpha rounds by a unit or so
            rounded.insert(rgb == 0xFE8080 || rgb == 0xFF7F7F || rgb == 0xFE7F7F ? halfRed : rgb);
        EXPECT_EQ(rounded, c.Colours)
            << "style " << c.Brush.Style << ", transparency " << c.Brush.HollowBack;
    }
}

TEST_F(FillRules, WithoutAlphaBlendingATranslucentFillIsAStipple) {
    const std::set<QRgb> found = Inside(Paint({kbsSolid, kRed, 0, 6}, false));
    EXPECT_EQ(found, (std::set<QRgb>{0xFFFFFF, 0xFF0000}));
}

TEST_F(FillRules, HatchLinesRunTheWayTheirStyleNames) {
    // Steps along a line of the hatch, device y down: forward diagonal runs
    // down to the right, backward diagonal up to the right.
    struct TCase {
        TM2BrushStyle Style;
        int Dx, Dy;
    };
    for (const TCase& c : {TCase{kbsHorizontal, 1, 0}, TCase{kbsVertical, 0, 1},
                           TCase{kbsFDiagonal, 1, 1}, TCase{kbsBDiagonal, 1, -1}}) {
        const QImage image = Paint({c.Style, 0, kRed, 1});
        const auto red = [&](int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000; };
        int along = 0, across = 0, back = 0;
        for (int y = 5; y < 15; ++y)
            for (int x = 5; x < 15; ++x) {
                if (!red(x, y)) {
                    ++back;
                    continue;
                }
                along += red(x + c.Dx, y + c.Dy) && red(x - c.Dx, y - c.Dy);
                across += red(x + c.Dy, y - c.Dx) || red(x - c.Dy, y + c.Dx);
            }
        EXPECT_GT(along, 0) << "style " << c.Style << ": lines in the hatch colour";
        EXPECT_EQ(across, 0) << "style " << c.Style << ": one pixel wide, running one way";
        EXPECT_GT(back, 50) << "style " << c.Style << ": the background shows between them";
    }
}

TEST(GdiStyles, FontsFallBackAndZoom) {
    TM2Font font{};
    font.Name.Set("NoSuchFontAnywhere");
    font.Size = 12;
    font.Style = kfsBold | kfsItalic;
    const std::optional<QFont> q = GdiFont(font, k96Dpi);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->pixelSize(), 16) << "12 points at 96 dpi";
    EXPECT_TRUE(q->bold() && q->italic() && !q->underline());
    EXPECT_TRUE(q->families().contains(kFallbackFontFamily));
    font.ForZoomScale = 100; // holds at 1:100; the view is 1:5000
    EXPECT_FALSE(GdiFont(font, k96Dpi)) << "a third of a pixel high";
}

} // namespace
