#pragma once
// The five functions every add-on library exports with C linkage, as the host
// looks them up after loading the library.
//
//   M2DllRegisterAddOn(subKey, active)  enters each add-on of the library into
//       the host's add-on list under HKEY_LOCAL_MACHINE: kregAddOns\{class id},
//       or kregAppliedAddOns\subKey\{class id} for a non-empty subKey; default
//       value the add-on's Hint, value "Active" "1" or "0".
//   DllRegisterServer / DllUnregisterServer  the COM classes of the library
//       (HKEY_CLASSES_ROOT\CLSID\{class id}\InprocServer32 = library path).
//   DllGetClassObject  the class factory of an add-on's class id.
//   DllCanUnloadNow    S_OK when no COM object of the library is alive.

#include "Platform/Com.h"

#include <cstdint>

using TM2DllRegisterAddOn = HRESULT (*)(const char* subKey, std::int32_t active);
using TDllRegisterServer = HRESULT (*)();
using TDllUnregisterServer = HRESULT (*)();
using TDllGetClassObject = HRESULT (*)(const CLSID& classId, const IID& iid, void** object);
using TDllCanUnloadNow = HRESULT (*)();

inline constexpr const char* kM2DllRegisterAddOnName = "M2DllRegisterAddOn";
inline constexpr const char* kDllRegisterServerName = "DllRegisterServer";
inline constexpr const char* kDllUnregisterServerName = "DllUnregisterServer";
inline constexpr const char* kDllGetClassObjectName = "DllGetClassObject";
inline constexpr const char* kDllCanUnloadNowName = "DllCanUnloadNow";
