#pragma once
// The tracing add-on: creates map objects by tracing along existing ones. One
// command, "Trace", which opens the tracing pad; while the pad is open the
// host's selection notices go to it.

#include "AddonLib/M2AddonImp.h"

// Class id of the tracing add-on; never changes.
inline constexpr CLSID CLSID_TraceAddOn = MakeGUID("{4765C33D-A13B-41E3-B40E-B1E9D3C1FC64}");

// What the add-on tells the tracing pad of the host's selection.
class TTracePadLink {
public:
    virtual ~TTracePadLink() = default;
    virtual void ObjectSelected(const TM2ID& objectID) = 0;
    virtual void ObjectUnselected(const TM2ID& objectID) = 0;
};

class TTraceAddOn : public TM2CustomAddon {
public:
    TTraceAddOn();

    void GetMacroList(TM2MacroAttrsList& list) override;
    // Command 0 shows the tracing pad, made on first use; a failure is shown.
    void ExecuteMacro(std::int32_t command, std::int32_t params) override;
    // Selection (16) and deselection (32) of the object under key 4 go to the
    // pad; nothing happens while there is none.
    void Notify(std::int32_t advise, const TM2ParamsList& params) override;
    // True and the bitmap written for a non-zero handle; false for 0.
    bool GetBitmap(IStream* stream, std::int32_t bitmap) override;

    // The open pad, or null; not owned.
    void SetPad(TTracePadLink* pad) { FPad = pad; }
    std::int32_t Bitmap() const { return FBitmap; }

private:
    std::int32_t FBitmap;
    TTracePadLink* FPad = nullptr;
};
