#pragma once
// TContour: the geometry of one map shape as drawing commands, the form every
// add-on computes on (host contours are converted into it first). Commands form
// parts: a part begins with ctMoveTo, goes on with ctLineTo/ctArcTo and is a
// closed ring when it ends with a closing command, whose edge runs back to the
// part's start. A LineTo/ArcTo right after a closing command starts its edge at
// the start of the part just closed.
//
// Arc commands keep their centre, sweep and radius beside the convexity; the
// contour recomputes them whenever an edge end moves (postponed inside
// BeginUpdate..EndUpdate). An arc whose centre cannot be computed (zero
// convexity, equal ends) silently becomes straight.
//
// Packed form: a contour may hold one block instead of its arrays; the first
// access unpacks it for good. Little-endian:
//
//   | field          | size     | meaning                                           |
//   |----------------|----------|---------------------------------------------------|
//   | points size    | int32    | bytes of the point array that follows             |
//   | points         | 16 each  | x, y doubles, in the order the commands use them  |
//   | commands size  | int32    | bytes of the command stream that follows          |
//   | command stream | variable | groups: type byte; types 0..2 a count byte N (a   |
//   |                |          | run of N commands), ctArcTo then N convexity      |
//   |                |          | doubles; ctCloseByArc one convexity double;       |
//   |                |          | ctCloseByLine nothing more                        |
//
// MoveTo, LineTo and ArcTo each take the next point of the array.

#include "TmLib/Geomet.h"

#include "Sdk/M2Interfaces.h"
#include "Sdk/M2Records.h"
#include "Platform/Exceptions.h"

#include <cstdint>
#include <memory>
#include <vector>

enum TCommandType : uint8_t {
    ctMoveTo = 0,
    ctLineTo = 1,
    ctArcTo = 2,
    ctCloseByLine = 3,
    ctCloseByArc = 4,
    ctNone = 5
};

// A set of command types.
struct TCommandTypes {
    uint8_t Bits;
    constexpr bool Contains(TCommandType t) const { return t < 8 && ((Bits >> t) & 1) != 0; }
};
inline constexpr TCommandTypes CommandsWithPoint{(1 << ctMoveTo) | (1 << ctLineTo) |
                                                 (1 << ctArcTo)};
inline constexpr TCommandTypes CloseCommands{(1 << ctCloseByLine) | (1 << ctCloseByArc)};
inline constexpr TCommandTypes ArcCommands{(1 << ctArcTo) | (1 << ctCloseByArc)};
inline constexpr TCommandTypes EdgeCommands{(1 << ctLineTo) | (1 << ctArcTo) |
                                            (1 << ctCloseByLine) | (1 << ctCloseByArc)};

enum TPointRelation : uint8_t { prNone = 0, prInteriorPoint = 1, prBorderPoint = 2 };

enum TLinePlace : uint8_t {
    lpOutside = 0,
    lpCrossIn = 1,
    lpInside = 2,
    lpCrossOut = 3,
    lpCrossInOut = 4,
    lpCrossOutIn = 5,
    lpBelongLine = 6,
    lpTouchOutside = 7,
    lpTouchInside = 8
};

// The public form of a command. A closing command has no point of its own.
struct TContourCommand {
    TCommandType CommandType = ctNone;
    TDPoint Point;
    double Convexity = 0; // arc commands only
};

TContourCommand ContourMoveTo(const TDPoint& p);
TContourCommand ContourLineTo(const TDPoint& p);
TContourCommand ContourArcTo(const TDPoint& p, double convexity);
TContourCommand ContourCloseByLine();
TContourCommand ContourCloseByArc(double convexity);

// Index of a command's arc record. 32 bits: a long bulged polyline easily
// passes 65 535 arcs, and a 16-bit index would wrap onto other arcs.
using TArcDataIndex = uint32_t;
inline constexpr TArcDataIndex kNoArcData = UINT32_MAX;

struct TContourInternalCommand {
    TCommandType CommandType = ctNone;
    TDPoint Point;
    TArcDataIndex ArcData = kNoArcData;
};

struct TContourInternalArcData {
    double Convexity = 0;
    TDPoint Center;
    double Delta = 0; // signed sweep, radians
    double Radius = 0;
};

// One edge with its arc geometry; all of C, Center, Delta, Radius are 0 for a
// straight edge.
struct TEdgeBase : TDArc {
    TDPoint Center;
    double Delta = 0;
    double Radius = 0;
};

struct TEdge : TEdgeBase {
    // Box of the ends, grown by the circle's extreme points inside the sweep.
    TDRect GetBounds() const;
    // Signed area under the edge; summed over a ring it is the ring's area,
    // positive when the ring runs clockwise.
    double GetSquare() const;
    // The edge has a circle to work with.
    bool HasArc() const { return IsArc() && Radius > 0; }
};

class TEdgeList {
public:
    void Clear(int capacity);
    void Add(const TEdge& e); // doubles the storage when full
    const TEdge& Items(int index) const;
    const TEdge& Prev(int index) const; // cyclic: Prev(0) is the last edge
    int Count() const { return FCount; }

    std::vector<TEdge> FItems;
    int FCount = 0;
};

class TContour {
public:
    TContour();
    ~TContour();
    TContour(const TContour&) = delete;
    TContour& operator=(const TContour&) = delete;

    int AddCommand(const TContourCommand& command);
    int AddMoveTo(const TDPoint& p) { return AddCommand(ContourMoveTo(p)); }
    int AddLineTo(const TDPoint& p) { return AddCommand(ContourLineTo(p)); }
    int AddArcTo(const TDPoint& p, double c) { return AddCommand(ContourArcTo(p, c)); }
    int AddCloseByLine() { return AddCommand(ContourCloseByLine()); }
    int AddCloseByArc(double c) { return AddCommand(ContourCloseByArc(c)); }
    void InsertCommand(int index, const TContourCommand& command); // 0 <= index <= count
    void DeleteCommand(int index);
    bool SetCommand(int index, const TContourCommand& command); // false when unchanged
    void SetCom(int index, const TContourCommand& command) { SetCommand(index, command); }
    TContourCommand GetCom(int index) const;

    int GetPointCount() const;
    int GetCommandCount() const;
    void PrepareToUse() const; // unpacks a packed block

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    void Assign(const TContour* source); // nullptr clears
    void Clear();

    bool GetBounds(TDRect& bounds) const;
    TPointRelation ContainsPoint(const TDPoint& p) const;
    double GetSimpleSquare() const;

    void CalculateCenter(int index);
    void CorrectCenters(int index, TCommandType type);

    // Packed form (layout above). SaveToPacked leaves the contour as it is;
    // LoadPacked takes a block to unpack on first use; Pack does both.
    std::vector<uint8_t> SaveToPacked() const;
    void LoadPacked(std::vector<uint8_t> block);
    void Pack() { LoadPacked(SaveToPacked()); }
    bool IsPacked() const { return FPacked != nullptr; }

    // Stored commands for the iterators; valid indices only.
    const TContourInternalCommand& Command(int index) const { return FCommands[size_t(index)]; }
    const TContourInternalArcData& ArcData(TArcDataIndex index) const {
        return FArcData[size_t(index)];
    }
    int ArcDataCount() const { return int(FArcData.size()); }

private:
    void Unpack() const;
    void InsertAt(int index, const TContourCommand& command);
    bool ComputeArc(TArcDataIndex arc, const TDPoint& p1, const TDPoint& p2);
    void MakeStraight(int index);
    void RecalculateAllCenters();
    [[noreturn]] static void BadPackedBlock();

    int FUpdateCount = 0;
    mutable int FPointCount = 0;
    mutable std::vector<TContourInternalCommand> FCommands;
    mutable std::vector<TContourInternalArcData> FArcData;
    mutable std::unique_ptr<std::vector<uint8_t>> FPacked;
};

bool CommandsAreEqual(const TContourCommand& a, const TContourCommand& b);
// The point of a MoveTo, LineTo or ArcTo; any other type raises.
TDPoint GetPointOfComplexCommand(const TContourCommand& command);

// Walks the edges from a given command on: P1 is the previous command's point
// (the part's MoveTo point after a closing command), P2 the command's own point
// (the part's MoveTo point for a closing command).
class TContourEdge : public TEdge {
public:
    // Starts at index - 1 and steps once; true when it landed on index.
    bool Init(const TContour* contour, int index, bool skipSingularEdges);
    bool Next();
    bool EndOfContour() const { return Index >= Contour->GetCommandCount(); }

    const TContour* Contour = nullptr;
    int Index = 0;
    int LastMoveTo = -1; // -1: not yet looked up
    int P1Index = -1;
    int P2Index = -1;
    bool SkipSingularEdges = false;

private:
    int PartStart();
};

// Walks the parts of a contour.
class TContourSegment {
public:
    void Init(const TContour* contour, int index);
    void Next();
    bool EndOfContour() const { return LastIndex < FirstIndex; }

    const TContour* Contour = nullptr;
    int FirstIndex = 0;
    int LastIndex = -1;
    bool Closed = false;
};

// Walks every edge of positive length of every part, and says where each edge
// stands in its part. Degenerate commands after an edge are consumed with it.
class TContourEdgeEnum {
public:
    void Init(const TContour* contour);
    bool Next();
    bool IsFirstPartEdge() const { return FIsFirstEdgePart; }
    bool IsClosingEdge() const { return FIsClosedEdge; }
    bool IsLastPartEdge() const { return FIsLastEdgePart; }

    TEdge Edge;
    const TContour* Contour = nullptr;

private:
    int FSegmentStartCommand = -1;
    bool FEdgeAssigned = false;
    bool FIsFirstEdgePart = false;
    bool FIsLastEdgePart = false;
    bool FIsClosedEdge = false;
    bool FPartStartPending = true;
    int FLastCommandWithPoint = -1;
    int FNextEdgeCommandIndex = 0;
    TDPoint FStart;
    TDPoint FLast;
};

// Where the horizontal line at y meets one edge; at most 2 points.
int GetXIntersection(const TEdge& edge, double eps, double y, TDPoint points[2]);

// Clips ClippingContour in place to clipRect; bounds are its bounds. Working
// storage is the module's CacheContour.
void MakeClipping(const TDRect& clipRect, const TDRect& bounds);

// A pool of reusable contours. Get hands out a pooled contour, or a new
// untracked one when the pool is empty; every contour got must be given back
// with Release, which clears a pooled one and frees an untracked one.
class TContourCache {
public:
    explicit TContourCache(int limit);
    ~TContourCache();
    TContourCache(const TContourCache&) = delete;
    TContourCache& operator=(const TContourCache&) = delete;

    TContour* Get();
    void Release(TContour* contour);

private:
    std::vector<std::unique_ptr<TContour>> FUnused;
    std::vector<std::unique_ptr<TContour>> FUsed;
    std::vector<std::unique_ptr<TContour>> FUntracked; // handed out beyond the limit
};

inline constexpr int ContourCacheLimit = 20;

// Module-wide working contours (user-interface thread only).
extern TContour ClippingContour;
extern TContour CacheContour;
extern TContourCache ContourCache;

using TContourList = std::vector<std::unique_ptr<TContour>>;

// A host command as a contour command; a code the host should not send (0, or
// one beyond the five) becomes ctNone, which the iterators pass over.
TContourCommand ConvertFromTM2ContourCommand(const TM2ContourCommand& command);
// The host's form of a command; a command without geometry becomes CloseByLine.
TM2ContourCommand ConvertToTM2ContourCommand(const TContourCommand& command);
// Appends the host contour's commands to contour through AddCommand, so arcs
// that cannot be arcs arrive straight. A failing host call raises.
void ConvertFromIM2ContourToTContour(IM2Contour* hostContour, TContour& contour);
