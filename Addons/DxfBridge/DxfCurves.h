#pragma once
// The curves a CAD program draws that a contour has no command for (ellipses
// and elliptical arcs, circular arcs under unequal scales, splines) as chains
// of circular arcs. Each piece of the curve gets a biarc, two arcs meeting
// with one tangent, through its end points and end tangents; a piece whose
// biarc strays from the curve by more than the tolerance (sampled along the
// curve) is halved, down to a fixed depth, so a hostile drawing cannot make
// the fit run away.

#include "TmLib/Geomet.h"

#include <functional>
#include <numbers>
#include <optional>
#include <vector>

// How far the arcs may stray from the true curve, in drawing units, unless
// the import is given another tolerance.
inline constexpr double kDxfCurveTolerance = 1e-3;
// Halvings of one piece at most (2^10 pieces): past that the last biarc, or a
// line where none fits, is taken as it is.
inline constexpr int kDxfMaxCurveDepth = 10;
// Points of the curve inside one piece at which the biarc's distance is measured.
inline constexpr int kDxfCurveSamples = 16;
// The largest sweep of one arc of a biarc (a quarter circle): a biarc that
// needs more turns round a loop the piece does not have.
inline constexpr double kDxfMaxBiarcSweep = std::numbers::pi / 2;

// A curve by its parameter: the point and its derivative.
struct TDxfCurve {
    std::function<TDPoint(double)> Point;
    std::function<TDPoint(double)> Derivative;
};

// One edge of a contour: to End, straight when Convexity is 0.
struct TDxfCurveEdge {
    TDPoint End;
    double Convexity = 0;
};

// The edges from Point(breaks.front()) to Point(breaks.back()), the curve
// being fitted piece by piece between consecutive breaks (ascending or
// descending parameters; a break where the curve is not smooth, such as a
// spline's knot of full multiplicity, keeps the fit from straddling it).
std::vector<TDxfCurveEdge> FitBiarcs(const TDxfCurve& curve, const std::vector<double>& breaks,
                                     double tolerance);

// The ellipse Center + cos t U + sin t V (U and V need not be perpendicular:
// any affine image of a circle or ellipse is one).
struct TDxfEllipse {
    TDPoint Center, U, V;
    TDPoint Point(double t) const;
    TDPoint Derivative(double t) const;
};

// The arc of the ellipse from t0 to t1 (either direction), fitted in pieces
// of at most an eighth of a turn.
std::vector<TDxfCurveEdge> EllipseEdges(const TDxfEllipse& ellipse, double t0, double t1,
                                        double tolerance);

// The distance of p from the edge that runs from `from` to edge.End.
double EdgeDistance(const TDPoint& p, const TDPoint& from, const TDxfCurveEdge& edge);

// The highest spline degree drawn (a CAD program writes up to 11); a spline
// of a higher degree is drawn through its control points by lines.
inline constexpr int kDxfMaxSplineDegree = 11;

// A NURBS curve of degree p: n control points with weights, n + p + 1
// non-decreasing knots, parameters from knot p to knot n. Evaluated by de
// Boor's algorithm in homogeneous coordinates; the derivative from the
// derivative's control points.
class TDxfSpline {
public:
    // False when the data make no curve (fewer than p + 1 points, a degree out
    // of range). Knots in another number than n + p + 1, or decreasing, or
    // not finite, are replaced by clamped uniform ones; weights not one per
    // point, or not all positive, by 1.
    bool Init(int degree, std::vector<double> knots, const std::vector<TDPoint>& points,
              std::vector<double> weights);
    TDPoint Point(double t) const;
    TDPoint Derivative(double t) const;
    // The distinct knots of the parameter range: the curve is a polynomial
    // (or rational) piece between two of them.
    std::vector<double> Breaks() const;

private:
    struct THomogeneous {
        double x = 0, y = 0, w = 0;
    };
    static THomogeneous DeBoor(int degree, const std::vector<double>& knots,
                               const std::vector<THomogeneous>& points, double t);

    int FDegree = 0;
    std::vector<double> FKnots;
    std::vector<THomogeneous> FPoints, FDerivative;
};

std::vector<TDxfCurveEdge> SplineEdges(const TDxfSpline& spline, double tolerance);

// A spline as a drawing gives it: control points with their knots and
// weights, or fit points alone with the directions at their ends.
struct TDxfSplineData {
    int Degree = 3;
    std::vector<double> Knots, Weights;
    std::vector<TDPoint> Control, Fit;
    std::optional<TDPoint> StartDirection, EndDirection;
};

// The curve CAD programs draw for a spline given by fit points alone: the
// cubic B-spline through them (that is the C2 cubic spline) in chord-length
// parameters normalised to [0, 1], whose interior knots are the parameters of
// the inner points under a clamped knot vector. At an end with a direction
// the derivative is that direction as long as the whole chord polygon; at an
// end without one the second derivative is zero. Consecutive equal points
// count once. False with fewer than two distinct points, or when the points
// are too far from finite to solve for.
bool FitPointSpline(const std::vector<TDPoint>& fit, const std::optional<TDPoint>& start,
                    const std::optional<TDPoint>& end, TDxfSpline& spline);

// What a CAD program draws for it: the NURBS curve when the control points
// make one, else lines through two or more control points, else the curve
// through the fit points, else lines through them. False when there is
// nothing to draw.
bool SplineDataEdges(const TDxfSplineData& data, double tolerance, TDPoint& start,
                     std::vector<TDxfCurveEdge>& edges);
// Where that drawing starts and ends; false when there is nothing to draw.
bool SplineDataEnds(const TDxfSplineData& data, TDPoint& start, TDPoint& end);
// The same curve run the other way: points, weights and knots reversed (the
// knots mirrored within their range), the end directions swapped and turned.
void ReverseSplineData(TDxfSplineData& data);
