// Exporting a store of a million small objects through the map export, to a
// GeoPackage and to a GeoJSON file: objects per second, the file's size and
// the peak resident memory. Each object is a square of 4 m scattered over
// 10 km x 10 km, with a one-to-one row of two fields (a name and an area).
//
// The store is built once, by bare SQLite statements in a child process (so
// that building it never counts in this one's memory), and kept in
// $TMPDIR/terrim-export-bench/ for later runs. Run one format per process to
// compare peak memory:
//   ExportBench --benchmark_filter='^Export/gpkg/'
//   ExportBench --benchmark_filter='^Export/geojson/'
//
// When ogr2ogr is on the PATH, the GeoPackage run also times
// `ogr2ogr -f GPKG` copying the GeoPackage written into another one
// (ogr2ogr_s, and x_ogr2ogr: our time over its); without it both are 0.
#include "Host/Export/MapExport.h"
#include "bench/MapBenchStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr double kExtent = 10000; // metres
constexpr double kSide = 4;       // metres
constexpr const char* kTableDef = "CREATE TABLE \"Участки\" (\"NAME\" CHAR(40), \"AREA\" FLOAT)";

TM2PainterAttrs ParcelPainter() {
    TM2PainterAttrs p{};
    p.PainterType = kptSimple;
    p.Simple().Pen = {kpsSolid, 0.2, 0, 0x00204080};
    return p;
}

// The squares, then every object's row in one statement.
void Build(const fs::path& path, int count) {
    const std::unique_ptr<TGisStore> store = TGisStore::Create(path);
    MapBench::Fill(*store, count, ParcelPainter(), MapBench::RandomSquares(kExtent, kSide));
    const TKey layer = store->Layers(store->ProjectMaps().front()).front();
    const TKey table = store->AddTable(layer, "Участки", true, kTableDef);
    store->Database().Execute("INSERT INTO " + QuoteIdentifier(store->Table(table).TableName) +
                              " (ID, NAME, AREA) SELECT 'O' || object, 'Участок ' || object,"
                              " 16 + object % 100 * 0.25 FROM terrim_objects");
}

// The store of `count` objects, built on first use by a child process.
fs::path StoreOf(int count) {
    const fs::path path =
        FileBench::Folder("terrim-export-bench") / ("squares-" + std::to_string(count) + ".tgis");
    if (fs::exists(path)) return path;
    const fs::path building = path.string() + ".building";
    fs::remove(building);
    const pid_t child = ::fork();
    if (child == 0) {
        Build(building, count);
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        throw Exception("the benchmark's store could not be built");
    fs::rename(building, path);
    return path;
}

void Export(benchmark::State& state, const char* suffix) {
    const int count = static_cast<int>(state.range(0));
    const std::unique_ptr<TGisStore> store = TGisStore::OpenForReading(StoreOf(count));
    const fs::path target =
        FileBench::Folder("terrim-export-bench") / ("export" + std::string(suffix));
    TExportCounts counts;
    double seconds = 0;
    for (auto _ : state) {
        fs::remove(target);
        const auto start = std::chrono::steady_clock::now();
        const std::unique_ptr<IFeatureSink> sink = OpenFeatureFile(target, false);
        TProgress progress;
        counts = ExportMap(*store, {}, *sink, progress);
        seconds = FileBench::SecondsSince(start);
    }
    if (counts.Objects != count) state.SkipWithError("not every object was exported");
    const double ogrSeconds = target.extension() == ".gpkg" ? FileBench::Ogr2OgrSeconds(target) : 0;
    state.counters["objects/s"] = double(counts.Objects) / seconds;
    state.counters["file_MB"] = double(fs::file_size(target)) / (1 << 20);
    state.counters["peak_rss_MB"] = FileBench::PeakMegabytes();
    state.counters["ogr2ogr_s"] = ogrSeconds;
    state.counters["x_ogr2ogr"] = ogrSeconds > 0 ? seconds / ogrSeconds : 0;
    fs::remove(target);
}

BENCHMARK_CAPTURE(Export, gpkg, ".gpkg")->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Export, geojson, ".geojson")
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
