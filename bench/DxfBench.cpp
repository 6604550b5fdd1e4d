// The two passes of a DXF import over a drawing of about 200 MB: the scan
// (layers, styles, attribute definitions) and the import (every top-level
// entity into contours through the insert stack, handed to a client that only
// counts). Each pass reports MB/s, its time as a multiple of `wc -l` over the
// same file (measured in the same run, page cache warm), and the peak resident
// memory of the process, which must not grow with the drawing: only the blocks
// it inserts are held, each read once per pass.
//
// Beside them: the whole import run into a new database (objects per second,
// its time over the scan's, peak memory), GDAL's ogr2ogr writing the same
// drawing into a GeoPackage where it is installed, and "terrim dxf info
// --import" as a command beside `wc -l`.
//
// The drawing is generated into $TMPDIR/terrim-dxf-bench (or /tmp) and removed
// at exit unless TERRIM_BENCH_KEEP is set; TERRIM_BENCH_MB changes its size.

#include "Addons/DxfBridge/ACAD13.h"
#include "Addons/DxfBridge/DxfImport.h"
#include "Host/Model/AddOnManager.h"

#include "bench/FileBenchSupport.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using FileBench::PeakMegabytes;
using FileBench::TLineWriter;

// The import dialog reads through a buffer of this size.
constexpr uint16_t kReadBuffer = 4096;

struct TBenchFile {
    fs::path Folder;
    fs::path Dxf;
    uint64_t Bytes = 0;
    double WcSeconds = 0;

    TBenchFile();
    ~TBenchFile() {
        if (!std::getenv("TERRIM_BENCH_KEEP")) fs::remove_all(Folder);
    }
};

// Groups as the common writers put them: the code right-aligned in three places.
class TDxfWriter {
public:
    explicit TDxfWriter(const fs::path& path) : FOut(path) {}
    TDxfWriter& G(int code, std::string_view value) {
        Code(code);
        FOut << value << "\r\n";
        return *this;
    }
    TDxfWriter& G(int code, double value) {
        Code(code);
        FOut.Fixed(value) << "\r\n";
        return *this;
    }
    TDxfWriter& I(int code, int64_t value) {
        Code(code);
        FOut << value << "\r\n";
        return *this;
    }
    uint64_t Written() const { return FOut.Written(); }

private:
    void Code(int code) {
        if (code < 10)
            FOut << "  ";
        else if (code < 100)
            FOut << " ";
        FOut << int64_t(code) << "\r\n";
    }
    TLineWriter FOut;
};

constexpr const char* kLayers[] = {"ROADS", "BUILDINGS", "WATER", "TREES", "TEXT", "PARCELS"};

void WriteTables(TDxfWriter& w) {
    w.G(0, "SECTION").G(2, "HEADER").G(9, "$ACADVER").G(1, "AC1009");
    w.G(9, "$EXTMIN").G(10, 0.0).G(20, 0.0).G(9, "$EXTMAX").G(10, 1e6).G(20, 1e6);
    w.G(0, "ENDSEC").G(0, "SECTION").G(2, "TABLES");
    w.G(0, "TABLE").G(2, "LTYPE").I(70, 2);
    for (const char* name : {"CONTINUOUS", "DASHED"})
        w.G(0, "LTYPE").G(2, name).I(70, 0);
    w.G(0, "ENDTAB").G(0, "TABLE").G(2, "LAYER").I(70, 6);
    for (size_t i = 0; i < std::size(kLayers); ++i)
        w.G(0, "LAYER").G(2, kLayers[i]).I(70, 0).I(62, int64_t(i + 1)).G(6, "CONTINUOUS");
    w.G(0, "ENDTAB").G(0, "ENDSEC");
}

void WriteBlocks(TDxfWriter& w) {
    w.G(0, "SECTION").G(2, "BLOCKS");
    w.G(0, "BLOCK").G(8, "0").G(2, "TREE").I(70, 2).G(10, 0.0).G(20, 0.0);
    w.G(0, "CIRCLE").G(8, "0").G(10, 0.0).G(20, 0.0).G(40, 2.0);
    w.G(0, "LINE").G(8, "0").I(62, 0).G(10, -2.0).G(20, 0.0).G(11, 2.0).G(21, 0.0);
    w.G(0, "ATTDEF")
        .G(8, "0")
        .G(2, "AGE")
        .G(3, "Age")
        .G(1, "0")
        .I(70, 0)
        .G(10, 0.0)
        .G(20, 3.0)
        .G(40, 1.0);
    w.G(0, "ATTDEF").G(8, "0").G(2, "KIND").G(1, "").I(70, 1).G(10, 0.0).G(20, 4.0);
    w.G(0, "ENDBLK").G(8, "0");
    w.G(0, "BLOCK").G(8, "0").G(2, "HOUSE").I(70, 0).G(10, 0.0).G(20, 0.0);
    w.G(0, "LWPOLYLINE").G(8, "0").I(90, 5).I(70, 1);
    for (const auto& [x, y] : {std::pair{0, 0}, {10, 0}, {10, 8}, {5, 12}, {0, 8}})
        w.G(10, double(x)).G(20, double(y));
    w.G(0, "TEXT").G(8, "0").G(10, 1.0).G(20, 1.0).G(40, 2.0).G(1, "House");
    w.G(0, "INSERT").G(8, "0").G(2, "TREE").G(10, 15.0).G(20, 0.0);
    w.G(0, "ENDBLK").G(8, "0").G(0, "ENDSEC");
}

void WriteEntities(TDxfWriter& w, uint64_t targetBytes) {
    w.G(0, "SECTION").G(2, "ENTITIES");
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coord(0, 1000000), step(-25, 25);
    std::uniform_int_distribution<int> percent(0, 99), layer(0, 5);
    for (int64_t n = 0; w.Written() < targetBytes; ++n) {
        const double cx = coord(rng), cy = coord(rng);
        const int kind = percent(rng);
        const char* on = kLayers[layer(rng)];
        if (kind < 35) {
            const int points = 30 + int(rng() % 170);
            w.G(0, "LWPOLYLINE").G(8, on).I(90, points).I(70, kind % 2);
            double x = cx, y = cy;
            for (int i = 0; i < points; ++i) {
                w.G(10, x += step(rng)).G(20, y += step(rng));
                if (i % 7 == 3) w.G(42, 0.25);
            }
        } else if (kind < 75) {
            w.G(0, "LINE")
                .G(8, on)
                .I(62, 256)
                .G(10, cx)
                .G(20, cy)
                .G(11, cx + step(rng))
                .G(21, cy + step(rng));
        } else if (kind < 90) {
            w.G(0, "TEXT").G(8, "TEXT").G(10, cx).G(20, cy).G(40, 2.5).G(50, 15.0).G(
                1, "Parcel " + std::to_string(n));
        } else {
            const bool tree = kind < 96;
            w.G(0, "INSERT")
                .G(8, on)
                .I(66, 1)
                .G(2, tree ? "TREE" : "HOUSE")
                .G(10, cx)
                .G(20, cy)
                .G(41, 1.5)
                .G(42, 1.5)
                .G(50, double(n % 360));
            w.G(0, "ATTRIB")
                .G(8, on)
                .G(2, "AGE")
                .G(1, std::to_string(n % 90))
                .I(70, 0)
                .G(10, cx)
                .G(20, cy + 3)
                .G(40, 1.0);
            w.G(0, "ATTRIB").G(8, on).G(2, "KIND").G(1, tree ? "oak" : "brick").I(70, 1);
            w.G(0, "SEQEND").G(8, on);
        }
    }
    w.G(0, "ENDSEC").G(0, "EOF");
}

TBenchFile::TBenchFile() {
    Folder = FileBench::Folder("terrim-dxf-bench");
    Dxf = Folder / "bench.dxf";
    const uint64_t target = FileBench::TargetBytes();
    if (!fs::exists(Dxf) || fs::file_size(Dxf) < target) {
        TDxfWriter w(Dxf);
        WriteTables(w);
        WriteBlocks(w);
        WriteEntities(w, target);
    }
    Bytes = fs::file_size(Dxf);
    WcSeconds = FileBench::WcSeconds({Dxf});
}

const TBenchFile& File() {
    static const TBenchFile file;
    return file;
}

void Report(benchmark::State& state, double seconds, int64_t count) {
    const TBenchFile& file = File();
    state.counters["MB"] = double(file.Bytes) / (1 << 20);
    state.counters["MB_per_s"] = double(file.Bytes) / (1 << 20) / seconds;
    state.counters["count"] = double(count);
    state.counters["x_wc_l"] = file.WcSeconds > 0 ? seconds / file.WcSeconds : 0;
    state.counters["wc_l_s"] = file.WcSeconds;
    state.counters["peak_rss_MB"] = PeakMegabytes();
}

class TCountingClient : public TDxfImportClient {
public:
    void ObjectRead(TDxfReader&, TDxfImportObject& object) override {
        ++Objects;
        for (const TDxfImportShape& shape : object.Shapes)
            Commands += shape.Contour->GetCommandCount();
    }
    int64_t Objects = 0;
    int64_t Commands = 0;
};

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DxfScanPass(benchmark::State& state) {
    File(); // generated outside the timing
    double seconds = 0;
    int64_t entities = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::ifstream stream(File().Dxf, std::ios::binary);
        TDxfReader reader(stream, kReadBuffer);
        TDxfFile file;
        file.Read(reader);
        entities = file.EntityCount();
        seconds = Since(start);
    }
    Report(state, seconds, entities);
}

// The scan runs first (the import needs its blocks and layers) but is not timed.
void BM_DxfImportPass(benchmark::State& state) {
    double seconds = 0;
    int64_t objects = 0;
    for (auto _ : state) {
        std::ifstream stream(File().Dxf, std::ios::binary);
        TDxfReader reader(stream, kReadBuffer);
        TDxfFile file;
        file.Read(reader);
        const auto start = std::chrono::steady_clock::now();
        TCountingClient client;
        reader.SeekGroup(file.EntitiesPosition());
        file.Import(reader, 0, client, "ENDSEC");
        objects = client.Objects;
        benchmark::DoNotOptimize(client.Commands);
        seconds = Since(start);
    }
    Report(state, seconds, objects);
}

double& ImportRunSeconds() {
    static double seconds = 0;
    return seconds;
}

// The whole import run of the command and the wizard: the scan, then the
// creation of a map, layers, tables and styles and every object with its row
// into a new database through the host interfaces. Reported: objects per
// second, the run as a multiple of the scan alone (`x_scan`), and the peak
// resident memory (run it alone, --benchmark_filter=DxfImportRun, for a
// figure of its own).
void BM_DxfImportRun(benchmark::State& state) {
    File();
    double scanSeconds = 0, runSeconds = 0;
    int64_t objects = 0;
    for (auto _ : state) {
        const fs::path db = File().Folder / "run.tgis";
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(db.string() + suffix);
        const auto manager =
            CreateAddOnManager(std::make_shared<THostSession>(TGisStore::Create(db)));
        TDxfImportSession session(TDxfImportHost::FromManager(*manager));
        TProgress progress;
        auto start = std::chrono::steady_clock::now();
        if (!session.Scan(ReadDxfBatch(File().Dxf), false, progress).empty()) {
            state.SkipWithError("the drawing was not found");
            return;
        }
        scanSeconds = Since(start);
        start = std::chrono::steady_clock::now();
        const TDxfImportResult r = session.Run(progress);
        runSeconds = Since(start);
        if (!r.Error.empty()) {
            state.SkipWithError(r.Error.c_str());
            return;
        }
        objects = r.Objects;
    }
    state.counters["objects"] = double(objects);
    state.counters["objects_per_s"] = double(objects) / runSeconds;
    state.counters["scan_s"] = scanSeconds;
    state.counters["run_s"] = runSeconds;
    state.counters["x_scan"] = runSeconds / scanSeconds;
    state.counters["peak_rss_MB"] = PeakMegabytes();
    ImportRunSeconds() = runSeconds;
}

// The peer: GDAL writing the same drawing into a GeoPackage, where ogr2ogr
// is installed; `run_over_ogr2ogr` is the import run's time, measured before
// it in this process (0 when that did not run), over its own.
void BM_Ogr2OgrGpkg(benchmark::State& state) {
    if (std::system("command -v ogr2ogr > /dev/null 2>&1") != 0) {
        state.SkipWithError("ogr2ogr is not installed");
        return;
    }
    File();
    double seconds = 0;
    for (auto _ : state) {
        const fs::path gpkg = File().Folder / "peer.gpkg";
        fs::remove(gpkg);
        const std::string command = "ogr2ogr -f GPKG '" + gpkg.string() + "' '" +
                                    File().Dxf.string() + "' > /dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ogr2ogr failed");
            return;
        }
        seconds = Since(start);
    }
    state.counters["ogr2ogr_s"] = seconds;
    state.counters["run_over_ogr2ogr"] = ImportRunSeconds() > 0 ? ImportRunSeconds() / seconds : 0;
}

#ifdef TERRIM_COMMAND
// "terrim dxf info --import" over the drawing, the reader's own passes as the
// command runs them, beside `wc -l` (x_wc_l); the command's peak memory.
void BM_DxfInfoImportCommand(benchmark::State& state) {
    File();
    double seconds = 0;
    for (auto _ : state) {
        const std::string command = std::string("'") + TERRIM_COMMAND + "' dxf info --import '" +
                                    File().Dxf.string() + "' > /dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("terrim dxf info failed");
            return;
        }
        seconds = Since(start);
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["seconds"] = seconds;
    state.counters["x_wc_l"] = File().WcSeconds > 0 ? seconds / File().WcSeconds : 0;
    state.counters["wc_l_s"] = File().WcSeconds;
    state.counters["child_peak_rss_MB"] = double(children.ru_maxrss) / 1024;
}
BENCHMARK(BM_DxfInfoImportCommand)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
#endif

BENCHMARK(BM_DxfScanPass)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DxfImportPass)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DxfImportRun)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Ogr2OgrGpkg)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
