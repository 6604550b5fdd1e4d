/*
 * Holds the comparators that the typed record lists use for IndexOf, and the index-checked storage
 * of TGConnectLongList. Each comparator takes untyped pointers, casts them to its record type and
 * compares field by field, returning 0 only when the records are equal. The two TGConnectBrief
 * comparators share CompareBrief and differ only in the convexity tolerance they pass.
 * TGConnectLongList keeps its records by value in a vector, and every indexed access goes through
 * CheckIndex, which throws EListError when the index is out of range.
 */
#include "TmLib/ILists.h"

#include <cmath>
#include <string>

namespace {

int CompareBrief(const TGConnectBrief& x, const TGConnectBrief& y, double tolerance) {
    // Lists use only equality (0); any other order is a stable "different".
    if (x.Pt1 != y.Pt1) return x.Pt1 < y.Pt1 ? -1 : 1;
    if (x.Pt2 != y.Pt2) return x.Pt2 < y.Pt2 ? -1 : 1;
    if (x.ConnectType != y.ConnectType) return x.ConnectType < y.ConnectType ? -1 : 1;
    // Line records are equal whatever their Arc.Convexity fields hold.
    if (x.ConnectType != gctArc) return 0;
    const double dc = x.Arc.Convexity - y.Arc.Convexity;
    // With tolerance 0 the second test can never hold, so only exact equality passes.
    if (dc == 0 || std::fabs(dc) < tolerance) return 0;
    return dc < 0 ? -1 : 1;
}

} // namespace

int CompareTGConnectBriefStrict(const void* a, const void* b) {
    return CompareBrief(*static_cast<const TGConnectBrief*>(a),
                        *static_cast<const TGConnectBrief*>(b), 0);
}

int CompareTGConnectBriefNotStrict(const void* a, const void* b) {
    return CompareBrief(*static_cast<const TGConnectBrief*>(a),
                        *static_cast<const TGConnectBrief*>(b), kMinZone);
}

// Swapping the ends of an arc reverses its direction of travel, so the sign of the convexity is
// flipped to keep the same arc. A line's convexity is left as it is.
void ReverseConnectBrief(TGConnectBrief& c) {
    std::swap(c.Pt1, c.Pt2);
    if (c.ConnectType == gctArc) c.Arc.Convexity = -c.Arc.Convexity;
}

int CompareTDPoint(const void* a, const void* b) {
    const TDPoint& p = *static_cast<const TDPoint*>(a);
    const TDPoint& q = *static_cast<const TDPoint*>(b);
    if (p.x != q.x) return p.x < q.x ? -1 : 1;
    if (p.y != q.y) return p.y < q.y ? -1 : 1;
    return 0;
}

int CompareTTMGullyElem(const void* a, const void* b) {
    const TTMGullyElem& p = *static_cast<const TTMGullyElem*>(a);
    const TTMGullyElem& q = *static_cast<const TTMGullyElem*>(b);
    // LastEdge takes no part in the comparison.
    if (const int c = CompareTDPoint(&p.Point, &q.Point)) return c;
    return p.Edge < q.Edge ? -1 : (p.Edge > q.Edge ? 1 : 0);
}

int CompareTGBelongPair(const void* a, const void* b) {
    const TGBelongPair& p = *static_cast<const TGBelongPair*>(a);
    const TGBelongPair& q = *static_cast<const TGBelongPair*>(b);
    for (int i = 0; i < 2; ++i)
        if (p.aBelong[i] != q.aBelong[i]) return p.aBelong[i] < q.aBelong[i] ? -1 : 1;
    return 0;
}

void TGConnectLongList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("Индекс списка вне допустимых границ (" + std::to_string(index) + ")");
}

int TGConnectLongList::Add(TGConnectLong&& item) {
    // Adding may reallocate the vector, so references that operator[] returned earlier are no
    // longer valid.
    FItems.push_back(std::move(item));
    return Count() - 1;
}

TGConnectLong& TGConnectLongList::operator[](int index) {
    CheckIndex(index);
    return FItems[size_t(index)];
}

const TGConnectLong& TGConnectLongList::operator[](int index) const {
    CheckIndex(index);
    return FItems[size_t(index)];
}

TGConnectLong TGConnectLongList::Delete(int index) {
    CheckIndex(index);
    // The record is moved out before the erase, so the caller receives ownership of its edge list.
    // Records after the index each move down by one place.
    TGConnectLong item = std::move(FItems[size_t(index)]);
    FItems.erase(FItems.begin() + index);
    return item;
}

void TGConnectLongList::DeleteDestroy(int index) {
    // The returned record is discarded here, and its unique_ptr frees the edge list.
    Delete(index);
}

int TGConnectLongList::IndexOf(const TGConnectLong& item) const {
    for (int i = 0; i < Count(); ++i) {
        const TGConnectLong& c = FItems[size_t(i)];
        // The edge lists are compared by pointer: two distinct lists with equal contents do not
        // match, but two records without a list do.
        if (c.Pt1 == item.Pt1 && c.Pt2 == item.Pt2 && c.BelongPair.IsEqual(item.BelongPair) &&
            c.edgeList == item.edgeList)
            return i;
    }
    return -1;
}
