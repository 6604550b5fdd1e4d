#pragma once
// The labelling add-on: places label objects for the objects of chosen
// styles. Its one command, "SetObjectLabel", shows the labelling dialog.

#include "AddonLib/M2AddonImp.h"

// Class id of the add-on; never changes.
inline constexpr CLSID CLSID_LabelPlacerAddOn = MakeGUID("{34BC7C46-7528-49F9-948E-BB33535E3849}");

inline constexpr std::int32_t kSetObjectLabelCommand = 0;

class TLabelPlacerAddOn : public TM2CustomAddon {
public:
    TLabelPlacerAddOn();

    void GetMacroList(TM2MacroAttrsList& list) override;
    void ExecuteMacro(std::int32_t command, std::int32_t params) override;
    bool GetBitmap(IStream* stream, std::int32_t bitmap) override;

private:
    std::int32_t FBitmap;
};
