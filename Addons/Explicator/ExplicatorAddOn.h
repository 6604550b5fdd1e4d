#pragma once
// The explication add-on: the area of each land category inside each chosen parcel. Its commands
// come with its windows; until then its command list is the base one.

#include "AddonLib/M2AddonImp.h"

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_ExplicatorAddOn = MakeGUID("{1DFD42A1-12B0-4107-A913-BBAF46C1039C}");

class TExplicatorAddOn : public TM2CustomAddon {
public:
    TExplicatorAddOn();
};
