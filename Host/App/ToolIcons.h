#pragma once
// The pictures of the map view's tools on the toolbar, drawn rather than
// shipped: a pointer, a hand, a magnifier over a frame, an "i", a ruler and
// a filled triangle, in the toolbar's own text colour.

#include "Host/App/MapCanvas.h"

#include <QIcon>

QIcon ToolIcon(TMapCanvas::TTool tool, const QColor& ink);
