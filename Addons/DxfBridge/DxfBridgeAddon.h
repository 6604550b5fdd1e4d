#pragma once
// The DXF exchange add-on: imports DXF drawings into map layers and exports map objects to DXF.
// Its commands come with its windows; until then its command list is the base one.

#include "AddonLib/M2AddonImp.h"

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_DxfBridgeAddon = MakeGUID("{267DF003-89CE-4CAB-8747-15A74A0887D4}");

class TDxfBridgeAddon : public TM2CustomAddon {
public:
    TDxfBridgeAddon();
};
