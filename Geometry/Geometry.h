#pragma once
// How two edges of contours meet: not at all, in one or two points, by
// touching, or along a stretch of their common line or circle. The topology
// net splits its edges at what IntersectEdges returns; the self-intersection
// check of a contour judges it by the same answer, so both see one geometry.
//
// An edge is a TDEdge: start P1, end P2 and a convexity (straight below
// kStraightConvexity, otherwise an arc in the convention of Geomet.h). Arcs are
// worked in their chord frame (TArcFrame), so nearly straight arcs and arcs at
// survey offsets stay as exact as their end points.
//
// Tolerance t: the caller's (1e-8 or more). Points are equal within t when
// |dx| <= t and |dy| <= t. Every test raises t to what the coordinates involved
// resolve (ZoneFor): below a few units in their last place a comparison would
// only report rounding.

#include "TmLib/Geomet.h"

enum class TIntersectionKind : int {
    ikNone = 0,
    ikPoint = 1,              // P1
    ikTwoPoints = 2,          // P1, P2
    ikArcOverlap = 3,         // O1
    ikTangency = 6,           // P1, on both edges
    ikSegmentOverlap = 7,     // O1; P1 and P2 are its ends
    ikTwoArcOverlaps = 8,     // O1, O2
    ikArcOverlapAndPoint = 9, // O1, P1
};

// Overlap pieces are edges of the common carrier: a segment in A's direction,
// or an arc running counter-clockwise (positive convexity).
struct TEdgeIntersection {
    TIntersectionKind Kind = TIntersectionKind::ikNone;
    TDPoint P1;
    TDPoint P2;
    TDEdge O1;
    TDEdge O2;
};

// A and B are not interchangeable: degenerate edges, collinear segments and
// shared end points are judged from A's side. An end point shared within t is
// returned as A's own point, exactly.
TEdgeIntersection IntersectEdges(const TDEdge& a, const TDEdge& b, double t);

bool IsStraightEdge(const TDEdge& e);
// End points equal within t; an arc of more than half a circle (|C| > 1) must
// in addition rise at most t from its chord.
bool IsDegenerateEdge(const TDEdge& e, double t);

// Whether q lies on e within t: on a degenerate edge, equal to its start; on a
// segment or an arc, the tests below.
bool PointOnEdge(const TDEdge& e, const TDPoint& q, double t);
// Along the segment's major axis q projects onto it, and its offset along the
// minor axis is at most t; or q equals an end within t.
bool PointOnSegment(const TDEdge& e, const TDPoint& q, double t);
// q is within t of the circle and its direction within the sweep widened by
// t along the circle at both ends. An arc whose end points coincide exactly
// has no sweep and raises "arc: delta = 0".
bool PointOnArc(const TDEdge& e, const TDPoint& q, double t);

// The end points and, for an arc, the points of its circle at 0, pi/2, pi and
// 3 pi/2 that lie within its sweep.
TDRect EdgeBounds(const TDEdge& e);
