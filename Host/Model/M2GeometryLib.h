#pragma once
// The geometry library part of the host object (IM2GeometryLib): area,
// union, intersection, difference and symmetric difference, buffer zones.
// The work is GEOS's; our contours carry true arcs, which GEOS does not
// know, so each arc is replaced on the way in by a chain of segments that
// stays within kArcTolerance of it. Results come back as straight segments.
//
// Closed parts are area by the even-odd rule; a self-crossing ring is made
// valid first, so a bow-tie encloses both its loops. An empty result (a
// disjoint intersection, a zone eroded away) leaves the contour with no
// commands, whose area is 0. A negative buffer radius erodes: areas shrink
// and open parts, having no inside, give nothing. A coordinate or radius
// that is not a finite number is refused before GEOS sees it. When GEOS
// fails, the error names the operation and then gives GEOS's own text:
// "... (GEOS: ...)".

#include "Host/Model/HostSession.h"

#include <vector>

// Largest distance, in map units (metres), between an arc and the segments
// that stand for it: a millimetre, far below survey accuracy.
inline constexpr double kArcTolerance = 0.001;

class TGeometryLibImpl : public IM2GeometryLib, protected THostPart {
public:
    explicit TGeometryLibImpl(std::shared_ptr<THostSession> session) : THostPart(session) {}

    HRESULT i_CalcContourSquare(IM2Contour* contour, double* area) override;
    HRESULT i_ContourOperation(IM2Contour* target, IM2Contour* operand,
                               TM2ContourOperation operation) override;
    HRESULT i_BuildBufferZone(IM2Contour* contour, double radius) override;
};

// The parts of a contour as point chains, arcs replaced by segments within
// `tolerance`; a closed part does not repeat its first point.
struct TFlatPart {
    std::vector<TM2Point> Points;
    bool Closed = false;
};
std::vector<TFlatPart> FlattenContour(const std::vector<TM2ContourCommand>& commands,
                                      double tolerance);
