#pragma once
// The add-on API: the interfaces the host implements for the add-ons, and the
// four an add-on implements for the host. The slot order of every interface is
// fixed; a new method goes at the end of its interface, never in between.
//
// Rules that hold for every method:
// - The result is an HRESULT: S_OK; S_FALSE where noted (an enumeration that
//   has ended, an absent optional value); a negative code on failure. Before
//   returning a failure the implementer stores source and message in the
//   host's error info (IM2ErrorInfo), so the caller can show why.
// - Results come back through out-pointers. An interface handed out through
//   `I**` carries one reference that the caller owns and releases; on failure
//   the out-pointer is set to null. Interfaces passed in are borrowed; whoever
//   keeps one takes its own reference.
// - Records are passed in by const reference and copied by the callee; out
//   records are filled whole.
// - An id that names nothing fails, and so do the empty id and "*". The host
//   never issues "*" or "0" as an id.
// - Free text goes in as a zero-terminated UTF-8 `const char*` and comes back
//   written into an IStream the caller supplies, as UTF-8 without terminator.
// - Indexes are 0-based; a position of -1 in an i_Add means "append".

#include "Sdk/M2Constants.h"
#include "Sdk/M2Records.h"
#include "Platform/Com.h"
#include "Platform/ComStreams.h"

#include <cstdint>

struct IM2AddOnManager;
struct IM2Contour;
struct IM2ContextMacroAttrsList;
struct IM2Editor;
struct IM2IDsEnum;
struct IM2IDsList;
struct IM2MacroAttrsList;
struct IM2ParamsList;
struct IM2ShapeList;
struct IM2Style;

// ==== Implemented by the host ==================================================

// The last failure, as source and message (each at most 255 characters).
// An add-on sets it before it returns a failure to the host; the host sets it
// before it returns a failure to an add-on. A newer failure replaces an older.
struct IM2ErrorInfo : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{BE3A4B38-B529-45AF-B05E-6C29B0D1C99D}");

    virtual HRESULT i_SetInfo(const TM2Text& source, const TM2Text& message) = 0;
    // S_FALSE with both texts empty when no failure has been recorded.
    virtual HRESULT i_GetInfo(TM2Text* source, TM2Text* message) = 0;

protected:
    ~IM2ErrorInfo() = default;
};

// The object handed to IM2AddOn.i_Initialize. The same object answers
// QueryInterface for IM2ErrorInfo, IM2GISDatabase, IM2MapProject,
// IM2MapObjects, IM2MapView, IM2GeometryLib and IM2Preferences; an add-on
// treats any of them missing as a failed start.
struct IM2AddOnManager : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{4AD429A3-B629-45D6-9F2B-DB577E0BD100}");

    // The owner of every add-on window and message box.
    virtual HRESULT i_GetMainWindow(TM2WindowHandle* window) = 0;
    // The application window: its caption is the title of add-on dialogs.
    virtual HRESULT i_GetAppDesktop(TM2WindowHandle* window) = 0;

protected:
    ~IM2AddOnManager() = default;
};

// The GIS database: areas, maps, layers, styles, semantic tables, add-on data.
// Lists come in the host's order, which the add-ons keep.
struct IM2GISDatabase : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{F9AAD37D-E692-4960-BFDA-817710BB9A38}");

    virtual HRESULT i_GetAreaList(IM2IDsList** areas) = 0;
    virtual HRESULT i_GetAreaAttrs(const TM2ID& areaID, TM2AreaAttrs* attrs) = 0;
    virtual HRESULT i_GetMapList(const TM2ID& areaID, IM2IDsList** maps) = 0;
    virtual HRESULT i_GetMapAttrs(const TM2ID& mapID, TM2MapAttrs* attrs) = 0;
    virtual HRESULT i_GetLayerList(const TM2ID& mapID, IM2IDsList** layers) = 0;
    virtual HRESULT i_GetLayerAttrs(const TM2ID& layerID, TM2LayerAttrs* attrs) = 0;
    virtual HRESULT i_GetStyleList(const TM2ID& layerID, IM2IDsList** styles) = 0;
    virtual HRESULT i_GetStyle(const TM2ID& styleID, IM2Style** style) = 0;
    // The semantic tables of a layer.
    virtual HRESULT i_GetTableList(const TM2ID& layerID, IM2IDsList** tables) = 0;
    virtual HRESULT i_GetTableAttrs(const TM2ID& tableID, TM2TableAttrs* attrs) = 0;
    // A value never handed out before in this database (key cells "SIMID").
    virtual HRESULT i_GetUniqueID(TM2ID* id) = 0;
    // Where the semantic tables can be opened by their TableName (a path).
    virtual HRESULT i_GetDatabaseName(IStream* name) = 0;
    virtual HRESULT i_GetDatabaseID(TM2ID* id) = 0;
    virtual HRESULT i_GetCurrentUser(TM2UserAttrs* user) = 0;
    virtual HRESULT i_AddMap(const TM2MapAttrs& attrs, TM2ID* mapID) = 0;
    virtual HRESULT i_AddLayer(const TM2LayerAttrs& attrs, TM2ID* layerID) = 0;
    virtual HRESULT i_AddStyle(const TM2ID& layerID, const TM2StyleAttrs& attrs,
                               TM2ID* styleID) = 0;
    // The new table has the key field "ID" first ("SIMID" second when not
    // one-to-one), then the fields of attrs.TableDef.
    virtual HRESULT i_AddTable(const TM2ID& layerID, const TM2CreateTableAttrs& attrs,
                               TM2ID* tableID) = 0;
    // Writes the bytes stored under `name` at the stream's position. A name
    // never stored is not a failure: S_FALSE, nothing written.
    virtual HRESULT i_GetAddonData(const char* name, IStream* data) = 0;
    // Stores the whole stream, from its start to its size, under `name`.
    virtual HRESULT i_SetAddonData(const char* name, IStream* data) = 0;

protected:
    ~IM2GISDatabase() = default;
};

// The current project: its maps, layers and the active map and layer.
struct IM2MapProject : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{98ED40DA-388D-47BB-89C7-E747A72BA771}");

    virtual HRESULT i_GetAttrs(TM2ProjectAttrs* attrs) = 0;
    virtual HRESULT i_GetMapList(IM2IDsList** maps) = 0;
    // The map joins the project.
    virtual HRESULT i_AddMap(const TM2ID& mapID) = 0;
    // The layers of the project's maps, map by map.
    virtual HRESULT i_GetLayerList(IM2IDsList** layers) = 0;
    // kNoID when there is none.
    virtual HRESULT i_GetActiveMap(TM2ID* mapID) = 0;
    // kNoID when there is none.
    virtual HRESULT i_GetActiveLayer(TM2ID* layerID) = 0;

protected:
    ~IM2MapProject() = default;
};

// The map objects of the database.
//
// Geometry read here (shape lists and their contours) is a detached copy:
// changing it changes nothing stored until it goes back through i_AddObject or
// i_ModifyObject. Shape lists and contours passed in may be any implementation
// of those interfaces; the host reads them through their methods.
//
// i_BeginUpdate / i_EndUpdate bracket a batch, stored as one unit at
// i_EndUpdate; a call that fails inside the bracket undoes only its own work.
// Brackets nest: only the outermost i_EndUpdate stores, so an importer's
// bracket around an add-on's objects bracket and rows bracket stores both in
// one transaction.
// Ids returned inside a bracket are valid at once and stay valid after it.
// A call outside any bracket is stored at once.
struct IM2MapObjects : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{E092B60A-68EB-48CF-9DCE-C92AF59A5D4E}");

    // Both new and empty.
    virtual HRESULT i_CreateContour(IM2Contour** contour) = 0;
    virtual HRESULT i_CreateShapeList(IM2ShapeList** shapes) = 0;
    // The host assigns the id.
    virtual HRESULT i_AddObject(const TM2ID& layerID, IM2ShapeList* shapes, TM2ID* objectID) = 0;
    virtual HRESULT i_GetObjectShapeList(const TM2ID& objectID, IM2ShapeList** shapes) = 0;
    virtual HRESULT i_GetObjectLayerID(const TM2ID& objectID, TM2ID* layerID) = 0;
    // The bounds of all the object's shapes.
    virtual HRESULT i_GetObjectBounds(const TM2ID& objectID, TM2Rect* bounds) = 0;
    // Every table in which the object has rows; `withEmptyTables` adds the
    // layer's other tables with no rows. The arrays stay the host's and stay
    // valid until the next i_GetObjectData on this interface.
    virtual HRESULT i_GetObjectData(const TM2ID& objectID, BOOL withEmptyTables,
                                    TM2ObjectData* data) = 0;
    // Copies the rows in; nothing of `data` is kept. `replace` (what the
    // add-ons pass): the rows replace the object's rows in each table given;
    // otherwise they are added to them. An unknown table or field fails; a
    // field name that names no field but a field's caption means that field.
    virtual HRESULT i_SetObjectData(const TM2ID& objectID, BOOL replace,
                                    const TM2ObjectData& data) = 0;
    // The layer's objects whose bounds meet `rect` (with `onlyEnclosed`: lie
    // wholly inside it). `reserved` is 0. Empty result: an empty list.
    virtual HRESULT i_FindIntersectedObjects(const TM2ID& layerID, std::int32_t reserved,
                                             const TM2Rect& rect, BOOL onlyEnclosed,
                                             IM2IDsList** objects) = 0;
    // Every object of the layer, in the host's order.
    virtual HRESULT i_GetObjectsEnum(const TM2ID& layerID, IM2IDsEnum** objects) = 0;
    // The topmost object of the layer within `tolerance` map units of `point`;
    // S_FALSE and kNoID when there is none.
    virtual HRESULT i_FindObjectAtPos(const TM2ID& layerID, const TM2Point& point, double tolerance,
                                      TM2ID* objectID) = 0;
    virtual HRESULT i_DeleteObject(const TM2ID& objectID) = 0;
    // Replaces the object's shapes by `shapes`.
    virtual HRESULT i_ModifyObject(const TM2ID& objectID, IM2ShapeList* shapes) = 0;
    // Takes back the last change made through this interface; may be E_NOTIMPL.
    virtual HRESULT i_Undo() = 0;
    virtual HRESULT i_BeginUpdate() = 0;
    virtual HRESULT i_EndUpdate() = 0;

protected:
    ~IM2MapObjects() = default;
};

// The current map view: selection, visible part, device transform, editors.
struct IM2MapView : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{C2D83A17-EFEF-4FDA-9424-629BE1DB0BBF}");

    virtual HRESULT i_GetSelectedObjectList(IM2IDsList** objects) = 0;
    // Selects that object and no other.
    virtual HRESULT i_SelectAloneObject(const TM2ID& objectID) = 0;
    virtual HRESULT i_UnselectObject(const TM2ID& objectID) = 0;
    virtual HRESULT i_UnselectAllObjects() = 0;
    // Fits the view to the bounds of the selected objects; S_FALSE and no
    // change when nothing is selected.
    virtual HRESULT i_FitObjects() = 0;
    // The view takes its own reference and from then on calls the editor.
    virtual HRESULT i_AddEditor(IM2Editor* editor) = 0;
    // The view drops its reference (so does closing the view); when that was
    // the last one the editor is destroyed.
    virtual HRESULT i_RemoveEditor(IM2Editor* editor) = 0;
    // Repaints, which calls each editor's i_Paint again.
    virtual HRESULT i_Invalidate() = 0;
    // The view skips its own handling of the mouse event being delivered.
    virtual HRESULT i_StopHandler() = 0;
    virtual HRESULT i_PointToDevice(const TM2Point& point, TPoint* device) = 0;
    virtual HRESULT i_PointFromDevice(TPoint device, TM2Point* point) = 0;
    // The visible rectangle in map units.
    virtual HRESULT i_GetZoomRect(TM2Rect* rect) = 0;
    // The scale denominator (2000 for 1:2000).
    virtual HRESULT i_GetScale(double* scale) = 0;
    // The directions of the view's x and y axes, in degrees in [0, 360).
    virtual HRESULT i_GetDirections(double* angle1, double* angle2) = 0;

protected:
    ~IM2MapView() = default;
};

// The geometry of one shape as commands (see TM2ContourCommand).
struct IM2Contour : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{D997A64F-E5CE-493A-BC94-D7EC5A970515}");

    // S_FALSE when the contour is empty; starts the walk of i_GetNextCommand.
    virtual HRESULT i_GetFirstCommand(TM2ContourCommand* command) = 0;
    // S_FALSE after the last command.
    virtual HRESULT i_GetNextCommand(TM2ContourCommand* command) = 0;
    virtual HRESULT i_GetCommand(std::int32_t index, TM2ContourCommand* command) = 0;
    virtual HRESULT i_GetCount(std::int32_t* count) = 0;
    // Appends.
    virtual HRESULT i_AddCommand(const TM2ContourCommand& command) = 0;
    virtual HRESULT i_DeleteCommand(std::int32_t index) = 0;
    virtual HRESULT i_Clear() = 0;
    // A new contour with the same commands.
    virtual HRESULT i_Clone(IM2Contour** copy) = 0;

protected:
    ~IM2Contour() = default;
};

// The shapes of one object, each a contour with a style id. The list holds
// the contours given to it by reference (no copy) and hands out those same
// contours, so editing one edits the list.
struct IM2ShapeList : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{520EA721-4831-44D0-A00E-E0CE4AB5531D}");

    // Inserts before `position`; -1 appends.
    virtual HRESULT i_Add(std::int32_t position, IM2Contour* contour, const TM2ID& styleID) = 0;
    virtual HRESULT i_GetCount(std::int32_t* count) = 0;
    virtual HRESULT i_GetContour(std::int32_t index, IM2Contour** contour) = 0;
    virtual HRESULT i_GetStyleID(std::int32_t index, TM2ID* styleID) = 0;
    // Inserts before `index`; the count appends.
    virtual HRESULT i_Insert(std::int32_t index, IM2Contour* contour, const TM2ID& styleID) = 0;
    virtual HRESULT i_Delete(std::int32_t index) = 0;
    virtual HRESULT i_Clear() = 0;

protected:
    ~IM2ShapeList() = default;
};

// A style of the database. Attributes and painters are stored as given and
// read back unchanged.
struct IM2Style : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{368F3DD5-67D4-4CE7-9CFD-C766B35A8406}");

    virtual HRESULT i_GetAttrs(TM2StyleAttrs* attrs) = 0;
    // Item 0 is the style's own layer.
    virtual HRESULT i_GetLayerList(IM2IDsList** layers) = 0;
    virtual HRESULT i_GetID(TM2ID* id) = 0;
    virtual HRESULT i_GetPainterCount(std::int32_t* count) = 0;
    virtual HRESULT i_GetPainterAttrs(std::int32_t index, TM2PainterAttrs* attrs) = 0;
    // Inserts before `index`; -1 appends. Stored at once.
    virtual HRESULT i_AddPainter(std::int32_t index, const TM2PainterAttrs& attrs) = 0;

protected:
    ~IM2Style() = default;
};

// An ordered list of ids, owned by whoever received it.
struct IM2IDsList : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{1BFFEE95-A5DB-496E-BD61-922A98B978E5}");

    virtual HRESULT i_GetItem(std::int32_t index, TM2ID* id) = 0;
    virtual HRESULT i_GetCount(std::int32_t* count) = 0;
    // Inserts before `position`; -1 appends.
    virtual HRESULT i_Add(std::int32_t position, const TM2ID& id) = 0;
    virtual HRESULT i_Change(std::int32_t index, const TM2ID& id) = 0;

protected:
    ~IM2IDsList() = default;
};

// A forward walk over ids.
struct IM2IDsEnum : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{BDFD57C0-3BA7-4544-AC09-024336B54611}");

    // S_FALSE and kNoID after the last id.
    virtual HRESULT i_Next(TM2ID* id) = 0;

protected:
    ~IM2IDsEnum() = default;
};

// Keyed values that come with an event (IM2AddOn.i_Notify): under kparObjectID
// the object selected or unselected.
struct IM2ParamsList : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{B7A65422-56BD-43A9-BC59-16EF844C9307}");

    // S_FALSE and an empty value when the key is absent.
    virtual HRESULT i_GetItem(std::int32_t key, TM2Text* value) = 0;
    virtual HRESULT i_GetCount(std::int32_t* count) = 0;
    // The key of the index-th value, for walking them all.
    virtual HRESULT i_GetKey(std::int32_t index, std::int32_t* key) = 0;

protected:
    ~IM2ParamsList() = default;
};

// Area, union and intersection, buffer zones. Arcs are handled exactly or
// turned into segments within a tolerance the host states; results may hold
// segments where the input held arcs.
struct IM2GeometryLib : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{E45C12A8-9507-4D48-AB8C-82D3A9BD162C}");

    // The area enclosed by the contour's parts, in square map units, never
    // negative.
    virtual HRESULT i_CalcContourSquare(IM2Contour* contour, double* area) = 0;
    // Replaces `target` by (target operation operand); `operand` is unchanged.
    virtual HRESULT i_ContourOperation(IM2Contour* target, IM2Contour* operand,
                                       TM2ContourOperation operation) = 0;
    // Replaces the contour by its buffer zone of `radius` map units.
    virtual HRESULT i_BuildBufferZone(IM2Contour* contour, double radius) = 0;

protected:
    ~IM2GeometryLib() = default;
};

// Texts by key, in one of the preference scopes.
struct IM2Preferences : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{7C849D9C-EB87-4128-B16B-67F8F064992A}");

    // Writes the value at the stream's position; S_FALSE and nothing written
    // when the key is absent.
    virtual HRESULT i_GetString(TM2PreferenceScope scope, const char* key, IStream* value) = 0;
    virtual HRESULT i_SetString(TM2PreferenceScope scope, const char* key, const char* value) = 0;

protected:
    ~IM2Preferences() = default;
};

// ==== Implemented by the add-ons ===============================================
// On failure these store source and message with IM2ErrorInfo.i_SetInfo and
// return E_FAIL; the host reads the error info whenever one fails.

// The add-on object the host creates through the library's class factory.
// Commands and events come only between i_Initialize and i_Uninitialize.
struct IM2AddOn : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{13AD84AA-B09D-4644-A4DB-3DF5F79F3944}");

    virtual HRESULT i_GetAttrs(TM2AddOnAttrs* attrs) = 0;
    // The add-on keeps its own references to the manager's interfaces.
    virtual HRESULT i_Initialize(IM2AddOnManager* manager) = 0;
    // Closes the add-on's windows and releases every host interface it holds.
    virtual HRESULT i_Uninitialize() = 0;
    virtual HRESULT i_GetMacroList(IM2MacroAttrsList** list) = 0;
    // `command` is TM2MacroAttrs.Command.
    virtual HRESULT i_ExecuteMacro(std::int32_t command, std::int32_t params) = 0;
    // `advise` is kadvSelect or kadvUnselect, or another host event.
    virtual HRESULT i_Notify(std::int32_t advise, IM2ParamsList* params) = 0;
    // Writes a 4-byte little-endian length and that many bytes of a BMP file;
    // S_FALSE and nothing written for bitmap 0.
    virtual HRESULT i_GetBitmap(IStream* stream, std::int32_t bitmap) = 0;

protected:
    ~IM2AddOn() = default;
};

// The add-on's commands, from which the host builds menus and toolbars.
struct IM2MacroAttrsList : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{0B1D2D6F-0BD2-45E4-AC15-7349AE39F88C}");

    virtual HRESULT i_GetItem(std::int32_t index, TM2MacroAttrs* item) = 0;
    virtual HRESULT i_GetCount(std::int32_t* count) = 0;
    virtual HRESULT i_Clear() = 0;
    // Inserts before `index`; a negative index or the count appends.
    virtual HRESULT i_Add(std::int32_t index, const TM2MacroAttrs& item) = 0;

protected:
    ~IM2MacroAttrsList() = default;
};

// The context menu of an editor.
struct IM2ContextMacroAttrsList : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{4CE6BAB9-86EC-4743-B070-87899AE8224D}");

    virtual HRESULT i_GetItem(std::int32_t index, TM2ContextMacroAttrs* item) = 0;
    virtual HRESULT i_GetCount(std::int32_t* count) = 0;
    virtual HRESULT i_Clear() = 0;
    // Inserts before `index`; a negative index or the count appends.
    virtual HRESULT i_Add(std::int32_t index, const TM2ContextMacroAttrs& item) = 0;

protected:
    ~IM2ContextMacroAttrsList() = default;
};

// An add-on's handler installed in a map view (IM2MapView.i_AddEditor). The
// view holds the only reference; releasing it destroys the editor. Mouse
// positions are device pixels of the view. The option bits, key codes and
// notification codes are the host's.
struct IM2Editor : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{D4C2CD12-9848-4111-A013-6CBC2EA11550}");

    virtual HRESULT i_GetEditorOptions(std::int32_t* options) = 0;
    virtual HRESULT i_HideDragging() = 0;
    virtual HRESULT i_ShowDragging(TPoint mouse) = 0;
    virtual HRESULT i_MouseDown(TM2MouseButton button, TM2ShiftState shift, TPoint mouse) = 0;
    virtual HRESULT i_MouseMove(TM2ShiftState shift, TPoint mouse) = 0;
    virtual HRESULT i_MouseUp(TM2MouseButton button, TM2ShiftState shift, TPoint mouse) = 0;
    virtual HRESULT i_KeyDown(std::uint16_t key, TM2ShiftState shift) = 0;
    virtual HRESULT i_KeyUp(std::uint16_t key, TM2ShiftState shift) = 0;
    virtual HRESULT i_Timer() = 0;
    virtual HRESULT i_Notification(std::int32_t what) = 0;
    // Never an empty out-pointer on success: an empty list at least.
    virtual HRESULT i_GetContextMacroList(IM2ContextMacroAttrsList** list, TPoint mouse) = 0;
    // `command` is TM2ContextMacroAttrs.Command.
    virtual HRESULT i_ExecuteMacro(std::int32_t command, std::int32_t params) = 0;
    virtual HRESULT i_Cancel() = 0;
    virtual HRESULT i_Paint() = 0;

protected:
    ~IM2Editor() = default;
};
