#pragma once
// The local contours that checks copy host contours into before noding them:
// parts of points, each with the convexity of the edge that arrives at it
// (entry 0 belongs to the closing edge of a closed part and means nothing for
// an open one), and a closed flag.

#include "TmLib/Geomet.h"

#include <cstddef>
#include <vector>

namespace Contours {

class TContourPart {
public:
    // Empties the part, keeping room for `capacity` points, and opens it.
    void Clear(std::size_t capacity = 0);
    void Add(const TDPoint& point, double convexity);
    void Delete(std::size_t index);
    void SetConvexity(std::size_t index, double convexity) { FConvexities.at(index) = convexity; }

    std::size_t Count() const { return FPoints.size(); }
    const TDPoint& Point(std::size_t index) const { return FPoints.at(index); }
    double Convexity(std::size_t index) const { return FConvexities.at(index); }
    // count - 1 for an open part, count for a closed one, 0 when empty.
    std::size_t EdgeCount() const;
    // From point i to point i + 1 with convexity i + 1; a closed part's last
    // edge runs from its last point to point 0 with convexity 0.
    TDEdge Edge(std::size_t index) const;
    // The edges in order, without those degenerate at t (below 0: 0).
    std::vector<TDEdge> Edges(double t) const;
    // The points of the part with its arcs cut into chords at most `chord`
    // long along them (two at least), first point to last (to the first again when closed):
    // what a library without arcs is given.
    std::vector<TDPoint> Chords(double chord) const;
    bool GetBounds(TDRect& bounds) const;

    bool Closed = false;

private:
    std::vector<TDPoint> FPoints;
    std::vector<double> FConvexities;
};

class TContour {
public:
    void Clear() { FParts.clear(); }
    TContourPart& AddPart();
    TContourPart& AddPartCopy(const TContourPart& part);
    std::size_t PartCount() const { return FParts.size(); }
    TContourPart& Parts(std::size_t index) { return FParts.at(index); }
    const TContourPart& Parts(std::size_t index) const { return FParts.at(index); }
    // The union of the parts' boxes, arcs included; false when no part has a point.
    bool GetBounds(TDRect& bounds) const;

private:
    std::vector<TContourPart> FParts;
};

} // namespace Contours
