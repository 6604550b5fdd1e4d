#pragma once
// The planar measures of a map object's shapes, in map units: arcs are
// measured as the arcs they are, not as segments. What the desktop window's
// object panel shows.
//
// Closed parts bound areas by the even-odd rule: a ring inside an odd number
// of the shape's other rings is a hole and counts negative, one inside an
// even number counts positive (rings that cross each other are not split).
// Shapes add up. Open parts have a length and no area.

#include "Host/Store/StoredGeometry.h"

struct TShapeMeasures {
    double Area = 0;      // square map units
    double Perimeter = 0; // of the closed parts, holes included
    double Length = 0;    // of the open parts
};

TShapeMeasures MeasureShapes(const TStoredShapes& shapes);
