#pragma once
// The MIF/MID exchange add-on: imports MapInfo MIF/MID files into the map
// database and exports its layers as such files. Its commands "ImportMif" and
// "ExportMif" show the import and the export wizard.

#include "AddonLib/M2AddonImp.h"

#include <string>

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_MifAddon = MakeGUID("{EFD19232-95AC-4A09-B88A-20332CDE3E64}");

inline constexpr std::int32_t kImportMifCommand = 1;
inline constexpr std::int32_t kExportMifCommand = 2;

class TMifAddon : public TM2CustomAddon {
public:
    TMifAddon();

    void GetMacroList(TM2MacroAttrsList& list) override;
    void ExecuteMacro(std::int32_t command, std::int32_t params) override;

private:
    // Where the wizard's open dialog starts, while the add-on is loaded.
    std::string FLastFolder;
};
