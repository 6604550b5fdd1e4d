#pragma once
// Reading the host's automation model in one line per call: each helper runs
// the call, raises EHResultError with the host's text when it fails, and
// hands back what the out-parameter received.

#include "AddonLib/M2Addon.h"
#include "Sdk/TerrimInterfaces.h"

#include <string>

template <class F>
std::string AutoText(F&& call) {
    TBStr text;
    CheckEResult(call(text.Put()));
    return text.Str();
}

template <class I, class F>
TComPtr<I> AutoObject(F&& call) {
    TComPtr<I> object;
    CheckEResult(call(object.Put()));
    return object;
}

template <class F>
std::int32_t AutoInt(F&& call) {
    std::int32_t value = 0;
    CheckEResult(call(&value));
    return value;
}

template <class F>
bool AutoBool(F&& call) {
    BOOL value = 0;
    CheckEResult(call(&value));
    return value != 0;
}
