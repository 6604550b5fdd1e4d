/*
 * Registers the label placer with the host. The constructor names the add-on and loads its toolbar
 * picture, and GetMacroList offers one macro on the service toolbar. ExecuteMacro opens the label
 * placer dialog for that macro and shows any exception instead of passing it on. GetBitmap writes
 * a loaded bitmap to the host's stream.
 */
#include "Addons/LabelPlacer/LabelPlacerAddOn.h"

#include "AddonLib/AddonBitmaps.h"
#include "AddonLib/Ui/MessageService.h"
#include "Addons/LabelPlacer/Ui/LabelPlacersDialog.h"

namespace {

// The toolbar picture "SetObjectLabel": a parcel corner with a label
// baseline and a letter standing on it.
std::vector<std::uint8_t> SetObjectLabelBitmap() {
    return MakeBitmap(
        {"................", "................", "..B.............", "..B...#####.....",
         "..B...#...#.....", "..B...#####.....", "..B...#...#.....", "..B...#...#.....",
         "..B.............", "..B...RRRRRRRR..", "..B.............", "..B.............",
         "..BBBBBBBBBBBB..", "................", "................", "................"},
        {{'.', 0xC0C0C0}, {'#', 0x000000}, {'B', 0x804020}, {'R', 0xFF0000}});
}

} // namespace

TLabelPlacerAddOn::TLabelPlacerAddOn()
    : TM2CustomAddon(CLSID_LabelPlacerAddOn, "LabelPlacer AddOn", "Установка меток", 0),
      FBitmap(LoadBitmap(SetObjectLabelBitmap())) {}

void TLabelPlacerAddOn::GetMacroList(TM2MacroAttrsList& list) {
    TM2CustomAddon::GetMacroList(list);
    TM2MacroAttrs label{};
    label.Command = kSetObjectLabelCommand;
    label.Name.Set("SetObjectLabel");
    label.Hint.Set("Установить подписи у объектов");
    label.ToolbarName.Set("Сервис");
    label.ToolbarGroup.Set("Сервис");
    label.Bitmap = FBitmap;
    list.Add(label);
}

void TLabelPlacerAddOn::ExecuteMacro(std::int32_t command, std::int32_t) {
    // Any other command number is ignored.
    if (command != kSetObjectLabelCommand) return;
    try {
        ShowLabelPlacers(*this);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

bool TLabelPlacerAddOn::GetBitmap(IStream* stream, std::int32_t bitmap) {
    // A zero bitmap handle writes nothing and reports false.
    if (bitmap == 0) return false;
    SaveBitmapToIStream(bitmap, M2Out(stream));
    return true;
}
