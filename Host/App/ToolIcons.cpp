/*
 * Draws each toolbar tool as a transparent 24 by 24 pixmap. ToolIcon sets up one antialiased,
 * round-capped pen of width 1.6 and a solid brush, both in the ink colour, then calls one helper
 * per tool to add its shapes on that grid. Some helpers switch the brush off or change the pen for
 * their own strokes. A tool not handled by the switch gets a blank transparent icon.
 */
#include "Host/App/ToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn on a grid of 24 x 24 and scaled by the toolbar.
constexpr int kSide = 24;

void DrawPointer(QPainter& p) {
    const QPointF arrow[] = {{6, 3}, {6, 19}, {10, 15}, {13, 21}, {15, 20}, {12, 14}, {18, 14}};
    // Filled with the ink brush and outlined with the pen, so the arrow is solid.
    p.drawPolygon(arrow, std::size(arrow));
}

void DrawHand(QPainter& p) {
    // Four fingers and a thumb as thick strokes with gaps between, on a palm.
    QPen finger = p.pen();
    // Strokes 2.6 wide set 3.6 apart leave a gap of 1 between fingers, since round caps lengthen
    // only the ends.
    finger.setWidthF(2.6);
    p.setPen(finger);
    const double tops[] = {6, 4, 4, 6};
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(8 + 3.6 * i, tops[i]), QPointF(8 + 3.6 * i, 13));
    p.drawLine(QPointF(6.5, 16), QPointF(3.5, 12));
    // The palm is filled by the ink brush with no outline, merging with the finger bases.
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(6.5, 11, 13.5, 10), 3, 3);
}

void DrawMagnifier(QPainter& p) {
    // Outlines only: the frame and the lens stay hollow.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2, 2, 12, 12));
    p.drawEllipse(QPointF(14, 14), 5, 5);
    p.drawLine(QPointF(17.5, 17.5), QPointF(22, 22));
}

void DrawInformation(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    p.drawLine(QPointF(12, 10), QPointF(12, 17));
    // With the 1.6 round-capped pen the point shows as the dot of the "i".
    p.drawPoint(QPointF(12, 7));
}

void DrawRuler(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({{2, 15}, {15, 2}, {22, 9}, {9, 22}}));
    // Ticks along the lower edge, every other one longer.
    for (int i = 1; i <= 4; ++i) {
        // Ticks step 2.6 along the edge from (2, 15) toward (15, 2); the first sits at (4.6,
        // 12.4).
        const QPointF on(2 + 2.6 * i, 15 - 2.6 * i);
        // Odd ticks are 2.5 long and even ones 4, each running diagonally into the ruler.
        const double length = i % 2 ? 2.5 : 4;
        p.drawLine(on, on + QPointF(length, length));
    }
}

void DrawArea(QPainter& p) {
    QColor fill = p.pen().color();
    // An alpha of 90 out of 255 gives a translucent fill under an opaque outline in the same
    // colour.
    fill.setAlpha(90);
    p.setBrush(fill);
    p.drawPolygon(QPolygonF({{3, 20}, {8, 4}, {21, 9}, {17, 21}}));
}

} // namespace

QIcon ToolIcon(TMapCanvas::TTool tool, const QColor& ink) {
    QPixmap picture(kSide, kSide);
    // Transparent so the toolbar's own background shows around the drawing.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    using T = TMapCanvas::TTool;
    switch (tool) {
    case T::tlSelect:
        DrawPointer(p);
        break;
    case T::tlPan:
        DrawHand(p);
        break;
    case T::tlZoomRect:
        DrawMagnifier(p);
        break;
    case T::tlIdentify:
        DrawInformation(p);
        break;
    case T::tlMeasureLength:
        DrawRuler(p);
        break;
    case T::tlMeasureArea:
        DrawArea(p);
        break;
    }
    return QIcon(picture);
}
