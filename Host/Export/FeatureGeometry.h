#pragma once
// An object's geometry as the exports write it: its shapes' parts sorted into
// points, open lines and polygons (a closed part inside an odd number of the
// object's other closed parts is a hole of the smallest one around it), each
// edge straight or an exact circular arc. Exterior rings run
// counter-clockwise and holes clockwise, as RFC 7946 asks.
//
// Linearised() turns every arc into chords no point of which lies farther
// than the tolerance from the true arc; the writers of GeoPackage and GeoJSON
// take either form.

#include "Host/Store/StoredGeometry.h"

#include <optional>
#include <vector>

struct TPathPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const TPathPoint&) const = default;
};

// A circular arc from one vertex to the next.
struct TEdgeArc {
    TPathPoint Centre;
    double Sweep = 0; // radians, counter-clockwise positive; never 0
};

// A run of vertices; a ring repeats its first vertex at the end.
struct TPath {
    std::vector<TPathPoint> Points;
    // Per edge (Points.size() - 1 of them): nothing for a straight edge.
    std::vector<std::optional<TEdgeArc>> Arcs;

    bool HasArcs() const;
    // The point halfway along edge `i` (on the arc for an arc).
    TPathPoint Middle(std::size_t i) const;
};

struct TPolygon {
    TPath Exterior;
    std::vector<TPath> Holes;
};

struct TFeatureGeometry {
    std::vector<TPathPoint> Points;
    std::vector<TPath> Lines;
    std::vector<TPolygon> Polygons;

    bool Empty() const { return Points.empty() && Lines.empty() && Polygons.empty(); }
    bool HasArcs() const;
    // The box around the whole geometry, arcs' bulges included; nothing when
    // it is empty.
    std::optional<TBounds> Bounds() const;
};

// The geometry of an object's shapes (every shape's parts together).
TFeatureGeometry FeatureGeometry(const TStoredShapes& shapes);

// The same geometry with every arc replaced by chords, none farther than
// `tolerance` (map units, above 0) from the arc; an arc gets at most
// kMaxArcChords of them.
TFeatureGeometry Linearised(const TFeatureGeometry& geometry, double tolerance);
inline constexpr int kMaxArcChords = 100000;
