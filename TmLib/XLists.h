#pragma once
// Growable lists of fixed-size records. The geometry and tracing code keeps its
// points, rectangles and connects in these: records are copied in and out by
// value, compared either byte by byte or by a compare function, and a list may
// be kept sorted so that lookups bisect. Records must be trivially copyable;
// a record that owns something lives in a list of its own (see ILists).

#include "Platform/Exceptions.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

// A misuse of a list: an index outside it, or a duplicate the list refuses.
class EListError : public Exception {
public:
    using Exception::Exception;
};

enum TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

class TListBase;
using TListNotifyEvent = std::function<void(TListBase& sender)>;

// Count, sorting mode and change notification shared by every list. OnChanging
// fires before and OnChange after a change, but not inside BeginUpdate..EndUpdate;
// the outermost EndUpdate fires OnChange once.
class TListBase {
public:
    virtual ~TListBase() = default;

    int Count() const { return FCount; }
    bool Sorted() const { return FSorted; }
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    TListNotifyEvent FOnChange;
    TListNotifyEvent FOnChanging;

protected:
    void Changing();
    void Changed();
    [[noreturn]] static void IndexError(int index);

    int FUpdateCount = 0;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    int FCount = 0;
};

// <0, 0 or >0, as memcmp.
using TRecCompare = int (*)(const void* a, const void* b);

class TRecList : public TListBase {
public:
    // Without a compare function records compare as unsigned bytes.
    explicit TRecList(int itemSize, TRecCompare compare = nullptr);
    TRecList(const TRecList& other);
    TRecList& operator=(const TRecList& other);

    // Sorted: bisects; an equal record already present is returned (dupIgnore),
    // accepted beside it (dupAccept) or refused (dupError). Unsorted: appends.
    int Add(const void* item);
    void Insert(int index, const void* item); // unsorted lists only
    void Delete(int index);
    void Clear();
    // First index whose record compares equal, or -1 (bisection when sorted).
    int IndexOf(const void* item) const;
    // Sorted lists: true with the index of an equal record, else false with the
    // index where the record would go.
    bool Find(const void* item, int& index) const;
    void SetSorted(bool value); // sorts the records when switched on

    void* Items(int index);
    const void* Items(int index) const;
    int ItemSize() const { return FItemSize; }
    int Capacity() const { return FCapacity; }
    void SetCapacity(int capacity);
    int Compare(const void* a, const void* b) const;

protected:
    int FItemSize;
    int FCapacity = 0;
    int Delta = 16; // smallest growth step, in records
    std::unique_ptr<uint8_t[]> FItems;
    TRecCompare FCompareValues;

private:
    uint8_t* At(int index) const { return FItems.get() + size_t(index) * size_t(FItemSize); }
    void Grow();
    void InsertAt(int index, const void* item);
};

// A typed face over TRecList for one record type.
template <class T> class TTypedRecList : public TRecList {
    static_assert(std::is_trivially_copyable_v<T>, "records are copied as bytes");

public:
    explicit TTypedRecList(TRecCompare compare = nullptr) : TRecList(sizeof(T), compare) {}

    int Add(const T& item) { return TRecList::Add(&item); }
    void Insert(int index, const T& item) { TRecList::Insert(index, &item); }
    int IndexOf(const T& item) const { return TRecList::IndexOf(&item); }
    bool Find(const T& item, int& index) const { return TRecList::Find(&item, index); }
    T& operator[](int index) { return *static_cast<T*>(Items(index)); }
    const T& operator[](int index) const { return *static_cast<const T*>(Items(index)); }
    T Get(int index) const { return (*this)[index]; }
    void Set(int index, const T& item) {
        Changing();
        (*this)[index] = item;
        Changed();
    }
};

int CompareLongint(const void* a, const void* b);

// Integers ordered by value, so that a sorted list keeps them ascending.
class TLongintList : public TTypedRecList<int32_t> {
public:
    TLongintList() : TTypedRecList<int32_t>(CompareLongint) {}
};
