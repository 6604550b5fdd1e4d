// "terrim check" over generated databases, the database of each run built
// once, by a child process so that its memory does not count, in
// $TMPDIR/terrim-check-bench/ and kept for later runs. Each run reports its
// time, the errors found and the peak resident memory of the process
// (`peak_MB`; run one benchmark per process for a figure of its own: what an
// earlier run freed may stay resident).
//
// Semantic: "--checks semantic" over 1 000 000 objects in 20 layers, each
// layer with a one-to-one table that lacks the rows of 1 % of its objects
// (10 000 errors expected).
//
// Spatial: "--checks spatial" over 8 100 and 81 000 polygons in 10 layers,
// each a ring of 20-200 vertices (one in ten with arcs), 1 % of them broken
// in each of ten ways, one per error type of the geometry checker. The run
// fails when a type's count in the report differs from what was planted
// (two kinds give a second type as well, see TypesOfBreaks).
// Targets: 81 000 polygons in under 30 s and under 256 MB; the time per
// object (`us_per_object`) of the two sizes equal, the time growing linearly.
#include "Host/Cli/CheckCommands.h"
#include "Host/Store/GisStore.h"
#include "Sdk/M2Constants.h"
#include "bench/FileBenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kLayers = 20;
constexpr int kObjectsPerLayer = 50'000;
// Every this-many-th object has no row.
constexpr int kMissingEvery = 100;
// The objects of a layer lie in rows of this many, one unit apart.
constexpr int kRowLength = 250;

TStoredShapes Point(int i, TKey style) {
    const double x = i % kRowLength, y = double(i / kRowLength);
    return {{style, {{TStoredCommandType::scMoveTo, x, y, 0}}}};
}

void BuildDatabase(const fs::path& path) {
    const fs::path building = path.string() + ".building";
    fs::remove(building);
    auto store = TGisStore::Create(building);
    const TKey area = store->Project().AreaKey;
    store->BeginBatch();
    const TKey map = store->AddMap({area, "Проверка", 3, 0, 0});
    store->AddProjectMap(map);
    for (int l = 0; l < kLayers; ++l) {
        const TKey layer = store->AddLayer({map, "Слой " + std::to_string(l + 1), 0, 0});
        TStyleRecord styleRecord;
        styleRecord.Name = "Точка";
        styleRecord.Flags = 1;
        styleRecord.MinPoints = 1;
        const TKey style = store->AddStyle(layer, styleRecord);
        const std::string table = "rows" + std::to_string(l + 1);
        store->AddTable(layer, table, true, "CREATE TABLE \"" + table + "\" (\"NAME\" CHAR(20))");
        TSqlStatement insert =
            store->Database().Prepare("INSERT INTO \"" + table + "\" (ID, NAME) VALUES (?1, ?2)");
        for (int i = 0; i < kObjectsPerLayer; ++i) {
            const TKey object = store->AddObject(layer, Point(i, style));
            if (i % kMissingEvery == kMissingEvery - 1) continue;
            insert.Bind(1, FormatId(TIdKind::ikObject, object)).Bind(2, "x").Run();
        }
    }
    store->CommitBatch();
    store.reset();
    fs::rename(building, path);
}

// Built by a child, so that the benchmark's peak memory is the check's own.
fs::path BuiltOnce(const std::string& name, const std::function<void(const fs::path&)>& build) {
    const fs::path path = FileBench::Folder("terrim-check-bench") / name;
    if (fs::exists(path)) return path;
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            build(path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return path;
}

fs::path Database() {
    return BuiltOnce("check-1000000.tgis", BuildDatabase);
}

void SemanticCheck(benchmark::State& state) {
    const fs::path db = Database();
    if (!fs::exists(db)) {
        state.SkipWithError("the database could not be built");
        return;
    }
    std::size_t errors = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        TProgress progress;
        const int status = RunCheck({db.string(), "--checks", "semantic"}, out, err, progress);
        if (status != 1) state.SkipWithError(("status " + std::to_string(status)).c_str());
        const std::string text = out.str();
        errors = 0;
        for (std::size_t at = text.find("    Не найдена запись"); at != std::string::npos;
             at = text.find("    Не найдена запись", at + 1))
            ++errors;
    }
    state.counters["errors"] = double(errors);
    state.counters["peak_MB"] = FileBench::PeakMegabytes();
}

BENCHMARK(SemanticCheck)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- Spatial --------------------------------------------------------------------------------

constexpr int kSpatialLayers = 10;
// Each object has a cell of its own in a square grid, so that none overlap.
constexpr double kCell = 120;
// The broken objects: index % 100 == the kind.
enum TBreak {
    bkNoShapes,      // DontExistShapes
    bkEmptyShape,    // ExistEmptyShapes
    bkTinyRing,      // ExistSmallShapes
    bkRepeatedPoint, // ExistEqualPoints
    bkBowTie,        // SelfIntersectionShapes
    bkRingAndLine,   // ShapeExistDifferentParts
    bkNoGeometry,    // NotExistGeometryShapes
    bkTooManyPoints, // MaxPointCount
    bkNearPoints,    // NearPoints
    bkOutside,       // NotInArea
    bkKinds
};
constexpr int kBreakEvery = 100;

// The error types each kind of broken object gives. An empty shape also has
// fewer points than its style's minimum, and a tiny ring's points are near.
const std::vector<std::vector<std::string>>& TypesOfBreaks() {
    static const std::vector<std::vector<std::string>> types{
        {"DontExistShapes"},
        {"ExistEmptyShapes", "MinPointCount"},
        {"ExistSmallShapes", "NearPoints"},
        {"ExistEqualPoints"},
        {"SelfIntersectionShapes"},
        {"ShapeExistDifferentParts"},
        {"NotExistGeometryShapes"},
        {"MaxPointCount"},
        {"NearPoints"},
        {"NotInArea"},
    };
    return types;
}

int GridColumns(int objects) {
    return int(std::ceil(std::sqrt(double(objects))));
}

// The territory holds the grid with a margin for arcs bulging out of a cell.
TBounds Territory(int objects) {
    const int columns = GridColumns(objects);
    const int rows = (objects + columns - 1) / columns;
    return {-kCell, -kCell, (columns + 1) * kCell, (rows + 1) * kCell};
}

// A vertex and the convexity of the edge that arrives at it (at the first
// vertex: of the closing edge).
struct TRingVertex {
    double X, Y, Convexity;
};
using TRing = std::vector<TRingVertex>;

// A star around the centre: the angles evenly spaced, so the ring never
// crosses itself. Its radii lie between 0.75 and 1 of `radius` at random,
// or, for a ring of arcs, follow a gentle wave that keeps the ring convex:
// an arc bulging out of a spike would cross the spike's other edge.
// Neighbours stay apart by more than the checker's tolerance of 0.1 on some
// axis.
TRing StarRing(std::mt19937& random, double cx, double cy, double radius, int vertices,
               bool smooth) {
    std::uniform_real_distribution<double> factor(0.75, 1), phase(0, 2 * std::numbers::pi);
    const double wave = phase(random);
    TRing ring;
    ring.reserve(std::size_t(vertices) + 1);
    for (int j = 0; j < vertices; ++j) {
        const double angle = 2 * std::numbers::pi * j / vertices;
        const double r =
            radius * (smooth ? 0.9 + 0.1 * std::sin(2 * angle + wave) : factor(random));
        ring.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle), 0});
    }
    return ring;
}

std::vector<TStoredCommand> RingCommands(const TRing& ring) {
    using T = TStoredCommandType;
    std::vector<TStoredCommand> commands;
    commands.reserve(ring.size() + 1);
    commands.push_back({T::scMoveTo, ring[0].X, ring[0].Y, 0});
    for (std::size_t j = 1; j < ring.size(); ++j)
        commands.push_back({ring[j].Convexity != 0 ? T::scArcTo : T::scLineTo, ring[j].X, ring[j].Y,
                            ring[j].Convexity});
    if (ring[0].Convexity != 0)
        commands.push_back({T::scCloseByArc, 0, 0, ring[0].Convexity});
    else
        commands.push_back({T::scCloseByLine, 0, 0, 0});
    return commands;
}

// The shapes of object `index`: a sound polygon, or one broken by its kind.
TStoredShapes Polygon(std::mt19937& random, int index, int objects, TKey geometry, TKey plain) {
    using T = TStoredCommandType;
    const int columns = GridColumns(objects);
    std::uniform_real_distribution<double> size(10, 25), unit(0, 1);
    std::uniform_int_distribution<int> vertices(20, 200);
    const int kind = index % kBreakEvery;
    const double radius = kind == bkTooManyPoints ? 50 : size(random);
    // The centre anywhere in its cell that keeps the ring inside it.
    std::uniform_real_distribution<double> shift(-(kCell / 2 - radius - 5), kCell / 2 - radius - 5);
    double cx = (index % columns + 0.5) * kCell + shift(random);
    const double cy = (index / columns + 0.5) * kCell + shift(random);
    if (kind == bkOutside) cx -= Territory(objects).X2 + 1000;
    const bool arcs = kind >= bkKinds && unit(random) < 0.1;
    TRing ring =
        StarRing(random, cx, cy, radius, kind == bkTooManyPoints ? 1500 : vertices(random), arcs);
    if (arcs) {
        // Bulging outwards: the ring runs counter-clockwise.
        std::uniform_real_distribution<double> convexity(0.1, 0.3);
        for (TRingVertex& v : ring)
            if (unit(random) < 0.3) v.Convexity = convexity(random);
    }
    switch (kind) {
    case bkNoShapes:
        return {};
    case bkEmptyShape:
        return {{geometry, RingCommands(ring)}, {geometry, {}}};
    case bkTinyRing: {
        std::vector<TStoredCommand> tiny{{T::scMoveTo, cx + 4e-10, cy, 0}};
        constexpr double kOffsets[][2] = {{0, 4e-10}, {-4e-10, 0}, {0, -4e-10}};
        for (const auto& [dx, dy] : kOffsets)
            tiny.push_back({T::scLineTo, cx + dx, cy + dy, 0});
        tiny.push_back({T::scCloseByLine, 0, 0, 0});
        return {{geometry, tiny}};
    }
    case bkRepeatedPoint: {
        const TRingVertex repeated = ring[5];
        ring.insert(ring.begin() + 5, repeated);
        break;
    }
    case bkBowTie:
        // Vertices half a turn apart change places: the edges to and from
        // them cross near the centre.
        std::swap(ring[ring.size() / 4], ring[ring.size() / 4 + ring.size() / 2]);
        break;
    case bkRingAndLine: {
        std::vector<TStoredCommand> commands = RingCommands(ring);
        commands.push_back({T::scMoveTo, cx - 0.5, cy, 0});
        commands.push_back({T::scLineTo, cx + 0.5, cy, 0});
        return {{geometry, commands}};
    }
    case bkNoGeometry:
        return {{plain, RingCommands(ring)}};
    case bkNearPoints: {
        // 0.01 along the edge from vertex 5 towards vertex 6.
        const TRingVertex a = ring[5], b = ring[6];
        const double length = std::hypot(b.X - a.X, b.Y - a.Y);
        ring.insert(ring.begin() + 6, TRingVertex{a.X + 0.01 * (b.X - a.X) / length,
                                                  a.Y + 0.01 * (b.Y - a.Y) / length, 0});
        break;
    }
    default:
        break;
    }
    return {{geometry, RingCommands(ring)}};
}

void BuildPolygons(const fs::path& path, int objects) {
    const fs::path building = path.string() + ".building";
    fs::remove(building);
    auto store = TGisStore::Create(building);
    const TKey area = store->Project().AreaKey;
    store->SetAreaBounds(area, Territory(objects));
    store->BeginBatch();
    const TKey map = store->AddMap({area, "Проверка", kmtVect, 0, 0});
    store->AddProjectMap(map);
    std::mt19937 random(2024);
    const int perLayer = objects / kSpatialLayers;
    for (int l = 0; l < kSpatialLayers; ++l) {
        const TKey layer = store->AddLayer({map, "Слой " + std::to_string(l + 1), 0, 0});
        const TKey geometry = store->AddStyle(
            layer,
            {.Name = "Полигон", .Flags = ksfDefineGeometry, .MinPoints = 3, .MaxPoints = 1000});
        const TKey plain =
            store->AddStyle(layer, {.Name = "Подпись", .MinPoints = 3, .MaxPoints = 1000});
        for (int i = l * perLayer; i < (l + 1) * perLayer; ++i)
            store->AddObject(layer, Polygon(random, i, objects, geometry, plain));
    }
    store->CommitBatch();
    store.reset();
    fs::rename(building, path);
}

// The second field of a line of the report: the error type.
std::string ErrorTypeOf(const std::string& line) {
    std::size_t at = 0;
    std::string field;
    for (int f = 0; f < 2; ++f) {
        field.clear();
        if (at < line.size() && line[at] == '"') {
            for (++at; at < line.size(); ++at) {
                if (line[at] != '"') {
                    field += line[at];
                } else if (at + 1 < line.size() && line[at + 1] == '"') {
                    field += '"';
                    ++at;
                } else {
                    ++at;
                    break;
                }
            }
        } else {
            const std::size_t comma = std::min(line.find(',', at), line.size());
            field = line.substr(at, comma - at);
            at = comma;
        }
        ++at; // the comma
    }
    return field;
}

void SpatialCheck(benchmark::State& state) {
    const int objects = int(state.range(0));
    const std::string name = "spatial-" + std::to_string(objects);
    const fs::path db =
        BuiltOnce(name + ".tgis", [&](const fs::path& path) { BuildPolygons(path, objects); });
    if (!fs::exists(db)) {
        state.SkipWithError("the database could not be built");
        return;
    }
    const fs::path report = FileBench::Folder("terrim-check-bench") / (name + ".csv");
    std::map<std::string, int> found;
    std::size_t errors = 0;
    double peak = 0, seconds = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        TProgress progress;
        FileBench::ResetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        const int status = RunCheck(
            {db.string(), "--checks", "spatial", "--report", report.string()}, out, err, progress);
        seconds = FileBench::SecondsSince(start);
        peak = FileBench::StatusMegabytes("VmHWM");
        if (status != 1) {
            state.SkipWithError(("status " + std::to_string(status) + ": " + err.str()).c_str());
            return;
        }
        found.clear();
        errors = 0;
        std::ifstream csv(report);
        std::string line;
        std::getline(csv, line); // the header
        while (std::getline(csv, line)) {
            if (line.empty() || line == "\r") continue;
            ++found[ErrorTypeOf(line)];
            ++errors;
        }
    }
    std::map<std::string, int> expected;
    for (int kind = 0; kind < bkKinds; ++kind)
        for (const std::string& type : TypesOfBreaks()[std::size_t(kind)])
            expected[type] += objects / kBreakEvery + (kind < objects % kBreakEvery ? 1 : 0);
    std::string differences;
    for (const auto& [type, count] : found) {
        state.counters[type] = count;
        if (!expected.contains(type))
            differences += " " + type + " " + std::to_string(count) + " (none planted)";
    }
    for (const auto& [type, count] : expected)
        if (found[type] != count)
            differences += " " + type + " " + std::to_string(found[type]) + " (" +
                           std::to_string(count) + " planted)";
    state.counters["objects"] = objects;
    state.counters["errors"] = double(errors);
    state.counters["peak_MB"] = peak;
    state.counters["us_per_object"] = seconds * 1e6 / objects;
    if (!differences.empty()) state.SkipWithError(("error counts differ:" + differences).c_str());
}

BENCHMARK(SpatialCheck)
    ->Arg(8'100)
    ->Arg(81'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
