/*
 * Runs the check verb end to end over the demonstration database. It covers semantic checks
 * finding parcel rows deleted on purpose, the CSV and JSON reports and the log, repair followed by
 * a recheck, mistakes that stop a run before it starts, stops requested through TProgress, and
 * geometry errors with their places. The last test forks child runs that SqliteFaults stops at a
 * random counted step, then checks that each object is stored either as it was or fully repaired
 * and that the database still passes its check.
 */
#include "Host/Cli/CheckCommands.h"
#include "Addons/DbAuditor/CheckMasterRuns.h"
#include "Host/Cli/TerminalProgress.h"
#include "Host/Cli/tests/CliTestFixture.h"
#include "Host/Cli/tests/SqliteFaults.h"
#include "Host/Store/GisStore.h"

#include <iterator>
#include <random>
#include <sys/wait.h>

namespace {

class CheckCommandsTest : public CliTest {
protected:
    // The demonstration database with the rows of three parcels gone.
    std::string DamagedDatabase() {
        const std::string db = (FFolder / "demo.tgis").string();
        EXPECT_EQ(Run({"db", "demo", db}), 0) << FErr.str();
        // Deleting three rowids leaves three parcels without their rows, which is the count of 3
        // the tests expect.
        TGisStore::Open(db)->Database().Execute("DELETE FROM parcels WHERE rowid IN (2, 5, 7)");
        return db;
    }
    std::string Read(const std::string& path) {
        // Binary mode keeps the reports' \r\n line ends, which the tests count.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The lines of the printed list that are errors (indented by four).
    std::vector<std::string> PrintedMessages() {
        std::vector<std::string> messages;
        std::istringstream lines(FOut.str());
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("    Не найдена запись")) messages.push_back(line.substr(4));
        return messages;
    }
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        // The search restarts one character after each match, so overlapping occurrences are
        // counted too.
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(CheckCommandsTest, FindsTheMissingRowsAndReportsTheSameList) {
    const std::string db = DamagedDatabase();
    const std::string csv = (FFolder / "errors.csv").string();
    // Status 1 because errors were found and --repair was not given.
    EXPECT_EQ(Run({"check", db, "--checks", "semantic", "--report", csv}), 1) << FErr.str();
    ExpectOut({"Проверка структуры семантических таблиц",
               "  Не найдена запись для пространственного объекта (SpaceObjectNotFindInDBTable): 3",
               "  Проверка семантических обьектов", "    Проверено  3  слоя",
               "    Найдено  3  ошибки", "    Не исправлено  3  ошибки"});
    const std::vector<std::string> printed = PrintedMessages();
    ASSERT_EQ(printed.size(), 3u);
    const std::string report = Read(csv);
    EXPECT_TRUE(
        report.starts_with("checker,error_type,layer,object_id,message,repair,outcome,shape_index,"
                           "x1,y1,x2,y2\r\n"));
    // The header plus the three error rows gives four line ends.
    EXPECT_EQ(Count(report, "\r\n"), 4u);
    EXPECT_EQ(Count(report, "SemDataStructureCheck,SpaceObjectNotFindInDBTable,"), 3u);
    for (const std::string& message : printed) {
        // The messages hold quote characters, so the report must have each one quoted with its
        // quotes doubled.
        std::string quoted = "\"";
        for (const char c : message)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        EXPECT_NE(report.find(quoted + "\""), std::string::npos) << message << "\n" << report;
    }
}

// The repair adds the rows, drops a repeated row and makes the key index
// unique again, the recheck finds nothing, and the database passes its own
// check afterwards.
TEST_F(CheckCommandsTest, RepairRechecksAndLeavesASoundDatabase) {
    const std::string db = DamagedDatabase();
    // As another program may leave a table: its key index not unique, a row
    // written twice.
    TGisStore::Open(db)->Database().Execute(
        "DROP INDEX \"survey_points$primary\";"
        " CREATE INDEX \"survey_points$primary\" ON survey_points (ID);"
        " INSERT INTO survey_points (ID, \"Номер\") VALUES ('O1', '1'), ('O1', '1')");
    const std::string json = (FFolder / "errors.json").string();
    const std::string log = (FFolder / "check.log").string();
    ASSERT_EQ(
        Run({"check", db, "--checks", "semantic", "--repair", "--report", json, "--log", log}), 0)
        << FErr.str();
    // The five repairs are three missing rows, one duplicate row and one key index, matching the
    // three repair counts below.
    EXPECT_EQ(Count(FOut.str(), "— исправлено"), 5u) << FOut.str();
    ExpectOut({"  Перепроверка ошибочных объектов: 0", "    Исправлено  5  ошибок",
               "    Не исправлено  0  ошибок"});
    const std::string report = Read(json);
    EXPECT_EQ(Count(report, "\"outcome\": \"repaired\""), 5u) << report;
    EXPECT_EQ(Count(report, "\"repair\": \"AddRecordToOneToOneTable\""), 3u);
    EXPECT_EQ(Count(report, "\"repair\": \"DeleteDuplicateRecords\""), 1u);
    EXPECT_EQ(Count(report, "\"repair\": \"RebuildPrimaryIndex\""), 1u);
    EXPECT_NE(Read(log).find("inform  started "), std::string::npos);
    // The database's own check passes, and a second check with status 0 finds nothing left to
    // report.
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
    EXPECT_EQ(Run({"check", db, "--checks", "semantic", "--log", log}), 0) << FOut.str();
    // The second run appended to the log of the first: seven stages ended in
    // the first (check, the demonstration's three layers, repair, recheck and
    // the checker's part of it), four in the second.
    EXPECT_EQ(Count(Read(log), "inform  completed"), 11u);
}

TEST_F(CheckCommandsTest, LayersByNameAndMistakesThatStopTheRun) {
    const std::string db = DamagedDatabase();
    // --layers limits the run to the named layer, which still holds the errors, so the status is
    // 1.
    EXPECT_EQ(Run({"check", db, "--layers", "Участки"}), 1) << FErr.str();
    ExpectOut({"Проверен  1  слой"});
    // Each of these must give status 2: an unknown layer, an unknown check, a report file with an
    // unsupported extension, an unknown option, a missing database, no database at all, and a
    // report or log in a folder that does not exist.
    const std::vector<std::vector<std::string>> mistakes = {
        {"check", db, "--layers", "Дороги"},
        {"check", db, "--checks", "nothing"},
        {"check", db, "--report", "x.txt"},
        {"check", db, "--bogus"},
        {"check", (FFolder / "absent.tgis").string()},
        {"check"},
        {"check", db, "--repair", "--report", (FFolder / "no" / "x.csv").string()},
        {"check", db, "--repair", "--log", (FFolder / "no" / "check.log").string()},
    };
    for (const auto& args : mistakes)
        EXPECT_EQ(Run(args), 2) << args.back() << "\n" << FErr.str();
    // None of them repaired anything.
    EXPECT_EQ(Run({"check", db}), 1);
    ExpectOut({"(SpaceObjectNotFindInDBTable): 3"});
}

TEST_F(CheckCommandsTest, AStoppedRunSaysSoWithStatusOne) {
    const std::string db = DamagedDatabase();
    TProgress progress;
    // The stop is requested before the run begins. The run must end with status 1 and the stop
    // message, and must never print the repair stage.
    progress.RequestStop();
    FOut.str("");
    FErr.str("");
    EXPECT_EQ(RunCheck({db, "--repair"}, FOut, FErr, progress), 1);
    EXPECT_NE(FErr.str().find(kStoppedByUser), std::string::npos) << FErr.str();
    EXPECT_EQ(FOut.str().find(kRepairStage), std::string::npos) << FOut.str();
}

// Stopped during the repair pass: each error either repaired or left as it
// was, the report saying which, and the database sound.
TEST_F(CheckCommandsTest, AStopDuringRepairsLeavesEachObjectWholeAndSaysWhich) {
    const std::string db = DamagedDatabase();
    const std::string csv = (FFolder / "errors.csv").string();
    struct TStopAfterFirstRepair : TProgress {
        TStopAfterFirstRepair() : TProgress(std::chrono::milliseconds(0)) {}

    protected:
        void Changed() override {
            // A stop is asked for as soon as the repair stage reports one step done, so the first
            // repair finishes and the remaining two do not.
            if (Text() == kRepairStage && Done() >= 1) RequestStop();
        }
    } progress;
    FOut.str("");
    FErr.str("");
    EXPECT_EQ(
        RunCheck({db, "--checks", "semantic", "--repair", "--report", csv}, FOut, FErr, progress),
        1);
    EXPECT_NE(FErr.str().find(kStoppedByUser), std::string::npos) << FErr.str();
    const std::string report = Read(csv);
    // The five commas after the outcome are the empty shape index and the four empty place fields.
    EXPECT_EQ(Count(report, ",AddRecordToOneToOneTable,repaired,,,,,\r\n"), 1u) << report;
    EXPECT_EQ(Count(report, ",AddRecordToOneToOneTable,not repaired,,,,,\r\n"), 2u) << report;
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
    // The two repairs that were not made are still there to be found.
    EXPECT_EQ(Run({"check", db}), 1);
    ExpectOut({"(SpaceObjectNotFindInDBTable): 2"});
}

// ---- Geometry ----------------------------------------------------------------------------

using C = TStoredCommandType;

std::vector<TStoredCommand> Ring(std::initializer_list<std::pair<double, double>> points) {
    std::vector<TStoredCommand> commands;
    for (const auto& [x, y] : points)
        commands.push_back({commands.empty() ? C::scMoveTo : C::scLineTo, x, y, 0});
    commands.push_back({C::scCloseByLine, 0, 0, 0});
    return commands;
}

// The demonstration's parcels layer (L1, style S1) and the objects added to
// it, by what is wrong with them.
struct TBrokenParcels {
    std::string Eight, Repeated, Bare, Mixed, Near, Outside;
};

TBrokenParcels AddBrokenParcels(const std::string& db) {
    auto store = TGisStore::Open(db);
    const auto add = [&](const TStoredShapes& shapes) {
        // IDs are formatted as object IDs so they can be matched against the report's object_id
        // column.
        return FormatId(TIdKind::ikObject, store->AddObject(1, shapes));
    };
    TBrokenParcels p;
    // The edges from (0,0) to (10,10) and from (10,0) to (0,10) cross at (5,5), the place the
    // report gives.
    p.Eight = add({{1, Ring({{0, 0}, {10, 10}, {10, 0}, {0, 10}})}});
    // The point (30,0) appears twice in a row, so the report's place is that point twice.
    p.Repeated = add({{1, Ring({{20, 0}, {30, 0}, {30, 0}, {30, 10}})}});
    p.Bare = add({});
    // A closed ring followed by an open two-point part, so the shape mixes closed and linear
    // parts.
    std::vector<TStoredCommand> mixed = Ring({{40, 0}, {50, 0}, {50, 10}});
    mixed.push_back({C::scMoveTo, 40, 20, 0});
    mixed.push_back({C::scLineTo, 50, 20, 0});
    p.Mixed = add({{1, mixed}});
    // The point (70.0625, 0.0625) lies close to (70,0), and the report gives both as the place.
    p.Near = add({{1, Ring({{60, 0}, {70, 0}, {70.0625, 0.0625}, {70, 10}})}});
    // Reported with shape index -1, and its bounds from (1190,0) to (1210,10) as the place.
    p.Outside = add({{1, Ring({{1190, 0}, {1210, 0}, {1210, 10}})}});
    return p;
}

// The geometry checker over a database with one parcel wrong in each way:
// the report gives each error's shape and place; --repair (with --action for
// one type) repairs what can be, and what is left is what has no repair;
// --tolerance moves what is near.
TEST_F(CheckCommandsTest, SpatialErrorsAreReportedWithTheirPlaceAndRepaired) {
    const std::string db = (FFolder / "demo.tgis").string();
    ASSERT_EQ(Run({"db", "demo", db}), 0) << FErr.str();
    const TBrokenParcels p = AddBrokenParcels(db);
    const std::string csv = (FFolder / "errors.csv").string();
    EXPECT_EQ(Run({"check", db, "--checks", "spatial", "--report", csv}), 1) << FErr.str();
    const std::string report = Read(csv);
    // The header plus one row for each of the six broken objects gives seven line ends.
    EXPECT_EQ(Count(report, "\r\n"), 7u) << report;
    for (const std::string& row : std::vector<std::string>{
             "SpatialObjectsCheck,SelfIntersectionShapes,L1," + p.Eight +
                 ",\"Пространственный объект \"\"" + p.Eight +
                 "\"\" содержит самопересекающиеся формы\",,,0,5,5,5,5\r\n",
             "SpatialObjectsCheck,ExistEqualPoints,L1," + p.Repeated,
             ",,,0,30,0,30,0\r\n",
             "SpatialObjectsCheck,DontExistShapes,L1," + p.Bare,
             "SpatialObjectsCheck,ShapeExistDifferentParts,L1," + p.Mixed,
             "SpatialObjectsCheck,NearPoints,L1," + p.Near,
             ",,,0,70,0,70.0625,0.0625\r\n",
             "SpatialObjectsCheck,NotInArea,L1," + p.Outside,
             ",,,-1,1190,0,1210,10\r\n",
         })
        EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;

    const std::string json = (FFolder / "errors.json").string();
    // --action picks the repair for the mixed-parts error. Status 1 because two errors are still
    // found by the recheck.
    EXPECT_EQ(Run({"check", db, "--checks", "spatial", "--repair", "--action",
                   "ShapeExistDifferentParts=Удалить линейные части", "--report", json}),
              1)
        << FErr.str();
    const std::string repaired = Read(json);
    EXPECT_EQ(Count(repaired, "\"outcome\": \"repaired\""), 4u) << repaired;
    EXPECT_NE(repaired.find("\"repair\": \"Delete linear parts\""), std::string::npos);
    EXPECT_NE(repaired.find("\"shape_index\": 0, \"place\": [5, 5, 5, 5]"), std::string::npos);
    ExpectOut({"  Перепроверка ошибочных объектов: 2", "    Исправлено  4  ошибки"});

    // Without --repair and with a tolerance of 0.01, only the object outside the area is reported:
    // the header and one row.
    EXPECT_EQ(Run({"check", db, "--checks", "spatial", "--tolerance", "0.01", "--report", csv}), 1);
    const std::string left = Read(csv);
    EXPECT_EQ(Count(left, "\r\n"), 2u) << left;
    EXPECT_NE(left.find(",NotInArea,L1," + p.Outside), std::string::npos) << left;
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();

    // Each must be refused with status 2: an unknown error type, an action not offered for its
    // type, an action without "=", and a tolerance that is negative or not a number.
    for (const std::vector<std::string>& mistake : {
             std::vector<std::string>{"--action", "Bogus=Delete object"},
             {"--action", "SelfIntersectionShapes=Удалить объект"},
             {"--action", "DontExistShapes"},
             {"--tolerance", "-1"},
             {"--tolerance", "near"},
         }) {
        std::vector<std::string> args{"check", db, "--checks", "spatial", "--repair"};
        args.insert(args.end(), mistake.begin(), mistake.end());
        EXPECT_EQ(Run(args), 2) << mistake.back() << "\n" << FErr.str();
    }
}

// The repair pass killed at random moments: each object is stored repaired
// whole or as it was, and the database stays sound.
TEST_F(CheckCommandsTest, AKilledRepairLeavesEachObjectRepairedOrAsItWas) {
    const std::string blank = (FFolder / "blank.tgis").string();
    ASSERT_EQ(Run({"db", "demo", blank}), 0) << FErr.str();
    {
        auto store = TGisStore::Open(blank);
        store->BeginBatch();
        for (int i = 0; i < 200; ++i) {
            // Each of the 200 objects sits in its own cell of a 20 by 10 grid, 5 units apart.
            // Every ring repeats two of its points, so every object needs a repair.
            const double x = 5.0 * (i % 20), y = 5.0 * (i / 20);
            store->AddObject(1,
                             {{1, Ring({{x, y}, {x, y}, {x + 4, y}, {x + 4, y}, {x + 4, y + 4}})}});
        }
        store->CommitBatch();
    }
    const auto shapesOf = [](const std::string& db) {
        auto store = TGisStore::Open(db);
        std::map<TKey, TStoredShapes> shapes;
        for (const TKey object : store->LayerObjects(1))
            shapes[object] = store->ObjectShapes(object);
        return shapes;
    };
    const std::string db = (FFolder / "map.tgis").string();
    const auto fresh = [&] {
        // Removing the WAL and shared-memory files first stops a new copy from being paired with
        // journal files left by the last trial.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(db + suffix);
        std::filesystem::copy_file(blank, db);
    };
    const std::vector<std::string> repair{"check", db, "--checks", "spatial", "--repair"};
    SqliteFaults::Install();
    fresh();
    SqliteFaults::Reset(0, 0);
    // This first run, with no fault set, counts the steps a complete repair takes. That count
    // bounds the random kill point.
    ASSERT_EQ(Run(repair), 0) << FErr.str();
    const long steps = SqliteFaults::GSteps;
    const auto before = shapesOf(blank), after = shapesOf(db);
    // A fixed seed makes the six kill points the same on every run.
    std::mt19937 random(35);
    int halfway = 0; // runs killed with some objects repaired and some not
    for (int trial = 0; trial < 6; ++trial) {
        fresh();
        const long killing = std::uniform_int_distribution<long>(1, steps)(random);
        // The child is the process that gets stopped, so the parent survives to inspect the
        // database.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SqliteFaults::Reset(0, killing);
            Run(repair);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        SqliteFaults::Reset(0, 0);
        std::size_t repaired = 0;
        for (const auto& [object, shapes] : shapesOf(db)) {
            repaired += shapes == after.at(object);
            // Each object must match either its shapes before the repair or its shapes after a
            // complete one, never a mix.
            EXPECT_TRUE(shapes == after.at(object) || shapes == before.at(object))
                << "killed at " << killing << ": object " << object;
        }
        halfway += repaired > 0 && repaired < after.size();
        EXPECT_EQ(Run({"db", "check", db}), 0) << "killed at " << killing << "\n" << FOut.str();
    }
    SqliteFaults::Uninstall();
    // At least three of the six trials must have stopped the run partway, with some objects
    // repaired and some not.
    EXPECT_GE(halfway, 3);
}

} // namespace
