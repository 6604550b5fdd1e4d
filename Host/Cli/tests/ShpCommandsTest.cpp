/*
 * Tests the `shp` commands of the command line: `info` and `import` of shapefiles into a GIS
 * database, with the usage errors and damaged input each must handle. The fixture writes small
 * shapefiles with their tables into its folder and runs the commands through `Run`. It then reads
 * the result back with `TGisStore`, either as object-and-row lines (`Contents`) or as a
 * map/layer/style/table summary (`Structure`). The exit status is read as 0 for success, 1 for a
 * run that started but failed or was stopped, and 2 for one refused before it could start.
 */
#include "Host/Cli/ShpCommands.h"
#include "Addons/ShapeLoader/tests/ShapeFixtures.h"
#include "Host/Cli/tests/CliTestFixture.h"
#include "Host/Store/GisStore.h"
#include "Platform/CodePages.h"

#include <shapefil.h>

#include <limits>

namespace {

class ShpCommandsTest : public CliTest {
protected:
    // roads.shp (or another name): two lines and a null shape between them,
    // with a table whose text is in 1251 as its .cpg says.
    std::string Roads(const std::string& name = "roads") {
        // The three records are a two-part line, a null shape and a one-part line. Only the two
        // lines can become objects, so an import reads 3 records and refuses 1. The bounds span
        // (0, 0) to (30, 10).
        const std::filesystem::path shp = FFolder / (name + ".shp");
        WriteShapes(shp, SHPT_ARC,
                    {{SHPT_ARC, {{{0, 0}, {10, 0}}, {{20, 0}, {30, 5}}}},
                     {SHPT_NULL, {}},
                     {SHPT_ARC, {{{0, 10}, {10, 10}}}}});
        // The field name and the text values are stored in 1251 and the .cpg names 1251, so a
        // reader honouring the .cpg gets the Cyrillic back. Row 2 belongs to the null shape, so
        // its "-" never reaches the database.
        WriteTable(shp, {{"ID", 'N', 5, 0}, {FromUtf8("ИМЯ", TCodePage::cp1251), 'C', 20, 0}},
                   {{"1", FromUtf8("Тверская", TCodePage::cp1251)},
                    {"2", "-"},
                    {"3", FromUtf8("Арбат", TCodePage::cp1251)}},
                   "1251");
        // Only the .shp path is returned; its sibling files share the stem.
        return shp.string();
    }
    // Objects of every layer and the rows of their tables, one line each.
    std::vector<std::string> Contents(const std::string& db) {
        auto store = TGisStore::Open(db);
        std::vector<std::string> lines;
        for (const TKey map : store->Maps(store->Project().AreaKey))
            for (const TKey layer : store->Layers(map))
                for (const TKey object : store->LayerObjects(layer)) {
                    // The line is prefixed with the layer name, then every value of every row
                    // joined to the object in each of the layer's tables. Integers are printed in
                    // decimal and text as is, so an object with no rows gives just "name:".
                    std::string line = store->Layer(layer).Name + ":";
                    for (const TKey table : store->Tables(layer))
                        for (const auto& row : store->ObjectRows(table, object).Rows)
                            for (const TSqlValue& v : row)
                                line += " " + (std::holds_alternative<std::string>(v)
                                                   ? std::get<std::string>(v)
                                                   : std::to_string(std::get<std::int64_t>(v)));
                    lines.push_back(line);
                }
        return lines;
    }
    // Maps, layers, styles and tables of the database, one line each.
    std::vector<std::string> Structure(const std::string& db) {
        auto store = TGisStore::Open(db);
        std::vector<std::string> lines;
        for (const TKey map : store->Maps(store->Project().AreaKey))
            for (const TKey layer : store->Layers(map))
                lines.push_back(std::to_string(map) + "/" + std::to_string(layer) + ": " +
                                std::to_string(store->Styles(layer).size()) + " styles, " +
                                std::to_string(store->Tables(layer).size()) + " tables");
        return lines;
    }
};

TEST_F(ShpCommandsTest, InfoShowsHeaderFieldsAndWhyTheCodePage) {
    const std::string shp = Roads();
    ASSERT_EQ(Run({"shp", "info", shp}), 0) << FErr.str();
    ExpectOut({"records 3", "shape type 3 (PolyLine)", "bounds (0, 0) - (30, 10)",
               "encoding code page 1251 (.cpg \"1251\")", "table: 3 rows, 2 fields",
               "ID N(5) -> INTEGER as \"ID_\"", "ИМЯ C(20) -> CHAR(20)"});
    // `--encoding` overrides the .cpg, and the output names the source it took the code page from.
    ASSERT_EQ(Run({"shp", "info", shp, "--encoding", "866"}), 0) << FErr.str();
    ExpectOut({"encoding code page 866 (--encoding)"});
}

// With no style the command makes a map, a layer and a style named after the
// file; the database passes its check afterwards.
TEST_F(ShpCommandsTest, ImportIntoANewLayerInOneCommand) {
    const std::string db = Database(), shp = Roads();
    ASSERT_EQ(Run({"shp", "import", db, shp}), 0) << FErr.str();
    // The null record is the second one and is refused with its own message. The imported objects
    // are records 1 and 3, keeping their table rows.
    ExpectOut({"new style", "\"roads\"", "records read 3, objects imported 2, records refused 1",
               "Объект №2 длиной 0байт - пустая запись"});
    EXPECT_EQ(Contents(db), (std::vector<std::string>{"roads: 1 Тверская", "roads: 3 Арбат"}));
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
}

// A file named as people name places: its table, named after the file, is
// checked and repaired like any other.
TEST_F(ShpCommandsTest, ATableNamedWithAnApostropheIsCheckedAndRepaired) {
    const std::string db = Database(), shp = Roads("St John's");
    ASSERT_EQ(Run({"shp", "import", db, shp}), 0) << FErr.str();
    // The table is named after the file, apostrophe included, so the SQL quotes it with double
    // quotes. Deleting rowid 1 leaves object 1 without its row for the semantic check to find.
    TGisStore::Open(db)->Database().Execute("DELETE FROM \"St John's.shp\" WHERE rowid = 1");
    EXPECT_EQ(Run({"check", db, "--checks", "semantic"}), 1) << FErr.str();
    ExpectOut({"Не найдена запись для пространственного объекта (SpaceObjectNotFindInDBTable): 1",
               "    Найдена  1  ошибка"});
    ASSERT_EQ(Run({"check", db, "--checks", "semantic", "--repair"}), 0)
        << FErr.str() << FOut.str();
    // After repair the re-check of the faulty objects finds none left, and the structural check
    // below passes too.
    ExpectOut({"    Исправлена  1  ошибка", "  Перепроверка ошибочных объектов: 0"});
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
}

TEST_F(ShpCommandsTest, ImportIntoANamedStyleWithATransform) {
    const std::string db = Database(), shp = Roads();
    ASSERT_EQ(Run({"shp", "import", db, shp}), 0) << FErr.str();
    // The table takes the file's name, which the first import took: refused
    // before anything is written.
    EXPECT_EQ(Run({"shp", "import", db, shp}), 1);
    // The second import is refused with status 1. The map count stays at 1, so nothing of it was
    // written.
    EXPECT_NE(FErr.str().find("\"roads.shp\" уже есть в базе"), std::string::npos) << FErr.str();
    EXPECT_EQ(TGisStore::Open(db)->Maps(1).size(), 1u);
    for (const char* extension : {".shp", ".shx", ".dbf", ".cpg"})
        std::filesystem::copy_file(FFolder / ("roads" + std::string(extension)),
                                   FFolder / ("streets" + std::string(extension)));
    // The upper-case style name still selects the layer made by the first import, as the count of
    // 4 objects below shows. The transform shifts X by 1000, and `--quiet-records` keeps the
    // per-record messages out of the output.
    ASSERT_EQ(Run({"shp", "import", db, (FFolder / "streets.shp").string(), "--style", "ROADS",
                   "--transform", "<T(1000 0)>", "--quiet-records"}),
              0)
        << FErr.str();
    EXPECT_EQ(FOut.str().find("Объект №2"), std::string::npos);
    auto store = TGisStore::Open(db);
    const TKey layer = store->Layers(store->Maps(store->Project().AreaKey).back()).at(0);
    const std::vector<TKey> objects = store->LayerObjects(layer);
    ASSERT_EQ(objects.size(), 4u) << FOut.str();
    // Objects 0 and 1 come from roads and 2 and 3 from streets. The first streets line starts at X
    // 0, so its box starts at 0 + 1000 = 1000.
    EXPECT_EQ(store->ObjectBounds(objects[2])->X1, 1000);
    // Both imports added a table to the one layer: roads.shp and streets.shp.
    EXPECT_EQ(store->Tables(layer).size(), 2u);
}

TEST_F(ShpCommandsTest, UsageMistakesAndAmbiguousStylesDoNotStart) {
    const std::string db = Database(), shp = Roads();
    ASSERT_EQ(Run({"shp", "import", db, shp}), 0) << FErr.str();
    // Another "roads" whose table has nothing to import, so no name clashes.
    std::filesystem::create_directories(FFolder / "b");
    const std::filesystem::path other = FFolder / "b" / "roads.shp";
    WriteShapes(other, SHPT_POINT, {{SHPT_POINT, {{{1, 1}}}}});
    WriteTable(other, {{"NOTE", 'M', 10, 0}}, {{"1"}});
    ASSERT_EQ(Run({"shp", "import", db, other.string()}), 0) << FErr.str();
    // Two layers now have a style called "roads", so the name is ambiguous and the run is refused
    // with status 2. The message names the layers.
    EXPECT_EQ(Run({"shp", "import", db, shp, "--style", "roads"}), 2);
    EXPECT_NE(FErr.str().find("more than one layer"), std::string::npos) << FErr.str();
    EXPECT_NE(FErr.str().find("of layer"), std::string::npos) << FErr.str();
    // These are a style that matches no layer, a transform without angle brackets, an unknown
    // encoding, an import with no file, an `info` given an import-only option, and an unknown
    // verb. Each must be a usage error (2).
    const std::vector<std::vector<std::string>> mistakes = {
        {"shp", "import", db, shp, "--style", "nothing"},
        {"shp", "import", db, shp, "--transform", "T(1 2)"},
        {"shp", "import", db, shp, "--encoding", "koi8"},
        {"shp", "import", db},
        {"shp", "info", shp, "--style", "x"},
        {"shp", "export", shp},
    };
    for (const auto& args : mistakes)
        EXPECT_EQ(Run(args), 2) << args.back();
}

TEST_F(ShpCommandsTest, ACutFileEndsTheImportWithWhatWasRead) {
    const std::string db = Database(), shp = Roads();
    std::vector<std::uint8_t> bytes = ReadBytes(shp);
    // Cutting 5 bytes off the .shp leaves the last record incomplete. Record 2 is the null shape,
    // so only record 1 is stored and the run ends with status 1. The database still passes its
    // check.
    bytes.resize(bytes.size() - 5);
    WriteBytes(shp, bytes);
    EXPECT_EQ(Run({"shp", "import", db, shp}), 1);
    EXPECT_NE(FErr.str().find("Ошибка чтения"), std::string::npos) << FErr.str();
    EXPECT_EQ(Contents(db), (std::vector<std::string>{"roads: 1 Тверская"}));
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
    // A missing file cannot be opened, so `info` does not start.
    EXPECT_EQ(Run({"shp", "info", (FFolder / "none.shp").string()}), 2);
}

// A survey's PointZ file of five records whose header says one: all five
// come in by X and Y, and the header and the Z values are spoken of once
// each, --quiet-records or not.
TEST_F(ShpCommandsTest, ASurveyFileWithALyingHeaderComesInWhole) {
    const std::string db = Database();
    const std::filesystem::path shp = FFolder / "survey.shp";
    std::vector<TShapeSpec> points;
    for (int i = 1; i <= 5; ++i)
        points.push_back({SHPT_POINTZ, {{{double(i), double(i)}}}});
    WriteShapes(shp, SHPT_POINTZ, points, true);
    WriteTable(shp, {{"ID", 'N', 5, 0}}, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
    // The file length at header offset 24 is set, in 16-bit words, to (100 + 44) / 2 = 72. That is
    // 144 bytes: the 100-byte header plus one 44-byte PointZ record. The real file holds 100 + 5 ×
    // 44 = 320 bytes, which the warning says are read.
    PatchBigEndian(shp, 24, (100 + 44) / 2);
    ASSERT_EQ(Run({"shp", "info", shp.string()}), 0) << FErr.str();
    ExpectOut({"records 5", "shape type 11 (PointZ: only X and Y are imported)",
               "warning: Длина файла в заголовке (144 байт) расходится с индексом и файлом: "
               "записи читаются до 320 байт"});
    // `--quiet-records` silences per-record messages, but the header warning and the single Z/M
    // warning, naming the first record that had them, still appear.
    ASSERT_EQ(Run({"shp", "import", db, shp.string(), "--quiet-records"}), 0) << FErr.str();
    ExpectOut({"records read 5, objects imported 5, records refused 0",
               "warning: Длина файла в заголовке (144 байт)",
               "warning: Значения Z и M не импортированы, взяты только X и Y (впервые у объекта "
               "№1 типа 11)"});
    EXPECT_EQ(Contents(db), (std::vector<std::string>{"survey: 1", "survey: 2", "survey: 3",
                                                      "survey: 4", "survey: 5"}));
}

TEST_F(ShpCommandsTest, AStopEndsWithStatusOne) {
    const std::string db = Database(), shp = Roads();
    TProgress progress;
    // The stop is requested before the import begins. The run still stores the first object, as
    // `Contents` shows, and ends with status 1 and an interruption message.
    progress.RequestStop();
    EXPECT_EQ(RunShpImport({"import", db, shp}, FOut, FErr, progress), 1);
    EXPECT_NE(FErr.str().find("Прервано пользователем"), std::string::npos) << FErr.str();
    EXPECT_EQ(Contents(db), (std::vector<std::string>{"roads: 1 Тверская"}));
}

} // namespace

namespace {

// NaN passed every check once, was stored with a box at the origin and then
// failed the drawing of the whole map.
TEST_F(ShpCommandsTest, ARecordWithoutFiniteCoordinatesIsRefusedAndTheRestImported) {
    const std::string db = Database();
    const std::filesystem::path shp = FFolder / "roads.shp";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Record 2 has a NaN X and record 3 an infinite Y. Both are refused by their record numbers,
    // while records 1 and 4 are imported with status 0.
    WriteShapes(shp, SHPT_ARC,
                {{SHPT_ARC, {{{0, 0}, {10, 0}}}},
                 {SHPT_ARC, {{{nan, 0}, {10, 5}}}},
                 {SHPT_ARC, {{{0, 10}, {10, std::numeric_limits<double>::infinity()}}}},
                 {SHPT_ARC, {{{0, 20}, {10, 20}}}}});
    WriteTable(shp, {{"ID", 'N', 5, 0}}, {{"1"}, {"2"}, {"3"}, {"4"}});
    EXPECT_EQ(Run({"shp", "import", db, shp.string()}), 0) << FErr.str();
    ExpectOut({"objects imported 2, records refused 2",
               "Запись 2: координаты не являются конечными числами",
               "Запись 3: координаты не являются конечными числами"});
    EXPECT_EQ(Contents(db), (std::vector<std::string>{"roads: 1", "roads: 4"}));
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
    // Rendering the whole map succeeds, so no refused record left a stored object behind.
    EXPECT_EQ(Run({"render", db, (FFolder / "map.png").string()}), 0) << FErr.str();
}

// A file of which no record can be stored leaves the database as it was:
// no new map, layer or style, and no table, in a style of its own or a named one.
TEST_F(ShpCommandsTest, AFileOfWhichNothingIsStoredLeavesNothingBehind) {
    const std::string db = Database();
    const std::filesystem::path shp = FFolder / "broken.shp";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The only line has a NaN coordinate and the other record is null, so both records are
    // refused.
    WriteShapes(shp, SHPT_ARC, {{SHPT_ARC, {{{nan, 0}, {10, 5}}}}, {SHPT_NULL, {}}});
    WriteTable(shp, {{"ID", 'N', 5, 0}}, {{"1"}, {"2"}});
    // A good file is imported first, so the database has exactly one layer to compare against.
    ASSERT_EQ(Run({"shp", "import", db, Roads()}), 0) << FErr.str();
    const std::vector<std::string> before = Structure(db);
    ASSERT_EQ(before.size(), 1u);
    // This runs once with no style, which would create map, layer and style, and once with the
    // existing "roads" style. Both must report "nothing stored" with status 0 and leave
    // `Structure` unchanged.
    for (const std::vector<std::string>& style :
         {std::vector<std::string>{}, std::vector<std::string>{"--style", "roads"}}) {
        std::vector<std::string> args{"shp", "import", db, shp.string()};
        args.insert(args.end(), style.begin(), style.end());
        EXPECT_EQ(Run(args), 0) << FErr.str();
        ExpectOut({"objects imported 0, records refused 2", "nothing stored"});
        EXPECT_EQ(Structure(db), before);
    }
}

} // namespace
