// The two passes of a DXF import over a drawing of about 200 MB: the scan
// (layers, styles, attribute definitions) and the import (every top-level
// entity into contours through the insert stack, handed to a client that only
// counts). Each pass reports MB/s, its time as a multiple of `wc -l` over the
// same file (measured in the same run, page cache warm), and the peak resident
// memory of the process, which must not grow with the drawing: only the blocks
// it inserts are held, each read once per pass.
//
// Beside them: "terrim dxf info --import" as a command beside `wc -l`, and the
// whole import run into a new database, as `terrim dxf import` runs it, beside
// GDAL's ogr2ogr writing the same drawing into a GeoPackage where it is
// installed, over that drawing (`large`) and over one of 300 000 short LINEs
// on four layers (`many_small`).
//
// The drawings are generated into $TMPDIR/terrim-dxf-bench (or /tmp) when first
// asked for and removed at exit unless TERRIM_BENCH_KEEP is set;
// TERRIM_BENCH_MB changes the size of the large one.

#include "Addons/DxfBridge/ACAD13.h"
#include "Addons/DxfBridge/DxfExport.h"
#include "Addons/DxfBridge/DxfImport.h"

#include "bench/FileBenchSupport.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using FileBench::PeakMegabytes;
using FileBench::SecondsSince;
using FileBench::TLineWriter;

// The import dialog reads through a buffer of this size.
constexpr uint16_t kReadBuffer = 4096;

class TDxfWriter;

struct TBenchFile {
    fs::path Folder;
    fs::path Dxf;
    uint64_t Bytes = 0;
    double WcSeconds = 0;

    // Writes the drawing unless one of at least `targetBytes` is there.
    TBenchFile(const char* name, uint64_t targetBytes,
               void (*writeEntities)(TDxfWriter&, uint64_t));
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

void WriteLargeEntities(TDxfWriter& w, uint64_t targetBytes) {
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

// Lines up to 35 m long scattered over the extent, colour by layer.
void WriteSmallEntities(TDxfWriter& w, uint64_t) {
    w.G(0, "SECTION").G(2, "ENTITIES");
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coord(0, 1000000), step(-25, 25);
    for (int64_t n = 0; n < FileBench::kSmallObjects; ++n) {
        const double x = coord(rng), y = coord(rng);
        w.G(0, "LINE")
            .G(8, kLayers[n % 4])
            .G(10, x)
            .G(20, y)
            .G(11, x + step(rng))
            .G(21, y + step(rng));
    }
    w.G(0, "ENDSEC").G(0, "EOF");
}

TBenchFile::TBenchFile(const char* name, uint64_t targetBytes,
                       void (*writeEntities)(TDxfWriter&, uint64_t)) {
    Folder = FileBench::Folder("terrim-dxf-bench");
    Dxf = Folder / name;
    if (!fs::exists(Dxf) || fs::file_size(Dxf) < targetBytes) {
        TDxfWriter w(Dxf);
        WriteTables(w);
        WriteBlocks(w);
        writeEntities(w, targetBytes);
    }
    Bytes = fs::file_size(Dxf);
    WcSeconds = FileBench::WcSeconds({Dxf});
}

const TBenchFile& File() {
    static const TBenchFile file("bench.dxf", FileBench::TargetBytes(), WriteLargeEntities);
    return file;
}

const TBenchFile& SmallFile() {
    static const TBenchFile file("small.dxf", 0, WriteSmallEntities);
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
        seconds = SecondsSince(start);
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
        seconds = SecondsSince(start);
    }
    Report(state, seconds, objects);
}

// The whole import run of the command and the wizard, timed from creating
// the database to closing it: the scan, then the creation of a map, layers,
// tables and styles and every object with its row through the host
// interfaces. Reported: objects per second, the scan and the rest apart
// (`scan_s`, `run_s`, their ratio `x_scan`), ogr2ogr's time on the same
// drawing measured before it (`ogr2ogr_s`, `x_ogr2ogr`), and the peak resident
// memory (run one input per process for a figure of its own).
void BM_DxfImportRun(benchmark::State& state, const TBenchFile& (*input)()) {
    const TBenchFile& drawing = input();
    const double ogrSeconds = FileBench::Ogr2OgrSeconds(drawing.Dxf);
    double seconds = 0, scanSeconds = 0, runSeconds = 0;
    int64_t objects = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FileBench::TFreshDatabase database(drawing.Folder / "run.tgis");
        TDxfImportResult result;
        {
            TDxfImportSession session(TDxfImportHost::FromManager(*database.Manager));
            TProgress progress;
            const auto scanStart = std::chrono::steady_clock::now();
            if (!session.Scan(ReadDxfBatch(drawing.Dxf), false, progress).empty()) {
                state.SkipWithError("the drawing was not found");
                return;
            }
            scanSeconds = SecondsSince(scanStart);
            const auto runStart = std::chrono::steady_clock::now();
            result = session.Run(progress);
            runSeconds = SecondsSince(runStart);
        }
        database.Close();
        seconds = SecondsSince(start);
        if (!result.Error.empty()) {
            state.SkipWithError(result.Error.c_str());
            return;
        }
        objects = result.Objects;
    }
    state.counters["MB"] = double(drawing.Bytes) / (1 << 20);
    state.counters["objects"] = double(objects);
    state.counters["objects_per_s"] = double(objects) / seconds;
    state.counters["scan_s"] = scanSeconds;
    state.counters["run_s"] = runSeconds;
    state.counters["x_scan"] = runSeconds / scanSeconds;
    FileBench::ReportAgainstOgr2Ogr(state, seconds, ogrSeconds);
}

// Seconds the reader takes to read the drawing into objects: the scan and
// the entity pass, as an import runs them, without a database.
double ReadSeconds(const fs::path& dxf) {
    const auto start = std::chrono::steady_clock::now();
    std::ifstream stream(dxf, std::ios::binary);
    TDxfReader reader(stream, kReadBuffer);
    TDxfFile file;
    file.Read(reader);
    TCountingClient client;
    reader.SeekGroup(file.EntitiesPosition());
    file.Import(reader, 0, client, "ENDSEC");
    benchmark::DoNotOptimize(client.Commands);
    return SecondsSince(start);
}

// The objects imported from the large drawing (not timed), exported again
// as plain entities or as blocks with their values: the drawing written in
// MB per second, database reads included, beside the reader's read of the
// drawing they came from into objects (`read_MB_per_s`; `x_read`: the
// export's speed over the reader's, 1 or more is as fast), the peak resident
// memory, and how far the export raised it (`growth_MB`).
void BM_DxfExportRun(benchmark::State& state, bool asBlocks) {
    const TBenchFile& drawing = File();
    const double readMBps = double(drawing.Bytes) / (1 << 20) / ReadSeconds(drawing.Dxf);
    FileBench::TFreshDatabase database(drawing.Folder / "export.tgis");
    TDxfExportOptions options;
    {
        TDxfImportSession session(TDxfImportHost::FromManager(*database.Manager));
        TProgress progress;
        if (!session.Scan(ReadDxfBatch(drawing.Dxf), false, progress).empty() ||
            !session.Run(progress).Error.empty()) {
            state.SkipWithError("the drawing was not imported");
            return;
        }
    }
    database.Reopen();
    // The import's pages reach the disk first: the kernel would otherwise
    // hold the export's writes back while it writes them.
    sync();
    const double held = FileBench::ResetPeakMemory();
    const TDxfExportHost host = TDxfExportHost::FromManager(*database.Manager);
    for (const TM2ID& map : host.Project.GetMapList().ToVector())
        for (const TM2ID& layer : host.Db.GetLayerList(map).ToVector())
            options.Layers.push_back(layer);
    options.Path = drawing.Folder / "export.dxf";
    options.View = {-1e12, -1e12, 1e12, 1e12};
    options.AsBlocks = options.WithData = asBlocks;
    double seconds = 0;
    TDxfExportResult result;
    for (auto _ : state) {
        TProgress progress;
        const auto start = std::chrono::steady_clock::now();
        result = RunDxfExport(host, options, progress);
        seconds = SecondsSince(start);
    }
    const double megabytes = double(fs::file_size(options.Path)) / (1 << 20);
    fs::remove(options.Path);
    state.counters["MB"] = megabytes;
    state.counters["MB_per_s"] = megabytes / seconds;
    state.counters["read_MB_per_s"] = readMBps;
    state.counters["x_read"] = megabytes / seconds / readMBps;
    state.counters["objects"] = double(result.Objects);
    state.counters["entities"] = double(result.Entities);
    state.counters["peak_rss_MB"] = PeakMegabytes();
    state.counters["growth_MB"] = FileBench::PeakGrowthMegabytes(held);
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
        seconds = SecondsSince(start);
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
BENCHMARK_CAPTURE(BM_DxfImportRun, large, File)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DxfImportRun, many_small, SmallFile)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DxfExportRun, entities, false)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DxfExportRun, blocks, true)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
