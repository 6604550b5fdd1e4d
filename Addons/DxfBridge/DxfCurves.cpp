/*
 * Converts ellipses and NURBS splines into contour edges made of circular arcs and lines.
 * FitBiarcs splits the parameter range at the given breaks and hands each piece to TFitter.
 * TFitter builds a biarc from the piece's end points and end tangents, samples the curve against
 * it, and halves the piece until the biarc stays within tolerance or the depth limit is reached.
 * EllipseEdges and SplineEdges wrap their curves as TDxfCurve closures over Point and Derivative,
 * and TDxfSpline evaluates them with de Boor's algorithm in homogeneous coordinates. Fit-point
 * splines are first turned into control points by a tridiagonal solve, and SplineDataEdges falls
 * back to straight lines when the data make no curve.
 */
#include "Addons/DxfBridge/DxfCurves.h"

#include <algorithm>
#include <cmath>

namespace {

TDPoint Sub(const TDPoint& a, const TDPoint& b) {
    return TDPoint(a.x - b.x, a.y - b.y);
}
// Returns a + k·b, and serves for subtraction too with a negative k.
TDPoint Add(const TDPoint& a, const TDPoint& b, double k) {
    return TDPoint(a.x + k * b.x, a.y + k * b.y);
}
TDPoint Scaled(const TDPoint& p, double k) {
    return TDPoint(k * p.x, k * p.y);
}
double Dot(const TDPoint& a, const TDPoint& b) {
    return a.x * b.x + a.y * b.y;
}
double Cross(const TDPoint& a, const TDPoint& b) {
    return a.x * b.y - a.y * b.x;
}

// The unit vector along v, or along `fallback` where v vanishes (a cusp).
TDPoint Unit(const TDPoint& v, const TDPoint& fallback) {
    // A length that is not finite, as from an overflowing derivative, also takes the fallback.
    // When the fallback is zero as well, the x axis is returned, so the result is a unit vector in
    // every case.
    const double n = std::hypot(v.x, v.y);
    if (n > 0 && std::isfinite(n)) return TDPoint(v.x / n, v.y / n);
    const double f = std::hypot(fallback.x, fallback.y);
    return f > 0 ? TDPoint(fallback.x / f, fallback.y / f) : TDPoint(1, 0);
}

// An arc's convexity from its turn: half the sweep is the angle between the
// tangent and the chord.
bool ConvexityOfTurn(double halfSweep, double& convexity) {
    // The negated test also rejects NaN. The full sweep is twice halfSweep, so a tangent-chord
    // angle above pi/4 fails. The convexity is the tangent of a quarter of the sweep: a quarter
    // circle, with halfSweep = pi/4, gives tan(pi/8) ≈ 0.414.
    if (!(std::fabs(2 * halfSweep) <= kDxfMaxBiarcSweep)) return false;
    convexity = std::tan(halfSweep / 2);
    if (std::fabs(convexity) < kStraightConvexity) convexity = 0;
    return true;
}

// The biarc from p0 (tangent t0) to p1 (tangent t1) with equal tangent
// lengths d; false when none of acceptable sweeps exists.
bool Biarc(const TDPoint& p0, const TDPoint& t0, const TDPoint& p1, const TDPoint& t1,
           TDxfCurveEdge& first, TDxfCurveEdge& second) {
    const TDPoint v = Sub(p1, p0);
    const double vv = Dot(v, v);
    if (!(vv > 0)) return false;
    const TDPoint t(t0.x + t1.x, t0.y + t1.y);
    const double tv = Dot(v, t);
    // Take q0 = p0 + d t0 and q1 = p1 - d t1 with unit tangents. Requiring |q1 - q0| = 2d gives
    // denom·d² + 2·tv·d - vv = 0, and the positive root is taken below.
    const double denom = 2 * (1 - Dot(t0, t1));
    double d = 0;
    // With equal tangents the quadratic term drops out and tv = 2 v·t1, so d = vv / (4 v·t1). For
    // example, p0 = (0,0), p1 = (2,0) and t = (1,0) give d = 4/8 = 0.5 and a joint at (1,0). A
    // tangent that does not point along the chord has no positive d.
    if (denom < 1e-12) {
        const double vt1 = Dot(v, t1);
        if (!(vt1 > 0)) return false;
        d = vv / (4 * vt1);
    } else {
        d = (-tv + std::sqrt(tv * tv + denom * vv)) / denom;
    }
    if (!(d > 0) || !std::isfinite(d)) return false;
    const TDPoint q0 = Add(p0, t0, d), q1 = Add(p1, t1, -d);
    // The joint is the midpoint of q0 and q1. The first arc's turn is measured from its start
    // tangent to its chord, and the second arc's from its chord to its end tangent.
    const TDPoint joint((q0.x + q1.x) / 2, (q0.y + q1.y) / 2);
    const TDPoint u1 = Sub(joint, p0), u2 = Sub(p1, joint);
    first.End = joint;
    second.End = p1;
    return ConvexityOfTurn(std::atan2(Cross(t0, u1), Dot(t0, u1)), first.Convexity) &&
           ConvexityOfTurn(std::atan2(Cross(u2, t1), Dot(u2, t1)), second.Convexity);
}

// Accumulates the edges for a curve across successive Piece calls. The curve is held by reference,
// so it must outlive the fitter.
class TFitter {
public:
    TFitter(const TDxfCurve& curve, double tolerance) : FCurve(curve), FTolerance(tolerance) {}

    // Appends the edges from Point(a) to Point(b). Each edge starts where the previous one ended,
    // so the left half must be fitted before the right.
    void Piece(double a, double b, int depth) {
        const TDPoint p0 = FCurve.Point(a), p1 = FCurve.Point(b);
        // When b < a the curve runs backwards, so the derivatives are negated to give tangents in
        // the direction of travel.
        const double direction = b > a ? 1 : -1;
        const TDPoint chord = Sub(p1, p0);
        // Inside the piece: at a knot where the curve turns a corner the
        // tangent of this side is wanted.
        constexpr double kInside = 1e-12;
        const TDPoint d0 = FCurve.Derivative(a + (b - a) * kInside);
        const TDPoint d1 = FCurve.Derivative(b - (b - a) * kInside);
        // A vanishing derivative, as at a cusp, falls back to the chord's direction.
        const TDPoint t0 = Unit(TDPoint(direction * d0.x, direction * d0.y), chord);
        const TDPoint t1 = Unit(TDPoint(direction * d1.x, direction * d1.y), chord);
        TDxfCurveEdge first, second;
        const bool fitted = Biarc(p0, t0, p1, t1, first, second);
        // At the depth limit a biarc is accepted even if it strays; otherwise a straying or failed
        // biarc splits the piece at its parameter midpoint. With a depth of 10, one piece yields
        // at most 2^10 sub-pieces and 2^11 edges.
        if (fitted && (depth >= kDxfMaxCurveDepth || Within(a, b, p0, first, second))) {
            Emit(p0, first);
            Emit(first.End, second);
        } else if (depth < kDxfMaxCurveDepth) {
            const double m = (a + b) / 2;
            Piece(a, m, depth + 1);
            Piece(m, b, depth + 1);
        } else if (!(p1.x == p0.x && p1.y == p0.y)) {
            Edges.push_back({p1, 0});
        }
    }

    // The output, in curve order; FitBiarcs moves it out at the end.
    std::vector<TDxfCurveEdge> Edges;

private:
    bool Within(double a, double b, const TDPoint& p0, const TDxfCurveEdge& first,
                const TDxfCurveEdge& second) const {
        // Samples lie strictly inside the piece, at a + (b - a)·i/17 for i = 1..16, because both
        // ends already lie on the biarc.
        for (int i = 1; i <= kDxfCurveSamples; ++i) {
            const TDPoint p = FCurve.Point(a + (b - a) * i / (kDxfCurveSamples + 1));
            const double d = std::min(EdgeDistance(p, p0, first), EdgeDistance(p, first.End, second));
            // Each sample is measured against the nearer of the two arcs, and a NaN distance fails
            // the test.
            if (!(d <= FTolerance)) return false;
        }
        return true;
    }

    void Emit(const TDPoint& from, const TDxfCurveEdge& edge) {
        // A zero-length arc, such as a joint that coincides with an end, is dropped.
        if (edge.End.x != from.x || edge.End.y != from.y) Edges.push_back(edge);
    }

    const TDxfCurve& FCurve;
    double FTolerance;
};

} // namespace

// For an arc whose frame Init accepts, the result is the radial distance when p falls within the
// sweep, else the distance to the nearer end point. Otherwise the edge is treated as a segment and
// the projection is clamped to its ends.
double EdgeDistance(const TDPoint& p, const TDPoint& from, const TDxfCurveEdge& edge) {
    TArcFrame frame;
    if (edge.Convexity != 0 && frame.Init(from, edge.End, edge.Convexity)) {
        const TDPoint q = frame.ToLocal(p);
        if (frame.InSweep(q, 0)) return std::fabs(frame.RadialOffset(q));
        return std::min(std::hypot(p.x - from.x, p.y - from.y),
                        std::hypot(p.x - edge.End.x, p.y - edge.End.y));
    }
    const TDPoint v = Sub(edge.End, from), w = Sub(p, from);
    const double vv = Dot(v, v);
    // A zero-length segment measures from `from`. For example, from (0,0) to (2,0) with p = (3,1),
    // s = 6/4 clamps to 1, giving √2 ≈ 1.414.
    const double s = vv > 0 ? std::clamp(Dot(w, v) / vv, 0.0, 1.0) : 0;
    return std::hypot(w.x - s * v.x, w.y - s * v.y);
}

std::vector<TDxfCurveEdge> FitBiarcs(const TDxfCurve& curve, const std::vector<double>& breaks,
                                     double tolerance) {
    TFitter fitter(curve, tolerance);
    // Repeated breaks, such as multiple knots, are skipped so no empty piece is fitted. Fewer than
    // two breaks give no edges.
    for (size_t i = 1; i < breaks.size(); ++i)
        if (breaks[i] != breaks[i - 1]) fitter.Piece(breaks[i - 1], breaks[i], 0);
    return std::move(fitter.Edges);
}

TDPoint TDxfEllipse::Point(double t) const {
    const double c = std::cos(t), s = std::sin(t);
    return TDPoint(Center.x + c * U.x + s * V.x, Center.y + c * U.y + s * V.y);
}

TDPoint TDxfEllipse::Derivative(double t) const {
    const double c = std::cos(t), s = std::sin(t);
    return TDPoint(-s * U.x + c * V.x, -s * U.y + c * V.y);
}

std::vector<TDxfCurveEdge> EllipseEdges(const TDxfEllipse& ellipse, double t0, double t1,
                                        double tolerance) {
    constexpr double kPiece = std::numbers::pi / 4;
    constexpr double kMaxPieces = 64; // callers pass at most a turn: this is a guard
    if (!std::isfinite(t1 - t0)) return {};
    // Pieces are at most an eighth of a turn each: a half turn gives ceil(4 - 1e-9) = 4. The 1e-9
    // keeps rounding noise from adding a piece to an exact multiple. A zero sweep still makes one
    // piece, which FitBiarcs skips because its breaks are equal.
    const int pieces = int(std::clamp(std::ceil(std::fabs(t1 - t0) / kPiece - 1e-9), 1.0, kMaxPieces));
    std::vector<double> breaks;
    for (int i = 0; i <= pieces; ++i)
        breaks.push_back(i == pieces ? t1 : t0 + (t1 - t0) * i / pieces);
    // The closures capture the ellipse by reference, which holds because FitBiarcs finishes before
    // this function returns.
    const TDxfCurve curve{[&](double t) { return ellipse.Point(t); },
                          [&](double t) { return ellipse.Derivative(t); }};
    return FitBiarcs(curve, breaks, tolerance);
}

bool TDxfSpline::Init(int degree, std::vector<double> knots, const std::vector<TDPoint>& points,
                      std::vector<double> weights) {
    const size_t n = points.size();
    if (degree < 1 || degree > kDxfMaxSplineDegree || n < size_t(degree) + 1) return false;
    const size_t p = size_t(degree);
    // The range check knots[p] < knots[n] rejects knot vectors with an empty parameter range. It
    // is reached only after the size check.
    bool usable = knots.size() == n + p + 1 && knots[p] < knots[n];
    for (size_t i = 0; usable && i < knots.size(); ++i)
        usable = std::isfinite(knots[i]) && (i == 0 || knots[i] >= knots[i - 1]);
    if (!usable) {
        // These are clamped uniform knots: for example, n = 5 and p = 3 give 0 0 0 0 1 2 2 2 2.
        knots.assign(n + p + 1, 0);
        for (size_t i = 0; i < knots.size(); ++i)
            knots[i] = double(std::clamp(i, p, n) - p);
    }
    bool weighted = weights.size() == n;
    for (size_t i = 0; weighted && i < n; ++i)
        weighted = weights[i] > 0 && std::isfinite(weights[i]);
    if (!weighted) weights.assign(n, 1);
    FDegree = degree;
    FKnots = std::move(knots);
    FPoints.clear();
    for (size_t i = 0; i < n; ++i)
        FPoints.push_back({points[i].x * weights[i], points[i].y * weights[i], weights[i]});
    FDerivative.clear();
    // The homogeneous derivative has n - 1 control points, each p/span times the difference of
    // consecutive points. A zero span from repeated knots gives a zero point instead of dividing
    // by zero.
    for (size_t i = 0; i + 1 < n; ++i) {
        const double span = FKnots[i + p + 1] - FKnots[i + 1];
        const double k = span > 0 ? double(p) / span : 0;
        FDerivative.push_back({k * (FPoints[i + 1].x - FPoints[i].x),
                               k * (FPoints[i + 1].y - FPoints[i].y),
                               k * (FPoints[i + 1].w - FPoints[i].w)});
    }
    return true;
}

TDxfSpline::THomogeneous TDxfSpline::DeBoor(int degree, const std::vector<double>& knots,
                                            const std::vector<THomogeneous>& points, double t) {
    const size_t p = size_t(degree), n = points.size();
    // The span k with knots[k] <= t < knots[k + 1], within [p, n - 1].
    size_t k = size_t(std::upper_bound(knots.begin() + long(p), knots.begin() + long(n), t) -
                      knots.begin());
    // Clamping puts a t outside the range into the first or last span, extrapolating that span's
    // polynomial. It also makes t = knots[n] use the last span rather than an empty one.
    k = std::clamp(k, p + 1, n) - 1;
    std::vector<THomogeneous> d(points.begin() + long(k - p), points.begin() + long(k + 1));
    for (size_t r = 1; r <= p; ++r)
        for (size_t j = p; j >= r; --j) {
            const double left = knots[j + k - p], right = knots[j + 1 + k - r];
            // A zero-width knot interval gives a = 0 instead of dividing by zero.
            const double a = right > left ? (t - left) / (right - left) : 0;
            d[j] = {(1 - a) * d[j - 1].x + a * d[j].x, (1 - a) * d[j - 1].y + a * d[j].y,
                    (1 - a) * d[j - 1].w + a * d[j].w};
        }
    return d[p];
}

TDPoint TDxfSpline::Point(double t) const {
    const THomogeneous a = DeBoor(FDegree, FKnots, FPoints, t);
    return TDPoint(a.x / a.w, a.y / a.w);
}

TDPoint TDxfSpline::Derivative(double t) const {
    const THomogeneous a = DeBoor(FDegree, FKnots, FPoints, t);
    // The derivative's knot vector drops the first and last knot, matching its lower degree and
    // its one fewer control point.
    const std::vector<double> inner(FKnots.begin() + 1, FKnots.end() - 1);
    const THomogeneous d = DeBoor(FDegree - 1, inner, FDerivative, t);
    // (A / w)' = (A' - w' A / w) / w
    return TDPoint((d.x - d.w * a.x / a.w) / a.w, (d.y - d.w * a.y / a.w) / a.w);
}

std::vector<double> TDxfSpline::Breaks() const {
    const size_t p = size_t(FDegree), n = FPoints.size();
    std::vector<double> breaks;
    // Only knots p through n span the curve. With 0 0 0 0 1 2 2 2 2, p = 3 and n = 5, the breaks
    // are 0 1 2.
    for (size_t i = p; i <= n; ++i)
        if (breaks.empty() || FKnots[i] > breaks.back()) breaks.push_back(FKnots[i]);
    return breaks;
}

std::vector<TDxfCurveEdge> SplineEdges(const TDxfSpline& spline, double tolerance) {
    const TDxfCurve curve{[&](double t) { return spline.Point(t); },
                          [&](double t) { return spline.Derivative(t); }};
    return FitBiarcs(curve, spline.Breaks(), tolerance);
}

namespace {

// The p + 1 basis functions of degree p that may be non-zero at t in the
// span k (knots[k] <= t < knots[k + 1]), N(k - p) to N(k), by the triangle of
// Cox and de Boor.
std::vector<double> BasisAt(const std::vector<double>& knots, size_t k, size_t p, double t) {
    std::vector<double> n(p + 1), left(p + 1), right(p + 1);
    n[0] = 1;
    for (size_t j = 1; j <= p; ++j) {
        left[j] = t - knots[k + 1 - j];
        right[j] = knots[k + j] - t;
        double saved = 0;
        // After pass j, n[0..j] hold the degree-j functions, and `saved` carries each function's
        // share into the next one up.
        for (size_t r = 0; r < j; ++r) {
            const double term = n[r] / (right[r + 1] + left[j - r]);
            n[r] = saved + right[r + 1] * term;
            saved = left[j - r] * term;
        }
        n[j] = saved;
    }
    return n;
}

// Rows Sub x[i - 1] + Diag x[i] + Super x[i + 1] = Rhs, solved for both
// coordinates at once (Thomas's elimination: the systems here are banded
// B-spline collocations, which need no pivoting).
class TTridiagonal {
public:
    void Row(double sub, double diag, double super, const TDPoint& rhs) {
        FRows.push_back({sub, diag, super, rhs});
    }
    // False when a pivot vanishes or a result is not finite.
    bool Solve(std::vector<TDPoint>& x) const {
        const size_t n = FRows.size();
        std::vector<double> super(n);
        std::vector<TDPoint> rhs(n);
        for (size_t i = 0; i < n; ++i) {
            const TRow& row = FRows[i];
            // The forward sweep eliminates the sub-diagonal with the row above and divides by the
            // pivot, leaving each diagonal at 1.
            const double pivot = i == 0 ? row.Diag : row.Diag - row.Sub * super[i - 1];
            if (!(std::fabs(pivot) > 0)) return false;
            super[i] = row.Super / pivot;
            rhs[i] = Scaled(i == 0 ? row.Rhs : Add(row.Rhs, rhs[i - 1], -row.Sub), 1 / pivot);
        }
        x.assign(n, TDPoint());
        // Back substitution runs from the last row up.
        for (size_t i = n; i-- > 0;) {
            x[i] = i + 1 < n ? Add(rhs[i], x[i + 1], -super[i]) : rhs[i];
            if (!std::isfinite(x[i].x) || !std::isfinite(x[i].y)) return false;
        }
        return true;
    }

private:
    struct TRow {
        double Sub, Diag, Super;
        TDPoint Rhs;
    };
    std::vector<TRow> FRows;
};

// The derivative by the normalised chord parameter along a given direction:
// none when no usable direction is given.
std::optional<TDPoint> EndDerivative(const std::optional<TDPoint>& direction, double length) {
    if (!direction) return std::nullopt;
    const double d = std::hypot(direction->x, direction->y);
    if (!(d > 0) || !std::isfinite(d)) return std::nullopt;
    // The direction is scaled to the total chord length: (0, 5) with length 10 becomes (0, 10).
    return TDPoint(direction->x / d * length, direction->y / d * length);
}

} // namespace

// Control points P0 .. P(n + 2) for fit points F0 .. Fn: P0 = F0 and
// P(n + 2) = Fn; the curve meets each inner point at its knot, where three
// basis functions are non-zero; the rows next to the ends hold the end
// conditions on the first derivative 3 (P1 - P0) / knot 4 (and its mirror)
// or on the second, whose control point is proportional to
// (P2 - P1) / knot 5 - (P1 - P0) / knot 4.
bool FitPointSpline(const std::vector<TDPoint>& fit, const std::optional<TDPoint>& start,
                    const std::optional<TDPoint>& end, TDxfSpline& spline) {
    std::vector<TDPoint> points;
    for (const TDPoint& p : fit)
        if (points.empty() || !p.IsEqual(points.back())) points.push_back(p);
    if (points.size() < 2) return false;
    const size_t n = points.size() - 1;
    std::vector<double> t{0};
    // These are cumulative chord lengths: (0,0), (3,4), (3,10) give 0, 5, 11.
    for (size_t i = 1; i <= n; ++i)
        t.push_back(t.back() +
                    std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
    const double length = t.back();
    if (!(length > 0) || !std::isfinite(length)) return false;
    constexpr size_t kCubic = 3;
    // The clamped cubic knots are four zeros, each inner point's normalised parameter and four
    // ones; the example above gives 0 0 0 0 5/11 1 1 1 1. That is n + 7 knots for n + 3 control
    // points, as Init requires.
    std::vector<double> knots(kCubic + 1, 0.0);
    for (size_t i = 1; i < n; ++i)
        knots.push_back(t[i] / length);
    knots.insert(knots.end(), kCubic + 1, 1.0);
    TTridiagonal system;
    system.Row(0, 1, 0, points[0]);
    const double a = knots[4], b = knots[5];
    if (const std::optional<TDPoint> d = EndDerivative(start, length))
        system.Row(-1, 1, 0, Scaled(*d, a / 3));
    else
        system.Row(1 / a, -1 / a - 1 / b, 1 / b, TDPoint());
    for (size_t i = 1; i < n; ++i) {
        // Inner fit point i is matched at its knot in span i + 3, where only P(i), P(i+1) and
        // P(i+2) have non-zero basis values.
        const std::vector<double> basis = BasisAt(knots, i + kCubic, kCubic, knots[i + kCubic]);
        system.Row(basis[0], basis[1], basis[2], points[i]);
    }
    // c and e mirror a and b, measured back from the end of the range at 1.
    const double c = 1 - knots[n + 2], e = 1 - knots[n + 1];
    if (const std::optional<TDPoint> d = EndDerivative(end, length))
        system.Row(0, -1, 1, Scaled(*d, c / 3));
    else
        system.Row(1 / e, -1 / e - 1 / c, 1 / c, TDPoint());
    system.Row(0, 1, 0, points[n]);
    std::vector<TDPoint> control;
    // Leaving the weights empty makes Init set every weight to 1.
    return system.Solve(control) && spline.Init(int(kCubic), std::move(knots), control, {});
}

namespace {

// The curve a spline's data make, when they make one.
bool SplineDataCurve(const TDxfSplineData& data, TDxfSpline& spline) {
    // Control points are tried first. Fit points are used only when there are fewer than two
    // control points, since two or more are drawn as lines instead.
    if (spline.Init(data.Degree, data.Knots, data.Control, data.Weights)) return true;
    return data.Control.size() < 2 &&
           FitPointSpline(data.Fit, data.StartDirection, data.EndDirection, spline);
}

// The points joined by lines where the data make no curve.
const std::vector<TDPoint>& SplineDataPolygon(const TDxfSplineData& data) {
    return data.Control.size() >= 2 ? data.Control : data.Fit;
}

} // namespace

bool SplineDataEdges(const TDxfSplineData& data, double tolerance, TDPoint& start,
                     std::vector<TDxfCurveEdge>& edges) {
    edges.clear();
    TDxfSpline spline;
    if (SplineDataCurve(data, spline)) {
        edges = SplineEdges(spline, tolerance);
        start = spline.Point(spline.Breaks().front());
        // A curve whose fit gives no edges, such as one that stays on a single point, reports
        // nothing to draw.
        return !edges.empty();
    }
    const std::vector<TDPoint>& polygon = SplineDataPolygon(data);
    for (size_t i = 1; i < polygon.size(); ++i)
        if (!polygon[i].IsEqual(edges.empty() ? polygon[0] : edges.back().End))
            edges.push_back({polygon[i], 0});
    // With an empty polygon, start is left as passed.
    if (!polygon.empty()) start = polygon[0];
    return !edges.empty();
}

bool SplineDataEnds(const TDxfSplineData& data, TDPoint& start, TDPoint& end) {
    TDxfSpline spline;
    if (SplineDataCurve(data, spline)) {
        const std::vector<double> breaks = spline.Breaks();
        start = spline.Point(breaks.front());
        end = spline.Point(breaks.back());
        return true;
    }
    const std::vector<TDPoint>& polygon = SplineDataPolygon(data);
    const auto apart = [&](const TDPoint& p) { return !p.IsEqual(polygon.front()); };
    // An empty polygon, or one whose points all equal the first, draws nothing.
    if (std::none_of(polygon.begin(), polygon.end(), apart)) return false;
    start = polygon.front();
    end = polygon.back();
    return true;
}

void ReverseSplineData(TDxfSplineData& data) {
    std::reverse(data.Control.begin(), data.Control.end());
    std::reverse(data.Weights.begin(), data.Weights.end());
    std::reverse(data.Fit.begin(), data.Fit.end());
    if (!data.Knots.empty()) {
        // The knots are mirrored within their range, with each k becoming front + back - k: 0 0 1
        // 3 3 becomes 0 0 2 3 3.
        const double ends = data.Knots.front() + data.Knots.back();
        std::reverse(data.Knots.begin(), data.Knots.end());
        for (double& k : data.Knots)
            k = ends - k;
    }
    // Because travel is reversed, the new start direction is the old end direction turned round,
    // and the new end direction is the old start direction turned round.
    std::swap(data.StartDirection, data.EndDirection);
    for (std::optional<TDPoint>* d : {&data.StartDirection, &data.EndDirection})
        if (*d) **d = TDPoint(-(*d)->x, -(*d)->y);
}
