#pragma once
// The tracer's spatial index: a quad tree of sectors over a fixed root
// rectangle. An item lives in the deepest sector that contains its bounds;
// items that straddle a sector's centre lines stay in that sector. A lookup
// reads only the items held directly by the sector found for the bounds.

#include "TmLib/Geomet.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

struct TSpatialIndexItem {
    std::variant<int64_t, void*> FData; // an integer key or an object
    TDRect FBounds;

    bool IsObject() const { return std::holds_alternative<void*>(FData); }
    int64_t Key() const { return std::get<int64_t>(FData); }
    void* Object() const { return std::get<void*>(FData); }
};

// Owns its items; Extract hands one back to the caller.
class TSpatialIndexItemList {
public:
    int Count() const { return int(FItems.size()); }
    int Add(std::unique_ptr<TSpatialIndexItem> item);
    std::unique_ptr<TSpatialIndexItem> Extract(int index);
    TSpatialIndexItem& GetItem(int index);
    const TSpatialIndexItem& GetItem(int index) const;
    void Clear() { FItems.clear(); }

private:
    void CheckIndex(int index) const;
    std::vector<std::unique_ptr<TSpatialIndexItem>> FItems;
};

class TQuadroSector {
public:
    explicit TQuadroSector(const TDRect& bounds) : FBounds(bounds) {}
    bool HasChilds() const { return FChilds[0] != nullptr; }

    TDRect FBounds;
    // All four or none: 0 upper left, 1 upper right, 2 lower left, 3 lower right.
    std::array<std::unique_ptr<TQuadroSector>, 4> FChilds;
    TSpatialIndexItemList FItems;
};

class TQuadroTree {
public:
    TQuadroTree(int itemsPerSector, const TDRect& rootBounds);
    void Clear(const TDRect& rootBounds);

    TSpatialIndexItem& AddItem(int64_t key, const TDRect& bounds);
    TSpatialIndexItem& AddItem(void* object, const TDRect& bounds);
    // The deepest sector, going through the first containing child each time,
    // whose bounds contain the given bounds (edges included); the root at least.
    TQuadroSector& FindSector(const TDRect& bounds);
    // The items of the sector FindSector returns, and only those.
    const TSpatialIndexItemList& FindItems(const TDRect& bounds);
    // Every sector, children 0..3 (each with its own children first) before
    // their parent: the order in which a bottom-up pass must see them.
    void VisitChildrenFirst(const std::function<void(TQuadroSector&)>& visit);

    TQuadroSector& Root() { return *FRoot; }
    int ItemsPerSector() const { return FItemsPerSector; }

private:
    TSpatialIndexItem& Add(std::unique_ptr<TSpatialIndexItem> item);
    void Split(TQuadroSector& sector);

    int FItemsPerSector;
    std::unique_ptr<TQuadroSector> FRoot;
};

// A uniform grid over a fixed rectangle for many small items of about one
// size, keyed 0, 1, 2...: an item is listed in every cell its bounds meet, so
// a lookup reads only the cells of its rectangle. The quad tree keeps an item
// that straddles a sector's centre lines in that sector, where every lookup
// reads it: right for scattered objects, slow for the thousands of short
// edges of one long boundary.
class TGridIndex {
public:
    // About one cell an item, for the count of items expected.
    void Clear(const TDRect& bounds, int expectedItems);
    void Add(int key, const TDRect& bounds);
    void Remove(int key);
    // The keys of the items whose bounds meet r, each once, in no order.
    void Find(const TDRect& r, std::vector<int>& keys) const;

private:
    int Column(double x) const;
    int Row(double y) const;

    TDRect FBounds;
    double FCellSize = 1;
    int FColumns = 1, FRows = 1;
    std::vector<std::vector<int>> FCells;
    std::vector<TDRect> FItemBounds;
    // The last lookup that met each item, so that a lookup lists it once.
    mutable std::vector<unsigned> FSeenBy;
    mutable unsigned FLookup = 0;
};
