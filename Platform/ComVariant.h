#pragma once
// Texts and values of the automation interfaces, as COM passes them: BSTR,
// a text the callee allocates and the caller frees with SysFreeString (both
// through the one C library of the process, so any module may free what
// another allocated), and VARIANT, a typed value that may own a BSTR.
// Texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

using BSTR = char*;

// A new zero-terminated copy of the text; nullptr stands for the empty text.
BSTR SysAllocString(std::string_view text);
void SysFreeString(BSTR text);

// Owns one BSTR: the out parameter of a call, and the text read from it.
class TBStr {
public:
    TBStr() = default;
    explicit TBStr(std::string_view text) : FText(SysAllocString(text)) {}
    TBStr(const TBStr&) = delete;
    TBStr& operator=(const TBStr&) = delete;
    TBStr(TBStr&& other) noexcept : FText(std::exchange(other.FText, nullptr)) {}
    TBStr& operator=(TBStr&& other) noexcept {
        std::swap(FText, other.FText);
        return *this;
    }
    ~TBStr() { SysFreeString(FText); }

    BSTR* Put() {
        SysFreeString(std::exchange(FText, nullptr));
        return &FText;
    }
    BSTR Detach() { return std::exchange(FText, nullptr); }
    std::string Str() const { return FText ? std::string(FText) : std::string(); }

private:
    BSTR FText = nullptr;
};

// The value kinds of VARIANT (the OLE numbers).
enum TVarKind : std::uint16_t {
    vkEmpty = 0,
    vkNull = 1,
    vkInt = 3,
    vkDouble = 5,
    vkDate = 7, // days since 1899-12-30, as a double
    vkText = 8,
    vkBool = 11,
};

struct VARIANT {
    TVarKind vt;
    union {
        std::int32_t lVal;
        double dblVal; // also the date
        BSTR bstrVal;
        std::int32_t boolVal; // 0 false, -1 true
    };
};

// Frees what the value owns and leaves it empty.
void VariantClear(VARIANT& value);

// Owns one VARIANT.
class TVariant {
public:
    TVariant() { FValue.vt = vkEmpty; }
    static TVariant Null();
    static TVariant Int(std::int32_t value);
    static TVariant Double(double value);
    static TVariant Date(double value);
    static TVariant Bool(bool value);
    static TVariant Text(std::string_view text);
    TVariant(const TVariant& other);
    TVariant& operator=(const TVariant& other);
    ~TVariant() { VariantClear(FValue); }

    VARIANT* Put() {
        VariantClear(FValue);
        return &FValue;
    }
    const VARIANT& Value() const { return FValue; }
    // Hands the value over (with any text it owns) and leaves this empty.
    VARIANT Detach() {
        const VARIANT value = FValue;
        FValue.vt = vkEmpty;
        return value;
    }
    TVarKind Kind() const { return FValue.vt; }
    bool IsNull() const { return FValue.vt == vkNull || FValue.vt == vkEmpty; }
    // The value as a user reads it: numbers in the C locale's form, booleans
    // as "1" and "0", null as "".
    std::string AsText() const;

private:
    VARIANT FValue;
};
