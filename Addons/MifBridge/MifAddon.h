#pragma once
// The MIF/MID exchange add-on: imports MapInfo MIF/MID files and exports maps, layers and styles
// to them. Its commands come with its windows; until then its command list is the base one.

#include "AddonLib/M2AddonImp.h"

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_MifAddon = MakeGUID("{EFD19232-95AC-4A09-B88A-20332CDE3E64}");

class TMifAddon : public TM2CustomAddon {
public:
    TMifAddon();
};
