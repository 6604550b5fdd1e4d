#pragma once
// Pens, brushes, fonts and colours of the host's painter records (GDI
// numbering, Windows colour values) as Qt draws them, with the fill rules by
// which a pen and a brush paint polygons. The renderer and the add-ons'
// style controls both paint through here, so a sample in a dialog looks like
// the map.
//
// Sizes on the device: a pen width in millimetres and a font size in points
// are converted at the device's resolution. A ForZoomScale F other than 0 is
// the scale denominator at which that size holds: at the view's denominator D
// the size is multiplied by F / D (the line or text keeps its size on the
// ground). An F below 1 is read as 1 / F, because the text importers write
// 0.0001 for 1:10000.
//
// Brush transparency lives in the brush's HollowBack field: 0 opaque, 1
// transparent background (a BOOL true), 2 to 10 translucent. Values outside
// 0..10 are clamped (a negative BOOL true counts as 1), so a damaged record
// can neither name a missing pattern nor overflow the alpha.

#include "Sdk/M2Records.h"

#include <QColor>
#include <QFont>
#include <QPen>

#include <optional>
#include <string>
#include <utility>

class QPainter;
class QPainterPath;

// The device and scale at which sizes are converted.
struct TDeviceMetrics {
    double PixelsPerMillimetre = 96 / 25.4;
    double ScaleDenominator = 1;
};

// A Windows colour 0x00BBGGRR; with the system-colour flag (0x80000000) the
// low byte indexes the classic Windows system colours.
QColor GdiColor(std::int32_t color);

// The hatch pattern of a brush style; NoBrush for solid, clear and what a
// damaged record holds.
Qt::BrushStyle GdiHatch(TM2BrushStyle style);

// How much larger than its nominal size a pen or font with this ForZoomScale
// draws at the metrics' scale (1 when ForZoomScale is 0).
double ZoomFactor(double forZoomScale, const TDeviceMetrics& metrics);

// The pen as a Qt pen on the device. Only solid and inside-frame pens have a
// width (GDI draws styled pens one pixel wide); inside-frame draws as solid;
// a width rounding to 0 pixels is a one-pixel cosmetic pen; clear is NoPen.
QPen GdiPen(const TM2Pen& pen, const TDeviceMetrics& metrics);

// The brush's transparency, 0..10 (see above).
int BrushTransparency(const TM2Brush& brush);
// The constant alpha of a translucent fill: (transparency - 1) * 255 / 10.
int TranslucentAlpha(int transparency);

// Paints the closed parts `fill` and the outlines `outline` (odd-even fill)
// with the pen and brush, by the fill rules: nothing for a clear pen and a
// clear brush; a clear brush or an opaque solid brush in one pass; otherwise
// the fill first (a translucent BackColor for transparency 2..10, by alpha
// when `alphaBlending`, else by a stipple of about that density; then a
// hatch in HatchColor, on BackColor only for transparency 0), then the
// outline unless the pen is clear. Solid with transparency 1 fills nothing.
void PaintGdiPath(QPainter& painter, const QPainterPath& fill, const QPainterPath& outline,
                  const TM2Pen& pen, const TM2Brush& brush, const TDeviceMetrics& metrics,
                  bool alphaBlending);

// The font on the device: name (DejaVu Sans, which has Cyrillic, stands in
// for a missing one), size in points at the device resolution times the zoom
// factor, bold, italic, underline, strike-out, pitch. The character set only
// chose a code page, and texts here are Unicode already. Nothing when the
// text would be below a pixel; at most kMaxFontPixels high.
std::optional<QFont> GdiFont(const TM2Font& font, const TDeviceMetrics& metrics);
inline constexpr int kMaxFontPixels = 2000;
inline constexpr const char* kFallbackFontFamily = "DejaVu Sans";

// The extent of a text in the font at its own size (its ForZoomScale left
// aside), in metres on paper, as the screen's fonts set it at 96 pixels an
// inch: width and height. Needs a QGuiApplication.
std::pair<double, double> GdiTextExtentMetres(const TM2Font& font, const std::string& text);
