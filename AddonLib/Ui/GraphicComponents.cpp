/*
 * Grids of sample cells for picking a pen or brush style. TStyleGrid lays out its cells in
 * FColCount columns, filled row by row or column by column as FWrapStyle says. It keeps one
 * selected index, or -1, and paints each cell's frame. The sample inside a cell comes from
 * DrawStyle, which is either overridden or the OnDrawStyle callback. Clicks and arrow keys change
 * the selection and call OnChanged. The pen and brush grids map cell indices to styles through
 * kCells, and the brush samples go through PaintPolygons so they follow the map's fill rules.
 */
#include "AddonLib/Ui/GraphicComponents.h"

#include "AddonLib/Ui/FillRules.h"
#include "AddonLib/Graphics/GdiStyles.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <qdrawutil.h>

#include <algorithm>
#include <iterator>

namespace {

// A pen sample's line keeps this far from the sides of its cell.
constexpr int kLineInset = 4;
// The frame of a cell takes this much of it on every side.
constexpr int kFrameWidth = 2;

void DrawCaption(QPainter& painter, const QRect& rect, const QColor& color, const QString& text) {
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text);
}

} // namespace

TStyleGrid::TStyleGrid(QWidget* parent) : QWidget(parent) {
    // Strong focus lets the grid take the focus by Tab and by click, so it receives the arrow
    // keys.
    setFocusPolicy(Qt::StrongFocus);
}

// A negative count becomes 0. A column count above the new count shrinks with it, and a selection
// past the new end is dropped, which calls OnChanged.
void TStyleGrid::SetCount(int count) {
    FCount = std::max(count, 0);
    FColCount = std::min(FColCount, FCount);
    if (FSelected >= FCount) SetSelected(-1);
    update();
}

void TStyleGrid::SetColCount(int count) {
    // A column count above the cell count is ignored, so SetCount must come first. With 0 columns
    // no cell can stay selected.
    if (count < 0 || count > FCount) return;
    FColCount = count;
    if (count == 0) SetSelected(-1);
    update();
}

int TStyleGrid::RowCount() const {
    // Example: 10 cells in 3 columns take (10 - 1) / 3 + 1 = 4 rows; laid out row by row, the last
    // row holds one cell.
    return FColCount == 0 || FCount == 0 ? 0 : (FCount - 1) / FColCount + 1;
}

void TStyleGrid::SetWrapStyle(TWrapStyle style) {
    FWrapStyle = style;
    update();
}

void TStyleGrid::SetSelected(int index) {
    // Any index outside the cells, or any index while there are no columns, means no selection.
    // Setting the current value again does not notify.
    if (index < 0 || index >= FCount || FColCount == 0) index = -1;
    if (index == FSelected) return;
    FSelected = index;
    update();
    Changed();
}

void TStyleGrid::Changed() {
    // OnChanged is optional; an empty callback is skipped.
    if (OnChanged) OnChanged();
}

int TStyleGrid::IndexOf(int col, int row) const {
    // With 10 cells, 3 columns and 4 rows, position (1, 2) is 1 + 2 × 3 = 7 row by row and 2 + 1 ×
    // 4 = 6 column by column. Laid out column by column, the third column holds 8 and 9 and then
    // two blank positions.
    return FWrapStyle == wrHorVer ? col + row * FColCount : row + col * RowCount();
}

QPoint TStyleGrid::CellOf(int index) const {
    if (FColCount == 0) return {-1, -1};
    // The inverse of IndexOf: index 7 row by row gives (7 % 3, 7 / 3) = (1, 2), and index 6 column
    // by column gives (6 / 4, 6 % 4) = (1, 2).
    if (FWrapStyle == wrHorVer) return {index % FColCount, index / FColCount};
    return {index / RowCount(), index % RowCount()};
}

QRect TStyleGrid::CellRect(int col, int row) const {
    // Integer division: a 100-pixel-wide grid of 3 columns gets 33-pixel cells and an unpainted
    // 1-pixel strip at the right.
    const int width = FColCount ? this->width() / FColCount : 0;
    const int height = RowCount() ? this->height() / RowCount() : 0;
    return {col * width, row * height, width, height};
}

void TStyleGrid::DrawStyle(QPainter& painter, int index, const QRect& rect) {
    // Without an OnDrawStyle callback the base draws no sample.
    if (OnDrawStyle) OnDrawStyle(painter, index, rect);
}

void TStyleGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Visits every position, including the blank ones past the last cell.
    for (int row = 0; row < RowCount(); ++row)
        for (int col = 0; col < FColCount; ++col)
            DrawCell(painter, col, row);
}

void TStyleGrid::DrawCell(QPainter& painter, int col, int row) {
    const QRect cell = CellRect(col, row);
    const int index = IndexOf(col, row);
    // Positions past the last cell are only filled with the base colour; they get no frame and
    // cannot be selected.
    if (index >= FCount) {
        painter.fillRect(cell, palette().color(QPalette::Base));
        return;
    }
    // A disabled grid shows plain button-coloured cells without samples or selection.
    if (!isEnabled()) {
        painter.fillRect(cell, palette().color(QPalette::Button));
        return;
    }
    const bool selected = index == FSelected;
    painter.fillRect(cell, palette().color(QPalette::Base));
    // The selected cell gets a black outer and a white inner outline; the others get a raised
    // shaded panel one pixel wide.
    if (selected) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::white);
        painter.drawRect(cell.adjusted(1, 1, -2, -2));
    } else {
        qDrawShadePanel(&painter, cell, palette(), false, 1);
    }
    const QRect inside = cell.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
    painter.save();
    // The clip keeps a sample from painting over the frame. save and restore drop the clip and any
    // pen, brush or mode the sample leaves behind.
    painter.setClipRect(inside);
    DrawStyle(painter, index, inside);
    painter.restore();
    // The dotted focus rectangle is drawn after restore, so it lies over the sample.
    if (selected && hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(inside.adjusted(0, 0, -1, -1));
    }
}

void TStyleGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    const QRect first = CellRect(0, 0);
    // An empty first cell (no columns, no rows, or a grid too small) means nothing can be hit, and
    // the divisions below would divide by zero.
    if (first.isEmpty()) return;
    const QPoint at = event->position().toPoint();
    const int col = at.x() / first.width(), row = at.y() / first.height();
    // Clicks in the strip left over by CellRect's division give a column or row one past the last,
    // and are ignored.
    if (col >= FColCount || row >= RowCount()) return;
    const int index = IndexOf(col, row);
    if (index < 0 || index >= FCount) return;
    // Unlike SetSelected, a click on the cell that is already selected still calls OnChanged.
    FSelected = index;
    update();
    Changed();
}

void TStyleGrid::keyPressEvent(QKeyEvent* event) {
    // With no selection the move starts from position (0, 0), so Right or Down selects a neighbour
    // of the first cell, while Left and Up do nothing.
    QPoint cell = FSelected < 0 ? QPoint(0, 0) : CellOf(FSelected);
    switch (event->key()) {
    case Qt::Key_Left:
        cell.rx() -= 1;
        break;
    case Qt::Key_Right:
        cell.rx() += 1;
        break;
    case Qt::Key_Up:
        cell.ry() -= 1;
        break;
    case Qt::Key_Down:
        cell.ry() += 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Moves off the grid or onto a blank position are ignored; there is no wrapping to the next
    // row.
    if (cell.x() >= 0 && cell.x() < FColCount && cell.y() >= 0 && cell.y() < RowCount()) {
        const int index = IndexOf(cell.x(), cell.y());
        if (index < FCount) SetSelected(index);
    }
}

void TStyleGrid::focusInEvent(QFocusEvent* event) {
    // Repaints so the focus rectangle of the selected cell appears.
    QWidget::focusInEvent(event);
    update();
}

void TStyleGrid::focusOutEvent(QFocusEvent* event) {
    // Repaints so the focus rectangle disappears.
    QWidget::focusOutEvent(event);
    update();
}

// ------------------------------------------------------------------ pens

TPenStyleGrid::TPenStyleGrid(QWidget* parent) : TStyleGrid(parent) {
    // SetCount goes before SetColCount because the column count may not exceed the cell count.
    SetCount(int(std::size(kCells)));
    SetColCount(3);
}

void TPenStyleGrid::SetPenColor(std::int32_t color) {
    FPenColor = color;
    update();
}

TM2PenStyle TPenStyleGrid::PenStyle() const {
    // With nothing selected the style reads as solid.
    return Selected() < 0 ? kpsSolid : kCells[Selected()];
}

void TPenStyleGrid::SetPenStyle(TM2PenStyle style) {
    // Inside-frame has no cell of its own and draws as solid, so it selects the solid cell. A
    // style with no cell clears the selection.
    if (style == kpsInsideFrame) style = kpsSolid;
    const auto found = std::find(std::begin(kCells), std::end(kCells), style);
    SetSelected(found == std::end(kCells) ? -1 : int(found - std::begin(kCells)));
}

void TPenStyleGrid::DrawStyle(QPainter& painter, int index, const QRect& rect) {
    const TM2PenStyle style = kCells[index];
    // Clear and solid are shown as captions, solid in the pen colour; every other style is shown
    // as a line.
    if (style == kpsClear) {
        DrawCaption(painter, rect, palette().color(QPalette::Text), QStringLiteral("Нет"));
    } else if (style == kpsSolid) {
        DrawCaption(painter, rect, GdiColor(FPenColor), QStringLiteral("Сплошная"));
    } else {
        painter.setPen(GdiPen(TM2Pen{style, 0, 0, FPenColor}, TDeviceMetrics{}));
        const int y = rect.center().y();
        // The line runs at the cell's vertical centre, kLineInset pixels in from each side.
        painter.drawLine(rect.left() + kLineInset, y, rect.right() - kLineInset, y);
    }
}

// ------------------------------------------------------------------ brushes

TBrushStyleGrid::TBrushStyleGrid(QWidget* parent) : TStyleGrid(parent) {
    SetCount(int(std::size(kCells)));
    SetColCount(4);
}

void TBrushStyleGrid::SetTransparency(int transparency) {
    // Pulled into [kOpaque, kMaxTransparency] before being narrowed to one byte, so an
    // out-of-range int cannot wrap.
    FTransparency = std::uint8_t(std::clamp<int>(transparency, kOpaque, kMaxTransparency));
    update();
}

void TBrushStyleGrid::SetBackColor(std::int32_t color) {
    FBackColor = color;
    update();
}

void TBrushStyleGrid::SetHatchColor(std::int32_t color) {
    FHatchColor = color;
    update();
}

TM2BrushStyle TBrushStyleGrid::BrushStyle() const {
    // With nothing selected the style reads as clear.
    return Selected() < 0 ? kbsClear : kCells[Selected()];
}

void TBrushStyleGrid::SetBrushStyle(TM2BrushStyle style) {
    const auto found = std::find(std::begin(kCells), std::end(kCells), style);
    SetSelected(found == std::end(kCells) ? -1 : int(found - std::begin(kCells)));
}

void TBrushStyleGrid::DrawStyle(QPainter& painter, int index, const QRect& rect) {
    const TM2BrushStyle style = kCells[index];
    if (style == kbsClear) {
        DrawCaption(painter, rect, palette().color(QPalette::Text), QStringLiteral("Нет"));
        return;
    }
    QPainterPath cell;
    cell.addRect(rect);
    // The cell is painted as a single-rectangle polygon with a clear pen, so the sample is only
    // the fill the map would show. Blending is off, so a translucent brush shows as a stipple. The
    // scale factors of 1 do not matter for a clear pen.
    PaintPolygons(painter, cell, PenAttrsEx(kpsClear, 0),
                  BrushAttrsEx(style, FBackColor, FHatchColor, FTransparency), 1, 1, false);
}
