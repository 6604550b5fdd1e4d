// What only the server database does: its private test server, PostGIS
// geometry, and its refusals. What it does as a file does is in GisStoreTest.

#include "Host/Store/PgStore.h"
#include "Host/Store/PgGeometry.h"
#include "Host/Store/tests/PgTestServer.h"

#include <gtest/gtest.h>

#include <numbers>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using T = TStoredCommandType;

TEST(PgTestServerTest, ServerProgramsRunUnprivilegedOnlyUnderRoot) {
    const std::vector<std::string> initdb{"/usr/lib/postgresql/15/bin/initdb", "-D", "/x"};
    struct TCase {
        uid_t Euid;
        std::vector<std::string> Expected;
    };
    const TCase cases[] = {
        {1000, initdb},
        {0,
         {"/usr/bin/setpriv", "--reuid=65534", "--regid=65533", "--clear-groups", "--",
          "/usr/lib/postgresql/15/bin/initdb", "-D", "/x"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ServerCommand(initdb, c.Euid, 65534, 65533), c.Expected) << c.Euid;
}

// As whichever user the tests run: root hands the cluster to "nobody".
TEST(PgTestServerTest, ThePrivateServerListensOnlyOnASocketInItsFolder) {
    TPgTestServer& server = TPgTestServer::Shared();
    EXPECT_EQ(::geteuid() == 0, server.ServerUid() != ::geteuid());
    EXPECT_NE(server.ServerUid(), 0u);
    struct stat folder {};
    ASSERT_EQ(::stat(server.Folder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, server.ServerUid());
    EXPECT_EQ(::access((server.Folder() + "/.s.PGSQL.5432").c_str(), F_OK), 0);
    TPgConnection db(server.Location("postgres"));
    EXPECT_EQ(db.Query("SELECT current_setting('listen_addresses')").Text(0, 0), "");
}

TStoredShapes Shape(std::vector<TStoredCommand> commands) {
    return {{1, std::move(commands)}};
}

struct TGeometryCase {
    const char* Name;
    TStoredShapes Shapes;
    std::optional<std::string> Text;
};

std::vector<TGeometryCase> GeometryCases() {
    return {
        {"nothing", Shape({}), std::nullopt},
        {"point", Shape({{T::scMoveTo, 1, 2, 0}}), "POINT (1 2)"},
        {"digits that read back", Shape({{T::scMoveTo, 0.1 + 0.2, -1e-300, 0}}),
         "POINT (0.30000000000000004 -1e-300)"},
        {"polyline",
         Shape({{T::scMoveTo, 0, 0, 0}, {T::scLineTo, 1, 0, 0}, {T::scLineTo, 1, 1, 0}}),
         "LINESTRING (0 0, 1 0, 1 1)"},
        {"square",
         Shape({{T::scMoveTo, 0, 0, 0},
                {T::scLineTo, 1, 0, 0},
                {T::scLineTo, 1, 1, 0},
                {T::scLineTo, 0, 1, 0},
                {T::scCloseByLine, 0, 0, 0}}),
         "POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))"},
        // Counter-clockwise from (-1, 0) to (1, 0): through (0, -1).
        {"half circle", Shape({{T::scMoveTo, -1, 0, 0}, {T::scArcTo, 1, 0, 1}}),
         "COMPOUNDCURVE (CIRCULARSTRING (-1 0, 0 -1, 1 0))"},
        {"line then arc",
         Shape({{T::scMoveTo, 0, 0, 0}, {T::scLineTo, 2, 0, 0}, {T::scArcTo, 2, 2, 1}}),
         "COMPOUNDCURVE ((0 0, 2 0), CIRCULARSTRING (2 0, 3 1, 2 2))"},
        {"circle",
         Shape({{T::scMoveTo, -1, 0, 0}, {T::scArcTo, 1, 0, 1}, {T::scCloseByArc, 0, 0, 1}}),
         "CURVEPOLYGON (COMPOUNDCURVE (CIRCULARSTRING (-1 0, 0 -1, 1 0, 0 1, -1 0)))"},
        {"closed too small for a ring",
         Shape({{T::scMoveTo, 0, 0, 0}, {T::scLineTo, 1, 0, 0}, {T::scCloseByLine, 0, 0, 0}}),
         "LINESTRING (0 0, 1 0, 0 0)"},
        {"two shapes",
         {{1, {{T::scMoveTo, 5, 5, 0}}}, {2, {{T::scMoveTo, 0, 0, 0}, {T::scLineTo, 1, 1, 0}}}},
         "GEOMETRYCOLLECTION (POINT (5 5), LINESTRING (0 0, 1 1))"},
        {"a line after a close starts at the part's start",
         Shape({{T::scMoveTo, 0, 0, 0},
                {T::scLineTo, 1, 0, 0},
                {T::scCloseByLine, 0, 0, 0},
                {T::scLineTo, 0, 1, 0}}),
         "GEOMETRYCOLLECTION (LINESTRING (0 0, 1 0, 0 0), LINESTRING (0 0, 0 1))"},
        {"a courtyard, with an island in it",
         Shape({{T::scMoveTo, 0, 0, 0},
                {T::scLineTo, 10, 0, 0},
                {T::scLineTo, 10, 10, 0},
                {T::scLineTo, 0, 10, 0},
                {T::scCloseByLine, 0, 0, 0},
                {T::scMoveTo, 2, 2, 0},
                {T::scLineTo, 8, 2, 0},
                {T::scLineTo, 8, 8, 0},
                {T::scLineTo, 2, 8, 0},
                {T::scCloseByLine, 0, 0, 0},
                {T::scMoveTo, 4, 4, 0},
                {T::scLineTo, 5, 4, 0},
                {T::scLineTo, 5, 5, 0},
                {T::scCloseByLine, 0, 0, 0}}),
         "GEOMETRYCOLLECTION (POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 8 2, 8 8, 2 8, 2 2)),"
         " POLYGON ((4 4, 5 4, 5 5, 4 4)))"},
        {"a round hole in a square",
         Shape({{T::scMoveTo, 0, 0, 0},
                {T::scLineTo, 10, 0, 0},
                {T::scLineTo, 10, 10, 0},
                {T::scLineTo, 0, 10, 0},
                {T::scCloseByLine, 0, 0, 0},
                {T::scMoveTo, 4, 5, 0},
                {T::scArcTo, 6, 5, 1},
                {T::scCloseByArc, 0, 0, 1}}),
         "CURVEPOLYGON ((0 0, 10 0, 10 10, 0 10, 0 0),"
         " COMPOUNDCURVE (CIRCULARSTRING (4 5, 5 4, 6 5, 5 6, 4 5)))"},
        {"a ring of another shape is no hole",
         {{1,
           {{T::scMoveTo, 0, 0, 0},
            {T::scLineTo, 10, 0, 0},
            {T::scLineTo, 10, 10, 0},
            {T::scCloseByLine, 0, 0, 0}}},
          {2,
           {{T::scMoveTo, 6, 1, 0},
            {T::scLineTo, 8, 1, 0},
            {T::scLineTo, 8, 3, 0},
            {T::scCloseByLine, 0, 0, 0}}}},
         "GEOMETRYCOLLECTION (POLYGON ((0 0, 10 0, 10 10, 0 0)), POLYGON ((6 1, 8 1, 8 3, 6 1)))"},
    };
}

TEST(PgGeometryTest, ShapesBecomePostGisTextWithArcsKept) {
    for (const TGeometryCase& c : GeometryCases())
        EXPECT_EQ(PostGisText(c.Shapes), c.Text) << c.Name;
}

// The binary form is the same geometry to the server, every double exact.
TEST(PgGeometryTest, TheBinaryFormIsTheSameGeometryAsTheText) {
    TPgConnection db(TPgTestServer::Shared().NewDatabase());
    for (const TGeometryCase& c : GeometryCases()) {
        const std::optional<std::string> wkb = PostGisHexWkb(c.Shapes);
        ASSERT_EQ(wkb.has_value(), c.Text.has_value()) << c.Name;
        if (!wkb) continue;
        const TPgResult r =
            db.Query("SELECT ST_AsEWKB($1::text::geometry) ="
                     " ST_AsEWKB(ST_GeomFromText($2)), ST_AsText($1::text::geometry),"
                     " ST_IsValid(ST_CurveToLine($1::text::geometry))",
                     TPgParams().Text(*wkb).Text(*c.Text));
        EXPECT_TRUE(r.Bool(0, 0)) << c.Name << ": " << r.Text(0, 1);
        EXPECT_TRUE(r.Bool(0, 2)) << c.Name << ": PostGIS finds it invalid";
    }
}

class PgStoreTest : public ::testing::Test {
protected:
    TPgTestServer& Server() { return TPgTestServer::Shared(); }
};

// PostGIS itself reads the arcs: a circle of radius 1 is a curve polygon
// whose box and area are the circle's, not those of its points.
TEST_F(PgStoreTest, OtherProgramsReadTheArcsAsCurves) {
    const std::string location = Server().NewDatabase();
    std::unique_ptr<TGisStore> store = TGisStore::Create(location);
    const TKey layer = store->AddLayer({store->AddMap({1, "Карта", 3, 0, 0}), "Круги", 0, 0});
    const TKey style = store->AddStyle(layer, {"Круг", 1, 0, 0, false, 0, false, 1, 0, 0});
    const TKey circle = store->AddObject(
        layer,
        {{style, {{T::scMoveTo, -1, 0, 0}, {T::scArcTo, 1, 0, 1}, {T::scCloseByArc, 0, 0, 1}}}});
    const TPgResult r = TPgConnection(location).Query(
        "SELECT ST_GeometryType(geom), ST_XMin(geom), ST_YMin(geom), ST_XMax(geom),"
        " ST_YMax(geom), ST_Area(ST_CurveToLine(geom, 0.0001, 1, 1))"
        " FROM terrim_objects WHERE object = $1",
        TPgParams().Int(circle));
    EXPECT_EQ(r.Text(0, 0), "ST_CurvePolygon");
    const double box[] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r.Real(0, 1 + i), box[i], 1e-12) << i;
    EXPECT_NEAR(r.Real(0, 5), std::numbers::pi, 1e-3);
    EXPECT_TRUE(store->CheckIntegrity().empty());

    // Each layer is a table of its own to them, named with its key.
    const TPgResult view = TPgConnection(location).Query(
        "SELECT id, ST_GeometryType(geom), obj_description(to_regclass($1), 'pg_class')"
        " FROM terrim_layer_" +
            std::to_string(layer),
        TPgParams().Text("terrim_layer_" + std::to_string(layer)));
    ASSERT_EQ(view.Rows(), 1);
    EXPECT_EQ(view.Text(0, 0), FormatId(TIdKind::ikObject, circle));
    EXPECT_EQ(view.Text(0, 1), "ST_CurvePolygon");
    EXPECT_EQ(view.Text(0, 2), "Карта / Круги");
}

TEST_F(PgStoreTest, CreatingNeedsAnEmptyDatabaseWithPostGis) {
    const std::string plain = Server().NewDatabase(false);
    try {
        TGisStore::Create(plain);
        ADD_FAILURE() << "created without PostGIS";
    } catch (const EStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("PostGIS"), std::string::npos) << e.what();
    }
    const std::string used = Server().NewDatabase();
    TPgConnection(used).Execute("CREATE TABLE \"someone else's\" (x int)");
    EXPECT_THROW(TGisStore::Create(used), EStoreError);
    EXPECT_THROW(TGisStore::Open(used), EStoreError) << "not ours";
    EXPECT_THROW(TGisStore::Open(Server().Location("no_such_database")), EStoreError);
}

TEST_F(PgStoreTest, OpeningRefusesANewerOrDamagedSchema) {
    struct TCase {
        const char* Damage;
        TStoreProblem Problem;
    };
    const TCase cases[] = {
        {"UPDATE terrim_meta SET value = '99' WHERE key = 'schema_version'",
         TStoreProblem::spNewer},
        {"DROP TABLE terrim_painters", TStoreProblem::spDamaged},
    };
    for (const TCase& c : cases) {
        const std::string location = Server().NewDatabase();
        TGisStore::Create(location);
        TPgConnection(location).Execute(c.Damage);
        try {
            TGisStore::Open(location);
            ADD_FAILURE() << c.Damage;
        } catch (const EStoreError& e) {
            EXPECT_EQ(e.Problem, c.Problem) << c.Damage << ": " << e.what();
        }
    }
}

// Until the server serves semantic tables, each such call says so and
// writes nothing; the objects and layers go on as before.
// Other programs read a semantic table as an ordinary table: typed columns,
// a key of its own, the object's id in "ID"; the server's cut of long names
// is refused before it could make another table.
TEST_F(PgStoreTest, SemanticTablesAreOrdinaryTypedTablesWithAKey) {
    const std::string location = Server().NewDatabase();
    std::unique_ptr<TGisStore> store = TGisStore::Create(location);
    const TKey layer = store->AddLayer({store->AddMap({1, "Карта", 3, 0, 0}), "Слой", 0, 0});
    const TKey style = store->AddStyle(layer, {"Точка", 1, 0, 0, false, 0, false, 1, 1, 0});
    const TKey object = store->AddObject(layer, {{style, {{T::scMoveTo, 1, 1, 0}}}});
    const TKey table = store->AddTable(
        layer, "Участки", true,
        "CREATE TABLE \"Участки\" (\"N\" INTEGER, \"S\" FLOAT, \"D\" DATE, \"Имя\" CHAR(20),"
        " \"B\" BLOB)");
    store->SetObjectRows(table, object, {"N", "S", "D", "Имя", "B"},
                         {{std::int64_t{7}, 2.5, 45000.25, std::string("Берёза"),
                           std::vector<std::uint8_t>{0, 255}}},
                         false);
    TPgConnection other(location);
    const TPgResult columns =
        other.Query("SELECT column_name::text, data_type::text FROM information_schema.columns"
                    " WHERE table_name = 'Участки' ORDER BY ordinal_position");
    std::vector<std::string> described;
    for (int i = 0; i < columns.Rows(); ++i)
        described.push_back(columns.Text(i, 0) + " " + columns.Text(i, 1));
    EXPECT_EQ(described, (std::vector<std::string>{"terrim_row bigint", "ID text", "N bigint",
                                                   "S double precision", "D double precision",
                                                   "Имя text", "B bytea"}));
    const TPgResult row = other.Query("SELECT \"ID\", \"Имя\", \"N\" FROM \"Участки\"");
    EXPECT_EQ(row.Text(0, 0), FormatId(TIdKind::ikObject, object));
    EXPECT_EQ(row.Text(0, 1), "Берёза");
    EXPECT_EQ(row.Int(0, 2), 7);
    EXPECT_EQ(other
                  .Query("SELECT count(*) FROM pg_catalog.pg_constraint WHERE contype = 'p'"
                         " AND conrelid = '\"Участки\"'::regclass")
                  .Int(0, 0),
              1);

    std::string longName;
    for (int i = 0; i < 32; ++i)
        longName += "Ж"; // 64 bytes
    EXPECT_THROW(store->AddTable(layer, "Длинная", true,
                                 "CREATE TABLE \"" + longName + "\" (\"N\" INTEGER)"),
                 Exception);
    EXPECT_EQ(store->Tables(layer), std::vector<TKey>{table});
    EXPECT_THROW(store->Database(), ENotSupported);
}

// Two sessions edit one object: the one that writes over a version it did
// not read is refused, and the other's work stays; read again, it may write.
TEST_F(PgStoreTest, TwoSessionsEditingOneObjectLoseNoUpdate) {
    const std::string location = Server().NewDatabase();
    std::unique_ptr<TGisStore> first = TGisStore::Create(location);
    const TKey layer = first->AddLayer({first->AddMap({1, "Карта", 3, 0, 0}), "Слой", 0, 0});
    const TKey style = first->AddStyle(layer, {"Точка", 1, 0, 0, false, 0, false, 1, 1, 0});
    const auto at = [&](double x) { return TStoredShapes{{style, {{T::scMoveTo, x, 0, 0}}}}; };
    const TKey object = first->AddObject(layer, at(0));
    std::unique_ptr<TGisStore> second = TGisStore::Open(location);
    const auto stored = [&] { return TGisStore::Open(location)->ObjectShapes(object); };

    first->ObjectShapes(object);
    second->ObjectShapes(object);
    first->ModifyObject(object, at(1));
    EXPECT_THROW(second->ModifyObject(object, at(2)), EStoreConflict);
    EXPECT_THROW(second->DeleteObject(object), EStoreConflict);
    EXPECT_EQ(stored(), at(1));

    second->ObjectShapes(object);
    second->ModifyObject(object, at(2));
    EXPECT_EQ(stored(), at(2));
    EXPECT_THROW(first->ModifyObject(object, at(3)), EStoreConflict);

    // A write undone leaves the version it wrote over: no conflict with itself.
    first->ObjectShapes(object);
    first->BeginBatch();
    first->ModifyObject(object, at(4));
    first->RollbackBatch();
    first->ModifyObject(object, at(5));
    EXPECT_EQ(stored(), at(5));
    second->ObjectShapes(object);
    first->DeleteObject(object);
    EXPECT_THROW(second->ModifyObject(object, at(6)), EStoreConflict);
    EXPECT_FALSE(first->ObjectExists(object));
}

// What other programs may do to the tables behind the store's back, each
// found by the check with the place named.
TEST_F(PgStoreTest, TheCheckFindsWhatOtherProgramsBroke) {
    struct TCase {
        const char* Damage;
        const char* Problem;
    };
    const TCase cases[] = {
        {"DELETE FROM terrim_layers WHERE name = 'Пустой'", "O2: its layer is missing"},
        {"DROP INDEX terrim_objects_geom", "the spatial index terrim_objects_geom is missing"},
        {"DROP VIEW terrim_layer_1", "L1: its view terrim_layer_1 for other programs is missing"},
        {"UPDATE terrim_objects SET geom = NULL WHERE object = 1",
         "O1: its geometry differs from its shapes"},
    };
    for (const TCase& c : cases) {
        const std::string location = Server().NewDatabase();
        std::unique_ptr<TGisStore> store = TGisStore::Create(location);
        const TKey map = store->AddMap({1, "Карта", 3, 0, 0});
        const TKey layer = store->AddLayer({map, "Слой", 0, 0});
        const TKey empty = store->AddLayer({map, "Пустой", 0, 0});
        const TKey style = store->AddStyle(layer, {"Точка", 1, 0, 0, false, 0, false, 1, 1, 0});
        store->AddObject(layer, {{style, {{T::scMoveTo, 1, 1, 0}}}});
        store->AddObject(empty, {{style, {{T::scMoveTo, 2, 2, 0}}}});
        ASSERT_TRUE(store->CheckIntegrity().empty()) << c.Damage;
        TPgConnection(location).Execute(c.Damage);
        const std::vector<std::string> problems = store->CheckIntegrity();
        ASSERT_EQ(problems.size(), 1u) << c.Damage;
        EXPECT_NE(problems[0].find(c.Problem), std::string::npos) << problems[0];
    }
}

// A database made by the first builds that served a server: a counter row
// for unique ids, an index per layer, a foreign key, no versions and no
// views. Opened for writing, it is brought up to date and loses nothing.
TEST_F(PgStoreTest, ADatabaseOfTheFirstServerLayoutIsBroughtUpToDate) {
    const std::string location = Server().NewDatabase();
    TKey layer = 0, object = 0;
    {
        std::unique_ptr<TGisStore> store = TGisStore::Create(location);
        layer = store->AddLayer({store->AddMap({1, "Карта", 3, 0, 0}), "Слой", 0, 0});
        const TKey style = store->AddStyle(layer, {"Точка", 1, 0, 0, false, 0, false, 1, 1, 0});
        object = store->AddObject(layer, {{style, {{T::scMoveTo, 1, 1, 0}}}});
    }
    TPgConnection(location).Execute(
        "DROP VIEW terrim_layer_1; DROP INDEX terrim_objects_geom;"
        "ALTER TABLE terrim_objects DROP COLUMN version,"
        " ADD FOREIGN KEY (layer) REFERENCES terrim_layers;"
        "CREATE INDEX terrim_bounds_1 ON terrim_objects USING gist (geom) WHERE layer = 1;"
        "DROP SEQUENCE terrim_unique_ids; INSERT INTO terrim_meta VALUES ('unique_id', '41');"
        "DELETE FROM terrim_meta WHERE key = 'server_layout'");

    std::unique_ptr<TGisStore> store = TGisStore::Open(location);
    EXPECT_EQ(store->CheckIntegrity(), std::vector<std::string>{});
    EXPECT_EQ(store->NewUniqueId(), "U42");
    EXPECT_EQ(store->FindObjects(layer, {0, 0, 2, 2}, false), std::vector<TKey>{object});
    store->ObjectShapes(object);
    store->ModifyObject(object, {{1, {{T::scMoveTo, 3, 3, 0}}}});
    TPgConnection other(location);
    EXPECT_EQ(other.Query("SELECT count(*) FROM pg_indexes WHERE indexname = 'terrim_bounds_1'")
                  .Int(0, 0),
              0);
    EXPECT_EQ(other.Query("SELECT version FROM terrim_objects").Int(0, 0), 2);
}

TEST(ShownLocationTest, APasswordNeverShows) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ivan/map.tgis", "/home/ivan/map.tgis"},
        {"postgresql://ivan:секрет@gis.office/cadastre",
         "postgresql://ivan:***@gis.office/cadastre"},
        {"postgresql://ivan@gis.office:5433/cadastre",
         "postgresql://ivan@gis.office:5433/cadastre"},
        {"postgres://gis.office/cadastre?user=ivan&password=p@ss&sslmode=require",
         "postgres://gis.office/cadastre?user=ivan&password=***&sslmode=require"},
        {"service=cadastre password=p:w user=ivan", "service=cadastre password=*** user=ivan"},
    };
    for (const auto& [location, shown] : cases)
        EXPECT_EQ(ShownLocation(location), shown);
}

// Reading connections are refused every write by the server itself.
TEST_F(PgStoreTest, AReadingConnectionCannotWrite) {
    const std::string location = Server().NewDatabase();
    TGisStore::Create(location);
    std::unique_ptr<TGisStore> reader = TGisStore::OpenForReading(location);
    EXPECT_EQ(reader->Areas().size(), 1u);
    EXPECT_THROW(reader->AddMap({1, "Карта", 3, 0, 0}), EPgError);
    EXPECT_TRUE(reader->Maps(1).empty());
}

} // namespace
