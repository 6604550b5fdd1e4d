#pragma once
// The minimal COM of our own that the add-ons and the host speak across the
// library boundary: result codes, GUIDs, IUnknown, IClassFactory and a
// reference-holding pointer. Interfaces are pure virtual structs; each names
// its interface id (`Iid`) and the interface it extends (`TBase`), so that one
// QueryInterface implementation can answer for a whole inheritance chain.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

// ---- Result codes -----------------------------------------------------------

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
inline constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001E);
inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// ---- GUID -------------------------------------------------------------------

// 16 bytes in the Windows layout, so that records holding a class id keep
// their byte layout.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;

inline constexpr GUID GUID_NULL{};

namespace ComDetail {
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
} // namespace ComDetail

// Reads the 38-character registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// (either letter case); nothing else is accepted. Usable at compile time, so
// interface ids are written as text.
constexpr std::optional<GUID> TryStringToGUID(std::string_view text) {
    constexpr std::size_t kLength = 38;
    if (text.size() != kLength || text.front() != '{' || text.back() != '}') return std::nullopt;
    std::uint8_t bytes[16]{};
    std::size_t byte = 0;
    for (std::size_t i = 1; i + 1 < kLength;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = ComDetail::HexDigit(text[i]);
        const int low = ComDetail::HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    GUID g{};
    g.Data1 = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
              std::uint32_t(bytes[2]) << 8 | bytes[3];
    g.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int k = 0; k < 8; ++k)
        g.Data4[k] = bytes[8 + k];
    return g;
}

// Compile-time GUID from its text; a malformed literal fails to compile.
consteval GUID MakeGUID(std::string_view text) {
    const std::optional<GUID> g = TryStringToGUID(text);
    if (!g) throw "malformed GUID literal";
    return *g;
}

// Raises EConvertError naming the text when it is not a GUID.
GUID StringToGUID(std::string_view text);

// The registry form: braces, upper-case hexadecimal, groups 8-4-4-4-12.
std::string GUIDToString(const GUID& guid);

// A new random (version 4) GUID.
GUID CreateGUID();

// ---- Interfaces -------------------------------------------------------------

struct IUnknown {
    static constexpr IID Iid = MakeGUID("{00000000-0000-0000-C000-000000000046}");

    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{00000001-0000-0000-C000-000000000046}");

    // `outer` must be null: aggregation is not supported.
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// True when `iid` names interface I or one it extends.
template <class I> constexpr bool InterfaceIs(const IID& iid) {
    if (iid == I::Iid) return true;
    if constexpr (requires { typename I::TBase; }) return InterfaceIs<typename I::TBase>(iid);
    return false;
}

// ---- TComPtr ----------------------------------------------------------------

// Holds exactly one reference to a COM object. Constructing from a raw pointer
// adds a reference; `Attach` adopts one that the caller already owns (an out
// parameter); `Put` releases the held object and exposes the slot for a call
// that returns a new reference.
template <class T> class TComPtr {
public:
    TComPtr() = default;
    TComPtr(std::nullptr_t) {}
    explicit TComPtr(T* object) : FObject(object) {
        if (FObject) FObject->AddRef();
    }
    TComPtr(const TComPtr& other) : TComPtr(other.FObject) {}
    TComPtr(TComPtr&& other) noexcept : FObject(std::exchange(other.FObject, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> TComPtr(const TComPtr<U>& other)
        : TComPtr(static_cast<T*>(other.Get())) {}
    ~TComPtr() { Reset(); }

    TComPtr& operator=(TComPtr other) noexcept {
        std::swap(FObject, other.FObject);
        return *this;
    }

    static TComPtr Attach(T* owned) {
        TComPtr result;
        result.FObject = owned;
        return result;
    }
    T* Detach() { return std::exchange(FObject, nullptr); }
    void Reset() {
        if (T* old = std::exchange(FObject, nullptr)) old->Release();
    }
    T** Put() {
        Reset();
        return &FObject;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    T* Get() const { return FObject; }
    T* operator->() const { return FObject; }
    T& operator*() const { return *FObject; }
    explicit operator bool() const { return FObject != nullptr; }

    // Asks the held object for interface U; empty when it has none.
    template <class U> TComPtr<U> Query() const {
        TComPtr<U> result;
        if (FObject) FObject->QueryInterface(U::Iid, result.PutVoid());
        return result;
    }

private:
    T* FObject = nullptr;
};

// ---- Implementation helper --------------------------------------------------

// Reference counting and QueryInterface for a class implementing the listed
// interfaces (each with its whole `TBase` chain). The first interface answers
// for IUnknown, so every query for IUnknown gives the same pointer. The object
// deletes itself on its last Release. `TComServer` counts live objects through
// the two hooks, so that a module knows when it may be unloaded.
void ComObjectCreated();
void ComObjectDestroyed();

// Class factories are not counted: a module whose only live objects are its
// factories may be unloaded.
struct TNotCounted {};

template <class... Interfaces> class TComObject : public Interfaces... {
public:
    TComObject() { ComObjectCreated(); }
    explicit TComObject(TNotCounted) : FCounted(false) {}
    // Hands the same arguments to every base: for classes built of several
    // implementation parts that share one state.
    template <class... Args>
    explicit TComObject(std::in_place_t, const Args&... args) : Interfaces(args...)... {
        ComObjectCreated();
    }
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IUnknown::Iid)
            *object = FirstInterface();
        else
            (TryInterface<Interfaces>(iid, object) || ...);
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++FRefCount; }
    std::uint32_t Release() override {
        const std::uint32_t left = --FRefCount;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~TComObject() {
        if (FCounted) ComObjectDestroyed();
    }

private:
    using TFirst = std::tuple_element_t<0, std::tuple<Interfaces...>>;

    IUnknown* FirstInterface() { return static_cast<TFirst*>(this); }

    template <class I> bool TryInterface(const IID& iid, void** object) {
        if (!InterfaceIs<I>(iid)) return false;
        // Through IUnknown, so that an implementation class standing for its
        // interface hands out the interface's own pointer.
        *object = static_cast<IUnknown*>(static_cast<I*>(this));
        return true;
    }

    std::atomic<std::uint32_t> FRefCount{0};
    const bool FCounted = true;
};

// Creates a COM object and hands back its first reference.
template <class T, class... Args> TComPtr<T> MakeComObject(Args&&... args) {
    return TComPtr<T>(new T(std::forward<Args>(args)...));
}
