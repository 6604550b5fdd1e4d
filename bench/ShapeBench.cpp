// The shapefile import into a new database, through the host interfaces as
// the add-on writes, over two inputs: about 150 MB of long polylines with a
// table of five typed fields (`large`), and 300 000 polylines of two points
// with a table of two fields (`many_small`). Reports records per second, the
// import's time from creating the database to closing it, the peak resident
// memory of the process and, where GDAL's ogr2ogr is installed, its time for
// `ogr2ogr -f GPKG` on the same file, measured in the same run (page cache
// warm), and ours as a multiple of it. The `_server` runs import into a
// database on a private PostgreSQL server started for the run and time
// `ogr2ogr -f PostgreSQL` with COPY into the same server instead.
//
// The files are generated into $TMPDIR/terrim-shp-bench (or /tmp) by
// shapelib's writers and removed at exit unless TERRIM_BENCH_KEEP is set;
// TERRIM_BENCH_MB changes the size of the large .shp.

#include "Addons/ShapeLoader/ShapeImport.h"
#include "Platform/CodePages.h"

#include "bench/FileBenchSupport.h"
#include "bench/ServerBenchSupport.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct TBenchFiles {
    fs::path Folder;
    fs::path Shp;
    std::uint64_t Bytes = 0;

    // Generates the file unless one of at least `targetBytes` is there.
    TBenchFiles(const char* name, std::uint64_t targetBytes,
                void (*generate)(const fs::path&, std::uint64_t));
    ~TBenchFiles() {
        if (!std::getenv("TERRIM_BENCH_KEEP")) fs::remove_all(Folder);
    }
};

// Polylines of one to three parts, 20 to 400 points in all, wandering from a
// random start; the table holds text in 1251, integers, decimals, dates and
// logicals.
void GenerateLarge(const fs::path& shp, std::uint64_t targetBytes) {
    SHPHandle shapes = SHPCreate(shp.c_str(), SHPT_ARC);
    DBFHandle table = DBFCreateEx(fs::path(shp).replace_extension(".dbf").c_str(), "LDID/201");
    DBFAddField(table, "NAME", FTString, 40, 0);
    DBFAddField(table, "CODE", FTInteger, 9, 0);
    DBFAddField(table, "LENGTH", FTDouble, 14, 2);
    DBFAddNativeFieldType(table, "SURVEYED", 'D', 8, 0);
    DBFAddNativeFieldType(table, "VALID", 'L', 1, 0);
    const std::string label = FromUtf8("Дорога", kAnsiCodePage);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coord(0, 1000000), step(-25, 25);
    std::vector<double> xs, ys;
    std::vector<int> starts;
    std::uint64_t written = 100;
    for (int n = 0; written < targetBytes; ++n) {
        const int parts = 1 + int(rng() % 3);
        const int points = 20 + int(rng() % 381);
        xs.assign(std::size_t(points), 0);
        ys.assign(std::size_t(points), 0);
        starts.clear();
        double x = coord(rng), y = coord(rng);
        for (int i = 0; i < points; ++i) {
            if (i % ((points + parts - 1) / parts) == 0) starts.push_back(i);
            x += step(rng), y += step(rng);
            xs[std::size_t(i)] = x, ys[std::size_t(i)] = y;
        }
        SHPObject* object = SHPCreateObject(SHPT_ARC, n, int(starts.size()), starts.data(), nullptr,
                                            points, xs.data(), ys.data(), nullptr, nullptr);
        SHPWriteObject(shapes, -1, object);
        written += 8 + 44 + 4 * starts.size() + 16 * std::uint64_t(points);
        SHPDestroyObject(object);
        DBFWriteStringAttribute(table, n, 0, (label + " " + std::to_string(n)).c_str());
        DBFWriteIntegerAttribute(table, n, 1, n % 1000);
        DBFWriteDoubleAttribute(table, n, 2, x / 100);
        DBFWriteStringAttribute(table, n, 3, "20240131");
        DBFWriteLogicalAttribute(table, n, 4, n % 2 ? 'T' : 'F');
    }
    DBFClose(table);
    SHPClose(shapes);
}

// Two-point polylines a few metres long scattered over the extent, each with
// a short name and a code.
void GenerateSmall(const fs::path& shp, std::uint64_t) {
    SHPHandle shapes = SHPCreate(shp.c_str(), SHPT_ARC);
    DBFHandle table = DBFCreateEx(fs::path(shp).replace_extension(".dbf").c_str(), "LDID/201");
    DBFAddField(table, "NAME", FTString, 16, 0);
    DBFAddField(table, "CODE", FTInteger, 9, 0);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coord(0, 1000000), step(-25, 25);
    for (int n = 0; n < int(FileBench::kSmallObjects); ++n) {
        const double x = coord(rng), y = coord(rng);
        const double xs[] = {x, x + step(rng)}, ys[] = {y, y + step(rng)};
        SHPObject* object = SHPCreateSimpleObject(SHPT_ARC, 2, xs, ys, nullptr);
        SHPWriteObject(shapes, -1, object);
        SHPDestroyObject(object);
        DBFWriteStringAttribute(table, n, 0, ("edge " + std::to_string(n)).c_str());
        DBFWriteIntegerAttribute(table, n, 1, n % 1000);
    }
    DBFClose(table);
    SHPClose(shapes);
}

TBenchFiles::TBenchFiles(const char* name, std::uint64_t targetBytes,
                         void (*generate)(const fs::path&, std::uint64_t)) {
    Folder = FileBench::Folder("terrim-shp-bench");
    Shp = Folder / name;
    if (!fs::exists(Shp) || fs::file_size(Shp) < targetBytes) generate(Shp, targetBytes);
    Bytes = fs::file_size(Shp);
}

const TBenchFiles& LargeFiles() {
    static const TBenchFiles files("roads.shp", FileBench::TargetBytes(150), GenerateLarge);
    return files;
}

const TBenchFiles& SmallFiles() {
    static const TBenchFiles files("edges.shp", 0, GenerateSmall);
    return files;
}

// A new database with one map, layer and style to import into.
struct TFreshHost {
    explicit TFreshHost(const fs::path& path) : Database(path) {
        Db = TM2GISDatabase(Database.Manager.Query<IM2GISDatabase>());
        Objects = TM2MapObjects(Database.Manager.Query<IM2MapObjects>());
        TM2MapAttrs map{};
        map.AreaID = M2ID("A1");
        map.MapType = kmtVect;
        TM2LayerAttrs layer{};
        layer.MapID = Db.AddMap(map);
        TM2StyleAttrs style{};
        style.Flags = ksfDefineGeometry;
        Style = Db.AddStyle(Db.AddLayer(layer), style);
    }
    // Releases the interfaces, then closes the database.
    void Close() {
        Objects = {};
        Db = {};
        Database.Close();
    }

    FileBench::TFreshDatabase Database;
    TM2GISDatabase Db;
    TM2MapObjects Objects;
    TM2ID Style{};
};

// Into a database file, or with `server` into a new database on the run's
// private PostgreSQL server, where ogr2ogr loads the same file into the same
// server (`-f PostgreSQL`, COPY) for the figure beside ours.
void BM_ShapeImport(benchmark::State& state, const TBenchFiles& (*input)(), bool server) {
    const TBenchFiles& files = input();
    const double ogrSeconds =
        server ? ServerBench::Ogr2OgrSeconds(files.Shp) : FileBench::Ogr2OgrSeconds(files.Shp);
    double seconds = 0;
    std::int64_t records = 0;
    for (auto _ : state) {
        const fs::path database =
            server ? fs::path(ServerBench::NewDatabase())
                   : files.Folder / ("import-" + std::to_string(::getpid()) + ".tgis");
        const auto start = std::chrono::steady_clock::now();
        TFreshHost host(database);
        TShapeFile file(files.Shp);
        TProgress progress;
        const TShapeImportResult result =
            ImportShapeFile(file, host.Db, host.Objects, host.Style, TAffineMatrix(), progress);
        host.Close();
        seconds = FileBench::SecondsSince(start);
        if (!result.Error.empty()) state.SkipWithError(result.Error.c_str());
        records = result.Objects;
    }
    state.counters["MB"] = double(files.Bytes) / (1 << 20);
    state.counters["records"] = double(records);
    state.counters["records_per_s"] = seconds > 0 ? double(records) / seconds : 0;
    FileBench::ReportAgainstOgr2Ogr(state, seconds, ogrSeconds);
}

BENCHMARK_CAPTURE(BM_ShapeImport, large, LargeFiles, false)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ShapeImport, large_server, LargeFiles, true)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ShapeImport, many_small, SmallFiles, false)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ShapeImport, many_small_server, SmallFiles, true)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
