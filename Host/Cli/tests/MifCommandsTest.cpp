/*
 * Exercises the mif verbs of the command line. The info verb reads a MIF file, with its MID file
 * when present, and prints the header, object and style counts and the extent; import stores the
 * pair in a database. Each test writes its files into the fixture folder, runs the verb, and
 * compares standard output and error. Import tests then reopen the store and walk the project's
 * maps, layers, tables and object rows to check what was stored. Layers turns that walk into one
 * line per layer, so a whole outcome can be compared in one equality.
 */
#include "Host/Cli/tests/CliTestFixture.h"
#include "Host/Store/GisStore.h"

#include <gtest/gtest.h>

namespace {

class MifCommandsTest : public CliTest {
protected:
    // Layer name: table names, per layer of the project.
    std::vector<std::string> Layers(const std::string& db) {
        auto store = TGisStore::Open(db);
        std::vector<std::string> lines;
        // Walks only the maps of the project's area, in store order. A layer with no table is
        // still listed, as a line ending in the colon.
        for (const TKey map : store->Maps(store->Project().AreaKey))
            for (const TKey layer : store->Layers(map)) {
                std::string line = store->Map(map).Name + "/" + store->Layer(layer).Name + ":";
                for (const TKey table : store->Tables(layer))
                    line += " " + store->Table(table).UserName;
                lines.push_back(line);
            }
        return lines;
    }
};

// Code page 1251 on disk, UTF-8 on the terminal.
constexpr const char* kMif =
    "Version 300\r\nCharset \"WindowsCyrillic\"\r\nDelimiter \",\"\r\n"
    "CoordSys NonEarth Units \"m\"\r\nColumns 2\r\n  \xc8\xec\xff Char(20)\r\n"
    "  Area Decimal(10,2)\r\nData\r\n"
    "Point 1 2\r\n  Symbol (35,0,12)\r\nPoint 5 -1\r\n  Symbol (35,0,12)\r\n"
    "Region 1\r\n 3\r\n0 0\r\n4 0\r\n0 9\r\n  Pen (1,2,0)\r\n  Brush (2,255)\r\n"
    "Text \"a\"\r\n 0 0 1 1\r\n  Font (\"Arial\",0,9,0)\r\n";

TEST_F(MifCommandsTest, InfoShowsHeaderObjectsStylesExtentAndMidRows) {
    // The MID file holds two rows for four objects, so the summary reports two missing rather than
    // failing.
    const std::string mif = Write("parcels.mif", kMif);
    Write("parcels.mid", "\"a\",1\r\n\"b\",2\r\n");
    ASSERT_EQ(Run({"mif", "info", mif}), 0) << FErr.str();
    // The two points share one symbol style, and the text supplies the font. The extent joins the
    // region's (0, 0) - (4, 9) with the points (1, 2) and (5, -1), giving (0, -1) - (5, 9).
    ExpectOut({"version 300",
               "charset \"WindowsCyrillic\"",
               "encoding CHARSET \"WindowsCyrillic\": code page 1251",
               "delimiter \",\"",
               "coordinate system NonEarth Units \"m\"",
               "columns: 2",
               "Имя CHAR(20)  Строка",
               "Area DECIMAL(10,2)  Десятичное",
               "objects: 4",
               "POINT 2",
               "REGION 1",
               "TEXT 1",
               "pens: 1",
               "Pen (1,2,0)",
               "brushes: 1",
               "Brush (2,255)",
               "symbols: 1",
               "Symbol (35,0,12)",
               "fonts: 1",
               "Font (\"Arial\",0,9,0)",
               "extent (0, -1) - (5, 9)",
               "parcels.mid: 2 rows read; 0 short, 0 long, 2 missing"});
    EXPECT_TRUE(FErr.str().empty());
}

TEST_F(MifCommandsTest, InfoNamesATabDelimiterWhicheverWayItIsWritten) {
    // A raw tab, an escaped \t and no Delimiter line at all are each shown as TAB. A tab inside a
    // longer delimiter is shown as <TAB>.
    const std::pair<const char*, const char*> cases[] = {
        {"Delimiter \"\t\"\r\n", "delimiter TAB\n"},
        {"Delimiter \"\\t\"\r\n", "delimiter TAB\n"},
        {"", "delimiter TAB\n"},
        {"Delimiter \"\\t;\"\r\n", "delimiter \"<TAB>;\"\n"},
        {"Delimiter \";\"\r\n", "delimiter \";\"\n"},
    };
    for (const auto& [line, shown] : cases) {
        // Each pass overwrites the same file with a minimal header holding just that Delimiter
        // line.
        const std::string mif =
            Write("tab.mif", "Version 300\r\n" + std::string(line) + "Data\r\n");
        ASSERT_EQ(Run({"mif", "info", mif}), 0) << FErr.str();
        ExpectOut({shown});
    }
}

// Only the two top-level objects count as objects; the collection's parts are counted on lines of
// their own. The extent takes in every part: (0, -1) - (7, 5).
TEST_F(MifCommandsTest, InfoCountsMultipointsCollectionsAndTheirParts) {
    const std::string mif =
        Write("mixed.mif", "Version 650\r\nData\r\nMultipoint 2\r\n0 0\r\n1 1\r\nCollection 2\r\n"
                           "Pline 2\r\n0 0\r\n5 5\r\nMultipoint 1\r\n7 -1\r\n");
    ASSERT_EQ(Run({"mif", "info", mif}), 0) << FErr.str();
    ExpectOut({"objects: 2\n", "MULTIPOINT 1\n", "COLLECTION 1\n", "in collections: PLINE 1\n",
               "in collections: MULTIPOINT 1\n", "extent (0, -1) - (7, 5)"});
}

TEST_F(MifCommandsTest, InfoShowsTheTransformItApplied) {
    const std::string mif =
        Write("moved.mif", "Version 300\r\nTransform 2, 3, 10, 20\r\nData\r\nPoint -5 -5\r\n");
    // The point (-5, -5) becomes (-5*2 + 10, -5*3 + 20) = (0, 5), which is the extent shown.
    ASSERT_EQ(Run({"mif", "info", mif}), 0) << FErr.str();
    ExpectOut({"transform 2, 3, 10, 20 (applied: x*2 + 10, y*3 + 20)", "extent (0, 5) - (0, 5)"});

    // A zero multiplier is refused while reading, with status 1 and a message naming the tag and
    // the MIF line.
    const std::string zero = Write("flat.mif", "Version 300\r\nTransform 0, 1, 0, 0\r\nData\r\n");
    EXPECT_EQ(Run({"mif", "info", zero}), 1);
    EXPECT_NE(FErr.str().find("Неправильный тэг TRANSFORM: множитель равен 0 (MIF 3 стр.)"),
              std::string::npos)
        << FErr.str();
}

TEST_F(MifCommandsTest, InfoCountsMidRowsThatDoNotFit) {
    const std::string mif = Write("rows.mif", "Version 300\r\nColumns 2\r\n a Char(5)\r\n"
                                              " b Char(5)\r\nData\r\nNone\r\nNone\r\nNone\r\n"
                                              "None\r\nNone\r\n");
    // There are two tab-delimited columns, four MID rows and five objects. "1\t2" fits, "1" and
    // the empty line are short, "1\t2\t3" is long, and the fifth object has no row.
    Write("rows.mid", "1\t2\r\n1\r\n1\t2\t3\r\n\r\n");
    ASSERT_EQ(Run({"mif", "info", mif}), 0) << FErr.str();
    ExpectOut({"rows.mid: 4 rows read; 2 short, 1 long, 1 missing"});
}

TEST_F(MifCommandsTest, OemReadsTheDosCodePage) {
    const std::string mif =
        Write("dos.mif", "Version 300\r\nColumns 1\r\n  \x88\xac\xef Char(5)\r\nData\r\n");
    // With --oem, the header bytes are read in the DOS code page. With no MID file beside the MIF,
    // info says so, and an empty Data section yields no extent.
    ASSERT_EQ(Run({"mif", "info", mif, "--oem"}), 0) << FErr.str();
    ExpectOut({"Имя CHAR(5)", "MID file: none", "objects: 0", "extent (none)"});
}

TEST_F(MifCommandsTest, BadFilesEndWithTheMessageFileAndLine) {
    struct TCase {
        const char* Mif;
        const char* Message;
    };
    // Parse errors, including a file with no Version tag, exit 1. The message names the file and
    // the MIF line where reading stopped, and nothing goes to standard output.
    const TCase cases[] = {
        {"Version 300\r\nData\r\nPoint 1 2\r\nPoint 1\r\n",
         "bad.mif: Ошибка при считывании вещественного числа (MIF 5 стр., MID 0 стр.)"},
        {"Version 300\r\nData\r\nRegion 1\r\n 5\r\n0 0\r\n",
         "bad.mif: Неожиданный конец описания объекта (MIF 6 стр., MID 0 стр.)"},
        {"ID,NAME\r\n1,a\r\n", "bad.mif: Не найден тэг VERSION (MIF 2 стр.)"},
    };
    for (const TCase& c : cases) {
        const std::string mif = Write("bad.mif", c.Mif);
        EXPECT_EQ(Run({"mif", "info", mif}), 1) << c.Mif;
        EXPECT_NE(FErr.str().find(c.Message), std::string::npos) << FErr.str();
        EXPECT_TRUE(FOut.str().empty());
    }
    // A missing file and usage errors (no file, an unknown subverb, an unknown option) exit 2
    // instead.
    EXPECT_EQ(Run({"mif", "info", (FFolder / "missing.mif").string()}), 2);
    EXPECT_NE(FErr.str().find("missing.mif"), std::string::npos) << FErr.str();

    EXPECT_EQ(Run({"mif", "info"}), 2);
    EXPECT_EQ(Run({"mif", "show", "x.mif"}), 2);
    EXPECT_EQ(Run({"mif", "info", "x.mif", "--dos"}), 2);
}

// A round trip: the pair into a new map, its rows into a new table, and the
// database passes its check and renders.
TEST_F(MifCommandsTest, ImportCreatesMapLayerTableAndStylesAndTheDatabaseChecks) {
    const std::string mif = Write("parcels.mif", kMif);
    // The first MID value is code-page 1251 bytes that the row check below expects back as UTF-8.
    Write("parcels.mid", "\"\xd1\xe5\xe2\xe5\xf0\",1.5\r\n\"b\",2\r\n\"c\",3\r\n\"d\",4\r\n");
    const std::string db = Database();
    ASSERT_EQ(Run({"mif", "import", db, mif}), 0) << FErr.str();
    ExpectOut({"created map M", "\"parcels\"", "created table T", "objects read 4, imported 4"});
    // Two points share a style; the region and the text have one each.
    const std::string out = FOut.str();
    // Counts occurrences of "created style". Moving one past each match keeps the search from
    // finding the same match again.
    std::size_t styles = 0;
    for (std::size_t at = 0; (at = out.find("created style", at)) != std::string::npos; ++at)
        ++styles;
    EXPECT_EQ(styles, 3u) << out;
    // The new map, layer and table all take the file's stem as their name.
    EXPECT_EQ(Layers(db), std::vector<std::string>{"parcels/parcels: parcels"});
    auto store = TGisStore::Open(db);
    const TKey layer = store->Layers(store->Maps(store->Project().AreaKey).at(0)).at(0);
    const TSemRows rows =
        store->ObjectRows(store->Tables(layer).at(0), store->LayerObjects(layer).at(0));
    // The stored row carries both MIF columns plus a Text column, and the first value is the
    // decoded name.
    EXPECT_EQ(rows.Columns, (std::vector<std::string>{"Имя", "Area", "Text"}));
    EXPECT_EQ(rows.Rows.at(0).at(0), TSqlValue(std::string("Север")));
    // Closes this handle before the check and render verbs open the database themselves.
    store.reset();
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
    EXPECT_EQ(Run({"render", db, (FFolder / "map.png").string()}), 0) << FErr.str();
}

// A pair that names no code page, as other programs write UTF-8 on Linux, is
// read as its bytes tell, and the verb says so.
TEST_F(MifCommandsTest, ImportOfANeutralUtf8PairKeepsItsNames) {
    const std::string mif =
        Write("neutral.mif", "Version 300\r\nCharset \"Neutral\"\r\nColumns 1\r\n  Имя Char(20)\r\n"
                             "Data\r\nPoint 1 2\r\n");
    Write("neutral.mid", "\"Север\"\r\n");
    const std::string db = Database();
    ASSERT_EQ(Run({"mif", "import", db, mif}), 0) << FErr.str();
    // The encoding line reports that UTF-8 was chosen from the files' bytes rather than from the
    // header.
    ExpectOut({"encoding CHARSET \"Neutral\": UTF-8 (by the files' bytes)", "imported 1"});
    auto store = TGisStore::Open(db);
    const TKey layer = store->Layers(store->Maps(store->Project().AreaKey).at(0)).at(0);
    const TSemRows rows =
        store->ObjectRows(store->Tables(layer).at(0), store->LayerObjects(layer).at(0));
    EXPECT_EQ(rows.Columns.at(0), "Имя");
    EXPECT_EQ(rows.Rows.at(0).at(0), TSqlValue(std::string("Север")));
}

TEST_F(MifCommandsTest, ImportIntoANamedMapWithANamedTableOrWithoutSemantics) {
    const std::string mif = Write("parcels.mif", kMif);
    Write("parcels.mid", "\"a\",1\r\n\"b\",2\r\n");
    // Two MID rows for four objects still import successfully, with a warning once the MID runs
    // out at object 3.
    const std::string db = Database();
    ASSERT_EQ(Run({"mif", "import", db, mif}), 0) << FErr.str();
    ExpectOut({"объект 3: MID-файл кончился"});
    // Importing again into the existing named map adds a second layer there, whose table gets the
    // name given.
    ASSERT_EQ(Run({"mif", "import", db, mif, "--map", "parcels", "--table", "Реестр", "--approx",
                   "8", "--transform", "<T(10 20)>"}),
              0)
        << FErr.str();
    // Without the MID file, --no-semantic still imports, adding a third layer that has no table.
    std::filesystem::remove(FFolder / "parcels.mid");
    ASSERT_EQ(Run({"mif", "import", db, mif, "--no-semantic", "--map", "parcels"}), 0)
        << FErr.str();
    // Each import into the same map adds a layer of its own, even though all three share a name.
    EXPECT_EQ(Layers(db),
              (std::vector<std::string>{"parcels/parcels: parcels", "parcels/parcels: Реестр",
                                        "parcels/parcels:"}));
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
}

TEST_F(MifCommandsTest, ImportWithOemReadsTheValuesFromTheDosCodePage) {
    // "Имя" in 866, whatever the header says.
    const std::string mif =
        Write("dos.mif", "Version 300\r\nCharset \"WindowsCyrillic\"\r\nColumns 1\r\n"
                         "  N Char(10)\r\nData\r\nPoint 1 2\r\n");
    Write("dos.mid", "\"\x88\xac\xef\"\r\n");
    const std::string db = Database();
    // --oem takes precedence over the header's WindowsCyrillic charset when the MID values are
    // read.
    ASSERT_EQ(Run({"mif", "import", db, mif, "--oem"}), 0) << FErr.str();
    auto store = TGisStore::Open(db);
    const TKey layer = store->Layers(store->Maps(store->Project().AreaKey).at(0)).at(0);
    const TSemRows rows =
        store->ObjectRows(store->Tables(layer).at(0), store->LayerObjects(layer).at(0));
    EXPECT_EQ(rows.Rows.at(0).at(0), TSqlValue(std::string("Имя")));
}

TEST_F(MifCommandsTest, ImportThatCannotStartChangesNothingAndOneThatFailsKeepsWhatItWrote) {
    const std::string mif = Write("parcels.mif", kMif);
    const std::string db = Database();
    struct TCase {
        std::vector<std::string> Args;
        const char* Message;
    };
    // Each case must fail with status 2 before writing anything: no MID file without
    // --no-semantic, --approx at 0 or 10001, an unknown map, an unreadable transform, and missing
    // arguments.
    const TCase cases[] = {
        {{"mif", "import", db, mif}, "Не найден файл"},
        {{"mif", "import", db, mif, "--no-semantic", "--approx", "0"}, "--approx"},
        {{"mif", "import", db, mif, "--no-semantic", "--approx", "10001"}, "--approx"},
        {{"mif", "import", db, mif, "--no-semantic", "--map", "nowhere"}, "no map \"nowhere\""},
        {{"mif", "import", db, mif, "--no-semantic", "--transform", "x"}, "--transform"},
        {{"mif", "import", db}, "wrong number of arguments"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Run(c.Args), 2) << c.Message;
        EXPECT_NE(FErr.str().find(c.Message), std::string::npos) << FErr.str();
    }
    // None of the refused runs left a layer behind.
    EXPECT_TRUE(Layers(db).empty());
    // A one-point region fails only after the point before it was stored. The run exits 1, keeps
    // that object, and the database still passes its check.
    const std::string bad =
        Write("bad.mif", "Version 300\r\nData\r\nPoint 1 2\r\nRegion 1\r\n 1\r\n0 0\r\n");
    EXPECT_EQ(Run({"mif", "import", db, bad, "--no-semantic"}), 1);
    EXPECT_NE(FErr.str().find("В полигоне только одна точка"), std::string::npos) << FErr.str();
    ExpectOut({"imported 1"});
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
}

// The new map, layer, table and styles come with the first object stored: a
// file with no object, or none that can be stored, leaves none of them.
TEST_F(MifCommandsTest, AFileOfWhichNothingIsStoredLeavesNoMapLayerOrTable) {
    const std::string db = Database();
    const std::string header = "Version 300\r\nColumns 1\r\n  N Char(5)\r\nData\r\n";
    const struct {
        std::string Data;
        int Status;
    } cases[] = {{"", 0}, {"Region 1\r\n 1\r\n0 0\r\n", 1}};
    for (const auto& c : cases) {
        const std::string mif = Write("empty.mif", header + c.Data);
        // The MID file gets a row only when there is an object for it to match.
        Write("empty.mid", c.Data.empty() ? "" : "\"a\"\r\n");
        EXPECT_EQ(Run({"mif", "import", db, mif}), c.Status) << FErr.str();
        EXPECT_EQ(FOut.str().find("created"), std::string::npos) << FOut.str();
        EXPECT_TRUE(Layers(db).empty()) << c.Data;
    }
}

} // namespace
