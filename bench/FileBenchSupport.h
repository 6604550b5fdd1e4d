#pragma once
// What the benchmarks of file readers share: a fast writer for the generated
// files, where they go and how large they are, `wc -l` over the same files as
// the yardstick, and the peak resident memory of the process.
//
// Files go to $TMPDIR (or /tmp)/<name>; TERRIM_BENCH_MB sets their size in
// MiB (200 by default).

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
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

inline uint64_t TargetBytes() {
    const char* mb = std::getenv("TERRIM_BENCH_MB");
    return uint64_t(mb ? std::atoll(mb) : 200) << 20;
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

} // namespace FileBench
