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

} // namespace
