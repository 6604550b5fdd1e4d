#pragma once
// The boundary of a HATCH as its groups give it, in the entity's object
// coordinates: paths of polyline vertices with bulges, or of edges (lines,
// circular and elliptic arcs, splines). The groups of a path reuse codes that
// mean other things elsewhere in the entity (10/20 is the elevation point
// before the paths and a seed point after them, 73 is a polyline's closed
// flag, an arc's direction and a spline's rational flag), so they are read by
// their place. The counts the drawing declares only bound what is read: a
// path holds what is present, never more than its count says.
//
// The paths come out as rings. A drawing may list the edges of a path in any
// order and either way round, and one path may hold several loops (CAD
// programs write a glyph's outlines so): edges are chained by their ends, and
// each loop becomes a path of its own. Then the rings are nested: an outer
// ring runs clockwise and is followed by its holes, which run
// counter-clockwise, as the contour algorithms build areas.

#include "Addons/DxfBridge/DxfCurves.h"
#include "Addons/DxfBridge/DxfGroups.h"

#include <cstdint>
#include <vector>

enum class TDxfHatchEdgeKind { hkLine, hkArc, hkEllipse, hkSpline };

// One edge of an edge path. An arc runs from angle Start through Sweep
// (radians; negative is clockwise), an elliptic arc likewise by the ellipse's
// parameter: a clockwise edge's angles are stored negated, as CAD programs
// write them, and are turned back here.
struct TDxfHatchEdge {
    TDxfHatchEdgeKind Kind = TDxfHatchEdgeKind::hkLine;
    TDPoint From, To;      // a line
    TDPoint Center, Major; // arcs; Major is the major axis end relative to the centre
    double Radius = 0;     // a circular arc
    double Ratio = 1;      // an elliptic arc: minor to major axis
    double Start = 0, Sweep = 0;
    TDxfSplineData Spline; // a spline
};

struct TDxfHatchVertex {
    TDPoint Point;
    double Bulge = 0;
};

// Path type flag 2: the path is a polyline.
inline constexpr int32_t kDxfHatchPolylinePath = 2;

struct TDxfHatchPath {
    int32_t Flags = 0;                     // group 92
    std::vector<TDxfHatchVertex> Vertices; // a polyline path
    std::vector<TDxfHatchEdge> Edges;      // an edge path
};

// Two edge ends closer than this are one vertex, in drawing units: a CAD
// program writes the end of one edge and the start of the next each from its
// own curve.
inline constexpr double kDxfHatchJoinTolerance = kDxfCurveTolerance;

// Where an edge starts and ends as it is drawn; false when it draws nothing.
bool HatchEdgeEnds(const TDxfHatchEdge& edge, TDPoint& from, TDPoint& to);
// The same edge run the other way: a line's ends swapped, an arc started at
// its end with its sweep turned (so its convexity changes sign), a spline
// reversed.
void ReverseHatchEdge(TDxfHatchEdge& edge);

// The paths as rings (see above), ends joined within `tolerance`, which also
// bounds how far the curves may stray while the rings are nested. An edge
// path whose edges do not close within the tolerance goes on from the
// nearest free end when that lies nearer than its start, and is left open
// (a line closes it) otherwise. `mirrored` when the rings are drawn mirrored
// (an OCS whose z points down), which turns every ring. Paths that draw
// nothing are dropped.
void AssembleHatchRings(std::vector<TDxfHatchPath>& paths, bool mirrored, double tolerance);

// The boundary paths of a HATCH's groups, from its group 91 on, in place of
// what `paths` held, assembled into rings that run as said above in the
// drawing; `placementMirrored` when the blocks placing the hatch mirror it.
void ReadHatchPaths(const TDxfGroupList& groups, std::vector<TDxfHatchPath>& paths,
                    bool placementMirrored);
