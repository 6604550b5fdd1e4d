#pragma once
// The shapefile import add-on: ESRI shapefiles with their dBASE attribute
// tables. One command, "ImportShape", which shows the import dialog.

#include "AddonLib/M2AddonImp.h"

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_ShapeAddon = MakeGUID("{B3501C38-FFAE-4947-9304-B03E50084877}");

inline constexpr std::int32_t kImportShapeCommand = 1;

class TShapeAddon : public TM2CustomAddon {
public:
    TShapeAddon();

    void GetMacroList(TM2MacroAttrsList& list) override;
    void ExecuteMacro(std::int32_t command, std::int32_t params) override;
};
