#pragma once
// The explication add-on: the area of each land category inside each chosen
// parcel. Its one command, "CalcExplication", shows the explication window,
// made on first use. The add-on holds the explication parameters: read from
// the registry when it is made, taken over each time the parameter dialog is
// confirmed.

#include "AddonLib/M2AddonImp.h"
#include "Addons/Explicator/ExplParams.h"

#include <filesystem>

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_ExplicatorAddOn = MakeGUID("{1DFD42A1-12B0-4107-A913-BBAF46C1039C}");

inline constexpr std::int32_t kCalcExplicationCommand = 1;

class TExplicatorAddOn : public TM2CustomAddon {
public:
    // `home`: the folder of the registry the parameters live in.
    explicit TExplicatorAddOn(std::filesystem::path home);

    void GetMacroList(TM2MacroAttrsList& list) override;
    void ExecuteMacro(std::int32_t command, std::int32_t params) override;
    bool GetBitmap(IStream* stream, std::int32_t bitmap) override;

    TExplParams& Params() { return FParams; }
    const std::filesystem::path& Home() const { return FHome; }

private:
    std::filesystem::path FHome;
    TExplParams FParams;
    std::int32_t FBitmap;
};
