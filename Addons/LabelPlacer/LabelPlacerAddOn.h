#pragma once
// The labelling add-on: places label objects for the objects of chosen styles. Its commands come
// with its windows; until then its command list is the base one.

#include "AddonLib/M2AddonImp.h"

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_LabelPlacerAddOn = MakeGUID("{34BC7C46-7528-49F9-948E-BB33535E3849}");

class TLabelPlacerAddOn : public TM2CustomAddon {
public:
    TLabelPlacerAddOn();
};
