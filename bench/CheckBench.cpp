// "terrim check --checks semantic" over 1 000 000 objects in 20 layers, each
// layer with a one-to-one table that lacks the rows of 1 % of its objects.
//
// The database is built once, by a child process so that its memory does not
// count, in $TMPDIR/terrim-check-bench/ and kept for later runs. The run
// reports its time, the errors found (10 000 expected) and the peak resident
// memory of the process (`peak_MB`).
#include "Host/Cli/CheckCommands.h"
#include "Host/Store/GisStore.h"
#include "bench/FileBenchSupport.h"

#include <benchmark/benchmark.h>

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
fs::path Database() {
    const fs::path path = FileBench::Folder("terrim-check-bench") / "check-1000000.tgis";
    if (fs::exists(path)) return path;
    const pid_t child = ::fork();
    if (child == 0) {
        BuildDatabase(path);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return path;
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

} // namespace
