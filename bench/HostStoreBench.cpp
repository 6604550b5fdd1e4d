// Storing and finding map objects through the add-on API, against the same
// rows written by bare prepared SQLite statements; the `Server` runs do the
// same in a database on a private PostgreSQL server started for the run.
//
// Each object is a point with one semantic row of five fields, written in
// brackets of 500 as the importers do. Run with --benchmark_filter to pick a
// part; the object count is the benchmark's argument.
#include "Host/Model/AddOnManager.h"

#include "bench/ServerBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using C = TM2ContourCommand;

constexpr int kBatch = 500;
// The objects lie on a square of this side, in metres.
constexpr double kExtent = 10000;
constexpr const char* kTableDef =
    "CREATE TABLE \"parcels\" (\"NAME\" CHAR(40), \"KIND\" INTEGER, \"AREA\" FLOAT,"
    " \"OWNER\" CHAR(60), \"SURVEYED\" DATE)";

// Builds a path in the temporary folder that includes the process id, so two runs at once never
// share a file. For example, "api" in process 4242 gives "api-4242.tgis". Any file already at that
// path is removed, so the store is always created from empty.
fs::path BenchFile(const char* name) {
    const fs::path path = fs::temp_directory_path() /
                          (std::string(name) + "-" + std::to_string(::getpid()) + ".tgis");
    fs::remove(path);
    return path;
}

// Opens a new store at the location and builds the add-on manager over a session on it. It then
// adds one map, a layer in that map, a style and a table in that layer. The order is required:
// each i_Add call fills the id that the next call needs.
struct TFreshHost {
    // A file, or a server database's connection text.
    explicit TFreshHost(const std::string& location) : Path(location) {
        Session = std::make_shared<THostSession>(TGisStore::Create(location));
        Manager = CreateAddOnManager(Session);
        Database = Manager.Query<IM2GISDatabase>();
        Objects = Manager.Query<IM2MapObjects>();
        TM2MapAttrs map{};
        map.AreaID = M2ID("A1");
        map.MapType = kmtVect;
        Database->i_AddMap(map, &Map);
        TM2LayerAttrs layer{};
        layer.MapID = Map;
        Database->i_AddLayer(layer, &Layer);
        TM2StyleAttrs style{};
        style.Flags = ksfDefineGeometry;
        Database->i_AddStyle(Layer, style, &Style);
        TM2CreateTableAttrs table{};
        table.OneToOne = -1;
        table.TableDef = kTableDef;
        Database->i_AddTable(Layer, table, &Table);
    }
    // The interfaces are released before the session they were built on. A server database is left
    // to the server. For a file, the store file and the -wal and -shm files that SQLite's
    // write-ahead log leaves beside it are deleted.
    ~TFreshHost() {
        Objects.Reset();
        Database.Reset();
        Manager.Reset();
        Session.reset();
        if (IsServerLocation(Path.string())) return;
        fs::remove(Path);
        fs::remove(fs::path(Path.string() + "-wal"));
        fs::remove(fs::path(Path.string() + "-shm"));
    }

    fs::path Path;
    std::shared_ptr<THostSession> Session;
    TComPtr<IM2AddOnManager> Manager;
    TComPtr<IM2GISDatabase> Database;
    TComPtr<IM2MapObjects> Objects;
    TM2ID Map{}, Layer{}, Style{}, Table{};
};

// Gives the same point for the same index on every call, so the API path and the bare path store
// identical coordinates. fmod keeps both axes in [0, kExtent). For example, i = 2000 gives x =
// 14620 mod 10000 = 4620 and y = 6340 + 2 = 6342.
TM2Point PointOf(int i) {
    return {std::fmod(i * 7.31, kExtent), std::fmod(i * 3.17 + i / 1000.0, kExtent)};
}

// The importer's path: contour, shape list, AddObject in a bracket, then the
// rows of the bracket's objects through SetObjectData in a second one, both
// inside the batch's outer bracket (one transaction).
void StoreThroughApi(TFreshHost& host, int count) {
    // The column names are wrapped as string variants once, and every row reuses them as its field
    // list.
    const char* names[5] = {"NAME", "KIND", "AREA", "OWNER", "SURVEYED"};
    TM2Variant fields[5]{};
    for (int f = 0; f < 5; ++f)
        fields[f].vt = VT_BSTR, fields[f].strVal = names[f];
    std::vector<TM2ID> ids;
    for (int start = 0; start < count; start += kBatch) {
        // The list is cleared per batch, so ids[k] is the batch's k-th object and start + k is its
        // global index.
        ids.clear();
        // The outer bracket spans the whole batch. The inner bracket holds the AddObject loop and
        // closes at the first i_EndUpdate. A second inner bracket for the rows follows, and the
        // last i_EndUpdate closes the outer one.
        host.Objects->i_BeginUpdate();
        host.Objects->i_BeginUpdate();
        for (int i = start; i < std::min(count, start + kBatch); ++i) {
            TComPtr<IM2Contour> contour;
            host.Objects->i_CreateContour(contour.Put());
            contour->i_AddCommand(C::MoveTo(PointOf(i)));
            TComPtr<IM2ShapeList> shapes;
            host.Objects->i_CreateShapeList(shapes.Put());
            shapes->i_Add(-1, contour.Get(), host.Style);
            // emplace_back adds an empty id, and the call writes the new object's id into it.
            host.Objects->i_AddObject(host.Layer, shapes.Get(), &ids.emplace_back());
        }
        host.Objects->i_EndUpdate();
        host.Objects->i_BeginUpdate();
        for (std::size_t k = 0; k < ids.size(); ++k) {
            // This string must outlive i_SetObjectData, because values[0].strVal points into its
            // buffer.
            const std::string name = "Участок " + std::to_string(start + k);
            TM2Variant values[5]{};
            values[0].vt = VT_BSTR, values[0].strVal = name.c_str();
            values[1].vt = VT_I4, values[1].lVal = static_cast<std::int32_t>(k % 7);
            values[2].vt = VT_R8, values[2].dblVal = 1234.5 + k;
            values[3].vt = VT_BSTR, values[3].strVal = "Иванов И. И.";
            values[4].vt = VT_DATE, values[4].dateVal = 45000 + k % 365;
            const TM2TableData table{host.Table, fields, 5, values, 5};
            host.Objects->i_SetObjectData(ids[k], -1, {&table, 1});
        }
        host.Objects->i_EndUpdate();
        host.Objects->i_EndUpdate();
    }
}

// The same rows by hand: blob, bounds and semantic row per object.
void StoreBare(TFreshHost& host, int count) {
    // Writes the same objects, bounds and semantic rows straight into the store's SQLite database,
    // with no add-on API in between.
    TSqlDatabase& db = host.Session->Store().Database();
    TSqlStatement object = db.Prepare("INSERT INTO terrim_objects (layer, shapes) VALUES (?1, ?2)");
    const TKey layer = *ParseId(TIdKind::ikLayer, host.Layer.Get());
    // ?2 and ?3 are each bound twice, so a point's box has X1 = X2 = x and Y1 = Y2 = y, a box of
    // zero size.
    TSqlStatement bounds =
        db.Prepare("INSERT INTO " + BoundsTable(layer) + " VALUES (?1, ?2, ?2, ?3, ?3)");
    TSqlStatement row = db.Prepare("INSERT INTO parcels (ID, NAME, KIND, AREA, OWNER, SURVEYED)"
                                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    const TKey style = *ParseId(TIdKind::ikStyle, host.Style.Get());
    for (int start = 0; start < count; start += kBatch) {
        // Each batch of up to 500 objects is one transaction, matching the API path's outer
        // bracket.
        db.Execute("BEGIN");
        for (int i = start; i < std::min(count, start + kBatch); ++i) {
            const TM2Point p = PointOf(i);
            const std::vector<std::uint8_t> blob =
                EncodeShapes({{style, {{TStoredCommandType::scMoveTo, p.X, p.Y, 0}}}});
            object.Bind(1, layer).BindBlob(2, blob.data(), blob.size()).Run();
            // The key of the object just inserted links its bounds row and its semantic row to it.
            // It is read before any other insert can change it.
            const TKey key = db.LastInsertRowId();
            bounds.Bind(1, key).Bind(2, p.X).Bind(3, p.Y).Run();
            // The ID column takes the key formatted as an object id, so these rows can be matched
            // to objects by id.
            row.Bind(1, FormatId(TIdKind::ikObject, key))
                .Bind(2, "Участок " + std::to_string(i))
                .Bind(3, std::int64_t{i % 7})
                .Bind(4, 1234.5 + i)
                .Bind(5, std::string_view("Иванов И. И."))
                .Bind(6, 45000.0 + i % 365)
                .Run();
        }
        db.Execute("COMMIT");
    }
}

// A new database: a file, or one on the run's server.
std::string NewLocation(const char* name, bool server) {
    return server ? ServerBench::NewDatabase() : BenchFile(name).string();
}

// A fresh host is built and torn down inside each iteration, so store creation and file removal
// are counted in the time. objects/s is a rate, so the library divides it by the elapsed time.
void ApiPath(benchmark::State& state, bool server) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TFreshHost host(NewLocation("api", server));
        StoreThroughApi(host, count);
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
}

void BarePath(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TFreshHost host(BenchFile("bare").string());
        StoreBare(host, count);
    }
    state.counters["objects/s"] = benchmark::Counter(
        static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
}

// Windows of 1 % of the extent's area at random places, over the full store.
void FindIntersected(benchmark::State& state, bool server) {
    const int count = static_cast<int>(state.range(0));
    TFreshHost host(NewLocation("find", server));
    if (server)
        StoreThroughApi(host, count);
    else
        StoreBare(host, count);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> corner(0, kExtent * 0.9);
    std::vector<double> milliseconds;
    std::size_t found = 0;
    for (auto _ : state) {
        const double x = corner(random), y = corner(random);
        const auto start = std::chrono::steady_clock::now();
        TComPtr<IM2IDsList> list;
        host.Objects->i_FindIntersectedObjects(
            host.Layer, 0, {x, y, x + kExtent / 10, y + kExtent / 10}, 0, list.Put());
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        std::int32_t n = 0;
        list->i_GetCount(&n);
        found += static_cast<std::size_t>(n);
    }
    // The median is the middle element of the sorted times; with 200 iterations it is element 100.
    // objects_found is the mean hit count per search.
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["objects_found"] =
        static_cast<double>(found) / static_cast<double>(milliseconds.size());
}

// The store's part of the search alone, without building the id list.
void FindInStore(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TFreshHost host(BenchFile("find-store").string());
    StoreBare(host, count);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> corner(0, kExtent * 0.9);
    // The layer key is parsed from the API id, and FindObjects is asked directly, so the cost of
    // building the IM2IDsList is left out of the time.
    const TKey layer = *ParseId(TIdKind::ikLayer, host.Layer.Get());
    for (auto _ : state) {
        const double x = corner(random), y = corner(random);
        benchmark::DoNotOptimize(host.Session->Store().FindObjects(
            layer, {x, y, x + kExtent / 10, y + kExtent / 10}, false));
    }
}

// One iteration each, since a single iteration stores a million objects.
BENCHMARK_CAPTURE(ApiPath, File, false)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ApiPath, Server, true)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BarePath)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(FindIntersected, File, false)
    ->Arg(1000000)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindIntersected, Server, true)
    ->Arg(1000000)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FindInStore)->Arg(1000000)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
