// The whole MIF/MID import into a new map database, as `terrim mif import`
// runs it: the scan, the default targets (a new map, layer, table and a style
// per style) and the run through the host interfaces, timed from creating the
// database to closing it. Two inputs (see MifBenchFiles.h): the pair of
// MifBench, about 200 MB (`large`), and 300 000 two-point polylines
// (`many_small`). Reports objects per second and the peak resident memory of
// the process. Where GDAL's ogr2ogr is on the PATH, it is timed converting the
// same pair into a GeoPackage in the same run, and the import's time is given
// as a multiple of it (`x_ogr2ogr`). Beside them, the export of the large
// pair's objects back to MIF/MID.

#include "Addons/MifBridge/MifExport.h"
#include "Addons/MifBridge/MifImport.h"

#include "bench/MifBenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using MifBenchFiles::TBenchFiles;

// The pair imported with the wizard's default choices, as `terrim mif import` does.
TMifImportResult ImportPair(const fs::path& mif, FileBench::TFreshDatabase& database) {
    const TMifHost host = TMifHost::FromManager(database.Manager);
    TProgress progress;
    const TMifImportSource source{mif};
    const TMifScanResult scan = ScanMifFile(source, progress);
    TMifTargets targets = BuildTargets(DefaultStyleChoices(scan), scan.Header, host);
    return RunMifImport(source, scan, targets, TMifImportOptions(), host, progress,
                        [] { return TTerritoryAnswer::taYes; });
}

void BM_MifImportIntoDatabase(benchmark::State& state, const TBenchFiles& (*input)()) {
    const TBenchFiles& files = input();
    const double ogrSeconds = FileBench::Ogr2OgrSeconds(files.Mif);
    double seconds = 0;
    TMifImportResult result;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FileBench::TFreshDatabase database(files.Folder / "bench.tgis");
        result = ImportPair(files.Mif, database);
        database.Close();
        seconds = FileBench::SecondsSince(start);
        if (!result.Error.empty()) state.SkipWithError(result.Error.c_str());
    }
    state.counters["MB"] = double(files.Bytes) / (1 << 20);
    state.counters["objects"] = double(result.Imported);
    state.counters["objects_per_s"] = seconds > 0 ? double(result.Imported) / seconds : 0;
    FileBench::ReportAgainstOgr2Ogr(state, seconds, ogrSeconds);
}

// Seconds our parser takes to read the pair into objects with their values.
double ParseSeconds(const TBenchFiles& files) {
    const auto start = std::chrono::steady_clock::now();
    TMIFInfo header;
    TMIFMIDParser parser(files.Mif, false, nullptr, header, files.Mid);
    for (TMIFObject object; parser.ReadObject(object);)
        benchmark::DoNotOptimize(object.Values.size());
    return FileBench::SecondsSince(start);
}

// The objects of the large pair imported (not timed) and exported again as
// "terrim mif export" does: the pair written in MB per second beside our
// parser's reading of the pair they came from (`read_MB_per_s`; `x_read`,
// the export's speed over the parser's, 1 or more is as fast), the peak
// resident memory, and how far the export raised it (`growth_MB`).
void BM_MifExportFromDatabase(benchmark::State& state) {
    const TBenchFiles& files = MifBenchFiles::Files();
    const double readMBps = double(files.Bytes) / (1 << 20) / ParseSeconds(files);
    FileBench::TFreshDatabase database(files.Folder / "export.tgis");
    if (const TMifImportResult imported = ImportPair(files.Mif, database); !imported.Error.empty()) {
        state.SkipWithError(imported.Error.c_str());
        return;
    }
    database.Reopen();
    sync(); // the import's pages reach the disk before the export is timed
    const double held = FileBench::ResetPeakMemory();
    const TMifHost host = TMifHost::FromManager(database.Manager);
    TMifExportOptions options;
    for (const TM2ID& map : host.Project.GetMapList().ToVector())
        for (const TM2ID& layer : host.Db.GetLayerList(map).ToVector())
            options.Layers.push_back({layer, std::nullopt});
    options.Writer.FileNameFormat = (files.Folder / "export-%l").string();
    options.Writer.OverwritePrompt = false;
    double seconds = 0, megabytes = 0;
    TMifExportResult result;
    for (auto _ : state) {
        TProgress progress;
        const auto start = std::chrono::steady_clock::now();
        result = RunMifExport(host, options, {}, progress);
        seconds = FileBench::SecondsSince(start);
    }
    int objects = 0;
    for (const TMifExportedPair& pair : result.Pairs) {
        fs::path mid = pair.Mif;
        megabytes += double(fs::file_size(pair.Mif) + fs::file_size(mid.replace_extension(".mid"))) / (1 << 20);
        objects += pair.HostObjects;
        fs::remove(pair.Mif);
        fs::remove(mid);
    }
    if (!result.Failure.empty()) state.SkipWithError(result.Failure.c_str());
    state.counters["MB"] = megabytes;
    state.counters["MB_per_s"] = megabytes / seconds;
    state.counters["read_MB_per_s"] = readMBps;
    state.counters["x_read"] = megabytes / seconds / readMBps;
    state.counters["objects"] = objects;
    state.counters["peak_rss_MB"] = FileBench::PeakMegabytes();
    state.counters["growth_MB"] = FileBench::PeakGrowthMegabytes(held);
}

BENCHMARK_CAPTURE(BM_MifImportIntoDatabase, large, MifBenchFiles::Files)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MifImportIntoDatabase, many_small, MifBenchFiles::SmallFiles)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_MifExportFromDatabase)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
