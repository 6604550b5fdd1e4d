/*
 * Keeps a GIS store's areas, maps, layers, styles, objects and semantic tables in a PostgreSQL
 * database, through SQL built here with numbered parameters. Nearly every query goes through Db(),
 * which first sends whatever TPgBulkWriter has gathered, so a statement sees the batch's own
 * objects. Inside a batch, AddObject and the first rows of a new object are only checked and
 * gathered, and the commit hook sends them last. Object keys and unique ids are drawn from
 * sequences kKeysAhead at a time; object keys are dropped when a transaction commits or a level
 * rolls back. Versions of objects this session read are kept in FVersions, journalled during
 * writes so a rollback restores them, and checked under a row lock before an object is changed or
 * deleted.
 */
#include "Host/Store/PgStore.h"

#include "Host/Store/PgBulkWriter.h"
#include "Host/Store/PgGeometry.h"
#include "Host/Store/PgObjectReads.h"
#include "Host/Store/PgSchema.h"
#include "Platform/CodePages.h"

#include <algorithm>

namespace {

std::string Describe(const std::string& location) {
    return "\"" + ShownLocation(location) + "\"";
}

// Example: (10, 5, 2, 8) gives (2, 5, 10, 8), as the window tests below need x1 <= x2 and y1 <=
// y2.
TBounds Ordered(const TBounds& r) {
    return {std::min(r.X1, r.X2), std::min(r.Y1, r.Y2), std::max(r.X1, r.X2), std::max(r.Y1, r.Y2)};
}

// Binds x1, y1, x2, y2 in that order. Absent bounds bind four nulls, so the placeholders after
// them keep their numbers.
TPgParams& Bounds(TPgParams& params, const std::optional<TBounds>& b) {
    if (!b) return params.Null().Null().Null().Null();
    return params.Real(b->X1).Real(b->Y1).Real(b->X2).Real(b->Y2);
}

// Ten values in the column order that AddStyle's INSERT ($1..$10) and UpdateStyle's UPDATE
// ($2..$11, after the key) both list. A new field must be added to both statements and here.
TPgParams& Style(TPgParams& params, const TStyleRecord& r) {
    return params.Text(r.Name)
        .Int(r.Flags)
        .Int(r.CreationFlags)
        .Int(r.BeginCreationType)
        .Int(r.BeginOrtho)
        .Int(r.EndCreationType)
        .Int(r.EndOrtho)
        .Int(r.MinPoints)
        .Int(r.MaxPoints)
        .Int(r.Reserved);
}

} // namespace

// The hook (the store's Flush) runs only on a transaction that has not failed yet. The COPY it
// sends may fail in turn, so the state is tested again after it. A failed transaction is rolled
// back and reported as EPgError, so the caller learns that none of it was kept.
void TPgTransactionControl::Commit() {
    if (!FDb.TransactionFailed()) FBeforeCommit();
    if (FDb.TransactionFailed()) {
        FDb.Execute("ROLLBACK");
        throw EPgError("транзакция на сервере прервана ошибкой: ничего из неё не сохранено");
    }
    FDb.Execute("COMMIT");
}

// ---- Opening ----------------------------------------------------------------

TPgStore::TPgStore(const std::string& location)
    : FLocation(location), FDb(location), FControl(FDb, [this] { Flush(); }),
      FTransactions(FControl, *this) {}

// A batch still open when the store goes is rolled back, which also forgets what was gathered for
// it.
TPgStore::~TPgStore() {
    if (FTransactions.InBatch()) FTransactions.RollbackBatch();
}

// Any connection failure in the constructor becomes EStoreError of kind spMissing, naming the
// location as shown to the user.
std::unique_ptr<TPgStore> TPgStore::Connect(const std::string& location) {
    try {
        return std::unique_ptr<TPgStore>(new TPgStore(location));
    } catch (const EPgError& e) {
        throw EStoreError("cannot open " + Describe(location) + ": " + e.what(),
                          TStoreProblem::spMissing);
    }
}

std::unique_ptr<TPgStore> TPgStore::Create(const std::string& location) {
    std::unique_ptr<TPgStore> store = Connect(location);
    CreatePgSchema(store->FDb, Describe(location));
    return store;
}

// Unlike OpenForReading, this brings the schema up to date, which needs a connection that may
// write.
std::unique_ptr<TPgStore> TPgStore::Open(const std::string& location) {
    std::unique_ptr<TPgStore> store = Connect(location);
    CheckPgSchema(store->FDb, Describe(location));
    UpgradePgSchema(store->FDb);
    return store;
}

std::unique_ptr<TPgStore> TPgStore::OpenForReading(const std::string& location) {
    std::unique_ptr<TPgStore> store = Connect(location);
    CheckPgSchema(store->FDb, Describe(location));
    // Makes every later transaction of the session read-only, so the server refuses any write made
    // through this store.
    store->FDb.Execute("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    return store;
}

TSqlDatabase& TPgStore::Database() {
    Unsupported("запросы SQLite");
}

// The name is quoted first, so to_regclass takes it with its case as written. Any relation counts,
// including views and indexes; CheckIntegrity relies on that for the geometry index and the layer
// views.
bool TPgStore::SqlTableExists(std::string_view name) {
    return Db()
        .Query("SELECT to_regclass($1) IS NOT NULL", TPgParams().Text(Db().Quote(name)))
        .Bool(0, 0);
}

// All rows are fetched at once into TPgRows, unlike ReadObjects, which pages.
std::unique_ptr<TStoreRows> TPgStore::Select(const std::string& sql,
                                             const std::vector<TSqlValue>& values) {
    TPgParams params;
    const std::string numbered = PgNumbered(sql, values, params);
    return std::make_unique<TPgRows>(Db().Query(numbered, params));
}

const TSqlDialect& TPgStore::Dialect() const {
    // Built once and kept for the process.
    static const TSqlDialect dialect{kPgRowColumn, "ILIKE"};
    return dialect;
}

void TPgStore::Unsupported(const char* what) {
    throw ENotSupported("в базе на сервере пока не поддерживается: " + std::string(what));
}

// ---- Batches ----------------------------------------------------------------

template <class F>
auto TPgStore::Write(F&& body, TWriteKind kind) {
    return FTransactions.Write(std::forward<F>(body), kind);
}

void TPgStore::BeginBatch() {
    FTransactions.BeginBatch();
}

void TPgStore::CommitBatch() {
    FTransactions.CommitBatch();
}

void TPgStore::RollbackBatch() {
    FTransactions.RollbackBatch();
}

void TPgStore::RunAtomically(const std::function<void()>& body) {
    Write(body);
}

// ---- Helpers ----------------------------------------------------------------

std::vector<TKey> TPgStore::KeysOf(const std::string& sql, const TPgParams& params) {
    // The first column of each row, in the statement's order.
    const TPgResult r = Db().Query(sql, params);
    std::vector<TKey> keys;
    for (int i = 0; i < r.Rows(); ++i)
        keys.push_back(r.Int(i, 0));
    return keys;
}

// `table` is one of ours, whose key column is named after it: terrim_maps.map.
void TPgStore::RequireKey(const char* table, TKey key, TIdKind kind) {
    // The reserved prefix is cut and then the last letter dropped: terrim_sem_tables gives
    // sem_table, the key column the other queries use.
    std::string column(std::string_view(table).substr(kReservedPrefix.size()));
    column.pop_back();
    const std::string sql = std::string("SELECT 1 FROM ") + table + " WHERE " + column + " = $1";
    if (Db().Query(sql, TPgParams().Int(key)).Rows() == 0)
        throw Exception(std::string("нет ") + IdKindGenitive(kind) + " " + FormatId(kind, key));
}

// One past the largest position under the parent, or 0 when there is none: positions 0, 1, 2 give
// 3. PainterCount takes this as a count, which holds while positions run 0..n-1 without gaps.
std::int64_t TPgStore::NextPosition(const char* table, const char* parentColumn, TKey parent) {
    return Db()
        .Query(std::string("SELECT coalesce(max(position) + 1, 0) FROM ") + table + " WHERE " +
                   parentColumn + " = $1",
               TPgParams().Int(parent))
        .Int(0, 0);
}

// ---- Territory, maps, layers ------------------------------------------------

std::vector<TKey> TPgStore::Areas() {
    return KeysOf("SELECT area FROM terrim_areas ORDER BY area");
}

TAreaRecord TPgStore::Area(TKey area) {
    const TPgResult r =
        Db().Query("SELECT name, x1, y1, x2, y2, north_angle FROM terrim_areas WHERE area = $1",
                   TPgParams().Int(area));
    if (r.Rows() == 0) throw Exception("нет территории " + FormatId(TIdKind::ikArea, area));
    // Columns by place: the name, the bounds as x1, y1, x2, y2, then the north angle.
    return {r.Text(0, 0), {r.Real(0, 1), r.Real(0, 2), r.Real(0, 3), r.Real(0, 4)}, r.Real(0, 5)};
}

TKey TPgStore::AddArea(const TAreaRecord& r) {
    return Write([&] {
        TPgParams params;
        params.Text(r.Name);
        // Bounds appends $2..$5 after the name, so the angle lands at $6; a record without bounds
        // stores four nulls.
        Bounds(params, r.Bounds).Real(r.NorthAngle);
        return Db()
            .Query("INSERT INTO terrim_areas (name, x1, y1, x2, y2, north_angle)"
                   " VALUES ($1, $2, $3, $4, $5, $6) RETURNING area",
                   params)
            .Int(0, 0);
    });
}

void TPgStore::SetAreaBounds(TKey area, const TBounds& b) {
    Write([&] {
        // Checked first, so an unknown area raises rather than updating no rows.
        RequireKey("terrim_areas", area, TIdKind::ikArea);
        TPgParams params;
        params.Int(area);
        Db().Query("UPDATE terrim_areas SET x1 = $2, y1 = $3, x2 = $4, y2 = $5 WHERE area = $1",
                   Bounds(params, b));
    });
}

std::vector<TKey> TPgStore::Maps(TKey area) {
    // An unknown area raises rather than giving an empty list.
    RequireKey("terrim_areas", area, TIdKind::ikArea);
    return KeysOf("SELECT map FROM terrim_maps WHERE area = $1 ORDER BY position",
                  TPgParams().Int(area));
}

TMapRecord TPgStore::Map(TKey map) {
    const TPgResult r = Db().Query(
        "SELECT area, name, map_type, visible_min, visible_max FROM terrim_maps WHERE map = $1",
        TPgParams().Int(map));
    if (r.Rows() == 0) throw Exception("нет карты " + FormatId(TIdKind::ikMap, map));
    return {r.Int(0, 0), r.Text(0, 1), static_cast<int>(r.Int(0, 2)), r.Real(0, 3), r.Real(0, 4)};
}

TKey TPgStore::AddMap(const TMapRecord& r) {
    return Write([&] {
        // The map is appended after the area's last map; NextPosition runs while the parameters
        // are built, inside the same write.
        RequireKey("terrim_areas", r.AreaKey, TIdKind::ikArea);
        return Db()
            .Query("INSERT INTO terrim_maps (area, name, map_type, visible_min, visible_max,"
                   " position) VALUES ($1, $2, $3, $4, $5, $6) RETURNING map",
                   TPgParams()
                       .Int(r.AreaKey)
                       .Text(r.Name)
                       .Int(r.MapType)
                       .Real(r.VisibleMin)
                       .Real(r.VisibleMax)
                       .Int(NextPosition("terrim_maps", "area", r.AreaKey)))
            .Int(0, 0);
    });
}

std::vector<TKey> TPgStore::Layers(TKey map) {
    RequireKey("terrim_maps", map, TIdKind::ikMap);
    return KeysOf("SELECT layer FROM terrim_layers WHERE map = $1 ORDER BY position",
                  TPgParams().Int(map));
}

TLayerRecord TPgStore::Layer(TKey layer) {
    const TPgResult r =
        Db().Query("SELECT map, name, visible_min, visible_max FROM terrim_layers WHERE layer = $1",
                   TPgParams().Int(layer));
    if (r.Rows() == 0) throw Exception("нет слоя " + FormatId(TIdKind::ikLayer, layer));
    return {r.Int(0, 0), r.Text(0, 1), r.Real(0, 2), r.Real(0, 3)};
}

TKey TPgStore::AddLayer(const TLayerRecord& r) {
    return Write([&] {
        RequireKey("terrim_maps", r.MapKey, TIdKind::ikMap);
        const TKey layer =
            Db().Query("INSERT INTO terrim_layers (map, name, visible_min, visible_max, position)"
                       " VALUES ($1, $2, $3, $4, $5) RETURNING layer",
                       TPgParams()
                           .Int(r.MapKey)
                           .Text(r.Name)
                           .Real(r.VisibleMin)
                           .Real(r.VisibleMax)
                           .Int(NextPosition("terrim_layers", "map", r.MapKey)))
                .Int(0, 0);
        // The view for other programs is made in the same write, commented "map / layer". Map()
        // runs another query within it.
        CreatePgLayerView(Db(), layer, Map(r.MapKey).Name + " / " + r.Name);
        return layer;
    });
}

// Example: order [A, B, C] with C moved to 0 becomes [C, A, B], and every layer is rewritten with
// positions 0, 1, 2. Layer() raises on an unknown layer first, so find always meets it in the
// list. newIndex must lie within the current count.
void TPgStore::MoveLayer(TKey layer, int newIndex) {
    Write([&] {
        std::vector<TKey> order = Layers(Layer(layer).MapKey);
        if (newIndex < 0 || newIndex >= static_cast<int>(order.size()))
            throw Exception("место слоя " + std::to_string(newIndex) + " вне списка");
        order.erase(std::find(order.begin(), order.end(), layer));
        order.insert(order.begin() + newIndex, layer);
        for (std::size_t i = 0; i < order.size(); ++i)
            Db().Query("UPDATE terrim_layers SET position = $2 WHERE layer = $1",
                       TPgParams().Int(order[i]).Int(static_cast<std::int64_t>(i)));
    });
}

// ---- Styles and painters ----------------------------------------------------

std::vector<TKey> TPgStore::Styles(TKey layer) {
    RequireKey("terrim_layers", layer, TIdKind::ikLayer);
    return KeysOf("SELECT style FROM terrim_style_layers WHERE layer = $1 ORDER BY position",
                  TPgParams().Int(layer));
}

TStyleRecord TPgStore::Style(TKey style) {
    const TPgResult r = Db().Query(
        "SELECT name, flags, creation_flags, begin_creation_type, begin_ortho, end_creation_type,"
        " end_ortho, min_points, max_points, reserved FROM terrim_styles WHERE style = $1",
        TPgParams().Int(style));
    if (r.Rows() == 0) throw Exception("нет стиля " + FormatId(TIdKind::ikStyle, style));
    auto i = [&](int c) { return static_cast<int>(r.Int(0, c)); };
    // Columns 4 and 6 are kept as integers and read back as booleans; the order must match
    // TStyleRecord's fields.
    return {r.Text(0, 0), i(1), i(2), i(3), i(4) != 0, i(5), i(6) != 0, i(7), i(8), i(9)};
}

bool TPgStore::StyleExists(TKey style) {
    return Db().Query("SELECT 1 FROM terrim_styles WHERE style = $1", TPgParams().Int(style))
               .Rows() > 0;
}

TKey TPgStore::AddStyle(TKey layer, const TStyleRecord& r) {
    return Write([&] {
        RequireKey("terrim_layers", layer, TIdKind::ikLayer);
        TPgParams params;
        // ::Style names the helper in the unnamed namespace, which the member Style(TKey) would
        // otherwise hide. The new style is then linked after the layer's last style.
        const TKey style =
            Db().Query("INSERT INTO terrim_styles (name, flags, creation_flags,"
                       " begin_creation_type, begin_ortho, end_creation_type, end_ortho,"
                       " min_points, max_points, reserved)"
                       " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING style",
                       ::Style(params, r))
                .Int(0, 0);
        Db().Query("INSERT INTO terrim_style_layers (style, layer, position) VALUES ($1, $2, $3)",
                   TPgParams().Int(style).Int(layer).Int(
                       NextPosition("terrim_style_layers", "layer", layer)));
        return style;
    });
}

void TPgStore::UpdateStyle(TKey style, const TStyleRecord& r) {
    Write([&] {
        RequireKey("terrim_styles", style, TIdKind::ikStyle);
        TPgParams params;
        params.Int(style);
        Db().Query("UPDATE terrim_styles SET name = $2, flags = $3, creation_flags = $4,"
                   " begin_creation_type = $5, begin_ortho = $6, end_creation_type = $7,"
                   " end_ortho = $8, min_points = $9, max_points = $10, reserved = $11"
                   " WHERE style = $1",
                   ::Style(params, r));
    });
}

std::vector<TKey> TPgStore::StyleLayers(TKey style) {
    RequireKey("terrim_styles", style, TIdKind::ikStyle);
    // Ordered by layer key, not by any position.
    return KeysOf("SELECT layer FROM terrim_style_layers WHERE style = $1 ORDER BY layer",
                  TPgParams().Int(style));
}

int TPgStore::PainterCount(TKey style) {
    RequireKey("terrim_styles", style, TIdKind::ikStyle);
    return static_cast<int>(NextPosition("terrim_painters", "style", style));
}

// No key check here, so a missing style and a missing index both raise the same message.
std::vector<std::uint8_t> TPgStore::Painter(TKey style, int index) {
    const TPgResult r =
        Db().Query("SELECT record FROM terrim_painters WHERE style = $1 AND position = $2",
                   TPgParams().Int(style).Int(index));
    if (r.Rows() == 0) throw Exception("в стиле нет рисовальщика " + std::to_string(index));
    return r.Bytes(0, 0);
}

void TPgStore::AddPainter(TKey style, int index, const std::vector<std::uint8_t>& record) {
    Write([&] {
        // PainterCount checks that the style exists. Index -1 appends; 0..count inserts before
        // that place.
        const int count = PainterCount(style);
        if (index < -1 || index > count)
            throw Exception("место рисовальщика " + std::to_string(index) + " вне списка");
        const int position = index == -1 ? count : index;
        // Shift in two steps so that the primary key never collides.
        Db().Query("UPDATE terrim_painters SET position = -position - 1"
                   " WHERE style = $1 AND position >= $2",
                   TPgParams().Int(style).Int(position));
        // Example: positions 0, 1, 2 with an insert at 1. The first step makes 1 into -2 and 2
        // into -3, this one makes them 2 and 3, and the new record takes 1.
        Db().Query("UPDATE terrim_painters SET position = -position"
                   " WHERE style = $1 AND position < 0",
                   TPgParams().Int(style));
        Db().Query("INSERT INTO terrim_painters (style, position, record) VALUES ($1, $2, $3)",
                   TPgParams().Int(style).Int(position).Bytes(record));
    });
}

void TPgStore::SetPainters(TKey style, const std::vector<std::vector<std::uint8_t>>& records) {
    Write([&] {
        RequireKey("terrim_styles", style, TIdKind::ikStyle);
        // Replaces the whole list, so the new records take positions 0..n-1 whatever they held
        // before.
        Db().Query("DELETE FROM terrim_painters WHERE style = $1", TPgParams().Int(style));
        for (std::size_t i = 0; i < records.size(); ++i)
            Db().Query("INSERT INTO terrim_painters (style, position, record) VALUES ($1, $2, $3)",
                       TPgParams().Int(style).Int(static_cast<std::int64_t>(i)).Bytes(records[i]));
    });
}

// ---- Project ----------------------------------------------------------------

TProjectRecord TPgStore::Project() {
    // The lowest-keyed project; a null active map or layer reads as 0.
    const TPgResult r = Db().Query("SELECT project, name, area, coalesce(active_map, 0),"
                                   " coalesce(active_layer, 0) FROM terrim_projects"
                                   " ORDER BY project LIMIT 1");
    if (r.Rows() == 0)
        throw EStoreError(Describe(FLocation.string()) + " is damaged: it has no project");
    return {r.Int(0, 0), r.Text(0, 1), r.Int(0, 2), r.Int(0, 3), r.Int(0, 4)};
}

std::vector<TKey> TPgStore::ProjectMaps() {
    return KeysOf("SELECT map FROM terrim_project_maps WHERE project = $1 ORDER BY position",
                  TPgParams().Int(Project().Key));
}

void TPgStore::AddProjectMap(TKey map) {
    Write([&] {
        RequireKey("terrim_maps", map, TIdKind::ikMap);
        const TKey project = Project().Key;
        // A map already in the project is left where it is; the position computed for it is then
        // unused.
        Db().Query("INSERT INTO terrim_project_maps (project, map, position)"
                   " VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
                   TPgParams().Int(project).Int(map).Int(
                       NextPosition("terrim_project_maps", "project", project)));
    });
}

void TPgStore::SetActiveLayer(TKey layer) {
    Write([&] {
        // The active map is taken from the layer, so the two always agree; an unknown layer raises
        // here.
        const TLayerRecord record = Layer(layer);
        Db().Query("UPDATE terrim_projects SET active_layer = $1, active_map = $2"
                   " WHERE project = $3",
                   TPgParams().Int(layer).Int(record.MapKey).Int(Project().Key));
    });
}

// ---- Map objects ------------------------------------------------------------

void TPgStore::CheckShapes(const TStoredShapes& shapes) {
    // Unlike CheckNewObject, each shape's style is queried every time, with no cache.
    if (const std::optional<std::string> where = FirstNonFinite(shapes))
        throw Exception("координата не является конечным числом (" + *where + ")");
    for (const TStoredShape& shape : shapes)
        if (!StyleExists(shape.StyleKey))
            throw Exception("нет стиля " + FormatId(TIdKind::ikStyle, shape.StyleKey));
}

// $1 the key (layer or object), $2 the shapes, $3 the geometry's text, $4..$7
// the bounds.
TPgParams TPgStore::ObjectParams(TKey key, const TStoredShapes& shapes) {
    CheckShapes(shapes);
    TPgParams params;
    // PostGisText gives nothing for shapes without a point, and the text is then bound as null.
    params.Int(key).Bytes(EncodeShapes(shapes)).OptionalText(PostGisText(shapes));
    Bounds(params, ShapesBounds(shapes));
    return params;
}

// Keys are taken from the objects' identity ahead, a run at a time for one
// transaction; what it leaves is a gap, as any rolled-back insert leaves on
// a server.
TKey TPgStore::NextObjectKey() {
    // Uses FDb, not Db(), so drawing keys does not send what is gathered.
    if (FObjectKeys.empty()) {
        // The sequence is looked up once: per key it would cost more than the key.
        if (FKeySequence.empty())
            FKeySequence =
                FDb.Query("SELECT pg_get_serial_sequence('terrim_objects', 'object')").Text(0, 0);
        // ORDER BY 1 makes the keys ascending, so objects gathered in a batch take rising keys in
        // the order they are added.
        const TPgResult r =
            FDb.Query("SELECT nextval($1::regclass) FROM generate_series(1, $2) ORDER BY 1",
                      TPgParams().Text(FKeySequence).Int(kKeysAhead));
        for (int i = 0; i < r.Rows(); ++i)
            FObjectKeys.push_back(r.Int(i, 0));
    }
    const TKey key = FObjectKeys.front();
    FObjectKeys.pop_front();
    return key;
}

// What the server would check of a new object, checked here: its layer, its
// styles and its numbers. Layers and styles seen once are known to stay, as
// nothing deletes them.
void TPgStore::CheckNewObject(TKey layer, const TStoredShapes& shapes) {
    // Each layer and style costs a query only the first time it is seen.
    if (!FKnownLayers.contains(layer)) {
        RequireKey("terrim_layers", layer, TIdKind::ikLayer);
        FKnownLayers.insert(layer);
    }
    if (const std::optional<std::string> where = FirstNonFinite(shapes))
        throw Exception("координата не является конечным числом (" + *where + ")");
    for (const TStoredShape& shape : shapes) {
        if (FKnownStyles.contains(shape.StyleKey)) continue;
        if (!StyleExists(shape.StyleKey))
            throw Exception("нет стиля " + FormatId(TIdKind::ikStyle, shape.StyleKey));
        FKnownStyles.insert(shape.StyleKey);
    }
}

// Runs from Db() before every query and from the commit hook.
void TPgStore::Flush() {
    if (!FBulk.Empty()) FBulk.Flush(FDb);
}

// Code that must not trigger a send uses FDb directly: NextObjectKey, NewUniqueId and the quoting
// in GatherRows.
TPgConnection& TPgStore::Db() {
    Flush();
    return FDb;
}

TKey TPgStore::AddObject(TKey layer, const TStoredShapes& shapes) {
    // Inside a batch the object waits to go with the others by COPY.
    if (FTransactions.InBatch()) {
        CheckNewObject(layer, shapes);
        const TKey key = NextObjectKey();
        FBulk.AddObject(key, layer, shapes);
        // kFlushBytes is 16 << 20, 16 MiB: the send comes with the first add that takes the
        // gathered total past it, which bounds the memory a long batch holds.
        if (FBulk.Bytes() > TPgBulkWriter::kFlushBytes) Flush();
        return key;
    }
    // Outside a batch, the server gives the key through RETURNING, in a write of its own.
    return Write([&] {
        RequireKey("terrim_layers", layer, TIdKind::ikLayer);
        return Db()
            .Query("INSERT INTO terrim_objects (layer, shapes, geom, x1, y1, x2, y2)"
                   " VALUES ($1, $2, ST_GeomFromText($3), $4, $5, $6, $7) RETURNING object",
                   ObjectParams(layer, shapes))
            .Int(0, 0);
    });
}

// ---- Versions -----------------------------------------------------------------

// Only a write can be undone: what is read outside one stands as read.
void TPgStore::RememberVersion(TKey object, std::optional<std::int64_t> version) {
    // The journal keeps the value before the change, or none. Example: object 5 read at version 3,
    // then modified in a write to 4, journals (5, 3), and a rollback puts 3 back.
    const auto known = FVersions.find(object);
    if (FTransactions.Writing())
        FVersionJournal.emplace_back(
            object, known == FVersions.end() ? std::nullopt : std::optional(known->second));
    if (version)
        FVersions[object] = *version;
    else
        FVersions.erase(object);
}

// The object's row locked until the transaction ends; raises EStoreConflict
// when another session changed or deleted it since this one read it.
void TPgStore::LockAsRead(TKey object) {
    // FOR UPDATE holds the row until the transaction ends, so no other session can change it
    // between this check and the caller's update. An object this session never read is only
    // checked to exist.
    const TPgResult r = Db().Query(
        "SELECT version FROM terrim_objects WHERE object = $1 FOR UPDATE", TPgParams().Int(object));
    const auto read = FVersions.find(object);
    const std::string name = FormatId(TIdKind::ikObject, object);
    if (r.Rows() == 0) {
        if (read != FVersions.end())
            throw EStoreConflict("объект " + name +
                                 " удалён в другом сеансе после того, как этот сеанс его прочёл");
        throw Exception("нет объекта " + name);
    }
    if (read != FVersions.end() && read->second != r.Int(0, 0))
        throw EStoreConflict("объект " + name +
                             " изменён в другом сеансе после того, как этот сеанс его прочёл:"
                             " прочтите его заново и повторите правку");
}

// What waits for COPY goes first, so that a level rolled back forgets only
// what was gathered inside it.
std::size_t TPgStore::LevelOpened() {
    Flush();
    // The journal's length marks where this level starts; LevelRolledBack undoes back to it.
    return FVersionJournal.size();
}

// Keys taken ahead go with the transaction, so that a later one's objects
// come after every object before it, as they are drawn and as a run's added
// objects are found (ObjectsAddedAfter).
void TPgStore::TransactionCommitted() {
    // Committed changes can no longer be rolled back, so their journal entries are of no more use.
    FVersionJournal.clear();
    FObjectKeys.clear();
}

void TPgStore::LevelRolledBack(std::size_t mark) noexcept {
    // Everything gathered is dropped: the level opened after a flush, so all of it belongs to this
    // level. Keys taken ahead are dropped as well, which leaves gaps.
    FBulk.Clear();
    FObjectKeys.clear();
    // Undone newest first. Journal [(5, 3), (5, 4)] with mark 0 sets 4 and then 3, ending at the
    // version before the level.
    for (; FVersionJournal.size() > mark; FVersionJournal.pop_back()) {
        const auto& [object, version] = FVersionJournal.back();
        if (version)
            FVersions[object] = *version;
        else
            FVersions.erase(object);
    }
}

void TPgStore::ModifyObject(TKey object, const TStoredShapes& shapes) {
    Write([&] {
        LockAsRead(object);
        const TPgResult r = Db().Query(
            "UPDATE terrim_objects SET shapes = $2, geom = ST_GeomFromText($3), x1 = $4,"
            " y1 = $5, x2 = $6, y2 = $7, version = version + 1 WHERE object = $1 RETURNING version",
            ObjectParams(object, shapes));
        // The new version is remembered, so a later change in this session passes LockAsRead.
        RememberVersion(object, r.Int(0, 0));
    });
}

void TPgStore::DeleteObject(TKey object) {
    Write([&] {
        LockAsRead(object);
        const TKey layer = ObjectLayer(object);
        // The object's rows are removed from every semantic table of its layer whose SQL table
        // still exists, and then the object itself.
        for (const TKey table : Tables(layer)) {
            const std::string name = Table(table).TableName;
            if (SqlTableExists(name))
                Db().Query("DELETE FROM " + Db().Quote(name) + " WHERE \"ID\" = $1",
                           TPgParams().Text(FormatId(TIdKind::ikObject, object)));
        }
        Db().Query("DELETE FROM terrim_objects WHERE object = $1", TPgParams().Int(object));
        // The version is forgotten, so a later LockAsRead reports a plain missing object, not a
        // conflict.
        RememberVersion(object, std::nullopt);
    });
}

bool TPgStore::ObjectExists(TKey object) {
    return Db().Query("SELECT 1 FROM terrim_objects WHERE object = $1", TPgParams().Int(object))
               .Rows() > 0;
}

TKey TPgStore::ObjectLayer(TKey object) {
    const TPgResult r =
        Db().Query("SELECT layer FROM terrim_objects WHERE object = $1", TPgParams().Int(object));
    if (r.Rows() == 0) throw Exception("нет объекта " + FormatId(TIdKind::ikObject, object));
    return r.Int(0, 0);
}

TStoredShapes TPgStore::ObjectShapes(TKey object) {
    const TPgResult r = Db().Query("SELECT shapes, version FROM terrim_objects WHERE object = $1",
                                   TPgParams().Int(object));
    if (r.Rows() == 0) throw Exception("нет объекта " + FormatId(TIdKind::ikObject, object));
    // The version read is remembered, so a later change made here is checked against it.
    // ObjectBounds reads through this too.
    RememberVersion(object, r.Int(0, 1));
    return DecodeObjectShapes(object, r.Value(0, 0));
}

std::optional<TBounds> TPgStore::ObjectBounds(TKey object) {
    return ShapesBounds(ObjectShapes(object));
}

std::vector<TKey> TPgStore::LayerObjects(TKey layer) {
    RequireKey("terrim_layers", layer, TIdKind::ikLayer);
    // All keys in one result, unlike ReadObjects.
    return KeysOf("SELECT object FROM terrim_objects WHERE layer = $1 ORDER BY object",
                  TPgParams().Int(layer));
}

std::int64_t TPgStore::ObjectCount(TKey layer) {
    return Db()
        .Query("SELECT count(*) FROM terrim_objects WHERE layer = $1", TPgParams().Int(layer))
        .Int(0, 0);
}

// The GiST index narrows the search by the geometry's boxes, which it rounds
// outward; the bounds columns then answer exactly, as a file's
// index does.
std::vector<TKey> TPgStore::FindObjects(TKey layer, const TBounds& rect, bool onlyEnclosed) {
    // Layer 0 means every layer, through the $1 = 0 test; an unknown nonzero layer raises.
    if (layer != 0) RequireKey("terrim_layers", layer, TIdKind::ikLayer);
    const TBounds r = Ordered(rect);
    // Example: a window 0..10 and an object spanning 5..15 in x meet (5 <= 10 and 15 >= 0), but it
    // is not enclosed (15 > 10).
    const std::string test = onlyEnclosed ? " AND x1 >= $2 AND y1 >= $3 AND x2 <= $4 AND y2 <= $5"
                                          : " AND x1 <= $4 AND y1 <= $5 AND x2 >= $2 AND y2 >= $3";
    return KeysOf(std::string("SELECT object FROM terrim_objects WHERE ($1 = 0 OR ") +
                      kPgLayerUnindexed + " = $1) AND geom && ST_MakeEnvelope($2, $3, $4, $5)" +
                      test + " ORDER BY object",
                  TPgParams().Int(layer).Real(r.X1).Real(r.Y1).Real(r.X2).Real(r.Y2));
}

std::unique_ptr<TStoreRows> TPgStore::ReadObjects(const TObjectQuery& query) {
    // Db() sends what is gathered before the reader starts. Its later pages are fetched on the
    // connection itself, not through Db().
    return ReadPgObjects(*this, Db(), query);
}

std::optional<TBounds> TPgStore::LayerExtent(TKey layer) {
    return PgLayerExtent(Db(), layer);
}

TKey TPgStore::LastObject() {
    return PgLastObject(Db());
}

TAddedObjects TPgStore::ObjectsAddedAfter(TKey last) {
    return PgObjectsAddedAfter(Db(), last);
}

// ---- Semantic tables --------------------------------------------------------

std::vector<TKey> TPgStore::Tables(TKey layer) {
    RequireKey("terrim_layers", layer, TIdKind::ikLayer);
    return KeysOf("SELECT sem_table FROM terrim_sem_tables WHERE layer = $1 ORDER BY position",
                  TPgParams().Int(layer));
}

std::vector<TKey> TPgStore::AllTables() {
    return KeysOf("SELECT sem_table FROM terrim_sem_tables ORDER BY sem_table");
}

bool TPgStore::TableExists(TKey table) {
    return Db().Query("SELECT 1 FROM terrim_sem_tables WHERE sem_table = $1",
                      TPgParams().Int(table))
               .Rows() > 0;
}

TSemTableRecord TPgStore::Table(TKey table) {
    // A copy of the cached record.
    return TableRecord(table);
}

const TSemTableRecord& TPgStore::TableRecord(TKey table) {
    // A record is read once and kept until DeleteTableDescription erases it. Its fields come in
    // their stored position order.
    if (const auto cached = FTables.find(table); cached != FTables.end()) return cached->second;
    const TPgResult t = Db().Query("SELECT layer, user_name, table_name, one_to_one"
                                   " FROM terrim_sem_tables WHERE sem_table = $1",
                                   TPgParams().Int(table));
    if (t.Rows() == 0)
        throw Exception("нет семантической таблицы " + FormatId(TIdKind::ikTable, table));
    TSemTableRecord record{t.Int(0, 0), t.Text(0, 1), t.Text(0, 2), t.Int(0, 3) != 0, {}};
    const TPgResult f = Db().Query("SELECT name, type_text, data_type, size, precision, caption"
                                   " FROM terrim_sem_fields WHERE sem_table = $1 ORDER BY position",
                                   TPgParams().Int(table));
    for (int i = 0; i < f.Rows(); ++i)
        record.Fields.push_back(
            {{f.Text(i, 0), f.Text(i, 1), static_cast<THostDataType>(f.Int(i, 2)),
              static_cast<int>(f.Int(i, 3)), static_cast<int>(f.Int(i, 4))},
             f.Text(i, 5)});
    return FTables.emplace(table, std::move(record)).first->second;
}

TKey TPgStore::AddTable(TKey layer, const std::string& userName, bool oneToOne,
                        std::string_view tableDef) {
    return Write([&] {
        RequireKey("terrim_layers", layer, TIdKind::ikLayer);
        const TTableDef def = ParseTableDef(tableDef);
        RequireFreeTableName(def.TableName);
        // The server would cut a longer name short and make another table.
        if (def.TableName.size() > kPgNameBytes)
            throw Exception("имя таблицы \"" + def.TableName + "\" длиннее " +
                            std::to_string(kPgNameBytes) + " байт");
        // Names differing in case only are one table in a file: a map moved
        // between the two must not find two.
        if (Db().Query("SELECT 1 FROM pg_catalog.pg_class WHERE relnamespace ="
                       " current_schema()::regnamespace AND lower(relname) = lower($1)",
                       TPgParams().Text(def.TableName))
                .Rows() > 0)
            throw Exception("таблица \"" + def.TableName + "\" уже есть в базе");
        // The row column is numbered by the server and is the primary key. A one-to-many table
        // also gets SIMID. The unique index named "<table>$primary" is on ID, or on ID with SIMID.
        std::string columns =
            Db().Quote(kPgRowColumn) +
            " bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, \"ID\" text NOT NULL";
        if (!oneToOne) columns += ", \"SIMID\" text NOT NULL";
        for (const TFieldDef& field : def.Fields)
            columns += ", " + Db().Quote(field.Name) + " " + PgFieldType(field);
        const std::string quoted = Db().Quote(def.TableName);
        Db().Execute("CREATE TABLE " + quoted + " (" + columns + ")");
        Db().Execute("CREATE UNIQUE INDEX " + Db().Quote(def.TableName + "$primary") + " ON " +
                     quoted + (oneToOne ? " (\"ID\")" : " (\"ID\", \"SIMID\")"));
        const TKey table =
            Db().Query("INSERT INTO terrim_sem_tables (layer, user_name, table_name, one_to_one,"
                       " position) VALUES ($1, $2, $3, $4, $5) RETURNING sem_table",
                       TPgParams()
                           .Int(layer)
                           .Text(userName)
                           .Text(def.TableName)
                           .Int(oneToOne)
                           .Int(NextPosition("terrim_sem_tables", "layer", layer)))
                .Int(0, 0);
        for (std::size_t i = 0; i < def.Fields.size(); ++i) {
            const TFieldDef& f = def.Fields[i];
            // Eight values by place, so they must follow the table's column order; the field's
            // name is also written as its caption.
            Db().Query("INSERT INTO terrim_sem_fields VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                       TPgParams()
                           .Int(table)
                           .Int(static_cast<std::int64_t>(i))
                           .Text(f.Name)
                           .Text(f.TypeText)
                           .Int(f.DataType)
                           .Int(f.Size)
                           .Int(f.Precision)
                           .Text(f.Name));
        }
        return table;
    });
}

void TPgStore::DeleteTableDescription(TKey table) {
    Write([&] {
        RequireKey("terrim_sem_tables", table, TIdKind::ikTable);
        // Only the description goes; the SQL table stays in the database.
        Db().Query("DELETE FROM terrim_sem_tables WHERE sem_table = $1", TPgParams().Int(table));
        FTables.erase(table);
    });
}

void TPgStore::RequireKeyFields(const TSemTableRecord& table) {
    if (!SqlTableExists(table.TableName))
        throw Exception("нет таблицы базы данных \"" + table.TableName + "\"");
    std::vector<std::string> wanted{"ID"};
    if (!table.OneToOne) wanted.emplace_back("SIMID");
    // ID, and SIMID for a one-to-many table, must exist as live columns of the table.
    for (const std::string& field : wanted)
        if (Db().Query("SELECT 1 FROM pg_catalog.pg_attribute WHERE attrelid = to_regclass($1)"
                       " AND attname = $2 AND NOT attisdropped",
                       TPgParams().Text(Db().Quote(table.TableName)).Text(field))
                .Rows() == 0)
            throw Exception("в таблице \"" + table.TableName + "\" нет ключевого поля \"" + field +
                            "\"");
}

// The last written of the rows that share a key stays: by our row number, or
// where another program made the table without it, by the row's place.
void TPgStore::RebuildKeyIndex(TKey tableKey) {
    Write([&] {
        const TSemTableRecord& table = TableRecord(tableKey);
        RequireKeyFields(table);
        const std::string quoted = Db().Quote(table.TableName);
        const std::string key = table.OneToOne ? "\"ID\"" : "\"ID\", \"SIMID\"";
        const bool numbered =
            Db().Query("SELECT 1 FROM pg_catalog.pg_attribute WHERE attrelid = to_regclass($1)"
                       " AND attname = $2 AND NOT attisdropped",
                       TPgParams().Text(quoted).Text(kPgRowColumn))
                .Rows() > 0;
        const std::string order = numbered ? Db().Quote(kPgRowColumn) : "ctid";
        std::string same = "a.\"ID\" = b.\"ID\"";
        if (!table.OneToOne) same += " AND a.\"SIMID\" = b.\"SIMID\"";
        // Example: two rows with ID O1 and row numbers 3 and 7 lose 3. ctid orders rows by their
        // physical place when the table has no row column. The unique index is then made again
        // over the deduplicated rows.
        Db().Execute("DELETE FROM " + quoted + " a USING " + quoted + " b WHERE " + same +
                     " AND a." + order + " < b." + order);
        const std::string index = Db().Quote(table.TableName + "$primary");
        Db().Execute("DROP INDEX IF EXISTS " + index);
        Db().Execute("CREATE UNIQUE INDEX " + index + " ON " + quoted + " (" + key + ")");
    });
}

// One row of an object: its named columns updated in place, or a new row.
void TPgStore::WriteRow(const TSemTableRecord& table, const std::string& id,
                        const std::vector<std::string>& names, const std::vector<TSqlValue>& row,
                        bool update) {
    const std::string quoted = Db().Quote(table.TableName);
    TPgParams params;
    // $1 is the id, so names[i] binds $(i + 2).
    params.Text(id);
    for (const TSqlValue& value : row)
        params.Value(value);
    if (update) {
        std::string set = "\"ID\" = $1";
        for (std::size_t i = 0; i < names.size(); ++i)
            set += ", " + Db().Quote(names[i]) + " = $" + std::to_string(i + 2);
        // Updates every row with this ID, and inserts only when there was none.
        if (Db().Query("UPDATE " + quoted + " SET " + set + " WHERE \"ID\" = $1", params)
                .Affected() > 0)
            return;
    }
    std::string columns = "\"ID\"", places = "$1";
    for (std::size_t i = 0; i < names.size(); ++i) {
        columns += ", " + Db().Quote(names[i]);
        places += ", $" + std::to_string(i + 2);
    }
    const bool givesSimId = std::find(names.begin(), names.end(), "SIMID") != names.end();
    // A one-to-many row without its own SIMID gets a fresh one at the next number.
    if (!table.OneToOne && !givesSimId) {
        columns += ", \"SIMID\"";
        places += ", $" + std::to_string(names.size() + 2);
        params.Text(NewUniqueId());
    }
    Db().Query("INSERT INTO " + quoted + " (" + columns + ") VALUES (" + places + ")", params);
}

// The first rows of an object that waits to go by COPY go with it: it has
// none yet, so whatever the call asks comes to adding them.
bool TPgStore::GatherRows(TKey tableKey, TKey object, const std::vector<std::string>& columns,
                          const std::vector<std::vector<TSqlValue>>& rows) {
    // Read first: a description not yet read sends what was gathered.
    const TSemTableRecord& table = TableRecord(tableKey);
    // False sends the call down the statement path, whose Db() first sends the gathered object.
    // That happens when the object is not gathered, when its rows for this table already are, when
    // the table is of another layer, or when a row is of the wrong size or holds a value that does
    // not fit.
    if (!FBulk.HasObject(object) || FBulk.HasRows(tableKey, object)) return false;
    if (FBulk.ObjectLayer(object) != table.LayerKey) return false;
    std::vector<std::string> names;
    std::vector<TFieldDef> fields;
    for (const std::string& column : columns) {
        names.push_back(SemFieldName(table, column));
        const auto field = std::find_if(table.Fields.begin(), table.Fields.end(),
                                        [&](const auto& f) { return f.Def.Name == names.back(); });
        // A column with no declared field of that name is checked as text.
        fields.push_back(field == table.Fields.end() ? TFieldDef{"SIMID", "TEXT", kdtString, 0, 0}
                                                     : field->Def);
    }
    const bool addsSimId =
        !table.OneToOne && std::find(names.begin(), names.end(), "SIMID") == names.end();
    std::vector<std::vector<TSqlValue>> gathered;
    for (const std::vector<TSqlValue>& row : rows) {
        // Rows are collected in a local list first, so returning here adds nothing to FBulk.
        if (row.size() != columns.size() || !TPgBulkWriter::Fits(row, fields)) return false;
        gathered.push_back(row);
        if (addsSimId) gathered.back().emplace_back(NewUniqueId());
    }
    if (addsSimId) names.emplace_back("SIMID");
    std::vector<std::string> quoted;
    for (const std::string& name : names)
        quoted.push_back(FDb.Quote(name));
    FBulk.AddRows(tableKey, FDb.Quote(table.TableName), object, quoted, gathered);
    return true;
}

void TPgStore::SetObjectRows(TKey tableKey, TKey object, const std::vector<std::string>& columns,
                             const std::vector<std::vector<TSqlValue>>& rows, bool replace) {
    // With replace, the object's rows are deleted and inserted again; otherwise a one-to-one table
    // updates by ID first, and a one-to-many table only inserts.
    if (GatherRows(tableKey, object, columns, rows)) return;
    Write([&] {
        const TSemTableRecord& table = TableRecord(tableKey);
        if (ObjectLayer(object) != table.LayerKey)
            throw Exception("таблица \"" + table.UserName + "\" не относится к слою объекта");
        std::vector<std::string> names;
        for (const std::string& column : columns)
            names.push_back(SemFieldName(table, column));
        for (const std::vector<TSqlValue>& row : rows)
            if (row.size() != columns.size())
                throw Exception("в строке " + std::to_string(row.size()) + " значений на " +
                                std::to_string(columns.size()) + " полей");
        const std::string id = FormatId(TIdKind::ikObject, object);
        if (replace)
            Db().Query("DELETE FROM " + Db().Quote(table.TableName) + " WHERE \"ID\" = $1",
                       TPgParams().Text(id));
        for (const std::vector<TSqlValue>& row : rows)
            WriteRow(table, id, names, row, table.OneToOne && !replace);
    });
}

TSemRows TPgStore::ObjectRows(TKey tableKey, TKey object) {
    const TSemTableRecord& table = TableRecord(tableKey);
    TSemRows result;
    std::string sql = "SELECT ";
    for (const TSemFieldRecord& field : table.Fields) {
        result.Columns.push_back(field.Def.Name);
        sql += Db().Quote(field.Def.Name) + ", ";
    }
    // The constant 1 ends the select list after the trailing comma, which also keeps the SQL valid
    // for a table with no fields.
    sql += "1 FROM " + Db().Quote(table.TableName) + " WHERE \"ID\" = $1 ORDER BY " +
           Db().Quote(kPgRowColumn);
    const TPgResult r = Db().Query(sql, TPgParams().Text(FormatId(TIdKind::ikObject, object)));
    for (int i = 0; i < r.Rows(); ++i) {
        std::vector<TSqlValue>& row = result.Rows.emplace_back();
        for (int c = 0; c < static_cast<int>(table.Fields.size()); ++c)
            row.push_back(r.Value(i, c));
    }
    return result;
}

// A column the semantic description declares shows its declared type (the
// server keeps "CHAR(40)" as text), as in a file.
std::vector<TGisStore::TSqlColumn> TPgStore::SqlTableColumns(std::string_view table) {
    // A declared type is preferred over the server's format_type. attnum > 0 leaves out the system
    // columns, and the row column is hidden.
    const TPgResult r = Db().Query(
        "SELECT a.attname::text, coalesce((SELECT f.type_text FROM terrim_sem_fields f"
        " JOIN terrim_sem_tables t ON t.sem_table = f.sem_table"
        " WHERE t.table_name = $2 AND f.name = a.attname LIMIT 1),"
        " format_type(a.atttypid, a.atttypmod))"
        " FROM pg_catalog.pg_attribute a WHERE a.attrelid = to_regclass($1) AND a.attnum > 0"
        " AND NOT a.attisdropped AND a.attname <> $3 ORDER BY a.attnum",
        TPgParams().Text(Db().Quote(table)).Text(table).Text(kPgRowColumn));
    std::vector<TSqlColumn> columns;
    for (int i = 0; i < r.Rows(); ++i)
        columns.push_back({r.Text(i, 0), r.Text(i, 1)});
    return columns;
}

// One row per key column of each index, in the index's order; an
// expression's column has no name.
std::vector<TGisStore::TSqlIndex> TPgStore::SqlTableIndexes(std::string_view table) {
    // An index is unique here only without a predicate; indnkeyatts leaves out INCLUDE columns; an
    // expression's column reads as ''.
    const TPgResult r = Db().Query(
        "SELECT i.relname::text, x.indisunique AND x.indpred IS NULL,"
        " coalesce(a.attname::text, '') FROM pg_catalog.pg_index x"
        " JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid"
        " CROSS JOIN LATERAL unnest(x.indkey::int2[]) WITH ORDINALITY AS k(attnum, n)"
        " LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum"
        " WHERE x.indrelid = to_regclass($1) AND k.n <= x.indnkeyatts"
        " ORDER BY x.indexrelid, k.n",
        TPgParams().Text(Db().Quote(table)));
    std::vector<TSqlIndex> indexes;
    for (int i = 0; i < r.Rows(); ++i) {
        // Rows come grouped by index, so a change of name starts the next one.
        if (indexes.empty() || indexes.back().Name != r.Text(i, 0))
            indexes.push_back({r.Text(i, 0), {}, r.Bool(i, 1)});
        indexes.back().Columns.push_back(r.Text(i, 2));
    }
    // An index over the row column, such as its primary key, is hidden, just as the row column
    // itself is hidden from SqlTableColumns.
    std::erase_if(indexes, [](const TSqlIndex& index) {
        return std::ranges::find(index.Columns, kPgRowColumn) != index.Columns.end();
    });
    return indexes;
}

void TPgStore::InsertSqlRow(std::string_view table, const std::vector<std::string>& columns,
                            const std::vector<TSqlValue>& values) {
    if (columns.size() != values.size()) throw Exception("значений не столько, сколько полей");
    TPgParams params;
    std::string names, places;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Example: columns a and b give "INSERT INTO t (a, b) VALUES ($1, $2)".
        names += (i ? ", " : "") + Db().Quote(columns[i]);
        places += (i ? ", $" : "$") + std::to_string(i + 1);
        params.Value(values[i]);
    }
    const std::string sql =
        "INSERT INTO " + Db().Quote(table) + " (" + names + ") VALUES (" + places + ")";
    Write([&] { Db().Query(sql, params); }, TWriteKind::wkOneStatement);
}

// ---- Add-on data, preferences, ids ------------------------------------------

std::optional<std::vector<std::uint8_t>> TPgStore::AddonData(std::string_view name) {
    const TPgResult r =
        Db().Query("SELECT data FROM terrim_addon_data WHERE name = $1", TPgParams().Text(name));
    if (r.Rows() == 0) return std::nullopt;
    return r.Bytes(0, 0);
}

void TPgStore::SetAddonData(std::string_view name, const std::vector<std::uint8_t>& bytes) {
    Write([&] {
        // Writing the same name again replaces its data.
        Db().Query("INSERT INTO terrim_addon_data (name, data) VALUES ($1, $2)"
                   " ON CONFLICT (name) DO UPDATE SET data = excluded.data",
                   TPgParams().Text(name).Bytes(bytes));
    });
}

std::optional<std::string> TPgStore::Preference(int scope, std::string_view key) {
    const TPgResult r = Db().Query("SELECT value FROM terrim_preferences WHERE scope = $1"
                                   " AND key = $2",
                                   TPgParams().Int(scope).Text(key));
    if (r.Rows() == 0) return std::nullopt;
    return r.Text(0, 0);
}

void TPgStore::SetPreference(int scope, std::string_view key, std::string_view value) {
    Write([&] {
        Db().Query("INSERT INTO terrim_preferences (scope, key, value) VALUES ($1, $2, $3)"
                   " ON CONFLICT (scope, key) DO UPDATE SET value = excluded.value",
                   TPgParams().Int(scope).Text(key).Text(value));
    });
}

std::string TPgStore::NewUniqueId() {
    if (FUniqueIds.empty()) {
        // Drawn through FDb so gathered data is not sent. These ids are kept across transactions,
        // unlike object keys; 42 gives "U42".
        const TPgResult r =
            FDb.Query("SELECT nextval('terrim_unique_ids') FROM generate_series(1, $1) ORDER BY 1",
                      TPgParams().Int(kKeysAhead));
        for (int i = 0; i < r.Rows(); ++i)
            FUniqueIds.push_back(r.Int(i, 0));
    }
    const std::int64_t id = FUniqueIds.front();
    FUniqueIds.pop_front();
    return "U" + std::to_string(id);
}

std::vector<std::string> TPgStore::IdSpaces() {
    const TPgResult r = Db().Query("SELECT value FROM terrim_meta WHERE key = 'id_space'");
    if (r.Rows() == 0)
        throw EStoreError(Describe(FLocation.string()) + " is damaged: it has no id space");
    // A database has a single id space, taken from terrim_meta.
    return {r.Text(0, 0)};
}

TGlobalId TPgStore::GlobalId(std::string_view localId) {
    // The local id must parse as an id. The space is read before the write begins.
    if (!IdKind(localId)) throw Exception("\"" + std::string(localId) + "\" не идентификатор");
    const std::string space = IdSpaces().front();
    return Write([&] {
        // A conflict leaves the existing row, so the same local id always gets the same number.
        Db().Query("INSERT INTO terrim_global_ids (local_id) VALUES ($1) ON CONFLICT DO NOTHING",
                   TPgParams().Text(localId));
        return TGlobalId{space, Db().Query("SELECT number FROM terrim_global_ids"
                                           " WHERE local_id = $1",
                                           TPgParams().Text(localId))
                                    .Int(0, 0)};
    });
}

std::optional<std::string> TPgStore::LocalId(const TGlobalId& global) {
    // A global id of another space has no local id here.
    if (!SameText(global.Space, IdSpaces().front())) return std::nullopt;
    const TPgResult r = Db().Query("SELECT local_id FROM terrim_global_ids WHERE number = $1",
                                   TPgParams().Int(global.Number));
    if (r.Rows() == 0) return std::nullopt;
    return r.Text(0, 0);
}

// ---- Checking ---------------------------------------------------------------

void TPgStore::CheckObject(TKey object, std::vector<std::string>& problems) {
    const std::string name = "object " + FormatId(TIdKind::ikObject, object) + ": ";
    try {
        const TStoredShapes shapes = ObjectShapes(object);
        CheckShapes(shapes);
        TPgParams params;
        params.Int(object).OptionalText(PostGisText(shapes));
        Bounds(params, ShapesBounds(shapes));
        // IS NOT DISTINCT FROM counts null against null as equal, so an object without a point
        // passes when its geometry is null too.
        const TPgResult r = Db().Query("SELECT geom IS NOT DISTINCT FROM ST_GeomFromText($2),"
                                       " (x1, y1, x2, y2) IS NOT DISTINCT FROM ($3, $4, $5, $6)"
                                       " FROM terrim_objects WHERE object = $1",
                                       params);
        if (!r.Bool(0, 0)) problems.push_back(name + "its geometry differs from its shapes");
        if (!r.Bool(0, 1)) problems.push_back(name + "its bounds differ from its shapes");
    } catch (const Exception& e) {
        // Bad shapes, a missing style or a missing object become a problem line, and the check
        // goes on to the next object.
        problems.push_back(name + e.what());
    }
}

std::vector<std::string> TPgStore::CheckIntegrity() {
    std::vector<std::string> problems;
    // Objects are checked first, then objects whose layer is gone, the geometry index, each
    // layer's view, and each semantic table's SQL table.
    for (const TKey object : KeysOf("SELECT object FROM terrim_objects ORDER BY object"))
        CheckObject(object, problems);
    for (const TKey object :
         KeysOf("SELECT object FROM terrim_objects o WHERE NOT EXISTS (SELECT 1 FROM"
                " terrim_layers l WHERE l.layer = o.layer) ORDER BY object"))
        problems.push_back("object " + FormatId(TIdKind::ikObject, object) +
                           ": its layer is missing");
    if (!SqlTableExists(kPgGeometryIndex))
        problems.push_back(std::string("the spatial index ") + kPgGeometryIndex + " is missing");
    for (const TKey layer : KeysOf("SELECT layer FROM terrim_layers ORDER BY layer"))
        if (!SqlTableExists(PgLayerView(layer)))
            problems.push_back("layer " + FormatId(TIdKind::ikLayer, layer) + ": its view " +
                               PgLayerView(layer) + " for other programs is missing");
    for (const TKey table : AllTables()) {
        const TSemTableRecord record = Table(table);
        if (!SqlTableExists(record.TableName))
            problems.push_back("semantic table " + FormatId(TIdKind::ikTable, table) + " (" +
                               record.UserName + "): its SQL table " + record.TableName +
                               " is missing");
    }
    return problems;
}
