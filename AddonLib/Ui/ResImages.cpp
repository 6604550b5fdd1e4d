/*
 * Draws the named images on the first lookup, keeps them in a static map, and returns them by
 * name. Each image is painted onto a transparent square pixmap; the three check images share the
 * Box frame. The std::less<> comparator lets find take a string_view without building a
 * std::string.
 */
#include "AddonLib/Ui/ResImages.h"

#include "Platform/Exceptions.h"

#include <QPainter>

#include <functional>
#include <map>
#include <string>

namespace {

using TDraw = std::function<void(QPainter&)>;

QPixmap Draw(int side, const TDraw& draw) {
    QPixmap pixmap(side, side);
    // The pixmap starts transparent, so only the painted pixels show over the check box's
    // background.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    draw(painter);
    return pixmap;
}

void Box(QPainter& painter) {
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(Qt::white);
    // A one-pixel pen draws the outline one pixel past the given size, so side - 1 keeps it inside
    // 0..12 of the 13-pixel square.
    painter.drawRect(0, 0, kCheckImageSide - 1, kCheckImageSide - 1);
}

const std::map<std::string, QPixmap, std::less<>>& Images() {
    static const std::map<std::string, QPixmap, std::less<>> images = [] {
        std::map<std::string, QPixmap, std::less<>> all;
        all["UNCHECKED"] = Draw(kCheckImageSide, Box);
        all["CHECKED"] = Draw(kCheckImageSide, [](QPainter& painter) {
            Box(painter);
            painter.setPen(QPen(Qt::black, 2));
            // A two-pixel tick drawn from (3,6) down to (5,9) and up to (10,3), inside the box's
            // frame.
            painter.drawPolyline(QPolygon({QPoint(3, 6), QPoint(5, 9), QPoint(10, 3)}));
        });
        all["INDETERMINATE"] = Draw(kCheckImageSide, [](QPainter& painter) {
            Box(painter);
            // A 3-pixel margin: 13 - 6 gives a 7 by 7 grey square covering (3,3) to (9,9).
            painter.fillRect(3, 3, kCheckImageSide - 6, kCheckImageSide - 6, QColor(128, 128, 128));
        });
        all["FLOATEDITERRORIMAGE"] = Draw(kErrorImageSide, [](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(220, 30, 30));
            // The 0.5 offset with a diameter of 15 keeps the antialiased edge inside the 16-pixel
            // square.
            painter.drawEllipse(QRectF(0.5, 0.5, kErrorImageSide - 1, kErrorImageSide - 1));
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
            // The exclamation mark: a stem from y 3.5 to 9.5 and a short dot from 11 to 13, both
            // on the centre column x = 8.
            painter.drawLine(QPointF(8, 3.5), QPointF(8, 9.5));
            painter.drawLine(QPointF(8, 11), QPointF(8, 13));
        });
        return all;
    }();
    return images;
}

} // namespace

QPixmap ResImage(std::string_view name) {
    const auto found = Images().find(name);
    if (found == Images().end()) throw Exception("Нет ресурса " + std::string(name));
    // QPixmap copies share their pixel data implicitly, so each lookup returns a cheap copy of the
    // stored image.
    return found->second;
}
