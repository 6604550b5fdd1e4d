#pragma once
// The GIS database: a user's territory, maps, layers, styles, semantic tables
// and map objects, behind one interface with two implementations: one SQLite
// file (TSqliteStore, the embedded default) and a database on a PostgreSQL
// server with PostGIS (TPgStore). Plain C++ with no COM, so the host objects
// of both APIs, the command line and tests share it.
//
// Writes happen inside a batch (BeginBatch .. CommitBatch, one transaction)
// or, outside any batch, each in a transaction of its own. Inside a batch
// every writing call of more than one statement is wrapped in a savepoint
// (one statement is undone by SQLite itself; a server's failed statement
// spoils the whole transaction, so there every call has one): a call that
// fails undoes its own work and nothing else, so an importer can go on with
// its next object.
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
//   terrim_objects       layer and shape list (see StoredGeometry.h); on the
//                        server also the shapes as a PostGIS geometry
//   terrim_bounds_<key> per layer, an R*Tree over its objects' bounds
//                        (rounded outward to floats); on the server one GiST
//                        index over every object's geometry instead
//   terrim_sem_tables    semantic table catalogue: layer, user name, SQL name
//   terrim_sem_fields    fields of each semantic table with type and caption
//   terrim_addon_data    add-on data by name
//   terrim_preferences   preferences and user profile by scope and key
//   terrim_global_ids    global ids: id space and number per local id

#include "Host/Store/Sqlite.h"
#include "Host/Store/StoreIds.h"
#include "Host/Store/StoreSchema.h"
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

// The rows of one read, stepped through one at a time.
class TStoreRows {
public:
    virtual ~TStoreRows() = default;
    // Moves to the next row; false after the last.
    virtual bool Step() = 0;
    virtual TSqlValue Value(int column) const = 0;
};

// What a reader of one layer's objects asks for (TObjectCursor,
// TFeatureCursor): rows of the object's key, its shapes blob and the fields
// of the tables, in key order.
struct TObjectQuery {
    TKey Layer = 0;
    // Only objects whose bounds (as the spatial index keeps them, rounded
    // outward) meet the rectangle; every object, those without a point too,
    // when there is none.
    std::optional<TBounds> Bounds;
    // One-to-one tables of the layer: their fields follow in order, NULL
    // where the object has no row.
    std::vector<TKey> Tables;
};

// The objects added after a key (LastObject before a run): how many, and the
// box around their bounds (as LayerExtent); no box when none has geometry.
struct TAddedObjects {
    std::int64_t Count = 0;
    std::optional<TBounds> Extent;
};

// What differs between the databases' SQL for a reader that runs its own
// statements through Select.
struct TSqlDialect {
    // A semantic table's column that orders its rows as they were written.
    const char* WriteOrder;
    // The operator of "contains": SQLite's LIKE ignores the case of Latin
    // letters only, the server's ILIKE that of every letter.
    const char* Contains;
};

struct TGlobalId {
    std::string Space; // "{...}"
    std::int64_t Number = 0;
};

class TGisStore {
public:
    static constexpr int kSchemaVersion = kStoreSchemaVersion;

    // The database is named by its location: a path is a SQLite file, a
    // "postgresql://" (or "postgres://") URI or a "service=NAME" text is a
    // database on a PostgreSQL server (TPgStore).
    //
    // A new database with the current schema, one area, one project and
    // nothing else; raises EStoreError when the file exists, or when the
    // server database already holds tables (it never makes a database).
    static std::unique_ptr<TGisStore> Create(const std::string& location);
    // An existing database; raises EStoreError when it is not a store of ours
    // of this or an older schema.
    static std::unique_ptr<TGisStore> Open(const std::string& location);
    // A second connection that only reads (a window drawing in the
    // background): it changes nothing that another connection left for
    // later, and any write is refused.
    static std::unique_ptr<TGisStore> OpenForReading(const std::string& location);

    virtual ~TGisStore() = default;

    // The file, or the connection text of a server database.
    virtual const std::filesystem::path& Path() const = 0;
    // The SQLite connection, for the readers that still speak SQLite's own SQL
    // (the drawing and export cursors, the rows reader, the automation
    // model's table browser). A server database refuses it (issue 41).
    virtual TSqlDatabase& Database() = 0;
    // Whether the database holds a table of that name (a semantic table's).
    virtual bool SqlTableExists(std::string_view name) = 0;
    // A statement that reads, in the SQL both databases speak (with Dialect()
    // for what differs): values bound in order to ?1, ?2, ..., a text taking
    // the type its place asks for; a value whose ?N the statement leaves out
    // is passed over.
    virtual std::unique_ptr<TStoreRows> Select(const std::string& sql,
                                               const std::vector<TSqlValue>& values = {}) = 0;
    virtual const TSqlDialect& Dialect() const = 0;

    // ---- Batches ------------------------------------------------------------
    // A batch is one transaction. Batches nest: an inner BeginBatch ..
    // CommitBatch joins the open batch, and only the outermost CommitBatch
    // commits, so that an add-on's own brackets inside an importer's bracket
    // make one transaction of its objects and their rows.
    virtual void BeginBatch() = 0;
    virtual void CommitBatch() = 0;
    // Gives up the whole batch, however deeply it is nested.
    virtual void RollbackBatch() = 0;
    virtual bool InBatch() const = 0;
    // Runs several writing calls as one: all of them are stored, or none.
    virtual void RunAtomically(const std::function<void()>& body) = 0;

    // ---- Territory, maps, layers -------------------------------------------
    virtual std::vector<TKey> Areas() = 0;
    virtual TAreaRecord Area(TKey area) = 0;
    virtual TKey AddArea(const TAreaRecord& record) = 0;
    virtual void SetAreaBounds(TKey area, const TBounds& bounds) = 0;

    virtual std::vector<TKey> Maps(TKey area) = 0;
    virtual TMapRecord Map(TKey map) = 0;
    virtual TKey AddMap(const TMapRecord& record) = 0;

    virtual std::vector<TKey> Layers(TKey map) = 0;
    virtual TLayerRecord Layer(TKey layer) = 0;
    virtual TKey AddLayer(const TLayerRecord& record) = 0;
    // Puts the layer at `newIndex` (0 first, drawn first) among its map's
    // layers, the others keeping their order; the positions stay 0..n-1.
    // Refused when the index lies outside the map's layers.
    virtual void MoveLayer(TKey layer, int newIndex) = 0;

    // ---- Styles and painters ------------------------------------------------
    virtual std::vector<TKey> Styles(TKey layer) = 0;
    virtual TStyleRecord Style(TKey style) = 0;
    virtual bool StyleExists(TKey style) = 0;
    virtual TKey AddStyle(TKey layer, const TStyleRecord& record) = 0;
    virtual void UpdateStyle(TKey style, const TStyleRecord& record) = 0;
    virtual std::vector<TKey> StyleLayers(TKey style) = 0;
    virtual int PainterCount(TKey style) = 0;
    virtual std::vector<std::uint8_t> Painter(TKey style, int index) = 0;
    // index -1 (or the count) appends.
    virtual void AddPainter(TKey style, int index, const std::vector<std::uint8_t>& record) = 0;
    // Replaces every painter of the style.
    virtual void SetPainters(TKey style, const std::vector<std::vector<std::uint8_t>>& records) = 0;

    // ---- Project ------------------------------------------------------------
    virtual TProjectRecord Project() = 0;
    virtual std::vector<TKey> ProjectMaps() = 0;
    virtual void AddProjectMap(TKey map) = 0;
    virtual void SetActiveLayer(TKey layer) = 0;

    // ---- Map objects --------------------------------------------------------
    // Geometry with a coordinate that is not a finite number, or a shape of a
    // style that does not exist, is refused with the place named.
    virtual TKey AddObject(TKey layer, const TStoredShapes& shapes) = 0;
    virtual void ModifyObject(TKey object, const TStoredShapes& shapes) = 0;
    virtual void DeleteObject(TKey object) = 0;
    virtual bool ObjectExists(TKey object) = 0;
    virtual TKey ObjectLayer(TKey object) = 0;
    virtual TStoredShapes ObjectShapes(TKey object) = 0;
    virtual std::optional<TBounds> ObjectBounds(TKey object) = 0;
    virtual std::vector<TKey> LayerObjects(TKey layer) = 0;
    virtual std::int64_t ObjectCount(TKey layer) = 0;
    // Objects of the layer (of every layer for layer 0) whose bounds
    // (ShapesBounds) meet the rectangle, or lie wholly inside it when
    // onlyEnclosed; in key order.
    virtual std::vector<TKey> FindObjects(TKey layer, const TBounds& rect, bool onlyEnclosed) = 0;
    // A layer's objects one at a time: a reader of a large layer holds one
    // object at a time, whichever database it reads.
    virtual std::unique_ptr<TStoreRows> ReadObjects(const TObjectQuery& query) = 0;
    // The box around the bounds of every object of the layer (rounded outward
    // as the index keeps them); nothing for a layer without geometry.
    virtual std::optional<TBounds> LayerExtent(TKey layer) = 0;
    // The newest object; 0 when there is none. Objects are never given a key
    // below it, so what a run adds comes after it.
    virtual TKey LastObject() = 0;
    virtual TAddedObjects ObjectsAddedAfter(TKey last) = 0;

    // ---- Spatial index ------------------------------------------------------
    // An index that a batch left for a build in one pass is built: before a
    // reader of the index table itself, or all of them at once. Nothing to do
    // where the index is always kept up to date.
    virtual void RequireIndex(TKey layer) = 0;
    virtual void BuildIndexes() = 0;

    // ---- Semantic tables ----------------------------------------------------
    virtual std::vector<TKey> Tables(TKey layer) = 0;
    virtual std::vector<TKey> AllTables() = 0;
    virtual TSemTableRecord Table(TKey table) = 0;
    virtual bool TableExists(TKey table) = 0;
    virtual TKey AddTable(TKey layer, const std::string& userName, bool oneToOne,
                          std::string_view tableDef) = 0;
    // Removes the description only; the SQL table stays.
    virtual void DeleteTableDescription(TKey table) = 0;
    // For a table made or altered by another program, whose rows could double
    // without the unique key index: of the rows that share a key ("ID", or
    // "ID" and "SIMID" one-to-many) all but the last written go, and
    // "<table>$primary" is made again as the unique index over the key. Rows
    // with a null in the key stay, as a unique index allows. All or nothing;
    // refused when the SQL table or a key field is missing.
    virtual void RebuildKeyIndex(TKey table) = 0;
    // Writes one or more rows of an object. Columns name fields, or captions
    // when no field has the name; an unknown column fails. A one-to-one table
    // keeps one row per object (replace: the row is rewritten; else the named
    // columns are updated). A one-to-many table gains rows (replace: the
    // object's earlier rows go first).
    virtual void SetObjectRows(TKey table, TKey object, const std::vector<std::string>& columns,
                               const std::vector<std::vector<TSqlValue>>& rows, bool replace) = 0;
    // Every field of every row of the object, in field order (key fields left out).
    virtual TSemRows ObjectRows(TKey table, TKey object) = 0;

    // The SQL table behind a semantic table, as the automation model shows it
    // to an add-on that checks or repairs it. Columns and indexes are what the
    // database holds, made by us or by another program; the server's own row
    // number (and any index over it) stays out of sight.
    struct TSqlColumn {
        std::string Name;
        // As declared in the add-on's CREATE TABLE text where the semantic
        // description has the column, else the database's own type name.
        std::string Type;
    };
    struct TSqlIndex {
        std::string Name;
        std::vector<std::string> Columns; // in the index's order
        bool Unique = false;              // over every row: not a partial index
    };
    // In the table's order; none for a table that does not exist.
    virtual std::vector<TSqlColumn> SqlTableColumns(std::string_view table) = 0;
    virtual std::vector<TSqlIndex> SqlTableIndexes(std::string_view table) = 0;
    // One row into the SQL table past the semantic description, the named
    // columns given and the rest their defaults; one write of its own (or
    // undone alone inside a batch).
    virtual void InsertSqlRow(std::string_view table, const std::vector<std::string>& columns,
                              const std::vector<TSqlValue>& values) = 0;

    // ---- Add-on data, preferences, ids --------------------------------------
    virtual std::optional<std::vector<std::uint8_t>> AddonData(std::string_view name) = 0;
    virtual void SetAddonData(std::string_view name, const std::vector<std::uint8_t>& bytes) = 0;
    virtual std::optional<std::string> Preference(int scope, std::string_view key) = 0;
    virtual void SetPreference(int scope, std::string_view key, std::string_view value) = 0;
    // A new text, unique in this database, for "SIMID" cells.
    virtual std::string NewUniqueId() = 0;
    virtual std::vector<std::string> IdSpaces() = 0;
    // The global id of a local id (assigned on first request).
    virtual TGlobalId GlobalId(std::string_view localId) = 0;
    // The local id for a global id; nothing when the database does not know it.
    virtual std::optional<std::string> LocalId(const TGlobalId& global) = 0;

    // ---- Notices ------------------------------------------------------------
    // What the user is told once about how a database was opened (a journal
    // that could not be had, an index rebuilt). By default to standard error.
    using TNoticeSink = std::function<void(const std::string&)>;
    static void SetNoticeSink(TNoticeSink sink);

    // ---- Checking -----------------------------------------------------------
    // The database engine's own checks and our invariants; one line per problem.
    virtual std::vector<std::string> CheckIntegrity() = 0;

protected:
    TGisStore() = default;
    TGisStore(const TGisStore&) = delete;
    TGisStore& operator=(const TGisStore&) = delete;
    static void Notice(const std::string& text);
};

// The shapes of an object's stored blob; raises EStoreError naming the object.
TStoredShapes DecodeObjectShapes(TKey object, const TSqlValue& blob);
// The field a column of SetObjectRows names: by its name, else by its
// caption ("SIMID" of a one-to-many table too); raises Exception for none.
std::string SemFieldName(const TSemTableRecord& table, const std::string& column);
// The SELECT .. FROM of a layer's objects with the fields of the query's
// tables (TObjectQuery), joined by the object's id in a row's key ("O17"),
// which each table's unique key index finds; in SQL both databases speak,
// without its WHERE.
std::string ObjectRowsSelect(TGisStore& store, const TObjectQuery& query);
// Raises Exception for the name of a semantic table that is the host's own.
void RequireFreeTableName(const std::string& name);

// Whether the location names a database on a server rather than a file.
bool IsServerLocation(std::string_view location);
// The location as a person may read it (a title, a message, a log): a
// password written into a server's connection text shows as "***".
std::string ShownLocation(std::string_view location);

// A request that the database at hand cannot serve yet.
class ENotSupported : public Exception {
public:
    using Exception::Exception;
};
