/*
 * Registers the single command Trace with the host: its menu path, toolbar and a bitmap built once
 * when the add-on is constructed. Running command 0 opens the tracing pad. While a pad is linked
 * through SetPad, the host's select and unselect notices are passed on to it. The bitmap is
 * written out whenever the host asks for it by its handle.
 */
#include "Addons/Trace/TraceAddOn.h"

#include "AddonLib/AddonBitmaps.h"
#include "AddonLib/Ui/MessageService.h"
#include "Addons/Trace/Ui/TracePadForm.h"

namespace {

// The toolbar picture of the command "Trace": a path running along the edge of
// a parcel, its traced part in red.
std::vector<std::uint8_t> TraceBitmap() {
    return MakeBitmap(
        {"................", ".##########.....", ".#........#.....", ".#........#.....",
         ".#........#.....", ".#........######", ".#.............#", ".#.............#",
         ".RRRRRRRR......#", "........R......#", "........R......#", "........R......#",
         "........R......#", "........R......#", "........RRRRRRRR", "................"},
        {{'.', 0xC0C0C0}, {'#', 0x000000}, {'R', 0xFF0000}});
}

} // namespace

TTraceAddOn::TTraceAddOn()
    : TM2CustomAddon(CLSID_TraceAddOn, "Создание объектов трассировкой",
                     "ГИС Расширение создания объектов трассировкой ", 48),
      FBitmap(LoadBitmap(TraceBitmap())) {}

// The base class's entries are listed first, then the one command; its Command number 0 is the
// only one ExecuteMacro acts on.
void TTraceAddOn::GetMacroList(TM2MacroAttrsList& list) {
    TM2CustomAddon::GetMacroList(list);
    TM2MacroAttrs trace{};
    trace.Command = 0;
    trace.Name.Set("Trace");
    trace.Hint.Set("Трассировка");
    trace.MenuPath.Set("С&ервис\\Трассировка");
    trace.MenuShortCut = 0;
    trace.ToolbarName.Set("Сервис");
    trace.ToolbarGroup.Set("Сервис");
    trace.Bitmap = FBitmap;
    list.Add(trace);
}

// Any other command number is ignored, and a std::exception raised while showing the pad is
// reported here instead of reaching the host.
void TTraceAddOn::ExecuteMacro(std::int32_t command, std::int32_t) {
    if (command != 0) return;
    try {
        ShowTracePad(*this);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TTraceAddOn::Notify(std::int32_t advise, const TM2ParamsList& params) {
    if (!FPad) return;
    if (advise == kadvSelect)
        FPad->ObjectSelected(M2ID(params.Items(kparObjectID)));
    else if (advise == kadvUnselect)
        FPad->ObjectUnselected(M2ID(params.Items(kparObjectID)));
}

bool TTraceAddOn::GetBitmap(IStream* stream, std::int32_t bitmap) {
    if (bitmap == 0) return false;
    SaveBitmapToIStream(bitmap, M2Out(stream));
    return true;
}
