/*
 * Builds the GeoPackage file inside one SQLite transaction, which the constructor opens after
 * writing the core gpkg_ tables. BeginLayer first closes the previous layer through EndLayer. It
 * then creates the feature table, its rows in gpkg_contents, gpkg_geometry_columns and
 * gpkg_extensions, and its R*Tree table, and keeps two prepared inserts in FLayer. AddFeature
 * binds each feature into those inserts and widens the layer's extent, and EndLayer writes that
 * extent and the curve-type extension rows. Finish creates the index triggers for every feature
 * table, commits, closes the database and renames the temporary file onto the final path; the
 * destructor removes the temporary file when Finish has not succeeded.
 */
#include "Host/Export/GeoPackageWriter.h"

#include "Platform/Quoting.h"
#include "Platform/TemporaryFiles.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace {

// "GPKG" and 1.2.0, as GeoPackage 1.2 readers check them.
constexpr std::int64_t kApplicationId = 0x47504B47;
constexpr std::int64_t kUserVersion = 10200;
// The plane coordinates of the map have no known reference system.
constexpr std::int32_t kUndefinedCartesianSrs = -1;

// Every feature table gets this one geometry column; the index table's name, the triggers and the
// extension rows are all derived from it.
constexpr std::string_view kGeometryColumn = "geom";
constexpr std::string_view kRTreeDefinition = "http://www.geopackage.org/spec120/#extension_rtree";
constexpr std::string_view kGeometryTypesDefinition =
    "http://www.geopackage.org/spec120/#extension_geometry_types";
// Only these types get a gpkg_geom_ extension row in EndLayer, and only for a layer whose encoded
// features used them.
constexpr std::array kCurveTypes = {TWkbType::wtCircularString, TWkbType::wtCompoundCurve,
                                    TWkbType::wtCurvePolygon, TWkbType::wtMultiCurve,
                                    TWkbType::wtMultiSurface};

// Run once by the constructor inside its transaction; of the reference-system rows inserted here,
// the feature tables written by this file refer only to srs_id -1.
constexpr std::string_view kCoreTables = R"(
CREATE TABLE gpkg_spatial_ref_sys (
  srs_name TEXT NOT NULL,
  srs_id INTEGER NOT NULL PRIMARY KEY,
  organization TEXT NOT NULL,
  organization_coordsys_id INTEGER NOT NULL,
  definition TEXT NOT NULL,
  description TEXT);
CREATE TABLE gpkg_contents (
  table_name TEXT NOT NULL PRIMARY KEY,
  data_type TEXT NOT NULL,
  identifier TEXT UNIQUE,
  description TEXT DEFAULT '',
  last_change DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  min_x DOUBLE,
  min_y DOUBLE,
  max_x DOUBLE,
  max_y DOUBLE,
  srs_id INTEGER,
  CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id));
CREATE TABLE gpkg_geometry_columns (
  table_name TEXT NOT NULL,
  column_name TEXT NOT NULL,
  geometry_type_name TEXT NOT NULL,
  srs_id INTEGER NOT NULL,
  z TINYINT NOT NULL,
  m TINYINT NOT NULL,
  CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name),
  CONSTRAINT uk_gc_table_name UNIQUE (table_name),
  CONSTRAINT fk_gc_tn FOREIGN KEY (table_name) REFERENCES gpkg_contents(table_name),
  CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id));
CREATE TABLE gpkg_extensions (
  table_name TEXT,
  column_name TEXT,
  extension_name TEXT NOT NULL,
  definition TEXT NOT NULL,
  scope TEXT NOT NULL,
  CONSTRAINT ge_tce UNIQUE (table_name, column_name, extension_name));
INSERT INTO gpkg_spatial_ref_sys VALUES
  ('Undefined cartesian SRS', -1, 'NONE', -1, 'undefined',
   'undefined cartesian coordinate reference system'),
  ('Undefined geographic SRS', 0, 'NONE', 0, 'undefined',
   'undefined geographic coordinate reference system'),
  ('WGS 84 geodetic', 4326, 'EPSG', 4326,
   'GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563,AUTHORITY["EPSG","7030"]],AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AXIS["Latitude",NORTH],AXIS["Longitude",EAST],AUTHORITY["EPSG","4326"]]',
   'longitude/latitude coordinates in decimal degrees on the WGS 84 spheroid');
)";

// The index triggers of GeoPackage 1.2, with <t> the table, <c> the geometry
// column, <i> the key, <r> the index table and <n>_insert ... the triggers'
// names, all quoted.
constexpr std::string_view kIndexTriggers = R"(
CREATE TRIGGER <n>_insert AFTER INSERT ON <t>
  WHEN (new.<c> NOT NULL AND NOT ST_IsEmpty(NEW.<c>))
BEGIN
  INSERT OR REPLACE INTO <r> VALUES (NEW.<i>,
    ST_MinX(NEW.<c>), ST_MaxX(NEW.<c>), ST_MinY(NEW.<c>), ST_MaxY(NEW.<c>));
END;
CREATE TRIGGER <n>_update1 AFTER UPDATE OF <c> ON <t>
  WHEN OLD.<i> = NEW.<i> AND (NEW.<c> NOTNULL AND NOT ST_IsEmpty(NEW.<c>))
BEGIN
  INSERT OR REPLACE INTO <r> VALUES (NEW.<i>,
    ST_MinX(NEW.<c>), ST_MaxX(NEW.<c>), ST_MinY(NEW.<c>), ST_MaxY(NEW.<c>));
END;
CREATE TRIGGER <n>_update2 AFTER UPDATE OF <c> ON <t>
  WHEN OLD.<i> = NEW.<i> AND (NEW.<c> ISNULL OR ST_IsEmpty(NEW.<c>))
BEGIN
  DELETE FROM <r> WHERE id = OLD.<i>;
END;
CREATE TRIGGER <n>_update3 AFTER UPDATE ON <t>
  WHEN OLD.<i> != NEW.<i> AND (NEW.<c> NOTNULL AND NOT ST_IsEmpty(NEW.<c>))
BEGIN
  DELETE FROM <r> WHERE id = OLD.<i>;
  INSERT OR REPLACE INTO <r> VALUES (NEW.<i>,
    ST_MinX(NEW.<c>), ST_MaxX(NEW.<c>), ST_MinY(NEW.<c>), ST_MaxY(NEW.<c>));
END;
CREATE TRIGGER <n>_update4 AFTER UPDATE ON <t>
  WHEN OLD.<i> != NEW.<i> AND (NEW.<c> ISNULL OR ST_IsEmpty(NEW.<c>))
BEGIN
  DELETE FROM <r> WHERE id IN (OLD.<i>, NEW.<i>);
END;
CREATE TRIGGER <n>_delete AFTER DELETE ON <t>
  WHEN old.<c> NOT NULL
BEGIN
  DELETE FROM <r> WHERE id = OLD.<i>;
END;
)";

// SQLite compares names with ASCII letters folded and nothing else.
std::string FoldCase(std::string_view name) {
    // Bytes outside 'A'..'Z' pass unchanged, so the bytes of a multibyte UTF-8 name keep their
    // case and only ASCII letters are folded.
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return folded;
}

// Returns the name unquoted: table "Roads" gives rtree_Roads_geom. Callers quote it before it
// reaches SQL, and CreateIndexTriggers appends the trigger suffixes to it.
std::string IndexTable(const std::string& table) {
    return "rtree_" + table + "_" + std::string(kGeometryColumn);
}

// Maps the host's field types to GeoPackage column type names; the date kinds keep distinct names,
// while currency and BCD values are stored as DOUBLE.
std::string_view ColumnType(THostDataType type) {
    switch (type) {
    case kdtString:
    case kdtMemo:
    case kdtTime:
        return "TEXT";
    case kdtSmallInt:
        return "MEDIUMINT";
    case kdtInteger:
        return "INTEGER";
    case kdtFloat:
    case kdtCurrency:
    case kdtBcd:
        return "DOUBLE";
    case kdtDate:
        return "DATE";
    case kdtDateTime:
        return "DATETIME";
    case kdtBoolean:
        return "BOOLEAN";
    case kdtBytes:
    case kdtVarBytes:
    case kdtBlob:
    case kdtGraphic:
        return "BLOB";
    }
    // Reached for any value the switch does not list, so an unlisted type still yields a usable
    // TEXT column.
    return "TEXT";
}

// `name`, or `name`_2, _3, ... the first that `taken` does not hold.
template <class TTaken>
std::string Unique(const std::string& name, TTaken taken) {
    // The predicate is asked before each candidate, so a free name comes back unchanged; with "ID"
    // and "ID_2" taken the result is "ID_3". The loop ends only when the predicate answers false.
    std::string candidate = name;
    for (int n = 2; taken(candidate); ++n)
        candidate = name + "_" + std::to_string(n);
    return candidate;
}

// Keeps the given order with "; " between names: {"Road", "Bridge"} gives "Road; Bridge", and no
// styles give an empty string rather than NULL.
std::string JoinStyles(const std::vector<std::string>& styles) {
    std::string joined;
    for (const std::string& style : styles)
        joined += (joined.empty() ? "" : "; ") + style;
    return joined;
}

// The search resumes after the inserted text, so a replacement that itself contains `what` is not
// replaced again and the loop cannot run forever.
void ReplaceAll(std::string& text, std::string_view what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

TGeoPackageWriter::TGeoPackageWriter(std::filesystem::path path, bool curves)
    : FPath(std::move(path)), FCurves(curves) {
    // The database is created at the temporary path only; FPath is not touched until Finish
    // renames over it.
    FTemporaryPath = TemporaryBeside(FPath);
    FDb = std::make_unique<TSqlDatabase>(FTemporaryPath, true);
    // A file nobody reads yet, removed on failure: a rollback journal on disk
    // would only cost writes.
    FDb->Execute("PRAGMA journal_mode = MEMORY");
    // The spatial index takes each feature's box where it belongs in the
    // tree: with its pages at hand the inserts stay off the disk. 64 MiB
    // holds the tree of some two million features; beyond that the cache
    // stays at its cap and the memory with it.
    FDb->Execute("PRAGMA cache_size = -65536");
    FDb->Execute("PRAGMA application_id = " + std::to_string(kApplicationId));
    FDb->Execute("PRAGMA user_version = " + std::to_string(kUserVersion));
    // Everything from here to the COMMIT in Finish, the core tables included, belongs to this one
    // transaction.
    FDb->Execute("BEGIN");
    FDb->Execute(kCoreTables);
}

TGeoPackageWriter::~TGeoPackageWriter() {
    // After a successful Finish the file has already been renamed away and the database closed, so
    // there is nothing to remove.
    if (FFinished) return;
    // The layer's prepared statements are released before the database they were prepared on, and
    // the database is closed before its file is removed.
    FLayer.reset();
    FDb.reset();
    // The error_code overload of remove cannot throw out of the destructor; if removal fails, the
    // temporary file is simply left behind.
    std::error_code error;
    std::filesystem::remove(FTemporaryPath, error);
}

// An empty layer name becomes "layer". A name that starts with a reserved prefix in any ASCII
// case, such as "GPKG_roads", becomes "layer_GPKG_roads". Then _2, _3 ... are tried until
// TableExists answers false.
std::string TGeoPackageWriter::UniqueTableName(const std::string& layerName) {
    std::string name = layerName.empty() ? "layer" : layerName;
    const std::string folded = FoldCase(name);
    for (std::string_view reserved : {"gpkg_", "rtree_", "sqlite_"})
        if (folded.starts_with(reserved)) {
            name = "layer_" + name;
            break;
        }
    return Unique(name, [this](const std::string& n) { return FDb->TableExists(n); });
}

std::string TGeoPackageWriter::UniqueIdentifier(const std::string& layerName) {
    // identifier is UNIQUE in gpkg_contents, so a repeated layer name would make the contents
    // insert in BeginLayer fail. One statement is prepared and rebound for each candidate, and
    // Reset readies it for the next one.
    TSqlStatement query = FDb->Prepare("SELECT 1 FROM gpkg_contents WHERE identifier = ?1");
    return Unique(layerName, [&](const std::string& n) {
        query.Bind(1, std::string_view(n));
        const bool found = query.Step();
        query.Reset();
        return found;
    });
}

void TGeoPackageWriter::BeginLayer(const TFeatureLayer& layer) {
    // Closes the previous layer first, so its extent and curve extensions are written while FLayer
    // still describes it.
    EndLayer();
    const std::string table = UniqueTableName(layer.Name);

    // fid and geom are the writer's own columns, and names are compared folded: a layer column
    // "Id" moves the key column to "ID_2".
    std::set<std::string> taken{"fid", std::string(kGeometryColumn)};
    for (const TFeatureColumn& column : layer.Columns)
        taken.insert(FoldCase(column.Name));
    const auto isTaken = [&](const std::string& n) { return taken.contains(FoldCase(n)); };
    const std::string idColumn = Unique("ID", isTaken);
    // The chosen key name is reserved before the styles column is picked, so the two can never get
    // the same name.
    taken.insert(FoldCase(idColumn));
    const std::string stylesColumn = Unique("styles", isTaken);

    std::string columns = "fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, " +
                          std::string(kGeometryColumn) + " GEOMETRY, " + QuoteIdentifier(idColumn) +
                          " TEXT";
    std::string names = std::string(kGeometryColumn) + ", " + QuoteIdentifier(idColumn);
    // The parameter order is fixed: ?1 is the geometry, ?2 the ID, then one parameter per layer
    // column in order, and styles comes last. With two columns, styles is ?5. AddFeature binds in
    // exactly this order.
    std::string parameters = "?1, ?2";
    int parameter = 2;
    const auto add = [&](const std::string& name, std::string_view type) {
        columns += ", " + QuoteIdentifier(name) + " " + std::string(type);
        names += ", " + QuoteIdentifier(name);
        parameters += ", ?" + std::to_string(++parameter);
    };
    for (const TFeatureColumn& column : layer.Columns)
        add(column.Name, ColumnType(column.Type));
    add(stylesColumn, "TEXT");
    FDb->Execute("CREATE TABLE " + QuoteIdentifier(table) + " (" + columns + ")");

    TSqlStatement contents = FDb->Prepare(
        "INSERT INTO gpkg_contents (table_name, data_type, identifier, description, srs_id) "
        "VALUES (?1, 'features', ?2, ?3, ?4)");
    // The description is the layer's name as given, while the identifier is made unique among the
    // layers already written.
    contents.Bind(1, std::string_view(table))
        .Bind(2, std::string_view(UniqueIdentifier(layer.Name)))
        .Bind(3, std::string_view(layer.Name))
        .Bind(4, std::int64_t{kUndefinedCartesianSrs})
        .Run();
    TSqlStatement geometryColumn =
        FDb->Prepare("INSERT INTO gpkg_geometry_columns VALUES (?1, ?2, 'GEOMETRY', ?3, 0, 0)");
    geometryColumn.Bind(1, std::string_view(table))
        .Bind(2, kGeometryColumn)
        .Bind(3, std::int64_t{kUndefinedCartesianSrs})
        .Run();

    // AddFeature fills this R*Tree's rows directly; the triggers that would maintain it are only
    // created by Finish.
    const std::string index = QuoteIdentifier(IndexTable(table));
    FDb->Execute("CREATE VIRTUAL TABLE " + index + " USING rtree(id, minx, maxx, miny, maxy)");
    TSqlStatement extension =
        FDb->Prepare("INSERT INTO gpkg_extensions VALUES (?1, ?2, 'gpkg_rtree_index', ?3, "
                     "'write-only')");
    extension.Bind(1, std::string_view(table))
        .Bind(2, kGeometryColumn)
        .Bind(3, kRTreeDefinition)
        .Run();

    // Columns keeps only the count, which is checked against each feature's values; Extent and
    // Types start empty and grow as features arrive.
    FLayer.emplace(
        TLayerTable{table,
                    layer.Columns.size(),
                    std::nullopt,
                    {},
                    FDb->Prepare("INSERT INTO " + QuoteIdentifier(table) + " (" + names +
                                 ") VALUES (" + parameters + ")"),
                    FDb->Prepare("INSERT INTO " + index + " VALUES (?1, ?2, ?3, ?4, ?5)")});
}

void TGeoPackageWriter::AddFeature(const TFeature& feature) {
    // Features are accepted only between a BeginLayer and the next Finish, since both EndLayer
    // paths clear FLayer.
    if (!FLayer) throw Exception("объект без слоя");
    TLayerTable& layer = *FLayer;
    if (feature.Values.size() != layer.Columns)
        throw Exception("у объекта " + feature.Id + " " + std::to_string(feature.Values.size()) +
                        " значений на " + std::to_string(layer.Columns) + " полей слоя");
    // A geometry with no bounds gets a NULL geom, records no types and gets no index row;
    // otherwise its encoded types are remembered for EndLayer's extension rows.
    const std::optional<TBounds> box = feature.Geometry.Bounds();
    if (box) {
        const TWkb wkb = EncodeWkb(feature.Geometry, FCurves);
        const std::vector<std::uint8_t> blob =
            GeoPackageGeometry(*box, kUndefinedCartesianSrs, wkb.Bytes);
        layer.Insert.BindBlob(1, blob.data(), blob.size());
        layer.Types.insert(wkb.Types.begin(), wkb.Types.end());
    } else {
        layer.Insert.BindNull(1);
    }
    layer.Insert.Bind(2, std::string_view(feature.Id));
    // The values take ?3 onward in column order, and styles then takes the next number, matching
    // the parameters built in BeginLayer.
    int parameter = 2;
    for (const TSqlValue& value : feature.Values)
        layer.Insert.BindValue(++parameter, value);
    layer.Insert.Bind(++parameter, std::string_view(JoinStyles(feature.Styles)));
    layer.Insert.Run();
    if (!box) return;
    // The R*Tree id is the fid just given to the row, the same key the triggers created in Finish
    // use. The box is bound as min x, max x, min y, max y, the order the rtree table declares.
    layer.InsertBox.Bind(1, FDb->LastInsertRowId())
        .Bind(2, box->X1)
        .Bind(3, box->X2)
        .Bind(4, box->Y1)
        .Bind(5, box->Y2)
        .Run();
    // Only features with bounds widen the layer's extent.
    layer.Extent = Union(layer.Extent, *box);
}

void TGeoPackageWriter::EndLayer() {
    if (!FLayer) return;
    const TLayerTable& layer = *FLayer;
    // If no feature of the layer had bounds, the extent columns of its contents row stay NULL.
    if (layer.Extent) {
        TSqlStatement extent = FDb->Prepare("UPDATE gpkg_contents SET min_x = ?2, min_y = ?3, "
                                            "max_x = ?4, max_y = ?5 WHERE table_name = ?1");
        extent.Bind(1, std::string_view(layer.Name))
            .Bind(2, layer.Extent->X1)
            .Bind(3, layer.Extent->Y1)
            .Bind(4, layer.Extent->X2)
            .Bind(5, layer.Extent->Y2)
            .Run();
    }
    TSqlStatement extension =
        FDb->Prepare("INSERT INTO gpkg_extensions VALUES (?1, ?2, ?3, ?4, 'read-write')");
    // Writes one row per curve type actually present, naming the extension gpkg_geom_ plus the
    // type's name; types not in kCurveTypes get no row.
    for (TWkbType type : kCurveTypes) {
        if (!layer.Types.contains(type)) continue;
        extension.Bind(1, std::string_view(layer.Name))
            .Bind(2, kGeometryColumn)
            .Bind(3, "gpkg_geom_" + std::string(WkbTypeName(type)))
            .Bind(4, kGeometryTypesDefinition)
            .Run();
    }
    // Clearing FLayer turns a second EndLayer into a no-op, which matters because both BeginLayer
    // and Finish call it.
    FLayer.reset();
}

void TGeoPackageWriter::CreateIndexTriggers(const std::string& table) {
    // The <n> placeholders are replaced together with their suffixes, giving trigger names such as
    // rtree_Roads_geom_insert; the key column is always fid, written bare as in CREATE TABLE.
    std::string sql(kIndexTriggers);
    for (std::string_view suffix :
         {"_insert", "_update1", "_update2", "_update3", "_update4", "_delete"})
        ReplaceAll(sql, "<n>" + std::string(suffix),
                   QuoteIdentifier(IndexTable(table) + std::string(suffix)));
    ReplaceAll(sql, "<t>", QuoteIdentifier(table));
    ReplaceAll(sql, "<c>", QuoteIdentifier(kGeometryColumn));
    ReplaceAll(sql, "<i>", "fid");
    ReplaceAll(sql, "<r>", QuoteIdentifier(IndexTable(table)));
    FDb->Execute(sql);
}

void TGeoPackageWriter::Finish() {
    // A second Finish is refused with an exception.
    if (FFinished) throw Exception("файл GeoPackage уже записан: " + FPath.string());
    EndLayer();
    // All table names are read into a vector before any trigger is created, so the SELECT is not
    // being stepped while the loop changes the schema.
    TSqlStatement tables = FDb->Prepare("SELECT table_name FROM gpkg_geometry_columns");
    std::vector<std::string> names;
    while (tables.Step())
        names.push_back(tables.Text(0));
    for (const std::string& table : names)
        CreateIndexTriggers(table);
    // The triggers are added last but inside the same transaction, so the inserts made earlier ran
    // without them.
    FDb->Execute("COMMIT");
    // The database is closed before the rename, so the file that takes the final path is complete.
    FDb.reset();
    std::error_code error;
    std::filesystem::rename(FTemporaryPath, FPath, error);
    if (error) throw EInOutError("не удалось записать " + FPath.string() + ": " + error.message());
    // Set only after the rename succeeds; if the rename fails, the destructor still removes the
    // temporary file.
    FFinished = true;
}
