/*
 * Draws the library's named cursors at run time into 32-pixel transparent pixmaps and keeps them
 * in a numbered table for the module. In Images() each name maps to a base (cross, arrow or none)
 * and a badge-drawing function. ResCursor paints the base, then the badge, and sets the hot spot
 * from the base. RegisterResCursors and InitResCursors fill the table; ScreenCursor reads it and
 * falls back to Qt's standard shapes for numbers not in it.
 */
#include "AddonLib/Ui/Cursors.h"

#include "Platform/Exceptions.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>
#include <string>

namespace {

// The cross arms stop at 12 and start at 18, so pixels 13 to 17 around the hot spot stay clear.
constexpr int kCentre = 15;      // the hot spot of the cross cursors
// Lies in the lower right, clear of the arrow, which reaches only x 11 and y 19.
constexpr QPoint kBadge{22, 22}; // the centre of the small sign beside a cursor

// With None the badge function draws the whole picture.
enum class TBase { Cross, Arrow, None };

struct TCursorImage {
    TBase Base;
    // Called after the base, with the pen already set to solid black.
    std::function<void(QPainter&)> Badge;
};

void Cross(QPainter& p) {
    p.drawLine(kCentre, 2, kCentre, 12);
    p.drawLine(kCentre, 18, kCentre, 28);
    p.drawLine(2, kCentre, 12, kCentre);
    p.drawLine(18, kCentre, 28, kCentre);
}

void Arrow(QPainter& p) {
    p.setBrush(Qt::white);
    // The tip is at (0, 0), which is why arrow-based cursors take their hot spot there.
    p.drawPolygon(QPolygon({{0, 0}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {11, 11}}));
}

void Plus(QPainter& p) {
    p.drawLine(kBadge + QPoint(-4, 0), kBadge + QPoint(4, 0));
    p.drawLine(kBadge + QPoint(0, -4), kBadge + QPoint(0, 4));
}

void Minus(QPainter& p) {
    p.drawLine(kBadge + QPoint(-4, 0), kBadge + QPoint(4, 0));
}

void Figure(QPainter& p) {
    p.drawPolygon(QPolygon({{16, 18}, {28, 16}, {30, 26}, {20, 30}}));
}

void Frame(QPainter& p) {
    // The dotted pen stays on the painter after this call, so a badge drawn next must set its own
    // pen.
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(14, 14, 14, 12);
}

void Vertex(QPainter& p, QPoint at) {
    p.setBrush(Qt::black);
    // A 4 by 4 filled square centred on at.
    p.drawRect(at.x() - 2, at.y() - 2, 4, 4);
}

void FourArrows(QPainter& p, QPoint at) {
    p.drawLine(at + QPoint(-6, 0), at + QPoint(6, 0));
    p.drawLine(at + QPoint(0, -6), at + QPoint(0, 6));
    for (const QPoint tip : {QPoint(-6, 0), QPoint(6, 0), QPoint(0, -6), QPoint(0, 6)}) {
        // Swapping the coordinates gives a vector perpendicular to the tip. For the tip (6, 0),
        // side is (0, 2) and tip*2/3 is (4, 0), so the head strokes run from (6, 0) to (4, 2) and
        // (4, -2), relative to at.
        const QPoint side(tip.y() / 3, tip.x() / 3);
        p.drawLine(at + tip, at + tip * 2 / 3 + side);
        p.drawLine(at + tip, at + tip * 2 / 3 - side);
    }
}

void TurnArrow(QPainter& p, QPoint at, int span) {
    p.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree from 3 o'clock, counterclockwise. The arc starts
    // at the top, and the head is drawn at that top point (0, -6).
    p.drawArc(QRect(at - QPoint(6, 6), QSize(12, 12)), 90 * 16, span * 16);
    p.drawLine(at + QPoint(0, -6), at + QPoint(3, -9));
    p.drawLine(at + QPoint(0, -6), at + QPoint(3, -3));
}

const std::map<std::string, TCursorImage, std::less<>>& Images() {
    using P = QPainter;
    // Built once on first use; std::less<> lets find take a string_view without building a
    // std::string.
    static const std::map<std::string, TCursorImage, std::less<>> images = {
        {"CR_CROSS", {TBase::Cross, [](P&) {}}},
        {"CR_CROSS_PLUS", {TBase::Cross, Plus}},
        {"CR_CROSS_MINUS", {TBase::Cross, Minus}},
        {"CR_HAND",
         {TBase::None,
          [](P& p) {
              p.setBrush(Qt::white);
              p.drawRoundedRect(8, 12, 16, 14, 4, 4);
              p.drawRoundedRect(12, 2, 5, 14, 2, 2);
          }}},
        {"CR_FIGURE_COPY",
         {TBase::Arrow,
          [](P& p) {
              Figure(p);
              Plus(p);
          }}},
        {"CR_ARROW_FRAME", {TBase::Arrow, Frame}},
        {"CR_ARROW_FRAME_PLUS",
         {TBase::Arrow,
          [](P& p) {
              Frame(p);
              // Restores a solid pen after Frame's dotted one, so the plus is drawn solid.
              p.setPen(Qt::black);
              Plus(p);
          }}},
        {"CR_FIGURE_SELECT", {TBase::Arrow, Figure}},
        {"CR_ARROW_VERTEX", {TBase::Arrow, [](P& p) { Vertex(p, kBadge); }}},
        {"CR_FIGURE_MOVE",
         {TBase::Arrow,
          [](P& p) {
              Figure(p);
              FourArrows(p, kBadge);
          }}},
        {"CR_VERTEX",
         {TBase::None,
          [](P& p) {
              Vertex(p, {kCentre, kCentre});
          }}},
        {"CR_VERTEX_MOVE",
         {TBase::None,
          [](P& p) {
              Vertex(p, {kCentre, kCentre});
              FourArrows(p, {kCentre, kCentre});
          }}},
        {"CR_ARROW_CONNECTIONPOINT",
         {TBase::Arrow,
          [](P& p) {
              p.setBrush(Qt::NoBrush);
              p.drawEllipse(kBadge, 4, 4);
          }}},
        {"CR_CROSS_ARC", {TBase::Cross, [](P& p) { p.drawArc(16, 18, 12, 12, 0, 180 * 16); }}},
        {"CR_CROSS_CURVE",
         {TBase::Cross,
          [](P& p) {
              QPainterPath path({18, 28});
              path.cubicTo(20, 16, 26, 30, 29, 18);
              p.setBrush(Qt::NoBrush);
              p.drawPath(path);
          }}},
        {"CR_CROSS_ELLIPSE", {TBase::Cross, [](P& p) { p.drawEllipse(kBadge, 6, 4); }}},
        {"CR_CROSS_LINE", {TBase::Cross, [](P& p) { p.drawLine(17, 29, 29, 17); }}},
        {"CR_CROSS_RECT", {TBase::Cross, [](P& p) { p.drawRect(17, 18, 11, 9); }}},
        {"CR_CROSS_STAMP",
         {TBase::Cross,
          [](P& p) {
              p.setBrush(Qt::black);
              p.drawRect(18, 26, 10, 3);
              p.drawRect(21, 17, 4, 9);
          }}},
        {"CR_CROSS_TEXT",
         {TBase::Cross,
          [](P& p) {
              p.drawLine(18, 18, 28, 18);
              p.drawLine(23, 18, 23, 29);
          }}},
        {"CR_ORTO_ROTATE",
         {TBase::Arrow,
          [](P& p) {
              TurnArrow(p, kBadge, 270);
              p.drawLine(kBadge.x() - 2, kBadge.y() + 8, kBadge.x() + 6, kBadge.y() + 8);
          }}},
        {"CR_ROTATE_EX", {TBase::Arrow, [](P& p) { TurnArrow(p, kBadge, 300); }}},
        {"CR_ROTATE_CENTER",
         {TBase::None,
          [](P& p) {
              TurnArrow(p, {kCentre, kCentre}, 300);
              Vertex(p, {kCentre, kCentre});
          }}},
        {"FIND_OBJECT",
         {TBase::Arrow,
          [](P& p) {
              p.setBrush(Qt::white);
              p.drawEllipse(QPoint(21, 21), 5, 5);
              // A two-pixel pen makes the magnifier's handle thicker than the lens.
              p.setPen(QPen(Qt::black, 2));
              p.drawLine(25, 25, 30, 30);
          }}},
    };
    return images;
}

struct TCursorTable {
    std::map<int, QCursor> Cursors;
    // Numbers from 1 up are handed out in order; crCross sits outside that range.
    int NextFree = 1;
};

TCursorTable& Table() {
    static TCursorTable table;
    return table;
}

} // namespace

QCursor ResCursor(std::string_view name) {
    const auto found = Images().find(name);
    // An unknown name throws before anything is drawn.
    if (found == Images().end()) throw Exception("Нет курсора " + std::string(name));
    QPixmap pixmap(kCursorSide, kCursorSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    const TBase base = found->second.Base;
    if (base == TBase::Cross) Cross(painter);
    if (base == TBase::Arrow) Arrow(painter);
    found->second.Badge(painter);
    // Painting is finished before the pixmap is handed to QCursor.
    painter.end();
    // Arrow cursors point with their tip; cross and free-drawn cursors point with their centre at
    // (15, 15).
    const QPoint hot = base == TBase::Arrow ? QPoint(0, 0) : QPoint(kCentre, kCentre);
    return QCursor(pixmap, hot.x(), hot.y());
}

int RegisterResCursors(const std::vector<std::string_view>& names) {
    // Every cursor is built first, so an unknown name throws before any number is taken and leaves
    // the table unchanged.
    std::vector<QCursor> cursors;
    for (const std::string_view name : names)
        cursors.push_back(ResCursor(name));
    const int first = Table().NextFree;
    for (const QCursor& cursor : cursors)
        Table().Cursors[Table().NextFree++] = cursor;
    return first;
}

int InitResCursors() {
    // The standard cross's slot is overwritten with the drawn cross.
    Table().Cursors[crCross] = ResCursor("CR_CROSS");
    return RegisterResCursors({kResCursorNames.begin(), kResCursorNames.end()});
}

QCursor ScreenCursor(int number) {
    const auto found = Table().Cursors.find(number);
    if (found != Table().Cursors.end()) return found->second;
    // Only crCross falls back to Qt's cross; every other missing number gets the arrow.
    return number == crCross ? QCursor(Qt::CrossCursor) : QCursor(Qt::ArrowCursor);
}
