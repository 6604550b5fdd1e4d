#pragma once
// The shapefile import add-on: ESRI shapefiles with their dBASE attribute tables. Its commands
// come with its windows; until then its command list is the base one.

#include "AddonLib/M2AddonImp.h"

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_ShapeAddon = MakeGUID("{B3501C38-FFAE-4947-9304-B03E50084877}");

class TShapeAddon : public TM2CustomAddon {
public:
    TShapeAddon();
};
