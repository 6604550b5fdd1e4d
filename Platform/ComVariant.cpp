/*
 * Allocates BSTRs with malloc and frees them with free, and gives TVariant value semantics. Each
 * factory sets the kind and the matching union member. A copy duplicates any text the value owns,
 * and the destructor and Put release it through VariantClear.
 */
#include "Platform/ComVariant.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

BSTR SysAllocString(std::string_view text) {
    // The empty text is a null pointer, so Text("") holds vkText with a null bstrVal, and every
    // reader here treats null as "".
    if (text.empty()) return nullptr;
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    return copy;
}

void SysFreeString(BSTR text) {
    std::free(text);
}

void VariantClear(VARIANT& value) {
    if (value.vt == vkText) SysFreeString(value.bstrVal);
    value.vt = vkEmpty;
    value.dblVal = 0;
}

TVariant TVariant::Null() {
    TVariant v;
    v.FValue.vt = vkNull;
    return v;
}

TVariant TVariant::Int(std::int32_t value) {
    TVariant v;
    v.FValue.vt = vkInt;
    v.FValue.lVal = value;
    return v;
}

TVariant TVariant::Double(double value) {
    TVariant v;
    v.FValue.vt = vkDouble;
    v.FValue.dblVal = value;
    return v;
}

TVariant TVariant::Date(double value) {
    TVariant v = Double(value);
    v.FValue.vt = vkDate;
    return v;
}

TVariant TVariant::Bool(bool value) {
    TVariant v;
    v.FValue.vt = vkBool;
    // True is stored as -1 and false as 0, while AsText prints any nonzero value as "1".
    v.FValue.boolVal = value ? -1 : 0;
    return v;
}

TVariant TVariant::Text(std::string_view text) {
    TVariant v;
    v.FValue.vt = vkText;
    v.FValue.bstrVal = SysAllocString(text);
    return v;
}

TVariant::TVariant(const TVariant& other) : FValue(other.FValue) {
    if (FValue.vt == vkText)
        FValue.bstrVal = SysAllocString(other.FValue.bstrVal ? other.FValue.bstrVal : "");
}

TVariant& TVariant::operator=(const TVariant& other) {
    if (this != &other) {
        // Copy and swap: the old value ends up in copy and is freed by its destructor. If
        // allocation throws, this object is left unchanged.
        TVariant copy(other);
        std::swap(FValue, copy.FValue);
    }
    return *this;
}

std::string TVariant::AsText() const {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    switch (FValue.vt) {
    case vkText:
        return FValue.bstrVal ? FValue.bstrVal : "";
    case vkInt:
        text << FValue.lVal;
        break;
    case vkDouble:
    case vkDate:
        // Uses 15 significant digits, so 0.1 prints as "0.1" and 1e20 as "1e+20". Dates print as
        // their day number.
        text.precision(15), text << FValue.dblVal;
        break;
    case vkBool:
        return FValue.boolVal ? "1" : "0";
    default:
        return "";
    }
    return text.str();
}
