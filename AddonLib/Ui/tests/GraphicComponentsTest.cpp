/*
 * Checks the style-picker grids and the pen and brush helpers by driving real widgets and painting
 * into images. The grid tests set the count, columns and wrap order, click cell centres, then read
 * back indexes, the selection and how often OnChanged fired. The brush grid test grabs the widget
 * and compares pixels. The painting tests fill a white QImage, run PaintPolygons or
 * AssignToCanvas, and inspect either the pixels or the QPainter state afterwards.
 */
#include "AddonLib/Ui/GraphicComponents.h"

#include "AddonLib/Ui/FillRules.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QPainterPath>
#include <QTest>

namespace {

class GraphicComponentsTest : public UiTest {};

constexpr std::int32_t kRed = 0x0000FF; // a Windows colour: 0x00BBGGRR

// Renders the whole widget through grab and reads one pixel, so a check sees the painted result at
// widget coordinates.
QColor PixelAt(QWidget& widget, QPoint at) {
    return widget.grab().toImage().pixelColor(at);
}

TEST_F(GraphicComponentsTest, BothWrapOrdersNumberTheCells) {
    // Five styles in two columns and three rows.
    struct TCase {
        TWrapStyle Wrap;
        int Indexes[3][2]; // [row][col]
    };
    // Index 5 is the empty sixth cell. wrHorVer fills a row before moving down, so (col 1, row 2)
    // is 5. wrVerHor fills a column first, so (col 1, row 0) is 3 and the last cell (1, 2) is
    // again 5.
    const TCase cases[] = {
        {wrHorVer, {{0, 1}, {2, 3}, {4, 5}}},
        {wrVerHor, {{0, 3}, {1, 4}, {2, 5}}},
    };
    for (const TCase& c : cases) {
        TStyleGrid grid;
        grid.SetCount(5);
        grid.SetColCount(2);
        grid.SetWrapStyle(c.Wrap);
        grid.resize(100, 90);
        // Five styles over two columns need three rows.
        ASSERT_EQ(grid.RowCount(), 3);
        int changes = 0;
        grid.OnChanged = [&] { ++changes; };
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col) {
                const int index = c.Indexes[row][col];
                EXPECT_EQ(grid.IndexOf(col, row), index) << c.Wrap << " " << col << "," << row;
                const QPoint centre = grid.CellRect(col, row).center();
                // Column 0 gets left clicks and column 1 right clicks, so both buttons are
                // expected to select.
                QTest::mouseClick(&grid, col == 0 ? Qt::LeftButton : Qt::RightButton, {}, centre);
                // The cell past the last style has no reverse mapping, and its click must change
                // neither the selection nor the event count.
                if (index < 5) {
                    EXPECT_EQ(grid.CellOf(index), QPoint(col, row));
                    EXPECT_EQ(grid.Selected(), index) << "clicked " << col << "," << row;
                }
            }
        EXPECT_EQ(changes, 5) << "every click on a style, none past the last";
    }
}

// Setting five columns for four styles is expected to leave the column count at 2.
TEST_F(GraphicComponentsTest, ColumnsAboveTheCountAreRefusedAndNoneLeavesNothing) {
    TStyleGrid grid;
    grid.SetCount(4);
    grid.SetColCount(2);
    grid.SetSelected(3);
    grid.SetColCount(5);
    EXPECT_EQ(grid.ColCount(), 2);
    int changes = 0;
    grid.OnChanged = [&] { ++changes; };
    // Re-selecting the selected index fires nothing, and an index past the count clears the
    // selection to -1.
    grid.SetSelected(3);
    EXPECT_EQ(changes, 0) << "no change, no event";
    grid.SetSelected(7);
    EXPECT_EQ(grid.Selected(), -1);
    EXPECT_EQ(changes, 1);
    grid.SetSelected(1);
    grid.SetColCount(0);
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_EQ(grid.Selected(), -1);
    // Three events in all: 3 to -1, then -1 to 1, then 1 to -1 when zero columns leave no rows.
    EXPECT_EQ(changes, 3);
}

TEST_F(GraphicComponentsTest, InsideFrameShowsTheSolidCell) {
    TPenStyleGrid grid;
    // kpsInsideFrame is expected to read back as kpsSolid and select cell 5, while kpsDot selects
    // cell 2.
    grid.SetPenStyle(kpsInsideFrame);
    EXPECT_EQ(grid.PenStyle(), kpsSolid);
    EXPECT_EQ(grid.Selected(), 5);
    grid.SetPenStyle(kpsDot);
    EXPECT_EQ(grid.Selected(), 2);
}

TEST_F(GraphicComponentsTest, ASolidBrushOfTransparencyOneLeavesItsCellUnfilled) {
    TBrushStyleGrid grid;
    grid.resize(160, 60);
    grid.SetBackColor(kRed);
    // Column 1 of row 0 is the solid brush cell, and with BackColor kRed it paints pure red.
    const QPoint solid = grid.CellRect(1, 0).center();
    EXPECT_EQ(PixelAt(grid, solid), QColor(Qt::red));
    // Transparency 1 is expected to leave the cell in the palette's Base colour, and a disabled
    // grid paints the Button colour instead.
    grid.SetTransparency(1);
    EXPECT_EQ(PixelAt(grid, solid), grid.palette().color(QPalette::Base));
    grid.setEnabled(false);
    EXPECT_EQ(PixelAt(grid, solid), grid.palette().color(QPalette::Button)) << "flat when disabled";
}

// The last argument of PaintPolygons chooses a true alpha blend (true) or a stipple pattern
// (false).
TEST_F(GraphicComponentsTest, TranslucentFillsBlendOnlyWhenAsked) {
    QImage image(20, 20, QImage::Format_RGB32);
    QPainterPath square;
    square.addRect(0, 0, 20, 20);
    const TBrushAttrsEx brush = BrushAttrsEx(kbsSolid, kRed, 0, 6); // alpha 127
    const TPenAttrsEx noPen = PenAttrsEx(kpsClear, 0);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PaintPolygons(painter, square, noPen, brush, 1, 1, true);
    }
    // Blending red at alpha 127 over white gives 255 for red, and 255·(1−127/255) = 128 for green
    // and for blue.
    EXPECT_EQ(image.pixelColor(10, 10), QColor(255, 128, 128));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PaintPolygons(painter, square, noPen, brush, 1, 1, false);
    }
    // Counts the pure-red pixels among the 400. A stipple is expected to cover some but not all of
    // them, so the count must lie strictly between 100 and 300.
    int red = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            red += image.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GT(red, 100) << "a stipple stands in for the blend";
    EXPECT_LT(red, 300);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PaintPolygons(painter, square, noPen, BrushAttrsEx(kbsClear, kRed, 0, 0), 1, 1, true);
    }
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white)) << "a clear pen and brush paint nothing";
}

TEST_F(GraphicComponentsTest, ThePenTakesItsWidthInMetresModeAndStyleToTheCanvas) {
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter painter(&image);
    // 2 mm at 1:1000 drawn at 1:5000 is 10 mm = 0.01 m; at 400 pixels a metre, 4 pixels.
    AssignToCanvas(PenAttrsEx(kpsInsideFrame, kRed, pmXor, 1000, 2), painter, 400, 5000);
    EXPECT_EQ(painter.pen().widthF(), 4);
    EXPECT_EQ(painter.pen().style(), Qt::SolidLine);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    // pmXor maps to the raster XOR composition mode, and a pen alone leaves the background
    // transparent.
    EXPECT_EQ(painter.compositionMode(), QPainter::RasterOp_SourceXorDestination);
    EXPECT_EQ(painter.backgroundMode(), Qt::TransparentMode);
    // Brush calls take no scale arguments, and a hatched brush switches the painter's background
    // to opaque.
    AssignToCanvas(BrushAttrsEx(kbsCross, kRed, 0, 0), painter);
    EXPECT_EQ(painter.brush().style(), Qt::CrossPattern);
    EXPECT_EQ(painter.backgroundMode(), Qt::OpaqueMode) << "an opaque hatch lies on BackColor";
    EXPECT_EQ(painter.background().color(), QColor(Qt::red));
    // Transparency 3 on a solid brush is expected to clear the brush rather than set a colour with
    // alpha.
    AssignToCanvas(BrushAttrsEx(kbsSolid, kRed, 0, 3), painter);
    EXPECT_EQ(painter.brush().style(), Qt::NoBrush) << "a translucent solid is no one-pass brush";
}

} // namespace
