/*
 * Registers the one CalcExplication command with its menu path, toolbar and bitmap; running it
 * opens the explicator form for this add-on. The parameters are read once from the home directory
 * when the add-on is constructed.
 */
#include "Addons/Explicator/ExplicatorAddOn.h"

#include "AddonLib/AddonBitmaps.h"
#include "Addons/Explicator/Ui/ExplicatorCommand.h"

namespace {

// CALCEXPLICATION: a parcel split into two land categories, with a sum sign.
std::vector<std::uint8_t> CalcExplicationBitmap() {
    return MakeBitmap(
        {"................", ".##########.....", ".#GGGG#YYY#.....", ".#GGGG#YYY#.....",
         ".#GGGG#YYY#.....", ".#GGG#YYYY#.....", ".#GGG#YYYY#.....", ".#GG#YYYYY#.....",
         ".##########.....", "..........BBBBB.", "..........B.....", "...........B....",
         "............B...", "...........B....", "..........B.....", "..........BBBBB."},
        {{'.', 0xC0C0C0}, {'#', 0x000000}, {'G', 0x008000}, {'Y', 0xFFFF00}, {'B', 0x0000FF}});
}

} // namespace

// FParams reads from FHome, which relies on FHome being declared before FParams, because members
// are initialised in declaration order.
TExplicatorAddOn::TExplicatorAddOn(std::filesystem::path home)
    : TM2CustomAddon(CLSID_ExplicatorAddOn, "Расчет Экспликации", "Расчет экспликации объектов", 0),
      FHome(std::move(home)), FParams(ReadExplParams(FHome)),
      FBitmap(LoadBitmap(CalcExplicationBitmap())) {}

void TExplicatorAddOn::GetMacroList(TM2MacroAttrsList& list) {
    // The base class fills the list first, and the command is appended after its entries.
    TM2CustomAddon::GetMacroList(list);
    TM2MacroAttrs command{};
    command.Command = kCalcExplicationCommand;
    command.Name.Set("CalcExplication");
    command.Hint.Set("Расчет экспликации");
    command.MenuPath.Set("С&ервис\\&Экспликация");
    command.ToolbarName.Set("Сервис");
    command.ToolbarGroup.Set("Сервис");
    command.Bitmap = FBitmap;
    list.Add(command);
}

void TExplicatorAddOn::ExecuteMacro(std::int32_t command, std::int32_t) {
    // Any other command number is ignored, and the second argument is not used.
    if (command == kCalcExplicationCommand) ShowExplicatorForm(*this);
}

bool TExplicatorAddOn::GetBitmap(IStream* stream, std::int32_t bitmap) {
    // Bitmap 0 means there is no bitmap and nothing is written to the stream; any other handle is
    // saved to it.
    if (bitmap == 0) return false;
    SaveBitmapToIStream(bitmap, M2Out(stream));
    return true;
}
