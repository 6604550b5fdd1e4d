#include "Host/Cli/CheckCommands.h"
#include "Addons/DbAuditor/CheckMasterRuns.h"
#include "Host/Cli/TerminalProgress.h"
#include "Host/Cli/tests/CliTestFixture.h"
#include "Host/Store/GisStore.h"

#include <iterator>

namespace {

class CheckCommandsTest : public CliTest {
protected:
    // The demonstration database with the rows of three parcels gone.
    std::string DamagedDatabase() {
        const std::string db = (FFolder / "demo.tgis").string();
        EXPECT_EQ(Run({"db", "demo", db}), 0) << FErr.str();
        TGisStore::Open(db)->Database().Execute("DELETE FROM parcels WHERE rowid IN (2, 5, 7)");
        return db;
    }
    std::string Read(const std::string& path) {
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
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(CheckCommandsTest, FindsTheMissingRowsAndReportsTheSameList) {
    const std::string db = DamagedDatabase();
    const std::string csv = (FFolder / "errors.csv").string();
    EXPECT_EQ(Run({"check", db, "--checks", "semantic", "--report", csv}), 1) << FErr.str();
    ExpectOut({"Проверка структуры семантических таблиц",
               "  Не найдена запись для пространственного объекта (SpaceObjectNotFindInDBTable): 3",
               "  Проверка семантических обьектов", "    Проверено  2  слоя",
               "    Найдено  3  ошибки", "    Не исправлено  3  ошибки"});
    const std::vector<std::string> printed = PrintedMessages();
    ASSERT_EQ(printed.size(), 3u);
    const std::string report = Read(csv);
    EXPECT_TRUE(
        report.starts_with("checker,error_type,layer,object_id,message,repair,outcome,shape_index,"
                           "x1,y1,x2,y2\r\n"));
    EXPECT_EQ(Count(report, "\r\n"), 4u);
    EXPECT_EQ(Count(report, "SemDataStructureCheck,SpaceObjectNotFindInDBTable,"), 3u);
    for (const std::string& message : printed) {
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
    EXPECT_EQ(Count(FOut.str(), "— исправлено"), 5u) << FOut.str();
    ExpectOut({"  Перепроверка ошибочных объектов: 0", "    Исправлено  5  ошибок",
               "    Не исправлено  0  ошибок"});
    const std::string report = Read(json);
    EXPECT_EQ(Count(report, "\"outcome\": \"repaired\""), 5u) << report;
    EXPECT_EQ(Count(report, "\"repair\": \"AddRecordToOneToOneTable\""), 3u);
    EXPECT_EQ(Count(report, "\"repair\": \"DeleteDuplicateRecords\""), 1u);
    EXPECT_EQ(Count(report, "\"repair\": \"RebuildPrimaryIndex\""), 1u);
    EXPECT_NE(Read(log).find("inform  started "), std::string::npos);
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
    EXPECT_EQ(Run({"check", db, "--checks", "semantic", "--log", log}), 0) << FOut.str();
    // The second run appended to the log of the first: six stages ended in
    // the first (check, the demonstration's two layers, repair, recheck and
    // the checker's part of it), three in the second.
    EXPECT_EQ(Count(Read(log), "inform  completed"), 9u);
}

TEST_F(CheckCommandsTest, LayersByNameAndMistakesThatStopTheRun) {
    const std::string db = DamagedDatabase();
    EXPECT_EQ(Run({"check", db, "--layers", "Участки"}), 1) << FErr.str();
    ExpectOut({"Проверен  1  слой"});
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
    EXPECT_EQ(Count(report, ",AddRecordToOneToOneTable,repaired,,,,,\r\n"), 1u) << report;
    EXPECT_EQ(Count(report, ",AddRecordToOneToOneTable,not repaired,,,,,\r\n"), 2u) << report;
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
    EXPECT_EQ(Run({"check", db}), 1);
    ExpectOut({"(SpaceObjectNotFindInDBTable): 2"});
}

} // namespace
