#pragma once
// What the benchmarks of a server database share: a private PostgreSQL
// server started for the run (the tests' own: initdb into a temporary
// folder, a Unix socket only, no fsync, so that the disk does not decide
// the figures) and GDAL's ogr2ogr loading the same file into the same server.

#include "Host/Store/tests/PgTestServer.h"

#include "bench/FileBenchSupport.h"

#include <filesystem>

namespace ServerBench {

namespace fs = std::filesystem;

// A new, empty database with PostGIS on the run's server; its connection text.
inline std::string NewDatabase() {
    return TPgTestServer::Shared().NewDatabase();
}

// The best of `runs` runs of `ogr2ogr -f PostgreSQL` with COPY from the file
// into a new database of the same server, the whole command with its start;
// 0 when ogr2ogr is not installed or fails. Lines of several parts make the
// layer's lines multi-lines, as a shapefile's polyline may be either; dates
// go as text, as ogr2ogr reads the generated ones as "0000/00/00", which the
// server refuses.
inline double Ogr2OgrSeconds(const fs::path& input, int runs = 2) {
    if (std::system("command -v ogr2ogr > /dev/null 2>&1") != 0) return 0;
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const std::string command =
            "PG_USE_COPY=YES ogr2ogr -f PostgreSQL 'PG:" + NewDatabase() + "' '" + input.string() +
            "' -nlt PROMOTE_TO_MULTI -fieldTypeToString Date > /dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return 0;
        best = std::min(best, FileBench::SecondsSince(start));
    }
    return best;
}

} // namespace ServerBench
