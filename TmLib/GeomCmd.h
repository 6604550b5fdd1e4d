#pragma once
// Algorithms on whole edges and contours, under the tracing add-on's graphs:
// intersection of two edges (segment or arc) in a common tolerance zone,
// splitting an edge at a point, walking a contour as connects, splitting a
// ring that passes a point twice into simple rings, nesting and orientation.
//
// Every tolerance here is the module-wide dMinZone (Geomet), which the caller
// sets before a run, or the constant kMinZone. Failures are exceptions that end
// the user action; nothing here catches or retries.

#include "TmLib/Complex.h"
#include "TmLib/Geomet.h"
#include "TmLib/ILists.h"

// ---- intersection of two edges ----
//
// Each family has three layers: a "My" function that finds 0, 1 or 2 points;
// a checked variant that first refuses end points lying too close
// (TestPointsNearError), then snaps the results onto end points
// (CheckResult3); and the public function that reduces the result to one point,
// preferring a point other than the edges' shared vertex.

void TestPointsNearError(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                         const TDPoint& pt2e);
void CheckResult3(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                  const TDPoint& pt2e, int numRes, TDPoint res[2]);

// Whether p projects strictly between a and b and lies within dMinZone of the
// line; distance receives its distance from the line. a = b raises.
bool GetDistanceToLine(const TDPoint& a, const TDPoint& b, const TDPoint& p, double& distance);
// The proper crossing of two segments that share no end point.
bool IntersectLinesOnePoint(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                            const TDPoint& pt2e, TDPoint& res);

int IntersectLinesMy(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                     const TDPoint& pt2e, TDPoint res[2]);
int IntersectLineWithArcMy(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                           const TDPoint& pt2e, double convexity, TDPoint res[2]);
int IntersectArcsMy(const TDPoint& pt1b, const TDPoint& pt1e, double c1, const TDPoint& pt2b,
                    const TDPoint& pt2e, double c2, TDPoint res[2]);

int IntersectLinesChecked(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                          const TDPoint& pt2e, TDPoint res[2]);
int IntersectLineWithArcChecked(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                                const TDPoint& pt2e, double convexity, TDPoint res[2]);
int IntersectArcsChecked(const TDPoint& pt1b, const TDPoint& pt1e, double c1, const TDPoint& pt2b,
                         const TDPoint& pt2e, double c2, TDPoint res[2]);

bool IntersectLines(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                    const TDPoint& pt2e, TDPoint& res);
bool IntersectLineWithArc(const TDPoint& pt1b, const TDPoint& pt1e, const TDPoint& pt2b,
                          const TDPoint& pt2e, double convexity, TDPoint& res);
bool IntersectArcs(const TDPoint& pt1b, const TDPoint& pt1e, double c1, const TDPoint& pt2b,
                   const TDPoint& pt2e, double c2, TDPoint& res);

// An arc with |convexity| < kMinZone counts as a segment.
bool IntersectConnects(const TGConnectFull& e1, const TGConnectFull& e2, TDPoint& point);

// ---- edges ----

// Splits e at p into e1 (Pt1..p) and e2 (p..Pt2); false when p is within eps
// (both coordinates) of an end.
bool SplitConnectFull(const TGConnectFull& e, const TDPoint& p, double eps, TGConnectFull& e1,
                      TGConnectFull& e2);
double GetLengthConnectFull(const TGConnectFull& e);
TDRect GetBoundsOfConnectFull(const TGConnectFull& e);

// Points that stand for an edge in inside/outside tests. The irregular
// fraction of an arc's sweep keeps them away from other rings' vertices.
inline constexpr double kAnyPointArcFraction = 0.626357899062;
TDPoint GetAnyPointOfArc(const TDPoint& p1, const TDPoint& p2, double c);
TDPoint GetAnyOfConnectFull(const TGConnectFull& e);
TDPoint GetMidstOfEdge(const TEdge& e);

// Walks a contour as connects; edges of no length are passed over.
class TGComplexEnumerater {
public:
    explicit TGComplexEnumerater(const TContour* contour) : aComplex(contour) {}
    bool GetNextConnectFull(TGConnectFull& connect);

    const TContour* aComplex;
    int curCommand = 0;
    bool boolPrevCloseBy = false;
    TDPoint ptFirst;
    TDPoint ptLast;
};

TDPoint ConvertFromTM2PointToTDPoint(const TM2Point& p);
TM2Point ConvertFromTDPointToTM2Point(const TDPoint& p);

// ---- rings ----

bool IsComplexCommandCloseBy(const TContourCommand& command);
bool IsComplexCommandSomeTo(const TContourCommand& command);
bool IsContourClosed(const TContour& contour); // false for an empty contour

// Splits a contour into simple rings (and open parts) appended to list.
void SplitContourToShapes(const TContour& contour, TContourList& list);
// One new contour per part; a part that begins after a closing command gets a
// MoveTo to the start point of the part before it.
void SplitComplexToShapes1(const TContour& contour, TContourList& list);
// Splits a ring that passes a point twice into simple rings.
void SplitComplexToShapes2(const TContour& part, TContourList& list);
// Finds the first command whose point repeats an earlier one and cuts the
// loop between the two visits out of r; false when no point repeats.
bool SplitComplexToTwo(const TContour& r, TContour& rest, TContour& loop);
void MovePartComplex(const TContour& r, int j, int i, TContour& rest, TContour& loop);
TContourCommand MakeCloseByCommand(const TContourCommand& command);
void MakeMoveToFirstInComplex(TContour& contour);
bool IsComplexPolygonal(const TContour& r);
// The middle of the first edge; raises for a contour without one.
TDPoint ComplexEdgePoint(const TContour& contour);
// Appends, per shape, how many other shapes hold its test point (inside or on
// the border).
void GetShapesNesting(const TContourList& shapes, TLongintList& nesting);
bool IsComplexClockwise(const TContour& r);
