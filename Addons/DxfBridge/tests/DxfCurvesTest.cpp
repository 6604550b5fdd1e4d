#include "Addons/DxfBridge/DxfCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

double ChainDistance(const TDPoint& p, const TDPoint& start,
                     const std::vector<TDxfCurveEdge>& edges) {
    double d = INFINITY;
    TDPoint from = start;
    for (const TDxfCurveEdge& e : edges) {
        d = std::min(d, EdgeDistance(p, from, e));
        from = e.End;
    }
    return d;
}

// The largest distance of the true curve, sampled densely, from the arcs.
double Deviation(const TDxfCurve& curve, double t0, double t1,
                 const std::vector<TDxfCurveEdge>& edges) {
    constexpr int kSamples = 5000;
    double worst = 0;
    for (int i = 0; i <= kSamples; ++i)
        worst = std::max(worst, ChainDistance(curve.Point(t0 + (t1 - t0) * i / kSamples),
                                              curve.Point(t0), edges));
    return worst;
}

// The distance of p from the curve, as from a dense polyline along it.
double PolylineDistance(const TDxfCurve& curve, double t0, double t1, const TDPoint& p) {
    constexpr int kSamples = 5000;
    std::vector<TDxfCurveEdge> polyline;
    for (int i = 1; i <= kSamples; ++i)
        polyline.push_back({curve.Point(t0 + (t1 - t0) * i / kSamples), 0});
    return ChainDistance(p, curve.Point(t0), polyline);
}

// Ellipses upright and turned, whole and in part, either way round: the
// arcs end where the curve does and stay within the tolerance everywhere.
TEST(DxfCurves, EllipseArcsStayWithinTheTolerance) {
    const TDxfEllipse ellipses[] = {{{3, 4}, {10, 0}, {0, 4}},
                                    {{1e6, 5e6}, {6, 8}, {-0.8, 0.6}},
                                    {{0, 0}, {2, 1}, {1, 3}}}; // a sheared circle
    const std::pair<double, double> ranges[] = {{0, 2 * kPi}, {0.3, 2.1}, {2.1, -1}};
    for (const TDxfEllipse& e : ellipses)
        for (const auto& [t0, t1] : ranges)
            for (const double tolerance : {1e-2, 1e-3, 1e-6}) {
                SCOPED_TRACE(std::to_string(e.U.x) + " " + std::to_string(t0) + " " +
                             std::to_string(tolerance));
                const std::vector<TDxfCurveEdge> edges = EllipseEdges(e, t0, t1, tolerance);
                ASSERT_FALSE(edges.empty());
                EXPECT_EQ(edges.back().End.x, e.Point(t1).x);
                EXPECT_EQ(edges.back().End.y, e.Point(t1).y);
                const TDxfCurve curve{[&](double t) { return e.Point(t); },
                                      [&](double t) { return e.Derivative(t); }};
                EXPECT_LE(Deviation(curve, t0, t1, edges), tolerance * 1.001);
                // Each arc's middle lies near the curve too: no loop between samples.
                if (tolerance < 1e-3) continue;
                TDPoint from = e.Point(t0);
                for (const TDxfCurveEdge& edge : edges) {
                    TArcFrame frame;
                    if (frame.Init(from, edge.End, edge.Convexity)) {
                        EXPECT_LE(PolylineDistance(curve, t0, t1,
                                                   frame.ToGlobal(frame.LocalPointAt(0))),
                                  tolerance * 1.05);
                    }
                    from = edge.End;
                }
            }
}

// Fewer arcs for a looser tolerance; a tolerance of 0 stops at the depth cap.
TEST(DxfCurves, SubdivisionFollowsTheToleranceAndIsCapped) {
    const TDxfEllipse e{{0, 0}, {100, 0}, {0, 1}};
    const size_t loose = EllipseEdges(e, 0, 2 * kPi, 1e-1).size();
    const size_t tight = EllipseEdges(e, 0, 2 * kPi, 1e-6).size();
    EXPECT_LT(loose, tight);
    const size_t capped = EllipseEdges(e, 0, 2 * kPi, 0).size();
    EXPECT_LE(capped, size_t(8 * 2) << kDxfMaxCurveDepth);
    EXPECT_GT(capped, tight);
    EXPECT_TRUE(EllipseEdges(e, 0, NAN, 1e-3).empty());
}

// A rational quadratic with weights 1, sqrt(2)/2, 1 is exactly a quarter of
// the unit circle: de Boor in homogeneous coordinates and the derivative are
// checked on it, then the arcs against dense samples of the spline; a cubic
// with a corner (a knot of full multiplicity) is fitted on both sides of it.
TEST(DxfCurves, NurbsSplinesAreEvaluatedAndFittedWithinTheTolerance) {
    TDxfSpline quarter;
    ASSERT_TRUE(quarter.Init(2, {0, 0, 0, 1, 1, 1}, {{1, 0}, {1, 1}, {0, 1}},
                             {1, std::sqrt(0.5), 1}));
    for (double t = 0; t <= 1; t += 0.125) {
        const TDPoint p = quarter.Point(t), d = quarter.Derivative(t);
        EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-12) << t;
        EXPECT_NEAR(p.x * d.x + p.y * d.y, 0, 1e-12) << t;
    }
    TDxfSpline corner;
    ASSERT_TRUE(corner.Init(3, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2},
                            {{0, 0}, {1, 3}, {3, 3}, {4, 0}, {5, -3}, {7, -1}, {8, 4}}, {}));
    EXPECT_EQ(corner.Breaks(), (std::vector<double>{0, 1, 2}));
    TDxfSpline badKnots; // knots replaced by clamped uniform ones
    ASSERT_TRUE(badKnots.Init(2, {5, 1}, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, {1, -1, 1, 1}));
    EXPECT_EQ(badKnots.Point(0).x, 0);
    EXPECT_EQ(badKnots.Breaks(), (std::vector<double>{0, 1, 2}));
    EXPECT_FALSE(TDxfSpline().Init(3, {}, {{0, 0}, {1, 1}}, {}));
    EXPECT_FALSE(TDxfSpline().Init(kDxfMaxSplineDegree + 1, {}, std::vector<TDPoint>(20), {}));
    for (const TDxfSpline* spline : {&quarter, &corner, &badKnots})
        for (const double tolerance : {1e-3, 1e-6}) {
            const std::vector<TDxfCurveEdge> edges = SplineEdges(*spline, tolerance);
            const TDxfCurve curve{[&](double t) { return spline->Point(t); },
                                  [&](double t) { return spline->Derivative(t); }};
            const std::vector<double> breaks = spline->Breaks();
            EXPECT_LE(Deviation(curve, breaks.front(), breaks.back(), edges), tolerance * 1.001);
            EXPECT_EQ(edges.back().End.x, spline->Point(breaks.back()).x);
        }
}

// A spline given by fit points alone passes through every one of them.
TEST(DxfCurves, FitPointSplinesPassThroughTheirPoints) {
    const std::vector<TDPoint> fit = {{0, 0}, {2, 1}, {3, 3}, {5, 2}, {6, 6}};
    const TDPoint up(0, 1);
    for (const TDPoint* start : {static_cast<const TDPoint*>(nullptr), &up}) {
        const std::vector<TDxfCurveEdge> edges = FitPointEdges(fit, start, nullptr, 1e-4);
        ASSERT_FALSE(edges.empty());
        EXPECT_EQ(edges.back().End.x, 6);
        EXPECT_EQ(edges.back().End.y, 6);
        for (const TDPoint& p : fit)
            EXPECT_LT(ChainDistance(p, fit[0], edges), 1e-12);
        if (start) { // the first arc leaves upwards
            TArcFrame frame;
            ASSERT_TRUE(frame.Init(fit[0], edges[0].End, edges[0].Convexity));
            EXPECT_NEAR(frame.StartTangent().x, 0, 1e-9);
        }
    }
    EXPECT_TRUE(FitPointEdges({{1, 1}}, nullptr, nullptr, 1e-3).empty());
}

} // namespace
