#pragma once
// The buffer zone of a contour: every point within a distance of it. One
// piece per vertex (a disc of two arcs) and per edge (a band: a rectangle
// along a segment, a ring sector along an arc) are united in one
// arrangement, where each edge meets only the pieces near it; a closed
// ring's inside joins the zone. Arcs stay arcs.

#include "Addons/Trace/GeoAlgOpGraph.h"
#include "TmLib/Complex.h"

#include <memory>
#include <vector>

class TTBufferZoneEnum {
public:
    // zoneSize: the distance, positive.
    TTBufferZoneEnum(const TContour& complex, double zoneSize);

    // The union of the pieces; raises on a failure of the union graph.
    void Build(TContour& result);

    // The disc around p of two arcs meeting 45 degrees to either side of
    // `direction`.
    std::unique_ptr<TContour> CreateOnePointContour(const TDPoint& p, double direction) const;
    // The band along an edge; an empty contour when the edge makes none.
    std::unique_ptr<TContour> CreateContour(const TEdge& edge) const;
    // The direction of an edge at its start.
    static double GetDirectionAngle(const TEdge& edge);

private:
    std::vector<std::unique_ptr<TContour>> Pieces() const;

    const TContour& FComplex;
    double FZoneSize;
};

// The union of many contours into result, at once: far faster than adding
// them one after another to a growing result, and the same region. Points
// within epsilon of each other are one. Raises when the union's boundary
// does not close.
void UniteAll(const std::vector<const TContour*>& contours, double epsilon, TContour& result);

// `result` receives the zone within `zoneSize` of `contour`; it is left as it
// was when the build fails.
void Complex_BufferZone(const TContour& contour, TContour& result, double zoneSize);
