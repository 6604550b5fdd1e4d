/*
 * Implements the add-on's own host-facing objects. IM2EditorImp receives each editor call from the
 * host and forwards it to its TM2CustomEditor inside M2SafeCall, so a thrown error reaches the
 * host as E_FAIL plus error info. TM2CustomEditor creates that interface object, takes a reference
 * on it at construction and deletes it in its destructor. The factories wrap new list objects for
 * callers, and the M2 helpers fill host records such as points, contour commands and context-menu
 * entries.
 */
#include "AddonLib/M2AddonD.h"

#include <utility>

// The index goes into the text as is; for example, -1 gives "... (-1)".
std::string ListIndexErrorText(std::int32_t index) {
    return "Индекс списка вне границ (" + std::to_string(index) + ")";
}

TM2MacroAttrsList NewMacroAttrsList() {
    // The cast picks the IM2MacroAttrsList pointer that the wrapper will hold and manage.
    return TM2MacroAttrsList(static_cast<IM2MacroAttrsList*>(new IM2MacroAttrsListImp));
}

TM2ContextMacroAttrsList NewContextMacroAttrsList() {
    return TM2ContextMacroAttrsList(
        static_cast<IM2ContextMacroAttrsList*>(new IM2ContextMacroAttrsListImp));
}

// ---- IM2EditorImp --------------------------------------------------------------

IM2EditorImp::IM2EditorImp(TM2CustomEditor* editor) : FEditor(editor) {
    FController = editor;
}

HRESULT IM2EditorImp::i_GetEditorOptions(std::int32_t* options) {
    return M2SafeCall(kEditorSource, [&] { M2Out(options) = FEditor->GetEditorOptions(); });
}
HRESULT IM2EditorImp::i_HideDragging() {
    return M2SafeCall(kEditorSource, [&] { FEditor->HideDragging(); });
}
HRESULT IM2EditorImp::i_ShowDragging(TPoint mouse) {
    return M2SafeCall(kEditorSource, [&] { FEditor->ShowDragging(mouse); });
}
HRESULT IM2EditorImp::i_MouseDown(TM2MouseButton button, TM2ShiftState shift, TPoint mouse) {
    return M2SafeCall(kEditorSource, [&] { FEditor->MouseDown(button, shift, mouse); });
}
HRESULT IM2EditorImp::i_MouseMove(TM2ShiftState shift, TPoint mouse) {
    return M2SafeCall(kEditorSource, [&] { FEditor->MouseMove(shift, mouse); });
}
HRESULT IM2EditorImp::i_MouseUp(TM2MouseButton button, TM2ShiftState shift, TPoint mouse) {
    return M2SafeCall(kEditorSource, [&] { FEditor->MouseUp(button, shift, mouse); });
}
HRESULT IM2EditorImp::i_KeyDown(std::uint16_t key, TM2ShiftState shift) {
    return M2SafeCall(kEditorSource, [&] { FEditor->KeyDown(key, shift); });
}
HRESULT IM2EditorImp::i_KeyUp(std::uint16_t key, TM2ShiftState shift) {
    return M2SafeCall(kEditorSource, [&] { FEditor->KeyUp(key, shift); });
}
HRESULT IM2EditorImp::i_Timer() {
    return M2SafeCall(kEditorSource, [&] { FEditor->Timer(); });
}
HRESULT IM2EditorImp::i_Notification(std::int32_t what) {
    return M2SafeCall(kEditorSource, [&] { FEditor->Notification(what); });
}
HRESULT IM2EditorImp::i_GetContextMacroList(IM2ContextMacroAttrsList** list, TPoint mouse) {
    // A null out-pointer can't be written to, so the error is stored and E_FAIL is answered before
    // the body runs.
    if (!list) return RaiseM2Exception("Нет места для результата", kEditorSource);
    *list = nullptr;
    // *list was set to null first, so the host sees null on every failing path.
    const HRESULT result = M2SafeCall(kEditorSource, [&] {
        const TM2ContextMacroAttrsList items = FEditor->GetContextMacroList(mouse);
        // An empty wrapper is refused here, so success always hands the host a list.
        if (!items.Assigned()) throw Exception("Редактор не дал контекстного меню");
        *list = TComPtr<IM2ContextMacroAttrsList>(items.OleObject).Detach();
    });
    // On failure, any reference already handed over through Detach is released and the slot
    // cleared, so the host never receives a list alongside E_FAIL.
    if (FAILED(result) && *list) {
        (*list)->Release();
        *list = nullptr;
    }
    return result;
}
HRESULT IM2EditorImp::i_ExecuteMacro(std::int32_t command, std::int32_t params) {
    return M2SafeCall(kEditorSource, [&] { FEditor->ExecuteMacro(command, params); });
}
HRESULT IM2EditorImp::i_Cancel() {
    return M2SafeCall(kEditorSource, [&] { FEditor->Cancel(); });
}
HRESULT IM2EditorImp::i_Paint() {
    return M2SafeCall(kEditorSource, [&] { FEditor->Paint(); });
}

// ---- TM2CustomEditor -------------------------------------------------------------

TM2CustomEditor::TM2CustomEditor() : FIEditor(new IM2EditorImp(this)) {
    // This is the creator's reference on the interface object, given up at most once by
    // ReleaseCreatorReference.
    FIEditor->DoAddRef();
}

TM2CustomEditor::~TM2CustomEditor() {
    // Reached either from the last release (through the controller) or from
    // the add-on freeing the editor itself; the interface object goes with it.
    delete FIEditor;
}

void TM2CustomEditor::ReleaseCreatorReference() {
    // std::exchange clears the flag while reading it, so a second call returns without releasing
    // again.
    if (!std::exchange(FCreatorReferenceHeld, false)) return;
    FIEditor->DoRelease();
}

std::int32_t TM2CustomEditor::GetEditorOptions() {
    return 4;
}

TM2ContextMacroAttrsList TM2CustomEditor::GetContextMacroList(TPoint /*mouse*/) {
    // This gives a fresh, assigned list, so the emptiness check in i_GetContextMacroList passes.
    return NewContextMacroAttrsList();
}

// ---- Host records ----------------------------------------------------------------

TM2Point M2Point(double x, double y) {
    return TM2Point{x, y};
}

bool M2PointIsEqual(const TM2Point& a, const TM2Point& b) {
    // Exact comparison with no tolerance: 0.1+0.2 and 0.3 compare unequal.
    return a.X == b.X && a.Y == b.Y;
}

TM2ContourCommand M2MoveToCommand(const TM2Point& point) {
    return TM2ContourCommand::MoveTo(point);
}

TM2ContourCommand M2LineToCommand(const TM2Point& point) {
    return TM2ContourCommand::LineTo(point);
}

TM2ContourCommand M2CloseByLineCommand() {
    return TM2ContourCommand::CloseByLine();
}

TM2ContextMacroAttrs M2ContextMacro(std::int32_t command, std::string_view text,
                                    std::int32_t shortCut, bool enabled) {
    TM2ContextMacroAttrs item{};
    item.Command = command;
    // The same text serves as both the entry's name and its path.
    item.Name.Set(text);
    item.Path.Set(text);
    item.ShortCut = shortCut;
    // State is 0 for an enabled entry and 1 for a disabled one.
    item.State = enabled ? 0 : 1;
    return item;
}

TM2ContextMacroAttrs M2ContextSeparator() {
    // A separator is an entry with command 0 and text "-"; the other fields take the declaration's
    // defaults.
    return M2ContextMacro(0, "-");
}
