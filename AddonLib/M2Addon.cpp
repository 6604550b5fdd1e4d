/*
 * Wraps the host's interfaces in value classes whose methods forward each call to the held object
 * through Ole() and turn every failed HRESULT into an exception. Error text comes from one
 * process-wide IM2ErrorInfo installed by SetM2ErrorInfo: RaiseM2Exception writes a message into it
 * for the host to read, and CheckEResult reads it back into EHResultError. Methods that return an
 * interface go through Take, which hands the wrapper's OleObject slot to the host. Methods that
 * return a value go through Read, which zeroes the value first. Calls that can end with S_FALSE
 * report true only for S_OK.
 */
#include "AddonLib/M2Addon.h"

#include "Platform/ComStreams.h"

namespace {

// Shared by every wrapper and by RaiseM2Exception; while it is empty, errors carry no host text.
TComPtr<IM2ErrorInfo> gErrorInfo;

// Calls a host method that hands out an interface, and wraps the reference.
template <class W, class F>
W Take(F call) {
    // The new wrapper's OleObject receives the out-pointer through Put(). If the call fails,
    // CheckEResult throws and the wrapper is discarded.
    W result;
    CheckEResult(call(result.OleObject.Put()));
    return result;
}

// Calls a host method that fills a value.
template <class T, class F>
T Read(F call) {
    // Value-initialised, so any field the host leaves untouched reads as zero.
    T value{};
    CheckEResult(call(&value));
    return value;
}

std::string StreamText(TComMemoryStream& stream) {
    // The stream's bytes are copied unchanged into the string, with no terminator handling or
    // re-encoding.
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

} // namespace

void SetM2ErrorInfo(TComPtr<IM2ErrorInfo> errorInfo) {
    // Replaces any earlier object; an empty pointer turns the error text off.
    gErrorInfo = std::move(errorInfo);
}

IM2ErrorInfo* M2ErrorInfo() {
    return gErrorInfo.Get();
}

HRESULT RaiseM2Exception(std::string_view message, std::string_view source) {
    // Without an error object the message is dropped, but E_FAIL is still returned, so the
    // caller's method still fails.
    if (gErrorInfo) {
        TM2Text sourceText{}, messageText{};
        sourceText.Set(source);
        messageText.Set(message);
        gErrorInfo->i_SetInfo(sourceText, messageText);
    }
    // The result is always E_FAIL, so a host-facing method can return this call directly.
    return E_FAIL;
}

std::string GetEResultText() {
    if (!gErrorInfo) return "";
    TM2Text source{}, message{};
    // Any answer other than S_OK, S_FALSE included, gives an empty text.
    if (gErrorInfo->i_GetInfo(&source, &message) != S_OK) return "";
    // Formatted as "message. [source]".
    return message.Get() + ". [" + source.Get() + "]";
}

HRESULT CheckEResult(HRESULT result) {
    // FAILED is true only for negative codes, so S_FALSE passes through and is returned for
    // callers that compare it with S_OK.
    if (FAILED(result)) throw EHResultError(GetEResultText(), result);
    return result;
}

void RaiseUnassignedWrapper() {
    // Raises a plain Exception, unlike host failures, which raise EHResultError.
    throw Exception("Интерфейс хоста не получен");
}

// ---- TM2IDsList, TM2IDsEnum --------------------------------------------------

TM2ID TM2IDsList::Items(std::int32_t index) const {
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_GetItem(index, id); });
}
std::int32_t TM2IDsList::Count() const {
    return Read<std::int32_t>([&](std::int32_t* count) { return Ole().i_GetCount(count); });
}
void TM2IDsList::Add(const TM2ID& id) const {
    // Passes -1 as the index, the same value that Add passes for shape lists, macro lists and
    // painters.
    CheckEResult(Ole().i_Add(-1, id));
}
void TM2IDsList::Change(std::int32_t index, const TM2ID& id) const {
    CheckEResult(Ole().i_Change(index, id));
}
std::vector<TM2ID> TM2IDsList::ToVector() const {
    std::vector<TM2ID> ids;
    // Count is read once and each item costs its own host call, so n ids mean n + 1 calls. A
    // failure at any call throws and nothing is returned.
    const std::int32_t count = Count();
    for (std::int32_t i = 0; i < count; ++i)
        ids.push_back(Items(i));
    return ids;
}

bool TM2IDsEnum::Next(TM2ID& id) const {
    // A success other than S_OK, such as S_FALSE, returns false and ends a Next loop; failures
    // throw.
    return CheckEResult(Ole().i_Next(&id)) == S_OK;
}

// ---- TM2Contour, TM2ShapeList, TM2Style ---------------------------------------

bool TM2Contour::GetFirstCommand(TM2ContourCommand& command) const {
    // Like TM2IDsEnum::Next, this returns true only for S_OK, so a loop of GetFirstCommand and
    // then GetNextCommand stops on any other success code.
    return CheckEResult(Ole().i_GetFirstCommand(&command)) == S_OK;
}
bool TM2Contour::GetNextCommand(TM2ContourCommand& command) const {
    return CheckEResult(Ole().i_GetNextCommand(&command)) == S_OK;
}
TM2ContourCommand TM2Contour::GetCommand(std::int32_t index) const {
    return Read<TM2ContourCommand>(
        [&](TM2ContourCommand* command) { return Ole().i_GetCommand(index, command); });
}
std::int32_t TM2Contour::Count() const {
    return Read<std::int32_t>([&](std::int32_t* count) { return Ole().i_GetCount(count); });
}
void TM2Contour::AddCommand(const TM2ContourCommand& command) const {
    CheckEResult(Ole().i_AddCommand(command));
}
void TM2Contour::DeleteCommand(std::int32_t index) const {
    CheckEResult(Ole().i_DeleteCommand(index));
}
void TM2Contour::Clear() const {
    CheckEResult(Ole().i_Clear());
}
TM2Contour TM2Contour::Clone() const {
    // Take wraps the interface the host hands out for the copy, so the result is a separate
    // wrapper.
    return Take<TM2Contour>([&](IM2Contour** copy) { return Ole().i_Clone(copy); });
}

void TM2ShapeList::Add(const TM2Contour& contour, const TM2ID& styleID) const {
    // Only the raw interface pointer crosses to the host; the contour wrapper keeps its own
    // reference.
    CheckEResult(Ole().i_Add(-1, contour.OleObject.Get(), styleID));
}
std::int32_t TM2ShapeList::Count() const {
    return Read<std::int32_t>([&](std::int32_t* count) { return Ole().i_GetCount(count); });
}
TM2Contour TM2ShapeList::Contours(std::int32_t index) const {
    return Take<TM2Contour>(
        [&](IM2Contour** contour) { return Ole().i_GetContour(index, contour); });
}
TM2ID TM2ShapeList::StyleIDs(std::int32_t index) const {
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_GetStyleID(index, id); });
}
void TM2ShapeList::Insert(std::int32_t index, const TM2Contour& contour,
                          const TM2ID& styleID) const {
    // Unlike Add, Insert passes the caller's index through unchanged.
    CheckEResult(Ole().i_Insert(index, contour.OleObject.Get(), styleID));
}
void TM2ShapeList::Delete(std::int32_t index) const {
    CheckEResult(Ole().i_Delete(index));
}
void TM2ShapeList::Clear() const {
    CheckEResult(Ole().i_Clear());
}

TM2StyleAttrs TM2Style::GetAttrs() const {
    // Read returns the attribute record by value, so later changes on the host do not show in it.
    return Read<TM2StyleAttrs>([&](TM2StyleAttrs* attrs) { return Ole().i_GetAttrs(attrs); });
}
TM2IDsList TM2Style::GetLayerList() const {
    return Take<TM2IDsList>([&](IM2IDsList** layers) { return Ole().i_GetLayerList(layers); });
}
TM2ID TM2Style::ID() const {
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_GetID(id); });
}
std::int32_t TM2Style::PainterCount() const {
    // Together with GetPainterAttrs, the count lets callers walk the painters by index from 0 to
    // count - 1.
    return Read<std::int32_t>([&](std::int32_t* count) { return Ole().i_GetPainterCount(count); });
}
TM2PainterAttrs TM2Style::GetPainterAttrs(std::int32_t index) const {
    return Read<TM2PainterAttrs>(
        [&](TM2PainterAttrs* attrs) { return Ole().i_GetPainterAttrs(index, attrs); });
}
void TM2Style::AddPainter(const TM2PainterAttrs& attrs) const {
    CheckEResult(Ole().i_AddPainter(-1, attrs));
}

// ---- Lists of the add-on ------------------------------------------------------

std::string TM2ParamsList::Items(std::int32_t key) const {
    // The argument is passed as a key, not a position; GetKey turns a position from 0 to Count() -
    // 1 into such a key. The host's TM2Text comes back as a std::string through Get().
    return Read<TM2Text>([&](TM2Text* value) { return Ole().i_GetItem(key, value); }).Get();
}
std::int32_t TM2ParamsList::Count() const {
    return Read<std::int32_t>([&](std::int32_t* count) { return Ole().i_GetCount(count); });
}
std::int32_t TM2ParamsList::GetKey(std::int32_t index) const {
    return Read<std::int32_t>([&](std::int32_t* key) { return Ole().i_GetKey(index, key); });
}

TM2MacroAttrs TM2MacroAttrsList::Items(std::int32_t index) const {
    return Read<TM2MacroAttrs>([&](TM2MacroAttrs* item) { return Ole().i_GetItem(index, item); });
}
std::int32_t TM2MacroAttrsList::Count() const {
    return Read<std::int32_t>([&](std::int32_t* count) { return Ole().i_GetCount(count); });
}
void TM2MacroAttrsList::Clear() const {
    // Clear and Add let the add-on rebuild a macro list in place; both throw on any failed
    // HRESULT.
    CheckEResult(Ole().i_Clear());
}
void TM2MacroAttrsList::Add(const TM2MacroAttrs& item) const {
    CheckEResult(Ole().i_Add(-1, item));
}

TM2ContextMacroAttrs TM2ContextMacroAttrsList::Items(std::int32_t index) const {
    return Read<TM2ContextMacroAttrs>(
        [&](TM2ContextMacroAttrs* item) { return Ole().i_GetItem(index, item); });
}
std::int32_t TM2ContextMacroAttrsList::Count() const {
    return Read<std::int32_t>([&](std::int32_t* count) { return Ole().i_GetCount(count); });
}
void TM2ContextMacroAttrsList::Clear() const {
    CheckEResult(Ole().i_Clear());
}
void TM2ContextMacroAttrsList::Add(const TM2ContextMacroAttrs& item) const {
    CheckEResult(Ole().i_Add(-1, item));
}

// ---- TM2Editor -----------------------------------------------------------------

std::int32_t TM2Editor::GetEditorOptions() const {
    // The options come back as a raw int32; interpreting their bits is left to the caller.
    return Read<std::int32_t>(
        [&](std::int32_t* options) { return Ole().i_GetEditorOptions(options); });
}
void TM2Editor::HideDragging() const {
    CheckEResult(Ole().i_HideDragging());
}
void TM2Editor::ShowDragging(TPoint mouse) const {
    CheckEResult(Ole().i_ShowDragging(mouse));
}
void TM2Editor::MouseDown(TM2MouseButton button, TM2ShiftState shift, TPoint mouse) const {
    CheckEResult(Ole().i_MouseDown(button, shift, mouse));
}
void TM2Editor::MouseMove(TM2ShiftState shift, TPoint mouse) const {
    CheckEResult(Ole().i_MouseMove(shift, mouse));
}
void TM2Editor::MouseUp(TM2MouseButton button, TM2ShiftState shift, TPoint mouse) const {
    CheckEResult(Ole().i_MouseUp(button, shift, mouse));
}
void TM2Editor::KeyDown(std::uint16_t key, TM2ShiftState shift) const {
    CheckEResult(Ole().i_KeyDown(key, shift));
}
void TM2Editor::KeyUp(std::uint16_t key, TM2ShiftState shift) const {
    CheckEResult(Ole().i_KeyUp(key, shift));
}
void TM2Editor::Timer() const {
    CheckEResult(Ole().i_Timer());
}
void TM2Editor::Notification(std::int32_t what) const {
    CheckEResult(Ole().i_Notification(what));
}
TM2ContextMacroAttrsList TM2Editor::GetContextMacroList(TPoint mouse) const {
    // The mouse point goes to the host along with the out-slot, and Take wraps the list it
    // returns.
    return Take<TM2ContextMacroAttrsList>(
        [&](IM2ContextMacroAttrsList** list) { return Ole().i_GetContextMacroList(list, mouse); });
}
void TM2Editor::ExecuteMacro(std::int32_t command, std::int32_t params) const {
    CheckEResult(Ole().i_ExecuteMacro(command, params));
}
void TM2Editor::Cancel() const {
    CheckEResult(Ole().i_Cancel());
}
void TM2Editor::Paint() const {
    CheckEResult(Ole().i_Paint());
}

// ---- Host services -------------------------------------------------------------

TM2WindowHandle TM2AddOnManager::GetMainWindow() const {
    // The window handle is read as a plain value, not wrapped as an interface.
    return Read<TM2WindowHandle>(
        [&](TM2WindowHandle* window) { return Ole().i_GetMainWindow(window); });
}
TM2WindowHandle TM2AddOnManager::GetAppDesktop() const {
    return Read<TM2WindowHandle>(
        [&](TM2WindowHandle* window) { return Ole().i_GetAppDesktop(window); });
}

TM2IDsList TM2GISDatabase::GetAreaList() const {
    return Take<TM2IDsList>([&](IM2IDsList** list) { return Ole().i_GetAreaList(list); });
}
TM2AreaAttrs TM2GISDatabase::GetAreaAttrs(const TM2ID& areaID) const {
    return Read<TM2AreaAttrs>(
        [&](TM2AreaAttrs* attrs) { return Ole().i_GetAreaAttrs(areaID, attrs); });
}
TM2IDsList TM2GISDatabase::GetMapList(const TM2ID& areaID) const {
    return Take<TM2IDsList>([&](IM2IDsList** list) { return Ole().i_GetMapList(areaID, list); });
}
TM2MapAttrs TM2GISDatabase::GetMapAttrs(const TM2ID& mapID) const {
    return Read<TM2MapAttrs>([&](TM2MapAttrs* attrs) { return Ole().i_GetMapAttrs(mapID, attrs); });
}
TM2IDsList TM2GISDatabase::GetLayerList(const TM2ID& mapID) const {
    return Take<TM2IDsList>([&](IM2IDsList** list) { return Ole().i_GetLayerList(mapID, list); });
}
TM2LayerAttrs TM2GISDatabase::GetLayerAttrs(const TM2ID& layerID) const {
    return Read<TM2LayerAttrs>(
        [&](TM2LayerAttrs* attrs) { return Ole().i_GetLayerAttrs(layerID, attrs); });
}
TM2IDsList TM2GISDatabase::GetStyleList(const TM2ID& layerID) const {
    return Take<TM2IDsList>([&](IM2IDsList** list) { return Ole().i_GetStyleList(layerID, list); });
}
TM2Style TM2GISDatabase::GetStyle(const TM2ID& styleID) const {
    // A style id unknown to the host fails the call and throws; the helpers in AddOnUtils catch
    // this to fall back to a default.
    return Take<TM2Style>([&](IM2Style** style) { return Ole().i_GetStyle(styleID, style); });
}
TM2IDsList TM2GISDatabase::GetTableList(const TM2ID& layerID) const {
    return Take<TM2IDsList>([&](IM2IDsList** list) { return Ole().i_GetTableList(layerID, list); });
}
TM2TableAttrs TM2GISDatabase::GetTableAttrs(const TM2ID& tableID) const {
    return Read<TM2TableAttrs>(
        [&](TM2TableAttrs* attrs) { return Ole().i_GetTableAttrs(tableID, attrs); });
}
TM2ID TM2GISDatabase::GetUniqueID() const {
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_GetUniqueID(id); });
}
std::string TM2GISDatabase::DatabaseName() const {
    // The host writes the name into an in-memory COM stream created here, and the stream's bytes
    // become the string.
    const TComPtr<TComMemoryStream> name = MakeComObject<TComMemoryStream>();
    CheckEResult(Ole().i_GetDatabaseName(name.Get()));
    return StreamText(*name);
}
TM2ID TM2GISDatabase::DatabaseID() const {
    // DatabaseID and GetUniqueID are both read as plain TM2ID values through Read.
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_GetDatabaseID(id); });
}
TM2UserAttrs TM2GISDatabase::CurrentUser() const {
    return Read<TM2UserAttrs>([&](TM2UserAttrs* user) { return Ole().i_GetCurrentUser(user); });
}
TM2ID TM2GISDatabase::AddMap(const TM2MapAttrs& attrs) const {
    // The new object's id comes back through the out-parameter, so a failed add throws rather than
    // returning an empty id.
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_AddMap(attrs, id); });
}
TM2ID TM2GISDatabase::AddLayer(const TM2LayerAttrs& attrs) const {
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_AddLayer(attrs, id); });
}
TM2ID TM2GISDatabase::AddStyle(const TM2ID& layerID, const TM2StyleAttrs& attrs) const {
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_AddStyle(layerID, attrs, id); });
}
TM2ID TM2GISDatabase::AddTable(const TM2ID& layerID, const TM2CreateTableAttrs& attrs) const {
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_AddTable(layerID, attrs, id); });
}
bool TM2GISDatabase::GetAddonData(const std::string& name, IStream* data) const {
    // Returns true only for S_OK; any other success code returns false without throwing.
    return CheckEResult(Ole().i_GetAddonData(name.c_str(), data)) == S_OK;
}
void TM2GISDatabase::SetAddonData(const std::string& name, IStream* data) const {
    CheckEResult(Ole().i_SetAddonData(name.c_str(), data));
}

TM2ProjectAttrs TM2MapProject::GetAttrs() const {
    return Read<TM2ProjectAttrs>([&](TM2ProjectAttrs* attrs) { return Ole().i_GetAttrs(attrs); });
}
TM2IDsList TM2MapProject::GetMapList() const {
    return Take<TM2IDsList>([&](IM2IDsList** list) { return Ole().i_GetMapList(list); });
}
void TM2MapProject::AddMap(const TM2ID& mapID) const {
    CheckEResult(Ole().i_AddMap(mapID));
}
TM2IDsList TM2MapProject::GetLayerList() const {
    return Take<TM2IDsList>([&](IM2IDsList** list) { return Ole().i_GetLayerList(list); });
}
TM2ID TM2MapProject::ActiveMap() const {
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_GetActiveMap(id); });
}
TM2ID TM2MapProject::ActiveLayer() const {
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_GetActiveLayer(id); });
}

TM2Contour TM2MapObjects::CreateContour() const {
    return Take<TM2Contour>([&](IM2Contour** contour) { return Ole().i_CreateContour(contour); });
}
TM2ShapeList TM2MapObjects::CreateShapeList() const {
    return Take<TM2ShapeList>(
        [&](IM2ShapeList** shapes) { return Ole().i_CreateShapeList(shapes); });
}
TM2ID TM2MapObjects::AddObject(const TM2ID& layerID, const TM2ShapeList& shapes) const {
    // The shape list crosses as its raw interface pointer, and the host returns the new object's
    // id.
    return Read<TM2ID>(
        [&](TM2ID* id) { return Ole().i_AddObject(layerID, shapes.OleObject.Get(), id); });
}
TM2ShapeList TM2MapObjects::GetObjectShapeList(const TM2ID& objectID) const {
    return Take<TM2ShapeList>(
        [&](IM2ShapeList** shapes) { return Ole().i_GetObjectShapeList(objectID, shapes); });
}
TM2ID TM2MapObjects::GetObjectLayerID(const TM2ID& objectID) const {
    return Read<TM2ID>([&](TM2ID* id) { return Ole().i_GetObjectLayerID(objectID, id); });
}
TM2Rect TM2MapObjects::GetObjectBounds(const TM2ID& objectID) const {
    return Read<TM2Rect>([&](TM2Rect* rect) { return Ole().i_GetObjectBounds(objectID, rect); });
}
TM2ObjectData TM2MapObjects::GetObjectData(const TM2ID& objectID, bool withEmptyTables) const {
    return Read<TM2ObjectData>([&](TM2ObjectData* data) {
        // Booleans cross as -1 for true and 0 for false, the same encoding SetObjectData and
        // FindIntersectedObjects use.
        return Ole().i_GetObjectData(objectID, withEmptyTables ? -1 : 0, data);
    });
}
void TM2MapObjects::SetObjectData(const TM2ID& objectID, bool replace,
                                  const TM2ObjectData& data) const {
    CheckEResult(Ole().i_SetObjectData(objectID, replace ? -1 : 0, data));
}
TM2IDsList TM2MapObjects::FindIntersectedObjects(const TM2ID& layerID, const TM2Rect& rect,
                                                 bool onlyEnclosed) const {
    return Take<TM2IDsList>([&](IM2IDsList** list) {
        // The second argument is always 0 here, while onlyEnclosed becomes -1 or 0.
        return Ole().i_FindIntersectedObjects(layerID, 0, rect, onlyEnclosed ? -1 : 0, list);
    });
}
TM2IDsEnum TM2MapObjects::GetObjectsEnum(const TM2ID& layerID) const {
    return Take<TM2IDsEnum>([&](IM2IDsEnum** ids) { return Ole().i_GetObjectsEnum(layerID, ids); });
}
bool TM2MapObjects::FindObjectAtPos(const TM2ID& layerID, const TM2Point& point, double tolerance,
                                    TM2ID& objectID) const {
    // Returns true only for S_OK, and objectID is filled in by the host through its address.
    return CheckEResult(Ole().i_FindObjectAtPos(layerID, point, tolerance, &objectID)) == S_OK;
}
void TM2MapObjects::DeleteObject(const TM2ID& objectID) const {
    CheckEResult(Ole().i_DeleteObject(objectID));
}
void TM2MapObjects::ModifyObject(const TM2ID& objectID, const TM2ShapeList& shapes) const {
    CheckEResult(Ole().i_ModifyObject(objectID, shapes.OleObject.Get()));
}
void TM2MapObjects::Undo() const {
    CheckEResult(Ole().i_Undo());
}
void TM2MapObjects::BeginUpdate() const {
    // The wrapper does nothing to pair BeginUpdate with EndUpdate; if an exception is thrown
    // between them, making the EndUpdate call is up to the caller.
    CheckEResult(Ole().i_BeginUpdate());
}
void TM2MapObjects::EndUpdate() const {
    CheckEResult(Ole().i_EndUpdate());
}

TM2IDsList TM2MapView::GetSelectedObjectList() const {
    return Take<TM2IDsList>([&](IM2IDsList** list) { return Ole().i_GetSelectedObjectList(list); });
}
void TM2MapView::SelectAloneObject(const TM2ID& objectID) const {
    CheckEResult(Ole().i_SelectAloneObject(objectID));
}
void TM2MapView::UnselectObject(const TM2ID& objectID) const {
    CheckEResult(Ole().i_UnselectObject(objectID));
}
void TM2MapView::UnselectAllObjects() const {
    CheckEResult(Ole().i_UnselectAllObjects());
}
bool TM2MapView::FitObjects() const {
    // Returns true only for S_OK; other success codes return false.
    return CheckEResult(Ole().i_FitObjects()) == S_OK;
}
void TM2MapView::AddEditor(const TM2Editor& editor) const {
    // The editor crosses as its raw interface pointer, and RemoveEditor passes the same pointer
    // back to detach it.
    CheckEResult(Ole().i_AddEditor(editor.OleObject.Get()));
}
void TM2MapView::RemoveEditor(const TM2Editor& editor) const {
    CheckEResult(Ole().i_RemoveEditor(editor.OleObject.Get()));
}
void TM2MapView::Invalidate() const {
    CheckEResult(Ole().i_Invalidate());
}
void TM2MapView::StopHandler() const {
    CheckEResult(Ole().i_StopHandler());
}
TPoint TM2MapView::PointToDevice(const TM2Point& point) const {
    return Read<TPoint>([&](TPoint* device) { return Ole().i_PointToDevice(point, device); });
}
TM2Point TM2MapView::PointFromDevice(TPoint device) const {
    // PointToDevice and PointFromDevice convert between map coordinates and device pixels through
    // the host, one call each way.
    return Read<TM2Point>([&](TM2Point* point) { return Ole().i_PointFromDevice(device, point); });
}
TM2Rect TM2MapView::ZoomRect() const {
    return Read<TM2Rect>([&](TM2Rect* rect) { return Ole().i_GetZoomRect(rect); });
}
double TM2MapView::Scale() const {
    return Read<double>([&](double* scale) { return Ole().i_GetScale(scale); });
}
std::pair<double, double> TM2MapView::GetDirections() const {
    std::pair<double, double> angles{};
    // The two angles come back through separate out-parameters into a zero-initialised pair.
    CheckEResult(Ole().i_GetDirections(&angles.first, &angles.second));
    return angles;
}

double TM2GeometryLib::CalcContourSquare(const TM2Contour& contour) const {
    return Read<double>(
        [&](double* area) { return Ole().i_CalcContourSquare(contour.OleObject.Get(), area); });
}
void TM2GeometryLib::ContourOperation(const TM2Contour& target, const TM2Contour& operand,
                                      TM2ContourOperation operation) const {
    // Both contours cross as raw pointers, and the result is written into the target by the host,
    // so the target wrapper holds it afterwards.
    CheckEResult(
        Ole().i_ContourOperation(target.OleObject.Get(), operand.OleObject.Get(), operation));
}
void TM2GeometryLib::BuildBufferZone(const TM2Contour& contour, double radius) const {
    // Like ContourOperation, the result replaces the contour in place; no new contour is returned.
    CheckEResult(Ole().i_BuildBufferZone(contour.OleObject.Get(), radius));
}

std::optional<std::string> TM2Preferences::GetString(TM2PreferenceScope scope,
                                                     const std::string& key) const {
    const TComPtr<TComMemoryStream> value = MakeComObject<TComMemoryStream>();
    // Any success other than S_OK gives nullopt, which is kept apart from a stored empty string.
    if (CheckEResult(Ole().i_GetString(scope, key.c_str(), value.Get())) != S_OK)
        return std::nullopt;
    return StreamText(*value);
}
void TM2Preferences::SetString(TM2PreferenceScope scope, const std::string& key,
                               const std::string& value) const {
    // Key and value cross as NUL-terminated C strings, so anything after an embedded NUL does not
    // reach the host.
    CheckEResult(Ole().i_SetString(scope, key.c_str(), value.c_str()));
}

// ---- TM2AddOn ------------------------------------------------------------------

TM2AddOnAttrs TM2AddOn::GetAttrs() const {
    return Read<TM2AddOnAttrs>([&](TM2AddOnAttrs* attrs) { return Ole().i_GetAttrs(attrs); });
}
void TM2AddOn::Initialize(const TM2AddOnManager& manager) const {
    // Only the manager's raw interface pointer is passed; the manager wrapper keeps its reference.
    CheckEResult(Ole().i_Initialize(manager.OleObject.Get()));
}
void TM2AddOn::Uninitialize() const {
    CheckEResult(Ole().i_Uninitialize());
}
TM2MacroAttrsList TM2AddOn::GetMacroList() const {
    return Take<TM2MacroAttrsList>(
        [&](IM2MacroAttrsList** list) { return Ole().i_GetMacroList(list); });
}
void TM2AddOn::ExecuteMacro(std::int32_t command, std::int32_t params) const {
    CheckEResult(Ole().i_ExecuteMacro(command, params));
}
void TM2AddOn::Notify(std::int32_t advise, const TM2ParamsList& params) const {
    // The advice code and the parameter list's raw pointer go to the add-on together in one call.
    CheckEResult(Ole().i_Notify(advise, params.OleObject.Get()));
}
bool TM2AddOn::GetBitmap(IStream* stream, std::int32_t bitmap) const {
    // Returns true only for S_OK; the bitmap bytes themselves go into the caller's stream.
    return CheckEResult(Ole().i_GetBitmap(stream, bitmap)) == S_OK;
}
