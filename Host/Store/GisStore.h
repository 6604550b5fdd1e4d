#pragma once
// The GIS database: one SQLite file holding a user's territory, maps, layers,
// styles, semantic tables and map objects. Plain C++ with no COM, so the
// host objects of both APIs, the command line and tests share it.
//
// Writes happen inside a batch (BeginBatch .. CommitBatch, one transaction)
// or, outside any batch, each in a transaction of its own. Inside a batch
// every writing call of more than one statement is wrapped in a savepoint
// (one statement is undone by SQLite itself): a call that fails undoes its
// own work and nothing else, so an importer can go on with its next object.
//
// Tables (all ours start with "terrim_"; every other table is a semantic
// table created by an add-on):
//
//   terrim_meta          key/value: id space, counters, and "index_pending:<layer>"
//                        for each layer whose index waits for its build
//   terrim_areas         territory: name, bounds, north angle
//   terrim_maps          area, name, map type, visible scales, position
//   terrim_layers        map, name, visible scales, position
//   terrim_styles        the style attribute record, field by field
//   terrim_style_layers  which layers a style belongs to, in order
//   terrim_painters      per style, in order: the painter record's bytes
//   terrim_projects      the default project: area, active map and layer
//   terrim_project_maps  the project's maps, in order
//   terrim_objects       layer and shape list (see StoredGeometry.h)
//   terrim_bounds_<key> per layer, an R*Tree over its objects' bounds
//                        (rounded outward to floats)
//   terrim_sem_tables    semantic table catalogue: layer, user name, SQL name
//   terrim_sem_fields    fields of each semantic table with type and caption
//   terrim_addon_data    add-on data by name
//   terrim_preferences   preferences and user profile by scope and key
//   terrim_global_ids    global ids: id space and number per local id

#include "Host/Store/SpatialIndex.h"
#include "Host/Store/Sqlite.h"
#include "Host/Store/StoreIds.h"
#include "Host/Store/StoreSchema.h"
#include "Host/Store/StoreTransactions.h"
#include "Host/Store/StoredGeometry.h"
#include "Host/Store/TableDef.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TAreaRecord {
    std::string Name;
    TBounds Bounds;
    double NorthAngle = 0;
};

struct TMapRecord {
    TKey AreaKey = 0;
    std::string Name;
    int MapType = 0;
    double VisibleMin = 0;
    double VisibleMax = 0;
};

struct TLayerRecord {
    TKey MapKey = 0;
    std::string Name;
    double VisibleMin = 0;
    double VisibleMax = 0;
};

struct TStyleRecord {
    std::string Name;
    int Flags = 0;
    int CreationFlags = 0;
    int BeginCreationType = 0;
    bool BeginOrtho = false;
    int EndCreationType = 0;
    bool EndOrtho = false;
    int MinPoints = 0;
    int MaxPoints = 0;
    int Reserved = 0;
};

struct TProjectRecord {
    TKey Key = 0;
    std::string Name;
    TKey AreaKey = 0;
    TKey ActiveMapKey = 0;   // 0 when none
    TKey ActiveLayerKey = 0; // 0 when none
};

struct TSemFieldRecord {
    TFieldDef Def;
    std::string Caption; // the name when no caption was given
};

struct TSemTableRecord {
    TKey LayerKey = 0;
    std::string UserName;
    std::string TableName; // the SQL table
    bool OneToOne = true;
    std::vector<TSemFieldRecord> Fields; // without the key fields
};

// Rows of one semantic table for one object: the named columns, each row a
// value per column.
struct TSemRows {
    std::vector<std::string> Columns;
    std::vector<std::vector<TSqlValue>> Rows;
};

class TRowWriter;

struct TGlobalId {
    std::string Space; // "{...}"
    std::int64_t Number = 0;
};

class TGisStore {
public:
    static constexpr int kSchemaVersion = kStoreSchemaVersion;

    // A new file with the current schema, one area, one project and nothing
    // else; raises EStoreError when the file exists.
    static std::unique_ptr<TGisStore> Create(const std::filesystem::path& path);
    // An existing file; raises EStoreError when it is not a store of ours of
    // this or an older schema.
    static std::unique_ptr<TGisStore> Open(const std::filesystem::path& path);
    // A second connection that only reads (a window drawing in the
    // background): it changes neither the journal nor an index that another
    // connection left for later, and SQLite refuses it any write.
    static std::unique_ptr<TGisStore> OpenForReading(const std::filesystem::path& path);

    ~TGisStore();

    const std::filesystem::path& Path() const { return FDb.Path(); }
    TSqlDatabase& Database() { return FDb; }

    // ---- Batches ------------------------------------------------------------
    // A batch is one transaction. Batches nest: an inner BeginBatch ..
    // CommitBatch joins the open batch, and only the outermost CommitBatch
    // commits, so that an add-on's own brackets inside an importer's bracket
    // make one transaction of its objects and their rows.
    void BeginBatch();
    void CommitBatch();
    // Gives up the whole batch, however deeply it is nested.
    void RollbackBatch();
    bool InBatch() const { return FTransactions->InBatch(); }
    // Runs several writing calls as one: all of them are stored, or none.
    void RunAtomically(const std::function<void()>& body);

    // ---- Territory, maps, layers -------------------------------------------
    std::vector<TKey> Areas();
    TAreaRecord Area(TKey area);
    TKey AddArea(const TAreaRecord& record);
    void SetAreaBounds(TKey area, const TBounds& bounds);

    std::vector<TKey> Maps(TKey area);
    TMapRecord Map(TKey map);
    TKey AddMap(const TMapRecord& record);

    std::vector<TKey> Layers(TKey map);
    TLayerRecord Layer(TKey layer);
    TKey AddLayer(const TLayerRecord& record);
    // Puts the layer at `newIndex` (0 first, drawn first) among its map's
    // layers, the others keeping their order; the positions stay 0..n-1.
    // Refused when the index lies outside the map's layers.
    void MoveLayer(TKey layer, int newIndex);

    // ---- Styles and painters ------------------------------------------------
    std::vector<TKey> Styles(TKey layer);
    TStyleRecord Style(TKey style);
    bool StyleExists(TKey style);
    TKey AddStyle(TKey layer, const TStyleRecord& record);
    void UpdateStyle(TKey style, const TStyleRecord& record);
    std::vector<TKey> StyleLayers(TKey style);
    int PainterCount(TKey style);
    std::vector<std::uint8_t> Painter(TKey style, int index);
    // index -1 (or the count) appends.
    void AddPainter(TKey style, int index, const std::vector<std::uint8_t>& record);
    // Replaces every painter of the style.
    void SetPainters(TKey style, const std::vector<std::vector<std::uint8_t>>& records);

    // ---- Project ------------------------------------------------------------
    TProjectRecord Project();
    std::vector<TKey> ProjectMaps();
    void AddProjectMap(TKey map);
    void SetActiveLayer(TKey layer);

    // ---- Map objects --------------------------------------------------------
    TKey AddObject(TKey layer, const TStoredShapes& shapes);
    void ModifyObject(TKey object, const TStoredShapes& shapes);
    void DeleteObject(TKey object);
    bool ObjectExists(TKey object);
    TKey ObjectLayer(TKey object);
    TStoredShapes ObjectShapes(TKey object);
    std::optional<TBounds> ObjectBounds(TKey object);
    std::vector<TKey> LayerObjects(TKey layer);
    std::int64_t ObjectCount(TKey layer);
    // Objects of the layer (of every layer for layer 0) whose bounds meet the
    // rectangle, or lie wholly inside it when onlyEnclosed.
    std::vector<TKey> FindObjects(TKey layer, const TBounds& rect, bool onlyEnclosed);

    // ---- Spatial index ------------------------------------------------------
    // A batch that adds objects to a layer with an empty index leaves the
    // index for later and builds it in one pass (RTreeLoader.h): when the
    // layer is next searched outside any write, or when the store closes.
    // Readers of the index table itself call this first; inside a write it
    // can do nothing, and the layer's objects of this session are not in it.
    void RequireIndex(TKey layer);
    // Every layer's index that was left for later.
    void BuildIndexes();

    // ---- Semantic tables ----------------------------------------------------
    std::vector<TKey> Tables(TKey layer);
    std::vector<TKey> AllTables();
    TSemTableRecord Table(TKey table);
    bool TableExists(TKey table);
    TKey AddTable(TKey layer, const std::string& userName, bool oneToOne,
                  std::string_view tableDef);
    // Removes the description only; the SQL table stays.
    void DeleteTableDescription(TKey table);
    // For a table made or altered by another program, whose rows could double
    // without the unique key index: of the rows that share a key ("ID", or
    // "ID" and "SIMID" one-to-many) all but the last written go, and
    // "<table>$primary" is made again as the unique index over the key. Rows
    // with a null in the key stay, as a unique index allows. All or nothing;
    // refused when the SQL table or a key field is missing.
    void RebuildKeyIndex(TKey table);
    // Writes one or more rows of an object. Columns name fields, or captions
    // when no field has the name; an unknown column fails. A one-to-one table
    // keeps one row per object (replace: the row is rewritten; else the named
    // columns are updated). A one-to-many table gains rows (replace: the
    // object's earlier rows go first).
    void SetObjectRows(TKey table, TKey object, const std::vector<std::string>& columns,
                       const std::vector<std::vector<TSqlValue>>& rows, bool replace);
    // Every field of every row of the object, in field order (key fields left out).
    TSemRows ObjectRows(TKey table, TKey object);

    // ---- Add-on data, preferences, ids --------------------------------------
    std::optional<std::vector<std::uint8_t>> AddonData(std::string_view name);
    void SetAddonData(std::string_view name, const std::vector<std::uint8_t>& bytes);
    std::optional<std::string> Preference(int scope, std::string_view key);
    void SetPreference(int scope, std::string_view key, std::string_view value);
    // A new text, unique in this database, for "SIMID" cells.
    std::string NewUniqueId();
    std::vector<std::string> IdSpaces();
    // The global id of a local id (assigned on first request).
    TGlobalId GlobalId(std::string_view localId);
    // The local id for a global id; nothing when the database does not know it.
    std::optional<std::string> LocalId(const TGlobalId& global);

    // ---- Notices ------------------------------------------------------------
    // What the user is told once about how a file was opened (a journal that
    // could not be had, an index rebuilt). By default to standard error.
    using TNoticeSink = std::function<void(const std::string&)>;
    static void SetNoticeSink(TNoticeSink sink);

    // ---- Checking -----------------------------------------------------------
    // SQLite's integrity check and our own invariants; one line per problem.
    std::vector<std::string> CheckIntegrity();

private:
    explicit TGisStore(const std::filesystem::path& path, bool create);
    static std::unique_ptr<TGisStore> OpenExisting(const std::filesystem::path& path,
                                                   bool reading);
    void CreateSchema();
    template <class F>
    auto Write(F&& body, TWriteKind kind = TWriteKind::wkSeveralStatements);
    std::int64_t NextCounter(std::string_view name);
    void RequireKey(std::string_view table, TKey key, TIdKind kind);
    int NextPosition(std::string_view table, std::string_view parentColumn, TKey parent);
    std::vector<TKey> KeysOf(std::string_view sql, TKey parent);
    void CheckShapes(const TStoredShapes& shapes);
    void CheckShapeStyles(const TStoredShapes& shapes);
    void SetJournal();
    void RebuildPendingIndexes();
    void BuildIndex(TKey layer, bool fromObjects);
    bool HasUniqueIdIndex(TKey tableKey, const TSemTableRecord& table);
    void RequireKeyFields(const TSemTableRecord& table);
    std::string ResolveColumn(const TSemTableRecord& table, const std::string& column);
    const TSemTableRecord& TableRecord(TKey table);
    TRowWriter& RowWriter(TKey tableKey, const TSemTableRecord& table,
                          const std::vector<std::string>& columns);

    TSqlDatabase FDb;
    TSpatialIndex FIndexes;
    struct TStatements;
    std::unique_ptr<TStatements> FStatements; // also hears how each write ends
    std::unique_ptr<TStoreTransactions> FTransactions;
};
