/*
 * Tests the `db` verbs of the command line on a file database and on a server database. These are
 * create, info, check, demo, find and help, with their exit statuses: 0 on success, 1 when a
 * started check or run fails, 2 when a command is refused before it starts. Databases are filled
 * directly through `TGisStore` between runs, so `info` and `check` see content the commands did
 * not write.
 */
#include "Host/Cli/tests/CliTestFixture.h"

#include "Host/Store/GisStore.h"
#include "Host/Store/tests/PgTestServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class TerrimTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // Each test gets its own database path in the fixture's folder. The file does not exist
        // until a test creates it.
        FFile = (FFolder / "demo.tgis").string();
    }

    std::string FFile;
};

TEST_F(TerrimTest, CreateThenInfoShowsTheTreeOfTheDatabase) {
    ASSERT_EQ(Run({"db", "create", FFile}), 0) << FErr.str();
    {
        std::unique_ptr<TGisStore> store = TGisStore::Open(FFile);
        const TKey map = store->AddMap({store->Areas().front(), "Кадастр", 3, 0, 0});
        const TKey layer = store->AddLayer({map, "Участки", 0, 0});
        // The only table added has the flag false, and the tree printed by `info` is expected to
        // call its link one-to-many and list its NAME column.
        store->AddTable(layer, "Владельцы", false, "CREATE TABLE \"owners\" (\"NAME\" CHAR(40))");
    }
    ASSERT_EQ(Run({"db", "info", FFile}), 0) << FErr.str();
    const std::string tree = FOut.str();
    for (const char* expected :
         {"area A1 \"Территория\"", "map M1 \"Кадастр\", vector", "layer L1 \"Участки\": 0 objects",
          "one-to-many", "NAME CHAR(40)", "project P1 \"Проект\""})
        EXPECT_NE(tree.find(expected), std::string::npos) << expected << "\n" << tree;
    EXPECT_EQ(Run({"db", "check", FFile}), 0) << FOut.str();
}

// The same verbs over a server database, named by its URI; a second create
// finds the database no longer empty, and a database that is not there
// cannot be opened: neither could start.
TEST_F(TerrimTest, CreateInfoAndCheckTakeAServerDatabase) {
    // The shared test server supplies a fresh, empty database for each call, so creating in it
    // succeeds.
    const std::string uri = TPgTestServer::Shared().NewDatabase();
    ASSERT_EQ(Run({"db", "create", uri}), 0) << FErr.str();
    {
        std::unique_ptr<TGisStore> store = TGisStore::Open(uri);
        const TKey map = store->AddMap({store->Areas().front(), "Кадастр", 3, 0, 0});
        const TKey layer = store->AddLayer({map, "Участки", 0, 0});
        const TKey style = store->AddStyle(layer, {"Точка", 1, 0, 0, false, 0, false, 1, 1, 0});
        store->AddObject(layer, {{style, {{TStoredCommandType::scMoveTo, 1, 2, 0}}}});
    }
    ASSERT_EQ(Run({"db", "info", uri}), 0) << FErr.str();
    EXPECT_NE(FOut.str().find("layer L1 \"Участки\": 1 objects"), std::string::npos) << FOut.str();
    EXPECT_EQ(Run({"db", "check", uri}), 0) << FOut.str();
    // The second create fails because the database already holds the project, and it reports the
    // database as not empty.
    EXPECT_EQ(Run({"db", "create", uri}), 2);
    EXPECT_NE(FErr.str().find("not empty"), std::string::npos) << FErr.str();
    // A database that does not exist on the server gives status 2.
    EXPECT_EQ(Run({"db", "info", TPgTestServer::Shared().Location("missing")}), 2);
}

TEST_F(TerrimTest, FailuresGoToStandardErrorWithAStatus) {
    ASSERT_EQ(Run({"db", "create", FFile}), 0);
    // Neither could start: nothing was written (status 2).
    EXPECT_EQ(Run({"db", "create", FFile}), 2);
    EXPECT_NE(FErr.str().find("exists"), std::string::npos) << FErr.str();

    std::ofstream(FFolder / "notes.txt") << "plain text\n";
    // A plain text file is refused as a database, and the message names the file.
    EXPECT_EQ(Run({"db", "info", (FFolder / "notes.txt").string()}), 2);
    EXPECT_NE(FErr.str().find("notes.txt"), std::string::npos) << FErr.str();

    EXPECT_EQ(Run({"db", "frobnicate", FFile}), 2);
    EXPECT_EQ(Run({}), 2);
    // None of these failing runs wrote to standard output.
    EXPECT_TRUE(FOut.str().empty());
}

TEST_F(TerrimTest, HelpAfterAnyVerbShowsItsGroupsUsage) {
    for (const auto& [args, expected] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"mif", "info", "--help"}, "terrim mif info"},
             {{"dxf", "-h"}, "terrim dxf info"},
             {{"db", "find", "--help"}, "terrim db find"}}) {
        // The output is cleared so the search checks only this run's help text.
        FOut.str("");
        EXPECT_EQ(Run(args), 0) << expected;
        EXPECT_NE(FOut.str().find(expected), std::string::npos) << FOut.str();
    }
}

TEST_F(TerrimTest, CheckFindsASemanticTableDroppedBehindTheHostsBack) {
    ASSERT_EQ(Run({"db", "create", FFile}), 0);
    {
        std::unique_ptr<TGisStore> store = TGisStore::Open(FFile);
        const TKey map = store->AddMap({store->Areas().front(), "Карта", 3, 0, 0});
        const TKey layer = store->AddLayer({map, "Слой", 0, 0});
        // The table is registered with the store and then dropped by plain SQL, which the store is
        // not told about. `check` must report it missing with status 1.
        store->AddTable(layer, "Т", true, "CREATE TABLE \"gone\" (\"N\" INTEGER)");
        store->Database().Execute("DROP TABLE \"gone\"");
    }
    EXPECT_EQ(Run({"db", "check", FFile}), 1);
    EXPECT_NE(FOut.str().find("gone is missing"), std::string::npos) << FOut.str();
}

} // namespace

namespace {

TEST_F(TerrimTest, DemoMapIsFoundByWindowsAndChecksClean) {
    ASSERT_EQ(Run({"db", "demo", FFile}), 0) << FErr.str();
    EXPECT_NE(FOut.str().find("100 parcels"), std::string::npos) << FOut.str();
    ASSERT_EQ(Run({"db", "info", FFile}), 0);
    EXPECT_NE(FOut.str().find("layer L1 \"Участки\": 100 objects"), std::string::npos)
        << FOut.str();
    EXPECT_EQ(Run({"db", "check", FFile}), 0) << FOut.str();

    // Parcels are 100 m with 20 m streets; the arcs of the first row bulge
    // 9.95 m north (a 45° arc over 100 m), into the street.
    ASSERT_EQ(Run({"db", "find", FFile, "L1", "0", "0", "230", "100", "--enclosed"}), 0)
        << FErr.str();
    EXPECT_NE(FOut.str().find("0 objects"), std::string::npos) << "the bulges stick out\n"
                                                               << FOut.str();
    // Without `--enclosed`, a window up to 125 touches the second row, which starts at Y = 120,
    // giving 2 + 2 = 4 objects.
    ASSERT_EQ(Run({"db", "find", FFile, "L1", "0", "0", "230", "125"}), 0);
    EXPECT_NE(FOut.str().find("\n4 objects"), std::string::npos) << "two rows meet it\n"
                                                                 << FOut.str();
    // A top of 115 clears the bulges at 109.95 but not the second row, so exactly the 2 parcels of
    // the first row are enclosed.
    ASSERT_EQ(Run({"db", "find", FFile, "L1", "0", "0", "230", "115", "--enclosed"}), 0);
    EXPECT_NE(FOut.str().find("\n2 objects"), std::string::npos) << FOut.str();
    EXPECT_EQ(Run({"db", "find", FFile, "L1", "0", "0", "x", "1"}), 2);
    EXPECT_NE(FErr.str().find("\"x\" is not a number"), std::string::npos) << FErr.str();
}

} // namespace
