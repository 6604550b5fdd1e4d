#pragma once
// The MIF/MID pairs the MIF benchmarks read. Files(): about 200 MB of points,
// polylines (some of two sections), regions with holes and rotated texts in
// eight colours, with a MID row of six typed values each; TERRIM_BENCH_MB
// changes its size. SmallFiles(): 300 000 polylines of two points in four
// colours, with a MID row of a name and a code. Each is generated once into
// $TMPDIR/terrim-mif-bench (or /tmp) when first asked for, and removed at
// exit unless TERRIM_BENCH_KEEP is set.

#include "Platform/CodePages.h"

#include "bench/FileBenchSupport.h"

#include <cstdint>
#include <filesystem>
#include <random>

namespace MifBenchFiles {

namespace fs = std::filesystem;
using FileBench::TLineWriter;

struct TBenchFiles {
    fs::path Folder;
    fs::path Mif;
    fs::path Mid;
    uint64_t Bytes = 0;
    double WcSeconds = 0;

    // Generates the pair unless one of at least `targetBytes` is there.
    TBenchFiles(const char* stem, uint64_t targetBytes,
                void (*generate)(const TBenchFiles&, uint64_t));
    ~TBenchFiles() {
        if (!std::getenv("TERRIM_BENCH_KEEP")) fs::remove_all(Folder);
    }
};

inline void WritePoints(TLineWriter& mif, std::mt19937& rng, int count, double cx, double cy) {
    std::uniform_real_distribution<double> step(-25, 25);
    double x = cx, y = cy;
    for (int i = 0; i < count; ++i) {
        x += step(rng);
        y += step(rng);
        mif.Fixed(x) << " ";
        mif.Fixed(y) << "\r\n";
    }
}

inline void Generate(const TBenchFiles& files, uint64_t targetBytes) {
    TLineWriter mif(files.Mif), mid(files.Mid);
    mif << "Version 300\r\nCharset \"WindowsCyrillic\"\r\nDelimiter \",\"\r\n"
        << "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1000000, 1000000)\r\nColumns 6\r\n"
        << "  Name Char(40)\r\n  Code Integer\r\n  Area Decimal(12,2)\r\n  Ratio Float\r\n"
        << "  Surveyed Date\r\n  Valid Logical\r\nData\r\n\r\n";
    const std::string label = FromUtf8("Участок", kAnsiCodePage);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coord(0, 1000000);
    std::uniform_int_distribution<int> percent(0, 99), color(0, 7);
    for (int64_t n = 0; mif.Written() + mid.Written() < targetBytes; ++n) {
        const double cx = coord(rng), cy = coord(rng);
        const int kind = percent(rng);
        const int64_t style = color(rng) * 0x202020;
        if (kind < 30) {
            mif << "Point ";
            mif.Fixed(cx) << " ";
            mif.Fixed(cy) << "\r\n    Symbol (35," << style << ",12)\r\n";
        } else if (kind < 60) {
            const bool multiple = kind < 36;
            mif << (multiple ? "Pline Multiple 2\r\n" : "Pline ");
            for (int section = 0; section < (multiple ? 2 : 1); ++section) {
                const int points = 50 + int(rng() % 450);
                mif << (multiple ? "  " : "") << int64_t(points) << "\r\n";
                WritePoints(mif, rng, points, cx, cy);
            }
            mif << "    Pen (1,2," << style << ")\r\n";
        } else if (kind < 85) {
            const int rings = 2 + int(rng() % 3);
            mif << "Region " << int64_t(rings) << "\r\n";
            for (int ring = 0; ring < rings; ++ring) {
                const int points = 20 + int(rng() % 280);
                mif << "  " << int64_t(points) << "\r\n";
                WritePoints(mif, rng, points, cx + ring * 100, cy);
            }
            mif << "    Pen (1,2,0)\r\n    Brush (2," << style << ",16777215)\r\n";
        } else {
            mif << "Text\r\n    \"" << label << " " << n << "\"\r\n    ";
            mif.Fixed(cx) << " ";
            mif.Fixed(cy) << " ";
            mif.Fixed(cx + 40) << " ";
            mif.Fixed(cy + 8) << "\r\n    Font (\"Arial\",0,10," << style
                              << ")\r\n    Angle 15\r\n";
        }
        mid << "\"" << label << " \"\"" << n << "\"\"\"," << n << ",";
        mid.Fixed(cx / 100) << ",0.25,20240131," << (n % 2 ? "T" : "F") << "\r\n";
    }
}

// Two points a few metres apart, the pen in one of four colours.
inline void GenerateSmall(const TBenchFiles& files, uint64_t) {
    TLineWriter mif(files.Mif), mid(files.Mid);
    mif << "Version 300\r\nCharset \"WindowsCyrillic\"\r\nDelimiter \",\"\r\n"
        << "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1000000, 1000000)\r\nColumns 2\r\n"
        << "  Name Char(16)\r\n  Code Integer\r\nData\r\n\r\n";
    const std::string label = FromUtf8("Ребро", kAnsiCodePage);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> coord(0, 1000000);
    for (int64_t n = 0; n < FileBench::kSmallObjects; ++n) {
        mif << "Pline 2\r\n";
        WritePoints(mif, rng, 2, coord(rng), coord(rng));
        mif << "    Pen (1,2," << (n % 4) * 0x404040 << ")\r\n";
        mid << "\"" << label << " " << n << "\"," << n % 1000 << "\r\n";
    }
}

inline TBenchFiles::TBenchFiles(const char* stem, uint64_t targetBytes,
                                void (*generate)(const TBenchFiles&, uint64_t)) {
    Folder = FileBench::Folder("terrim-mif-bench");
    Mif = Folder / (std::string(stem) + ".mif");
    Mid = Folder / (std::string(stem) + ".mid");
    if (!fs::exists(Mif) || !fs::exists(Mid) ||
        fs::file_size(Mif) + fs::file_size(Mid) < targetBytes)
        generate(*this, targetBytes);
    Bytes = fs::file_size(Mif) + fs::file_size(Mid);
    WcSeconds = FileBench::WcSeconds({Mif, Mid});
}

inline const TBenchFiles& Files() {
    static const TBenchFiles files("bench", FileBench::TargetBytes(), Generate);
    return files;
}

inline const TBenchFiles& SmallFiles() {
    static const TBenchFiles files("small", 0, GenerateSmall);
    return files;
}

} // namespace MifBenchFiles
