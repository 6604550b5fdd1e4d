/*
 * Keeps records in one byte buffer of Capacity records of ItemSize bytes each, of which the first
 * Count are in use. Every public edit calls Changing, changes the buffer through InsertAt, memmove
 * or a reallocating SetCapacity, and then calls Changed. Both calls are silent while an update
 * bracket is open. Sorted lists keep their records in Compare order and use the leftmost-bisecting
 * Find for Add and IndexOf. SetSorted reorders the buffer when sorting is switched on.
 */
#include "TmLib/XLists.h"

#include <algorithm>
#include <string>
#include <vector>

void TListBase::EndUpdate() {
    // A surplus EndUpdate is ignored. The outermost one fires OnChange whether or not anything
    // changed, and never fires OnChanging.
    if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TListBase::Changing() {
    if (FUpdateCount == 0 && FOnChanging) FOnChanging(*this);
}

void TListBase::Changed() {
    if (FUpdateCount == 0 && FOnChange) FOnChange(*this);
}

void TListBase::IndexError(int index) {
    throw EListError("Индекс списка вне допустимых границ (" + std::to_string(index) + ")");
}

TRecList::TRecList(int itemSize, TRecCompare compare)
    : FItemSize(itemSize), FCompareValues(compare) {
    if (itemSize <= 0) throw EListError("Неверный размер элемента списка");
}

// The base copy brings the events, the sorting mode and the duplicates rule. The count is reset
// first so that SetCapacity allocates exactly other's count and copies nothing from the still
// empty buffer.
TRecList::TRecList(const TRecList& other)
    : TListBase(other), FItemSize(other.FItemSize), Delta(other.Delta),
      FCompareValues(other.FCompareValues) {
    FUpdateCount = 0;
    FCount = 0;
    SetCapacity(other.FCount);
    if (other.FCount > 0)
        std::memcpy(FItems.get(), other.FItems.get(), size_t(other.FCount) * size_t(FItemSize));
    FCount = other.FCount;
}

TRecList& TRecList::operator=(const TRecList& other) {
    if (this == &other) return *this;
    if (other.FItemSize != FItemSize) throw EListError("Неверный размер элемента списка");
    Changing();
    // The count is zeroed first so that SetCapacity does not copy old records that are about to be
    // overwritten. The capacity never shrinks here, and this list's events are kept.
    FCount = 0;
    SetCapacity(std::max(FCapacity, other.FCount));
    if (other.FCount > 0)
        std::memcpy(FItems.get(), other.FItems.get(), size_t(other.FCount) * size_t(FItemSize));
    FCount = other.FCount;
    FSorted = other.FSorted;
    FDuplicates = other.FDuplicates;
    FCompareValues = other.FCompareValues;
    Changed();
    return *this;
}

int TRecList::Compare(const void* a, const void* b) const {
    if (FCompareValues) return FCompareValues(a, b);
    return std::memcmp(a, b, size_t(FItemSize)); // memcmp compares unsigned bytes
}

void TRecList::SetCapacity(int capacity) {
    // The capacity never drops below the count, so a request of 0 on a filled list only trims the
    // spare room.
    if (capacity < FCount) capacity = FCount;
    if (capacity == FCapacity) return;
    auto items = std::make_unique<uint8_t[]>(size_t(capacity) * size_t(FItemSize));
    if (FCount > 0) std::memcpy(items.get(), FItems.get(), size_t(FCount) * size_t(FItemSize));
    FItems = std::move(items);
    FCapacity = capacity;
}

void TRecList::Grow() {
    // Small lists grow by Delta, large ones by a quarter, so appends stay amortised O(1).
    SetCapacity(FCapacity + std::max(Delta, FCapacity / 4));
}

void TRecList::InsertAt(int index, const void* item) {
    if (FCount == FCapacity) Grow();
    uint8_t* place = At(index);
    // The tail from index onward moves one record to the right; an index equal to Count appends.
    if (index < FCount)
        std::memmove(place + FItemSize, place, size_t(FCount - index) * size_t(FItemSize));
    std::memcpy(place, item, size_t(FItemSize));
    ++FCount;
}

bool TRecList::Find(const void* item, int& index) const {
    int lo = 0, hi = FCount - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = Compare(At(mid), item);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Duplicates sit side by side: keep bisecting left for the first.
            }
        }
    }
    // Example over 10, 20, 20, 30: searching for 20 ends with index 1 and true, and searching for
    // 25 ends with index 3 and false.
    index = lo;
    return found;
}

int TRecList::Add(const void* item) {
    int index = FCount;
    if (FSorted) {
        // Find leaves index at the first equal record. dupAccept therefore inserts the new record
        // before its equals, and dupIgnore returns that first record without any event.
        if (Find(item, index)) {
            if (FDuplicates == dupIgnore) return index;
            if (FDuplicates == dupError) throw EListError("Значение уже имеется в списке");
        }
    }
    Changing();
    InsertAt(index, item);
    Changed();
    return index;
}

void TRecList::Insert(int index, const void* item) {
    if (FSorted) throw EListError("Операция недопустима для сортированного списка");
    if (index < 0 || index > FCount) IndexError(index);
    Changing();
    InsertAt(index, item);
    Changed();
}

void TRecList::Delete(int index) {
    if (index < 0 || index >= FCount) IndexError(index);
    Changing();
    --FCount;
    if (index < FCount) {
        uint8_t* place = At(index);
        std::memmove(place, place + FItemSize, size_t(FCount - index) * size_t(FItemSize));
    }
    Changed();
}

void TRecList::Clear() {
    Changing();
    // The buffer is freed rather than kept, so the capacity returns to 0.
    FCount = 0;
    FItems.reset();
    FCapacity = 0;
    Changed();
}

int TRecList::IndexOf(const void* item) const {
    if (FSorted) {
        int index;
        return Find(item, index) ? index : -1;
    }
    for (int i = 0; i < FCount; ++i)
        if (Compare(At(i), item) == 0) return i;
    return -1;
}

void TRecList::SetSorted(bool value) {
    if (value == FSorted) return;
    // Switching off, or switching on with fewer than two records, only sets the flag and fires no
    // event.
    if (value && FCount > 1) {
        Changing();
        // Sort an index permutation and rebuild: records are opaque bytes here.
        std::vector<int> order(static_cast<size_t>(FCount));
        for (int i = 0; i < FCount; ++i)
            order[size_t(i)] = i;
        // The stable sort keeps equal records in their old order, and the new buffer keeps the old
        // capacity.
        std::stable_sort(order.begin(), order.end(),
                         [this](int a, int b) { return Compare(At(a), At(b)) < 0; });
        auto items = std::make_unique<uint8_t[]>(size_t(FCapacity) * size_t(FItemSize));
        for (int i = 0; i < FCount; ++i)
            std::memcpy(items.get() + size_t(i) * size_t(FItemSize), At(order[size_t(i)]),
                        size_t(FItemSize));
        FItems = std::move(items);
        FSorted = true;
        Changed();
        return;
    }
    FSorted = value;
}

void* TRecList::Items(int index) {
    if (index < 0 || index >= FCount) IndexError(index);
    return At(index);
}

const void* TRecList::Items(int index) const {
    if (index < 0 || index >= FCount) IndexError(index);
    return At(index);
}

int CompareLongint(const void* a, const void* b) {
    const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
    // Comparisons are used instead of x - y, which can overflow for values far apart.
    return x < y ? -1 : (x > y ? 1 : 0);
}
