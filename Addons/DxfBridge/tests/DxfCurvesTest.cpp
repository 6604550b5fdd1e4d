#include "Addons/DxfBridge/DxfCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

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

// The cubic spline through points in chord-length parameters normalised to
// [0, 1], from its second derivatives at the points: zero at an end without
// a derivative (natural), else fitted to the derivative given there. Solved
// densely with pivoting, apart from the banded solve under test.
class TReferenceSpline {
public:
    TReferenceSpline(const std::vector<TDPoint>& points, const std::optional<TDPoint>& d0,
                     const std::optional<TDPoint>& d1)
        : FPoints(points), FT{0} {
        const size_t n = points.size() - 1;
        for (size_t i = 1; i <= n; ++i)
            FT.push_back(FT.back() +
                         std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
        const double length = FT.back();
        for (double& t : FT)
            t /= length;
        for (const bool y : {false, true}) {
            const auto v = [&](size_t i) { return y ? points[i].y : points[i].x; };
            const auto slope = [&](size_t i) { return (v(i + 1) - v(i)) / (FT[i + 1] - FT[i]); };
            const auto along = [&](const TDPoint& d) {
                return (y ? d.y : d.x) / std::hypot(d.x, d.y) * length;
            };
            std::vector<std::vector<double>> a(n + 1, std::vector<double>(n + 2, 0));
            a[0][0] = a[n][n] = 1;
            for (size_t i = 1; i < n; ++i) {
                const double h0 = FT[i] - FT[i - 1], h1 = FT[i + 1] - FT[i];
                a[i][i - 1] = h0;
                a[i][i] = 2 * (h0 + h1);
                a[i][i + 1] = h1;
                a[i][n + 1] = 6 * (slope(i) - slope(i - 1));
            }
            if (d0) {
                const double h = FT[1];
                a[0][0] = 2 * h;
                a[0][1] = h;
                a[0][n + 1] = 6 * (slope(0) - along(*d0));
            }
            if (d1) {
                const double h = 1 - FT[n - 1];
                a[n][n - 1] = h;
                a[n][n] = 2 * h;
                a[n][n + 1] = 6 * (along(*d1) - slope(n - 1));
            }
            (y ? FMy : FMx) = Solve(a);
        }
    }

    const std::vector<double>& Parameters() const { return FT; }

    TDPoint Point(double t) const {
        size_t i = 0;
        while (i + 2 < FT.size() && t > FT[i + 1])
            ++i;
        const double h = FT[i + 1] - FT[i], a = FT[i + 1] - t, b = t - FT[i];
        const auto at = [&](const std::vector<double>& m, double v0, double v1) {
            return m[i] * a * a * a / (6 * h) + m[i + 1] * b * b * b / (6 * h) +
                   (v0 / h - m[i] * h / 6) * a + (v1 / h - m[i + 1] * h / 6) * b;
        };
        return TDPoint(at(FMx, FPoints[i].x, FPoints[i + 1].x),
                       at(FMy, FPoints[i].y, FPoints[i + 1].y));
    }

private:
    static std::vector<double> Solve(std::vector<std::vector<double>> a) {
        const size_t n = a.size();
        for (size_t c = 0; c < n; ++c) {
            size_t pivot = c;
            for (size_t r = c + 1; r < n; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
            std::swap(a[c], a[pivot]);
            for (size_t r = 0; r < n; ++r) {
                const double f = r == c ? 0 : a[r][c] / a[c][c];
                for (size_t k = c; k <= n; ++k)
                    a[r][k] -= f * a[c][k];
            }
        }
        std::vector<double> m(n);
        for (size_t i = 0; i < n; ++i)
            m[i] = a[i][n] / a[i][i];
        return m;
    }

    std::vector<TDPoint> FPoints;
    std::vector<double> FT, FMx, FMy;
};

double Distance(const TDPoint& a, const TDPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A spline given by fit points alone is the cubic spline through them in
// chord-length parameters: natural at an end without a direction, with the
// direction (as long as the chord polygon) as its derivative at an end with
// one. It passes through every point, and its arcs end on the last one.
TEST(DxfCurves, FitPointSplinesAreTheCubicSplineInChordLengthParameters) {
    struct TCase {
        std::vector<TDPoint> Fit;
        std::optional<TDPoint> Start, End;
    };
    const TCase cases[] = {
        {{{0, 0}, {2, 1}, {3, 3}, {5, 2}, {6, 6}}, {}, {}},
        {{{0, 0}, {2, 1}, {3, 3}, {5, 2}, {6, 6}}, TDPoint(0, 3), TDPoint(1, -1)},
        {{{1e5, 2e5}, {1e5 + 40, 2e5 + 1}, {1e5 + 41, 2e5 + 30}}, {}, TDPoint(0, 1)},
        {{{0, 0}, {4, 0}}, TDPoint(0, 1), {}},
        {{{0, 0}, {4, 0}}, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Fit.size()) + " points from " + std::to_string(c.Fit[0].x));
        TDxfSpline spline;
        ASSERT_TRUE(FitPointSpline(c.Fit, c.Start, c.End, spline));
        const TReferenceSpline reference(c.Fit, c.Start, c.End);
        const std::vector<double>& t = reference.Parameters();
        double length = 0;
        for (size_t i = 1; i < c.Fit.size(); ++i)
            length += Distance(c.Fit[i], c.Fit[i - 1]);
        constexpr int kSamples = 2000;
        for (int i = 0; i <= kSamples; ++i)
            ASSERT_LE(Distance(spline.Point(double(i) / kSamples),
                               reference.Point(double(i) / kSamples)),
                      1e-9 * length)
                << i;
        for (size_t i = 0; i < c.Fit.size(); ++i)
            EXPECT_LE(Distance(spline.Point(t[i]), c.Fit[i]), 1e-12 * length) << i;
        for (const auto& [direction, at] : {std::pair{c.Start, 0.0}, std::pair{c.End, 1.0}}) {
            if (!direction) continue;
            const TDPoint d = spline.Derivative(at);
            const double n = std::hypot(direction->x, direction->y);
            EXPECT_NEAR(d.x, direction->x / n * length, 1e-9 * length);
            EXPECT_NEAR(d.y, direction->y / n * length, 1e-9 * length);
        }
        TDxfSplineData data;
        data.Fit = c.Fit;
        data.StartDirection = c.Start;
        data.EndDirection = c.End;
        TDPoint start;
        std::vector<TDxfCurveEdge> edges;
        ASSERT_TRUE(SplineDataEdges(data, 1e-4, start, edges));
        EXPECT_TRUE(start.IsEqual(c.Fit.front()));
        EXPECT_TRUE(edges.back().End.IsEqual(c.Fit.back()));
        for (const TDPoint& p : c.Fit)
            EXPECT_LT(ChainDistance(p, start, edges), 1e-9 * length);
        if (c.Start) { // the first arc leaves along the direction
            TArcFrame frame;
            ASSERT_TRUE(frame.Init(start, edges[0].End, edges[0].Convexity));
            const double n = std::hypot(c.Start->x, c.Start->y);
            EXPECT_NEAR(frame.StartTangent().x, c.Start->x / n, 1e-9);
            EXPECT_NEAR(frame.StartTangent().y, c.Start->y / n, 1e-9);
        }
    }
    // Repeated points count once; one point, or one point twice, draws nothing.
    TDxfSpline twice, once;
    ASSERT_TRUE(FitPointSpline({{0, 0}, {1, 2}, {1, 2}, {3, 0}}, {}, {}, twice));
    ASSERT_TRUE(FitPointSpline({{0, 0}, {1, 2}, {3, 0}}, {}, {}, once));
    EXPECT_EQ(twice.Point(0.3).x, once.Point(0.3).x);
    TDxfSplineData single;
    single.Fit = {{1, 1}, {1, 1}};
    TDPoint start;
    std::vector<TDxfCurveEdge> edges;
    EXPECT_FALSE(SplineDataEdges(single, 1e-3, start, edges));
    single.Fit.pop_back();
    EXPECT_FALSE(SplineDataEdges(single, 1e-3, start, edges));
}

// Four fit points 15 units apart at the ends, unevenly spaced: the curve
// once drawn with one parameter step per point strayed 0.79 units from the
// spline CAD programs draw; its arcs now lie on it within the tolerance.
TEST(DxfCurves, UnevenlySpacedFitPointsFollowTheChordLengthSpline) {
    TDxfSplineData data;
    data.Fit = {{0, 0}, {5, 5}, {6, 5}, {15, 0}};
    const TReferenceSpline reference(data.Fit, {}, {});
    TDPoint start;
    std::vector<TDxfCurveEdge> edges;
    ASSERT_TRUE(SplineDataEdges(data, 1e-4, start, edges));
    const TDxfCurve curve{[&](double t) { return reference.Point(t); }, {}};
    EXPECT_LE(Deviation(curve, 0, 1, edges), 1e-4 * 1.001);
}

// A spline reversed is the same curve run backwards, whether it is given by
// control points or by fit points with their end directions.
TEST(DxfCurves, ReversedSplinesRunBackwardsOverTheSameCurve) {
    TDxfSplineData nurbs;
    nurbs.Degree = 2;
    nurbs.Knots = {1, 1, 1, 2, 4, 4, 4};
    nurbs.Control = {{0, 0}, {1, 3}, {4, 3}, {6, 0}};
    nurbs.Weights = {1, 2, 0.5, 1};
    TDxfSplineData fit;
    fit.Fit = {{0, 0}, {2, 1}, {3, 3}, {5, 2}};
    fit.StartDirection = TDPoint(0, 1);
    for (const TDxfSplineData& data : {nurbs, fit}) {
        TDxfSplineData reversed = data;
        ReverseSplineData(reversed);
        TDPoint start, end, reversedStart, reversedEnd;
        ASSERT_TRUE(SplineDataEnds(data, start, end));
        ASSERT_TRUE(SplineDataEnds(reversed, reversedStart, reversedEnd));
        EXPECT_LT(Distance(start, reversedEnd), 1e-12);
        EXPECT_LT(Distance(end, reversedStart), 1e-12);
        std::vector<TDxfCurveEdge> forward, backward;
        ASSERT_TRUE(SplineDataEdges(data, 1e-6, start, forward));
        ASSERT_TRUE(SplineDataEdges(reversed, 1e-6, reversedStart, backward));
        for (const TDxfCurveEdge& e : backward)
            EXPECT_LT(ChainDistance(e.End, start, forward), 2e-6);
        for (const TDxfCurveEdge& e : forward)
            EXPECT_LT(ChainDistance(e.End, reversedStart, backward), 2e-6);
    }
}

} // namespace
