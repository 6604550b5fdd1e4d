#pragma once
// The typed record lists of the geometry and tracing code, and the connect
// records they hold: an edge given by coordinates (TGConnectFull) or by indices
// into a point list (TGConnectBrief). All these lists are unsorted; each names
// the equality its IndexOf uses.

#include "TmLib/Geomet.h"
#include "TmLib/XLists.h"

#include <cstdint>
#include <memory>
#include <vector>

enum TGConnectType : uint8_t { gctLine = 0, gctArc = 1 };

struct TGArcData {
    double Convexity = 0; // meaningful for arcs only
};

// An edge without its end points.
struct TGConnect {
    TGConnectType ConnectType = gctLine;
    TGArcData Arc;
};

struct TGConnectFull {
    TDPoint Pt1;
    TDPoint Pt2;
    TGConnectType ConnectType = gctLine;
    TGArcData Arc;
};

struct TGConnectBrief {
    int32_t Pt1 = 0; // indices into a point list
    int32_t Pt2 = 0;
    TGConnectType ConnectType = gctLine;
    TGArcData Arc;
};

enum TGBelongType : uint8_t { cbtInside, cbtOutside, cbtBoundObject, cbtBoundHole };
enum TGBelongEdge : uint8_t { gbeBoundObject = 0, gbeBoundHole = 1, gbeNot = 2 };

// How an edge belongs to each of two source contours.
struct TGBelongPair {
    TGBelongEdge aBelong[2] = {gbeNot, gbeNot};
    bool IsEqual(const TGBelongPair& p) const {
        return aBelong[0] == p.aBelong[0] && aBelong[1] == p.aBelong[1];
    }
};
static_assert(sizeof(TGBelongPair) == 2);

// An edge by point indices that owns the list of source edges it came from.
struct TGConnectLong {
    int32_t Pt1 = 0;
    int32_t Pt2 = 0;
    TGBelongPair BelongPair;
    std::unique_ptr<TLongintList> edgeList;

    void Create() { edgeList = std::make_unique<TLongintList>(); }
    void Destroy() { edgeList.reset(); }
};

struct TTMGullyElem {
    TDPoint Point;
    int32_t Edge = 0;
    int32_t LastEdge = 0;
};

// Equal ends and type; arcs also need exactly equal convexities.
int CompareTGConnectBriefStrict(const void* a, const void* b);
// As the strict form, but arc convexities within kMinZone are equal.
int CompareTGConnectBriefNotStrict(const void* a, const void* b);
void ReverseConnectBrief(TGConnectBrief& c);

int CompareTDPoint(const void* a, const void* b);
int CompareTTMGullyElem(const void* a, const void* b);
int CompareTGBelongPair(const void* a, const void* b);

// Compared as bytes.
class TDoubleList : public TTypedRecList<double> {};
class TTDRectList : public TTypedRecList<TDRect> {};

class TTDPointList : public TTypedRecList<TDPoint> {
public:
    TTDPointList() : TTypedRecList<TDPoint>(CompareTDPoint) {}
};

class TTMGullyElemList : public TTypedRecList<TTMGullyElem> {
public:
    TTMGullyElemList() : TTypedRecList<TTMGullyElem>(CompareTTMGullyElem) {}
};

class TGConnectBriefList : public TTypedRecList<TGConnectBrief> {
public:
    TGConnectBriefList() : TTypedRecList<TGConnectBrief>(CompareTGConnectBriefNotStrict) {}
};

class TGConnectBriefListStrict : public TTypedRecList<TGConnectBrief> {
public:
    TGConnectBriefListStrict() : TTypedRecList<TGConnectBrief>(CompareTGConnectBriefStrict) {}
};

class TGBelongEdgePairList : public TTypedRecList<TGBelongPair> {
public:
    TGBelongEdgePairList() : TTypedRecList<TGBelongPair>(CompareTGBelongPair) {}
};

// Records that own their edge lists. Delete hands the record (and its edge
// list) back to the caller; DeleteDestroy and the destructor free it.
class TGConnectLongList {
public:
    int Count() const { return int(FItems.size()); }
    int Add(TGConnectLong&& item);
    TGConnectLong& operator[](int index);
    const TGConnectLong& operator[](int index) const;
    TGConnectLong Delete(int index);
    void DeleteDestroy(int index);
    void Clear() { FItems.clear(); }
    // Equal ends, equal belong bytes and the very same edge list object.
    int IndexOf(const TGConnectLong& item) const;

private:
    void CheckIndex(int index) const;
    std::vector<TGConnectLong> FItems;
};
