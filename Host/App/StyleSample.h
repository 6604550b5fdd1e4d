#pragma once
// A style's sample for the legend of the layer panel: its painters drawn, in
// painter order, through the same GDI conversion as the map, on a small
// shape, so that the sample has the map's colours, pens and hatches.
// Pen-and-brush painters paint a rectangle when one of them fills and a line
// across the sample otherwise; a text painter writes "Aa" in its font and
// colour; a symbol painter draws the map's figure, a circle. A style without
// painters is outlined thin and black, as the map draws its objects.
//
// Pens keep their nominal width: one with a ForZoomScale is drawn as at that
// scale, so that the sample does not depend on the view's zoom.

#include "Sdk/M2Records.h"

#include <QImage>

#include <vector>

// A sample of the given size in pixels, on white as the map is.
QImage StyleSample(const std::vector<TM2PainterAttrs>& painters, QSize size);
