// The explication engine over a generated database, built once by a child
// process (so that its memory does not count) in
// $TMPDIR/terrim-explicate-bench/ and kept for later runs.
//
// 10 000 parcels of 100 x 100 m in a 10 km square, one in ten with its north
// edge bulging as an arc, against three land-category layers of 100 000
// tiles of 25 x 40 m in all, which cover the square but for a strip along
// its east and north edges (the tile grid is offset so that every parcel
// cuts its tiles): a parcel meets about twenty tiles, and those of the edges
// show error rows. The run explicates the first N parcels through the host's
// geometry library and reports the time per parcel (`us_per_parcel`), the
// parcels with error rows and the peak resident memory (`peak_MB`; run one
// size per process for a figure of its own).
// Target: 10 000 parcels in under 30 s and under 256 MB, the time growing
// linearly with the number of parcels.
#include "Addons/Explicator/Explication.h"
#include "Host/Model/AddOnManager.h"
#include "Host/Store/GisStore.h"
#include "bench/FileBenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using C = TStoredCommandType;

constexpr int kParcelColumns = 100; // and as many rows
constexpr double kParcel = 100;
constexpr int kArcEvery = 10;
constexpr int kTileColumns = 400, kTileRows = 250;
constexpr double kTileWidth = 25, kTileHeight = 40;
constexpr double kTileOffsetX = -12.5, kTileOffsetY = -10;
constexpr const char* kCategories[] = {"Пашня", "Лес", "Луга"};

// Two tiles in ten are arable, three forest, five meadow, scattered.
int CategoryOf(int tile) {
    const int share = int((std::uint32_t(tile) * 2654435761u >> 16) % 10);
    return share < 2 ? 0 : share < 5 ? 1 : 2;
}

std::vector<TStoredCommand> Rectangle(double x1, double y1, double x2, double y2) {
    return {{C::scMoveTo, x1, y1, 0},
            {C::scLineTo, x2, y1, 0},
            {C::scLineTo, x2, y2, 0},
            {C::scLineTo, x1, y2, 0},
            {C::scCloseByLine, 0, 0, 0}};
}

std::vector<TStoredCommand> Parcel(int i) {
    const double x = (i % kParcelColumns) * kParcel, y = (i / kParcelColumns) * kParcel;
    std::vector<TStoredCommand> ring = Rectangle(x, y, x + kParcel, y + kParcel);
    if (i % kArcEvery == 0) ring[3] = {C::scArcTo, x, y + kParcel, std::tan(std::numbers::pi / 16)};
    return ring;
}

TKey AddStyle(TGisStore& store, TKey layer, const char* name) {
    TStyleRecord style;
    style.Name = name;
    style.Flags = ksfDefineGeometry;
    style.MinPoints = 3;
    return store.AddStyle(layer, style);
}

void BuildDatabase(const fs::path& path) {
    const fs::path building = path.string() + ".building";
    fs::remove(building);
    auto store = TGisStore::Create(building);
    store->BeginBatch();
    const TKey map = store->AddMap({store->Project().AreaKey, "Экспликация", 3, 0, 0});
    store->AddProjectMap(map);
    const TKey parcels = store->AddLayer({map, "Участки", 0, 0});
    const TKey parcelStyle = AddStyle(*store, parcels, "Граница");
    for (int i = 0; i < kParcelColumns * kParcelColumns; ++i)
        store->AddObject(parcels, {{parcelStyle, Parcel(i)}});
    TKey layers[3], styles[3];
    for (int c = 0; c < 3; ++c) {
        layers[c] = store->AddLayer({map, kCategories[c], 0, 0});
        styles[c] = AddStyle(*store, layers[c], kCategories[c]);
    }
    for (int t = 0; t < kTileColumns * kTileRows; ++t) {
        const double x = kTileOffsetX + (t % kTileColumns) * kTileWidth;
        const double y = kTileOffsetY + (t / kTileColumns) * kTileHeight;
        const int c = CategoryOf(t);
        store->AddObject(layers[c],
                         {{styles[c], Rectangle(x, y, x + kTileWidth, y + kTileHeight)}});
    }
    store->CommitBatch();
    store.reset();
    fs::rename(building, path);
}

fs::path Database() {
    const fs::path path = FileBench::Folder("terrim-explicate-bench") / "explicate-10000.tgis";
    if (fs::exists(path)) return path;
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            BuildDatabase(path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return path;
}

// One scheme layer per category, each its whole layer (L2, L3, L4).
TExplScheme Scheme() {
    TExplScheme scheme;
    for (int c = 0; c < 3; ++c)
        scheme.Layers.push_back(
            {kCategories[c],
             {SchemeItemText({"Экспликация", kCategories[c], "", M2ID("L" + std::to_string(c + 2)),
                              kNoID, 0})}});
    return scheme;
}

void Explicate(benchmark::State& state) {
    const fs::path db = Database();
    if (!fs::exists(db)) {
        state.SkipWithError("the database could not be built");
        return;
    }
    const int parcels = int(state.range(0));
    std::vector<TM2ID> marked;
    for (int i = 1; i <= parcels; ++i)
        marked.push_back(M2ID("O" + std::to_string(i)));
    const TExplScheme scheme = Scheme();
    std::size_t failed = 0, rows = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const TComPtr<IM2AddOnManager> manager =
            CreateAddOnManager(std::make_shared<THostSession>(TGisStore::Open(db)));
        const TM2ErrorInfoScope errorInfo(manager.Query<IM2ErrorInfo>());
        const TExplParams params;
        TExplReport report;
        TExplication explication({TM2GISDatabase(manager.Query<IM2GISDatabase>()),
                                  TM2MapObjects(manager.Query<IM2MapObjects>()),
                                  TM2GeometryLib(manager.Query<IM2GeometryLib>())},
                                 params, report);
        failed = explication.Explicate(scheme, marked).size();
        rows = report.Rows().size();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["parcels_with_errors"] = double(failed);
    state.counters["rows"] = double(rows);
    state.counters["us_per_parcel"] = seconds * 1e6 / parcels;
    state.counters["peak_MB"] = FileBench::PeakMegabytes();
}

BENCHMARK(Explicate)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
