#pragma once
// The rebuilding of a self-intersecting contour into clean rings: its closed
// parts go into one topology net, which splits them at every crossing; edges
// the contour runs over an even number of times cancel out; what is left is
// traced into rings, holes running opposite to the rings around them. Open
// parts come through unchanged, after the rings.
//
// The net's edge tags carry the work: 1 an edge to trace, -1 a cancelled
// edge, -2 one traced already.

#include "Geometry/TopoNets.h"

#include <memory>

inline constexpr std::int32_t kTagBoundary = 1;
inline constexpr std::int32_t kTagCancelled = -1;
inline constexpr std::int32_t kTagTraced = -2;

// Tags every edge: cancelled when each contour through it passes it an even
// number of times, a boundary otherwise.
class TNotIgnoreClassificator {
public:
    explicit TNotIgnoreClassificator(TTopoNet& net) : FNet(net) {}
    void Classify();

private:
    TTopoNet& FNet;
};

// A boundary that can be traced has an even number of vertices of odd degree:
// raises "Некорректная топосеть: нарушение топологии(n)" otherwise.
class TDeleteAlternate {
public:
    explicit TDeleteAlternate(const TTopoNet& net) : FNet(net) {}
    void Check() const;

private:
    const TTopoNet& FNet;
};

// Traces the edges tagged `target` into parts, leftmost edges first: an edge
// inside an odd number of the rings traced before it starts a hole, walked
// the other way round.
class TAreaContourBuilderByData {
public:
    TAreaContourBuilderByData(TTopoNet& net, std::int32_t target) : FNet(net), FTarget(target) {}
    void Build(Contours::TContour& output);

private:
    void Trace(TTopoEdge& edge, Contours::TContour& output);
    TTopoEdge* Next(const TTopoVertex& at, const TTopoEdge& arrived, bool inside) const;

    TTopoNet& FNet;
    std::int32_t FTarget;
};

class TAreaOperations {
public:
    TAreaOperations(TProgress& progress, double tolerance);
    // The closed parts of `closed` rebuilt into `output` (emptied first).
    void SimplifyArea(const Contours::TContour& closed, Contours::TContour& output);
    const TTopoNet& Net() const { return FNet; }

private:
    TProgress& FProgress;
    double FTolerance;
    TTopoNet FNet;
};

class TSpatialOperations {
public:
    TSpatialOperations(TProgress& progress, double tolerance);
    // `input` and `output` may be one contour.
    void Simplify(const Contours::TContour& input, Contours::TContour& output);

private:
    TAreaOperations FArea;
};
