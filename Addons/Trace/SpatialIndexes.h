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
