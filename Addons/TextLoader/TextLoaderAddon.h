#pragma once
// The text and survey file import add-on: points and their attributes from delimited text, PTS,
// SDR and RPT files. Its commands come with its windows; until then its command list is the base
// one.

#include "AddonLib/M2AddonImp.h"

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_TextLoaderAddon = MakeGUID("{729254B3-6549-4D51-9732-27B5868C7A39}");

class TTextLoaderAddon : public TM2CustomAddon {
public:
    TTextLoaderAddon();
};
