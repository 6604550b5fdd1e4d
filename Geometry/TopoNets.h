#pragma once
// The topology net: any number of contours of line and arc edges noded into
// one planar graph. Points equal within the tolerance are one vertex, equal
// edges one edge, and every edge is split wherever another crosses, touches
// or overlaps it. Vertices and edges remember, per contour added, that they
// belong to it and how: the rebuilding of areas and lines and the crossing
// test of a contour read that.
//
// Splits are deferred to the end of the outermost update: inside an update
// edges may still cross. Contours are numbered from 0 in the order added;
// what an edge records for a contour is kept sparse (few contours meet at
// one edge, however many there are).

#include "Geometry/Contours.h"
#include "Geometry/QTrees.h"
#include "TmLib/Progress.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class TTopoEdge;

// What an edge records for one contour.
enum TTopoEdgeBit : std::uint8_t {
    tbContour = 1,   // the edge belongs to the contour
    tbParity = 2,    // inverted at every further pass of a closed contour
    tbExtra = 4,     // a flag of the rebuilding, carried with the others
    tbAreaSide = 8,  // a closed part of the contour runs over the edge
    tbLineSide = 16, // an open part of the contour runs over the edge
};

// Per-contour records, sorted by contour number.
class TContourBits {
public:
    std::uint8_t Get(std::int32_t contour) const;
    void Set(std::int32_t contour, std::uint8_t bits);
    bool Has(std::int32_t contour, TTopoEdgeBit bit) const { return (Get(contour) & bit) != 0; }
    const std::vector<std::pair<std::int32_t, std::uint8_t>>& Entries() const { return FEntries; }

private:
    std::vector<std::pair<std::int32_t, std::uint8_t>> FEntries;
};

class TTopoVertex {
public:
    explicit TTopoVertex(const TDPoint& point) : Point(point) {}

    TDPoint Point;
    std::vector<TTopoEdge*> Edges; // the edges that end here
    std::int32_t Tag = 0;
    // The contours the vertex belongs to, ascending.
    std::vector<std::int32_t> Contours;

    bool InContour(std::int32_t contour) const;
    void AddContour(std::int32_t contour);
};

class TTopoEdge {
public:
    TTopoEdge(TTopoVertex& v1, TTopoVertex& v2, double convexity);

    TTopoVertex& Vertex1() const { return *FVertex1; }
    TTopoVertex& Vertex2() const { return *FVertex2; }
    double Convexity() const { return FConvexity; }
    bool Straight() const;
    TDEdge Geometry() const { return DEdge(FVertex1->Point, FVertex2->Point, FConvexity); }
    const TDRect& Bounds() const { return FBounds; }
    // The point halfway along the edge (on the arc for an arc).
    TDPoint Middle() const;

    std::int32_t Tag = 0;
    TContourBits Bits;

private:
    friend class TTopoNet;
    void Detach();

    TTopoVertex* FVertex1;
    TTopoVertex* FVertex2;
    double FConvexity;
    TDRect FBounds;
    std::size_t FIndex = 0; // in the net's list, so that removing it costs no search
};

// The vertex at the edge's other end.
TTopoVertex& OtherEndOf(const TTopoEdge& edge, const TTopoVertex& from);
// The direction of (dx, dy) in [0, 2 pi).
double DirectionAngle(double dx, double dy);
// The direction in which the edge leaves the vertex, in [0, 2 pi): along an
// arc its tangent, otherwise towards the other end.
double EdgeDirectionAt(const TTopoEdge& edge, const TTopoVertex& at);

// Which parts of an added contour the net takes, and whether its points
// become vertices that split the edges they lie on.
enum TTopoNetFlag : std::uint32_t {
    tfAddPoints = 1,
    tfOpenParts = 2,
    tfClosedParts = 4,
};

class TTopoNet {
public:
    // `progress` hears a stage per outermost update; it must outlive the net.
    TTopoNet(TProgress& progress, double tolerance, std::uint32_t flags);
    ~TTopoNet();
    TTopoNet(const TTopoNet&) = delete;
    TTopoNet& operator=(const TTopoNet&) = delete;

    // Empties the net; the tolerance is never below kMinTolerance.
    void Clear(double tolerance);

    void BeginUpdate();
    // The outermost one splits every edge at the points collected.
    void EndUpdate();
    // Adds the contour as the next contour number, splitting against what is
    // there (at the end of the outermost update).
    void AddContour(const Contours::TContour& contour);

    TTopoVertex* FindVertex(const TDPoint& point) const;
    TTopoVertex& FindOrAddVertex(const TDPoint& point);
    // An edge between the vertices of the edge's ends whose middle is the
    // given edge's middle within the tolerance.
    TTopoEdge* FindEdge(const TDEdge& edge) const;
    void RemoveEdge(TTopoEdge& edge);

    std::size_t VertexCount() const { return FVertices.size(); }
    TTopoVertex& Vertices(std::size_t index) const { return *FVertices.at(index); }
    std::size_t EdgeCount() const { return FEdges.size(); }
    TTopoEdge& Edges(std::size_t index) const { return *FEdges.at(index); }
    std::int32_t ContourCount() const { return FContourCount; }
    const TDRect& ContourBounds(std::int32_t contour) const { return FContourBounds.at(std::size_t(contour)); }
    double Tolerance() const { return FTolerance; }
    const TQTree& EdgeTree() const { return FEdgeTree; }
    const TQTree& VertexTree() const { return FVertexTree; }

    // Every vertex's Tag, then every edge's, in list order; and back.
    std::vector<std::int32_t> SaveTags() const;
    void LoadTags(const std::vector<std::int32_t>& tags);

    // The tolerance's floor: below it, coordinates of surveys (up to 7e6)
    // would compare only their rounding.
    static constexpr double kMinTolerance = 1e-8;

private:
    void AddEdge(std::int32_t contour, bool closed, const TDEdge& edge);
    void Mark(TTopoEdge& edge, std::int32_t contour, bool closed);
    TTopoEdge& NewEdge(TTopoVertex& v1, TTopoVertex& v2, double convexity);
    void SplitByIntersections(TTopoEdge& added);
    void AddPointVertices(std::int32_t contour, const Contours::TContour& points);
    void RegisterSplit(TTopoEdge& edge, TTopoVertex& at);
    void ApplySplits();
    void SplitEdge(TTopoEdge& edge, std::vector<TTopoVertex*> at);
    // Takes the edge out, leaving a gap in the list for CompactEdges.
    void DropEdge(TTopoEdge& edge);
    void CompactEdges();

    TProgress& FProgress;
    double FTolerance;
    std::uint32_t FFlags;
    std::vector<std::unique_ptr<TTopoVertex>> FVertices;
    std::vector<std::unique_ptr<TTopoEdge>> FEdges; // removed ones are null until compacted
    TQTree FVertexTree;
    TQTree FEdgeTree;
    int FUpdateCount = 0;
    std::int32_t FContourCount = 0;
    std::vector<TDRect> FContourBounds;
    // The vertices at which each edge is to be split, in the order first met.
    std::vector<std::pair<TTopoEdge*, std::vector<TTopoVertex*>>> FSplitPoints;
    std::unordered_map<const TTopoEdge*, std::size_t> FSplitIndex;
};
