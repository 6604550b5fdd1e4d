#include "Geometry/Geometry.h"
#include "Geometry/TopoNets.h"

#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace {

using Contours::TContour;

TContour Polygon(std::initializer_list<std::pair<TDPoint, double>> points, bool closed = true) {
    TContour contour;
    Contours::TContourPart& part = contour.AddPart();
    for (const auto& [p, c] : points)
        part.Add(p, c);
    part.Closed = closed;
    return contour;
}

TContour Square(double x, double y, double side, double offset = 0) {
    return Polygon({{DPoint(offset + x, offset + y), 0},
                    {DPoint(offset + x + side, offset + y), 0},
                    {DPoint(offset + x + side, offset + y + side), 0},
                    {DPoint(offset + x, offset + y + side), 0}});
}

class TopoNetTest : public ::testing::Test {
protected:
    TProgress FProgress;
};

std::vector<const TTopoEdge*> EdgesOf(const TTopoNet& net, std::int32_t contour) {
    std::vector<const TTopoEdge*> edges;
    for (std::size_t i = 0; i < net.EdgeCount(); ++i)
        if (net.Edges(i).Bits.Has(contour, tbContour)) edges.push_back(&net.Edges(i));
    return edges;
}

double Length(const TTopoEdge& e) {
    TArcFrame frame;
    if (e.Straight() || !frame.Init(e.Vertex1().Point, e.Vertex2().Point, e.Convexity()))
        return std::hypot(e.Vertex2().Point.x - e.Vertex1().Point.x,
                          e.Vertex2().Point.y - e.Vertex1().Point.y);
    return frame.Length();
}

// Two squares sharing a side: the side is one edge of both contours.
TEST_F(TopoNetTest, ASharedSideIsOneEdgeOfBothContours) {
    TTopoNet net(FProgress, 1e-8, tfClosedParts);
    net.BeginUpdate();
    net.AddContour(Square(0, 0, 10));
    net.AddContour(Square(10, 0, 10));
    net.EndUpdate();
    EXPECT_EQ(net.VertexCount(), 6u);
    EXPECT_EQ(net.EdgeCount(), 7u);
    int shared = 0;
    for (std::size_t i = 0; i < net.EdgeCount(); ++i)
        shared += net.Edges(i).Bits.Has(0, tbContour) && net.Edges(i).Bits.Has(1, tbContour);
    EXPECT_EQ(shared, 1);
}

// A closed contour over one edge twice sets its parity; a third pass clears it.
TEST_F(TopoNetTest, RepeatedPassesOfAClosedContourInvertTheParity) {
    TTopoNet net(FProgress, 1e-8, tfClosedParts);
    const TDPoint a = DPoint(0, 0), b = DPoint(10, 0);
    TContour contour;
    for (int passes : {1, 2, 3}) {
        contour = TContour();
        for (int i = 0; i < passes; ++i) {
            Contours::TContourPart& part = contour.AddPart();
            part.Add(a, 0);
            part.Add(b, 0);
            part.Add(DPoint(5, 5 + i), 0);
            part.Closed = true;
        }
        net.Clear(1e-8);
        net.AddContour(contour);
        const TTopoEdge* ab = net.FindEdge(DEdge(a, b, 0));
        ASSERT_NE(ab, nullptr);
        EXPECT_EQ(ab->Bits.Has(0, tbParity), passes == 2) << passes;
        EXPECT_TRUE(ab->Bits.Has(0, tbAreaSide));
    }
}

// An edge crossed by three others becomes four, in order along it; an arc in
// its sweep's order, each piece on the same circle.
TEST_F(TopoNetTest, CrossingsSplitEdgesInOrderAlongThem) {
    for (const double c : {0.0, 0.5}) {
        TTopoNet net(FProgress, 1e-8, tfOpenParts);
        net.BeginUpdate();
        net.AddContour(Polygon({{DPoint(0, 0), 0}, {DPoint(100, 0), c}}, false));
        for (const double x : {70.0, 20.0, 45.0})
            net.AddContour(Polygon({{DPoint(x, -50), 0}, {DPoint(x, 50), 0}}, false));
        net.EndUpdate();
        const std::vector<const TTopoEdge*> pieces = EdgesOf(net, 0);
        ASSERT_EQ(pieces.size(), 4u) << c;
        double total = 0;
        for (const TTopoEdge* piece : pieces)
            total += Length(*piece);
        TArcFrame whole;
        const double expected = c == 0 ? 100 : (whole.Init(DPoint(0, 0), DPoint(100, 0), c), whole.Length());
        EXPECT_NEAR(total, expected, 1e-9) << c;
        for (const TTopoEdge* piece : pieces)
            EXPECT_EQ(piece->Straight(), c == 0);
    }
}

// Points nearer than the tolerance are one vertex; a tolerance of 0 is the floor.
TEST_F(TopoNetTest, NearPointsMergeAndTheToleranceHasAFloor) {
    TTopoNet net(FProgress, 0, tfClosedParts | tfOpenParts);
    EXPECT_EQ(net.Tolerance(), TTopoNet::kMinTolerance);
    net.AddContour(Polygon({{DPoint(0, 0), 0}, {DPoint(10, 0), 0}}, false));
    net.AddContour(Polygon({{DPoint(10 + 5e-9, 0), 0}, {DPoint(20, 0), 0}}, false));
    EXPECT_EQ(net.VertexCount(), 3u);
}

TEST_F(TopoNetTest, OnlyTheKindsOfPartsAskedForAreTaken) {
    TTopoNet net(FProgress, 1e-8, tfClosedParts);
    TContour contour = Square(0, 0, 1);
    Contours::TContourPart& open = contour.AddPart();
    open.Add(DPoint(5, 5), 0);
    open.Add(DPoint(6, 6), 0);
    net.AddContour(contour);
    EXPECT_EQ(net.EdgeCount(), 4u);
}

TEST_F(TopoNetTest, AnUnbalancedEndUpdateIsAProgramError) {
    TTopoNet net(FProgress, 1e-8, tfClosedParts);
    EXPECT_THROW(net.EndUpdate(), std::logic_error);
}

// Found by the comparison with GEOS below: two pieces of a nearly straight arc
// meeting end to end were taken for arcs of one circle overlapping by a
// sliver that rounding made of their common end.
TEST(TopoNetFixtures, PiecesOfANearlyStraightArcMeetAtTheirCommonEndOnly) {
    const TDPoint shared = DPoint(61.657719309119059, 59.735463363370819);
    const TDEdge e = DEdge(DPoint(68.635558533145343, 32.490836352767658), shared, -1.3624820940832165e-08);
    const TDEdge f = DEdge(shared, DPoint(60.290277724369496, 65.074571902665298), -2.6700456275676002e-09);
    const TEdgeIntersection meet = IntersectEdges(e, f, 1e-7);
    EXPECT_EQ(meet.Kind, TIntersectionKind::ikPoint);
    EXPECT_EQ(meet.P1.x, shared.x);
    EXPECT_EQ(meet.P1.y, shared.y);
}

// ---- Against GEOS -----------------------------------------------------------

// A contour of straight and arc edges at an offset, and its lines for GEOS
// (arcs cut into short chords: GEOS has no arcs to node).
struct TRandomContour {
    TContour Contour;
};

TContour RandomPolygon(std::mt19937& random, double offset) {
    std::uniform_real_distribution<double> centre(0, 100), radius(5, 40), bulge(-0.6, 0.6);
    std::uniform_int_distribution<int> count(3, 12), coin(0, 3);
    const double cx = centre(random), cy = centre(random);
    const int n = count(random);
    TContour contour;
    Contours::TContourPart& part = contour.AddPart();
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * (i + 0.5 * (coin(random) / 3.0)) / n;
        const double r = radius(random);
        // Some arcs are nearly straight: their bulge is below a micrometre.
        const double c = coin(random) == 0 ? bulge(random) : coin(random) == 0 ? bulge(random) * 1e-7 : 0;
        part.Add(DPoint(offset + cx + r * std::cos(a), offset + cy + r * std::sin(a)), c);
    }
    part.Closed = true;
    return contour;
}

class GeosContext {
public:
    GeosContext() : FHandle(GEOS_init_r()) {}
    ~GeosContext() { GEOS_finish_r(FHandle); }
    GEOSContextHandle_t Get() const { return FHandle; }

private:
    GEOSContextHandle_t FHandle;
};

// The ring of a contour's single part as a GEOS line string, at `origin`
// taken off (GEOS works in doubles too, and its noding reads better near 0).
GEOSGeometry* LineOf(GEOSContextHandle_t h, const TContour& contour, const TDPoint& origin,
                     double step) {
    const std::vector<TDPoint> points = contour.Parts(0).Chords(step);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(points.size()), 2);
    for (unsigned i = 0; i < points.size(); ++i)
        GEOSCoordSeq_setXY_r(h, seq, i, points[i].x - origin.x, points[i].y - origin.y);
    return GEOSGeom_createLineString_r(h, seq);
}

// Seeded polygons of lines and arcs, near 0 and at survey offsets: every
// crossing of two contours that GEOS finds on their chords is a vertex of
// the net (within the chords' distance from the arcs), no two net edges
// cross away from their ends, and each contour keeps its length.
TEST(TopoNetAgainstGeos, CrossingsAreVerticesEdgesDoNotCrossAndLengthsAreKept) {
    GeosContext geos;
    const GEOSContextHandle_t h = geos.Get();
    TProgress progress;
    std::mt19937 random(20261213);
    constexpr double kStep = 0.05; // chords of arcs: at most ~3e-5 from them at these radii
    for (int round = 0; round < 500; ++round) {
        const double offset = round % 2 ? 6.2e6 : 0;
        const TDPoint origin = DPoint(offset, offset);
        std::vector<TContour> contours;
        for (int i = 0; i < 4; ++i)
            contours.push_back(RandomPolygon(random, offset));
        // Every third round a contour runs along three edges of another, arcs
        // included: shared vertices and overlapping edges.
        if (round % 3 == 0) {
            const Contours::TContourPart& first = contours[0].Parts(0);
            Contours::TContourPart& part = contours[3].Parts(0);
            part.Clear();
            for (std::size_t i = 0; i < std::min<std::size_t>(4, first.Count()); ++i)
                part.Add(first.Point(i), i == 0 ? 0 : first.Convexity(i));
            part.Closed = true;
        }
        TTopoNet net(progress, 1e-8, tfClosedParts);
        net.BeginUpdate();
        for (const TContour& c : contours)
            net.AddContour(c);
        net.EndUpdate();

        // Crossings of pairs of contours, found by GEOS, are vertices.
        for (std::size_t a = 0; a < contours.size(); ++a)
            for (std::size_t b = a + 1; b < contours.size(); ++b) {
                GEOSGeometry* la = LineOf(h, contours[a], origin, kStep);
                GEOSGeometry* lb = LineOf(h, contours[b], origin, kStep);
                GEOSGeometry* meet = GEOSIntersection_r(h, la, lb);
                const int parts = GEOSGetNumGeometries_r(h, meet);
                for (int g = 0; g < parts; ++g) {
                    const GEOSGeometry* piece = GEOSGetGeometryN_r(h, meet, g);
                    if (GEOSGeomTypeId_r(h, piece) != GEOS_POINT) continue;
                    double x = 0, y = 0;
                    GEOSGeomGetX_r(h, piece, &x);
                    GEOSGeomGetY_r(h, piece, &y);
                    double nearest = INFINITY;
                    for (std::size_t v = 0; v < net.VertexCount(); ++v)
                        nearest = std::min(nearest, std::hypot(net.Vertices(v).Point.x - origin.x - x,
                                                               net.Vertices(v).Point.y - origin.y - y));
                    EXPECT_LT(nearest, 1e-3) << "round " << round << " crossing " << x << " " << y;
                }
                GEOSGeom_destroy_r(h, meet);
                GEOSGeom_destroy_r(h, la);
                GEOSGeom_destroy_r(h, lb);
            }

        // No two net edges meet away from their shared ends.
        for (std::size_t i = 0; i < net.EdgeCount(); ++i)
            for (std::size_t j = i + 1; j < net.EdgeCount(); ++j) {
                const TTopoEdge& e = net.Edges(i);
                const TTopoEdge& f = net.Edges(j);
                if (!DRectIntersectedWith(e.Bounds(), f.Bounds())) continue;
                const TEdgeIntersection meet = IntersectEdges(e.Geometry(), f.Geometry(), 1e-7);
                std::vector<TDPoint> points;
                switch (meet.Kind) {
                case TIntersectionKind::ikNone: break;
                case TIntersectionKind::ikPoint:
                case TIntersectionKind::ikTangency: points = {meet.P1}; break;
                case TIntersectionKind::ikTwoPoints: points = {meet.P1, meet.P2}; break;
                default: // equal or overlapping edges are one edge in a net
                    ADD_FAILURE() << "round " << round << ": edges " << i << " and " << j
                                  << " overlap (kind " << int(meet.Kind) << ")";
                    break;
                }
                const auto atEnd = [](const TDPoint& p, const TTopoEdge& g) {
                    return std::hypot(p.x - g.Vertex1().Point.x, p.y - g.Vertex1().Point.y) < 1e-6 ||
                           std::hypot(p.x - g.Vertex2().Point.x, p.y - g.Vertex2().Point.y) < 1e-6;
                };
                for (const TDPoint& p : points)
                    EXPECT_TRUE(atEnd(p, e) && atEnd(p, f))
                        << "round " << round << ": edges " << i
                        << " and " << j << " meet at " << p.x - offset << " " << p.y - offset;
            }

        // Each contour keeps its length.
        for (std::size_t k = 0; k < contours.size(); ++k) {
            double before = 0;
            const Contours::TContourPart& part = contours[k].Parts(0);
            for (std::size_t i = 0; i < part.EdgeCount(); ++i) {
                TTopoVertex a(part.Edge(i).P1), b(part.Edge(i).P2);
                const TTopoEdge edge(a, b, part.Edge(i).C);
                before += Length(edge);
            }
            double after = 0;
            for (const TTopoEdge* e : EdgesOf(net, std::int32_t(k)))
                after += Length(*e);
            EXPECT_NEAR(after, before, 1e-6 * before) << "round " << round << " contour " << k;
        }
    }
}

} // namespace
