#include "Host/Store/StoreSchema.h"

#include "Platform/Com.h"

namespace {

// "TRM1" in the SQLite header tells our files from other SQLite files.
constexpr std::int32_t kApplicationId = 0x54524D31;

// AUTOINCREMENT keeps SQLite from reusing a deleted row's key, so a text id never comes to name a
// different row. A layer's bounds table is not in this list; CheckStoreSchema asks for one per row
// of terrim_layers.
constexpr const char* kSchema[] = {
    "CREATE TABLE terrim_meta (key TEXT PRIMARY KEY, value) WITHOUT ROWID",
    "CREATE TABLE terrim_areas (area INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
    " x1 REAL NOT NULL, y1 REAL NOT NULL, x2 REAL NOT NULL, y2 REAL NOT NULL,"
    " north_angle REAL NOT NULL)",
    "CREATE TABLE terrim_maps (map INTEGER PRIMARY KEY AUTOINCREMENT,"
    " area INTEGER NOT NULL REFERENCES terrim_areas, name TEXT NOT NULL,"
    " map_type INTEGER NOT NULL, visible_min REAL NOT NULL, visible_max REAL NOT NULL,"
    " position INTEGER NOT NULL)",
    "CREATE INDEX terrim_maps_area ON terrim_maps (area, position)",
    "CREATE TABLE terrim_layers (layer INTEGER PRIMARY KEY AUTOINCREMENT,"
    " map INTEGER NOT NULL REFERENCES terrim_maps, name TEXT NOT NULL,"
    " visible_min REAL NOT NULL, visible_max REAL NOT NULL, position INTEGER NOT NULL)",
    "CREATE INDEX terrim_layers_map ON terrim_layers (map, position)",
    "CREATE TABLE terrim_styles (style INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
    " flags INTEGER NOT NULL, creation_flags INTEGER NOT NULL,"
    " begin_creation_type INTEGER NOT NULL, begin_ortho INTEGER NOT NULL,"
    " end_creation_type INTEGER NOT NULL, end_ortho INTEGER NOT NULL,"
    " min_points INTEGER NOT NULL, max_points INTEGER NOT NULL, reserved INTEGER NOT NULL)",
    "CREATE TABLE terrim_style_layers (style INTEGER NOT NULL REFERENCES terrim_styles,"
    " layer INTEGER NOT NULL REFERENCES terrim_layers, position INTEGER NOT NULL,"
    " PRIMARY KEY (style, layer)) WITHOUT ROWID",
    "CREATE INDEX terrim_style_layers_layer ON terrim_style_layers (layer, position)",
    "CREATE TABLE terrim_painters (style INTEGER NOT NULL REFERENCES terrim_styles,"
    " position INTEGER NOT NULL, record BLOB NOT NULL, PRIMARY KEY (style, position))"
    " WITHOUT ROWID",
    "CREATE TABLE terrim_projects (project INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL, area INTEGER NOT NULL REFERENCES terrim_areas,"
    " active_map INTEGER, active_layer INTEGER)",
    "CREATE TABLE terrim_project_maps (project INTEGER NOT NULL REFERENCES terrim_projects,"
    " map INTEGER NOT NULL REFERENCES terrim_maps, position INTEGER NOT NULL,"
    " PRIMARY KEY (project, map)) WITHOUT ROWID",
    "CREATE TABLE terrim_objects (object INTEGER PRIMARY KEY AUTOINCREMENT,"
    " layer INTEGER NOT NULL REFERENCES terrim_layers, shapes BLOB NOT NULL)",
    "CREATE INDEX terrim_objects_layer ON terrim_objects (layer)",
    "CREATE TABLE terrim_sem_tables (sem_table INTEGER PRIMARY KEY AUTOINCREMENT,"
    " layer INTEGER NOT NULL REFERENCES terrim_layers, user_name TEXT NOT NULL,"
    " table_name TEXT NOT NULL, one_to_one INTEGER NOT NULL, position INTEGER NOT NULL)",
    "CREATE TABLE terrim_sem_fields (sem_table INTEGER NOT NULL"
    " REFERENCES terrim_sem_tables ON DELETE CASCADE, position INTEGER NOT NULL,"
    " name TEXT NOT NULL, type_text TEXT NOT NULL, data_type INTEGER NOT NULL,"
    " size INTEGER NOT NULL, precision INTEGER NOT NULL, caption TEXT NOT NULL,"
    " PRIMARY KEY (sem_table, position)) WITHOUT ROWID",
    "CREATE TABLE terrim_addon_data (name TEXT PRIMARY KEY, data BLOB NOT NULL) WITHOUT ROWID",
    "CREATE TABLE terrim_preferences (scope INTEGER NOT NULL, key TEXT NOT NULL,"
    " value TEXT NOT NULL, PRIMARY KEY (scope, key)) WITHOUT ROWID",
    "CREATE TABLE terrim_global_ids (number INTEGER PRIMARY KEY AUTOINCREMENT,"
    " local_id TEXT NOT NULL UNIQUE)",
};

// The 15 tables that kSchema creates, without its indexes; CheckStoreSchema requires just these
// names, so a table added to kSchema but not here is never checked.
constexpr std::string_view kOurTables[] = {
    "terrim_meta",         "terrim_areas",        "terrim_maps",       "terrim_layers",
    "terrim_styles",       "terrim_style_layers", "terrim_painters",   "terrim_projects",
    "terrim_project_maps", "terrim_objects",      "terrim_sem_tables", "terrim_sem_fields",
    "terrim_addon_data",   "terrim_preferences",  "terrim_global_ids",
};

std::int64_t PragmaInt(TSqlDatabase& db, const char* pragma) {
    const std::optional<TSqlValue> value = db.QueryValue(std::string("PRAGMA ") + pragma);
    return value && std::holds_alternative<std::int64_t>(*value) ? std::get<std::int64_t>(*value)
                                                                 : 0;
}

} // namespace

std::string BoundsTable(TKey layer) {
    // Layer 12 gives "terrim_bounds_12"; the reserved prefix keeps it from being taken for a
    // semantic table.
    return "terrim_bounds_" + std::to_string(layer);
}

std::string DescribeStore(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

void CreateStoreSchema(TSqlDatabase& db) {
    db.Execute("BEGIN");
    db.Execute("PRAGMA application_id = " + std::to_string(kApplicationId));
    db.Execute("PRAGMA user_version = " + std::to_string(kStoreSchemaVersion));
    for (const char* statement : kSchema)
        db.Execute(statement);
    // ?1 is the key and ?2 the value; the one prepared statement is run once for each of the two
    // rows.
    TSqlStatement meta = db.Prepare("INSERT INTO terrim_meta VALUES (?1, ?2)");
    meta.Bind(1, std::string_view("id_space")).Bind(2, GUIDToString(CreateGUID())).Run();
    meta.Bind(1, std::string_view("unique_id")).Bind(2, std::int64_t{0}).Run();
    db.Execute("INSERT INTO terrim_areas (name, x1, y1, x2, y2, north_angle)"
               " VALUES ('Территория', 0, 0, 0, 0, 0)");
    // The area inserted just before is the first row of an empty AUTOINCREMENT table, so its key
    // is 1.
    db.Execute("INSERT INTO terrim_projects (name, area) VALUES ('Проект', 1)");
    db.Execute("COMMIT");
}

void CheckStoreSchema(TSqlDatabase& db) {
    const std::string where = DescribeStore(db.Path());
    // Tested first, so another program's SQLite file is reported as not ours, not as damaged.
    if (PragmaInt(db, "application_id") != kApplicationId)
        throw EStoreError(where + " is not a GIS database of this program",
                          TStoreProblem::spNotOurs);
    const std::int64_t version = PragmaInt(db, "user_version");
    // Only a newer schema is refused: with kStoreSchemaVersion 1, a file of version 2 raises
    // spNewer, while version 1 passes.
    if (version > kStoreSchemaVersion)
        throw EStoreError(where + " was written by a newer version (schema " +
                          std::to_string(version) + "; this program reads up to " +
                          std::to_string(kStoreSchemaVersion) + ")",
                          TStoreProblem::spNewer);
    for (std::string_view table : kOurTables)
        if (!db.TableExists(table))
            throw EStoreError(where + " is damaged: table " + std::string(table) + " is missing",
                             TStoreProblem::spDamaged);
    // Each layer row needs its own bounds table; the message names the layer by its text id, such
    // as "L12".
    TSqlStatement layers = db.Prepare("SELECT layer FROM terrim_layers");
    while (layers.Step())
        if (!db.TableExists(BoundsTable(layers.Int(0))))
            throw EStoreError(where + " is damaged: the spatial index of layer " +
                                  FormatId(TIdKind::ikLayer, layers.Int(0)) + " is missing",
                              TStoreProblem::spDamaged);
}

std::vector<std::string> SqliteProblems(TSqlDatabase& db) {
    std::vector<std::string> problems;
    TSqlStatement integrity = db.Prepare("PRAGMA integrity_check");
    // integrity_check returns a single "ok" row when it finds nothing, otherwise one row per
    // problem.
    while (integrity.Step())
        if (integrity.Text(0) != "ok") problems.push_back("SQLite: " + integrity.Text(0));
    TSqlStatement keys = db.Prepare("PRAGMA foreign_key_check");
    // Column 0 is the referring table, 1 the rowid of the referring row, 2 the table whose row is
    // missing.
    while (keys.Step())
        problems.push_back("row " + std::to_string(keys.Int(1)) + " of " + keys.Text(0) +
                           " refers to a missing row of " + keys.Text(2));
    return problems;
}
