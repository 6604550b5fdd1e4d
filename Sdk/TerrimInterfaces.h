#pragma once
// The host's automation object model, as the add-ons see it: the
// application, its databases and everything below them. Dual in spirit,
// plain in form: each member is a method returning an HRESULT, property
// reads are Get_X, writes Set_X, results come back through out-pointers.
//
// Rules that hold for every member (as for the add-on API):
// - Ids are the same texts as in the add-on API; one id names the same thing
//   through both.
// - Texts are BSTRs (UTF-8): a text handed out is the caller's to free; a text
//   handed in stays the caller's. Values are VARIANTs owned the same way.
// - An interface handed out carries one reference the caller releases.
// - Collections count from 0: Get_Count, then Get_Item(i) for i below it.
// - A failure leaves source and message in the host's error info (IM2ErrorInfo).
//
// Geometry here is live: a map object's shapes, contours and parts are one
// working copy per object, shared by every interface onto it; changes stay
// pending until ITerrimMapObjects.UpdateChanges stores all of them at once.
// In a part, vertex i carries the convexity of the edge that arrives at it;
// vertex 0 of a closed part carries the closing edge.

#include "Sdk/M2Records.h"
#include "Platform/Com.h"
#include "Platform/ComVariant.h"

#include <cstdint>

struct ITerrimArea;
struct ITerrimContour;
struct ITerrimDb;
struct ITerrimLayer;
struct ITerrimMap;
struct ITerrimMapObject;
struct ITerrimSemTable;
struct ITerrimStyle;

// A collection of interfaces of one kind, walked by count and item.
#define TERRIM_COLLECTION(Name, Item, Guid)                                                        \
    struct Name : IUnknown {                                                                       \
        using TBase = IUnknown;                                                                    \
        static constexpr IID Iid = MakeGUID(Guid);                                                 \
        virtual HRESULT Get_Count(std::int32_t* count) = 0;                                        \
        virtual HRESULT Get_Item(std::int32_t index, Item** item) = 0;                             \
                                                                                                   \
    protected:                                                                                     \
        ~Name() = default;                                                                         \
    }

// Rows of values: what SelectData and Get_IDSpaces give.
struct ITerrimRows : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{E4B5055D-68C1-4D0E-8C7A-4B712957996D}");
    virtual HRESULT Get_Count(std::int32_t* rows) = 0;
    virtual HRESULT Get_FieldCount(std::int32_t* fields) = 0;
    virtual HRESULT GetValue(std::int32_t row, std::int32_t field, VARIANT* value) = 0;

protected:
    ~ITerrimRows() = default;
};

// ---- Territory, maps, layers, styles --------------------------------------------

TERRIM_COLLECTION(ITerrimMaps, ITerrimMap, "{55335C26-45B2-428D-9445-2FE25897D72E}");
TERRIM_COLLECTION(ITerrimLayers, ITerrimLayer, "{392692AD-5DDD-4EC5-AE2B-BD587A471CAB}");
TERRIM_COLLECTION(ITerrimAreas, ITerrimArea, "{78FC9EFA-09BA-4C8F-B749-C285CBA9ED6B}");
TERRIM_COLLECTION(ITerrimSemTables, ITerrimSemTable, "{B8FC6792-7093-4AE1-B1C9-81E121D89A72}");

// The territory of an area: writes through Set_X1..Set_Y2 take effect at Update.
struct ITerrimArea : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{C98A597B-8555-4C37-9AEB-1DD10395D8A9}");
    virtual HRESULT Get_ID(BSTR* id) = 0;
    virtual HRESULT Get_Name(BSTR* name) = 0;
    virtual HRESULT Get_Maps(ITerrimMaps** maps) = 0;
    virtual HRESULT Get_X1(double* value) = 0;
    virtual HRESULT Get_Y1(double* value) = 0;
    virtual HRESULT Get_X2(double* value) = 0;
    virtual HRESULT Get_Y2(double* value) = 0;
    virtual HRESULT Set_X1(double value) = 0;
    virtual HRESULT Set_Y1(double value) = 0;
    virtual HRESULT Set_X2(double value) = 0;
    virtual HRESULT Set_Y2(double value) = 0;
    virtual HRESULT Update() = 0;

protected:
    ~ITerrimArea() = default;
};

// Automation map types: 2 is a vector map (the add-on API calls it 3).
inline constexpr std::int32_t kAutomationVectorMap = 2;
inline constexpr std::int32_t kAutomationRasterMap = 1;

struct ITerrimMap : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{175EDE5E-085E-4EBD-9C5B-EA7AEFEEC5E0}");
    virtual HRESULT Get_ID(BSTR* id) = 0;
    virtual HRESULT Get_Name(BSTR* name) = 0;
    virtual HRESULT Get_MapType(std::int32_t* type) = 0;
    virtual HRESULT Get_Layers(ITerrimLayers** layers) = 0;
    virtual HRESULT Get_Area(ITerrimArea** area) = 0;

protected:
    ~ITerrimMap() = default;
};

// One way a style draws: the painter record of the add-on API, read and
// written whole.
struct ITerrimPainter : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{1E8F7C95-4620-4CCA-BD7F-33D697CF7FAB}");
    virtual HRESULT GetAttrs(TM2PainterAttrs* attrs) = 0;
    virtual HRESULT SetAttrs(const TM2PainterAttrs& attrs) = 0;

protected:
    ~ITerrimPainter() = default;
};

struct ITerrimPainters : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{7DD3E52B-C55C-4C95-BCBD-CEDA30E83B78}");
    virtual HRESULT Get_Count(std::int32_t* count) = 0;
    virtual HRESULT Get_Item(std::int32_t index, ITerrimPainter** painter) = 0;
    // A new painter of the given type (kptSimple, kptText, kptSymbol) at the end.
    virtual HRESULT Add(TM2PainterType type, ITerrimPainter** painter) = 0;

protected:
    ~ITerrimPainters() = default;
};

// A style. A new style (ITerrimStyles.Add) is kept in memory until Apply
// stores it; every Apply stores the changes made since.
struct ITerrimStyle : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{B02759CE-8AC9-4B02-B1C8-C80A015BE573}");
    // Empty until the first Apply of a new style.
    virtual HRESULT Get_ID(BSTR* id) = 0;
    virtual HRESULT Get_Name(BSTR* name) = 0;
    virtual HRESULT Set_Name(const char* name) = 0;
    virtual HRESULT Get_Flags(std::int32_t* flags) = 0;
    virtual HRESULT Set_Flags(std::int32_t flags) = 0;
    virtual HRESULT Get_MinPoints(std::int32_t* points) = 0;
    virtual HRESULT Get_MaxPoints(std::int32_t* points) = 0;
    // The two creation switches of the style record (BeginOrtho, EndOrtho).
    virtual HRESULT Set_BeginOrtho(BOOL on) = 0;
    virtual HRESULT Set_EndOrtho(BOOL on) = 0;
    virtual HRESULT Get_Layer(ITerrimLayer** layer) = 0;
    virtual HRESULT Get_Painters(ITerrimPainters** painters) = 0;
    virtual HRESULT Apply() = 0;

protected:
    ~ITerrimStyle() = default;
};

struct ITerrimStyles : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{1CD4BF99-254D-49E7-AEC0-074D38EEAF5F}");
    virtual HRESULT Get_Count(std::int32_t* count) = 0;
    virtual HRESULT Get_Item(std::int32_t index, ITerrimStyle** style) = 0;
    // A new style of the layer named `name`, stored at its first Apply.
    virtual HRESULT Add(const char* name, ITerrimStyle** style) = 0;

protected:
    ~ITerrimStyles() = default;
};

struct ITerrimLayer : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{38FF0A85-BFBF-43B8-BC1E-59D1AB7B0488}");
    virtual HRESULT Get_ID(BSTR* id) = 0;
    virtual HRESULT Get_Name(BSTR* name) = 0;
    // S_FALSE and no map when the layer belongs to none.
    virtual HRESULT Get_Map(ITerrimMap** map) = 0;
    virtual HRESULT Get_SemTables(ITerrimSemTables** tables) = 0;
    virtual HRESULT Get_Styles(ITerrimStyles** styles) = 0;

protected:
    ~ITerrimLayer() = default;
};

// ---- Semantic tables ----------------------------------------------------------------

struct ITerrimSemDbField : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{5DC3A15C-314B-4442-A3D9-69CCA83B88F9}");
    virtual HRESULT Get_Name(BSTR* name) = 0;
    virtual HRESULT Get_DataType(std::int32_t* type) = 0; // host data type codes (10 text, ...)
    virtual HRESULT Get_DataSize(std::int32_t* size) = 0;
    virtual HRESULT Get_Precision(std::int32_t* precision) = 0;

protected:
    ~ITerrimSemDbField() = default;
};
TERRIM_COLLECTION(ITerrimSemDbFields, ITerrimSemDbField, "{0A0F982A-572D-4A8A-9A6E-47A4B77DCC24}");

struct ITerrimSemDbIndex : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{1BED6C50-6697-4E47-A9BD-48F91A0A3A1A}");
    virtual HRESULT Get_Name(BSTR* name) = 0;
    // The indexed fields joined by ";", e.g. "ID;SIMID".
    virtual HRESULT Get_Fields(BSTR* fields) = 0;
    // True only when no two rows may hold the same values (a partial index,
    // which leaves rows outside its condition free, does not count).
    virtual HRESULT Get_Unique(BOOL* unique) = 0;

protected:
    ~ITerrimSemDbIndex() = default;
};
// The primary index, when there is one, comes first.
TERRIM_COLLECTION(ITerrimSemDbIndexes, ITerrimSemDbIndex, "{39DD58B8-6270-4FD3-868F-902438F72788}");

// The SQL table behind a semantic table, as it really is in the database.
struct ITerrimSemDbTable : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{22387191-7FC7-4098-8AC0-E7546779FC0D}");
    virtual HRESULT Get_Name(BSTR* name) = 0;
    virtual HRESULT Get_Fields(ITerrimSemDbFields** fields) = 0;
    virtual HRESULT Get_Indexes(ITerrimSemDbIndexes** indexes) = 0;
    // `fields`: names separated by "," or ";"; `condition`: an SQL condition
    // on them, or empty for every row.
    virtual HRESULT SelectData(const char* fields, const char* condition, ITerrimRows** rows) = 0;
    // One row: a value per named field.
    virtual HRESULT InsertData(const char* fields, const VARIANT* values, std::int32_t count) = 0;

protected:
    ~ITerrimSemDbTable() = default;
};

struct ITerrimSemDbTables : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{9C76BBDB-BAA2-4009-920B-4CD8ED22D482}");
    // Whether the database holds an SQL table of that name (any case).
    virtual HRESULT Exists(const char* name, BOOL* exists) = 0;

protected:
    ~ITerrimSemDbTables() = default;
};

struct ITerrimSemFieldInfo : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{89CC2708-E3DA-4A05-84B5-511E43DD5810}");
    virtual HRESULT Get_Name(BSTR* name) = 0;
    virtual HRESULT Get_Caption(BSTR* caption) = 0;
    // Empty: this host keeps no reference books.
    virtual HRESULT Get_RefBookID(BSTR* id) = 0;

protected:
    ~ITerrimSemFieldInfo() = default;
};

// The described fields of a semantic table, without "ID" and "SIMID".
struct ITerrimSemFieldInfos : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{904604A8-06CC-4542-A37D-CACAC9C3032B}");
    virtual HRESULT Get_Count(std::int32_t* count) = 0;
    virtual HRESULT Get_Item(std::int32_t index, ITerrimSemFieldInfo** info) = 0;
    // By field name, any case; fails when there is none.
    virtual HRESULT ItemByName(const char* name, ITerrimSemFieldInfo** info) = 0;

protected:
    ~ITerrimSemFieldInfos() = default;
};

// Link types of semantic tables.
inline constexpr std::int32_t kAutomationOneToOne = 0;
inline constexpr std::int32_t kAutomationOneToMany = 1;

struct ITerrimSemTable : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{CDCCBD11-D63F-4E80-B7E1-9221F3CA919E}");
    virtual HRESULT Get_ID(BSTR* id) = 0;
    virtual HRESULT Get_Name(BSTR* name) = 0;
    virtual HRESULT Get_LinkType(std::int32_t* type) = 0;
    virtual HRESULT Get_SemDbTableName(BSTR* name) = 0;
    virtual HRESULT Get_SemDbTable(ITerrimSemDbTable** table) = 0;
    virtual HRESULT Get_FieldInfos(ITerrimSemFieldInfos** infos) = 0;
    // Removes the description; the SQL table and its rows stay.
    virtual HRESULT Delete() = 0;
    // Of the rows that repeat a key ("ID", or "ID" and "SIMID" one-to-many)
    // keeps the last written, and makes the key's unique index again; all or
    // nothing. Fails when the SQL table or a key field is missing.
    virtual HRESULT RebuildKeyIndex() = 0;

protected:
    ~ITerrimSemTable() = default;
};

// The semantic rows of one map object. A table is named by its name or the
// name of its SQL table, any case; a field by its name or caption.
struct ITerrimSemData : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{35A9FB10-8A23-489B-8A2C-690B01D04E6B}");
    virtual HRESULT GetRecCount(const char* table, std::int32_t* count) = 0;
    // A null value for a missing record.
    virtual HRESULT GetValue(const char* table, const char* field, std::int32_t record,
                             VARIANT* value) = 0;
    // The value as text (this host has no reference books to look up).
    virtual HRESULT GetDisplayText(const char* table, const char* field, std::int32_t record,
                                   BSTR* text) = 0;

protected:
    ~ITerrimSemData() = default;
};

// ---- Live geometry --------------------------------------------------------------------

struct ITerrimContourPart : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{7CA67E35-E10C-4AD3-97C5-903E7D989DE3}");
    virtual HRESULT Get_VertexCount(std::int32_t* count) = 0;
    virtual HRESULT GetVertex(std::int32_t index, double* x, double* y, double* convexity) = 0;
    virtual HRESULT Get_Closed(BOOL* closed) = 0;
    virtual HRESULT Set_Closed(BOOL closed) = 0;
    virtual HRESULT Clear() = 0;
    // index -1 appends.
    virtual HRESULT InsertVertex(std::int32_t index, double x, double y, double convexity) = 0;

protected:
    ~ITerrimContourPart() = default;
};

struct ITerrimContour : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{41BDA709-3EF0-45B6-8434-47480F75C696}");
    virtual HRESULT Get_Count(std::int32_t* parts) = 0;
    virtual HRESULT Get_Item(std::int32_t index, ITerrimContourPart** part) = 0;
    // S_FALSE, and zeros, when the contour has no vertex.
    virtual HRESULT GetBounds(double* x1, double* y1, double* x2, double* y2) = 0;
    virtual HRESULT Clear() = 0;
    // A new empty part; index -1 appends.
    virtual HRESULT Insert(std::int32_t index, ITerrimContourPart** part) = 0;

protected:
    ~ITerrimContour() = default;
};

struct ITerrimShape : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{CAD981E5-6FF0-4435-8D5C-67314317D161}");
    virtual HRESULT Get_Contour(ITerrimContour** contour) = 0;
    virtual HRESULT Get_Style(ITerrimStyle** style) = 0;
    virtual HRESULT Get_StyleID(BSTR* id) = 0;
    // Whether the shape's style defines the object's geometry.
    virtual HRESULT Get_DefineGeometry(BOOL* defines) = 0;
    // Removes this shape from its object.
    virtual HRESULT Delete() = 0;

protected:
    ~ITerrimShape() = default;
};

struct ITerrimShapes : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{3B97FCA8-D540-425A-B576-0AA71A8499CD}");
    virtual HRESULT Get_Count(std::int32_t* count) = 0;
    virtual HRESULT Get_Item(std::int32_t index, ITerrimShape** shape) = 0;
    virtual HRESULT Delete(std::int32_t index) = 0;

protected:
    ~ITerrimShapes() = default;
};

struct ITerrimMapObject : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{56E83AA4-DDD7-44A7-97D3-F0ED9BBDC263}");
    virtual HRESULT Get_ID(BSTR* id) = 0;
    virtual HRESULT Get_LayerID(BSTR* id) = 0;
    virtual HRESULT Get_Shapes(ITerrimShapes** shapes) = 0;
    virtual HRESULT Get_SemData(ITerrimSemData** data) = 0;
    // The bounds of all shapes, pending changes included.
    virtual HRESULT Get_X1(double* value) = 0;
    virtual HRESULT Get_Y1(double* value) = 0;
    virtual HRESULT Get_X2(double* value) = 0;
    virtual HRESULT Get_Y2(double* value) = 0;
    // Expands "{table.field}" and "{table.field.n}" (the n-th record, from 1)
    // with the object's semantic values.
    virtual HRESULT FormatText(const char* text, BSTR* result) = 0;

protected:
    ~ITerrimMapObject() = default;
};

// A cursor over object ids, in the host's order.
struct ITerrimMapObjectsQuery : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{B3B7DB79-FCBD-4FA4-A027-589B710309E5}");
    virtual HRESULT Get_EOF(BOOL* eof) = 0;
    virtual HRESULT MoveNext() = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Get_ObjectID(BSTR* id) = 0;

protected:
    ~ITerrimMapObjectsQuery() = default;
};

// QueryByObject relations.
inline constexpr std::int32_t kQueryIntersects = 1;
inline constexpr std::int32_t kQueryEnclosed = 4;

struct ITerrimMapObjects : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{F0CD2737-7EE1-4960-BFE3-FA47170237C6}");
    // Fails for an object that does not exist or was deleted.
    virtual HRESULT GetObject(const char* id, ITerrimMapObject** object) = 0;
    // Pending until UpdateChanges.
    virtual HRESULT DeleteObject(const char* id) = 0;
    // Stores every pending change of geometry and every deletion, in one
    // transaction.
    virtual HRESULT UpdateChanges() = 0;
    // Forgets every pending change and deletion, so that a caller whose
    // UpdateChanges failed, or who gave up half way, leaves nothing for the
    // next UpdateChanges to store.
    virtual HRESULT CancelChanges() = 0;
    virtual HRESULT QueryByLayers(const VARIANT& layers, ITerrimMapObjectsQuery** query) = 0;
    // The layer's objects related to the object's bounds: `relation`
    // kQueryEnclosed for objects wholly inside, kQueryIntersects for every
    // object that meets them. `reserved` is ignored.
    virtual HRESULT QueryByObject(const char* layerID, const char* objectID, std::int32_t relation,
                                  std::int32_t reserved, ITerrimMapObjectsQuery** query) = 0;
    virtual HRESULT IsObjectExists(const char* id, BOOL* exists) = 0;
    virtual HRESULT LayerIDFromObjectID(const char* id, BSTR* layerID) = 0;

protected:
    ~ITerrimMapObjects() = default;
};

// ---- The database ---------------------------------------------------------------------

struct ITerrimDb : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{1DCC8C49-7A84-4E19-80D5-80BBFE37AD71}");
    virtual HRESULT Get_Areas(ITerrimAreas** areas) = 0;
    virtual HRESULT LayerExists(const char* id, BOOL* exists) = 0;
    virtual HRESULT LayerFromID(const char* id, ITerrimLayer** layer) = 0;
    virtual HRESULT Get_MapObjects(ITerrimMapObjects** objects) = 0;
    virtual HRESULT Get_SemDbTables(ITerrimSemDbTables** tables) = 0;
    virtual HRESULT SemTableExists(const char* id, BOOL* exists) = 0;
    virtual HRESULT SemTableFromID(const char* id, ITerrimSemTable** table) = 0;
    // Lets go of cached data; this host caches nothing that can go stale.
    virtual HRESULT DropCache() = 0;
    // Rows of (database name, id space) per id space of the database.
    virtual HRESULT Get_IDSpaces(ITerrimRows** spaces) = 0;
    virtual HRESULT LocalIDToGlobalID(const char* id, BSTR* space, std::int32_t* number) = 0;
    virtual HRESULT GlobalIDToLocalID(const char* space, std::int32_t number, BSTR* id) = 0;
    virtual HRESULT StyleExists(const char* id, BOOL* exists) = 0;
    virtual HRESULT StyleFromID(const char* id, ITerrimStyle** style) = 0;

protected:
    ~ITerrimDb() = default;
};

// Late binding: a member called by its name. Only members without arguments
// are offered this way; an unknown name is DISP_E_UNKNOWNNAME.
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);

struct ITerrimDispatch : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{4E3E697A-5528-4BA3-ACA8-474BF3426223}");
    virtual HRESULT InvokeByName(const char* name) = 0;

protected:
    ~ITerrimDispatch() = default;
};

// ---- Project and views ------------------------------------------------------------------

struct ITerrimLayerView : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{657A6D58-A880-4A5E-AFEC-026D02B1F76C}");
    virtual HRESULT Get_Layer(ITerrimLayer** layer) = 0;
    virtual HRESULT Get_Visible(BOOL* visible) = 0;
    virtual HRESULT Set_Visible(BOOL visible) = 0;

protected:
    ~ITerrimLayerView() = default;
};

struct ITerrimMapView : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{74198648-F5FF-42D7-9D4A-28585C66E6E4}");
    virtual HRESULT Get_Map(ITerrimMap** map) = 0;

protected:
    ~ITerrimMapView() = default;
};

struct ITerrimProject : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{FE89DA2E-D9AC-4293-AD38-3450666332A5}");
    virtual HRESULT Get_Name(BSTR* name) = 0;
    virtual HRESULT Get_Area(ITerrimArea** area) = 0;

protected:
    ~ITerrimProject() = default;
};

struct ITerrimProjectView : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{77D7FC34-CF3D-4FA9-860A-0F0F99FDF4F6}");
    // S_FALSE and none when no map is active.
    virtual HRESULT Get_ActiveMapView(ITerrimMapView** view) = 0;
    // S_FALSE and none when no layer is active.
    virtual HRESULT Get_ActiveLayerView(ITerrimLayerView** view) = 0;
    virtual HRESULT Set_ActiveLayerView(ITerrimLayerView* view) = 0;
    // S_FALSE and none when the layer is not in the project.
    virtual HRESULT FindLayerView(const char* layerID, ITerrimLayerView** view) = 0;
    virtual HRESULT Get_Project(ITerrimProject** project) = 0;

protected:
    ~ITerrimProjectView() = default;
};

// ---- Selection, windows, painting, user profile ----------------------------------------

struct ITerrimSelection : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{9F4C8CCA-46E2-407A-AA95-620F9906B388}");
    // Selects that object alone; `shape` -1 for the whole object.
    virtual HRESULT SelectAlone(const char* objectID, std::int32_t shape) = 0;

protected:
    ~ITerrimSelection() = default;
};

// Copy modes of ITerrimPaintSurface.SetPen: GDI's binary raster operations.
inline constexpr std::int32_t kpmNot = 6;     // inverts what lies under the pen
inline constexpr std::int32_t kpmXor = 7;     // pen colour XOR the picture
inline constexpr std::int32_t kpmNotXor = 10; // the inverse of kpmXor
inline constexpr std::int32_t kpmCopy = 13;   // the pen colour

// Fit modes of FitWorldBounds; 2 always scales to the rectangle.
inline constexpr std::int32_t kFitAlwaysScale = 2;

struct ITerrimNavigator : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{784EE59D-D3B8-4231-8039-4B7FA5459F1E}");
    virtual HRESULT FitWorldBounds(double x1, double y1, double x2, double y2,
                                   std::int32_t mode) = 0;

protected:
    ~ITerrimNavigator() = default;
};

// The drawing surface of the map window, in map coordinates: what an editor
// draws on top of the map. These members (and Get_ZoomScale, Get_Surface,
// Get_Projection and ITerrimApplication.CreateContour) are named by this host.
// The desktop window draws only while it paints its editors (i_Paint, and
// i_ShowDragging while the mouse moves); other calls succeed and draw nothing.
// Headless, the calls succeed and are recorded for the desktop host to act on.
struct ITerrimPaintSurface : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{A606868A-8CF7-4410-9CF0-0FEEFD730DBD}");
    // `style` a TM2PenStyle, `widthMM` the width in millimetres on the screen,
    // `scale` the pen's ForZoomScale (the scale denominator at which the width
    // holds, or its reciprocal; 0 for a width that does not scale), `color` a
    // Windows 0x00BBGGRR value, `copyMode` one of kpmCopy, kpmXor, kpmNotXor,
    // kpmNot (any other value copies).
    virtual HRESULT SetPen(std::int32_t style, double widthMM, double scale, std::int32_t color,
                           std::int32_t copyMode) = 0;
    // `style` a TM2BrushStyle; transparency 0 opaque, 1 transparent, 2..10
    // translucent (as a painter's brush HollowBack).
    virtual HRESULT SetBrush(std::int32_t style, std::int32_t backColor, std::int32_t hatchColor,
                             std::int32_t transparency) = 0;
    // A contour made by ITerrimApplication.CreateContour (or read through this
    // model): closed parts filled with the brush, every part outlined with
    // the pen, by the same rules as the map's painters.
    virtual HRESULT PaintContour(ITerrimContour* contour) = 0;

protected:
    ~ITerrimPaintSurface() = default;
};

struct ITerrimProjection : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{E9CF91C0-B1C0-4C05-974C-18A0CCE3676D}");
    // Device pixels per map unit at the current zoom (1 / units per pixel).
    virtual HRESULT Get_ZoomScale(double* scale) = 0;

protected:
    ~ITerrimProjection() = default;
};

struct ITerrimMapWindow : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{0CB8859D-5B30-4909-8A36-6F9BD918CDE6}");
    virtual HRESULT Get_Navigator(ITerrimNavigator** navigator) = 0;
    virtual HRESULT Get_Surface(ITerrimPaintSurface** surface) = 0;
    virtual HRESULT Get_Projection(ITerrimProjection** projection) = 0;
    virtual HRESULT Invalidate() = 0;

protected:
    ~ITerrimMapWindow() = default;
};

// Get_Handle is the main window as a TM2WindowHandle (a QWidget* in the
// desktop host, 0 headless).
struct ITerrimMainWindow : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{728FA3A0-90AE-45BD-BD8E-EF33AABF01C3}");
    virtual HRESULT Get_Handle(TM2WindowHandle* handle) = 0;
    virtual HRESULT Get_MapWindow(ITerrimMapWindow** window) = 0;

protected:
    ~ITerrimMainWindow() = default;
};

// Texts by scope and key, kept in the database. Scope 1 is the user's.
struct ITerrimUserProfile : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{D6D6E4D9-1D5F-405D-A696-285B9EF15F60}");
    // `deflt` when the key is missing. `reserved` is 0.
    virtual HRESULT Get(std::int32_t scope, std::int32_t reserved, const char* key,
                        const char* deflt, BSTR* value) = 0;
    virtual HRESULT Put(std::int32_t scope, std::int32_t reserved, const char* key,
                        const char* value) = 0;

protected:
    ~ITerrimUserProfile() = default;
};

// ---- The application ----------------------------------------------------------------------

// Answered by the same object as IM2AddOnManager.
struct ITerrimApplication : IUnknown {
    using TBase = IUnknown;
    static constexpr IID Iid = MakeGUID("{C613C02B-0C2E-4E50-B1A2-DAC6B891B2E1}");
    virtual HRESULT Get_ActiveDb(ITerrimDb** db) = 0;
    virtual HRESULT Get_ActiveProjectView(ITerrimProjectView** view) = 0;
    virtual HRESULT Get_Selection(ITerrimSelection** selection) = 0;
    virtual HRESULT Get_MainWindow(ITerrimMainWindow** window) = 0;
    virtual HRESULT Get_UserProfile(ITerrimUserProfile** profile) = 0;
    // ("MapObjectWindow", "") or ("ExplorerWindow", id): recorded, nothing shown
    // without a desktop.
    virtual HRESULT OpenWindow(const char* kind, const char* parameter) = 0;
    // A new detached contour, for painting.
    virtual HRESULT CreateContour(ITerrimContour** contour) = 0;

protected:
    ~ITerrimApplication() = default;
};

#undef TERRIM_COLLECTION
