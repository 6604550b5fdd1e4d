#pragma once
// The add-on side of the host's add-on API: one small wrapper value type per
// host interface, and the error-info functions.
//
// A wrapper holds an interface reference (`OleObject`) and is copied and
// released like one. Each of its methods calls the interface method of the
// same name with the prefix i_ (the getters Items, Count, Contours, StyleIDs,
// ID, PainterCount, DatabaseName, DatabaseID, CurrentUser, ActiveMap,
// ActiveLayer, Scale and ZoomRect call the i_Get form) and passes the result
// through CheckEResult, so a host failure becomes an EHResultError carrying the
// host's own text. Results come back as return values; `Add` on the lists
// appends. Calling a wrapper that holds nothing raises rather than crashes.
//
// Errors the other way: every method the host calls on an add-on object runs
// inside M2SafeCall, which stores the failure in the host's error info and
// answers E_FAIL; nothing thrown ever crosses into the host.

#include "Sdk/M2Interfaces.h"
#include "Platform/Exceptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// A failed host call; the message is the host's "message. [source]".
class EHResultError : public Exception {
public:
    EHResultError(const std::string& message, HRESULT result)
        : Exception(message), FResult(result) {}
    HRESULT Result() const { return FResult; }

private:
    HRESULT FResult;
};

// The host's error info, held from i_Initialize to i_Uninitialize (module-wide).
void SetM2ErrorInfo(TComPtr<IM2ErrorInfo> errorInfo);
IM2ErrorInfo* M2ErrorInfo();

// Holds the host's error info for a caller that writes through the host as an
// initialised add-on does (the terrim verbs), so that the host's messages
// reach the user; lets it go on the way out.
class TM2ErrorInfoScope {
public:
    explicit TM2ErrorInfoScope(TComPtr<IM2ErrorInfo> info) { SetM2ErrorInfo(std::move(info)); }
    ~TM2ErrorInfoScope() { SetM2ErrorInfo({}); }
    TM2ErrorInfoScope(const TM2ErrorInfoScope&) = delete;
    TM2ErrorInfoScope& operator=(const TM2ErrorInfoScope&) = delete;
};

// Stores source and message (each cut to 255 characters) in the host's error
// info when one is held; E_FAIL in any case.
HRESULT RaiseM2Exception(std::string_view message, std::string_view source);
// "message. [source]" of the last failure; empty when there is no error info
// or it holds nothing.
std::string GetEResultText();
// The result when not negative; otherwise raises EHResultError.
HRESULT CheckEResult(HRESULT result);

// Runs one method the host called: S_OK (or what the body returns) on
// success; any exception is stored as the host error with `source` and
// answered with E_FAIL.
template <class F>
HRESULT M2SafeCall(std::string_view source, F&& body) noexcept {
    try {
        if constexpr (std::is_same_v<decltype(body()), HRESULT>) {
            return body();
        } else {
            body();
            return S_OK;
        }
    } catch (const std::exception& e) {
        return RaiseM2Exception(e.what(), source);
    } catch (...) {
        return RaiseM2Exception(kUnexpectedErrorText, source);
    }
}

// The target of an out-parameter of a method the host called; raises for null.
template <class T>
T& M2Out(T* pointer) {
    if (!pointer) throw Exception("Нет места для результата");
    return *pointer;
}

// ---- Wrappers ------------------------------------------------------------------

template <class I>
struct TM2Wrapper {
    TComPtr<I> OleObject;
    std::int32_t Dummy = 0;

    TM2Wrapper() = default;
    explicit TM2Wrapper(TComPtr<I> object) : OleObject(std::move(object)) {}
    explicit TM2Wrapper(I* object) : OleObject(object) {}

    bool Assigned() const { return static_cast<bool>(OleObject); }
    void Clear() { OleObject.Reset(); }
    // The interface; raises when the wrapper holds none.
    I& Ole() const;
};

[[noreturn]] void RaiseUnassignedWrapper();

template <class I>
I& TM2Wrapper<I>::Ole() const {
    if (!OleObject) RaiseUnassignedWrapper();
    return *OleObject;
}

struct TM2IDsList : TM2Wrapper<IM2IDsList> {
    using TM2Wrapper::TM2Wrapper;
    TM2ID Items(std::int32_t index) const;
    std::int32_t Count() const;
    void Add(const TM2ID& id) const;
    void Change(std::int32_t index, const TM2ID& id) const;
    std::vector<TM2ID> ToVector() const;
};

struct TM2IDsEnum : TM2Wrapper<IM2IDsEnum> {
    using TM2Wrapper::TM2Wrapper;
    // False after the last id.
    bool Next(TM2ID& id) const;
};

struct TM2Contour : TM2Wrapper<IM2Contour> {
    using TM2Wrapper::TM2Wrapper;
    // False when there is no (further) command.
    bool GetFirstCommand(TM2ContourCommand& command) const;
    bool GetNextCommand(TM2ContourCommand& command) const;
    TM2ContourCommand GetCommand(std::int32_t index) const;
    std::int32_t Count() const;
    void AddCommand(const TM2ContourCommand& command) const;
    void DeleteCommand(std::int32_t index) const;
    void Clear() const;
    TM2Contour Clone() const;
};

struct TM2ShapeList : TM2Wrapper<IM2ShapeList> {
    using TM2Wrapper::TM2Wrapper;
    void Add(const TM2Contour& contour, const TM2ID& styleID) const;
    std::int32_t Count() const;
    TM2Contour Contours(std::int32_t index) const;
    TM2ID StyleIDs(std::int32_t index) const;
    void Insert(std::int32_t index, const TM2Contour& contour, const TM2ID& styleID) const;
    void Delete(std::int32_t index) const;
    void Clear() const;
};

struct TM2Style : TM2Wrapper<IM2Style> {
    using TM2Wrapper::TM2Wrapper;
    TM2StyleAttrs GetAttrs() const;
    TM2IDsList GetLayerList() const;
    TM2ID ID() const;
    std::int32_t PainterCount() const;
    TM2PainterAttrs GetPainterAttrs(std::int32_t index) const;
    void AddPainter(const TM2PainterAttrs& attrs) const;
};

struct TM2ParamsList : TM2Wrapper<IM2ParamsList> {
    using TM2Wrapper::TM2Wrapper;
    // Empty when the key is absent.
    std::string Items(std::int32_t key) const;
    std::int32_t Count() const;
    std::int32_t GetKey(std::int32_t index) const;
};

struct TM2MacroAttrsList : TM2Wrapper<IM2MacroAttrsList> {
    using TM2Wrapper::TM2Wrapper;
    TM2MacroAttrs Items(std::int32_t index) const;
    std::int32_t Count() const;
    void Clear() const;
    void Add(const TM2MacroAttrs& item) const;
};

struct TM2ContextMacroAttrsList : TM2Wrapper<IM2ContextMacroAttrsList> {
    using TM2Wrapper::TM2Wrapper;
    TM2ContextMacroAttrs Items(std::int32_t index) const;
    std::int32_t Count() const;
    void Clear() const;
    void Add(const TM2ContextMacroAttrs& item) const;
};

struct TM2Editor : TM2Wrapper<IM2Editor> {
    using TM2Wrapper::TM2Wrapper;
    std::int32_t GetEditorOptions() const;
    void HideDragging() const;
    void ShowDragging(TPoint mouse) const;
    void MouseDown(TM2MouseButton button, TM2ShiftState shift, TPoint mouse) const;
    void MouseMove(TM2ShiftState shift, TPoint mouse) const;
    void MouseUp(TM2MouseButton button, TM2ShiftState shift, TPoint mouse) const;
    void KeyDown(std::uint16_t key, TM2ShiftState shift) const;
    void KeyUp(std::uint16_t key, TM2ShiftState shift) const;
    void Timer() const;
    void Notification(std::int32_t what) const;
    TM2ContextMacroAttrsList GetContextMacroList(TPoint mouse) const;
    void ExecuteMacro(std::int32_t command, std::int32_t params) const;
    void Cancel() const;
    void Paint() const;
};

struct TM2AddOnManager : TM2Wrapper<IM2AddOnManager> {
    using TM2Wrapper::TM2Wrapper;
    TM2WindowHandle GetMainWindow() const;
    TM2WindowHandle GetAppDesktop() const;
};

struct TM2GISDatabase : TM2Wrapper<IM2GISDatabase> {
    using TM2Wrapper::TM2Wrapper;
    TM2IDsList GetAreaList() const;
    TM2AreaAttrs GetAreaAttrs(const TM2ID& areaID) const;
    TM2IDsList GetMapList(const TM2ID& areaID) const;
    TM2MapAttrs GetMapAttrs(const TM2ID& mapID) const;
    TM2IDsList GetLayerList(const TM2ID& mapID) const;
    TM2LayerAttrs GetLayerAttrs(const TM2ID& layerID) const;
    TM2IDsList GetStyleList(const TM2ID& layerID) const;
    TM2Style GetStyle(const TM2ID& styleID) const;
    TM2IDsList GetTableList(const TM2ID& layerID) const;
    TM2TableAttrs GetTableAttrs(const TM2ID& tableID) const;
    TM2ID GetUniqueID() const;
    std::string DatabaseName() const;
    TM2ID DatabaseID() const;
    TM2UserAttrs CurrentUser() const;
    TM2ID AddMap(const TM2MapAttrs& attrs) const;
    TM2ID AddLayer(const TM2LayerAttrs& attrs) const;
    TM2ID AddStyle(const TM2ID& layerID, const TM2StyleAttrs& attrs) const;
    TM2ID AddTable(const TM2ID& layerID, const TM2CreateTableAttrs& attrs) const;
    // Writes the stored bytes into `data`; false (nothing written) when
    // nothing is stored under the name.
    bool GetAddonData(const std::string& name, IStream* data) const;
    void SetAddonData(const std::string& name, IStream* data) const;
};

struct TM2MapProject : TM2Wrapper<IM2MapProject> {
    using TM2Wrapper::TM2Wrapper;
    TM2ProjectAttrs GetAttrs() const;
    TM2IDsList GetMapList() const;
    void AddMap(const TM2ID& mapID) const;
    TM2IDsList GetLayerList() const;
    TM2ID ActiveMap() const;
    TM2ID ActiveLayer() const;
};

struct TM2MapObjects : TM2Wrapper<IM2MapObjects> {
    using TM2Wrapper::TM2Wrapper;
    TM2Contour CreateContour() const;
    TM2ShapeList CreateShapeList() const;
    TM2ID AddObject(const TM2ID& layerID, const TM2ShapeList& shapes) const;
    TM2ShapeList GetObjectShapeList(const TM2ID& objectID) const;
    TM2ID GetObjectLayerID(const TM2ID& objectID) const;
    TM2Rect GetObjectBounds(const TM2ID& objectID) const;
    // The arrays stay the host's until the next GetObjectData.
    TM2ObjectData GetObjectData(const TM2ID& objectID, bool withEmptyTables) const;
    void SetObjectData(const TM2ID& objectID, bool replace, const TM2ObjectData& data) const;
    TM2IDsList FindIntersectedObjects(const TM2ID& layerID, const TM2Rect& rect,
                                      bool onlyEnclosed) const;
    TM2IDsEnum GetObjectsEnum(const TM2ID& layerID) const;
    // False (and kNoID) when no object is near enough.
    bool FindObjectAtPos(const TM2ID& layerID, const TM2Point& point, double tolerance,
                         TM2ID& objectID) const;
    void DeleteObject(const TM2ID& objectID) const;
    void ModifyObject(const TM2ID& objectID, const TM2ShapeList& shapes) const;
    void Undo() const;
    void BeginUpdate() const;
    void EndUpdate() const;
};

struct TM2MapView : TM2Wrapper<IM2MapView> {
    using TM2Wrapper::TM2Wrapper;
    TM2IDsList GetSelectedObjectList() const;
    void SelectAloneObject(const TM2ID& objectID) const;
    void UnselectObject(const TM2ID& objectID) const;
    void UnselectAllObjects() const;
    // False when nothing is selected.
    bool FitObjects() const;
    void AddEditor(const TM2Editor& editor) const;
    void RemoveEditor(const TM2Editor& editor) const;
    void Invalidate() const;
    void StopHandler() const;
    TPoint PointToDevice(const TM2Point& point) const;
    TM2Point PointFromDevice(TPoint device) const;
    TM2Rect ZoomRect() const;
    double Scale() const;
    std::pair<double, double> GetDirections() const;
};

struct TM2GeometryLib : TM2Wrapper<IM2GeometryLib> {
    using TM2Wrapper::TM2Wrapper;
    double CalcContourSquare(const TM2Contour& contour) const;
    void ContourOperation(const TM2Contour& target, const TM2Contour& operand,
                          TM2ContourOperation operation) const;
    void BuildBufferZone(const TM2Contour& contour, double radius) const;
};

struct TM2Preferences : TM2Wrapper<IM2Preferences> {
    using TM2Wrapper::TM2Wrapper;
    // None when the key is absent.
    std::optional<std::string> GetString(TM2PreferenceScope scope, const std::string& key) const;
    void SetString(TM2PreferenceScope scope, const std::string& key,
                   const std::string& value) const;
};

struct TM2AddOn : TM2Wrapper<IM2AddOn> {
    using TM2Wrapper::TM2Wrapper;
    TM2AddOnAttrs GetAttrs() const;
    void Initialize(const TM2AddOnManager& manager) const;
    void Uninitialize() const;
    TM2MacroAttrsList GetMacroList() const;
    void ExecuteMacro(std::int32_t command, std::int32_t params) const;
    void Notify(std::int32_t advise, const TM2ParamsList& params) const;
    // False when the add-on has no such bitmap.
    bool GetBitmap(IStream* stream, std::int32_t bitmap) const;
};
