/*
 * Turns the add-ons' pen and brush records into the host painter's records and into Qt painter
 * state, so samples in dialogs follow the host renderer's fill rules. ToM2Pen and ToM2Brush
 * convert the records. PenOf, CompositionOf and the two AssignToCanvas overloads prepare a painter
 * for a single drawing call. PaintPolygons hands the whole job to PaintGdiPath from GdiStyles. Pen
 * widths are already turned into pixels here, which is why the calls into GdiStyles pass
 * kPixelMetrics.
 */
#include "AddonLib/Ui/FillRules.h"

#include "AddonLib/Graphics/GdiStyles.h"

#include <QPaintEngine>
#include <QPainterPath>

#include <cmath>

namespace {

// ToM2Pen gives widths in pixels; these metrics take them as they are.
constexpr TDeviceMetrics kPixelMetrics{1, 1};

} // namespace

TM2Brush ToM2Brush(const TBrushAttrsEx& brush) {
    return TM2Brush{static_cast<TM2BrushStyle>(brush.Style), brush.BackColor, brush.HatchColor,
                    brush.Transparency};
}

// Example: a width of 0.5 m at 3 pixels per metre gives 1.5, rounded to 2. A product that is not
// finite, such as NaN or infinity from an extreme scale, becomes width 0 rather than reaching the
// painter.
TM2Pen ToM2Pen(const TPenAttrsEx& pen, double metersToPixels, double zoomScale) {
    const double pixels = std::round(pen.GetWidthInMeters(zoomScale) * metersToPixels);
    return TM2Pen{static_cast<TM2PenStyle>(pen.Style), std::isfinite(pixels) ? pixels : 0, 0,
                  pen.Color};
}

QPen PenOf(const TPenAttrsEx& pen, double metersToPixels, double zoomScale) {
    return GdiPen(ToM2Pen(pen, metersToPixels, zoomScale), kPixelMetrics);
}

// Maps each pen mode to the Qt raster operation with the same truth table, so pmXor gives source
// XOR destination and pmNop keeps the destination. pmCopy, and any value outside the listed modes,
// paints normally over the destination.
QPainter::CompositionMode CompositionOf(TPenMode mode) {
    switch (mode) {
    case pmBlack:
        return QPainter::RasterOp_ClearDestination;
    case pmWhite:
        return QPainter::RasterOp_SetDestination;
    case pmNop:
        return QPainter::CompositionMode_Destination;
    case pmNot:
        return QPainter::RasterOp_NotDestination;
    case pmNotCopy:
        return QPainter::RasterOp_NotSource;
    case pmMergePenNot:
        return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot:
        return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen:
        return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen:
        return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge:
        return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask:
        return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor:
        return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor:
        return QPainter::RasterOp_NotSourceXorDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

void AssignToCanvas(const TPenAttrsEx& pen, QPainter& painter, double metersToPixels,
                    double zoomScale) {
    // The background is made transparent so the gaps of a dashed or dotted pen leave what is
    // underneath.
    painter.setPen(PenOf(pen, metersToPixels, zoomScale));
    painter.setCompositionMode(CompositionOf(static_cast<TPenMode>(pen.Mode)));
    painter.setBackgroundMode(Qt::TransparentMode);
}

// Starts from a transparent background so that only the two opaque cases below fill the gaps of a
// hatch. In Qt's opaque background mode the gaps of a pattern brush are painted in the background
// colour, which here is BackColor.
void AssignToCanvas(const TBrushAttrsEx& brush, QPainter& painter) {
    const int transparency = BrushTransparency(ToM2Brush(brush));
    const Qt::BrushStyle hatch = GdiHatch(static_cast<TM2BrushStyle>(brush.Style));
    painter.setBackground(GdiColor(brush.BackColor));
    painter.setBackgroundMode(Qt::TransparentMode);
    if (brush.Style == kbsSolid && transparency == kOpaque) {
        painter.setBrush(GdiColor(brush.BackColor));
        painter.setBackgroundMode(Qt::OpaqueMode);
    } else if (hatch != Qt::NoBrush) {
        painter.setBrush(QBrush(GdiColor(brush.HatchColor), hatch));
        if (transparency == kOpaque) painter.setBackgroundMode(Qt::OpaqueMode);
    } else {
        // Reached by a clear brush, and by any style that is neither an opaque solid nor has a
        // hatch from GdiHatch.
        painter.setBrush(Qt::NoBrush);
    }
}

bool AlphaBlendingAvailable(const QPaintDevice* device) {
    // A null device, or one without a paint engine, counts as not blending.
    const QPaintEngine* engine = device ? device->paintEngine() : nullptr;
    return engine && engine->hasFeature(QPaintEngine::ConstantOpacity);
}

void PaintPolygons(QPainter& painter, const QPainterPath& polygons, const TPenAttrsEx& pen,
                   const TBrushAttrsEx& brush, double metersToPixels, double zoomScale,
                   bool alphaBlending) {
    // A copy, so the caller's path keeps its own fill rule; odd-even leaves inner rings as holes.
    QPainterPath fill = polygons;
    fill.setFillRule(Qt::OddEvenFill);
    // Constant alpha is used only when the caller asks for it and the device supports it;
    // otherwise PaintGdiPath takes its non-blending fill.
    const bool blend = alphaBlending && AlphaBlendingAvailable(painter.device());
    // save and restore keep the composition mode set here, and whatever PaintGdiPath changes, from
    // leaking into the caller's painter.
    painter.save();
    painter.setCompositionMode(CompositionOf(static_cast<TPenMode>(pen.Mode)));
    PaintGdiPath(painter, fill, fill, ToM2Pen(pen, metersToPixels, zoomScale), ToM2Brush(brush),
                 kPixelMetrics, blend);
    painter.restore();
}
