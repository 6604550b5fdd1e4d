#pragma once
// The add-ons' pen and brush records (AddonLib/GraphicUtils) on a Qt
// painter. Colours, pen styles and the fill rules are the host renderer's
// (AddonLib/Graphics/GdiStyles), so a sample in a dialog looks as the map will:
//
// - nothing is painted for a clear pen and a clear brush;
// - a clear brush, or an opaque solid one, fills and outlines in one pass;
// - otherwise the fill comes first: for transparency 2..10 a translucent
//   BackColor (constant alpha (Transparency - 1) × 255 / 10 when the caller
//   asks for blending and the device has it, else a stipple of about that
//   density where GDI painted its "HOLLOW_" mask patterns), then a hatch in
//   HatchColor, on BackColor only for transparency 0; a solid brush of
//   transparency 1 fills nothing; then the outline unless the pen is clear.

#include "AddonLib/GraphicUtils.h"
#include "Sdk/M2Records.h"

#include <QPainter>
#include <QPen>

class QPaintDevice;
class QPainterPath;

// The records as the host's painter records.
TM2Brush ToM2Brush(const TBrushAttrsEx& brush);
// The width is GetWidthInMeters(zoomScale) × metersToPixels, rounded.
TM2Pen ToM2Pen(const TPenAttrsEx& pen, double metersToPixels, double zoomScale);

// The pen on the device (inside-frame draws as solid).
QPen PenOf(const TPenAttrsEx& pen, double metersToPixels, double zoomScale);
// The raster operation of a pen mode (pmCopy paints over).
QPainter::CompositionMode CompositionOf(TPenMode mode);

// Sets the pen, its raster operation and a transparent background.
void AssignToCanvas(const TPenAttrsEx& pen, QPainter& painter, double metersToPixels,
                    double zoomScale);
// Sets the brush for a one-pass fill: none for clear and for a solid brush
// that is not opaque; BackColor on an opaque background for solid; a hatch in
// HatchColor, on BackColor when opaque, else on a transparent background.
void AssignToCanvas(const TBrushAttrsEx& brush, QPainter& painter);

// Whether the device blends with a constant alpha (Qt's raster devices do).
bool AlphaBlendingAvailable(const QPaintDevice* device);

// Paints the polygons (odd-even) with the pen and brush by the fill rules.
void PaintPolygons(QPainter& painter, const QPainterPath& polygons, const TPenAttrsEx& pen,
                   const TBrushAttrsEx& brush, double metersToPixels, double zoomScale,
                   bool alphaBlending);
