#pragma once
// Copying between the host's live contours and local ones: the checks read
// a contour once and test the copy; the repairs rebuild a copy and write it
// back whole.

#include "Geometry/Contours.h"
#include "Sdk/TerrimInterfaces.h"

// Empties `local` and appends every host part in order, vertices with the
// convexity of the edge arriving at them, closed as the host part is.
void CopyHostContour(ITerrimContour& host, Contours::TContour& local);
// Empties the host contour and appends a host part per local part. Pending
// in the host until the map objects' UpdateChanges.
void WriteHostContour(const Contours::TContour& local, ITerrimContour& host);
