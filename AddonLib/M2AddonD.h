#pragma once
// The COM objects an add-on makes for the host besides IM2AddOn: its command
// list, an editor's context command list, and map editors.
//
// Lifetime of an editor (the host decides it):
//   1. the add-on creates a TM2CustomEditor; its interface object holds one
//      reference, the creator's;
//   2. hands IEditor() to the map view, which takes its own reference;
//   3. calls ReleaseCreatorReference(), so the view's is the only one, and
//      from then on keeps a plain pointer to the editor;
//   4. when the view drops the last reference the interface object frees its
//      controller, the editor, whose destructor frees the interface object:
//      the editor is destroyed exactly once.

#include "AddonLib/M2Addon.h"
#include "TmLib/AClasses.h"

#include <memory>
#include <string_view>
#include <vector>

inline constexpr std::string_view kMacroListSource = "Список макросов";
inline constexpr std::string_view kContextMacroListSource = "Список контекстных макросов";
inline constexpr std::string_view kEditorSource = "Редактор карты";

// "List index out of bounds", the text of a bad position in the lists below.
std::string ListIndexErrorText(std::int32_t index);

// An ordered list of record copies behind a host list interface.
template <class TInterfaceOf, class TItem, const std::string_view& Source>
class TM2RecordListImp : public TImplements<TInterface, TInterfaceOf> {
public:
    HRESULT i_GetItem(std::int32_t index, TItem* item) override {
        return M2SafeCall(Source, [&] { M2Out(item) = At(index); });
    }
    HRESULT i_GetCount(std::int32_t* count) override {
        return M2SafeCall(Source, [&] { M2Out(count) = static_cast<std::int32_t>(FList.size()); });
    }
    // From the last entry to the first, so a failure keeps those not yet removed.
    HRESULT i_Clear() override {
        return M2SafeCall(Source, [&] {
            while (!FList.empty())
                FList.pop_back();
        });
    }
    // A negative index appends; otherwise the copy goes before position index.
    HRESULT i_Add(std::int32_t index, const TItem& item) override {
        return M2SafeCall(Source, [&] {
            if (index > static_cast<std::int32_t>(FList.size()))
                throw Exception(ListIndexErrorText(index));
            auto copy = std::make_unique<TItem>(item);
            if (index < 0)
                FList.push_back(std::move(copy));
            else
                FList.insert(FList.begin() + index, std::move(copy));
        });
    }

protected:
    ~TM2RecordListImp() override {
        while (!FList.empty())
            FList.pop_back();
    }

private:
    const TItem& At(std::int32_t index) const {
        if (index < 0 || index >= static_cast<std::int32_t>(FList.size()))
            throw Exception(ListIndexErrorText(index));
        return *FList[static_cast<std::size_t>(index)];
    }

    std::vector<std::unique_ptr<TItem>> FList;
};

class IM2MacroAttrsListImp
    : public TM2RecordListImp<IM2MacroAttrsList, TM2MacroAttrs, kMacroListSource> {};

class IM2ContextMacroAttrsListImp
    : public TM2RecordListImp<IM2ContextMacroAttrsList, TM2ContextMacroAttrs,
                              kContextMacroListSource> {};

// A new empty list, held by the wrapper.
TM2MacroAttrsList NewMacroAttrsList();
TM2ContextMacroAttrsList NewContextMacroAttrsList();

class TM2CustomEditor;

// The editor's face to the host: forwards every call to the editor.
class IM2EditorImp : public TImplements<TControlledInterface, IM2Editor> {
public:
    explicit IM2EditorImp(TM2CustomEditor* editor);

    HRESULT i_GetEditorOptions(std::int32_t* options) override;
    HRESULT i_HideDragging() override;
    HRESULT i_ShowDragging(TPoint mouse) override;
    HRESULT i_MouseDown(TM2MouseButton button, TM2ShiftState shift, TPoint mouse) override;
    HRESULT i_MouseMove(TM2ShiftState shift, TPoint mouse) override;
    HRESULT i_MouseUp(TM2MouseButton button, TM2ShiftState shift, TPoint mouse) override;
    HRESULT i_KeyDown(std::uint16_t key, TM2ShiftState shift) override;
    HRESULT i_KeyUp(std::uint16_t key, TM2ShiftState shift) override;
    HRESULT i_Timer() override;
    HRESULT i_Notification(std::int32_t what) override;
    HRESULT i_GetContextMacroList(IM2ContextMacroAttrsList** list, TPoint mouse) override;
    HRESULT i_ExecuteMacro(std::int32_t command, std::int32_t params) override;
    HRESULT i_Cancel() override;
    HRESULT i_Paint() override;

    TM2CustomEditor* FEditor;
};

// The base of a map editor: override what the editor handles.
class TM2CustomEditor : public TObject {
public:
    TM2CustomEditor();
    ~TM2CustomEditor() override;

    TM2Editor IEditor() const { return TM2Editor(static_cast<IM2Editor*>(FIEditor)); }
    // Drops the reference taken on behalf of whoever created the editor.
    void ReleaseCreatorReference();

    virtual std::int32_t GetEditorOptions();
    virtual void HideDragging() {}
    virtual void ShowDragging(TPoint /*mouse*/) {}
    virtual void MouseDown(std::int32_t /*button*/, std::int32_t /*shift*/, TPoint /*mouse*/) {}
    virtual void MouseMove(std::int32_t /*shift*/, TPoint /*mouse*/) {}
    virtual void MouseUp(std::int32_t /*button*/, std::int32_t /*shift*/, TPoint /*mouse*/) {}
    virtual void KeyDown(std::uint16_t /*key*/, std::int32_t /*shift*/) {}
    virtual void KeyUp(std::uint16_t /*key*/, std::int32_t /*shift*/) {}
    virtual void Timer() {}
    virtual void Notification(std::int32_t /*what*/) {}
    // Never empty: an empty list at least.
    virtual TM2ContextMacroAttrsList GetContextMacroList(TPoint mouse);
    virtual void ExecuteMacro(std::int32_t /*command*/, std::int32_t /*params*/) {}
    virtual void Cancel() {}
    virtual void Paint() {}

protected:
    IM2EditorImp* FIEditor;

private:
    bool FCreatorReferenceHeld = true;
};

// ---- Host records --------------------------------------------------------------

TM2Point M2Point(double x, double y);
// Exact equality of both coordinates.
bool M2PointIsEqual(const TM2Point& a, const TM2Point& b);
TM2ContourCommand M2MoveToCommand(const TM2Point& point);
TM2ContourCommand M2LineToCommand(const TM2Point& point);
TM2ContourCommand M2CloseByLineCommand();

// A context menu entry: name and path both hold the text, the hint is empty.
TM2ContextMacroAttrs M2ContextMacro(std::int32_t command, std::string_view text,
                                    std::int32_t shortCut = 0, bool enabled = true);
// The separator entry: command 0, text "-".
TM2ContextMacroAttrs M2ContextSeparator();
