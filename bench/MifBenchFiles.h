#pragma once
// The MIF/MID pair of about 200 MB that the MIF benchmarks read: points,
// polylines (some of two sections), regions with holes and rotated texts in
// eight colours, with a MID row of six typed values each. Generated once into
// $TMPDIR/terrim-mif-bench (or /tmp) and removed at exit unless
// TERRIM_BENCH_KEEP is set; TERRIM_BENCH_MB changes its size.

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

    TBenchFiles();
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

inline TBenchFiles::TBenchFiles() {
    Folder = FileBench::Folder("terrim-mif-bench");
    Mif = Folder / "bench.mif";
    Mid = Folder / "bench.mid";
    const uint64_t target = FileBench::TargetBytes();
    if (!fs::exists(Mif) || fs::file_size(Mif) + fs::file_size(Mid) < target)
        Generate(*this, target);
    Bytes = fs::file_size(Mif) + fs::file_size(Mid);
    WcSeconds = FileBench::WcSeconds({Mif, Mid});
}

inline const TBenchFiles& Files() {
    static const TBenchFiles files;
    return files;
}

} // namespace MifBenchFiles
