/*
 * Maps the host's GDI-numbered pen, brush and font records and Windows colours onto Qt pens,
 * brushes, colours and fonts, and paints paths by the host's fill rules. Pen and font sizes go
 * through ZoomFactor, which scales them by the ratio of a record's ForZoomScale to the device's
 * ScaleDenominator. PaintGdiPath combines BrushTransparency, TranslucentAlpha, GdiHatch and GdiPen
 * to fill first and outline second. GdiTextExtentMetres reuses GdiFont at the default screen
 * metrics to measure text.
 */
#include "AddonLib/Graphics/GdiStyles.h"

#include "AddonLib/GraphicUtils.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPointsPerInch = 72;
constexpr double kMillimetresPerInch = 25.4;
// A pen wider than this is a mistake in the record or an absurd zoom; Qt
// would still spend time stroking it.
constexpr double kMaxPenPixels = 4096;


Qt::PenStyle PenStyleOf(TM2PenStyle style) {
    switch (style) {
    case kpsDash:
        return Qt::DashLine;
    case kpsDot:
        return Qt::DotLine;
    case kpsDashDot:
        return Qt::DashDotLine;
    case kpsDashDotDot:
        return Qt::DashDotDotLine;
    case kpsClear:
        return Qt::NoPen;
    default: // solid, inside-frame, and whatever a damaged record holds
        return Qt::SolidLine;
    }
}

bool HasWidth(TM2PenStyle style) {
    return style == kpsSolid || style == kpsInsideFrame;
}

// Defined through GdiHatch, so the fill rules and the pattern mapping can never disagree about
// which styles are hatches.
bool IsHatch(TM2BrushStyle style) {
    return GdiHatch(style) != Qt::NoBrush;
}

// Without alpha blending a translucent fill is a stipple; Qt's dense
// patterns cover about these fractions of their pixels.
Qt::BrushStyle StippleFor(int transparency) {
    struct TStipple {
        double Coverage;
        Qt::BrushStyle Style;
    };
    constexpr TStipple kStipples[] = {
        {0.94, Qt::Dense1Pattern}, {0.88, Qt::Dense2Pattern}, {0.63, Qt::Dense3Pattern},
        {0.50, Qt::Dense4Pattern}, {0.37, Qt::Dense5Pattern}, {0.12, Qt::Dense6Pattern},
        {0.06, Qt::Dense7Pattern},
    };
    // The target coverage is the alpha as a fraction: transparency 6 gives alpha 127, about 0.50,
    // which picks Dense4Pattern.
    const double wanted = TranslucentAlpha(transparency) / 255.0;
    // min_element keeps the first of two equally near entries, so ties go to the denser pattern
    // listed earlier.
    const auto nearest = std::min_element(
        std::begin(kStipples), std::end(kStipples), [&](const TStipple& a, const TStipple& b) {
            return std::fabs(a.Coverage - wanted) < std::fabs(b.Coverage - wanted);
        });
    return nearest->Style;
}

void FillTranslucent(QPainter& painter, const QPainterPath& fill, QColor back, int transparency,
                     bool alphaBlending) {
    if (alphaBlending) {
        back.setAlpha(TranslucentAlpha(transparency));
        painter.fillPath(fill, back);
    } else {
        // Only the stipple's set pixels take the back colour; the others keep what was painted
        // before.
        painter.fillPath(fill, QBrush(back, StippleFor(transparency)));
    }
}

} // namespace

QColor GdiColor(std::int32_t color) {
    return QColor::fromRgb(HostColorRgb(color));
}

Qt::BrushStyle GdiHatch(TM2BrushStyle style) {
    switch (style) {
    case kbsHorizontal:
        return Qt::HorPattern;
    case kbsVertical:
        return Qt::VerPattern;
    case kbsFDiagonal:
        return Qt::FDiagPattern;
    case kbsBDiagonal:
        return Qt::BDiagPattern;
    case kbsCross:
        return Qt::CrossPattern;
    case kbsDiagCross:
        return Qt::DiagCrossPattern;
    default:
        return Qt::NoBrush;
    }
}

double ZoomFactor(double forZoomScale, const TDeviceMetrics& metrics) {
    const double f = std::fabs(forZoomScale);
    // Zero, NaN or infinity means a fixed size, so the factor is 1.
    if (f == 0 || !std::isfinite(f)) return 1;
    // 1:10000 may arrive as 10000 or as 0.0001; both give 10000, and at a view of 1:5000 the
    // factor is 2.
    const double denominator = f < 1 ? 1 / f : f;
    return denominator / metrics.ScaleDenominator;
}

QPen GdiPen(const TM2Pen& pen, const TDeviceMetrics& metrics) {
    QPen result(GdiColor(pen.Color));
    result.setStyle(PenStyleOf(pen.Style));
    // At 96 / 25.4 pixels a millimetre, 1 mm is 3.78 px and rounds to 4, while 0.1 mm rounds to 0.
    double pixels = 0;
    // Only solid and inside-frame pens get a width; a NaN or infinite width leaves the pen at 0.
    if (HasWidth(pen.Style) && std::isfinite(pen.WidthInMM))
        pixels = std::round(std::fabs(pen.WidthInMM) * metrics.PixelsPerMillimetre *
                            ZoomFactor(pen.ForZoomScale, metrics));
    result.setWidthF(std::min(pixels, kMaxPenPixels));
    // A width of 0 becomes a cosmetic pen, which is drawn one pixel wide whatever the painter's
    // transform.
    result.setCosmetic(pixels == 0);
    // GDI's geometric pens end and join round.
    result.setCapStyle(Qt::RoundCap);
    result.setJoinStyle(Qt::RoundJoin);
    return result;
}

int BrushTransparency(const TM2Brush& brush) {
    // A negative HollowBack, such as a BOOL true stored as -1, counts as transparency 1; values
    // above 10 are cut to 10.
    if (brush.HollowBack < 0) return 1;
    return std::min(brush.HollowBack, int{kMaxTransparency});
}

int TranslucentAlpha(int transparency) {
    // Transparency 2 gives 25 and 10 gives 229; anything below 1 is read as 1, which gives alpha
    // 0.
    return (std::clamp(transparency, 1, int{kMaxTransparency}) - 1) * 255 / 10;
}

void PaintGdiPath(QPainter& painter, const QPainterPath& fill, const QPainterPath& outline,
                  const TM2Pen& pen, const TM2Brush& brush, const TDeviceMetrics& metrics,
                  bool alphaBlending) {
    const bool clearPen = pen.Style == kpsClear;
    const int transparency = BrushTransparency(brush);
    // With both pen and brush clear there is nothing to paint, so even the colour conversion is
    // skipped.
    if (clearPen && brush.Style == kbsClear) return;
    const QColor back = GdiColor(brush.BackColor);
    if (brush.Style == kbsSolid && transparency == 0) {
        painter.fillPath(fill, back);
    } else if (brush.Style == kbsSolid || IsHatch(brush.Style)) {
        // Transparency 1 leaves the background as it is; 2 to 10 lay the translucent colour first,
        // so any hatch lands on top of it.
        if (transparency > 1) FillTranslucent(painter, fill, back, transparency, alphaBlending);
        if (IsHatch(brush.Style)) {
            // Only an opaque hatch brush paints its back colour under the hatch. A solid brush
            // with transparency 1 matches neither fill branch and paints nothing.
            if (transparency == 0) painter.fillPath(fill, back);
            painter.fillPath(fill, QBrush(GdiColor(brush.HatchColor), GdiHatch(brush.Style)));
        }
    }
    // The outline is stroked last, so it stays above the fill.
    if (!clearPen) painter.strokePath(outline, GdiPen(pen, metrics));
}

std::optional<QFont> GdiFont(const TM2Font& font, const TDeviceMetrics& metrics) {
    // Points to pixels: 12 pt at 96 / 25.4 px/mm gives 12 × (96 / 25.4) × 25.4 / 72 = 16 px, which
    // is then multiplied by the zoom factor.
    const double pixels = font.Size * metrics.PixelsPerMillimetre * kMillimetresPerInch /
                          kPointsPerInch * ZoomFactor(font.ForZoomScale, metrics);
    // Written as a negated test so that NaN is rejected as well as sizes below one pixel.
    if (!(pixels >= 1)) return std::nullopt;
    QFont result;
    const QString name = QString::fromStdString(font.Name.Get());
    const bool fixed = font.Pitch == kfpFixed;
    QStringList families;
    if (!name.isEmpty()) families << name;
    // The record's name comes first and a fallback family follows, so Qt uses the fallback when
    // the named font is missing.
    families << (fixed ? QStringLiteral("DejaVu Sans Mono") : QString(kFallbackFontFamily));
    result.setFamilies(families);
    // The size is rounded and capped at kMaxFontPixels before the cast to int.
    result.setPixelSize(static_cast<int>(std::min<double>(std::lround(pixels), kMaxFontPixels)));
    result.setBold(font.Style & kfsBold);
    result.setItalic(font.Style & kfsItalic);
    result.setUnderline(font.Style & kfsUnderline);
    result.setStrikeOut(font.Style & kfsStrikeOut);
    result.setFixedPitch(fixed);
    if (fixed) result.setStyleHint(QFont::TypeWriter);
    return result;
}

std::pair<double, double> GdiTextExtentMetres(const TM2Font& font, const std::string& text) {
    const TDeviceMetrics screen;
    // A copy with ForZoomScale 0 is measured at its nominal size, whatever view scale the record
    // was made for.
    TM2Font own = font;
    own.ForZoomScale = 0;
    const std::optional<QFont> qfont = GdiFont(own, screen);
    if (!qfont) return {0, 0};
    const QFontMetricsF metrics(*qfont);
    // Converts pixels to metres at the screen density: 1 / (px per mm × 1000 mm per m).
    const double metresPerPixel = 1 / (screen.PixelsPerMillimetre * 1000);
    return {metrics.horizontalAdvance(QString::fromStdString(text)) * metresPerPixel,
            metrics.height() * metresPerPixel};
}
