#pragma once
// What the benchmarks of file readers share: a fast writer for the generated
// files, where they go and how large they are, `wc -l` and GDAL's ogr2ogr
// over the same files as yardsticks, a new host database to import into, and
// the peak resident memory of the process.
//
// Files go to $TMPDIR (or /tmp)/<name>; TERRIM_BENCH_MB sets the size of the
// large inputs in MiB (200 by default).

#include "Host/Model/AddOnManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace FileBench {

namespace fs = std::filesystem;

// A line writer that formats numbers without the locale and without streams.
class TLineWriter {
public:
    explicit TLineWriter(const fs::path& path) : FFile(path, std::ios::binary) {}
    ~TLineWriter() { Flush(); }

    TLineWriter& operator<<(std::string_view text) {
        FBuffer.append(text);
        if (FBuffer.size() > (1 << 20)) Flush();
        return *this;
    }
    TLineWriter& operator<<(int64_t n) {
        char text[24];
        return *this << std::string_view(text,
                                         size_t(std::to_chars(text, text + 24, n).ptr - text));
    }
    TLineWriter& Fixed(double value) {
        char text[64];
        const auto end = std::to_chars(text, text + 64, value, std::chars_format::fixed, 2).ptr;
        return *this << std::string_view(text, size_t(end - text));
    }
    void Flush() {
        FFile.write(FBuffer.data(), std::streamsize(FBuffer.size()));
        FWritten += FBuffer.size();
        FBuffer.clear();
    }
    uint64_t Written() const { return FWritten + FBuffer.size(); }

private:
    std::ofstream FFile;
    std::string FBuffer;
    uint64_t FWritten = 0;
};

inline fs::path Folder(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path folder = fs::path(tmp ? tmp : "/tmp") / name;
    fs::create_directories(folder);
    return folder;
}

inline uint64_t TargetBytes(uint64_t defaultMegabytes = 200) {
    const char* mb = std::getenv("TERRIM_BENCH_MB");
    return (mb ? uint64_t(std::atoll(mb)) : defaultMegabytes) << 20;
}

// The inputs of many small objects have this many, whatever TERRIM_BENCH_MB
// says: the cost per object, not per byte, is what they show.
constexpr int64_t kSmallObjects = 300000;

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of three runs of `wc -l` over the files, page cache warm; 0 when
// wc cannot run.
inline double WcSeconds(const std::vector<fs::path>& files) {
    std::string command = "wc -l";
    for (const fs::path& file : files)
        command += " '" + file.string() + "'";
    command += " > /dev/null";
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return 0;
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

inline double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024; // kilobytes on Linux
}

// A line "Name:   123 kB" of /proc/self/status in MB (Linux); 0 without it.
inline double StatusMegabytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":")) return std::stod(line.substr(name.size() + 1)) / 1024;
    return 0;
}
// Starts the peak resident memory over from what the process holds now, so
// that a run after a large set-up can tell its own growth; the memory held now.
inline double ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusMegabytes("VmRSS");
}
// How far the resident memory rose above `held` (ResetPeakMemory's answer)
// since then, in MB.
inline double PeakGrowthMegabytes(double held) {
    return std::max(0.0, StatusMegabytes("VmHWM") - held);
}

// The best of `runs` runs of `ogr2ogr -f GPKG` from the file into a new
// GeoPackage beside it, the whole command with its start and the closing of
// its output; 0 when ogr2ogr is not installed or fails. Called before the
// import it is compared with, so that its first run warms the page cache for
// both and forks a process that is still small.
inline double Ogr2OgrSeconds(const fs::path& input, int runs = 2) {
    if (std::system("command -v ogr2ogr > /dev/null 2>&1") != 0) return 0;
    const fs::path gpkg = fs::path(input).replace_extension(".ogr2ogr.gpkg");
    const std::string command =
        "ogr2ogr -f GPKG '" + gpkg.string() + "' '" + input.string() + "' > /dev/null 2>&1";
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        fs::remove(gpkg);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            best = 0;
            break;
        }
        best = std::min(best, SecondsSince(start));
    }
    fs::remove(gpkg);
    return best;
}

// Our import's time beside ogr2ogr's on the same input, and the peak memory
// of this process (run one benchmark per process for a figure of its own).
inline void ReportAgainstOgr2Ogr(benchmark::State& state, double seconds, double ogrSeconds) {
    state.counters["import_s"] = seconds;
    state.counters["ogr2ogr_s"] = ogrSeconds;
    state.counters["x_ogr2ogr"] = ogrSeconds > 0 ? seconds / ogrSeconds : 0;
    state.counters["peak_rss_MB"] = PeakMegabytes();
}

// A new database file at `path` (an old one and its log removed) and the host
// object over it. Close() ends the session as a command's exit does (the log
// written back into the database), once every interface taken from Manager
// is released; the files are removed when this goes.
class TFreshDatabase {
public:
    explicit TFreshDatabase(fs::path path) : FPath(std::move(path)) {
        RemoveFiles();
        Manager = CreateAddOnManager(std::make_shared<THostSession>(TGisStore::Create(FPath)));
    }
    ~TFreshDatabase() {
        Close();
        RemoveFiles();
    }
    TFreshDatabase(const TFreshDatabase&) = delete;
    TFreshDatabase& operator=(const TFreshDatabase&) = delete;

    void Close() { Manager.Reset(); }
    // Closed and opened again, as a database is between two runs of the
    // command: what a run left for its close (a deferred index) is done.
    void Reopen() {
        Close();
        Manager = CreateAddOnManager(std::make_shared<THostSession>(TGisStore::Open(FPath)));
    }

    TComPtr<IM2AddOnManager> Manager;

private:
    void RemoveFiles() const {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(fs::path(FPath.string() + suffix));
    }
    fs::path FPath;
};

} // namespace FileBench
