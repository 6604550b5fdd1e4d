/*
 * Computes the area, perimeter and length of stored shapes. PartsOf splits each shape's commands
 * into contours. Each part's edge lengths are summed, with arcs measured along the arc. Closed
 * parts add to the perimeter; open parts add to the length. Each closed part's area is added or
 * subtracted according to how many of the shape's other closed parts hold it, and the results of
 * all shapes add into one TShapeMeasures.
 */
#include "Host/Store/ShapeMeasures.h"

#include "TmLib/Complex.h"
#include "TmLib/GeomCmd.h"

#include <cmath>
#include <memory>

namespace {

struct TPart {
    std::unique_ptr<TContour> Contour = std::make_unique<TContour>();
    bool Closed = false;
};

// Each MoveTo starts a part; a command before any MoveTo starts one at its
// own point (a closing command's is the origin).
std::vector<TPart> PartsOf(const TStoredShape& shape) {
    std::vector<TPart> parts;
    for (const TStoredCommand& c : shape.Commands) {
        const TDPoint p(c.X, c.Y);
        if (c.Type == TStoredCommandType::scMoveTo || parts.empty())
            parts.emplace_back().Contour->AddMoveTo(p);
        TPart& part = parts.back();
        switch (c.Type) {
        case TStoredCommandType::scMoveTo:
            break;
        case TStoredCommandType::scLineTo:
            part.Contour->AddLineTo(p);
            break;
        case TStoredCommandType::scArcTo:
            part.Contour->AddArcTo(p, c.Convexity);
            break;
        case TStoredCommandType::scCloseByLine:
            part.Contour->AddCloseByLine();
            part.Closed = true;
            break;
        case TStoredCommandType::scCloseByArc:
            part.Contour->AddCloseByArc(c.Convexity);
            part.Closed = true;
            break;
        }
    }
    return parts;
}

double EdgeLength(const TEdge& edge) {
    TArcFrame arc;
    // An arc whose frame cannot be set up (Init returns false) is measured as its chord.
    if (edge.IsArc() && arc.Init(edge.P1, edge.P2, edge.C)) return arc.Length();
    return std::hypot(edge.P2.x - edge.P1.x, edge.P2.y - edge.P1.y);
}

double PartLength(const TContour& contour) {
    double length = 0;
    TContourEdgeEnum edges;
    edges.Init(&contour);
    while (edges.Next())
        length += EdgeLength(edges.Edge);
    return length;
}

// Whether ring `outer` holds ring `inner`, told by the first middle of an
// edge of `inner` off the border of `outer` (a hole may touch its ring).
bool Holds(const TContour& outer, const TContour& inner) {
    TContourEdgeEnum edges;
    edges.Init(&inner);
    while (edges.Next()) {
        const TPointRelation relation = outer.ContainsPoint(GetMidstOfEdge(edges.Edge));
        // Midpoints on the border of outer are skipped, and the first one off it decides. If every
        // midpoint lies on the border, the ring counts as not held.
        if (relation != prBorderPoint) return relation == prInteriorPoint;
    }
    return false;
}

void MeasureShape(const TStoredShape& shape, TShapeMeasures& measures) {
    const std::vector<TPart> parts = PartsOf(shape);
    for (const TPart& part : parts) {
        const double length = PartLength(*part.Contour);
        (part.Closed ? measures.Perimeter : measures.Length) += length;
        if (!part.Closed) continue;
        // depth counts the other closed rings that hold this one. For example, an outer ring of
        // area 10 (depth 0) with a hole of area 3 (depth 1) gives 10 - 3 = 7, and an island inside
        // that hole (depth 2) adds again.
        int depth = 0;
        for (const TPart& other : parts)
            if (&other != &part && other.Closed && Holds(*other.Contour, *part.Contour)) ++depth;
        // fabs drops the ring's orientation, so only depth decides the sign.
        const double area = std::fabs(part.Contour->GetSimpleSquare());
        measures.Area += depth % 2 == 0 ? area : -area;
    }
}

} // namespace

TShapeMeasures MeasureShapes(const TStoredShapes& shapes) {
    TShapeMeasures measures;
    for (const TStoredShape& shape : shapes)
        MeasureShape(shape, measures);
    return measures;
}
