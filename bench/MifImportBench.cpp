// The whole MIF/MID import into a new map database, as `terrim mif import`
// runs it: the scan, the default targets (a new map, layer, table and a style
// per style) and the run through the host interfaces, timed from creating the
// database to closing it. Two inputs (see MifBenchFiles.h): the pair of
// MifBench, about 200 MB (`large`), and 300 000 two-point polylines
// (`many_small`). Reports objects per second and the peak resident memory of
// the process. Where GDAL's ogr2ogr is on the PATH, it is timed converting the
// same pair into a GeoPackage in the same run, and the import's time is given
// as a multiple of it (`x_ogr2ogr`).

#include "Addons/MifBridge/MifImport.h"

#include "bench/MifBenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

namespace fs = std::filesystem;
using MifBenchFiles::TBenchFiles;

void BM_MifImportIntoDatabase(benchmark::State& state, const TBenchFiles& (*input)()) {
    const TBenchFiles& files = input();
    const double ogrSeconds = FileBench::Ogr2OgrSeconds(files.Mif);
    double seconds = 0;
    TMifImportResult result;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FileBench::TFreshDatabase database(files.Folder / "bench.tgis");
        {
            const TMifHost host = TMifHost::FromManager(database.Manager);
            TProgress progress;
            const TMifImportSource source{files.Mif};
            const TMifScanResult scan = ScanMifFile(source, progress);
            TMifTargets targets = BuildTargets(DefaultStyleChoices(scan), scan.Header, host);
            result = RunMifImport(source, scan, targets, TMifImportOptions(), host, progress,
                                  [] { return TTerritoryAnswer::taYes; });
        }
        database.Close();
        seconds = FileBench::SecondsSince(start);
        if (!result.Error.empty()) state.SkipWithError(result.Error.c_str());
    }
    state.counters["MB"] = double(files.Bytes) / (1 << 20);
    state.counters["objects"] = double(result.Imported);
    state.counters["objects_per_s"] = seconds > 0 ? double(result.Imported) / seconds : 0;
    FileBench::ReportAgainstOgr2Ogr(state, seconds, ogrSeconds);
}

BENCHMARK_CAPTURE(BM_MifImportIntoDatabase, large, MifBenchFiles::Files)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MifImportIntoDatabase, many_small, MifBenchFiles::SmallFiles)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
