#pragma once
// The text and survey file import add-on: points and their attributes from
// delimited text, PTS, SDR and RPT files. Three commands, each opening its
// window: 1 ImportText (the delimited-text wizard), 2 ImportPts and
// 3 ImportSdr (the survey dialogs; the SDR one reads RPT reports too).

#include "AddonLib/M2AddonImp.h"

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_TextLoaderAddon = MakeGUID("{729254B3-6549-4D51-9732-27B5868C7A39}");

enum TTextLoaderCommand : std::int32_t { tcImportText = 1, tcImportPts = 2, tcImportSdr = 3 };

class TTextLoaderAddon : public TM2CustomAddon {
public:
    TTextLoaderAddon();

    void GetMacroList(TM2MacroAttrsList& list) override;
    void ExecuteMacro(std::int32_t command, std::int32_t params) override;
};
