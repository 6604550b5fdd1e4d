#include "TmLib/Complex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cfloat>
#include <cstring>
#include <numbers>

TContour ClippingContour;
TContour CacheContour;
TContourCache ContourCache(ContourCacheLimit);

namespace {

using ld = long double;
constexpr ld kTwoPi = 2 * std::numbers::pi_v<ld>;

// Capacity grows by 4 while small, by 16 up to 64 and by a quarter above.
template <class T> void GrowFor(std::vector<T>& v) {
    if (v.size() < v.capacity()) return;
    const size_t cap = v.capacity();
    const size_t delta = cap < 9 ? 4 : (cap <= 64 ? 16 : cap / 4);
    v.reserve(cap + delta);
}

bool IsClose(TCommandType t) {
    return CloseCommands.Contains(t);
}
bool HasPoint(TCommandType t) {
    return CommandsWithPoint.Contains(t);
}
// Types outside the six (a damaged record) are passed over like ctNone.
bool IsIgnored(TCommandType t) {
    return t >= ctNone;
}

void FillArc(TEdge& e, const TContour& c, const TContourInternalCommand& cmd) {
    if (ArcCommands.Contains(cmd.CommandType) && cmd.ArcData != kNoArcData) {
        const TContourInternalArcData& a = c.ArcData(cmd.ArcData);
        e.C = a.Convexity;
        e.Center = a.Center;
        e.Delta = a.Delta;
        e.Radius = a.Radius;
    } else {
        e.C = 0;
        e.Center = TDPoint();
        e.Delta = 0;
        e.Radius = 0;
    }
}

// Walks the non-singular edges of the part first..last.
template <class F> void ForEachPartEdge(const TContour& c, int first, int last, F&& fn) {
    const int start = c.Command(first).CommandType == ctMoveTo || first == 0 ? first + 1 : first;
    TContourEdge e;
    e.Init(&c, start, true);
    while (!e.EndOfContour() && e.Index <= last) {
        fn(static_cast<const TEdge&>(e));
        e.Next();
    }
}

template <class F> void ForEachClosedPart(const TContour& c, F&& fn) {
    TContourSegment s;
    for (s.Init(&c, 0); !s.EndOfContour(); s.Next())
        if (s.Closed) fn(s.FirstIndex, s.LastIndex);
}

// How far the stored centre and radius of an arc may be off: a few units in
// the last place of the largest of them. Only for quick rejections; the
// answers come from the chord frame.
double StoredCircleSlack(const TEdge& e) {
    return 16 * DBL_EPSILON * (std::fabs(e.Center.x) + std::fabs(e.Center.y) + e.Radius);
}

// The edge contains p within eps. The stored centre of an arc only rules out
// points clearly off its circle; the test itself runs in the chord frame.
bool EdgeContainsPoint(const TEdge& e, const TDPoint& p, double eps) {
    if (e.IsSingular()) return p.IsEqual(e.P1);
    if (!e.HasArc()) return DSegmentContaintPoint(e, p, eps);
    if (std::fabs(ld(e.Center.DistanceFrom(p)) - e.Radius) > eps + StoredCircleSlack(e))
        return false;
    TArcFrame f;
    f.Init(e.P1, e.P2, e.C);
    const TDPoint q = f.ToLocal(p);
    return std::fabs(f.RadialOffset(q)) <= eps && f.InSweep(q, ZoneFor({e.P1, p}));
}

// The crossings of the horizontal ray from p towards +x, counted by the
// half-open rule: an edge, or a y-monotone piece of an arc, crosses when one of
// its ends lies on or below the ray and the other strictly above. A vertex is
// then counted once or not at all by its own y, whatever the slopes and lengths
// of the edges that meet there, so edges shorter than the tolerance and shallow
// edges leaving a vertex the ray passes near cannot tip the parity. A point off
// the border lies farther than eps from every crossing, so the side of each is
// safe as well.
int SegmentRayCrossings(const TDPoint& a, const TDPoint& b, const TDPoint& p) {
    if ((a.y <= p.y) == (b.y <= p.y)) return 0;
    const ld x = a.x + (ld(p.y) - a.y) / (ld(b.y) - a.y) * (ld(b.x) - a.x);
    return x > p.x ? 1 : 0;
}

// An arc is split at the top and the bottom of its circle, where they lie
// inside its sweep. Parameters are those of TArcFrame: the direction d from the
// centre, as an angle from the arc's middle positive towards P2, is
// atan2(d.x, -s d.y) in the chord frame, s the sign of the convexity.
struct TArcPieceEnd {
    ld Psi;
    double Y;
};

int ArcRayCrossings(const TEdge& e, const TDPoint& p) {
    TArcFrame f;
    f.Init(e.P1, e.P2, e.C);
    const ld s = e.C > 0 ? 1 : -1, half = 2 * std::atan(std::fabs(ld(e.C)));
    const TDPoint up = f.DirToLocal(TDPoint(0, 1));
    TArcPieceEnd ends[4] = {{-half, e.P1.y}};
    int n = 1;
    const ld top = std::atan2(ld(up.x), -s * up.y), bottom = std::atan2(-ld(up.x), s * up.y);
    for (const ld psi : {std::min(top, bottom), std::max(top, bottom)}) {
        if (std::fabs(psi) >= half) continue;
        const double y = f.ToGlobal(f.LocalPointAt(double(psi))).y;
        // Never below an end for the top nor above one for the bottom, so that
        // rounding cannot break the pieces' monotony.
        ends[n++] = {psi,
                     psi == top ? std::max({y, e.P1.y, e.P2.y}) : std::min({y, e.P1.y, e.P2.y})};
    }
    ends[n++] = {half, e.P2.y};
    // The ray's line meets the circle at P1.x + t; the left half of the circle
    // holds the smaller t.
    const TDPoint q0 = f.ToLocal(TDPoint(e.P1.x, p.y)), v = f.DirToLocal(TDPoint(1, 0));
    double t[2];
    const int nc = f.CrossLine(q0, v, t);
    if (nc == 0) t[0] = f.NearestOnLine(q0, v); // a ray at the top or bottom, lost to rounding
    if (nc < 2) t[1] = t[0];
    int count = 0;
    for (int k = 0; k + 1 < n; ++k) {
        if ((ends[k].Y <= p.y) == (ends[k + 1].Y <= p.y)) continue;
        const ld mid = (ends[k].Psi + ends[k + 1].Psi) / 2;
        const bool right =
            f.DirToGlobal(TDPoint(double(std::sin(mid)), double(-s * std::cos(mid)))).x > 0;
        if (ld(e.P1.x) + t[right ? 1 : 0] > p.x) ++count;
    }
    return count;
}

int RayCrossings(const TEdge& e, const TDPoint& p) {
    if (!e.HasArc()) return SegmentRayCrossings(e.P1, e.P2, p);
    if (std::fabs(e.Center.y - p.y) > e.Radius + StoredCircleSlack(e))
        return 0; // the ray misses the circle: most arcs of a long ring
    return ArcRayCrossings(e, p);
}

} // namespace

TContourCommand ContourMoveTo(const TDPoint& p) {
    return {ctMoveTo, p, 0};
}
TContourCommand ContourLineTo(const TDPoint& p) {
    return {ctLineTo, p, 0};
}
TContourCommand ContourArcTo(const TDPoint& p, double convexity) {
    return {ctArcTo, p, convexity};
}
TContourCommand ContourCloseByLine() {
    return {ctCloseByLine, TDPoint(), 0};
}
TContourCommand ContourCloseByArc(double convexity) {
    return {ctCloseByArc, TDPoint(), convexity};
}

TDRect TEdge::GetBounds() const {
    TDRect r;
    r.AssignPoints(P1, P2);
    if (!HasArc()) return r;
    const double begin = GetAngle(Center, P1);
    using std::numbers::pi;
    static const double kAngles[4] = {0, pi / 2, pi, 3 * pi / 2};
    static const TDPoint kDirs[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int k = 0; k < 4; ++k)
        if (AngleInRange(Delta, begin, kAngles[k]))
            r.Expand(DPointAdd(Center, DPointMult(kDirs[k], Radius)));
    return r;
}

namespace {

// d - sin d without the cancellation of nearly equal numbers for small d (a
// flat arc's sweep is 4 |C|): its series up to d^19, whose next term is below
// 1e-20 of the first while |d| < 0.5.
ld SweepMinusSine(ld d) {
    if (std::fabs(d) >= 0.5L) return d - std::sin(d);
    const ld d2 = d * d;
    ld sum = 1;
    for (int n = 17; n >= 3; n -= 2)
        sum = 1 - d2 / ((n + 1) * (n + 2)) * sum;
    return d * d2 / 6 * sum;
}

} // namespace

double TEdge::GetSquare() const {
    ld s = (ld(P2.x) - P1.x) * (ld(P2.y) + P1.y) / 2;
    // Minus the circular segment between chord and arc, R^2 (d - sin d) / 2.
    if (HasArc()) s -= ld(Radius) * Radius * SweepMinusSine(ld(Delta)) / 2;
    return double(s);
}

void TEdgeList::Clear(int capacity) {
    FItems.assign(size_t(std::max(capacity, 0)), TEdge());
    FCount = 0;
}

void TEdgeList::Add(const TEdge& e) {
    if (size_t(FCount) == FItems.size()) FItems.resize(FItems.empty() ? 2 : FItems.size() * 2);
    FItems[size_t(FCount++)] = e;
}

const TEdge& TEdgeList::Items(int index) const {
    if (index < 0 || index >= FCount) throw Exception("Нет ребра с таким индексом");
    return FItems[size_t(index)];
}

const TEdge& TEdgeList::Prev(int index) const {
    return Items(index == 0 ? FCount - 1 : index - 1);
}

TContour::TContour() = default;
TContour::~TContour() = default;

void TContour::PrepareToUse() const {
    if (FPacked) Unpack();
}

int TContour::GetPointCount() const {
    PrepareToUse();
    return FPointCount;
}

int TContour::GetCommandCount() const {
    PrepareToUse();
    return int(FCommands.size());
}

void TContour::InsertAt(int index, const TContourCommand& command) {
    TContourInternalCommand c;
    c.CommandType = command.CommandType;
    c.Point = command.Point;
    if (ArcCommands.Contains(command.CommandType)) {
        if (FArcData.size() >= kNoArcData) throw Exception("Слишком много дуг в контуре");
        GrowFor(FArcData);
        TContourInternalArcData a;
        a.Convexity = command.Convexity;
        FArcData.push_back(a);
        c.ArcData = TArcDataIndex(FArcData.size() - 1);
    }
    GrowFor(FCommands);
    if (size_t(index) == FCommands.size())
        FCommands.push_back(c);
    else
        FCommands.insert(FCommands.begin() + index, c);
    if (HasPoint(command.CommandType)) ++FPointCount;
}

int TContour::AddCommand(const TContourCommand& command) {
    PrepareToUse();
    const int index = int(FCommands.size());
    InsertAt(index, command);
    // Appended, a command changes no other edge: only an arc has a centre to
    // find, and most commands are not arcs.
    if (FUpdateCount == 0 && ArcCommands.Contains(command.CommandType)) CalculateCenter(index);
    return index;
}

void TContour::InsertCommand(int index, const TContourCommand& command) {
    PrepareToUse();
    if (index < 0 || index > int(FCommands.size()))
        throw Exception("Неверный индекс вставляемой команды");
    InsertAt(index, command);
    if (FUpdateCount == 0) CorrectCenters(index, command.CommandType);
}

void TContour::DeleteCommand(int index) {
    PrepareToUse();
    if (index < 0 || index >= int(FCommands.size()))
        throw Exception("Неверный индекс удаляемой команды");
    const TContourInternalCommand c = FCommands[size_t(index)];
    FCommands.erase(FCommands.begin() + index);
    if (c.ArcData != kNoArcData) {
        FArcData.erase(FArcData.begin() + c.ArcData);
        for (TContourInternalCommand& other : FCommands)
            if (other.ArcData != kNoArcData && other.ArcData > c.ArcData) --other.ArcData;
    }
    if (HasPoint(c.CommandType)) --FPointCount;
    if (FUpdateCount == 0) CorrectCenters(index, c.CommandType);
}

bool TContour::SetCommand(int index, const TContourCommand& command) {
    PrepareToUse();
    if (index < 0 || index >= int(FCommands.size()))
        throw Exception("Неверный индекс изменяемой команды");
    const TContourCommand old = GetCom(index);
    if (CommandsAreEqual(old, command)) return false;
    // Centres wait for the new command: between the two steps an arc may have
    // equal ends for a moment, and would be made straight for good.
    ++FUpdateCount;
    DeleteCommand(index);
    InsertCommand(index, command);
    --FUpdateCount;
    if (FUpdateCount == 0) {
        CorrectCenters(index, old.CommandType);
        CorrectCenters(index, command.CommandType);
    }
    return true;
}

TContourCommand TContour::GetCom(int index) const {
    PrepareToUse();
    if (index < 0 || index >= int(FCommands.size()))
        throw Exception("Нет команды с таким индексом");
    const TContourInternalCommand& c = FCommands[size_t(index)];
    TContourCommand r{c.CommandType, c.Point, 0};
    if (ArcCommands.Contains(c.CommandType) && c.ArcData != kNoArcData)
        r.Convexity = FArcData[c.ArcData].Convexity;
    return r;
}

void TContour::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0 && !FArcData.empty()) RecalculateAllCenters();
}

void TContour::Assign(const TContour* source) {
    if (source == this) return;
    if (!source) {
        FPacked.reset();
        Clear();
        return;
    }
    FPacked.reset();
    if (source->FPacked) {
        FPacked = std::make_unique<std::vector<uint8_t>>(*source->FPacked);
        Unpack();
        return;
    }
    FCommands = source->FCommands;
    FArcData = source->FArcData;
    FPointCount = source->FPointCount;
}

void TContour::Clear() {
    if (FPacked) {
        FPacked.reset();
        return;
    }
    FCommands.clear();
    FArcData.clear();
    FPointCount = 0;
}

bool TContour::ComputeArc(TArcDataIndex arc, const TDPoint& p1, const TDPoint& p2) {
    TContourInternalArcData& a = FArcData[arc];
    TArcFrame f;
    if (!f.Init(p1, p2, a.Convexity)) return false;
    a.Center = f.Center();
    a.Delta = f.Sweep();
    a.Radius = f.Radius();
    return true;
}

void TContour::MakeStraight(int index) {
    // The arc record stays, referenced by no command: indices of others hold.
    TContourInternalCommand& c = FCommands[size_t(index)];
    c.CommandType = c.CommandType == ctArcTo ? ctLineTo : ctCloseByLine;
    c.ArcData = kNoArcData;
}

void TContour::CalculateCenter(int index) {
    PrepareToUse();
    if (index < 0 || index >= int(FCommands.size())) return;
    const TContourInternalCommand& c = FCommands[size_t(index)];
    if (!ArcCommands.Contains(c.CommandType) || c.ArcData == kNoArcData) return;
    TContourEdge e;
    if (!e.Init(this, index, false)) return;
    if (!ComputeArc(c.ArcData, e.P1, e.P2)) MakeStraight(index);
}

void TContour::CorrectCenters(int index, TCommandType type) {
    PrepareToUse();
    CalculateCenter(index);
    CalculateCenter(index + 1);
    if (type != ctMoveTo && index != 0) return;
    // A moved part start changes the closing edges of the part and the edges after them.
    const int n = int(FCommands.size());
    for (int i = index + 1; i < n && FCommands[size_t(i)].CommandType != ctMoveTo; ++i) {
        if (IsClose(FCommands[size_t(i)].CommandType)) {
            CalculateCenter(i);
            CalculateCenter(i + 1);
        }
    }
}

void TContour::RecalculateAllCenters() {
    // One pass with the same edge ends as TContourEdge.
    const int n = int(FCommands.size());
    int lastMove = -1, prev = -1;
    for (int i = 0; i < n; ++i) {
        const TContourInternalCommand& c = FCommands[size_t(i)];
        if (IsIgnored(c.CommandType)) continue;
        if (c.CommandType == ctMoveTo) {
            lastMove = prev = i;
            continue;
        }
        if (i == 0 || prev < 0) {
            prev = i;
            continue;
        }
        const TDPoint& start = FCommands[size_t(lastMove >= 0 ? lastMove : 0)].Point;
        const TDPoint& p1 =
            IsClose(FCommands[size_t(prev)].CommandType) ? start : FCommands[size_t(prev)].Point;
        const TDPoint& p2 = IsClose(c.CommandType) ? start : c.Point;
        if (ArcCommands.Contains(c.CommandType) && c.ArcData != kNoArcData &&
            !ComputeArc(c.ArcData, p1, p2))
            MakeStraight(i);
        prev = i;
    }
}

bool TContour::GetBounds(TDRect& bounds) const {
    PrepareToUse();
    if (FPointCount == 0) return false;
    bool first = true;
    for (const TContourInternalCommand& c : FCommands) {
        if (!HasPoint(c.CommandType)) continue;
        if (first) {
            bounds = TDRect{c.Point.x, c.Point.y, c.Point.x, c.Point.y};
            first = false;
        } else {
            bounds.Expand(c.Point);
        }
    }
    if (FArcData.empty()) return true;
    // Only arc edges reach beyond their ends: each is visited from its own
    // command instead of walking every edge. An edge after a skipped one may
    // be seen twice, which changes no bounds.
    TContourEdge e;
    for (size_t i = 0; i < FCommands.size(); ++i) {
        const TContourInternalCommand& c = FCommands[i];
        if (!ArcCommands.Contains(c.CommandType) || c.ArcData == kNoArcData) continue;
        e.Init(this, int(i), true);
        if (!e.EndOfContour() && e.HasArc()) DRectExpandByRect(bounds, e.GetBounds());
    }
    return true;
}

double TContour::GetSimpleSquare() const {
    PrepareToUse();
    ld s = 0;
    ForEachClosedPart(*this, [&](int first, int last) {
        ForEachPartEdge(*this, first, last, [&](const TEdge& e) { s += e.GetSquare(); });
    });
    return double(s);
}

TPointRelation TContour::ContainsPoint(const TDPoint& p) const {
    PrepareToUse();
    // Absolute on purpose: the border test is meant for map coordinates. But
    // never finer than the coordinates resolve.
    double largest = std::max(std::fabs(p.x), std::fabs(p.y));
    for (const TContourInternalCommand& c : FCommands)
        largest = std::max(largest, std::max(std::fabs(c.Point.x), std::fabs(c.Point.y)));
    const double eps = std::max(kMinZone, ResolutionOf(largest));
    bool border = false;
    int count = 0;
    TContourSegment s;
    for (s.Init(this, 0); !s.EndOfContour() && !border; s.Next()) {
        if (!s.Closed) continue;
        ForEachPartEdge(*this, s.FirstIndex, s.LastIndex, [&](const TEdge& e) {
            if (border) return;
            if (EdgeContainsPoint(e, p, eps)) {
                border = true;
                return;
            }
            count += RayCrossings(e, p);
        });
    }
    if (border) return prBorderPoint;
    return count % 2 == 1 ? prInteriorPoint : prNone;
}

int GetXIntersection(const TEdge& edge, double eps, double y, TDPoint points[2]) {
    if (edge.IsSingular()) {
        if (edge.P1.y != y) return 0;
        points[0] = edge.P1;
        return 1;
    }
    if (edge.HasArc()) {
        // The stored circle only rules the line out; the crossings come from
        // the chord frame, where they stay exact for a flat arc too.
        if (std::fabs(ld(edge.Center.y) - y) > edge.Radius + StoredCircleSlack(edge)) return 0;
        TArcFrame f;
        f.Init(edge.P1, edge.P2, edge.C);
        const TDPoint q0 = f.ToLocal(TDPoint(edge.P1.x, y)), v = f.DirToLocal(TDPoint(1, 0));
        double t[2];
        int nc = f.CrossLine(q0, v, t);
        if (nc == 2 && (ld(t[1]) - t[0]) / 2 <= eps / 2) {
            t[0] = double((ld(t[0]) + t[1]) / 2); // touching
            nc = 1;
        }
        int n = 0;
        for (int k = nc - 1; k >= 0; --k) { // larger x first
            const TDPoint cand(double(edge.P1.x + ld(t[k])), y);
            if (f.InSweep(f.ToLocal(cand), 0) || cand.CloselyTo(edge.P1, eps) ||
                cand.CloselyTo(edge.P2, eps))
                points[n++] = cand;
        }
        return n;
    }
    const double lo = std::min(edge.P1.y, edge.P2.y), hi = std::max(edge.P1.y, edge.P2.y);
    if (y < lo - eps || y > hi + eps) return 0;
    if (std::fabs(edge.P1.y - edge.P2.y) >= eps) {
        const ld t = (ld(y) - edge.P1.y) / (ld(edge.P2.y) - edge.P1.y);
        points[0] = TDPoint(double(edge.P1.x + t * (ld(edge.P2.x) - edge.P1.x)), y);
        return 1;
    }
    points[0] = edge.P1;
    points[1] = edge.P2;
    return 2;
}

bool CommandsAreEqual(const TContourCommand& a, const TContourCommand& b) {
    if (a.CommandType != b.CommandType) return false;
    switch (a.CommandType) {
    case ctMoveTo:
    case ctLineTo:
        return a.Point.IsEqual(b.Point);
    case ctArcTo:
        return a.Point.IsEqual(b.Point) && a.Convexity == b.Convexity;
    case ctCloseByLine:
        return true;
    case ctCloseByArc:
        return a.Convexity == b.Convexity;
    default:
        return false;
    }
}

TDPoint GetPointOfComplexCommand(const TContourCommand& command) {
    if (!HasPoint(command.CommandType))
        throw Exception("GetPointOfComplexCommand: команда не является ***To");
    return command.Point;
}

// ---- packed form ----

namespace {

template <class T> void PutRaw(std::vector<uint8_t>& out, const T& v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + sizeof v);
}

void PutInt32(std::vector<uint8_t>& out, size_t at, int32_t v) {
    std::memcpy(out.data() + at, &v, 4);
}

class TPackedReader {
public:
    TPackedReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    bool Has(size_t n) const { return n <= FSize - FPos; }
    template <class T> T Get() {
        T v;
        std::memcpy(&v, FData + FPos, sizeof v);
        FPos += sizeof v;
        return v;
    }
    size_t FPos = 0;

private:
    const uint8_t* FData;
    size_t FSize;
};

static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4);

} // namespace

std::vector<uint8_t> TContour::SaveToPacked() const {
    PrepareToUse();
    std::vector<uint8_t> out;
    out.reserve(8 + size_t(FPointCount) * 16 + FCommands.size() * 2 + FArcData.size() * 8);
    out.resize(4); // the points size, written once known
    for (const TContourInternalCommand& c : FCommands)
        if (HasPoint(c.CommandType)) {
            PutRaw(out, c.Point.x);
            PutRaw(out, c.Point.y);
        }
    PutInt32(out, 0, int32_t(out.size() - 4));
    const size_t cmdSizeAt = out.size();
    out.resize(out.size() + 4);
    const size_t n = FCommands.size();
    for (size_t i = 0; i < n;) {
        const TContourInternalCommand& c = FCommands[i];
        const auto conv = [&](const TContourInternalCommand& k) {
            return k.ArcData != kNoArcData ? FArcData[k.ArcData].Convexity : 0.0;
        };
        switch (c.CommandType) {
        case ctMoveTo:
        case ctLineTo:
        case ctArcTo: {
            size_t run = 1;
            while (run < 255 && i + run < n && FCommands[i + run].CommandType == c.CommandType)
                ++run;
            out.push_back(c.CommandType);
            out.push_back(uint8_t(run));
            if (c.CommandType == ctArcTo)
                for (size_t k = 0; k < run; ++k)
                    PutRaw(out, conv(FCommands[i + k]));
            i += run;
            break;
        }
        case ctCloseByLine:
            out.push_back(ctCloseByLine);
            ++i;
            break;
        case ctCloseByArc:
            out.push_back(ctCloseByArc);
            PutRaw(out, conv(c));
            ++i;
            break;
        default: // nothing to draw: not stored
            ++i;
            break;
        }
    }
    PutInt32(out, cmdSizeAt, int32_t(out.size() - cmdSizeAt - 4));
    return out;
}

void TContour::LoadPacked(std::vector<uint8_t> block) {
    FCommands.clear();
    FArcData.clear();
    FPointCount = 0;
    FPacked = std::make_unique<std::vector<uint8_t>>(std::move(block));
}

void TContour::BadPackedBlock() {
    throw Exception("Упакованный контур повреждён");
}

void TContour::Unpack() const {
    // Take the block first: whatever happens, the contour is unpacked after this.
    const std::unique_ptr<std::vector<uint8_t>> block = std::move(FPacked);
    FCommands.clear();
    FArcData.clear();
    FPointCount = 0;

    // The sizes are checked against the block before anything is allocated.
    TPackedReader r(block->data(), block->size());
    if (!r.Has(4)) BadPackedBlock();
    const int32_t pointsSize = r.Get<int32_t>();
    if (pointsSize < 0 || pointsSize % 16 != 0 || !r.Has(size_t(pointsSize) + 4)) BadPackedBlock();
    const size_t pointsAt = r.FPos;
    const size_t pointCount = size_t(pointsSize) / 16;
    r.FPos += size_t(pointsSize);
    const int32_t commandsSize = r.Get<int32_t>();
    if (commandsSize < 0 || !r.Has(size_t(commandsSize))) BadPackedBlock();
    const size_t streamAt = r.FPos;

    size_t commands = 0, arcs = 0, points = 0;
    for (TPackedReader s(block->data() + streamAt, size_t(commandsSize));
         s.FPos < size_t(commandsSize);) {
        const uint8_t type = s.Get<uint8_t>();
        if (type <= ctArcTo) {
            if (!s.Has(1)) BadPackedBlock();
            const size_t run = s.Get<uint8_t>();
            if (type == ctArcTo) {
                if (!s.Has(run * 8)) BadPackedBlock();
                s.FPos += run * 8;
                arcs += run;
            }
            commands += run;
            points += run;
        } else if (type == ctCloseByLine) {
            ++commands;
        } else if (type == ctCloseByArc) {
            if (!s.Has(8)) BadPackedBlock();
            s.FPos += 8;
            ++commands;
            ++arcs;
        } else {
            BadPackedBlock();
        }
    }
    if (points > pointCount) BadPackedBlock();

    FCommands.reserve(commands);
    FArcData.reserve(arcs);
    TPackedReader pts(block->data() + pointsAt, size_t(pointsSize));
    TPackedReader s(block->data() + streamAt, size_t(commandsSize));
    TDPoint start, last;
    bool haveStart = false, haveLast = false;
    const auto addArc = [&](TCommandType type, const TDPoint& end, double c) {
        TContourInternalCommand k{type, end, kNoArcData};
        TArcGeometry arc;
        if (haveLast && GetArcGeometry(last, end, c, arc)) {
            FArcData.push_back({c, arc.Center, arc.Sweep, arc.Radius});
            k.ArcData = TArcDataIndex(FArcData.size() - 1);
        } else {
            k.CommandType = type == ctArcTo ? ctLineTo : ctCloseByLine;
        }
        FCommands.push_back(k);
    };
    while (s.FPos < size_t(commandsSize)) {
        const auto type = TCommandType(s.Get<uint8_t>());
        if (type <= ctArcTo) {
            const size_t run = s.Get<uint8_t>();
            for (size_t k = 0; k < run; ++k) {
                TDPoint p;
                p.x = pts.Get<double>();
                p.y = pts.Get<double>();
                if (type == ctMoveTo || !haveStart) {
                    start = p;
                    haveStart = true;
                }
                if (type == ctArcTo)
                    addArc(ctArcTo, p, s.Get<double>());
                else
                    FCommands.push_back({type, p, kNoArcData});
                last = p;
                haveLast = true;
                ++FPointCount;
            }
        } else if (type == ctCloseByLine) {
            FCommands.push_back({ctCloseByLine, start, kNoArcData});
            last = start;
        } else {
            addArc(ctCloseByArc, start, s.Get<double>());
            last = start;
        }
    }
}

// ---- iterators ----

bool TContourEdge::Init(const TContour* contour, int index, bool skipSingularEdges) {
    Contour = contour;
    SkipSingularEdges = skipSingularEdges;
    Index = index - 1;
    LastMoveTo = -2; // unknown until a closing command needs it
    Next();
    return !EndOfContour() && Index == index;
}

int TContourEdge::PartStart() {
    if (LastMoveTo == -2) {
        LastMoveTo = -1;
        for (int i = Index; i >= 0; --i)
            if (Contour->Command(i).CommandType == ctMoveTo) {
                LastMoveTo = i;
                break;
            }
    }
    return LastMoveTo >= 0 ? LastMoveTo : 0;
}

bool TContourEdge::Next() {
    const int n = Contour->GetCommandCount();
    while (++Index < n) {
        const TContourInternalCommand& c = Contour->Command(Index);
        if (c.CommandType == ctMoveTo) {
            LastMoveTo = Index;
            continue;
        }
        if (IsIgnored(c.CommandType) || Index == 0) continue;
        int prev = Index - 1;
        while (prev >= 0 && IsIgnored(Contour->Command(prev).CommandType))
            --prev;
        if (prev < 0) continue;
        P1Index = IsClose(Contour->Command(prev).CommandType) ? PartStart() : prev;
        P2Index = IsClose(c.CommandType) ? PartStart() : Index;
        P1 = Contour->Command(P1Index).Point;
        P2 = Contour->Command(P2Index).Point;
        FillArc(*this, *Contour, c);
        if (SkipSingularEdges && P1.IsEqual(P2)) continue;
        return true;
    }
    return false;
}

void TContourSegment::Init(const TContour* contour, int index) {
    Contour = contour;
    const int n = contour->GetCommandCount();
    if (index < 0 || index >= n) {
        FirstIndex = std::max(index, 0);
        LastIndex = FirstIndex - 1;
        Closed = false;
        return;
    }
    int i = index;
    while (i > 0 && contour->Command(i).CommandType != ctMoveTo &&
           !IsClose(contour->Command(i - 1).CommandType))
        --i;
    FirstIndex = i;
    int last = n - 1;
    for (int k = FirstIndex + 1; k < n; ++k) {
        const TCommandType t = contour->Command(k).CommandType;
        if (t == ctMoveTo) {
            last = k - 1;
            break;
        }
        if (IsClose(t)) {
            last = k;
            break;
        }
    }
    // A lone MoveTo at the very end is no part.
    if (last == FirstIndex && FirstIndex == n - 1 &&
        contour->Command(FirstIndex).CommandType == ctMoveTo)
        last = FirstIndex - 1;
    LastIndex = last;
    Closed = LastIndex >= FirstIndex && IsClose(contour->Command(LastIndex).CommandType);
}

void TContourSegment::Next() {
    Init(Contour, LastIndex + 1);
}

void TContourEdgeEnum::Init(const TContour* contour) {
    Contour = contour;
    contour->PrepareToUse();
    FSegmentStartCommand = -1;
    FLastCommandWithPoint = -1;
    FNextEdgeCommandIndex = 0;
    FEdgeAssigned = false;
    FIsFirstEdgePart = FIsLastEdgePart = FIsClosedEdge = false;
    FPartStartPending = true;
}

bool TContourEdgeEnum::Next() {
    FEdgeAssigned = false;
    const int n = Contour->GetCommandCount();
    while (FNextEdgeCommandIndex < n) {
        const int i = FNextEdgeCommandIndex++;
        const TContourInternalCommand& c = Contour->Command(i);
        if (IsIgnored(c.CommandType)) continue;
        if (c.CommandType == ctMoveTo || (FLastCommandWithPoint < 0 && HasPoint(c.CommandType))) {
            FSegmentStartCommand = FLastCommandWithPoint = i;
            FStart = FLast = c.Point;
            FPartStartPending = true;
            continue;
        }
        if (FLastCommandWithPoint < 0) continue; // a closing command before any point
        const bool closing = IsClose(c.CommandType);
        const TDPoint p2 = closing ? FStart : c.Point;
        if (p2.IsEqual(FLast)) {
            if (closing) FPartStartPending = true;
            continue;
        }
        Edge.P1 = FLast;
        Edge.P2 = p2;
        FillArc(Edge, *Contour, c);
        FIsFirstEdgePart = FPartStartPending;
        FPartStartPending = false;
        FIsClosedEdge = FIsLastEdgePart = closing;
        FLast = p2;
        if (closing) {
            FPartStartPending = true;
        } else {
            FLastCommandWithPoint = i;
            // Consume what adds no length, to know where this edge stands.
            int j = FNextEdgeCommandIndex;
            for (; j < n; ++j) {
                const TContourInternalCommand& d = Contour->Command(j);
                if (IsIgnored(d.CommandType)) continue;
                if (d.CommandType == ctMoveTo) {
                    FIsLastEdgePart = true;
                    break;
                }
                if (IsClose(d.CommandType)) {
                    if (FStart.IsEqual(FLast)) {
                        FIsClosedEdge = FIsLastEdgePart = FPartStartPending = true;
                        ++j;
                    }
                    break;
                }
                if (!d.Point.IsEqual(FLast)) break;
                FLastCommandWithPoint = j;
            }
            if (j >= n) FIsLastEdgePart = true;
            FNextEdgeCommandIndex = j;
        }
        FEdgeAssigned = true;
        return true;
    }
    return false;
}

// ---- clipping ----

namespace {

enum TClipSide { csLeft, csBottom, csRight, csTop };

// A frame in which the kept half-plane is x >= 0; a rotation, so arcs keep
// their convexity.
struct TClipFrame {
    TClipSide Side;
    double Limit;

    TDPoint ToLocal(const TDPoint& p) const {
        switch (Side) {
        case csLeft:
            return TDPoint(p.x - Limit, p.y);
        case csRight:
            return TDPoint(Limit - p.x, -p.y);
        case csBottom:
            return TDPoint(p.y - Limit, -p.x);
        default:
            return TDPoint(Limit - p.y, p.x);
        }
    }
    TDPoint ToGlobal(const TDPoint& p) const {
        switch (Side) {
        case csLeft:
            return TDPoint(p.x + Limit, p.y);
        case csRight:
            return TDPoint(Limit - p.x, -p.y);
        case csBottom:
            return TDPoint(-p.y, p.x + Limit);
        default:
            return TDPoint(p.y, Limit - p.x);
        }
    }
};

struct TLinePlaceResult {
    TLinePlace Place;
    TDPoint X1; // the crossing, or the first of two along the edge
    TDPoint X2;
    // Parameters (TArcFrame) of the crossings and of the ends of an arc: the
    // pieces' convexities come from them, not from the far centre.
    double Psi1 = 0, Psi2 = 0, PsiStart = 0, PsiEnd = 0;
};

// Classifies a local edge against x = 0. A point on the line counts as
// inside, for both ends alike, so that a vertex on the clipping line is
// neither lost nor let out.
TLinePlaceResult GetLinePlace(const TEdge& e) {
    const double b = e.P1.x, c = e.P2.x;
    const bool inB = b >= 0, inC = c >= 0;
    TLinePlaceResult r{inB ? lpInside : lpOutside, TDPoint(), TDPoint()};
    if (!e.HasArc()) {
        if (inB == inC) return r;
        const ld u = ld(b) / (ld(b) - c);
        r.X1 = TDPoint(0, double(e.P1.y + u * (ld(e.P2.y) - e.P1.y)));
        r.Place = inB ? lpCrossOut : lpCrossIn;
        return r;
    }
    if (inB == inC && std::fabs(ld(e.Center.x)) > e.Radius + StoredCircleSlack(e)) return r;
    TArcFrame f;
    f.Init(e.P1, e.P2, e.C);
    const ld sweep = std::fabs(ld(f.Sweep()));
    r.PsiStart = double(-sweep / 2);
    r.PsiEnd = double(sweep / 2);
    const TDPoint q0 = f.ToLocal(TDPoint(0, e.P1.y)), v = f.DirToLocal(TDPoint(0, 1));
    double t[2];
    const int nq = f.CrossLine(q0, v, t);
    TDPoint q[2];
    double psi[2];
    ld along[2]; // from the start along the arc's direction, in [0, 2 pi)
    for (int k = 0; k < nq; ++k) {
        q[k] = TDPoint(0, double(e.P1.y + ld(t[k])));
        psi[k] = f.ParamOf(f.ToLocal(q[k]));
        along[k] = psi[k] + sweep / 2;
        if (along[k] < 0) along[k] += kTwoPi;
    }
    if (inB == inC) {
        if (nq < 2) return r;
        // Crossings strictly inside the sweep, away from the ends.
        const double tol = ZoneFor({e.P1, e.P2});
        int in[2], m = 0;
        for (int k = 0; k < 2; ++k)
            if (along[k] < sweep && !q[k].CloselyTo(e.P1, tol) && !q[k].CloselyTo(e.P2, tol))
                in[m++] = k;
        if (m < 2) return r;
        const int first = along[in[0]] <= along[in[1]] ? in[0] : in[1];
        const int second = first == in[0] ? in[1] : in[0];
        r.X1 = q[first];
        r.Psi1 = psi[first];
        r.X2 = q[second];
        r.Psi2 = psi[second];
        r.Place = inB ? lpCrossOutIn : lpCrossInOut;
        return r;
    }
    if (nq == 0) { // numerically just missing: the circle's point nearest the line
        r.X1 = TDPoint(0, double(e.P1.y + ld(f.NearestOnLine(q0, v))));
        r.Psi1 = f.ParamOf(f.ToLocal(r.X1));
    } else {
        // The circle point in the sweep; the one deeper inside it on ties at the ends.
        const auto depth = [&](int k) { return std::min(along[k], sweep - along[k]); };
        const int k = nq == 1 || depth(0) >= depth(1) ? 0 : 1;
        r.X1 = q[k];
        r.Psi1 = psi[k];
    }
    r.Place = inB ? lpCrossOut : lpCrossIn;
    return r;
}

// Writes commands into the clipped contour, dropping edges of no length.
class TClipWriter {
public:
    TClipWriter(TContour& out, const TClipFrame& frame) : FOut(out), FFrame(frame) {}

    void MoveTo(const TDPoint& p) {
        FOut.AddMoveTo(FFrame.ToGlobal(p));
        FCur = p;
    }
    void LineTo(const TDPoint& p) {
        if (p.IsEqual(FCur)) return;
        FOut.AddLineTo(FFrame.ToGlobal(p));
        FCur = p;
    }
    void ArcTo(const TDPoint& p, double c) {
        if (p.IsEqual(FCur)) return;
        if (std::fabs(c) < kStraightConvexity)
            FOut.AddLineTo(FFrame.ToGlobal(p));
        else
            FOut.AddArcTo(FFrame.ToGlobal(p), c);
        FCur = p;
    }
    void Close(double c) {
        if (std::fabs(c) < kStraightConvexity)
            FOut.AddCloseByLine();
        else
            FOut.AddCloseByArc(c);
    }
    // The piece a..b of edge e, or of its circle, with a and b at parameters
    // psiA < psiB of an arc; a closing form when asked.
    void Piece(const TEdge& e, const TDPoint& a, const TDPoint& b, double psiA, double psiB,
               bool closing) {
        double c = 0;
        if (e.HasArc() && !a.IsEqual(b)) {
            TArcFrame f;
            f.Init(e.P1, e.P2, e.C);
            c = f.SubConvexity(psiA, psiB);
        }
        if (closing)
            Close(c);
        else
            ArcTo(b, c);
    }

private:
    TContour& FOut;
    const TClipFrame& FFrame;
    TDPoint FCur;
};

void ClipContourWithOneEdge(const TContour& source, const TClipFrame& frame, TContour& out) {
    TClipWriter w(out, frame);
    TContourEdgeEnum en;
    bool flag = false;
    for (en.Init(&source); en.Next();) {
        TEdge e = en.Edge;
        e.P1 = frame.ToLocal(e.P1);
        e.P2 = frame.ToLocal(e.P2);
        e.Center = frame.ToLocal(e.Center);
        const TLinePlaceResult r = GetLinePlace(e);
        const bool closing = en.IsClosingEdge();
        if (en.IsFirstPartEdge()) {
            flag = false;
            if (r.Place == lpInside || r.Place == lpCrossOut || r.Place == lpCrossOutIn)
                w.MoveTo(e.P1);
        }
        switch (r.Place) {
        case lpInside:
            if (closing)
                w.Close(e.HasArc() ? e.C : 0);
            else
                w.ArcTo(e.P2, e.HasArc() ? e.C : 0);
            break;
        case lpCrossOut:
            w.Piece(e, e.P1, r.X1, r.PsiStart, r.Psi1, false);
            flag = true;
            break;
        case lpCrossIn:
            if (flag)
                w.LineTo(r.X1);
            else
                w.MoveTo(r.X1);
            w.Piece(e, r.X1, e.P2, r.Psi1, r.PsiEnd, closing);
            break;
        case lpCrossInOut:
            if (flag)
                w.LineTo(r.X1);
            else
                w.MoveTo(r.X1);
            w.Piece(e, r.X1, r.X2, r.Psi1, r.Psi2, false);
            flag = true;
            break;
        case lpCrossOutIn:
            w.Piece(e, e.P1, r.X1, r.PsiStart, r.Psi1, false);
            flag = true;
            w.LineTo(r.X2);
            w.Piece(e, r.X2, e.P2, r.Psi2, r.PsiEnd, closing);
            break;
        default:
            break;
        }
        if (closing) {
            if (flag && (r.Place == lpOutside || r.Place == lpCrossOut || r.Place == lpCrossInOut))
                w.Close(0);
            flag = false;
        }
    }
}

void ClipPass(TClipSide side, double limit) {
    CacheContour.Assign(&ClippingContour);
    ClippingContour.Clear();
    ClippingContour.BeginUpdate();
    ClipContourWithOneEdge(CacheContour, TClipFrame{side, limit}, ClippingContour);
    ClippingContour.EndUpdate();
}

} // namespace

void MakeClipping(const TDRect& clipRect, const TDRect& bounds) {
    if (bounds.x1 < clipRect.x1) ClipPass(csLeft, clipRect.x1);
    if (bounds.y1 < clipRect.y1) ClipPass(csBottom, clipRect.y1);
    if (bounds.x2 > clipRect.x2) ClipPass(csRight, clipRect.x2);
    if (bounds.y2 > clipRect.y2) ClipPass(csTop, clipRect.y2);
}

// ---- host contours ----

TContourCommand ConvertFromTM2ContourCommand(const TM2ContourCommand& command) {
    const TDPoint p(command.Point().X, command.Point().Y);
    switch (command.CommandType) {
    case kcmMoveTo:
        return ContourMoveTo(p);
    case kcmLineTo:
        return ContourLineTo(p);
    case kcmArcTo:
        return ContourArcTo(p, command.Convexity());
    case kcmCloseByLine:
        return ContourCloseByLine();
    case kcmCloseByArc:
        return ContourCloseByArc(command.Convexity());
    default:
        return TContourCommand();
    }
}

TM2ContourCommand ConvertToTM2ContourCommand(const TContourCommand& command) {
    const TM2Point p{command.Point.x, command.Point.y};
    switch (command.CommandType) {
    case ctMoveTo:
        return TM2ContourCommand::MoveTo(p);
    case ctLineTo:
        return TM2ContourCommand::LineTo(p);
    case ctArcTo:
        return TM2ContourCommand::ArcTo(p, command.Convexity);
    case ctCloseByArc:
        return TM2ContourCommand::CloseByArc(command.Convexity);
    default:
        return TM2ContourCommand::CloseByLine();
    }
}

void ConvertFromIM2ContourToTContour(IM2Contour* hostContour, TContour& contour) {
    TM2ContourCommand command{};
    HRESULT hr = hostContour->i_GetFirstCommand(&command);
    while (hr == S_OK) {
        contour.AddCommand(ConvertFromTM2ContourCommand(command));
        command = TM2ContourCommand{};
        hr = hostContour->i_GetNextCommand(&command);
    }
    if (FAILED(hr)) {
        char text[80];
        std::snprintf(text, sizeof text, "Ошибка чтения команды контура (0x%08X)", unsigned(hr));
        throw Exception(text);
    }
}

// ---- pool ----

TContourCache::TContourCache(int limit) {
    for (int i = 0; i < limit; ++i)
        FUnused.push_back(std::make_unique<TContour>());
}

TContourCache::~TContourCache() = default;

TContour* TContourCache::Get() {
    if (FUnused.empty()) { // not pooled: Release frees it
        FUntracked.push_back(std::make_unique<TContour>());
        return FUntracked.back().get();
    }
    FUsed.push_back(std::move(FUnused.back()));
    FUnused.pop_back();
    return FUsed.back().get();
}

void TContourCache::Release(TContour* contour) {
    const auto it = std::find_if(FUsed.begin(), FUsed.end(),
                                 [contour](const auto& c) { return c.get() == contour; });
    if (it == FUsed.end()) {
        std::erase_if(FUntracked, [contour](const auto& c) { return c.get() == contour; });
        return;
    }
    (*it)->Clear();
    FUnused.push_back(std::move(*it));
    FUsed.erase(it);
}
