/*
 * Tests TContour, a list of move, line, arc and close commands where arcs carry a convexity, along
 * with its edge and part walkers, edge enumerator, packed storage, point-in-contour test, signed
 * area and bounds, rectangle clipping through the global ClippingContour, the contour cache and
 * the conversion from a host IM2Contour. Results are checked against oracles built here: a
 * textbook winding number, the shoelace area, Sutherland-Hodgman clipping of monotone-chain hulls,
 * and arcs rebuilt in long double and cut into short chords. Random tests use fixed seeds so that
 * failures repeat, and they stream the case index and point.
 */
#include "TmLib/Complex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace {

using std::numbers::pi;

using TPolygon = std::vector<TDPoint>;

// poly must not be empty: its first point is read unchecked. The ring is closed by a straight line
// back to that point.
void AddPolygon(TContour& c, const TPolygon& poly) {
    c.AddMoveTo(poly[0]);
    for (size_t i = 1; i < poly.size(); ++i)
        c.AddLineTo(poly[i]);
    c.AddCloseByLine();
}

// Returns the message of a thrown Exception, or an empty string if fn returns normally; exceptions
// of other types propagate.
std::string What(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

// Winding number of a closed polygon around p, the textbook way.
int WindingNumber(const TPolygon& poly, const TDPoint& p) {
    // Counts an upward crossing with p to the left of the edge as +1 and a downward crossing with
    // p to the right as -1. The half-open test a.y <= p.y < b.y counts a vertex on p's level once.
    // A point on an edge gives side 0 and is not counted, so callers skip border points.
    int wn = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const TDPoint& a = poly[i];
        const TDPoint& b = poly[(i + 1) % poly.size()];
        // Cross product of a->b and a->p: positive when p lies left of the directed edge.
        const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (a.y <= p.y) {
            if (b.y > p.y && side > 0) ++wn;
        } else if (b.y <= p.y && side < 0) {
            --wn;
        }
    }
    return wn;
}

double Shoelace(const TPolygon& poly) {
    double s = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const TDPoint& a = poly[i];
        const TDPoint& b = poly[(i + 1) % poly.size()];
        s += a.x * b.y - b.x * a.y;
    }
    // Example: the square (0,0), (0,1), (1,1), (1,0) sums 0 - 1 - 1 + 0 = -2, so the area is -1.
    return s / 2; // positive counter-clockwise
}

// Sutherland-Hodgman against one half-plane inside(p) >= 0.
template <class F> TPolygon ClipHalf(const TPolygon& poly, F side) {
    // Keeps each vertex with side >= 0, and adds the crossing point when an edge changes side. A
    // vertex exactly on the line is kept and starts no crossing.
    TPolygon out;
    for (size_t i = 0; i < poly.size(); ++i) {
        const TDPoint& a = poly[i];
        const TDPoint& b = poly[(i + 1) % poly.size()];
        const double sa = side(a), sb = side(b);
        if (sa >= 0) out.push_back(a);
        if ((sa >= 0) != (sb >= 0)) {
            // Linear zero of the side along the edge: sa = 1 and sb = -3 give t = 0.25.
            const double t = sa / (sa - sb);
            out.emplace_back(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
        }
    }
    return out;
}

// The four half-planes are x >= x1, x <= x2, y >= y1 and y <= y2.
double ClippedArea(TPolygon poly, const TDRect& r) {
    poly = ClipHalf(poly, [&](const TDPoint& p) { return p.x - r.x1; });
    poly = ClipHalf(poly, [&](const TDPoint& p) { return r.x2 - p.x; });
    poly = ClipHalf(poly, [&](const TDPoint& p) { return p.y - r.y1; });
    poly = ClipHalf(poly, [&](const TDPoint& p) { return r.y2 - p.y; });
    // Fewer than three vertices enclose nothing; fabs because the result keeps the input's
    // orientation.
    return poly.size() < 3 ? 0 : std::fabs(Shoelace(poly));
}

// A random convex polygon: the hull of random points on a small integer grid,
// so that vertices often lie exactly on the clipping lines.
TPolygon RandomConvex(std::mt19937& rng) {
    // The hull uses Andrew's monotone chain over 12 points from a 13 by 13 grid, so duplicates and
    // collinear points are common.
    std::uniform_int_distribution<int> coord(-6, 6);
    std::vector<TDPoint> pts;
    for (int i = 0; i < 12; ++i)
        pts.emplace_back(coord(rng), coord(rng));
    // Sort by x, then by y, as the chain needs.
    std::sort(pts.begin(), pts.end(), [](const TDPoint& a, const TDPoint& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    const auto cross = [](const TDPoint& o, const TDPoint& a, const TDPoint& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    // Both passes push into one buffer, so 2n slots are always enough.
    TPolygon hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        // Popping on cross <= 0 drops right turns and collinear points; the hull comes out
        // counter-clockwise.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    // i starts one below the last point, which already ends the lower chain, and t = k + 1 keeps
    // the upper pass from popping the lower chain.
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    // The upper pass ends on the first point again, which is dropped. If every point coincides
    // fewer than three remain, and the caller skips that case.
    hull.resize(k - 1);
    return hull;
}

TEST(Complex, ArcsThatCannotBeArcsAreStoredStraight) {
    TContour c;
    c.AddMoveTo(TDPoint(0, 0));
    c.AddArcTo(TDPoint(1, 0), 0);   // zero convexity
    c.AddArcTo(TDPoint(1, 0), 0.5); // to the same point
    c.AddArcTo(TDPoint(2, 0), 0.5);
    // Zero convexity and zero length both make a line; only the third arc is stored as an arc,
    // with its convexity unchanged.
    EXPECT_EQ(c.GetCom(1).CommandType, ctLineTo);
    EXPECT_EQ(c.GetCom(2).CommandType, ctLineTo);
    EXPECT_EQ(c.GetCom(3).CommandType, ctArcTo);
    EXPECT_EQ(c.GetCom(3).Convexity, 0.5);
    // One point per command, the MoveTo included.
    EXPECT_EQ(c.GetPointCount(), 4);
}

TEST(Complex, PartsAndEdgesAfterAClosingCommand) {
    const TDPoint a(0, 0), b(1, 0), c(1, 1), d(5, 5);
    TContour k;
    k.AddMoveTo(a);
    k.AddLineTo(b);
    k.AddLineTo(c);
    k.AddCloseByLine();
    k.AddLineTo(d);
    std::vector<TDLine> edges;
    TContourEdge e;
    // The walker yields a-b, b-c, the closing edge c-a, and then a-d, since a command after a
    // close starts from the part start a.
    for (e.Init(&k, 0, true); !e.EndOfContour(); e.Next())
        edges.push_back({e.P1, e.P2});
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_TRUE(edges[2].P1.IsEqual(c) && edges[2].P2.IsEqual(a)); // the closing edge
    EXPECT_TRUE(edges[3].P1.IsEqual(a) && edges[3].P2.IsEqual(d));

    TContourSegment s;
    s.Init(&k, 0);
    // The first part covers commands 0 to 3 and is closed by the CloseByLine; the LineTo at 4
    // forms an open part of its own.
    EXPECT_EQ(s.FirstIndex, 0);
    EXPECT_EQ(s.LastIndex, 3);
    EXPECT_TRUE(s.Closed);
    s.Next();
    EXPECT_EQ(s.FirstIndex, 4);
    EXPECT_EQ(s.LastIndex, 4);
    EXPECT_FALSE(s.Closed);
    s.Next();
    EXPECT_TRUE(s.EndOfContour());

    TContour lone;
    lone.AddMoveTo(a);
    s.Init(&lone, 0);
    // A contour that is only a MoveTo has no part to walk.
    EXPECT_TRUE(s.EndOfContour());
}

TEST(Complex, EdgeEnumSkipsDegenerateCommandsAndMarksPartEnds) {
    TContour k;
    k.AddMoveTo(TDPoint(0, 0));
    k.AddLineTo(TDPoint(2, 0));
    k.AddLineTo(TDPoint(2, 0)); // no length
    k.AddLineTo(TDPoint(0, 2));
    k.AddLineTo(TDPoint(0, 0));
    k.AddCloseByLine(); // no length: the edge before is the closing one
    k.AddMoveTo(TDPoint(9, 9));
    k.AddLineTo(TDPoint(9, 10));
    struct TFlags {
        bool First, Closing, Last;
    };
    std::vector<TFlags> got;
    TContourEdgeEnum en;
    // Zero-length commands yield no edge. When the closing command has no length, the last real
    // edge of the part is flagged as its closing edge.
    for (en.Init(&k); en.Next();)
        got.push_back({en.IsFirstPartEdge(), en.IsClosingEdge(), en.IsLastPartEdge()});
    ASSERT_EQ(got.size(), 4u);
    // Edges, in order: (0,0)-(2,0) first; (2,0)-(0,2) middle; (0,2)-(0,0) closing and last;
    // (9,9)-(9,10) first and last of its own part.
    const TFlags want[] = {
        {true, false, false}, {false, false, false}, {false, true, true}, {true, false, true}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].First, want[i].First) << i;
        EXPECT_EQ(got[i].Closing, want[i].Closing) << i;
        EXPECT_EQ(got[i].Last, want[i].Last) << i;
    }
}

TEST(Complex, EditingKeepsArcCentresAndArcDataIndices) {
    TContour k;
    k.AddMoveTo(TDPoint(0, 0));
    k.AddArcTo(TDPoint(2, 0), 1);
    k.AddArcTo(TDPoint(4, 0), -1);
    // The remaining arc now runs from (0,0) to (4,0) with convexity -1, so the walker must
    // recompute its centre from the new start point.
    k.DeleteCommand(1); // the first arc
    ASSERT_EQ(k.GetCommandCount(), 2);
    EXPECT_EQ(k.GetCom(1).Convexity, -1);
    TContourEdge e;
    ASSERT_TRUE(e.Init(&k, 1, false));
    EXPECT_NEAR(e.Center.x, 2, 1e-12); // recomputed from (0,0) to (4,0)
    EXPECT_NEAR(e.Radius, 2, 1e-12);
    // The sweep is 4 * atan(convexity): -1 gives -pi, a half circle on the 4-long chord, radius 2
    // about (2,0).
    EXPECT_NEAR(e.Delta, -pi, 1e-12);

    // Moving the part start moves the centre of the closing arc.
    k.AddCloseByArc(1);
    // The closing arc now runs from (4,0) to (0,2) with convexity 1, a half circle whose centre is
    // the chord midpoint (2,1).
    k.SetCommand(0, ContourMoveTo(TDPoint(0, 2)));
    ASSERT_TRUE(e.Init(&k, 2, false));
    EXPECT_TRUE(e.P2.IsEqual(TDPoint(0, 2)));
    EXPECT_NEAR(e.Center.DistanceFrom(e.P1), e.Center.DistanceFrom(e.P2), 1e-12);
    EXPECT_NEAR(e.Center.x, 2, 1e-12);
    EXPECT_NEAR(e.Center.y, 1, 1e-12);

    // SetCommand returns false when the new command equals the stored one.
    EXPECT_FALSE(k.SetCommand(1, k.GetCom(1))); // identical
    // The contour holds three commands, so index 3 is one past the end; the tests pin the exact
    // texts of the messages.
    EXPECT_EQ(What([&] { k.DeleteCommand(3); }), "Неверный индекс удаляемой команды");
    EXPECT_EQ(What([&] { k.SetCommand(-1, ContourCloseByLine()); }),
              "Неверный индекс изменяемой команды");
    EXPECT_EQ(What([&] { k.GetCom(3); }), "Нет команды с таким индексом");
    EXPECT_EQ(What([&] { GetPointOfComplexCommand(ContourCloseByLine()); }),
              "GetPointOfComplexCommand: команда не является ***To");
}

TEST(Complex, UpdateBracketPostponesCentresUntilEndUpdate) {
    TContour k;
    k.BeginUpdate();
    k.AddMoveTo(TDPoint(0, 0));
    k.AddArcTo(TDPoint(2, 0), 1);
    k.AddArcTo(TDPoint(2, 0), 1); // degenerate: becomes straight at EndUpdate
    TContourEdge e;
    ASSERT_TRUE(e.Init(&k, 1, false));
    // Inside the bracket no centre is computed yet, so the radius reads 0.
    EXPECT_EQ(e.Radius, 0);
    k.EndUpdate();
    ASSERT_TRUE(e.Init(&k, 1, false));
    // A convexity of 1 over the 2-long chord is a half circle of radius 1; EndUpdate also turns
    // the zero-length arc into a line.
    EXPECT_NEAR(e.Radius, 1, 1e-12);
    EXPECT_EQ(k.GetCom(2).CommandType, ctLineTo);
}

// More arcs than a 16-bit index can reach keep their own convexities.
TEST(Complex, ArcIndicesBeyondSixteenBits) {
    TContour k;
    k.BeginUpdate();
    k.AddMoveTo(TDPoint(0, 0));
    const int n = 70000;
    for (int i = 1; i <= n; ++i)
        k.AddArcTo(TDPoint(i, 0), i % 2 ? 0.25 : -0.5);
    k.EndUpdate();
    EXPECT_EQ(k.ArcDataCount(), n);
    EXPECT_EQ(k.GetCom(n).Convexity, -0.5);
    EXPECT_EQ(k.GetCom(n - 1).Convexity, 0.25);
    EXPECT_EQ(k.GetCom(n).CommandType, ctArcTo);
    // Packing must keep the arc data indices past 65535.
    k.Pack();
    EXPECT_EQ(k.GetCom(n).Convexity, -0.5);
}

TEST(Complex, PackingRoundTripsEveryCommandType) {
    TContour k;
    k.AddMoveTo(TDPoint(0, 0));
    for (int i = 1; i <= 300; ++i) // a run longer than one count byte
        k.AddLineTo(TDPoint(i, i % 7));
    k.AddArcTo(TDPoint(301, 10), 0.3);
    k.AddArcTo(TDPoint(302, 10), -2);
    k.AddCloseByArc(0.7);
    k.AddLineTo(TDPoint(-5, -5)); // after a close, from the part start
    k.AddMoveTo(TDPoint(50, 50));
    k.AddLineTo(TDPoint(60, 50));
    k.AddLineTo(TDPoint(60, 60));
    k.AddCloseByLine();
    TContour packed;
    // Loading only stores the block; it stays packed until something reads the commands.
    packed.LoadPacked(k.SaveToPacked());
    EXPECT_TRUE(packed.IsPacked());
    ASSERT_EQ(packed.GetCommandCount(), k.GetCommandCount());
    // Reading the count unpacked it.
    EXPECT_FALSE(packed.IsPacked());
    for (int i = 0; i < k.GetCommandCount(); ++i) {
        const TContourCommand a = k.GetCom(i), b = packed.GetCom(i);
        EXPECT_TRUE(CommandsAreEqual(a, b)) << i;
    }
    EXPECT_EQ(packed.GetPointCount(), k.GetPointCount());
    EXPECT_DOUBLE_EQ(packed.GetSimpleSquare(), k.GetSimpleSquare());

    // Assign from a packed source unpacks into the copy and leaves the source packed.
    TContour source, copy;
    source.LoadPacked(k.SaveToPacked());
    // Assign reads the packed source without unpacking it in place.
    copy.Assign(&source);
    EXPECT_TRUE(source.IsPacked());
    EXPECT_EQ(copy.GetCommandCount(), k.GetCommandCount());
}

TEST(Complex, DamagedPackedBlocksAreRefused) {
    TContour k;
    k.AddMoveTo(TDPoint(0, 0));
    k.AddArcTo(TDPoint(1, 0), 0.5);
    k.AddCloseByLine();
    const std::vector<uint8_t> good = k.SaveToPacked();
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({1, 0}); // too short
    bad.push_back(good);
    bad.back()[0] = 48; // more points than stored
    bad.push_back(good);
    bad.back().resize(good.size() - 3);                                       // stream cut
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 4 + 16)); // one point only...
    bad.back().insert(bad.back().end(), {4, 0, 0, 0, 0, 3, 1, 1}); // ...but MoveTo x3, LineTo
    bad.push_back(good);
    bad.back()[4 + 32 + 4] = 9; // unknown type
    // Each damaged block is made by editing the bytes of a valid one. LoadPacked accepts it, and
    // the error is only thrown on the first access that unpacks it.
    for (size_t i = 0; i < bad.size(); ++i) {
        TContour c;
        c.LoadPacked(bad[i]);
        EXPECT_EQ(What([&] { c.GetCommandCount(); }), "Упакованный контур повреждён") << i;
    }
}

TEST(Complex, ContainsPointOnSimpleCases) {
    TContour square;
    AddPolygon(square, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // Three results are possible: interior, border or none.
    EXPECT_EQ(square.ContainsPoint(TDPoint(0.5, 0.5)), prInteriorPoint);
    EXPECT_EQ(square.ContainsPoint(TDPoint(1, 0.5)), prBorderPoint);
    EXPECT_EQ(square.ContainsPoint(TDPoint(1.5, 0.5)), prNone);
    // The test line runs along the top edge, and through a touching vertex.
    EXPECT_EQ(square.ContainsPoint(TDPoint(-1, 1)), prNone);
    TContour step;
    AddPolygon(step, {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}});
    EXPECT_EQ(step.ContainsPoint(TDPoint(-1, 1)), prNone); // along (1,1)-(2,1) at the far end
    EXPECT_EQ(step.ContainsPoint(TDPoint(0.5, 1)), prInteriorPoint);
    TContour diamond;
    AddPolygon(diamond, {{0, -1}, {-1, 0}, {0, 1}, {1, 0}});
    EXPECT_EQ(diamond.ContainsPoint(TDPoint(-2, 1)), prNone); // touches the top vertex
    EXPECT_EQ(diamond.ContainsPoint(TDPoint(-0.5, 0)), prInteriorPoint);
    EXPECT_EQ(diamond.ContainsPoint(TDPoint(-2, 0)), prNone);

    TContour open;
    open.AddMoveTo(TDPoint(0, 0));
    open.AddLineTo(TDPoint(0, 1));
    open.AddLineTo(TDPoint(1, 1));
    open.AddLineTo(TDPoint(1, 0));
    // An open contour contains nothing, even inside its outline.
    EXPECT_EQ(open.ContainsPoint(TDPoint(0.5, 0.5)), prNone);

    // A circle of two half arcs, tested at its tangent lines and inside.
    TContour circle;
    // Two arcs of convexity -1 between (-1,0) and (1,0) make the unit circle.
    circle.AddMoveTo(TDPoint(-1, 0));
    circle.AddArcTo(TDPoint(1, 0), -1);
    circle.AddCloseByArc(-1);
    EXPECT_EQ(circle.ContainsPoint(TDPoint(0, 0)), prInteriorPoint);
    EXPECT_EQ(circle.ContainsPoint(TDPoint(0, 0.999)), prInteriorPoint);
    EXPECT_EQ(circle.ContainsPoint(TDPoint(-5, 1)), prNone);
    EXPECT_EQ(circle.ContainsPoint(TDPoint(-5, 0)), prNone);
    EXPECT_EQ(circle.ContainsPoint(TDPoint(-0.5, 0)), prInteriorPoint);
    EXPECT_EQ(circle.ContainsPoint(TDPoint(0, 1)), prBorderPoint);
    // 0.8² + 0.7² = 1.13 > 1, so the point lies just outside.
    EXPECT_EQ(circle.ContainsPoint(TDPoint(0.8, 0.7)), prNone);
}

// The random polygons are star-shaped about (4,4), with vertices rounded to integers. Every other
// test point has an integer y, so its line passes through vertices and along horizontal edges.
TEST(Complex, ContainsPointAgreesWithWindingNumberOnRandomPolygons) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> grid(0, 8);
    std::uniform_real_distribution<double> coord(-0.5, 8.5);
    int inside = 0;
    for (int k = 0; k < 300; ++k) {
        // Star-shaped around the centre, so simple, with grid vertices that put
        // many test lines through vertices and along edges.
        const int n = 3 + k % 10;
        TPolygon poly;
        for (int i = 0; i < n; ++i) {
            // The phase shift by k % 3 turns the vertex angles from ring to ring.
            const double a = 2 * pi * (i + 0.5 * (k % 3) / 3.0) / n;
            const double r = 1 + grid(rng) % 4;
            poly.emplace_back(std::round(4 + r * std::cos(a)), std::round(4 + r * std::sin(a)));
        }
        // Repeated neighbours are removed first, since rounding can merge them.
        poly.erase(std::unique(poly.begin(), poly.end(),
                               [](const TDPoint& a, const TDPoint& b) { return a.IsEqual(b); }),
                   poly.end());
        // Skip rings that collapsed to fewer than three points or to no area.
        if (poly.size() < 3 || std::fabs(Shoelace(poly)) < 1e-9) continue;
        TContour c;
        AddPolygon(c, poly);
        for (int t = 0; t < 40; ++t) {
            const TDPoint p(coord(rng), t % 2 ? double(grid(rng)) : coord(rng));
            const TPointRelation rel = c.ContainsPoint(p);
            if (rel == prBorderPoint) continue; // the winding number has no border
            const bool in = WindingNumber(poly, p) != 0;
            inside += in;
            ASSERT_EQ(rel == prInteriorPoint, in) << "k=" << k << " p=" << p.x << "," << p.y;
        }
    }
    // Enough interior hits that the agreement is not true only because most points are outside.
    EXPECT_GT(inside, 500);
}

// A closed ring given as points with the convexity of the edge leaving each.
struct TVertex {
    double X, Y, C;
};
using TRing = std::vector<TVertex>;

void AddRing(TContour& c, const TRing& ring) {
    // The bracket puts off the centre computation until every point is in place.
    c.BeginUpdate();
    c.AddMoveTo(TDPoint(ring[0].X, ring[0].Y));
    for (size_t i = 1; i < ring.size(); ++i)
        c.AddArcTo(TDPoint(ring[i].X, ring[i].Y), ring[i - 1].C);
    c.AddCloseByArc(ring.back().C);
    c.EndUpdate();
}

// Rays through the end of a nearly straight arc, and points a centimetre off
// one, whose centre lies 1e8 to 1e16 away; also at survey offsets.
TEST(Complex, ContainsPointNearNearlyStraightArcs) {
    const double X = 6129494, Y = 4541554; // a survey offset
    const TRing triangle = {{0, 0, 1e-8}, {2, 1, 0}, {0, 3, 0}};
    const TRing flat14 = {{0, 0, -1e-14}, {100, 0, 0}, {100, -50, 0}, {0, -50, 0}};
    const TRing flat15 = {{0, 0, -5e-15}, {100, 0, 0}, {100, -50, 0}, {0, -50, 0}};
    const TRing flat7 = {{0, 0, -1e-7}, {100, 0, 0}, {100, -50, 0}, {0, -50, 0}};
    const TRing surveyTriangle = {{X, Y, 1e-8}, {X + 2, Y + 1, 0}, {X, Y + 3, 0}};
    const TRing surveyFlat = {{X, Y, -1e-8}, {X + 100, Y, 0}, {X + 100, Y - 50, 0}, {X, Y - 50, 0}};
    // In flat7 the arc is about 2.5e8 in radius and bulges to +y. Its height over the chord at x =
    // 30 is about (2500 - 400) / 5e8 = 4.2e-6, so y = 1e-6 lies inside and 5e-6 outside, while at
    // x = 50 the height is 5e-6.
    struct {
        const char* Name;
        const TRing& Ring;
        TDPoint P;
        TPointRelation Expected;
    } cases[] = {
        {"ray through the end of a flat arc, inside", triangle, {1, 1}, prInteriorPoint},
        {"ray through the end of a flat arc, outside", triangle, {-1, 1}, prNone},
        {"1 cm outside a flat arc", flat14, {30, 0.01}, prNone},
        {"30 cm inside a flat arc", flat15, {30, -0.3}, prInteriorPoint},
        {"between chord and arc", flat7, {30, 1e-6}, prInteriorPoint},
        {"just outside the arc", flat7, {30, 5e-6}, prNone},
        {"on the arc's middle", flat7, {50, 5e-6}, prBorderPoint},
        {"survey: through the end, inside", surveyTriangle, {X + 1, Y + 1}, prInteriorPoint},
        {"survey: through the end, outside", surveyTriangle, {X - 1, Y + 1}, prNone},
        {"survey: 1 cm outside", surveyFlat, {X + 30, Y + 0.01}, prNone},
        {"survey: 1 mm inside", surveyFlat, {X + 30, Y - 0.001}, prInteriorPoint},
    };
    for (const auto& t : cases) {
        TContour c;
        AddRing(c, t.Ring);
        EXPECT_EQ(c.ContainsPoint(t.P), t.Expected) << t.Name;
    }
}

// The textbook arc: centre, radius and the ring's points in long double about
// a local origin, none of it from the code under test.
struct TOracleArc {
    long double Cx, Cy, R, Start, Sweep;
};
// c must not be 0; the caller skips straight edges.
TOracleArc OracleArc(long double x1, long double y1, long double x2, long double y2, double c) {
    const long double dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    // a is the half chord, and h is the signed distance from the chord midpoint to the centre; the
    // sign of c picks the side.
    const long double a = len / 2, h = a * (1 - (long double)c * c) / (2 * c);
    TOracleArc arc;
    arc.Cx = (x1 + x2) / 2 - h * dy / len;
    arc.Cy = (y1 + y2) / 2 + h * dx / len;
    // Example: c = 1 on a chord of 2 gives a = 1, h = 0 and R = 1, a half circle about the chord
    // midpoint.
    arc.R = a * (1 + (long double)c * c) / (2 * std::fabs((long double)c));
    arc.Start = std::atan2(y1 - arc.Cy, x1 - arc.Cx);
    // The sweep has the sign of c; c = 1 gives pi.
    arc.Sweep = 4 * std::atan((long double)c);
    return arc;
}

double SegmentDistance(const TDPoint& a, const TDPoint& b, const TDPoint& p) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    // Projects p onto the line and clamps the projection to the segment; a zero-length segment
    // measures from a.
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// Point-in-contour against the parity of the winding number of the ring made
// into a polygon, for star-shaped rings whose edges are straight, nearly
// straight (convexities from 1e-10 to 1e-5) or real arcs, at the origin and at
// survey offsets, with test points level with vertices.
TEST(Complex, ContainsPointAgreesWithLinearisedRingsWithFlatArcsAtSurveyOffsets) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0, 1), offset(5e5, 7e6);
    constexpr int kSamples = 32;
    int inside = 0, outside = 0;
    for (int k = 0; k < 3000; ++k) {
        const int n = 3 + k % 8;
        const double size = std::pow(10.0, 3 * unit(rng));
        // Two rings in three sit at offsets of 5e5 to 7e6; the polygon is built about the offset,
        // so it keeps its precision.
        const double ox = k % 3 ? offset(rng) : 0, oy = k % 3 ? offset(rng) : 0;
        TRing ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * pi * (i + 0.8 * unit(rng)) / n, r = size * (0.5 + 0.5 * unit(rng));
            const double sign = unit(rng) < 0.5 ? -1 : 1;
            double c = 0;
            // Case 0 leaves the edge straight; the other cases give nearly straight arcs (1e-10 to
            // 1e-5 and 1e-9 to 1e-7) or real arcs (0.01 to 0.11).
            switch (int(4 * unit(rng))) {
            case 1:
                c = sign * std::pow(10.0, -10 + 5 * unit(rng));
                break;
            case 2:
                c = sign * (0.01 + 0.1 * unit(rng));
                break;
            case 3:
                c = sign * std::pow(10.0, -9 + 2 * unit(rng));
                break;
            }
            ring.push_back({ox + r * std::cos(a), oy + r * std::sin(a), c});
        }
        TContour contour;
        AddRing(contour, ring);
        // The polygon, about the offset.
        TPolygon poly;
        // The slack starts at a millionth of the ring size and grows to the largest gap between an
        // arc and its chords.
        double slack = 1e-6 * size;
        for (int i = 0; i < n; ++i) {
            const TVertex& v = ring[size_t(i)];
            const TVertex& w = ring[size_t((i + 1) % n)];
            poly.emplace_back(v.X - ox, v.Y - oy);
            if (v.C == 0) continue;
            const TOracleArc arc = OracleArc((long double)v.X - ox, (long double)v.Y - oy,
                                             (long double)w.X - ox, (long double)w.Y - oy, v.C);
            for (int s = 1; s < kSamples; ++s) {
                const long double t = arc.Start + arc.Sweep * s / kSamples;
                poly.emplace_back(double(arc.Cx + arc.R * std::cos(t)),
                                  double(arc.Cy + arc.R * std::sin(t)));
            }
            const long double step = arc.Sweep / kSamples / 2;
            // 2R * sin²(θ/4) is the sagitta of a chord spanning θ = sweep / 32, since step / 2 = θ
            // / 4.
            slack = std::max(slack, double(arc.R * 2 * std::sin(step / 2) * std::sin(step / 2)));
        }
        for (int t = 0; t < 12; ++t) {
            // Each test point is level with a vertex, so its ray passes through that vertex.
            const TVertex& level = ring[size_t(t % n)];
            const TDPoint p(ox - 1.2 * size + 2.4 * size * unit(rng), level.Y);
            const TDPoint local(p.x - ox, p.y - oy);
            double distance = HUGE_VAL;
            for (size_t i = 0; i < poly.size(); ++i)
                distance = std::min(distance,
                                    SegmentDistance(poly[i], poly[(i + 1) % poly.size()], local));
            // Closer than twice the slack, the chords and the true arc may disagree.
            if (distance <= 2 * slack) continue; // the polygon cannot tell
            // Inside is taken as the parity of the winding number.
            const bool in = WindingNumber(poly, local) % 2 != 0;
            (in ? inside : outside)++;
            ASSERT_EQ(contour.ContainsPoint(p), in ? prInteriorPoint : prNone)
                << "k=" << k << " t=" << t << " p=" << p.x << "," << p.y;
        }
    }
    // Both counts must be large, so that neither answer is tested only rarely.
    EXPECT_GT(inside, 5000);
    EXPECT_GT(outside, 5000);
}

// A ray from far away that passes within the tolerance of a vertex, of an edge
// shorter than the tolerance, or of the start of a shallow edge crosses the
// ring an even number of times.
TEST(Complex, FarPointsLevelWithTinyOrShallowEdgesAreOutside) {
    const double X = 2972675.900378233, Y = 923159.4967383035; // a survey offset
    const TRing tinyArc = {{0, 0, 0.5}, {0, 1e-9, 0}, {400, -60, 0.5}};
    const TRing tinySegment = {{0, 0, 0}, {0, 2e-9, 0}, {400, -60, 0.5}};
    const TRing shallowStart = {{0, 0, 0}, {10, 1, 0}, {10, 10, 0}, {-1, 10, 0}};
    const TRing surveyTinyArc = {{X, Y, 0.5}, {X, Y + 1e-9, 0}, {X + 400, Y - 60, 0.5}};
    struct {
        const char* Name;
        const TRing& Ring;
        TDPoint P;
        TPointRelation Expected;
    } cases[] = {
        {"level with the end of a tiny arc", tinyArc, {-100, 1e-9}, prNone},
        {"through the middle of a tiny segment", tinySegment, {-100, 1e-9}, prNone},
        {"inside, level with a tiny segment", tinySegment, {300, 1e-9}, prInteriorPoint},
        {"just above a vertex with a shallow edge", shallowStart, {-100, 5e-10}, prNone},
        {"just below that vertex", shallowStart, {-100, -5e-10}, prNone},
        {"inside, level with the shallow edge's end", shallowStart, {5, 1}, prInteriorPoint},
        {"survey: level with a tiny arc", surveyTinyArc, {X - 100, Y + 1e-9}, prNone},
        {"survey: inside, level with it", surveyTinyArc, {X + 300, Y + 1e-9}, prInteriorPoint},
    };
    for (const auto& t : cases) {
        TContour c;
        AddRing(c, t.Ring);
        EXPECT_EQ(c.ContainsPoint(t.P), t.Expected) << t.Name;
    }
}

// Rings at survey offsets with edges of 1 to 3 nanometres (straight or
// arcs), nearly straight and real arcs: a point farther from the ring than the
// ring's size is never inside, however near its ray passes to a vertex.
TEST(Complex, PointsFartherThanTheRingsSizeAreNeverInside) {
    // Test points lie beyond the bounding box by more than its diagonal, left of it three times in
    // four, at heights within a few nanometres of each vertex.
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto convexity = [&] {
        const double sign = unit(rng) < 0.5 ? -1 : 1;
        switch (int(4 * unit(rng))) {
        case 1:
            return sign * std::pow(10.0, -9 + 3 * unit(rng));
        case 2:
            return sign * (0.05 + 0.5 * unit(rng));
        default:
            return 0.0;
        }
    };
    int tested = 0;
    for (int k = 0; k < 2000; ++k) {
        const double ox = 3e6 + 1e5 * unit(rng), oy = 9e5 + 1e5 * unit(rng);
        const double size = std::pow(10.0, 3 * unit(rng));
        const int n = 3 + k % 6;
        TRing ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * pi * (i + 0.8 * unit(rng)) / n, r = size * (0.5 + 0.5 * unit(rng));
            ring.push_back({ox + r * std::cos(a), oy + r * std::sin(a), convexity()});
            if (unit(rng) < 0.5) continue;
            // A tiny edge after this vertex.
            const double b = 2 * pi * unit(rng), len = 1e-9 * (1 + 2 * unit(rng));
            const TVertex& v = ring.back();
            const TVertex w{v.X + len * std::cos(b), v.Y + len * std::sin(b), convexity()};
            // At x near 3e6 one unit in the last place is 2^-31, about 4.7e-10, so a 1e-9 edge may
            // round onto its start; such an edge is dropped.
            if (w.X != v.X || w.Y != v.Y) ring.push_back(w);
        }
        TContour contour;
        AddRing(contour, ring);
        TDRect box;
        ASSERT_TRUE(contour.GetBounds(box));
        // The diagonal of the bounds, so every test point is outside the box.
        const double extent = std::hypot(box.DX(), box.DY());
        for (const TVertex& v : ring) {
            for (const double dy : {0.0, 5e-10, -5e-10, 1e-9, -1e-9, 2e-9 * (unit(rng) - 0.5)}) {
                const double beyond = extent * (1.01 + 2 * unit(rng));
                const TDPoint p(unit(rng) < 0.75 ? box.x1 - beyond : box.x2 + beyond, v.Y + dy);
                ++tested;
                ASSERT_EQ(contour.ContainsPoint(p), prNone)
                    << "k=" << k << " p=" << p.x << "," << p.y;
            }
        }
    }
    EXPECT_GT(tested, 50000);
}

TEST(Complex, SquareAndBoundsWithArcs) {
    TContour square;
    AddPolygon(square, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // For the same square, Shoelace gives -1: GetSimpleSquare has the opposite sign.
    EXPECT_DOUBLE_EQ(square.GetSimpleSquare(), 1);
    TContour reversed;
    AddPolygon(reversed, {{1, 0}, {1, 1}, {0, 1}, {0, 0}});
    EXPECT_DOUBLE_EQ(reversed.GetSimpleSquare(), -1);

    // Clockwise circle of radius 2 around (1, 1).
    TContour circle;
    circle.AddMoveTo(TDPoint(-1, 1));
    // From (-1,1) to (3,1) with -1 is a half circle of radius 2 about (1,1), and the closing arc
    // completes the circle.
    circle.AddArcTo(TDPoint(3, 1), -1);
    circle.AddCloseByArc(-1);
    EXPECT_NEAR(circle.GetSimpleSquare(), 4 * pi, 1e-12);
    TDRect b;
    ASSERT_TRUE(circle.GetBounds(b));
    // The bounds reach y = -1 and y = 3, the extremes of the arcs, not only their end points.
    EXPECT_NEAR(b.x1, -1, 1e-12);
    EXPECT_NEAR(b.y1, -1, 1e-12);
    EXPECT_NEAR(b.x2, 3, 1e-12);
    EXPECT_NEAR(b.y2, 3, 1e-12);

    // A quarter circle bulging out of a unit square adds pi/4 - 1/2.
    TContour bulge;
    bulge.AddMoveTo(TDPoint(0, 0));
    bulge.AddLineTo(TDPoint(0, 1));
    // -tan(pi/8) gives a sweep of -pi/2, the quarter of the unit circle about the origin, so the
    // area is that of the quarter disc.
    bulge.AddArcTo(TDPoint(1, 0), -std::tan(pi / 8));
    bulge.AddCloseByLine();
    EXPECT_NEAR(bulge.GetSimpleSquare(), pi / 4, 1e-12);

    TContour empty;
    // An empty contour has no bounds, and GetBounds returns false.
    EXPECT_FALSE(empty.GetBounds(b));
}

// The result is left in the global ClippingContour, which callers inspect afterwards; MakeClipping
// takes the clip rectangle and the source bounds.
double ClipArea(const TContour& source, const TDRect& clip) {
    ClippingContour.Assign(&source);
    TDRect bounds;
    source.GetBounds(bounds);
    MakeClipping(clip, bounds);
    return std::fabs(ClippingContour.GetSimpleSquare());
}

// Corners come from the same integer grid as the hull vertices, so edges and vertices often lie on
// the clipping lines.
TEST(Complex, ClippingRandomConvexPolygonsMatchesAnIndependentClip) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> corner(-5, 5);
    int nonEmpty = 0;
    for (int k = 0; k < 400; ++k) {
        const TPolygon poly = RandomConvex(rng);
        if (poly.size() < 3) continue;
        int x1 = corner(rng), x2 = corner(rng), y1 = corner(rng), y2 = corner(rng);
        // A rectangle of zero width or height is skipped.
        if (x1 == x2 || y1 == y2) continue;
        const TDRect clip =
            DRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
        TContour c;
        AddPolygon(c, poly);
        const double want = ClippedArea(poly, clip);
        nonEmpty += want > 0;
        ASSERT_NEAR(ClipArea(c, clip), want, 1e-9) << "k=" << k;
        TDRect out;
        // What is left must lie within the clip, give or take rounding.
        if (ClippingContour.GetBounds(out)) {
            EXPECT_GE(out.x1, clip.x1 - 1e-12);
            EXPECT_LE(out.x2, clip.x2 + 1e-12);
            EXPECT_GE(out.y1, clip.y1 - 1e-12);
            EXPECT_LE(out.y2, clip.y2 + 1e-12);
        }
    }
    EXPECT_GT(nonEmpty, 100);
}

TEST(Complex, ClippingKeepsInsideContoursAndCutsArcs) {
    TContour square;
    AddPolygon(square, {{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    ClippingContour.Assign(&square);
    MakeClipping(DRect(-1, -1, 3, 3), DRect(0, 0, 2, 2));
    // A contour wholly inside the rectangle comes back unchanged, command by command.
    ASSERT_EQ(ClippingContour.GetCommandCount(), square.GetCommandCount());
    for (int i = 0; i < square.GetCommandCount(); ++i)
        EXPECT_TRUE(CommandsAreEqual(ClippingContour.GetCom(i), square.GetCom(i)));

    // The rectangle ends at x = 1, which keeps 1 by 2 of the 2 by 2 square.
    EXPECT_NEAR(ClipArea(square, DRect(-1, -1, 1, 3)), 2, 1e-12); // the left half
    EXPECT_EQ(ClippingContour.GetCom(ClippingContour.GetCommandCount() - 1).CommandType,
              ctCloseByLine);

    // A circle of radius 2: cut in half, to a quarter, and a band through its middle.
    TContour circle;
    circle.AddMoveTo(TDPoint(-2, 0));
    circle.AddArcTo(TDPoint(2, 0), -1);
    circle.AddCloseByArc(-1);
    // The circle's area is 4pi: half of it is 2pi, and the quarter in x, y >= 0 is pi.
    EXPECT_NEAR(ClipArea(circle, DRect(-3, -3, 0, 3)), 2 * pi, 1e-9);
    EXPECT_NEAR(ClipArea(circle, DRect(0, 0, 3, 3)), pi, 1e-9);
    // |x| <= 1: the circle minus two caps of half-angle pi/3.
    const double cap = 4 * (pi / 3 - std::sin(2 * pi / 3) / 2);
    EXPECT_NEAR(ClipArea(circle, DRect(-1, -3, 1, 3)), 4 * pi - 2 * cap, 1e-9);
    // An arc leaving and re-entering through one side: a band 1 <= y.
    EXPECT_NEAR(ClipArea(circle, DRect(-3, 1, 3, 3)), cap, 1e-9);
}

// A lens of two nearly straight arcs clipped across: its area is all arc, and
// the pieces must keep the circle. Oracles: the area between chord and arc
// integrated in long double, and the convexity of a piece of a circle of
// radius R with chord h, tan(asin(h / 2R) / 2).
TEST(Complex, ClippingNearlyStraightArcsKeepsTheirCircle) {
    for (const double c : {1e-8, 1e-6, 1e-4}) {
        for (const TDPoint o : {TDPoint(0, 0), TDPoint(6129494, 4541554)}) {
            SCOPED_TRACE(testing::Message() << "C=" << c << " at " << o.x);
            TContour lens;
            lens.AddMoveTo(o);
            lens.AddArcTo(TDPoint(o.x + 100, o.y), c);
            lens.AddCloseByArc(c);
            // With a = 50 these are OracleArc's radius and centre distance; R² - k² = a².
            const long double a = 50, R = a * (1 + (long double)c * c) / (2 * c);
            const long double k = a * (1 - (long double)c * c) / (2 * c);
            // The height of the arc over the chord at u from its middle.
            const auto height = [&](long double u) {
                // Equal to sqrt(R² - u²) - k, rewritten through R² - k² = a² so that two
                // near-equal large numbers are never subtracted.
                return (a * a - u * u) / (std::sqrt(R * R - u * u) + k);
            };
            // Simpson weights 1, 4, 2, ..., 4, 1 over 3000 intervals; the clip from x - 1 to x +
            // 30 covers u from -50 to -20.
            long double left = 0; // Simpson over u in [-50, -20]
            const int steps = 3000;
            for (int i = 0; i <= steps; ++i) {
                const long double u = -50 + 30.0L * i / steps;
                left += (i == 0 || i == steps ? 1 : i % 2 ? 4 : 2) * height(u);
            }
            left *= 2 * (30.0L / steps) / 3; // both arcs
            // At the offset the crossings on the clipping line are rounded to
            // the coordinates' last place, which moves each piece's area by as
            // much as its chord times that.
            const double rounding = 2 * 30 * (std::nextafter(o.y, 1e300) - o.y);
            EXPECT_NEAR(ClipArea(lens, DRect(o.x - 1, o.y - 10, o.x + 30, o.y + 10)), double(left),
                        1e-7 * double(left) + rounding);
            // Each arc starts at the point of the command before; a closing arc ends at the part
            // start, command 0.
            for (int i = 1; i < ClippingContour.GetCommandCount(); ++i) {
                const TContourCommand cmd = ClippingContour.GetCom(i);
                if (cmd.CommandType != ctArcTo && cmd.CommandType != ctCloseByArc) continue;
                const TDPoint from = ClippingContour.GetCom(i - 1).Point;
                const TDPoint to = cmd.CommandType == ctArcTo ? cmd.Point : ClippingContour.GetCom(0).Point;
                const long double h = std::hypot((long double)to.x - from.x, (long double)to.y - from.y);
                // A chord h on radius R spans a half-angle asin(h / 2R), and the convexity is the
                // tangent of half of that.
                const double expected = double(std::tan(std::asin(h / (2 * R)) / 2));
                EXPECT_NEAR(cmd.Convexity, expected, 1e-6 * expected) << i;
            }
        }
    }
}

TEST(Complex, ContourCacheReusesPooledContours) {
    TContourCache cache(1);
    TContour* a = cache.Get();
    a->AddMoveTo(TDPoint(1, 1));
    // The pool holds one contour, so the second Get gives another one.
    TContour* b = cache.Get(); // beyond the pool
    EXPECT_NE(a, b);
    cache.Release(b);
    cache.Release(a);
    TContour* c = cache.Get();
    // The pooled contour is handed out again, emptied.
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->GetCommandCount(), 0); // cleared on release
    cache.Release(c);
}

// A host contour that hands out a fixed list of commands, then fails or ends.
class TListedHostContour final : public IM2Contour {
public:
    // The list is served in order; a default-built command has code 0.
    std::vector<TM2ContourCommand> Commands;
    // Status returned once the list is used up: S_FALSE ends the walk normally, and the test sets
    // E_FAIL to make conversion fail.
    HRESULT End = S_FALSE;

    HRESULT QueryInterface(const IID&, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Counting is a no-op, since the test keeps the host on the stack.
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    HRESULT i_GetFirstCommand(TM2ContourCommand* command) override {
        // Resets the cursor, so the list can be walked again.
        FNext = 0;
        return i_GetNextCommand(command);
    }
    HRESULT i_GetNextCommand(TM2ContourCommand* command) override {
        // Each call after the last command gives End again.
        if (FNext >= Commands.size()) return End;
        *command = Commands[FNext++];
        return S_OK;
    }
    HRESULT i_GetCommand(std::int32_t, TM2ContourCommand*) override { return E_FAIL; }
    HRESULT i_GetCount(std::int32_t*) override { return E_FAIL; }
    HRESULT i_AddCommand(const TM2ContourCommand&) override { return E_FAIL; }
    HRESULT i_DeleteCommand(std::int32_t) override { return E_FAIL; }
    HRESULT i_Clear() override { return E_FAIL; }
    HRESULT i_Clone(IM2Contour**) override { return E_FAIL; }

private:
    size_t FNext = 0;
};

TEST(Complex, HostContoursConvertCommandByCommand) {
    TListedHostContour host;
    host.Commands = {TM2ContourCommand::MoveTo({0, 0}), TM2ContourCommand::LineTo({2, 0}),
                     TM2ContourCommand::ArcTo({2, 2}, 0.4), TM2ContourCommand::ArcTo({2, 2}, 0.4),
                     TM2ContourCommand::CloseByArc(-0.2)};
    TM2ContourCommand unknown{};
    host.Commands.push_back(unknown); // code 0
    TContour c;
    // The repeated arc to (2,2) has no length and becomes a line; the code-0 command becomes
    // ctNone, and each host command gives one command.
    ConvertFromIM2ContourToTContour(&host, c);
    ASSERT_EQ(c.GetCommandCount(), 6);
    const TCommandType want[] = {ctMoveTo, ctLineTo, ctArcTo, ctLineTo, ctCloseByArc, ctNone};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c.GetCom(i).CommandType, want[i]) << i;
    EXPECT_EQ(c.GetCom(2).Convexity, 0.4);
    EXPECT_EQ(c.GetCom(4).Convexity, -0.2);
    EXPECT_TRUE(c.GetCom(2).Point.IsEqual(TDPoint(2, 2)));

    // The list is served again, and the walk now ends with a failure status.
    host.End = E_FAIL;
    TContour failed;
    EXPECT_THROW(ConvertFromIM2ContourToTContour(&host, failed), Exception);
}

} // namespace
