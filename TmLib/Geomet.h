#pragma once
// Planar primitives under every shape the add-ons handle: points, rectangles,
// segments and circular arcs in the host's map units (right-handed, y up,
// angles in radians from +x towards +y).
//
// An arc is stored by convexity: an edge from P1 to P2 with convexity C sweeps
// the signed angle delta with C = tan(delta / 4); C > 0 runs counter-clockwise,
// |C| = 1 is a half circle, |C| < kStraightConvexity is a straight segment.
// The host's arc parameter and the DXF bulge are the same number.
//
// A nearly straight arc has its centre about chord / (4 |C|) away: at
// |C| = 1e-8 a centre stored as a double is off by more than the tolerance of
// the operation. So sweeps, lengths, crossings and distances of arcs come
// from the convexity and the chord (TArcFrame), never from a stored centre.
//
// Intermediate arithmetic runs in long double and is stored as double.

#include "Platform/Exceptions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <vector>

// Relative tolerance of contour operations.
inline constexpr double kMinZone = 1e-9;
// Absolute tolerance of the current contour operation: whoever starts a run of
// contour algorithms sets it to kMinZone times the smallest bounding-box side of
// its operands. Module-wide and unguarded: contour operations run one at a time.
extern double dMinZone;

// Below this |convexity| an edge is a straight segment, everywhere: in a
// contour, in the contour algorithms and in the host's geometry. Safe because
// the sagitta of an arc is |C| times its half chord, so such an arc strays from
// its chord by less than kMinZone times its own half length: less than the
// relative tolerance every contour operation grants, which is why the contour
// algorithms have always taken these arcs for segments.
inline constexpr double kStraightConvexity = kMinZone;

// What a coordinate can resolve: a tolerance never falls below this many units
// in the last place of the largest coordinate involved. Twice the machine
// epsilon of a magnitude is two to four of its units in the last place.
inline constexpr double kResolutionEpsilons = 2;
inline double ResolutionOf(double magnitude) {
    return kResolutionEpsilons * DBL_EPSILON * std::fabs(magnitude);
}
// The zone of an operation on these points: dMinZone, but never below what
// their coordinates resolve (at 6e6 one unit in the last place is 9e-10).

struct TDPointBase {
    double x = 0;
    double y = 0;
};

struct TDPoint : TDPointBase {
    TDPoint() = default;
    constexpr TDPoint(double ax, double ay) : TDPointBase{ax, ay} {}
    constexpr TDPoint(const TDPointBase& p) : TDPointBase(p) {}

    void Assign(double ax, double ay) {
        x = ax;
        y = ay;
    }
    void Offset(double dx, double dy) {
        x += dx;
        y += dy;
    }
    // Exact equality of both coordinates.
    bool IsEqual(const TDPointBase& p) const { return x == p.x && y == p.y; }
    double DistanceFrom(const TDPointBase& p) const;
    // |dx| <= delta and |dy| <= delta: a square, not a circle.
    bool CloselyTo(const TDPointBase& p, double delta) const;
};

// The zone of an operation on these points: the given zone (dMinZone by
// default), but never below what their coordinates resolve (at 6e6 one unit
// in the last place is 9e-10, against a default zone of 1e-9).
// Inline: the point test asks it for every edge it crosses.
inline double ZoneFor(std::initializer_list<TDPointBase> points, double zone) {
    double m = 0;
    for (const TDPointBase& p : points)
        m = std::max(m, std::max(std::fabs(p.x), std::fabs(p.y)));
    return std::max(zone, ResolutionOf(m));
}
inline double ZoneFor(std::initializer_list<TDPointBase> points) {
    return ZoneFor(points, dMinZone);
}

struct TDLine {
    TDPoint P1;
    TDPoint P2;
    bool IsSingular() const { return P1.IsEqual(P2); }
};

struct TDArcBase : TDLine {
    double C = 0; // convexity
};

struct TDArc : TDArcBase {
    bool IsLine() const;
    bool IsArc() const { return !IsLine(); }
    bool IsEqual(const TDArc& a) const { return P1.IsEqual(a.P1) && P2.IsEqual(a.P2) && C == a.C; }
    // A singular edge holds only its own point; a segment measures the deviation
    // along its minor axis, an arc radially; both accept up to eps.
    bool Contains(const TDPoint& p, double eps) const;
};

struct TDEdge {
    TDPoint P1;
    TDPoint P2;
    double C = 0;
};

TDEdge DEdge(const TDPoint& p1, const TDPoint& p2, double c);
TDEdge DEdgeReverse(const TDEdge& e); // (P2, P1, -C)

struct TDRect {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;

    void AssignPoints(const TDPoint& a, const TDPoint& b); // normalised
    void Expand(const TDPoint& p);
    bool Contains(const TDPoint& p) const; // closed
    TDPoint Center() const;
    void Inflate(double dx, double dy);
    void Normalized();
    void Clear() { x1 = y1 = x2 = y2 = 0; }
    double DX() const { return x2 - x1; }
    double DY() const { return y2 - y1; }
};

TDPoint DPoint(double x, double y);
TDRect DRect(double x1, double y1, double x2, double y2);
TDPoint DPointAdd(const TDPoint& a, const TDPoint& b);
TDPoint DPointSub(const TDPoint& a, const TDPoint& b);
TDPoint DPointMult(const TDPoint& p, double m);
double DPointScalar(const TDPoint& a, const TDPoint& b);
double DPointModul(const TDPoint& p);
TDPoint DPointNorm(const TDPoint& p);

void DRectExpandByRect(TDRect& r, const TDRect& by);
void DRectUnionWith(TDRect& r, const TDRect& with);
bool DRectIntersectedWith(const TDRect& a, const TDRect& b); // touching counts
bool DRectContainsRect(const TDRect& outer, const TDRect& inner);
bool DRectIsEqual(const TDRect& a, const TDRect& b);

// The zone an operation on contours with these bounds sets into dMinZone:
// kMinZone times the smallest side of the boxes, but never below what the
// largest coordinate of the boxes resolves.
double MinZoneOfBounds(std::initializer_list<TDRect> bounds);

// A local Cartesian frame: by points (origin at Center, x axis towards
// EndPoint) or by angle (x axis at AngleValue). The y axis is 90 degrees
// counter-clockwise from x, so the frame keeps orientation.
class TCoordSys {
public:
    void InitPoints(const TDPoint& center, const TDPoint& end); // coincident points raise
    void InitAngle(const TDPoint& center, double angle);
    TDPoint ToLocal(const TDPoint& p) const;
    TDPoint ToGlobal(const TDPoint& p) const;
    void MakeGlobal(TDPoint& p) const { p = ToGlobal(p); }

    bool FInitByPoints = false;
    double FDX = 0, FDY = 0, FHypot = 0;
    TDPointBase Center;
    TDPointBase EndPoint;
    double AngleValue = 0;
    bool AngleCalculated = false;
    double AngleSin = 0, AngleCos = 1;
};

// Direction from a to b in [0, 2 pi); 0 for equal points.
double GetAngle(const TDPoint& a, const TDPoint& b);

// An arc seen from the middle of its chord: local x runs along the chord
// towards P2, local y 90 degrees to its left, so P1 is (-a, 0) and P2 (a, 0)
// with a the half chord, and the arc's middle is (0, -a C). Every quantity is
// computed from a and C, which stay exact however flat the arc; the frame's
// origin and axes are kept in long double, so local coordinates are exact to
// the last bit of the global ones even at survey offsets.
//
// The parameter psi of a point is its angle seen from the centre, measured
// from the arc's middle and positive towards P2: the arc runs from -|sweep|/2
// at P1 to +|sweep|/2 at P2.
class TArcFrame {
public:
    // False for a straight edge (|c| < kStraightConvexity) or p1 = p2.
    bool Init(const TDPoint& p1, const TDPoint& p2, double c);

    TDPoint ToLocal(const TDPoint& p) const;
    TDPoint ToGlobal(const TDPoint& q) const;
    // A direction (a vector without origin) into the local frame and back.
    TDPoint DirToLocal(const TDPoint& v) const;
    TDPoint DirToGlobal(const TDPoint& v) const;

    double HalfChord() const { return double(FA); }
    double Convexity() const { return FC; }
    double Sweep() const;  // 4 atan C, signed
    double Radius() const; // a (1 + C^2) / (2 |C|)
    double Length() const; // |sweep| times radius, without forming either
    // The centre in global coordinates: as precise as a point that far away
    // can be stored, so only for drawing and bounds, not for tolerance tests.
    TDPoint Center() const;
    // Direction of P1 seen from the centre, in [0, 2 pi).
    double StartAngle() const;

    // Signed distance of a local point from the circle, positive outside.
    double RadialOffset(const TDPoint& q) const;
    // The parameter of a local point (its direction from the centre).
    double ParamOf(const TDPoint& q) const;
    // Whether a local point's direction lies in the arc's range, with tol of
    // slack measured along the circle.
    bool InSweep(const TDPoint& q, double tol) const;
    // The local point of the circle at parameter psi.
    TDPoint LocalPointAt(double psi) const;
    // Parameters t (ascending) where the local line q0 + t v, v a unit vector,
    // meets the circle; 0, 1 (tangent) or 2 of them.
    int CrossLine(const TDPoint& q0, const TDPoint& v, double t[2]) const;
    // The parameter of the foot of the perpendicular from the centre to the
    // local line q0 + t v: where a line that misses or touches the circle
    // comes nearest to it.
    double NearestOnLine(const TDPoint& q0, const TDPoint& v) const;
    // Unit tangents (global) in the direction of travel at P1 and at P2.
    TDPoint StartTangent() const;
    TDPoint EndTangent() const;
    // The convexity of the piece of this arc's circle from parameter psi1 to
    // psi2 (psi1 < psi2), in this arc's direction.
    double SubConvexity(double psi1, double psi2) const;

private:
    long double FMx = 0, FMy = 0; // chord middle
    long double FUx = 1, FUy = 0; // unit chord direction
    long double FA = 0;           // half chord
    double FC = 0;
};

// Centre, radius, start angle and signed sweep of an edge P1-P2 with
// convexity C, computed from the chord and the convexity. The one place that
// turns a convexity into a circle; host code that draws or bounds arcs uses it.
struct TArcGeometry {
    TDPoint Center;
    double Radius = 0;
    double StartAngle = 0; // direction of P1 seen from the centre, [0, 2 pi)
    double Sweep = 0;      // signed, counter-clockwise positive; C = tan(Sweep / 4)
};
// False for a straight edge (|c| < kStraightConvexity) or p1 = p2.
bool GetArcGeometry(const TDPoint& p1, const TDPoint& p2, double c, TArcGeometry& arc);

// Centre and signed sweep of the arc P1-P2 with convexity C. False for a
// straight edge (|C| < kStraightConvexity) or P1 = P2.
bool GetCenter2(const TDPoint& p1, const TDPoint& p2, double c, double& delta, TDPoint& center);
// Circle through A, B, C; delta is the signed sweep from A through B to C.
// False when the points are collinear.
bool GetCenter(const TDPoint& a, const TDPoint& b, const TDPoint& c, TDPoint& center,
               double& delta);
// Convexity of the arc from p1 to p2 around center, in the given direction.
double GetConvexity2(const TDPoint& p1, const TDPoint& center, const TDPoint& p2, bool clockwise);
// Convexity of the arc A-B-C: true with 0 when two points are equal; false
// (convexity untouched) when the three are collinear.
bool GetConvexity(const TDPoint& a, const TDPoint& b, const TDPoint& c, double& convexity);
// The point half-way along the arc from p1 to p2 around center.
TDPoint GetArcPoint2(const TDPoint& p1, const TDPoint& center, const TDPoint& p2, bool clockwise);
// Whether angle (or angle +- 2 pi) lies in the closed range from begin over delta.
bool AngleInRange(double delta, double begin, double angle);
// Whether the direction of test from center lies in the arc from p1 over delta,
// with dMinZone (never below what p1 and test resolve) of slack along the
// circle. delta = 0 raises.
bool ArcContainsPoint(const TDPoint& center, const TDPoint& p1, const TDPoint& test, double delta);

bool DSegmentContaintPoint(const TDLine& segment, const TDPoint& p, double eps);
bool DArcContaintPoint(const TDArc& arc, const TDPoint& p, double eps);

void NormalizeLineY(TDPoint& p1, TDPoint& p2);
// x where the horizontal line through p meets the segment p1-p2. Half-open in
// y (min y <= p.y < max y), so that a ray through a vertex counts it once or
// not at all.
bool GetXDIntersection(TDPoint p1, TDPoint p2, const TDPoint& p, double& x);

class TTDPointList;

// A polyline or polygon of points with the classic crossing-count point test.
class TDPointList {
public:
    TDPointList();
    ~TDPointList();
    TDPointList(const TDPointList&) = delete;
    TDPointList& operator=(const TDPointList&) = delete;

    TDPoint GetPoint(int index) const;
    void SetPoint(int index, const TDPoint& p);
    int GetCount() const;
    int AddPoint(const TDPoint& p);
    void Clear();
    int GetIntersectionCount(const TDPoint& p) const;
    bool ContainsPoint(const TDPoint& p) const; // false unless Closed with >= 3 points

    std::unique_ptr<TTDPointList> List;
    bool Closed = false;
};

// A growable value array of points that doubles its storage when full.
class TDPointArray {
public:
    void Clear(int capacity); // capacity <= 0 frees the storage
    void Add(const TDPoint& p);
    void Add(const TDPointArray& a);
    const TDPoint& GetItem(int index) const; // 0 <= index < Count
    int Count() const { return FCount; }
    void Sort(); // by x, then y

    std::vector<TDPoint> FItems;
    int FCount = 0;
};
