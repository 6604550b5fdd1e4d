/*
 * Runs the CLI's explicate command against the demonstration database and checks its exit status,
 * its printed summary and its report rows. SetUp points TERRIM_HOME at the test folder, builds the
 * database and writes a scheme with two entries in the ANSI code page. Each test then calls Run
 * and reads FOut, FErr or the report file. Status 1 marks a run in which some object does not add
 * up; status 2 marks arguments refused before anything is explicated.
 */
#include "Host/Cli/tests/CliTestFixture.h"

#include "Addons/Explicator/ExplReport.h"
#include "Platform/CodePages.h"

#include <cmath>
#include <numbers>

namespace {

// The demonstration map: parcel O1 in the west column, whose arable land and
// forest cover it up to its arc, and O10 in the east column, whose forest
// stops at the chord of the arc.
class ExplicateCommandsTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // The parameters are read from a registry of the test's own.
        setenv("TERRIM_HOME", (FFolder / "home").c_str(), 1);
        FDb = (FFolder / "demo.tgis").string();
        ASSERT_EQ(Run({"db", "demo", FDb}), 0) << FErr.str();
        // Each scheme entry is a caption line followed by a tab-indented path with braced parts,
        // with lines ending in CRLF. The text is converted from UTF-8 to the ANSI code page before
        // Write stores it.
        FScheme = Write("land.exs", Utf8ToAnsi("Пашня\r\n\t(Кадастровый план).[Угодья].Пашня {L3}{S3} \r\n"
                                              "Лес\r\n\t(Кадастровый план).[Угодья].Лес {L3}{S4} \r\n"));
    }
    void TearDown() override {
        // Clearing the variable keeps this test's registry out of later tests that run in the same
        // process.
        unsetenv("TERRIM_HOME");
        CliTest::TearDown();
    }

    std::string FDb, FScheme;
};

// The segment between a parcel's north edge and its chord: a 45° arc over
// 100 m. The host's geometry follows an arc within a millimetre.
const double kSegment = [] {
    // Worked: a sweep of π/4 gives radius 50 / sin(π/8) ≈ 130.66, so the chord 2r·sin(θ/2) is 100.
    // The segment area r²/2·(θ − sin θ) ≈ 8535.5 × 0.0783 ≈ 668.3 m².
    const double sweep = std::numbers::pi / 4;
    const double radius = 50 / std::sin(sweep / 2);
    return radius * radius / 2 * (sweep - std::sin(sweep));
}();
constexpr double kArcAreaTolerance = 0.1;

// The .exr results file is read back through TExplReport. Rows 0 to 5 belong to O1: its boundary,
// its layers, ВСЕГО and an empty separator row tagged O1. O10's rows follow, ending with its
// absolute and relative error rows.
TEST_F(ExplicateCommandsTest, RowsOfEachObjectAndTheErrorRowsOfTheOneThatDoesNotAddUp) {
    const std::string results = (FFolder / "land.exr").string();
    EXPECT_EQ(Run({"explicate", FDb, "--scheme", FScheme, "--objects", "O1,O10", "--report",
                   results}),
              1)
        << FErr.str();
    ExpectOut({"2 objects explicated, 1 with errors: O10"});
    TExplReport report;
    report.ReadResultsFile(results);
    const std::vector<TReportRow>& rows = report.Rows();
    ASSERT_EQ(rows.size(), 14u) << FOut.str();
    // Column 1 holds the area as text. The columns follow the CSV header: layer, area, count,
    // errors, error text, within bounds, time, object ID.
    const auto area = [&](std::size_t row) { return std::stod(rows[row][1]); };
    EXPECT_EQ(rows[0][0], "Граница [Участки]");
    // O1's boundary is the 100 × 100 square plus the segment, about 10668.3 m².
    EXPECT_NEAR(area(0), 10000 + kSegment, kArcAreaTolerance);
    EXPECT_EQ(rows[1], (TReportRow{"    Пашня", "6000.0", "1", "0", "", "2", "0:00:00", "O1"}));
    // O1's forest takes the remaining 4000 m² of the square and the whole segment, so Пашня plus
    // Лес equals the boundary.
    EXPECT_NEAR(area(2), 4000 + kSegment, kArcAreaTolerance);
    EXPECT_EQ(rows[4][0], "ВСЕГО");
    EXPECT_EQ(rows[4][1], rows[0][1]);
    EXPECT_EQ(rows[5], (TReportRow{"", "", "", "", "", "", "", "O1"}));
    EXPECT_EQ(rows[8], (TReportRow{"    Лес", "4000.0", "1", "0", "", "2", "0:00:00", "O10"}));
    EXPECT_EQ(rows[11][0], "Абсолютная ошибка");
    // O10's absolute error is negative by the segment area, about −668.3.
    EXPECT_NEAR(std::stod(rows[11][1]), -kSegment, kArcAreaTolerance);
    EXPECT_EQ(rows[12][0], "Относительная ошибка");
    EXPECT_EQ(rows[12][1], "0.06");
    // The table printed holds the same rows.
    ExpectOut({"Площадь (кв.м)", rows[11][1].c_str(), "ВСЕГО"});
}

TEST_F(ExplicateCommandsTest, ALayerWithinBoundsAndTheTextReports) {
    const struct {
        const char* File;
        const char* Start;
        const char* Row;
    } cases[] = {
        {"rows.csv", "Слой,Площадь (кв.м),Кол-во,Ошибки,Описание ошибки,В границе,Время,Объект ID",
         "    Пашня,6000.0,1,0,,2,0:00:00,O1,\r\n"},
        {"rows.json", "[\n {\"layer\": \"Граница [Участки]\"",
         "{\"layer\": \"    Пашня\", \"area\": \"6000.0\", \"count\": \"1\", \"errors\": \"0\", "
         "\"error_text\": \"\", \"within_bounds\": \"2\", \"time\": \"0:00:00\", "
         "\"object_id\": \"O1\", \"error_ids\": \"\"}"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path report = FFolder / c.File;
        // The bounds 10 10 90 90 pick out one object of the layer. The same run repeats for each
        // report format, which the file's extension selects.
        EXPECT_EQ(Run({"explicate", FDb, "--scheme", FScheme, "--layer", "Участки", "--bounds",
                       "10", "10", "90", "90", "--report", report.string()}),
                  0)
            << FErr.str();
        ExpectOut({"1 objects explicated, 0 with errors"});
        // Binary mode keeps the CRLF that ends each CSV row, and the expected row text includes
        // it.
        std::ifstream in(report, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_TRUE(text.starts_with(c.Start)) << text;
        // The CSV row has a ninth, empty field after the object ID, matching the error_ids key in
        // the JSON row.
        EXPECT_NE(text.find(c.Row), std::string::npos) << text;
    }
}

TEST_F(ExplicateCommandsTest, WithoutASchemeEachObjectHasItsArea) {
    // Without --scheme, each object gets a single row titled Объект [Участки]. Object IDs may also
    // be given as separate arguments instead of a comma list.
    EXPECT_EQ(Run({"explicate", FDb, "--objects", "O5", "O6"}), 0) << FErr.str();
    ExpectOut({"Объект [Участки]", "O5", "O6", "2 objects explicated, 0 with errors"});
}

TEST_F(ExplicateCommandsTest, MistakesAreRefusedBeforeTheRun) {
    const std::string results = (FFolder / "never.exr").string();
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"explicate", FDb, "--scheme", FScheme}, "give either --objects or --layer"},
        {{"explicate", FDb, "--objects", "O1", "--layer", "Участки"},
         "give either --objects or --layer"},
        {{"explicate", FDb, "--objects", "O1", "--bounds", "0", "0", "1", "1"},
         "--bounds goes with --layer"},
        {{"explicate", FDb, "--objects", "O1,O999"}, "no object \"O999\""},
        {{"explicate", FDb, "--layer", "Леса"}, "no layer \"Леса\""},
        {{"explicate", FDb, "--objects", "O1", "--report", (FFolder / "r.txt").string()},
         "--report takes a .csv, .json or .exr file"},
        {{"explicate", FDb, "--scheme", (FFolder / "none.exs").string(), "--objects", "O1"},
         "none.exs"},
    };
    for (const auto& c : cases) {
        // Every mistake exits with 2 and writes its message to the error stream, and standard
        // output stays empty.
        EXPECT_EQ(Run(c.Args), 2) << c.Message;
        EXPECT_NE(FErr.str().find(c.Message), std::string::npos) << FErr.str();
        EXPECT_EQ(FOut.str(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(results));
}

} // namespace
