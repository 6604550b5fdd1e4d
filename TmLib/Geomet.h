#pragma once
// Planar primitives under every shape the add-ons handle: points, rectangles,
// segments and circular arcs in the host's map units (right-handed, y up,
// angles in radians from +x towards +y).
//
// An arc is stored by convexity: an edge from P1 to P2 with convexity C sweeps
// the signed angle delta with C = tan(delta / 4); C > 0 runs counter-clockwise,
// |C| = 1 is a half circle, |C| <= kLineConvexity is a straight segment. The
// host's arc parameter and the DXF bulge are the same number.
//
// Intermediate arithmetic runs in long double and is stored as double.

#include "Platform/Exceptions.h"

#include <cmath>
#include <memory>
#include <vector>

// Relative tolerance of contour operations.
inline constexpr double kMinZone = 1e-9;
// Absolute tolerance of the current contour operation: whoever starts a run of
// contour algorithms sets it to kMinZone times the smallest bounding-box side of
// its operands. Module-wide and unguarded: contour operations run one at a time.
extern double dMinZone;

// A convexity at or below this magnitude is a straight edge.
inline constexpr double kLineConvexity = 1e-15;

#ifndef M_PI
#define M_PI 3.14159265358979323846
#endif
#ifndef M_PI_2
#define M_PI_2 1.57079632679489661923
#endif
#ifndef M_PI_4
#define M_PI_4 0.78539816339744830962
#endif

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

// Centre and signed sweep of the arc P1-P2 with convexity C. False for a
// straight edge (|C| <= kLineConvexity) or P1 = P2.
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
// with dMinZone of slack along the circle. delta = 0 raises.
bool ArcContainsPoint(const TDPoint& center, const TDPoint& p1, const TDPoint& test, double delta);

bool DSegmentContaintPoint(const TDLine& segment, const TDPoint& p, double eps);
bool DArcContaintPoint(const TDArc& arc, const TDPoint& p, double eps);

void NormalizeLineY(TDPoint& p1, TDPoint& p2);
// x where the horizontal line through p meets the segment p1-p2.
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
