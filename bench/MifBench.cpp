// The two passes an import makes over a MIF/MID pair of about 200 MB: the scan
// (counts, distinct styles, extent) and the import (every object transformed by
// the chain's matrix into a contour, its MID values taken). Each pass reports
// MB/s, its time as a multiple of `wc -l` over the same two files (measured in
// the same run, page cache warm), and the peak resident memory of the process.
// The pair is generated as MifBenchFiles.h says.

#include "Addons/MifBridge/MifScan.h"
#include "TmLib/Complex.h"
#include "TmLib/Transformer.h"

#include "bench/MifBenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using FileBench::PeakMegabytes;
using MifBenchFiles::Files;
using MifBenchFiles::TBenchFiles;

void Report(benchmark::State& state, double seconds, int64_t objects) {
    const TBenchFiles& files = Files();
    state.SetBytesProcessed(int64_t(files.Bytes) * int64_t(state.iterations()));
    state.counters["MB"] = double(files.Bytes) / (1 << 20);
    state.counters["objects"] = double(objects);
    state.counters["x_wc_l"] = files.WcSeconds > 0 ? seconds / files.WcSeconds : 0;
    state.counters["wc_l_s"] = files.WcSeconds;
    state.counters["peak_rss_MB"] = PeakMegabytes();
}

void BM_MifScanPass(benchmark::State& state) {
    const TBenchFiles& files = Files();
    double seconds = 0;
    int64_t objects = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TMIFInfo header;
        TMIFMIDParser parser(files.Mif, false, nullptr, header, files.Mid);
        TMIFScanSummary summary;
        ScanMif(parser, summary);
        objects = summary.Objects;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, seconds, objects);
}

// What the import does with each object short of the host: the points through
// the matrix into a contour, and the values taken over.
void BM_MifImportPass(benchmark::State& state) {
    const TBenchFiles& files = Files();
    TTransformData chain;
    chain.LoadFromString("<T(-500000 -500000)S(2 2)R(0.1)>");
    TAffineMatrix matrix;
    chain.BuildMatrix(matrix);
    double seconds = 0;
    int64_t objects = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TMIFInfo header;
        TMIFMIDParser parser(files.Mif, false, nullptr, header, files.Mid);
        TContour contour;
        std::vector<std::string> values;
        objects = 0;
        for (TMIFObject object; parser.ReadObject(object); ++objects) {
            contour.Clear();
            if (const auto* sections =
                    dynamic_cast<const TMifObjectSectionsData*>(object.Data.get()))
                for (const TMIFSection& section : sections->Sections)
                    for (size_t i = 0; i < section.size(); ++i) {
                        const TDPoint p = matrix.TransformPoint(section[i]);
                        i == 0 ? contour.AddMoveTo(p) : contour.AddLineTo(p);
                    }
            else if (object.Data->HasExtent)
                contour.AddMoveTo(matrix.TransformPoint(object.Data->Extent.Center()));
            values.swap(object.Values);
            benchmark::DoNotOptimize(contour.GetPointCount());
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, seconds, objects);
}

BENCHMARK(BM_MifScanPass)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_MifImportPass)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace
