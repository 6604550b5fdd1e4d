#pragma once
// Contours as GEOS sees them, for the tests and the benchmark that compare
// the tracing engine with it: arcs cut into chords, rings made polygons by
// their nesting; the random walks both feed them; and rings and edge lists
// the trace tests build their cases with.

#include "TmLib/Complex.h"
#include "TmLib/GeomCmd.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace GeosContours {

// How many chords an arc is cut into.
using TArcChords = std::function<int(const TArcFrame& arc)>;

// Chords whose sagitta is at most `sagitta`: a chord of angle t is off its
// arc by r (1 - cos(t / 2)).
inline TArcChords BySagitta(double sagitta) {
    return [sagitta](const TArcFrame& f) {
        const double step = 2 * std::acos(std::max(0.0, 1 - sagitta / f.Radius()));
        return std::max(1, int(std::ceil(std::fabs(f.Sweep()) / step)));
    };
}

// Chords at most `length` long along the arc.
inline TArcChords ByLength(double length) {
    return
        [length](const TArcFrame& f) { return std::max(1, int(std::ceil(f.Length() / length))); };
}

// One part (open or closed) as points, each arc cut into equal chords; a
// closed part repeats its first point.
inline std::vector<TDPoint> Points(const TContour& part, const TArcChords& chords) {
    std::vector<TDPoint> pts;
    TContourEdgeEnum edges;
    edges.Init(&part);
    while (edges.Next()) {
        const TEdge& e = edges.Edge;
        if (pts.empty()) pts.push_back(e.P1);
        TArcFrame f;
        if (e.IsArc() && f.Init(e.P1, e.P2, e.C)) {
            const int n = chords(f);
            const double sweep = std::fabs(f.Sweep());
            for (int i = 1; i < n; ++i)
                pts.push_back(f.ToGlobal(f.LocalPointAt(-sweep / 2 + sweep * i / n)));
        }
        pts.push_back(e.P2);
    }
    return pts;
}

// Appends a closed ring; convexity[i] bulges the edge that ends at point i
// (the closing edge ends at point 0).
inline void AddRing(TContour& c, const std::vector<TDPoint>& pts,
                    std::vector<double> convexity = {}) {
    convexity.resize(pts.size(), 0);
    c.AddMoveTo(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i)
        if (convexity[i] != 0)
            c.AddArcTo(pts[i], convexity[i]);
        else
            c.AddLineTo(pts[i]);
    if (convexity[0] != 0)
        c.AddCloseByArc(convexity[0]);
    else
        c.AddCloseByLine();
}

// Every edge of the contour, as the walk of the contour gives it.
inline std::vector<TEdge> Edges(const TContour& c) {
    std::vector<TEdge> edges;
    TContourEdgeEnum en;
    en.Init(&c);
    while (en.Next())
        edges.push_back(en.Edge);
    return edges;
}

inline GEOSCoordSequence* Sequence(GEOSContextHandle_t h, const std::vector<TDPoint>& pts) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(pts.size()), 2);
    for (unsigned i = 0; i < pts.size(); ++i)
        GEOSCoordSeq_setXY_r(h, seq, i, pts[i].x, pts[i].y);
    return seq;
}

inline GEOSGeometry* Ring(GEOSContextHandle_t h, const TContour& ring, const TArcChords& chords) {
    return GEOSGeom_createLinearRing_r(h, Sequence(h, Points(ring, chords)));
}

// The contour as a multipolygon: rings at even nesting are shells, each ring
// at odd nesting a hole of the innermost shell around it.
inline GEOSGeometry* MultiPolygon(GEOSContextHandle_t h, const TContour& c,
                                  const TArcChords& chords) {
    TContourList shapes;
    SplitContourToShapes(c, shapes);
    TLongintList nesting;
    GetShapesNesting(shapes, nesting);
    std::vector<GEOSGeometry*> polygons;
    for (size_t s = 0; s < shapes.size(); ++s) {
        if (nesting[int(s)] % 2) continue;
        std::vector<GEOSGeometry*> holes;
        for (size_t t = 0; t < shapes.size(); ++t)
            if (nesting[int(t)] == nesting[int(s)] + 1 &&
                shapes[s]->ContainsPoint(ComplexEdgePoint(*shapes[t])) != prNone)
                holes.push_back(Ring(h, *shapes[t], chords));
        polygons.push_back(GEOSGeom_createPolygon_r(h, Ring(h, *shapes[s], chords), holes.data(),
                                                    unsigned(holes.size())));
    }
    return GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polygons.data(),
                                       unsigned(polygons.size()));
}

// An open walk from the origin of `vertices` points, each step turning by
// `turn` and going `step` far; one edge in `arcOneIn` an arc of convexity
// `bulge`. It may cross itself.
inline std::unique_ptr<TContour> RandomWalk(std::mt19937& rng, int vertices,
                                            std::uniform_real_distribution<double> step,
                                            std::uniform_real_distribution<double> turn,
                                            std::uniform_real_distribution<double> bulge,
                                            int arcOneIn) {
    std::uniform_int_distribution<int> arc(0, arcOneIn - 1);
    auto c = std::make_unique<TContour>();
    TDPoint p(0, 0);
    double heading = 0;
    c->AddMoveTo(p);
    for (int i = vertices - 1; i > 0; --i) {
        heading += turn(rng);
        const double s = step(rng);
        p = DPoint(p.x + s * std::cos(heading), p.y + s * std::sin(heading));
        if (arc(rng) == 0)
            c->AddArcTo(p, bulge(rng));
        else
            c->AddLineTo(p);
    }
    return c;
}

} // namespace GeosContours
