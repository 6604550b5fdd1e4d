// terrim db export over a database made through the store: points, lines,
// polygons with holes, objects of several shapes, arcs, Cyrillic names and
// values, a field of each kind; the GeoPackage read back with SQLite.

#include "Host/Cli/tests/CliTestFixture.h"
#include "Host/Export/MapExport.h"
#include "Host/Store/GisStore.h"
#include "Sdk/M2Constants.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using T = TStoredCommandType;

class ExportTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        FDatabase = (FFolder / "map.tgis").string();
        const auto store = TGisStore::Create(FDatabase);
        const TKey map = store->AddMap({store->Areas().front(), "План", kmtVect, 0, 0});
        store->AddProjectMap(map);
        FillParcels(*store, map);
        const TKey points = store->AddLayer({map, "Пункты", 0, 0});
        const TKey point = store->AddStyle(points, {.Name = "Пункт"});
        for (int i = 0; i < 3; ++i)
            store->AddObject(points, {{point, {{T::scMoveTo, 10.0 * i, -5, 0}}}});
    }

    // Parcels: a square with a hole and a row of every kind (the date as the
    // store keeps dates, an OLE day number), a round pond
    // (two half arcs), and a parcel of two shapes with a road line.
    void FillParcels(TGisStore& store, TKey map) {
        const TKey layer = store.AddLayer({map, "Участки", 0, 0});
        const TKey parcel = store.AddStyle(layer, {.Name = "Участок"});
        const TKey road = store.AddStyle(layer, {.Name = "Дорога"});
        const TKey table = store.AddTable(
            layer, "Сведения", true,
            "CREATE TABLE \"info\" (\"Владелец\" CHAR(40), \"Номер\" INTEGER, \"Площадь\" FLOAT, "
            "\"Дата\" DATE, \"Жилой\" BOOLEAN, \"План\" BLOB)");
        const TKey square = store.AddObject(
            layer, {{parcel,
                     {{T::scMoveTo, 0, 0, 0}, {T::scLineTo, 100, 0, 0}, {T::scLineTo, 100, 100, 0},
                      {T::scLineTo, 0, 100, 0}, {T::scCloseByLine, 0, 0, 0},
                      {T::scMoveTo, 40, 40, 0}, {T::scLineTo, 60, 40, 0}, {T::scLineTo, 60, 60, 0},
                      {T::scLineTo, 40, 60, 0}, {T::scCloseByLine, 0, 0, 0}}}});
        store.SetObjectRows(table, square, {"Владелец", "Номер", "Площадь", "Дата", "Жилой", "План"},
                            {{std::string("Иванов «И»"), std::int64_t{7}, 9600.5,
                              std::int64_t{46369}, std::int64_t{1},
                              std::vector<std::uint8_t>{0, 1, 2}}},
                            true);
        const double half = std::tan(std::numbers::pi / 4);
        store.AddObject(layer, {{parcel,
                                 {{T::scMoveTo, 190, 50, 0},
                                  {T::scArcTo, 210, 50, half},
                                  {T::scCloseByArc, 0, 0, half}}}});
        store.AddObject(layer, {{parcel,
                                 {{T::scMoveTo, 300, 0, 0}, {T::scLineTo, 320, 0, 0},
                                  {T::scLineTo, 320, 20, 0}, {T::scCloseByLine, 0, 0, 0}}},
                                {road, {{T::scMoveTo, 300, -10, 0}, {T::scLineTo, 400, -10, 0}}}});
    }

    TSqlValue Value(TSqlDatabase& db, const std::string& sql) {
        return db.QueryValue(sql).value_or(TSqlValue{});
    }
    // The WKB type of a feature's geometry, past the GeoPackage header and
    // its envelope of four doubles.
    std::uint32_t WkbType(TSqlDatabase& db, const std::string& table, int fid) {
        const TSqlValue blob =
            Value(db, "SELECT geom FROM \"" + table + "\" WHERE fid = " + std::to_string(fid));
        const auto& bytes = std::get<std::vector<std::uint8_t>>(blob);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "GP");
        std::uint32_t type = 0;
        std::memcpy(&type, bytes.data() + 8 + 32 + 1, sizeof type);
        return type;
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(FFolder))
            if (!e.path().filename().string().starts_with("map.tgis"))
                names.push_back(e.path().filename().string());
        return names;
    }

    std::string FDatabase;
};

TEST_F(ExportTest, TheMapBecomesAGeoPackageThatSqliteReadsBack) {
    const std::string out = (FFolder / "план.gpkg").string();
    ASSERT_EQ(Run({"db", "export", FDatabase, out}), 0) << FErr.str();
    ExpectOut({"Exported 6 objects of 2 layers"});
    TSqlDatabase db(out, false);
    EXPECT_EQ(Value(db, "PRAGMA application_id"), TSqlValue(std::int64_t{0x47504B47}));
    EXPECT_EQ(Value(db, "SELECT count(*) FROM \"Участки\""), TSqlValue(std::int64_t{3}));
    EXPECT_EQ(Value(db, "SELECT count(*) FROM \"Пункты\""), TSqlValue(std::int64_t{3}));
    EXPECT_EQ(Value(db, "SELECT \"Владелец\" || '|' || \"Номер\" || '|' || \"Площадь\" || '|' || "
                        "\"Дата\" || '|' || hex(\"План\") FROM \"Участки\" WHERE fid = 1"),
              TSqlValue(std::string("Иванов «И»|7|9600.5|2026-12-13|000102")));
    EXPECT_EQ(Value(db, "SELECT \"Владелец\" IS NULL FROM \"Участки\" WHERE fid = 2"),
              TSqlValue(std::int64_t{1}));
    // The road at y -10 lies lowest, the square's top highest.
    EXPECT_EQ(Value(db, "SELECT min_x || ' ' || min_y || ' ' || max_x || ' ' || max_y FROM "
                        "gpkg_contents WHERE table_name = 'Участки'"),
              TSqlValue(std::string("0.0 -10.0 400.0 100.0")));
    EXPECT_EQ(WkbType(db, "Участки", 1), 3u) << "a polygon with its hole";
    EXPECT_EQ(WkbType(db, "Участки", 2), 3u) << "the pond, in chords";
    EXPECT_EQ(WkbType(db, "Участки", 3), 7u) << "a polygon and a line";
    EXPECT_EQ(WkbType(db, "Пункты", 1), 1u);
    EXPECT_EQ(Value(db, "SELECT count(*) FROM \"rtree_Участки_geom\""), TSqlValue(std::int64_t{3}));
    // The pond's chords reach within the tolerance of its bulge, 10 below its ends.
    EXPECT_EQ(Value(db, "SELECT miny BETWEEN 39.99 AND 40.0 FROM \"rtree_Участки_geom\" "
                        "WHERE id = 2"),
              TSqlValue(std::int64_t{1}));
}

TEST_F(ExportTest, CurvesKeepArcsAndTheBoundsChooseObjects) {
    const std::string out = (FFolder / "arcs.gpkg").string();
    ASSERT_EQ(Run({"db", "export", FDatabase, out, "--curves", "--layer", "Участки", "--bounds",
                   "150", "0", "250", "100"}),
              0)
        << FErr.str();
    ExpectOut({"Exported 1 objects of 1 layers"});
    TSqlDatabase db(out, false);
    EXPECT_EQ(WkbType(db, "Участки", 1), 10u) << "a curve polygon";
    EXPECT_EQ(Value(db, "SELECT count(*) FROM gpkg_extensions WHERE extension_name LIKE "
                        "'gpkg_geom_%'") != TSqlValue(std::int64_t{0}),
              true);
}

// GeoJSON: one feature per object, with its layer and styles.
TEST_F(ExportTest, TheMapBecomesGeoJson) {
    const std::string out = (FFolder / "план.geojson").string();
    ASSERT_EQ(Run({"db", "export", FDatabase, out, "--layer", "Пункты"}), 0) << FErr.str();
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("FeatureCollection"), std::string::npos);
    std::size_t features = 0;
    for (std::size_t at = text.find("\"Пункт\""); at != std::string::npos;
         at = text.find("\"Пункт\"", at + 1))
        ++features;
    EXPECT_EQ(features, 3u) << text;
}

// A request that names nothing there, a format we do not write, or a stop
// part-way leave no file at all.
TEST_F(ExportTest, FailuresLeaveNoFile) {
    const struct {
        std::vector<std::string> Args;
        int Status;
    } cases[] = {
        {{"--layer", "Нет такого"}, 2},
        {{"--map", "M9"}, 2},
        {{"--tolerance", "0"}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"db", "export", FDatabase, (FFolder / "a.gpkg").string()};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        EXPECT_EQ(Run(args), c.Status) << c.Args.front() << FErr.str();
    }
    EXPECT_EQ(Run({"db", "export", FDatabase, (FFolder / "a.shp").string()}), 2);
    EXPECT_EQ(Run({"db", "export", FDatabase, (FFolder / "a.geojson").string(), "--curves"}), 2);

    // Stopped after the first object, as Ctrl+C stops the verb.
    class TStopAtSecond final : public TProgress {
    public:
        TStopAtSecond() : TProgress(std::chrono::milliseconds(0)) {}

    protected:
        void Changed() override {
            if (Done() >= 1) RequestStop();
        }
    } progress;
    {
        const auto store = TGisStore::Open(FDatabase);
        const auto sink = OpenFeatureFile(FFolder / "b.gpkg", false);
        EXPECT_THROW(ExportMap(*store, {}, *sink, progress), Exception);
    }
    EXPECT_EQ(Files(), std::vector<std::string>{}) << "nothing but the database";
}

// A write refused part-way (the file size limit, as a full disk refuses) is
// status 1 with nothing left in the folder, in each format. The child ignores
// SIGXFSZ as the terrim command does, so the limit fails the write instead of
// ending the process.
TEST_F(ExportTest, AWriteRefusedPartWayLeavesNoFile) {
    // The demonstration map exports to some 150 KB in either format; the
    // limit lets the database's own files be opened.
    const std::string demo = (FFolder / "map.tgis-demo").string();
    ASSERT_EQ(Run({"db", "demo", demo}), 0) << FErr.str();
    constexpr rlim_t kLimit = 100000;
    for (const char* name : {"big.gpkg", "big.geojson"}) {
        const std::string out = (FFolder / name).string();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{kLimit, kLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(Run({"db", "export", demo, out}));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << name << " " << status;
        EXPECT_EQ(Files(), std::vector<std::string>{}) << name;
    }
}

} // namespace
