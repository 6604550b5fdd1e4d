/*
 * Implements the local contour part and the contour made of parts. Each part keeps its points and
 * convexities in two parallel vectors, which Add and Delete keep the same length, and it derives
 * its edges, chord points and bounds from them on demand. A contour is a list of parts, and its
 * bounds are the union of the bounds of its non-empty parts.
 */
#include "Geometry/Contours.h"

#include "Geometry/Geometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Contours {

void TContourPart::Clear(std::size_t capacity) {
    FPoints.clear();
    FConvexities.clear();
    FPoints.reserve(capacity);
    FConvexities.reserve(capacity);
    // Clearing also opens the part, so a part that is reused must be closed again after it is
    // refilled.
    Closed = false;
}

void TContourPart::Add(const TDPoint& point, double convexity) {
    FPoints.push_back(point);
    FConvexities.push_back(convexity);
}

void TContourPart::Delete(std::size_t index) {
    if (index >= FPoints.size()) throw std::out_of_range("contour part point index");
    FPoints.erase(FPoints.begin() + std::ptrdiff_t(index));
    FConvexities.erase(FConvexities.begin() + std::ptrdiff_t(index));
}

std::size_t TContourPart::EdgeCount() const {
    if (FPoints.empty()) return 0;
    // Because an empty part returns first, size - 1 never underflows; an open part with a single
    // point has no edges.
    return Closed ? FPoints.size() : FPoints.size() - 1;
}

TDEdge TContourPart::Edge(std::size_t index) const {
    if (index >= EdgeCount()) throw std::out_of_range("contour part edge index");
    // The modulo wraps the last edge of a closed part back to point 0, and that edge takes point
    // 0's convexity.
    const std::size_t next = (index + 1) % FPoints.size();
    return DEdge(FPoints[index], FPoints[next], FConvexities[next]);
}

std::vector<TDEdge> TContourPart::Edges(double t) const {
    std::vector<TDEdge> edges;
    for (std::size_t i = 0; i < EdgeCount(); ++i)
        if (const TDEdge e = Edge(i); !IsDegenerateEdge(e, std::max(t, 0.0))) edges.push_back(e);
    return edges;
}

std::vector<TDPoint> TContourPart::Chords(double chord) const {
    if (FPoints.empty()) return {};
    std::vector<TDPoint> points{FPoints[0]};
    for (std::size_t i = 0; i < EdgeCount(); ++i) {
        const TDEdge e = Edge(i);
        TArcFrame frame;
        // Straight edges, and arcs whose frame cannot be set up, add only their end point.
        if (!IsStraightEdge(e) && frame.Init(e.P1, e.P2, e.C)) {
            // Two chords at least: one would lose which side the arc bulges to.
            const int n = std::max(2, int(std::ceil(frame.Length() / chord)));
            const double half = std::fabs(frame.Sweep()) / 2;
            for (int k = 1; k < n; ++k)
                points.push_back(frame.ToGlobal(frame.LocalPointAt(-half + 2 * half * k / n)));
        }
        points.push_back(e.P2);
    }
    return points;
}

bool TContourPart::GetBounds(TDRect& bounds) const {
    if (FPoints.empty()) return false;
    bounds = DRect(FPoints[0].x, FPoints[0].y, FPoints[0].x, FPoints[0].y);
    // Each edge's box, with arcs handled through EdgeBounds, widens the box that starts at the
    // first point; a part with a lone point gives a box of zero size.
    for (std::size_t i = 0; i < EdgeCount(); ++i)
        DRectUnionWith(bounds, EdgeBounds(Edge(i)));
    return true;
}

TContourPart& TContour::AddPart() {
    return FParts.emplace_back();
}

TContourPart& TContour::AddPartCopy(const TContourPart& part) {
    return FParts.emplace_back(part);
}

bool TContour::GetBounds(TDRect& bounds) const {
    bool found = false;
    for (const TContourPart& part : FParts) {
        TDRect box;
        // Empty parts are skipped, and the first non-empty part sets the box instead of being
        // joined to whatever bounds held on entry.
        if (!part.GetBounds(box)) continue;
        if (found)
            DRectUnionWith(bounds, box);
        else
            bounds = box;
        found = true;
    }
    return found;
}

} // namespace Contours
