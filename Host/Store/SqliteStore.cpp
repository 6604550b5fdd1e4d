#include "Host/Store/SqliteStore.h"

#include "Host/Store/RowWriter.h"
#include "Host/Store/SqliteObjectReads.h"

#include "Platform/CodePages.h"
#include "Platform/Com.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sqlite3.h>
#include <unordered_map>
#include <utility>

namespace {

// The key of a semantic table's rows, as a quoted column list.
std::string KeyColumns(bool oneToOne) {
    // A one-to-one table is keyed by ID alone, any other by ID and SIMID together. AddTable and
    // RebuildKeyIndex both take the unique index's columns from here, so the two always agree.
    return oneToOne ? "\"ID\"" : "\"ID\", \"SIMID\"";
}

// The unique key index is named after its table plus "$primary". RebuildKeyIndex drops and
// recreates this same name, so it finds the index that AddTable made.
std::string PrimaryIndex(const std::string& tableName) {
    return QuoteIdentifier(tableName + "$primary");
}

} // namespace

// Statements of the paths that run once per object in a batch, and what the
// store remembers of its rows, which must follow how each write ends.
struct TSqliteStore::TStatements final : IWriteListener {
    // These statements are prepared once per store and then bound and reset on each use.
    // ObjectLayer also serves ObjectExists.
    TStatements(TSqlDatabase& db, TSpatialIndex& indexes)
        : Indexes(indexes), LayerExists(db.Prepare("SELECT 1 FROM terrim_layers WHERE layer = ?1")),
          StyleExists(db.Prepare("SELECT 1 FROM terrim_styles WHERE style = ?1")),
          InsertObject(db.Prepare("INSERT INTO terrim_objects (layer, shapes) VALUES (?1, ?2)")),
          // Apart: a question about an object's layer need not read its shapes.
          ObjectShapes(db.Prepare("SELECT shapes FROM terrim_objects WHERE object = ?1")),
          ObjectLayer(db.Prepare("SELECT layer FROM terrim_objects WHERE object = ?1")) {}

    // The store's own index. LevelOpened takes its mark, and LevelRolledBack rolls it back to that
    // mark.
    TSpatialIndex& Indexes;
    // These five statements live as long as the store. Each user resets its statement after
    // stepping, so the next Bind starts clean.
    TSqlStatement LayerExists, StyleExists, InsertObject, ObjectShapes, ObjectLayer;
    // Only keys found to exist are remembered, so a missing style or layer is looked up again on
    // every call.
    std::set<TKey> KnownStyles;
    std::set<TKey> KnownLayers;
    // The layer of each object added by the open write, so that its rows,
    // written next, need not read it back.
    std::unordered_map<TKey, TKey> NewObjects;
    // Filled by TableRecord, which hands out references into it; std::map keeps those valid until
    // their entry is erased or Forget clears the map.
    std::map<TKey, TSemTableRecord> Tables;
    std::map<TKey, bool> UniqueIds; // by table: has a unique index on ID alone
    // By table and the columns as the caller named them.
    std::map<std::pair<TKey, std::vector<std::string>>, TRowWriter> RowWriters;

    // Every cache comes from rows, so after a rollback none of them can be trusted; all six are
    // emptied together.
    void Forget() {
        KnownStyles.clear();
        KnownLayers.clear();
        NewObjects.clear();
        Tables.clear();
        UniqueIds.clear();
        RowWriters.clear();
    }

    // The index's mark when a level opens; LevelRolledBack receives a mark to roll the index back
    // to.
    std::size_t LevelOpened() override { return Indexes.Mark(); }
    // Once committed, the objects are ordinary rows that ObjectLayer can read, so the map starts
    // empty for the next transaction.
    void TransactionCommitted() override { NewObjects.clear(); }
    void LevelRolledBack(std::size_t mark) noexcept override {
        // What the cache remembers may have been rolled back with the rows.
        Forget();
        Indexes.RollBackTo(mark);
    }
};

// ---- Opening ----------------------------------------------------------------

TSqliteStore::TSqliteStore(const std::filesystem::path& path, bool create)
    : FDb(path, create), FIndexes(FDb), FTransactionStatements(FDb) {
    // A map database is read far more than it is written, often over the same
    // region: a cache of 64 MiB keeps the spatial index's pages at hand. No
    // memory map: a page that cannot be read through it (an I/O error, a file
    // cut short by another program) ends the process with SIGBUS instead of
    // failing the call.
    FDb.Execute("PRAGMA cache_size = -65536; PRAGMA mmap_size = 0");
    // Writing: with the WAL journal, NORMAL syncs at checkpoints rather than at
    // every commit (a power cut may take back the last transactions, never
    // damage the file; a crashed process loses nothing committed); savepoint
    // journals stay in memory; and checkpoints come every 64 MiB of journal,
    // so that an import's batches do not each rewrite the pages they share.
    // Together they halve the time of a large import, which waited on the
    // disk for most of it.
    FDb.Execute("PRAGMA temp_store = MEMORY; PRAGMA wal_autocheckpoint = 16384");
}

// NORMAL is safe only over the WAL journal; where WAL cannot be had (a network
// file system without shared memory), a rollback journal is safe with FULL.
void TSqliteStore::SetJournal() {
    const std::optional<TSqlValue> mode = FDb.QueryValue("PRAGMA journal_mode = WAL");
    // No row, or a non-text answer, counts as WAL being unavailable. The mode's name is compared
    // without regard to case.
    if (mode && std::holds_alternative<std::string>(*mode) &&
        SameText(std::get<std::string>(*mode), "wal")) {
        FDb.Execute("PRAGMA synchronous = NORMAL");
        return;
    }
    // The fallback runs for any answer other than "wal", and the user is told why writes are
    // slower.
    FDb.Execute("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL");
    Notice(DescribeStore(Path()) +
           ": журнал WAL недоступен, запись идёт через обычный журнал с полной"
           " синхронизацией (медленнее)");
}

// The destructor rolls an open batch back before building the deferred indexes, so the build never
// works inside a batch that is half written.
TSqliteStore::~TSqliteStore() {
    // An open batch is rolled back before its statements go.
    if (FTransactions && FTransactions->InBatch()) FTransactions->RollbackBatch();
    // Any exception escaping a destructor would end the program, so a failed build is only
    // reported.
    try {
        BuildIndexes();
    } catch (const std::exception& e) {
        // The layer's marker stays: the next open rebuilds the index.
        Notice(DescribeStore(Path()) + ": пространственный индекс не построен: " + e.what());
    }
}

// Create never opens a file that already exists. The schema must exist before TStatements prepares
// statements on its tables, and TStatements must exist before the transactions object that listens
// through it.
std::unique_ptr<TSqliteStore> TSqliteStore::Create(const std::filesystem::path& path) {
    if (std::filesystem::exists(path))
        throw EStoreError("cannot create " + DescribeStore(path) + ": the file exists");
    std::unique_ptr<TSqliteStore> store(new TSqliteStore(path, true));
    store->CreateSchema();
    store->FStatements = std::make_unique<TStatements>(store->FDb, store->FIndexes);
    store->FTransactions =
        std::make_unique<TStoreTransactions>(store->FTransactionStatements, *store->FStatements);
    return store;
}

// Opens an existing file for writing: WAL or its fallback, foreign keys, and a rebuild of indexes
// left unfinished.
std::unique_ptr<TSqliteStore> TSqliteStore::Open(const std::filesystem::path& path) {
    return OpenExisting(path, false);
}

// Opens an existing file read-only: no journal change, no index rebuild, and SQLite refuses any
// statement that writes.
std::unique_ptr<TSqliteStore> TSqliteStore::OpenForReading(const std::filesystem::path& path) {
    return OpenExisting(path, true);
}

std::unique_ptr<TSqliteStore> TSqliteStore::OpenExisting(const std::filesystem::path& path,
                                                         bool reading) {
    if (!std::filesystem::exists(path))
        throw EStoreError("cannot open " + DescribeStore(path) + ": no such file",
                          TStoreProblem::spMissing);
    std::unique_ptr<TSqliteStore> store;
    try {
        store.reset(new TSqliteStore(path, false));
        CheckStoreSchema(store->FDb);
        if (reading) {
            // With query_only, SQLite rejects any statement that would change the database. The
            // file's journal mode is left as it is.
            store->FDb.Execute("PRAGMA query_only = ON");
        } else {
            store->SetJournal();
            store->FDb.Execute("PRAGMA foreign_keys = ON");
        }
        store->FStatements = std::make_unique<TStatements>(store->FDb, store->FIndexes);
        store->FTransactions = std::make_unique<TStoreTransactions>(store->FTransactionStatements,
                                                                    *store->FStatements);
        // The rebuild writes through Write, so it needs FTransactions, and it runs only for a
        // writable store.
        if (!reading) store->RebuildPendingIndexes();
    } catch (const ESqliteError& e) {
        throw EStoreError(DescribeStore(path) + " is not a readable GIS database: " + e.what(),
                          TStoreProblem::spNotOurs);
    }
    return store;
}

// The journal and foreign keys are set before the schema's tables are created, so the creation
// itself runs under them.
void TSqliteStore::CreateSchema() {
    SetJournal();
    FDb.Execute("PRAGMA foreign_keys = ON");
    CreateStoreSchema(FDb);
}

// ---- Batches ----------------------------------------------------------------

void TSqliteStore::BeginBatch() {
    // Batches belong to TStoreTransactions; the store forwards the call, and TStatements hears of
    // each commit and rollback.
    FTransactions->BeginBatch();
}

void TSqliteStore::CommitBatch() {
    FTransactions->CommitBatch();
}

void TSqliteStore::RollbackBatch() {
    FTransactions->RollbackBatch();
}

// Returns whatever the body returns, such as a new key. When a caller leaves out kind, the
// declaration's default applies.
template <class F>
auto TSqliteStore::Write(F&& body, TWriteKind kind) {
    return FTransactions->Write(std::forward<F>(body), kind);
}

// The caller's body runs through the same Write as the store's own changes and nests with them.
void TSqliteStore::RunAtomically(const std::function<void()>& body) {
    Write(body);
}

// ---- Helpers ----------------------------------------------------------------

std::int64_t TSqliteStore::NextCounter(std::string_view name) {
    // One statement both raises the counter and returns its new value. A key missing from
    // terrim_meta yields no row.
    TSqlStatement update =
        FDb.Prepare("UPDATE terrim_meta SET value = value + 1 WHERE key = ?1 RETURNING value");
    update.Bind(1, name);
    if (!update.Step()) throw EStoreError("the counter " + std::string(name) + " is missing");
    const std::int64_t value = update.Int(0);
    // The statement is still open after its single RETURNING row, and Reset ends it.
    update.Reset();
    return value;
}

// Throws a generic Exception naming the kind and key when the key is absent. Layers use the cached
// statement and KnownLayers. For other tables, the key column is the table name with
// kReservedPrefix cut off and its last letter dropped, as in terrim_maps giving map.
void TSqliteStore::RequireKey(std::string_view table, TKey key, TIdKind kind) {
    const bool layer = table == "terrim_layers";
    if (layer && FStatements->KnownLayers.contains(key)) return;
    TSqlStatement* statement = &FStatements->LayerExists;
    // The optional keeps a statement prepared for another table alive only until the call returns.
    std::optional<TSqlStatement> other;
    if (!layer) {
        // Our key columns are named after their table: terrim_maps.map, ...
        std::string column(table.substr(kReservedPrefix.size()));
        column.pop_back();
        other.emplace(
            FDb.Prepare("SELECT 1 FROM " + std::string(table) + " WHERE " + column + " = ?1"));
        statement = &*other;
    }
    statement->Bind(1, key);
    const bool found = statement->Step();
    // The statement is reset before any throw, so the cached LayerExists is never left mid-step.
    statement->Reset();
    if (!found)
        throw Exception(std::string("нет ") + IdKindGenitive(kind) + " " + FormatId(kind, key));
    // Only layers that were found are cached, so a failed lookup is repeated next time.
    if (layer) FStatements->KnownLayers.insert(key);
}

// Finds the next free position as max+1. Positions 0, 1 and 2 give 3. No rows make max NULL, and
// coalesce turns that into 0.
int TSqliteStore::NextPosition(std::string_view table, std::string_view parentColumn, TKey parent) {
    TSqlStatement statement =
        FDb.Prepare("SELECT coalesce(max(position) + 1, 0) FROM " + std::string(table) + " WHERE " +
                    std::string(parentColumn) + " = ?1");
    // An aggregate always returns exactly one row, so Step's result is not checked.
    statement.Bind(1, parent).Step();
    const int position = static_cast<int>(statement.Int(0));
    statement.Reset();
    return position;
}

// The sql must name ?1. Queries with no parent write "?1 = ?1", which is always true, and pass 0.
// Stepping to the end resets the statement.
std::vector<TKey> TSqliteStore::KeysOf(std::string_view sql, TKey parent) {
    TSqlStatement statement = FDb.Prepare(sql);
    statement.Bind(1, parent);
    std::vector<TKey> keys;
    while (statement.Step())
        keys.push_back(statement.Int(0));
    return keys;
}

// ---- Territory, maps, layers ------------------------------------------------

std::vector<TKey> TSqliteStore::Areas() {
    // "?1 = ?1" only gives KeysOf a parameter to bind; every area is listed, in key order.
    return KeysOf("SELECT area FROM terrim_areas WHERE ?1 = ?1 ORDER BY area", 0);
}

// Throws for an unknown key instead of returning an empty record.
TAreaRecord TSqliteStore::Area(TKey area) {
    TSqlStatement s =
        FDb.Prepare("SELECT name, x1, y1, x2, y2, north_angle FROM terrim_areas WHERE area = ?1");
    s.Bind(1, area);
    if (!s.Step()) throw Exception("нет территории " + FormatId(TIdKind::ikArea, area));
    TAreaRecord record{s.Text(0), {s.Real(1), s.Real(2), s.Real(3), s.Real(4)}, s.Real(5)};
    s.Reset();
    return record;
}

// LastInsertRowId is read inside the same Write as the insert, so no other insert on this
// connection can come between them.
TKey TSqliteStore::AddArea(const TAreaRecord& r) {
    return Write([&] {
        FDb.Prepare("INSERT INTO terrim_areas (name, x1, y1, x2, y2, north_angle)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .Bind(1, r.Name)
            .Bind(2, r.Bounds.X1)
            .Bind(3, r.Bounds.Y1)
            .Bind(4, r.Bounds.X2)
            .Bind(5, r.Bounds.Y2)
            .Bind(6, r.NorthAngle)
            .Run();
        return FDb.LastInsertRowId();
    });
}

// An UPDATE that matches no row would change nothing without any error, so the area is checked
// first.
void TSqliteStore::SetAreaBounds(TKey area, const TBounds& b) {
    Write([&] {
        RequireKey("terrim_areas", area, TIdKind::ikArea);
        FDb.Prepare("UPDATE terrim_areas SET x1 = ?2, y1 = ?3, x2 = ?4, y2 = ?5 WHERE area = ?1")
            .Bind(1, area)
            .Bind(2, b.X1)
            .Bind(3, b.Y1)
            .Bind(4, b.X2)
            .Bind(5, b.Y2)
            .Run();
    });
}

// RequireKey tells an unknown area (which throws) from an area without maps (which gives an empty
// list).
std::vector<TKey> TSqliteStore::Maps(TKey area) {
    RequireKey("terrim_areas", area, TIdKind::ikArea);
    return KeysOf("SELECT map FROM terrim_maps WHERE area = ?1 ORDER BY position", area);
}

TMapRecord TSqliteStore::Map(TKey map) {
    TSqlStatement s = FDb.Prepare(
        "SELECT area, name, map_type, visible_min, visible_max FROM terrim_maps WHERE map = ?1");
    s.Bind(1, map);
    if (!s.Step()) throw Exception("нет карты " + FormatId(TIdKind::ikMap, map));
    TMapRecord record{s.Int(0), s.Text(1), static_cast<int>(s.Int(2)), s.Real(3), s.Real(4)};
    s.Reset();
    return record;
}

// The new map goes to the end of its area's list, at the position NextPosition computes inside the
// same write.
TKey TSqliteStore::AddMap(const TMapRecord& r) {
    return Write([&] {
        RequireKey("terrim_areas", r.AreaKey, TIdKind::ikArea);
        FDb.Prepare("INSERT INTO terrim_maps (area, name, map_type, visible_min, visible_max,"
                    " position) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .Bind(1, r.AreaKey)
            .Bind(2, r.Name)
            .Bind(3, std::int64_t{r.MapType})
            .Bind(4, r.VisibleMin)
            .Bind(5, r.VisibleMax)
            .Bind(6, std::int64_t{NextPosition("terrim_maps", "area", r.AreaKey)})
            .Run();
        return FDb.LastInsertRowId();
    });
}

std::vector<TKey> TSqliteStore::Layers(TKey map) {
    RequireKey("terrim_maps", map, TIdKind::ikMap);
    return KeysOf("SELECT layer FROM terrim_layers WHERE map = ?1 ORDER BY position", map);
}

TLayerRecord TSqliteStore::Layer(TKey layer) {
    TSqlStatement s = FDb.Prepare(
        "SELECT map, name, visible_min, visible_max FROM terrim_layers WHERE layer = ?1");
    s.Bind(1, layer);
    if (!s.Step()) throw Exception("нет слоя " + FormatId(TIdKind::ikLayer, layer));
    TLayerRecord record{s.Int(0), s.Text(1), s.Real(2), s.Real(3)};
    s.Reset();
    return record;
}

// Besides its row, each layer gets its own rtree table named by BoundsTable. Its columns are the
// object key, then min and max on X, then on Y. CREATE runs inside the write, so a rollback drops
// the table along with the row.
TKey TSqliteStore::AddLayer(const TLayerRecord& r) {
    return Write([&] {
        RequireKey("terrim_maps", r.MapKey, TIdKind::ikMap);
        FDb.Prepare("INSERT INTO terrim_layers (map, name, visible_min, visible_max, position)"
                    " VALUES (?1, ?2, ?3, ?4, ?5)")
            .Bind(1, r.MapKey)
            .Bind(2, r.Name)
            .Bind(3, r.VisibleMin)
            .Bind(4, r.VisibleMax)
            .Bind(5, std::int64_t{NextPosition("terrim_layers", "map", r.MapKey)})
            .Run();
        const TKey layer = FDb.LastInsertRowId();
        FDb.Execute("CREATE VIRTUAL TABLE " + BoundsTable(layer) +
                    " USING rtree (object, x1, x2, y1, y2)");
        return layer;
    });
}

// newIndex must lie in 0..count-1. Layer throws for an unknown layer, so find always meets it in
// its map's list. Every position is rewritten densely: order 5,7,9 with 9 moved to 0 becomes 9,5,7
// at positions 0,1,2.
void TSqliteStore::MoveLayer(TKey layer, int newIndex) {
    Write([&] {
        std::vector<TKey> order = Layers(Layer(layer).MapKey);
        if (newIndex < 0 || newIndex >= static_cast<int>(order.size()))
            throw Exception("место слоя " + std::to_string(newIndex) + " вне списка");
        order.erase(std::find(order.begin(), order.end(), layer));
        order.insert(order.begin() + newIndex, layer);
        // One prepared UPDATE serves every layer; Run resets it between rows.
        TSqlStatement update =
            FDb.Prepare("UPDATE terrim_layers SET position = ?2 WHERE layer = ?1");
        for (std::size_t i = 0; i < order.size(); ++i)
            update.Bind(1, order[i]).Bind(2, static_cast<std::int64_t>(i)).Run();
    });
}

// ---- Styles and painters ----------------------------------------------------

std::vector<TKey> TSqliteStore::Styles(TKey layer) {
    // A style reaches its layers through terrim_style_layers; the list keeps the order of that
    // link's positions.
    RequireKey("terrim_layers", layer, TIdKind::ikLayer);
    return KeysOf("SELECT style FROM terrim_style_layers WHERE layer = ?1 ORDER BY position",
                  layer);
}

// begin_ortho and end_ortho become bools through a nonzero test; the other integer columns are
// narrowed to int.
TStyleRecord TSqliteStore::Style(TKey style) {
    TSqlStatement s = FDb.Prepare(
        "SELECT name, flags, creation_flags, begin_creation_type, begin_ortho, end_creation_type,"
        " end_ortho, min_points, max_points, reserved FROM terrim_styles WHERE style = ?1");
    s.Bind(1, style);
    if (!s.Step()) throw Exception("нет стиля " + FormatId(TIdKind::ikStyle, style));
    auto i = [&](int c) { return static_cast<int>(s.Int(c)); };
    TStyleRecord r{s.Text(0), i(1),          i(2), i(3), s.Int(4) != 0,
                   i(5),      s.Int(6) != 0, i(7), i(8), i(9)};
    s.Reset();
    return r;
}

// Only a style found to exist is cached, so a miss reaches the database every time.
bool TSqliteStore::StyleExists(TKey style) {
    if (FStatements->KnownStyles.contains(style)) return true;
    TSqlStatement& s = FStatements->StyleExists;
    s.Bind(1, style);
    const bool found = s.Step();
    s.Reset();
    if (found) FStatements->KnownStyles.insert(style);
    return found;
}

// Inserts the style, then links it to the layer at the end of that layer's style list, both within
// one write.
TKey TSqliteStore::AddStyle(TKey layer, const TStyleRecord& r) {
    return Write([&] {
        RequireKey("terrim_layers", layer, TIdKind::ikLayer);
        FDb.Prepare("INSERT INTO terrim_styles (name, flags, creation_flags, begin_creation_type,"
                    " begin_ortho, end_creation_type, end_ortho, min_points, max_points, reserved)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
            .Bind(1, r.Name)
            .Bind(2, std::int64_t{r.Flags})
            .Bind(3, std::int64_t{r.CreationFlags})
            .Bind(4, std::int64_t{r.BeginCreationType})
            .Bind(5, std::int64_t{r.BeginOrtho})
            .Bind(6, std::int64_t{r.EndCreationType})
            .Bind(7, std::int64_t{r.EndOrtho})
            .Bind(8, std::int64_t{r.MinPoints})
            .Bind(9, std::int64_t{r.MaxPoints})
            .Bind(10, std::int64_t{r.Reserved})
            .Run();
        const TKey style = FDb.LastInsertRowId();
        FDb.Prepare("INSERT INTO terrim_style_layers (style, layer, position) VALUES (?1, ?2, ?3)")
            .Bind(1, style)
            .Bind(2, layer)
            .Bind(3, std::int64_t{NextPosition("terrim_style_layers", "layer", layer)})
            .Run();
        return style;
    });
}

// The UPDATE alone would not report an unknown style, so RequireKey checks it first.
void TSqliteStore::UpdateStyle(TKey style, const TStyleRecord& r) {
    Write([&] {
        RequireKey("terrim_styles", style, TIdKind::ikStyle);
        FDb.Prepare("UPDATE terrim_styles SET name = ?2, flags = ?3, creation_flags = ?4,"
                    " begin_creation_type = ?5, begin_ortho = ?6, end_creation_type = ?7,"
                    " end_ortho = ?8, min_points = ?9, max_points = ?10, reserved = ?11"
                    " WHERE style = ?1")
            .Bind(1, style)
            .Bind(2, r.Name)
            .Bind(3, std::int64_t{r.Flags})
            .Bind(4, std::int64_t{r.CreationFlags})
            .Bind(5, std::int64_t{r.BeginCreationType})
            .Bind(6, std::int64_t{r.BeginOrtho})
            .Bind(7, std::int64_t{r.EndCreationType})
            .Bind(8, std::int64_t{r.EndOrtho})
            .Bind(9, std::int64_t{r.MinPoints})
            .Bind(10, std::int64_t{r.MaxPoints})
            .Bind(11, std::int64_t{r.Reserved})
            .Run();
    });
}

// Unlike Styles, this list is ordered by layer key, not by any position.
std::vector<TKey> TSqliteStore::StyleLayers(TKey style) {
    RequireKey("terrim_styles", style, TIdKind::ikStyle);
    return KeysOf("SELECT layer FROM terrim_style_layers WHERE style = ?1 ORDER BY layer", style);
}

// max position + 1 equals the count because AddPainter and SetPainters keep positions dense from
// 0; RequireKey makes an unknown style throw.
int TSqliteStore::PainterCount(TKey style) {
    RequireKey("terrim_styles", style, TIdKind::ikStyle);
    return NextPosition("terrim_painters", "style", style);
}

// A position with no painter throws; the record comes back as raw bytes.
std::vector<std::uint8_t> TSqliteStore::Painter(TKey style, int index) {
    TSqlStatement s =
        FDb.Prepare("SELECT record FROM terrim_painters WHERE style = ?1 AND position = ?2");
    s.Bind(1, style).Bind(2, std::int64_t{index});
    if (!s.Step()) throw Exception("в стиле нет рисовальщика " + std::to_string(index));
    std::vector<std::uint8_t> record = s.Blob(0);
    s.Reset();
    return record;
}

// An index of -1 appends; 0..count inserts before the painter now at that place. With positions
// 0,1,2 and index 1, the first UPDATE turns 1 and 2 into -2 and -3, the second turns them into 2
// and 3, and the insert takes position 1.
void TSqliteStore::AddPainter(TKey style, int index, const std::vector<std::uint8_t>& record) {
    Write([&] {
        const int count = PainterCount(style);
        if (index < -1 || index > count)
            throw Exception("место рисовальщика " + std::to_string(index) + " вне списка");
        const int position = index == -1 ? count : index;
        // Shift in two steps so that the primary key never collides.
        FDb.Prepare("UPDATE terrim_painters SET position = -position - 1"
                    " WHERE style = ?1 AND position >= ?2")
            .Bind(1, style)
            .Bind(2, std::int64_t{position})
            .Run();
        FDb.Prepare(
               "UPDATE terrim_painters SET position = -position WHERE style = ?1 AND position < 0")
            .Bind(1, style)
            .Run();
        FDb.Prepare("INSERT INTO terrim_painters (style, position, record) VALUES (?1, ?2, ?3)")
            .Bind(1, style)
            .Bind(2, std::int64_t{position})
            .BindBlob(3, record.data(), record.size())
            .Run();
    });
}

// Replaces the whole list with positions 0..n-1. An empty list leaves the style with no painters.
void TSqliteStore::SetPainters(TKey style, const std::vector<std::vector<std::uint8_t>>& records) {
    Write([&] {
        RequireKey("terrim_styles", style, TIdKind::ikStyle);
        FDb.Prepare("DELETE FROM terrim_painters WHERE style = ?1").Bind(1, style).Run();
        TSqlStatement insert = FDb.Prepare(
            "INSERT INTO terrim_painters (style, position, record) VALUES (?1, ?2, ?3)");
        for (std::size_t i = 0; i < records.size(); ++i)
            insert.Bind(1, style)
                .Bind(2, static_cast<std::int64_t>(i))
                .BindBlob(3, records[i].data(), records[i].size())
                .Run();
    });
}

// ---- Project ----------------------------------------------------------------

TProjectRecord TSqliteStore::Project() {
    // The project is the one with the lowest key. A NULL active map or layer is read as 0.
    TSqlStatement s = FDb.Prepare("SELECT project, name, area, coalesce(active_map, 0),"
                                  " coalesce(active_layer, 0) FROM terrim_projects"
                                  " ORDER BY project LIMIT 1");
    if (!s.Step()) throw EStoreError(DescribeStore(Path()) + " is damaged: it has no project");
    TProjectRecord r{s.Int(0), s.Text(1), s.Int(2), s.Int(3), s.Int(4)};
    s.Reset();
    return r;
}

std::vector<TKey> TSqliteStore::ProjectMaps() {
    return KeysOf("SELECT map FROM terrim_project_maps WHERE project = ?1 ORDER BY position",
                  Project().Key);
}

// INSERT OR IGNORE skips a row that would break a constraint, leaving an existing link where it
// is. NextPosition is still computed for the skipped row.
void TSqliteStore::AddProjectMap(TKey map) {
    Write([&] {
        RequireKey("terrim_maps", map, TIdKind::ikMap);
        const TKey project = Project().Key;
        FDb.Prepare("INSERT OR IGNORE INTO terrim_project_maps (project, map, position)"
                    " VALUES (?1, ?2, ?3)")
            .Bind(1, project)
            .Bind(2, map)
            .Bind(3, std::int64_t{NextPosition("terrim_project_maps", "project", project)})
            .Run();
    });
}

// Layer throws for an unknown layer and supplies its map, so the active map always follows the
// active layer.
void TSqliteStore::SetActiveLayer(TKey layer) {
    Write([&] {
        const TLayerRecord record = Layer(layer);
        FDb.Prepare("UPDATE terrim_projects SET active_layer = ?1, active_map = ?2"
                    " WHERE project = ?3")
            .Bind(1, layer)
            .Bind(2, record.MapKey)
            .Bind(3, Project().Key)
            .Run();
    });
}

// ---- Map objects ------------------------------------------------------------

void TSqliteStore::CheckShapes(const TStoredShapes& shapes) {
    // Non-finite coordinates are rejected before any style lookup, and the message says where the
    // first one lies.
    if (const std::optional<std::string> where = FirstNonFinite(shapes))
        throw Exception("координата не является конечным числом (" + *where + ")");
    CheckShapeStyles(shapes);
}

void TSqliteStore::CheckShapeStyles(const TStoredShapes& shapes) {
    for (const TStoredShape& shape : shapes)
        if (!StyleExists(shape.StyleKey))
            throw Exception("нет стиля " + FormatId(TIdKind::ikStyle, shape.StyleKey));
}

// rowOnly is read before the write starts, and it picks the write kind. In the catch, a row-only
// write deletes its own row, since no savepoint would undo it. The order is: check layer and
// shapes, insert the row, then store the bounds, which are empty for shapes without points.
TKey TSqliteStore::AddObject(TKey layer, const TStoredShapes& shapes) {
    // Into a layer whose index waits for its build, the object's row is all
    // the call writes, and needs no savepoint of its own.
    const bool rowOnly = FIndexes.IsDeferred(layer);
    return Write(
        [&] {
            RequireKey("terrim_layers", layer, TIdKind::ikLayer);
            CheckShapes(shapes);
            const std::vector<std::uint8_t> blob = EncodeShapes(shapes);
            const std::optional<TBounds> bounds = ShapesBounds(shapes);
            FStatements->InsertObject.Bind(1, layer).BindBlob(2, blob.data(), blob.size()).Run();
            const TKey object = FDb.LastInsertRowId();
            try {
                // DeferIfEmpty is called only inside a batch and only for an object that has a
                // box.
                if (bounds && InBatch()) FIndexes.DeferIfEmpty(layer);
                FIndexes.Store(object, layer, bounds);
                // A bracket of a million objects keeps no million entries.
                if (FStatements->NewObjects.size() < 65536)
                    FStatements->NewObjects.emplace(object, layer);
            } catch (...) {
                // Without a savepoint the row would stay without its box.
                if (rowOnly)
                    FDb.Prepare("DELETE FROM terrim_objects WHERE object = ?1")
                        .Bind(1, object)
                        .Run();
                throw;
            }
            return object;
        },
        rowOnly ? TWriteKind::wkOneStatement : TWriteKind::wkSeveralStatements);
}

// ObjectLayer throws for an unknown object before anything is written. The index then gets the new
// shapes' box, or none.
void TSqliteStore::ModifyObject(TKey object, const TStoredShapes& shapes) {
    Write([&] {
        const TKey layer = ObjectLayer(object);
        CheckShapes(shapes);
        const std::vector<std::uint8_t> blob = EncodeShapes(shapes);
        FDb.Prepare("UPDATE terrim_objects SET shapes = ?2 WHERE object = ?1")
            .Bind(1, object)
            .BindBlob(2, blob.data(), blob.size())
            .Run();
        FIndexes.Store(object, layer, ShapesBounds(shapes));
    });
}

// Semantic rows are matched on ID, the object's formatted key. Tables whose SQL table is gone are
// skipped. The index entry is cleared before the object's row is deleted, and the object is
// dropped from NewObjects last.
void TSqliteStore::DeleteObject(TKey object) {
    Write([&] {
        const TKey layer = ObjectLayer(object);
        for (const TKey table : Tables(layer)) {
            const TSemTableRecord record = Table(table);
            if (FDb.TableExists(record.TableName))
                FDb.Prepare("DELETE FROM " + QuoteIdentifier(record.TableName) + " WHERE ID = ?1")
                    .Bind(1, FormatId(TIdKind::ikObject, object))
                    .Run();
        }
        FIndexes.Store(object, layer, std::nullopt);
        FDb.Prepare("DELETE FROM terrim_objects WHERE object = ?1").Bind(1, object).Run();
        FStatements->NewObjects.erase(object);
    });
}

// Unlike ObjectLayer, it always asks the database; objects added in the open write are already
// rows there.
bool TSqliteStore::ObjectExists(TKey object) {
    TSqlStatement& s = FStatements->ObjectLayer;
    s.Bind(1, object);
    const bool found = s.Step();
    s.Reset();
    return found;
}

// NewObjects answers for objects added in the open write, so writing their rows right after
// AddObject costs no query.
TKey TSqliteStore::ObjectLayer(TKey object) {
    if (const auto added = FStatements->NewObjects.find(object);
        added != FStatements->NewObjects.end())
        return added->second;
    TSqlStatement& s = FStatements->ObjectLayer;
    s.Bind(1, object);
    if (!s.Step()) throw Exception("нет объекта " + FormatId(TIdKind::ikObject, object));
    const TKey layer = s.Int(0);
    s.Reset();
    return layer;
}

// Value copies the blob out before Reset, since SQLite's column data is valid only until the
// statement is reset.
TStoredShapes TSqliteStore::ObjectShapes(TKey object) {
    TSqlStatement& s = FStatements->ObjectShapes;
    s.Bind(1, object);
    if (!s.Step()) throw Exception("нет объекта " + FormatId(TIdKind::ikObject, object));
    const TSqlValue blob = s.Value(0);
    s.Reset();
    return DecodeObjectShapes(object, blob);
}

// Derived from the decoded shapes on every call; nullopt when the shapes give no bounds.
std::optional<TBounds> TSqliteStore::ObjectBounds(TKey object) {
    return ShapesBounds(ObjectShapes(object));
}

std::vector<TKey> TSqliteStore::LayerObjects(TKey layer) {
    RequireKey("terrim_layers", layer, TIdKind::ikLayer);
    return KeysOf("SELECT object FROM terrim_objects WHERE layer = ?1 ORDER BY object", layer);
}

std::int64_t TSqliteStore::ObjectCount(TKey layer) {
    TSqlStatement s = FDb.Prepare("SELECT count(*) FROM terrim_objects WHERE layer = ?1");
    s.Bind(1, layer).Step();
    const std::int64_t count = s.Int(0);
    s.Reset();
    return count;
}

// Layer 0 means every layer: each is searched in turn and the keys are merged in ascending order.
// A single layer has its deferred index built before FIndexes searches it, with object bounds
// taken from shapes on demand.
std::vector<TKey> TSqliteStore::FindObjects(TKey layer, const TBounds& rect, bool onlyEnclosed) {
    if (layer == 0) {
        std::vector<TKey> found;
        for (const TKey each : KeysOf("SELECT layer FROM terrim_layers WHERE ?1 = ?1", 0))
            for (const TKey object : FindObjects(each, rect, onlyEnclosed))
                found.push_back(object);
        std::sort(found.begin(), found.end());
        return found;
    }
    RequireKey("terrim_layers", layer, TIdKind::ikLayer);
    RequireIndex(layer);
    return FIndexes.Find(layer, rect, onlyEnclosed,
                         [&](TKey object) { return ObjectBounds(object); });
}

// ---- Spatial index ----------------------------------------------------------

void TSqliteStore::BuildIndex(TKey layer, bool fromObjects) {
    // Built is reported only after Write returns, so a build that throws leaves the layer recorded
    // as before.
    Write([&] { FIndexes.Build(layer, fromObjects); });
    FIndexes.Built(layer);
}

void TSqliteStore::RequireIndex(TKey layer) {
    // Builds only when no write is open; RebuildPendingIndexes passes true where this passes
    // false.
    if (!FTransactions->Writing() && FIndexes.IsDeferred(layer)) BuildIndex(layer, false);
}

// Used on close and before an integrity check, so the checks see every layer's index built.
void TSqliteStore::BuildIndexes() {
    for (const TKey layer : FIndexes.DeferredLayers())
        RequireIndex(layer);
}

// Marked layers whose rtree table is missing are skipped. Each rebuilt layer is reported to the
// user.
void TSqliteStore::RebuildPendingIndexes() {
    for (const TKey layer : FIndexes.MarkedLayers()) {
        if (!FDb.TableExists(BoundsTable(layer))) continue;
        BuildIndex(layer, true);
        Notice(DescribeStore(Path()) + ": пространственный индекс слоя " +
               FormatId(TIdKind::ikLayer, layer) +
               " перестроен: прежняя запись прервалась до его построения");
    }
}

// Only a read limited to bounds uses the layer's rtree, so only then is its index built first.
std::unique_ptr<TStoreRows> TSqliteStore::ReadObjects(const TObjectQuery& query) {
    if (query.Bounds) RequireIndex(query.Layer);
    return ReadSqliteObjects(*this, FDb, query);
}

std::optional<TBounds> TSqliteStore::LayerExtent(TKey layer) {
    RequireIndex(layer);
    return SqliteLayerExtent(FDb, layer);
}

TKey TSqliteStore::LastObject() {
    return SqliteLastObject(FDb);
}

TAddedObjects TSqliteStore::ObjectsAddedAfter(TKey last) {
    // Each layer that has new objects gets its index built before its bounds table is read for
    // their box.
    return SqliteObjectsAddedAfter(FDb, last, [this](TKey layer) { RequireIndex(layer); });
}

// Binds up to the highest ?N the statement names. Three values for a statement naming ?1 and ?2
// bind two; unbound parameters read as NULL in SQLite.
std::unique_ptr<TStoreRows> TSqliteStore::Select(const std::string& sql,
                                                 const std::vector<TSqlValue>& values) {
    TSqlStatement s = FDb.Prepare(sql);
    // A value whose ?N the statement leaves out is not bound.
    const std::size_t named = static_cast<std::size_t>(s.ParameterCount());
    for (std::size_t i = 0; i < std::min(values.size(), named); ++i)
        s.BindValue(static_cast<int>(i + 1), values[i]);
    return std::make_unique<TSqliteRows>(std::move(s));
}

// Built once and shared by every SQLite store.
const TSqlDialect& TSqliteStore::Dialect() const {
    static const TSqlDialect dialect{"rowid", "LIKE"};
    return dialect;
}

// ---- Semantic tables --------------------------------------------------------

std::vector<TKey> TSqliteStore::Tables(TKey layer) {
    // The layer's tables in their list order; an unknown layer throws.
    RequireKey("terrim_layers", layer, TIdKind::ikLayer);
    return KeysOf("SELECT sem_table FROM terrim_sem_tables WHERE layer = ?1 ORDER BY position",
                  layer);
}

std::vector<TKey> TSqliteStore::AllTables() {
    return KeysOf("SELECT sem_table FROM terrim_sem_tables WHERE ?1 = ?1 ORDER BY sem_table", 0);
}

// Asks only the description table, unlike FDb.TableExists, which asks whether the SQL table itself
// exists.
bool TSqliteStore::TableExists(TKey table) {
    TSqlStatement s = FDb.Prepare("SELECT 1 FROM terrim_sem_tables WHERE sem_table = ?1");
    s.Bind(1, table);
    const bool found = s.Step();
    s.Reset();
    return found;
}

// A copy, which stays usable even after the cache entry it came from is dropped.
TSemTableRecord TSqliteStore::Table(TKey table) {
    return TableRecord(table);
}

// The description and its fields are in position order. The entry stays cached until
// DeleteTableDescription or a rollback, and an unknown table throws.
const TSemTableRecord& TSqliteStore::TableRecord(TKey table) {
    if (const auto cached = FStatements->Tables.find(table); cached != FStatements->Tables.end())
        return cached->second;
    TSqlStatement s = FDb.Prepare("SELECT layer, user_name, table_name, one_to_one"
                                  " FROM terrim_sem_tables WHERE sem_table = ?1");
    s.Bind(1, table);
    if (!s.Step())
        throw Exception("нет семантической таблицы " + FormatId(TIdKind::ikTable, table));
    TSemTableRecord record{s.Int(0), s.Text(1), s.Text(2), s.Int(3) != 0, {}};
    s.Reset();
    TSqlStatement f = FDb.Prepare("SELECT name, type_text, data_type, size, precision, caption"
                                  " FROM terrim_sem_fields WHERE sem_table = ?1 ORDER BY position");
    f.Bind(1, table);
    while (f.Step()) {
        TFieldDef def{f.Text(0), f.Text(1), static_cast<THostDataType>(f.Int(2)),
                      static_cast<int>(f.Int(3)), static_cast<int>(f.Int(4))};
        record.Fields.push_back({std::move(def), f.Text(5)});
    }
    return FStatements->Tables.emplace(table, std::move(record)).first->second;
}

// The SQL table gets ID TEXT NOT NULL, then SIMID for a one-to-many table, then each field with
// its declared type text, plus the unique key index. The description rows are written in the same
// Write, so a failure at any step undoes the DDL as well.
TKey TSqliteStore::AddTable(TKey layer, const std::string& userName, bool oneToOne,
                            std::string_view tableDef) {
    return Write([&] {
        RequireKey("terrim_layers", layer, TIdKind::ikLayer);
        const TTableDef def = ParseTableDef(tableDef);
        RequireFreeTableName(def.TableName);
        if (FDb.TableExists(def.TableName))
            throw Exception("таблица \"" + def.TableName + "\" уже есть в базе");
        std::string columns = "\"ID\" TEXT NOT NULL";
        if (!oneToOne) columns += ", \"SIMID\" TEXT NOT NULL";
        for (const TFieldDef& field : def.Fields)
            columns += ", " + QuoteIdentifier(field.Name) + " " + field.TypeText;
        const std::string quoted = QuoteIdentifier(def.TableName);
        FDb.Execute("CREATE TABLE " + quoted + " (" + columns + ")");
        FDb.Execute("CREATE UNIQUE INDEX " + PrimaryIndex(def.TableName) + " ON " + quoted + " (" +
                    KeyColumns(oneToOne) + ")");
        FDb.Prepare("INSERT INTO terrim_sem_tables (layer, user_name, table_name, one_to_one,"
                    " position) VALUES (?1, ?2, ?3, ?4, ?5)")
            .Bind(1, layer)
            .Bind(2, userName)
            .Bind(3, def.TableName)
            .Bind(4, std::int64_t{oneToOne})
            .Bind(5, std::int64_t{NextPosition("terrim_sem_tables", "layer", layer)})
            .Run();
        const TKey table = FDb.LastInsertRowId();
        TSqlStatement field =
            FDb.Prepare("INSERT INTO terrim_sem_fields VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        for (std::size_t i = 0; i < def.Fields.size(); ++i) {
            const TFieldDef& f = def.Fields[i];
            field.Bind(1, table)
                .Bind(2, static_cast<std::int64_t>(i))
                .Bind(3, f.Name)
                .Bind(4, f.TypeText)
                .Bind(5, std::int64_t{f.DataType})
                .Bind(6, std::int64_t{f.Size})
                .Bind(7, std::int64_t{f.Precision})
                .Bind(8, f.Name)
                .Run();
        }
        return table;
    });
}

// Removes only the description row; the SQL table and its rows are not touched. The cache entry
// goes as well.
void TSqliteStore::DeleteTableDescription(TKey table) {
    Write([&] {
        RequireKey("terrim_sem_tables", table, TIdKind::ikTable);
        FDb.Prepare("DELETE FROM terrim_sem_tables WHERE sem_table = ?1").Bind(1, table).Run();
        FStatements->Tables.erase(table);
    });
}

// ID, and SIMID for a one-to-many table, must be columns of the SQL table; names are compared
// without regard to case.
void TSqliteStore::RequireKeyFields(const TSemTableRecord& table) {
    if (!FDb.TableExists(table.TableName))
        throw Exception("нет таблицы базы данных \"" + table.TableName + "\"");
    std::vector<std::string> wanted{"ID"};
    if (!table.OneToOne) wanted.emplace_back("SIMID");
    for (const std::string& field : wanted) {
        TSqlStatement column =
            FDb.Prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE");
        column.Bind(1, table.TableName).Bind(2, field);
        if (!column.Step())
            throw Exception("в таблице \"" + table.TableName + "\" нет ключевого поля \"" + field +
                            "\"");
    }
}

// Keeps the row with the highest rowid for each key: rows 3 and 8 with the same ID lose 3. Rows
// with a NULL key part are kept, since a unique index does not count NULLs as equal. Then the
// index is dropped and recreated.
void TSqliteStore::RebuildKeyIndex(TKey tableKey) {
    Write([&] {
        const TSemTableRecord& table = TableRecord(tableKey);
        RequireKeyFields(table);
        const std::string quoted = QuoteIdentifier(table.TableName);
        const std::string key = KeyColumns(table.OneToOne);
        const std::string keyHasNoNull =
            table.OneToOne ? "\"ID\" IS NOT NULL" : "\"ID\" IS NOT NULL AND \"SIMID\" IS NOT NULL";
        FDb.Execute("DELETE FROM " + quoted + " WHERE " + keyHasNoNull +
                    " AND rowid NOT IN (SELECT max(rowid) FROM " + quoted + " GROUP BY " + key +
                    ")");
        FDb.Execute("DROP INDEX IF EXISTS " + PrimaryIndex(table.TableName));
        FDb.Execute("CREATE UNIQUE INDEX " + PrimaryIndex(table.TableName) + " ON " + quoted +
                    " (" + key + ")");
        // The row writer asks afresh whether ID alone is unique.
        FStatements->UniqueIds.erase(tableKey);
    });
}

// True when a unique, non-partial index has ID as its only column; an index on ID and SIMID does
// not count. The answer is cached per table.
bool TSqliteStore::HasUniqueIdIndex(TKey tableKey, const TSemTableRecord& table) {
    if (const auto known = FStatements->UniqueIds.find(tableKey);
        known != FStatements->UniqueIds.end())
        return known->second;
    bool unique = false;
    TSqlStatement indexes =
        FDb.Prepare("SELECT name FROM pragma_index_list(?1) WHERE \"unique\" AND NOT partial");
    indexes.Bind(1, table.TableName);
    while (!unique && indexes.Step()) {
        TSqlStatement columns = FDb.Prepare("SELECT name FROM pragma_index_info(?1)");
        columns.Bind(1, indexes.Text(0));
        std::vector<std::string> names;
        while (columns.Step())
            names.push_back(columns.Text(0));
        unique = names.size() == 1 && SameText(names.front(), "ID");
    }
    // The loop may stop at the first match, so the list statement is reset explicitly.
    indexes.Reset();
    return FStatements->UniqueIds.emplace(tableKey, unique).first->second;
}

// Cached per table and column list exactly as given. Names go through SemFieldName. For a
// one-to-many table without a SIMID column, SIMID is appended and the writer is told that
// SetObjectRows fills it.
TRowWriter& TSqliteStore::RowWriter(TKey tableKey, const TSemTableRecord& table,
                                    const std::vector<std::string>& columns) {
    auto key = std::make_pair(tableKey, columns);
    if (const auto found = FStatements->RowWriters.find(key);
        found != FStatements->RowWriters.end())
        return found->second;
    std::vector<std::string> names;
    for (const std::string& column : columns)
        names.push_back(SemFieldName(table, column));
    const bool addsSimId =
        !table.OneToOne && std::find(names.begin(), names.end(), "SIMID") == names.end();
    if (addsSimId) names.push_back("SIMID");
    return FStatements->RowWriters
        .emplace(std::move(key), TRowWriter(table.TableName, std::move(names), addsSimId))
        .first->second;
}

// With replace, the object's rows become exactly rows; without it, one-to-one tables update the
// existing row or insert one, and others insert. The write is one statement when no rows are
// given, when a single row is a replace or an update of a one-to-one table, or when a single
// inserted row brings its own SIMID, which spares a call to NewUniqueId.
void TSqliteStore::SetObjectRows(TKey tableKey, TKey object,
                                 const std::vector<std::string>& columns,
                                 const std::vector<std::vector<TSqlValue>>& rows, bool replace) {
    const TSemTableRecord& table = TableRecord(tableKey);
    // The one row of a one-to-one table is rewritten by INSERT OR REPLACE,
    // which the unique index on ID makes the same as deleting and inserting it;
    // a table made or altered by another program may lack that index, and
    // there the statement would add a second row.
    const bool rewriteOne =
        table.OneToOne && replace && rows.size() == 1 && HasUniqueIdIndex(tableKey, table);
    const bool givesSimId = std::any_of(columns.begin(), columns.end(),
                                        [](const std::string& c) { return SameText(c, "SIMID"); });
    const bool oneStatement =
        rows.empty() || (rows.size() == 1 && ((table.OneToOne && (!replace || rewriteOne)) ||
                                              (!replace && givesSimId)));
    Write(
        [&] {
            // ObjectLayer throws for an unknown object, so both checks run before anything is
            // written.
            if (ObjectLayer(object) != table.LayerKey)
                throw Exception("таблица \"" + table.UserName + "\" не относится к слою объекта");
            TRowWriter& writer = RowWriter(tableKey, table, columns);
            // Every row's width is checked before the first statement runs, so a bad row writes
            // nothing.
            for (const std::vector<TSqlValue>& row : rows)
                if (row.size() != columns.size())
                    throw Exception("в строке " + std::to_string(row.size()) + " значений на " +
                                    std::to_string(columns.size()) + " полей");
            const std::string id = FormatId(TIdKind::ikObject, object);
            using A = TRowWriter::TAction;
            // ID takes ?1 and the row's values ?2 onward. A SIMID the writer adds comes after
            // them, from NewUniqueId.
            auto bind = [&](A action, const std::vector<TSqlValue>& row) -> TSqlStatement& {
                TSqlStatement& s = writer.Statement(FDb, action);
                s.Bind(1, id);
                for (std::size_t i = 0; i < row.size(); ++i)
                    s.BindValue(static_cast<int>(i + 2), row[i]);
                if (writer.AddsSimId())
                    s.Bind(static_cast<int>(writer.ColumnCount() + 1), NewUniqueId());
                return s;
            };
            // A replace without the unique ID index deletes all of the object's rows first, then
            // inserts the new ones.
            if (replace && !rewriteOne) writer.Statement(FDb, A::raDelete).Bind(1, id).Run();
            for (const std::vector<TSqlValue>& row : rows) {
                if (rewriteOne) {
                    bind(A::raReplace, row).Run();
                    continue;
                }
                if (table.OneToOne && !replace) {
                    bind(A::raUpdate, row).Run();
                    // Changes counts only the rows of the last statement, so zero means no row had
                    // this ID and an insert follows.
                    if (FDb.Changes() > 0) continue;
                }
                bind(A::raInsert, row).Run();
            }
        },
        oneStatement ? TWriteKind::wkOneStatement : TWriteKind::wkSeveralStatements);
}

// Reads the columns the description lists, not the SQL table's own. The constant 1 ends the select
// list, so it has no trailing comma and is never empty. Rows come in rowid order.
TSemRows TSqliteStore::ObjectRows(TKey tableKey, TKey object) {
    const TSemTableRecord table = Table(tableKey);
    TSemRows result;
    std::string sql = "SELECT ";
    for (const TSemFieldRecord& field : table.Fields) {
        result.Columns.push_back(field.Def.Name);
        sql += QuoteIdentifier(field.Def.Name) + ", ";
    }
    sql += "1 FROM " + QuoteIdentifier(table.TableName) + " WHERE \"ID\" = ?1 ORDER BY rowid";
    TSqlStatement s = FDb.Prepare(sql);
    s.Bind(1, FormatId(TIdKind::ikObject, object));
    while (s.Step()) {
        std::vector<TSqlValue>& row = result.Rows.emplace_back();
        for (int c = 0; c < static_cast<int>(table.Fields.size()); ++c)
            row.push_back(s.Value(c));
    }
    return result;
}

std::vector<TGisStore::TSqlColumn> TSqliteStore::SqlTableColumns(std::string_view table) {
    TSqlStatement s = FDb.Prepare("SELECT name, type FROM pragma_table_info(?1)");
    s.Bind(1, table);
    std::vector<TSqlColumn> columns;
    while (s.Step())
        columns.push_back({s.Text(0), s.Text(1)});
    return columns;
}

// An index counts as unique only if it is not partial. The list statement runs to its end before
// each index's columns are read in index order.
std::vector<TGisStore::TSqlIndex> TSqliteStore::SqlTableIndexes(std::string_view table) {
    TSqlStatement list = FDb.Prepare(
        "SELECT name, \"unique\" AND NOT partial FROM pragma_index_list(?1) ORDER BY seq");
    list.Bind(1, table);
    std::vector<TSqlIndex> indexes;
    while (list.Step())
        indexes.push_back({list.Text(0), {}, list.Int(1) != 0});
    for (TSqlIndex& index : indexes) {
        TSqlStatement info = FDb.Prepare("SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
        info.Bind(1, index.Name);
        while (info.Step())
            index.Columns.push_back(info.Text(0));
    }
    return indexes;
}

// A mismatch between columns and values throws before any write. Columns a and b give the names
// list "a", "b" and the places "?1, ?2".
void TSqliteStore::InsertSqlRow(std::string_view table, const std::vector<std::string>& columns,
                                const std::vector<TSqlValue>& values) {
    if (columns.size() != values.size()) throw Exception("значений не столько, сколько полей");
    std::string names, places;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += (i ? ", " : "") + QuoteIdentifier(columns[i]);
        places += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    Write(
        [&] {
            TSqlStatement s = FDb.Prepare("INSERT INTO " + QuoteIdentifier(table) + " (" + names +
                                          ") VALUES (" + places + ")");
            for (std::size_t i = 0; i < values.size(); ++i)
                s.BindValue(static_cast<int>(i + 1), values[i]);
            s.Run();
        },
        TWriteKind::wkOneStatement);
}

// ---- Add-on data, preferences, ids ------------------------------------------

std::optional<std::vector<std::uint8_t>> TSqliteStore::AddonData(std::string_view name) {
    TSqlStatement s = FDb.Prepare("SELECT data FROM terrim_addon_data WHERE name = ?1");
    s.Bind(1, name);
    // A name with no row gives nullopt, not an empty blob.
    if (!s.Step()) return std::nullopt;
    std::vector<std::uint8_t> bytes = s.Blob(0);
    s.Reset();
    return bytes;
}

void TSqliteStore::SetAddonData(std::string_view name, const std::vector<std::uint8_t>& bytes) {
    Write([&] {
        // OR REPLACE replaces any row the insert would conflict with.
        FDb.Prepare("INSERT OR REPLACE INTO terrim_addon_data (name, data) VALUES (?1, ?2)")
            .Bind(1, name)
            .BindBlob(2, bytes.data(), bytes.size())
            .Run();
    });
}

std::optional<std::string> TSqliteStore::Preference(int scope, std::string_view key) {
    TSqlStatement s =
        FDb.Prepare("SELECT value FROM terrim_preferences WHERE scope = ?1 AND key = ?2");
    s.Bind(1, std::int64_t{scope}).Bind(2, key);
    if (!s.Step()) return std::nullopt;
    std::string value = s.Text(0);
    s.Reset();
    return value;
}

void TSqliteStore::SetPreference(int scope, std::string_view key, std::string_view value) {
    Write([&] {
        FDb.Prepare("INSERT OR REPLACE INTO terrim_preferences (scope, key, value)"
                    " VALUES (?1, ?2, ?3)")
            .Bind(1, std::int64_t{scope})
            .Bind(2, key)
            .Bind(3, value)
            .Run();
    });
}

// Each call raises the unique_id counter and prefixes "U": a counter at 41 gives "U42".
std::string TSqliteStore::NewUniqueId() {
    return Write([&] { return "U" + std::to_string(NextCounter("unique_id")); },
                 TWriteKind::wkOneStatement);
}

// The store has exactly one id space, taken from terrim_meta. A missing or non-text value marks
// the file as damaged.
std::vector<std::string> TSqliteStore::IdSpaces() {
    const std::optional<TSqlValue> space =
        FDb.QueryValue("SELECT value FROM terrim_meta WHERE key = 'id_space'");
    if (!space || !std::holds_alternative<std::string>(*space))
        throw EStoreError(DescribeStore(Path()) + " is damaged: it has no id space");
    return {std::get<std::string>(*space)};
}

// The id's form is checked before any write. OR IGNORE leaves a known local id's row as it is, so
// asking again returns the same number.
TGlobalId TSqliteStore::GlobalId(std::string_view localId) {
    if (!IdKind(localId)) throw Exception("\"" + std::string(localId) + "\" не идентификатор");
    const std::string space = IdSpaces().front();
    return Write([&] {
        FDb.Prepare("INSERT OR IGNORE INTO terrim_global_ids (local_id) VALUES (?1)")
            .Bind(1, localId)
            .Run();
        TSqlStatement s = FDb.Prepare("SELECT number FROM terrim_global_ids WHERE local_id = ?1");
        s.Bind(1, localId).Step();
        TGlobalId global{space, s.Int(0)};
        s.Reset();
        return global;
    });
}

std::optional<std::string> TSqliteStore::LocalId(const TGlobalId& global) {
    // An id from another space, or a number with no row, gives nullopt.
    if (!SameText(global.Space, IdSpaces().front())) return std::nullopt;
    TSqlStatement s = FDb.Prepare("SELECT local_id FROM terrim_global_ids WHERE number = ?1");
    s.Bind(1, global.Number);
    if (!s.Step()) return std::nullopt;
    std::string local = s.Text(0);
    s.Reset();
    return local;
}

// ---- Checking ---------------------------------------------------------------

std::vector<std::string> TSqliteStore::CheckIntegrity() {
    // Problems are collected, not thrown: the file-level checks, each object whose shapes fail,
    // each layer's index, and each described table whose SQL table is missing. An empty list means
    // none were found.
    BuildIndexes();
    std::vector<std::string> problems = SqliteProblems(FDb);
    TSqlStatement objects = FDb.Prepare("SELECT object FROM terrim_objects ORDER BY object");
    while (objects.Step()) {
        const TKey object = objects.Int(0);
        try {
            CheckShapes(ObjectShapes(object));
        } catch (const Exception& e) {
            problems.push_back("object " + FormatId(TIdKind::ikObject, object) + ": " + e.what());
        }
    }
    for (const TKey layer : KeysOf("SELECT layer FROM terrim_layers WHERE ?1 = ?1", 0))
        FIndexes.Check(layer, problems);
    for (const TKey table : AllTables()) {
        const TSemTableRecord record = Table(table);
        if (!FDb.TableExists(record.TableName))
            problems.push_back("semantic table " + FormatId(TIdKind::ikTable, table) + " (" +
                               record.UserName + "): its SQL table " + record.TableName +
                               " is missing");
    }
    return problems;
}
