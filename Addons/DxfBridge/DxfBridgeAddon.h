#pragma once
// The DXF exchange add-on: imports DXF drawings into map layers and exports map objects to DXF.
// Its command "ServiceDxfImport" shows the import wizard, "ServiceDxfExport" the export dialog.

#include "AddonLib/M2AddonImp.h"

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_DxfBridgeAddon = MakeGUID("{267DF003-89CE-4CAB-8747-15A74A0887D4}");

inline constexpr std::int32_t kServiceDxfImportCommand = 1;
inline constexpr std::int32_t kServiceDxfExportCommand = 2;

class TDxfBridgeAddon : public TM2CustomAddon {
public:
    TDxfBridgeAddon();

    void GetMacroList(TM2MacroAttrsList& list) override;
    void ExecuteMacro(std::int32_t command, std::int32_t params) override;
};
