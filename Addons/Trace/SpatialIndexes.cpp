/*
 * Provides two spatial indexes over rectangles. A quadtree owns its items and keeps each one in
 * the deepest sector whose box wholly contains it; a sector splits into four quarters once it
 * holds the configured number of items, and a lookup returns a single sector's list. A uniform
 * grid files integer keys in every cell their bounds touch and keeps each key's bounds for removal
 * and exact overlap tests. It stamps keys with a per-lookup counter, so a key spanning several
 * cells is reported once per Find.
 */
#include "Addons/Trace/SpatialIndexes.h"

#include "TmLib/XLists.h"

#include <algorithm>
#include <cmath>
#include <string>

void TSpatialIndexItemList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("Индекс списка вне допустимых границ (" + std::to_string(index) + ")");
}

int TSpatialIndexItemList::Add(std::unique_ptr<TSpatialIndexItem> item) {
    FItems.push_back(std::move(item));
    return Count() - 1;
}

std::unique_ptr<TSpatialIndexItem> TSpatialIndexItemList::Extract(int index) {
    CheckIndex(index);
    std::unique_ptr<TSpatialIndexItem> item = std::move(FItems[size_t(index)]);
    // Ownership is moved out before the erase, so the later items shift down by one and their
    // indices change.
    FItems.erase(FItems.begin() + index);
    return item;
}

TSpatialIndexItem& TSpatialIndexItemList::GetItem(int index) {
    CheckIndex(index);
    return *FItems[size_t(index)];
}

const TSpatialIndexItem& TSpatialIndexItemList::GetItem(int index) const {
    CheckIndex(index);
    return *FItems[size_t(index)];
}

TQuadroTree::TQuadroTree(int itemsPerSector, const TDRect& rootBounds)
    : FItemsPerSector(itemsPerSector), FRoot(std::make_unique<TQuadroSector>(rootBounds)) {}

void TQuadroTree::Clear(const TDRect& rootBounds) {
    FRoot = std::make_unique<TQuadroSector>(rootBounds);
}

TSpatialIndexItem& TQuadroTree::AddItem(int64_t key, const TDRect& bounds) {
    auto item = std::make_unique<TSpatialIndexItem>();
    item->FData = key;
    item->FBounds = bounds;
    return Add(std::move(item));
}

TSpatialIndexItem& TQuadroTree::AddItem(void* object, const TDRect& bounds) {
    auto item = std::make_unique<TSpatialIndexItem>();
    item->FData = object;
    item->FBounds = bounds;
    return Add(std::move(item));
}

TSpatialIndexItem& TQuadroTree::Add(std::unique_ptr<TSpatialIndexItem> item) {
    // The reference is taken before the move empties item; it stays valid because the object
    // itself stays on the heap, owned by the sector's list.
    TSpatialIndexItem& added = *item;
    TQuadroSector& sector = FindSector(added.FBounds);
    sector.FItems.Add(std::move(item));
    // Only the sector that received the item is checked for splitting.
    Split(sector);
    return added;
}

TQuadroSector& TQuadroTree::FindSector(const TDRect& bounds) {
    TQuadroSector* sector = FRoot.get();
    // The descent stops at a leaf, or where no quarter wholly contains the bounds, so an item
    // crossing a quarter's edge stays in the parent.
    while (sector->HasChilds()) {
        TQuadroSector* next = nullptr;
        for (auto& child : sector->FChilds)
            if (DRectContainsRect(child->FBounds, bounds)) {
                next = child.get();
                break;
            }
        if (!next) break;
        sector = next;
    }
    return *sector;
}

const TSpatialIndexItemList& TQuadroTree::FindItems(const TDRect& bounds) {
    // Only that one sector's own items are returned, not those held in its children.
    return FindSector(bounds).FItems;
}

void TQuadroTree::Split(TQuadroSector& sector) {
    const int count = sector.FItems.Count();
    // A sector that already has children is never split again. The count == 0 test keeps an empty
    // sector whole even when FItemsPerSector is 0 or less.
    if (sector.HasChilds() || count == 0 || count < FItemsPerSector) return;
    const TDRect& b = sector.FBounds;
    if (b.DX() == 0 || b.DY() == 0) return;
    // Items of one and the same box could never be told apart by splitting.
    bool allEqual = true;
    for (int i = 1; i < count && allEqual; ++i)
        allEqual = DRectIsEqual(sector.FItems.GetItem(i).FBounds, sector.FItems.GetItem(0).FBounds);
    if (allEqual) return;

    // The quarters run upper-left, upper-right, lower-left, lower-right as y grows; for bounds
    // 0..10 in both axes with centre (5, 5), quarter 0 spans x 0..5 and y 5..10.
    const double cx = (b.x1 + b.x2) / 2, cy = (b.y1 + b.y2) / 2;
    const std::array<TDRect, 4> quarters = {DRect(b.x1, cy, cx, b.y2), DRect(cx, cy, b.x2, b.y2),
                                            DRect(b.x1, b.y1, cx, cy), DRect(cx, b.y1, b.x2, cy)};
    std::array<bool, 4> received = {};
    // Items are walked from the end so that Extract's shifting skips none. All four children are
    // made together at the first fit because FindSector walks every child. An item lying on a
    // centre line goes to the first quarter that contains it.
    for (size_t q = 0; q < quarters.size(); ++q)
        for (int i = sector.FItems.Count() - 1; i >= 0; --i) {
            if (!DRectContainsRect(quarters[q], sector.FItems.GetItem(i).FBounds)) continue;
            if (!sector.HasChilds())
                for (size_t k = 0; k < quarters.size(); ++k)
                    sector.FChilds[k] = std::make_unique<TQuadroSector>(quarters[k]);
            sector.FChilds[q]->FItems.Add(sector.FItems.Extract(i));
            received[q] = true;
        }
    // Only quarters that received items can have reached the threshold.
    for (size_t q = 0; q < quarters.size(); ++q)
        if (received[q]) Split(*sector.FChilds[q]);
}

namespace {
void VisitSector(TQuadroSector& sector, const std::function<void(TQuadroSector&)>& visit) {
    if (sector.HasChilds())
        for (auto& child : sector.FChilds)
            VisitSector(*child, visit);
    // Children are visited before the sector itself.
    visit(sector);
}
} // namespace

void TQuadroTree::VisitChildrenFirst(const std::function<void(TQuadroSector&)>& visit) {
    VisitSector(*FRoot, visit);
}

namespace {
// A grid of more cells than this costs more to clear than it saves.
constexpr double kMaxGridCells = 1 << 22;
} // namespace

void TGridIndex::Clear(const TDRect& bounds, int expectedItems) {
    FBounds = bounds;
    const double w = std::max(bounds.DX(), 0.0), h = std::max(bounds.DY(), 0.0);
    const double cells = std::min(std::max(double(expectedItems), 1.0), kMaxGridCells);
    // Cells are sized so the grid has about expectedItems of them: bounds of 100 by 50 with 200
    // items give a side of sqrt(5000 / 200) = 5, which means 21 columns and 11 rows.
    FCellSize = std::sqrt(w * h / cells);
    // A grid over a line or a point: cells along its length.
    if (!(FCellSize > 0)) FCellSize = std::max(std::max(w, h) / cells, 1e-12);
    FColumns = int(std::min(w / FCellSize, kMaxGridCells)) + 1;
    // Rows are capped against the column count so that the cell total stays near kMaxGridCells.
    FRows = int(std::min(h / FCellSize, kMaxGridCells / FColumns)) + 1;
    FCells.assign(size_t(FColumns) * size_t(FRows), {});
    FItemBounds.clear();
    FSeenBy.clear();
    FLookup = 0;
}

int TGridIndex::Column(double x) const {
    // Coordinates outside the bounds clamp to the edge cells, so items and queries beyond the grid
    // still land somewhere.
    return std::clamp(int(std::floor((x - FBounds.x1) / FCellSize)), 0, FColumns - 1);
}

int TGridIndex::Row(double y) const {
    return std::clamp(int(std::floor((y - FBounds.y1) / FCellSize)), 0, FRows - 1);
}

void TGridIndex::Add(int key, const TDRect& bounds) {
    // A key indexes FItemBounds and FSeenBy directly, so both grow to the largest key plus one.
    if (FItemBounds.size() <= size_t(key)) {
        FItemBounds.resize(size_t(key) + 1);
        FSeenBy.resize(size_t(key) + 1, 0);
    }
    FItemBounds[size_t(key)] = bounds;
    for (int row = Row(bounds.y1); row <= Row(bounds.y2); ++row)
        for (int column = Column(bounds.x1); column <= Column(bounds.x2); ++column)
            FCells[size_t(row) * size_t(FColumns) + size_t(column)].push_back(key);
}

void TGridIndex::Remove(int key) {
    // The bounds stored by Add give exactly the cells the key was filed in.
    const TDRect& bounds = FItemBounds[size_t(key)];
    for (int row = Row(bounds.y1); row <= Row(bounds.y2); ++row)
        for (int column = Column(bounds.x1); column <= Column(bounds.x2); ++column)
            std::erase(FCells[size_t(row) * size_t(FColumns) + size_t(column)], key);
}

void TGridIndex::Find(const TDRect& r, std::vector<int>& keys) const {
    // Each Find takes a new stamp. A key already carrying it was met in an earlier cell of this
    // lookup and is skipped, so no per-call set is needed.
    ++FLookup;
    for (int row = Row(r.y1); row <= Row(r.y2); ++row)
        for (int column = Column(r.x1); column <= Column(r.x2); ++column)
            for (int key : FCells[size_t(row) * size_t(FColumns) + size_t(column)]) {
                unsigned& seen = FSeenBy[size_t(key)];
                if (seen == FLookup) continue;
                seen = FLookup;
                const TDRect& b = FItemBounds[size_t(key)];
                // Cells only narrow the candidates; the stored bounds are then tested for overlap,
                // and touching edges count as meeting.
                if (b.x1 <= r.x2 && r.x1 <= b.x2 && b.y1 <= r.y2 && r.y1 <= b.y2)
                    keys.push_back(key);
            }
}
