// Drawing maps from the store of the host benchmark's size into a 1920 x 1080
// image: a window holding 1 % of the objects, and a full view of 100 000.
//
// Each object is a square of 4 m with a pen-and-translucent-brush painter,
// scattered over 10 km x 10 km. The stores are built once, by bare SQLite
// statements, and kept in $TMPDIR/terrim-render-bench/ for later runs. Run one
// size per process to compare peak memory:
//   RenderBench --benchmark_filter='^Window/100000/'
//   RenderBench --benchmark_filter='^Window/1000000/'
//
// The store maps its file into memory (up to 1 GB) and keeps a page cache of
// 64 MB, so the pages that a drawing touches count in the resident size
// (file_MB) until the cache's cap. WindowLean closes the map and keeps
// 8 MB of cache, which leaves what the drawing itself holds.
#include "Host/App/MapImage.h"
#include "Host/App/MapRenderer.h"
#include "bench/MapBenchStore.h"

#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

constexpr double kExtent = 10000; // metres
constexpr double kSide = 4;       // metres
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

TM2PainterAttrs ParcelPainter() {
    TM2PainterAttrs p{};
    p.PainterType = kptSimple;
    p.Simple().Pen = {kpsSolid, 0.2, 0, 0x00204080};
    p.Simple().Brush = {kbsSolid, 0x0080C880, 0, 5};
    return p;
}

// The store of `count` objects, built on first use.
fs::path StoreOf(int count) {
    return MapBench::Store("terrim-render-bench", "objects-" + std::to_string(count), count,
                           ParcelPainter(), MapBench::RandomSquares(kExtent, kSide));
}

struct TTimes {
    std::vector<double> Milliseconds;
    double Objects = 0;

    void Report(benchmark::State& state) {
        std::sort(Milliseconds.begin(), Milliseconds.end());
        state.counters["median_ms"] = Milliseconds[Milliseconds.size() / 2];
        state.counters["max_ms"] = Milliseconds.back();
        state.counters["objects_drawn"] = Objects / double(Milliseconds.size());
        state.counters["peak_rss_MB"] = FileBench::PeakMegabytes();
        state.counters["anon_MB"] = ResidentMegabytes("RssAnon:");
        state.counters["file_MB"] = ResidentMegabytes("RssFile:");
    }

    // A line of /proc/self/status, now.
    static double ResidentMegabytes(const std::string& field) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024;
        return 0;
    }
};

void Draw(benchmark::State& state, const TBounds& (*next)(std::mt19937&), bool lean = false) {
    const int count = static_cast<int>(state.range(0));
    const fs::path path = StoreOf(count);
    EnsureGuiApplication();
    THostSession session(TGisStore::Open(path));
    if (lean) session.Store().Database().Execute("PRAGMA mmap_size = 0; PRAGMA cache_size = -8192");
    const std::vector<TKey> maps = session.Store().ProjectMaps();
    TMapRenderer renderer(session);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(7);
    TTimes times;
    for (auto _ : state) {
        const TMapViewState view = TMapViewState::Fit(next(random), kWidth, kHeight, 0);
        const auto start = std::chrono::steady_clock::now();
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.Draw(painter, view, maps);
        painter.end();
        times.Milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        times.Objects += double(renderer.ObjectsRead());
    }
    times.Report(state);
}

// A window of 1 % of the extent's area, 16:9 like the image, at random.
const TBounds& RandomWindow(std::mt19937& random) {
    static TBounds window;
    const double height = kExtent * 0.1 * 0.75, width = kExtent * 0.01 * kExtent / height;
    std::uniform_real_distribution<double> x(0, kExtent - width), y(0, kExtent - height);
    const double x1 = x(random), y1 = y(random);
    window = {x1, y1, x1 + width, y1 + height};
    return window;
}

const TBounds& Everything(std::mt19937&) {
    static const TBounds all{0, 0, kExtent, kExtent};
    return all;
}

void Window(benchmark::State& state) {
    Draw(state, RandomWindow);
}

void WindowLean(benchmark::State& state) {
    Draw(state, RandomWindow, true);
}

void FullView(benchmark::State& state) {
    Draw(state, Everything);
}

BENCHMARK(Window)->Arg(100000)->Arg(1000000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowLean)->Arg(100000)->Arg(1000000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(FullView)->Arg(100000)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
