#include "Host/App/StyleSample.h"

#include "AddonLib/Graphics/GdiStyles.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The sample's shape keeps this many pixels off its edges.
constexpr double kMarginPixels = 1;
// The height of a text painter's "Aa" and of a symbol's circle, as a share of
// the sample's height.
constexpr double kTextShare = 0.8;
constexpr double kSymbolShare = 0.6;

// The metrics at which a size with this ForZoomScale is its nominal one.
TDeviceMetrics NominalMetrics(double forZoomScale) {
    const TDeviceMetrics unit;
    return {unit.PixelsPerMillimetre, ZoomFactor(forZoomScale, unit)};
}

bool Fills(const TM2PainterAttrs& p) {
    if (p.PainterType != kptSimple) return false;
    const TM2Brush& brush = p.Simple().Brush;
    if (brush.Style == kbsSolid) return BrushTransparency(brush) != 1;
    return GdiHatch(brush.Style) != Qt::NoBrush;
}

void DrawText(QPainter& painter, const TM2Font& font, const QRectF& box) {
    QFont shown = GdiFont(font, NominalMetrics(font.ForZoomScale))
                      .value_or(QFont(QString(kFallbackFontFamily)));
    shown.setPixelSize(std::max(1, static_cast<int>(box.height() * kTextShare)));
    painter.setFont(shown);
    painter.setPen(GdiColor(font.Color));
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("Aa"));
}

// The renderer's figure of a symbol: a white circle in a thin black line.
void DrawSymbol(QPainter& painter, const QRectF& box) {
    const double radius = box.height() * kSymbolShare / 2;
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::white);
    painter.drawEllipse(box.center(), radius, radius);
    painter.setBrush(Qt::NoBrush);
}

} // namespace

QImage StyleSample(const std::vector<TM2PainterAttrs>& painters, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = QRectF(QPointF(0, 0), size)
                           .adjusted(kMarginPixels, kMarginPixels, -kMarginPixels, -kMarginPixels);
    QPainterPath fill, outline;
    if (std::any_of(painters.begin(), painters.end(), Fills)) {
        fill.addRect(box);
        outline = fill;
    } else {
        outline.moveTo(box.left(), box.center().y());
        outline.lineTo(box.right(), box.center().y());
    }
    if (painters.empty()) painter.strokePath(outline, QPen(Qt::black, 0));
    for (const TM2PainterAttrs& p : painters) {
        switch (p.PainterType) {
        case kptSimple:
            PaintGdiPath(painter, fill, outline, p.Simple().Pen, p.Simple().Brush,
                         NominalMetrics(p.Simple().Pen.ForZoomScale), true);
            break;
        case kptText:
            DrawText(painter, p.Text().Font, box);
            break;
        case kptSymbol:
            DrawSymbol(painter, box);
            break;
        default:
            painter.strokePath(outline, QPen(Qt::black, 0));
            break;
        }
    }
    return image;
}
