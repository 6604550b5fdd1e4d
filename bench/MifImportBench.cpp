// The whole MIF/MID import into a new map database, as `terrim mif import`
// runs it: the scan, the default targets (a new map, layer, table and a style
// per style) and the run through the host interfaces, over the pair of
// MifBench (about 200 MB, see MifBenchFiles.h). Reports objects per second and
// the peak resident memory of the process. Where GDAL's ogr2ogr is on the
// PATH, it is timed converting the same pair into a GeoPackage in the same
// run, and the import's time is given as a multiple of it (`x_ogr2ogr`).

#include "Addons/MifBridge/MifImport.h"
#include "Host/Model/AddOnManager.h"

#include "bench/MifBenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using MifBenchFiles::Files;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ogr2ogr's time for the same pair, page cache warm; 0 when it is not installed.
double Ogr2OgrSeconds() {
    if (std::system("command -v ogr2ogr > /dev/null 2>&1") != 0) return 0;
    const fs::path out = Files().Folder / "ogr.gpkg";
    fs::remove(out);
    const std::string command =
        "ogr2ogr -f GPKG '" + out.string() + "' '" + Files().Mif.string() + "' > /dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = Seconds(start);
    fs::remove(out);
    return status == 0 ? seconds : 0;
}

void BM_MifImportIntoDatabase(benchmark::State& state) {
    const MifBenchFiles::TBenchFiles& files = Files();
    const double ogrSeconds = Ogr2OgrSeconds();
    const fs::path db = files.Folder / "bench.tgis";
    double seconds = 0;
    TMifImportResult result;
    for (auto _ : state) {
        fs::remove(db);
        const auto start = std::chrono::steady_clock::now();
        {
            auto session = std::make_shared<THostSession>(TGisStore::Create(db));
            const TMifHost host = TMifHost::FromManager(CreateAddOnManager(session));
            TProgress progress;
            const TMifImportSource source{files.Mif};
            const TMifScanResult scan = ScanMifFile(source, progress);
            TMifTargets targets = BuildTargets(DefaultStyleChoices(scan), scan.Header, host);
            result = RunMifImport(source, scan, targets, TMifImportOptions(), host, progress,
                                  [] { return TTerritoryAnswer::taYes; });
        }
        seconds = Seconds(start);
        if (!result.Error.empty()) state.SkipWithError(result.Error.c_str());
    }
    fs::remove(db);
    state.counters["MB"] = double(files.Bytes) / (1 << 20);
    state.counters["objects"] = double(result.Imported);
    state.counters["objects_per_s"] = seconds > 0 ? double(result.Imported) / seconds : 0;
    state.counters["import_s"] = seconds;
    state.counters["ogr2ogr_s"] = ogrSeconds;
    state.counters["x_ogr2ogr"] = ogrSeconds > 0 ? seconds / ogrSeconds : 0;
    state.counters["peak_rss_MB"] = FileBench::PeakMegabytes();
}

BENCHMARK(BM_MifImportIntoDatabase)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
