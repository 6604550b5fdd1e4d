// Every import under faults: a COMMIT that fails, once at each commit of the
// run, and the process killed at random moments. Afterwards each object has
// its row in every table of its layer, the count printed is the count stored,
// and the database passes its own check and the semantic check.

#include "Host/Cli/tests/CliTestFixture.h"
#include "Host/Cli/tests/SqliteFaults.h"

#include "Addons/DxfBridge/tests/DxfTestText.h"
#include "Addons/ShapeLoader/tests/ShapeFixtures.h"
#include "Host/Store/GisStore.h"
#include "Host/Store/tests/PgTestServer.h"
#include "Platform/CodePages.h"

#include <shapefil.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <regex>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

// ---- The imports --------------------------------------------------------------

struct TImportCase {
    // These are the words of the CLI verb, split on whitespace by Import, so "shp import" becomes
    // the arguments shp and import.
    const char* Name;
    // Writes the input into the folder and gives the command's arguments
    // after the database.
    std::function<std::vector<std::string>(const fs::path& folder)> Input;
    // What the command prints before the count of objects it stored.
    const char* CountPrefix;
    bool DemoDatabase; // into the demonstration layer of survey points
};

// Returns the path so an input builder can put the file name straight into its argument list.
std::string WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

constexpr int kObjects = 1100; // over two batches of every import

// Builds 1100 vertical lines of length 10, one at each x = i, each with a NUM attribute of i in
// the table.
std::vector<std::string> ShapeInput(const fs::path& folder) {
    const fs::path shp = folder / "roads.shp";
    std::vector<TShapeSpec> shapes;
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < kObjects; ++i) {
        shapes.push_back({SHPT_ARC, {{{double(i), 0}, {double(i), 10}}}});
        rows.push_back({std::to_string(i)});
    }
    WriteShapes(shp, SHPT_ARC, shapes);
    WriteTable(shp, {{"NUM", 'N', 9, 0}}, rows);
    return {shp.string()};
}

// Writes semicolon-separated UTF-8 points with a caption line. The arguments name the X and Y
// columns and map Номер into the field Пункты.Номер of the demonstration's survey-point layer.
std::vector<std::string> TextInput(const fs::path& folder) {
    std::string text = "Номер;X;Y\r\n";
    for (int i = 0; i < kObjects; ++i)
        text += std::to_string(i) + ";" + std::to_string(i) + ";5\r\n";
    return {WriteFile(folder / "points.txt", text),
            "--encoding",
            "utf-8",
            "--map",
            "Кадастровый план",
            "--layer",
            "Пункты съёмки",
            "--delimiter",
            ";",
            "--captions",
            "--x",
            "X",
            "--y",
            "Y",
            "--style",
            "Пункт",
            "--field",
            "Номер=Пункты.Номер"};
}

// Writes 350 points of four comma-separated fields, the last a Cyrillic note, read as UTF-8 with
// style Пункт.
std::vector<std::string> SurveyInput(const fs::path& folder) {
    std::string pts;
    for (int i = 0; i < 350; ++i)
        pts += "P" + std::to_string(i) + "," + std::to_string(i) + ",7,заметка\r\n";
    return {WriteFile(folder / "points.pts", pts), "--style", "Пункт", "--encoding", "utf-8"};
}

std::vector<std::string> MifInput(const fs::path& folder) {
    std::string mif = "Version 300\r\nCharset \"WindowsCyrillic\"\r\nDelimiter \",\"\r\n"
                      "CoordSys NonEarth Units \"m\"\r\nColumns 1\r\n  NUM Integer\r\nData\r\n";
    std::string mid;
    for (int i = 0; i < 500; ++i) {
        mif += "Point " + std::to_string(i) + " 3\r\n  Symbol (35,0,12)\r\n";
        mid += std::to_string(i) + "\r\n";
    }
    WriteFile(folder / "wells.mid", mid);
    return {WriteFile(folder / "wells.mif", mif)};
}

// Defines a block WELL with a NUM attribute definition, then 500 inserts of it on layer Колодцы,
// each with its own NUM attribute. Code and value pairs are separated by | and handed to Dxf with
// CRLF as the line ending.
std::vector<std::string> DxfInput(const fs::path& folder) {
    std::string groups = "0 SECTION|2 HEADER|9 $ACADVER|1 AC1021|0 ENDSEC|0 SECTION|2 BLOCKS|"
                         "0 BLOCK|2 WELL|10 0|20 0|0 ATTDEF|2 NUM|1 0|70 1|0 CIRCLE|10 0|20 0|"
                         "40 1|0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|";
    for (int i = 0; i < 500; ++i)
        groups += "0 INSERT|8 Колодцы|2 WELL|10 " + std::to_string(i) +
                  "|20 5|66 1|0 ATTRIB|2 NUM|1 " + std::to_string(i) + "|70 1|0 SEQEND|";
    groups += "0 ENDSEC|0 EOF";
    return {WriteFile(folder / "wells.dxf", Dxf(groups, "\r\n"))};
}

// CountPrefix differs because each verb words its summary differently. The text and survey cases
// need the demonstration database for their map, layer and style.
const TImportCase kCases[] = {
    {"shp import", ShapeInput, "objects imported ", false},
    {"text import", TextInput, "Импортировано ", true},
    {"survey import", SurveyInput, "Импортировано ", true},
    {"mif import", MifInput, "imported ", false},
    {"dxf import", DxfInput, "objects imported: ", false},
};

// ---- The test -----------------------------------------------------------------

class ImportFaultsTest : public CliTest {
protected:
    // The fault hooks are installed once for the whole suite, and each test sets their counters
    // through Reset.
    static void SetUpTestSuite() { SqliteFaults::Install(); }
    static void TearDownTestSuite() { SqliteFaults::Uninstall(); }
    void TearDown() override {
        // Disarms any pending fault so the next test starts with none armed.
        SqliteFaults::Reset(0, 0);
        CliTest::TearDown();
    }

    // A fresh database for the case, as a copy of a first one made once.
    std::string FreshDatabase(const TImportCase& c) {
        // The template is made once per kind of database in the folder, then copied for every run
        // so each run starts from the same state.
        const fs::path blank = FFolder / (c.DemoDatabase ? "demo.tgis" : "blank.tgis");
        const fs::path db = FFolder / "map.tgis";
        if (!fs::exists(blank)) {
            EXPECT_EQ(Run({"db", c.DemoDatabase ? "demo" : "create", blank.string()}), 0);
        }
        // Also removes the previous copy's -wal and -shm files, so no journal files from an
        // earlier run sit beside the new copy.
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(db.string() + suffix);
        fs::copy_file(blank, db);
        return db.string();
    }
    // Builds the argument list as verb words, then the database, then the case's own arguments,
    // and returns the CLI's exit status.
    int Import(const TImportCase& c, const std::string& db, const std::vector<std::string>& input) {
        std::vector<std::string> args;
        std::istringstream verb(c.Name);
        for (std::string word; verb >> word;)
            args.push_back(word);
        args.push_back(db);
        args.insert(args.end(), input.begin(), input.end());
        return Run(args);
    }

    // Every object in a layer with tables has a row in each of them.
    std::int64_t ExpectWhole(const std::string& db, const std::string& when) {
        // Counts every object across all maps of the project's area and lists each one that lacks
        // a row in some table of its layer. An object appears once per such table.
        auto store = TGisStore::Open(db);
        std::int64_t objects = 0;
        std::vector<TKey> rowless;
        for (const TKey map : store->Maps(store->Project().AreaKey))
            for (const TKey layer : store->Layers(map))
                for (const TKey object : store->LayerObjects(layer)) {
                    ++objects;
                    for (const TKey table : store->Tables(layer))
                        if (store->ObjectRows(table, object).Rows.empty())
                            rowless.push_back(object);
                }
        EXPECT_EQ(rowless.size(), 0u) << when << ": objects without a row, the first "
                                      << (rowless.empty() ? 0 : rowless.front());
        EXPECT_EQ(store->CheckIntegrity(), std::vector<std::string>{}) << when;
        // Closes the store before the check command opens the same database.
        store.reset();
        // Runs the CLI's semantic check as a separate verb, after the store's own integrity check.
        EXPECT_EQ(Run({"check", db, "--checks", "semantic"}), 0) << when << "\n" << FOut.str();
        return objects;
    }

    std::int64_t PrintedCount(const TImportCase& c) {
        const std::string out = FOut.str();
        const std::size_t at = out.find(c.CountPrefix);
        EXPECT_NE(at, std::string::npos) << out;
        // stoll parses the digits right after the prefix and stops at the first non-digit. −1 is
        // returned only after the failed expectation above.
        return at == std::string::npos ? -1 : std::stoll(out.substr(at + strlen(c.CountPrefix)));
    }
};

// A run with no faults counts its commits. Then each commit in turn is made to fail on a fresh
// copy, and the objects stored beyond the template's own must match any count the command printed.
TEST_F(ImportFaultsTest, AFailedCommitLosesItsBatchWholeAndTheCountSaysSo) {
    for (const TImportCase& c : kCases) {
        std::string db = FreshDatabase(c);
        const std::vector<std::string> input = c.Input(FFolder);
        // The template's own objects are subtracted so only objects added by the import are
        // compared.
        const std::int64_t before = ExpectWhole(db, c.Name);
        SqliteFaults::Reset(0, 0);
        ASSERT_EQ(Import(c, db, input), 0) << c.Name << "\n" << FErr.str();
        // The commit count of the run with no faults bounds the loop, so each of those commits
        // fails exactly once across the iterations.
        const int commits = SqliteFaults::GCommits;
        for (int failing = 1; failing <= commits; ++failing) {
            db = FreshDatabase(c);
            SqliteFaults::Reset(failing, 0);
            const int status = Import(c, db, input);
            SqliteFaults::Reset(0, 0);
            const std::string when = std::string(c.Name) + ", commit " + std::to_string(failing);
            const std::int64_t stored = ExpectWhole(db, when) - before;
            if (status == 0) continue; // a commit of no import batch, such as the index's
            // A failed run may stop before printing its count. When it does print one, that count
            // must equal the objects actually committed.
            if (FOut.str().find(c.CountPrefix) != std::string::npos) {
                EXPECT_EQ(PrintedCount(c), stored) << when << "\n" << FOut.str();
            }
        }
    }
}

TEST_F(ImportFaultsTest, AKilledImportLeavesNoObjectWithoutItsRow) {
    // A fixed seed draws the same kill points on every run of the test.
    std::mt19937 random(2027);
    for (const TImportCase& c : kCases) {
        std::string db = FreshDatabase(c);
        const std::vector<std::string> input = c.Input(FFolder);
        SqliteFaults::Reset(0, 0);
        ASSERT_EQ(Import(c, db, input), 0) << c.Name << "\n" << FErr.str();
        // The steps counted in the run with no faults set the range for the random kill point.
        const long steps = SqliteFaults::GSteps;
        ASSERT_GT(steps, 10) << c.Name;
        for (int trial = 0; trial < 6; ++trial) {
            db = FreshDatabase(c);
            // A kill point from 1 to steps is drawn anew for each of the six trials.
            const long killing = std::uniform_int_distribution<long>(1, steps)(random);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // Only the child arms the kill, so the parent survives. _exit ends the child without
            // running the test framework's exit handlers.
            if (child == 0) {
                SqliteFaults::Reset(0, killing);
                Import(c, db, input);
                ::_exit(0);
            }
            // The child's status is not checked: it may have been killed or may have finished
            // before reaching the drawn step.
            int status = 0;
            ::waitpid(child, &status, 0);
            SqliteFaults::Reset(0, 0);
            ExpectWhole(db, std::string(c.Name) + ", killed at step " + std::to_string(killing));
        }
    }
}

// On a server the client is killed from outside at a random moment of the
// run (its statements are not ours to count): what it committed stays whole,
// the batch in flight goes whole.
TEST_F(ImportFaultsTest, OnAServerAKilledImportLeavesNoObjectWithoutItsRow) {
    std::mt19937 random(2028);
    for (const TImportCase& c : kCases) {
        const std::vector<std::string> input = c.Input(FFolder);
        // Each call makes a new database on the shared test server and fills it as the demo or
        // create verb does.
        const auto fresh = [&] {
            const std::string db = TPgTestServer::Shared().NewDatabase();
            EXPECT_EQ(Run({"db", c.DemoDatabase ? "demo" : "create", db}), 0) << FErr.str();
            return db;
        };
        const std::string whole = fresh();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(Import(c, whole, input), 0) << c.Name << "\n" << FErr.str();
        // The duration of a full import on the server sets the scale for the kill delays.
        const auto run = std::chrono::steady_clock::now() - start;
        for (int trial = 0; trial < 3; ++trial) {
            const std::string db = fresh();
            // Worked: a full run of 2 s gives a delay drawn between 200 ms and 2 s. The product is
            // a microsecond duration with a double count.
            const auto after = std::chrono::duration_cast<std::chrono::microseconds>(run) *
                               std::uniform_real_distribution<double>(0.1, 1.0)(random);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                Import(c, db, input);
                ::_exit(0);
            }
            // The child is killed from outside after the delay, whatever statement it is running
            // at the time.
            std::this_thread::sleep_for(after);
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            // The delay is printed in microseconds in the failure message so a failing trial can
            // be traced.
            ExpectWhole(db, std::string(c.Name) + ", killed after " +
                                std::to_string(after.count()) + " µs");
        }
    }
}

} // namespace
