#pragma once
// Reference-counted objects shared by several owners (the errors and error
// types of a check, which a checker's list and a window's grouped list hold at
// once), the counted reference that holds them, and the counted list.
//
// A TRefObject starts with no reference; the first TRefPtr takes one and the
// last one to let go deletes the object. A TRefObjectList takes a reference
// for each item added and drops it when the item is deleted, but hands it to
// the caller when the item is extracted; every change is announced through the
// virtual Notify, so a list can tell its owner.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TRefObject {
public:
    TRefObject() = default;
    TRefObject(const TRefObject&) = delete;
    TRefObject& operator=(const TRefObject&) = delete;

    void AddRef() const noexcept { ++FRefCount; }
    void Release() const noexcept {
        if (--FRefCount == 0) delete this;
    }
    std::uint32_t RefCount() const noexcept { return FRefCount; }

protected:
    virtual ~TRefObject() = default;

private:
    // Single-threaded by design: every holder lives on the user-interface thread.
    mutable std::uint32_t FRefCount = 0;
};

// Holds one reference to a TRefObject.
template <class T>
class TRefPtr {
public:
    TRefPtr() = default;
    TRefPtr(std::nullptr_t) {}
    TRefPtr(T* object) : FObject(object) {
        if (FObject) FObject->AddRef();
    }
    TRefPtr(const TRefPtr& other) : TRefPtr(other.FObject) {}
    TRefPtr(TRefPtr&& other) noexcept : FObject(std::exchange(other.FObject, nullptr)) {}
    template <class U>
    TRefPtr(const TRefPtr<U>& other) : TRefPtr(static_cast<T*>(other.Get())) {}
    ~TRefPtr() { Reset(); }
    TRefPtr& operator=(TRefPtr other) noexcept {
        std::swap(FObject, other.FObject);
        return *this;
    }

    void Reset() {
        if (T* old = std::exchange(FObject, nullptr)) old->Release();
    }
    T* Get() const { return FObject; }
    T* operator->() const { return FObject; }
    T& operator*() const { return *FObject; }
    explicit operator bool() const { return FObject != nullptr; }
    friend bool operator==(const TRefPtr& a, const TRefPtr& b) { return a.FObject == b.FObject; }

private:
    T* FObject = nullptr;
};

template <class T, class... Args>
TRefPtr<T> MakeRef(Args&&... args) {
    return TRefPtr<T>(new T(std::forward<Args>(args)...));
}

// What happened to an item of a TRefObjectList.
enum class TListNotification { lnAdded, lnExtracted, lnDeleted };

template <class T>
class TRefObjectList {
public:
    TRefObjectList() = default;
    TRefObjectList(const TRefObjectList&) = delete;
    TRefObjectList& operator=(const TRefObjectList&) = delete;
    // Drops the references without announcing anything: the owner is going.
    virtual ~TRefObjectList() = default;

    std::size_t Count() const { return FItems.size(); }
    T* Items(std::size_t index) const { return FItems.at(index).Get(); }
    const std::vector<TRefPtr<T>>& All() const { return FItems; }
    std::ptrdiff_t IndexOf(const T* item) const {
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].Get() == item) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }

    void Add(TRefPtr<T> item) {
        FItems.push_back(std::move(item));
        Notify(*FItems.back(), TListNotification::lnAdded);
    }
    // Takes the item out; its reference goes to the caller. Nothing when absent.
    TRefPtr<T> Extract(const T* item) {
        const std::ptrdiff_t index = IndexOf(item);
        if (index < 0) return {};
        TRefPtr<T> taken = std::move(FItems[index]);
        FItems.erase(FItems.begin() + index);
        Notify(*taken, TListNotification::lnExtracted);
        return taken;
    }
    void Delete(std::size_t index) {
        TRefPtr<T> dropped = std::move(FItems.at(index));
        FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
        Notify(*dropped, TListNotification::lnDeleted);
    }
    // Deletes every item, last first, each announced.
    void Clear() {
        while (!FItems.empty())
            Delete(FItems.size() - 1);
    }

protected:
    // Called after the change; the item is still alive during the call.
    virtual void Notify(T&, TListNotification) {}

private:
    std::vector<TRefPtr<T>> FItems;
};
