#pragma once
// The database check master add-on: checks a GIS database for geometric, topological and
// structural errors and repairs them. Its commands come with its windows; until then its command
// list is the base one.

#include "AddonLib/M2AddonImp.h"

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_DbAuditorAddon = MakeGUID("{515B397C-7081-4130-AE6D-265D1D68B259}");

class TDbAuditorAddon : public TM2CustomAddon {
public:
    TDbAuditorAddon();
};
