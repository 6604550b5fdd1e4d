/*
 * Implements the add-on. The constructor registers its class id, name and caption, and loads the
 * toolbar picture once. GetMacroList publishes the one check command with that picture.
 * ExecuteMacro opens the check master for that command. GetBitmap writes a picture handle the host
 * asks for into a stream. The handle loaded in the constructor is the one handed out in the macro
 * list, and the host later asks for it back through GetBitmap.
 */
#include "Addons/DbAuditor/DbAuditorAddon.h"

#include "AddonLib/AddonBitmaps.h"
#include "AddonLib/Ui/MessageService.h"
#include "Addons/DbAuditor/Ui/CheckMasterForm.h"

namespace {

// The toolbar picture of the check master: a map sheet with a red tick.
std::vector<std::uint8_t> CheckBitmap() {
    return MakeBitmap(
        {"................", ".##########.....", ".#........#.....", ".#.####...#.....",
         ".#........#.....", ".#.######.#.....", ".#........#...R.", ".#.###....#..RR.",
         ".#........#.RR..", ".#.#####..#RR...", ".#.......RRR....", ".#R.....RR#.....",
         ".#RR...RR.#.....", ".##RR#RR###.....", "....RRR.........", ".....R.........."},
        {{'.', 0xC0C0C0}, {'#', 0x000000}, {'R', 0xFF0000}});
}

} // namespace

// FBitmap is loaded here once, so the macro list hands out the same handle each time it is built.
TDbAuditorAddon::TDbAuditorAddon()
    : TM2CustomAddon(CLSID_DbAuditorAddon, "CheckDataBaseMasterAddon",
                     "Модуль проверки базы данных", 48),
      FBitmap(LoadBitmap(CheckBitmap())) {}

TDbAuditorAddon::~TDbAuditorAddon() = default;

// QPointer clears itself when the window is destroyed, so this gives null after the master is
// closed, never a dangling pointer.
TCheckMasterForm* TDbAuditorAddon::Form() const {
    return FForm.data();
}

void TDbAuditorAddon::GetMacroList(TM2MacroAttrsList& list) {
    // The base add-on's entries come first, and the check command is appended after them.
    TM2CustomAddon::GetMacroList(list);
    TM2MacroAttrs check{};
    check.Command = kCheckTerrimDbCommand;
    check.Name.Set("CheckTerrimDb");
    check.Hint.Set("Проверка базы данных...");
    check.MenuPath.Set("Сервис\\Проверка БД\\Мастер проверки");
    check.ToolbarName.Set("CheckTerrimDb");
    check.ToolbarGroup.Set("CheckTerrimDb");
    check.Bitmap = FBitmap;
    list.Add(check);
}

void TDbAuditorAddon::ExecuteMacro(std::int32_t command, std::int32_t) {
    // Any other command number is ignored, and the second argument is never used.
    if (command != kCheckTerrimDbCommand) return;
    // A failure while showing the master is reported to the user and does not leave the host's
    // call as an exception.
    try {
        ShowCheckMaster(*this, FForm, FConfig);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

bool TDbAuditorAddon::GetBitmap(IStream* stream, std::int32_t bitmap) {
    // Handle 0 means there is no picture: the host gets false and the stream is left untouched.
    if (bitmap == 0) return false;
    SaveBitmapToIStream(bitmap, M2Out(stream));
    return true;
}
