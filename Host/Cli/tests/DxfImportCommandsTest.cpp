#include "Host/Cli/tests/CliTestFixture.h"

#include "Addons/DxfBridge/tests/DxfTestText.h"
#include "Host/Store/GisStore.h"

namespace {

// A drawing in UTF-8: a road with its name, a well with its number.
const char* const kPlan =
    "0 SECTION|2 HEADER|9 $ACADVER|1 AC1021|0 ENDSEC|0 SECTION|2 BLOCKS|0 BLOCK|2 WELL|10 0|20 0|"
    "0 ATTDEF|2 NUM|1 0|70 1|0 CIRCLE|10 0|20 0|40 1|0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|"
    "0 LINE|8 Дороги|10 0|20 0|11 10|21 0|0 TEXT|8 Дороги|10 0|20 1|40 2|1 Тверская|"
    "0 INSERT|8 Колодцы|2 WELL|10 5|20 5|66 1|0 ATTRIB|2 NUM|1 17|70 1|0 SEQEND|"
    "0 ENDSEC|0 EOF";

class DxfImportCommandsTest : public CliTest {
protected:
    // Layer name, object count and the rows of its objects, per layer.
    std::vector<std::string> Contents(const std::string& db) {
        auto store = TGisStore::Open(db);
        std::vector<std::string> lines;
        for (const TKey map : store->Maps(store->Project().AreaKey))
            for (const TKey layer : store->Layers(map)) {
                std::string line = store->Layer(layer).Name + ":";
                for (const TKey object : store->LayerObjects(layer))
                    for (const TKey table : store->Tables(layer))
                        for (const auto& row : store->ObjectRows(table, object).Rows)
                            for (const TSqlValue& v : row)
                                line += " " + (std::holds_alternative<std::string>(v)
                                                   ? std::get<std::string>(v)
                                               : std::holds_alternative<std::int64_t>(v)
                                                   ? std::to_string(std::get<std::int64_t>(v))
                                                   : std::string("?"));
                // The object count goes last, so a layer whose objects have no rows still reads as
                // "L: (1)".
                lines.push_back(line + " (" + std::to_string(store->LayerObjects(layer).size()) +
                                ")");
            }
        return lines;
    }
};

// Two DXF layers give two layers and two tables named DXFTABLE_ plus the layer name, under a map
// named after the file. The wells row holds the attribute NUM's 17 and the block name WELL.
TEST_F(DxfImportCommandsTest, ADrawingGoesInWithItsRowsAndASchemeBringsTheNextOneBack) {
    const std::string db = Database();
    const std::string plan = Write("plan.dxf", Dxf(kPlan, "\r\n"));
    ASSERT_EQ(Run({"dxf", "import", db, plan}), 0) << FErr.str();
    ExpectOut({"plan.dxf: 2 DXF layers, 3 entities", "карта \"plan.dxf\"", "слой \"Дороги\"",
               "слой \"Колодцы\"", "таблица \"DXFTABLE_Дороги\"", "таблица \"DXFTABLE_Колодцы\"",
               "стиль \"STANDARD\"", "стиль \"CONTINUOUS\"", "objects imported: 3",
               "Импорт завершен"});
    EXPECT_EQ(Contents(db),
              (std::vector<std::string>{"Дороги: Тверская (2)", "Колодцы: 17 WELL (1)"}));
    ASSERT_EQ(Run({"db", "check", db}), 0) << FOut.str() << FErr.str();

    // The mapping the run ends with names what it made: the scheme brings
    // the same drawing back into them.
    ASSERT_EQ(Run({"dxf", "import", db, plan, "--save-scheme", "Кварталы"}), 0) << FErr.str();
    ExpectOut({"scheme \"Кварталы\" saved"});
    ASSERT_EQ(Run({"dxf", "schemes", db}), 0);
    ExpectOut({"schemes: 1", "Кварталы"});
    // The scheme is found under a name that differs only in case, and saving under an existing
    // name replaces that scheme.
    ASSERT_EQ(Run({"dxf", "import", db, plan, "--scheme", "кварталы", "--save-scheme", "Кварталы"}),
              0)
        << FErr.str();
    ExpectOut({"scheme \"кварталы\" applied", "scheme \"Кварталы\" replaced"});
    // With the scheme applied the run reuses what it names, so nothing new is reported as created.
    EXPECT_EQ(FOut.str().find("created:"), std::string::npos) << FOut.str();
    // The second run's wells layer holds its own well and the third run's.
    EXPECT_EQ(Contents(db).back(), "Колодцы: 17 WELL 17 WELL (2)");
    ASSERT_EQ(Run({"db", "check", db}), 0) << FOut.str() << FErr.str();
}

// Every case is refused with status 2: a missing file, an unknown scheme, a batch naming an
// unknown profile, a sizes scale not above 0, a malformed transform, and a DXF given where the
// database belongs.
TEST_F(DxfImportCommandsTest, ARunThatCannotStartWritesNothing) {
    const std::string db = Database();
    const std::string plan = Write("plan.dxf", Dxf(kPlan, "\r\n"));
    const std::string batch =
        Write("batch.xml", "<import-dxf><file source=\"plan.dxf\" profile=\"Нет\"/></import-dxf>");
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"dxf", "import", db, (FFolder / "none.dxf").string()}, "Не найден файл"},
        {{"dxf", "import", db, plan, "--scheme", "Нет"}, "Не найден профиль: \"Нет\""},
        {{"dxf", "import", db, batch}, "Не найден профиль \"Нет\" для файла"},
        {{"dxf", "import", db, plan, "--sizes-scale", "0"}, "должен быть больше 0"},
        {{"dxf", "import", db, plan, "--sizes-scale", "-1"}, "должен быть больше 0"},
        {{"dxf", "import", db, plan, "--transform", "T(1 2)"}, "--transform"},
        {{"dxf", "import", plan, plan}, "plan.dxf"},
        {{"dxf", "schemes", plan}, "plan.dxf"},
    };
    for (const auto& [args, message] : cases) {
        EXPECT_EQ(Run(args), 2) << args[3];
        EXPECT_NE(FErr.str().find(message), std::string::npos) << FErr.str();
    }
    // The empty list shows no refused run left a map behind.
    EXPECT_EQ(Contents(db), std::vector<std::string>{});
}

// A drawing cut short keeps what was whole before the end and ends with
// status 1, the file and line named; the entity the end cut is not stored
// (no closed polyline of one vertex). An empty file is no drawing: the run
// cannot start.
TEST_F(DxfImportCommandsTest, ADrawingCutShortIsNoSuccessAndAnEmptyFileNoDrawing) {
    // A closed LWPOLYLINE of three vertices after one LINE; the cases below cut or end it
    // differently.
    const std::string square = "0 SECTION|2 ENTITIES|0 LINE|8 L|11 1|"
                               "0 LWPOLYLINE|5 2B|8 L|90 3|70 1|10 0|20 0|10 5|20 0|10 5|20 5";
    struct TCase {
        const char* Name;
        std::string Groups;
        int Status;
        const char* Says;
        std::vector<std::string> Layers;
    };
    const TCase cases[] = {
        {"cut.dxf",
         square.substr(0, square.find("|10 5")),
         1,
         "cut.dxf: Файл обрывается внутри примитива LWPOLYLINE (дескриптор 2B): он пропущен "
         "(строка 11)",
         {"L: (1)"}},
        {"no_endsec.dxf",
         square + "|0 EOF",
         1,
         "no_endsec.dxf: Файл обрывается в секции ENTITIES: нет ENDSEC (строка 33)",
         {"L: (2)"}},
        {"no_eof.dxf",
         square + "|0 ENDSEC",
         1,
         "no_eof.dxf: Файл обрывается: нет группы EOF (строка 34)",
         {"L: (2)"}},
        {"empty.dxf", "", 2, "empty.dxf: Файл пуст: это не файл DXF", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh database per case, so Contents shows only this case's layers.
        const std::string db = (FFolder / (std::string(c.Name) + ".tgis")).string();
        ASSERT_EQ(Run({"db", "create", db}), 0) << FErr.str();
        EXPECT_EQ(Run({"dxf", "import", db, Write(c.Name, Dxf(c.Groups, "\r\n"))}), c.Status);
        // The message may be in either stream, so both are searched.
        EXPECT_NE((FOut.str() + FErr.str()).find(c.Says), std::string::npos)
            << FOut.str() << FErr.str();
        EXPECT_EQ(Contents(db), c.Layers);
    }
}

// Entities the import does not store are listed, each with its handle and
// why, and the run ends with status 1.
TEST_F(DxfImportCommandsTest, EntitiesLeftOutAreListedWithTheirHandles) {
    const std::string db = Database();
    const std::string plan =
        Write("plan.dxf", Dxf("0 SECTION|2 ENTITIES|0 ARC|5 A1|8 L|10 0|20 0|40 0|50 0|51 90|"
                              "0 IMAGE|5 I1|8 L|10 0|20 0|0 LINE|8 L|11 1|0 ENDSEC|0 EOF",
                              "\r\n"));
    EXPECT_EQ(Run({"dxf", "import", db, plan}), 1);
    ExpectOut({"objects imported: 1\nerrors: 2\n",
               "plan.dxf: Примитив ARC (дескриптор A1) пропущен: радиус равен 0 (строка 5)\n",
               "plan.dxf: Примитив IMAGE (дескриптор I1) пропущен: такие примитивы не "
               "импортируются (строка 21)\n"});
    EXPECT_EQ(Contents(db), std::vector<std::string>{"L: (1)"});
}

// The new map, layers and styles come with the first object stored: a drawing
// of which nothing is stored leaves none of them behind.
TEST_F(DxfImportCommandsTest, ADrawingOfWhichNothingIsStoredLeavesNoMapOrLayer) {
    const std::string db = Database();
    const std::string plan = Write(
        "plan.dxf", Dxf("0 SECTION|2 ENTITIES|0 ARC|5 A1|8 L|10 0|20 0|40 0|50 0|51 90|"
                        "0 IMAGE|5 I1|8 L|10 0|20 0|0 ENDSEC|0 EOF",
                        "\r\n"));
    EXPECT_EQ(Run({"dxf", "import", db, plan}), 1);
    ExpectOut({"objects imported: 0\n"});
    EXPECT_EQ(FOut.str().find("created"), std::string::npos) << FOut.str();
    // No map exists, since neither skipped entity was stored.
    auto store = TGisStore::Open(db);
    EXPECT_TRUE(store->Maps(store->Project().AreaKey).empty());
}

// The batch file places plan.dxf at (1000, 2000), and the map is named after the batch file.
TEST_F(DxfImportCommandsTest, ABatchPlacesItsFileAndCollectedErrorsGiveStatusOne) {
    const std::string db = Database();
    Write("plan.dxf", Dxf(kPlan, "\r\n"));
    const std::string batch =
        Write("batch.xml", "<import-dxf><file source=\"plan.dxf\"><transform>"
                           "<translate x=\"1000\" y=\"2000\"/></transform></file></import-dxf>");
    ASSERT_EQ(Run({"dxf", "import", db, batch, "--transform", "<T(5 5)>"}), 0) << FErr.str();
    ExpectOut({"карта \"batch.xml\""});
    auto store = TGisStore::Open(db);
    const std::optional<TBounds> bounds =
        store->ObjectBounds(store->LayerObjects(store->Layers(store->Maps(1).at(0)).at(0)).at(0));
    ASSERT_TRUE(bounds);
    // The line starting at x = 0 lands at 1000; the command's own T(5 5) would have moved it
    // further.
    EXPECT_EQ(bounds->X1, 1000); // the file's own placement, not the command's
    // Drops the open store before the next Run opens the same database.
    store.reset();

    // A block inserting itself is left out and listed: the others stay.
    const std::string self = Write(
        "self.dxf", Dxf("0 SECTION|2 BLOCKS|0 BLOCK|2 SELF|10 0|20 0|0 INSERT|2 SELF|10 0|20 0|"
                        "0 LINE|10 0|20 0|11 1|21 1|0 ENDBLK|0 ENDSEC|0 SECTION|2 ENTITIES|"
                        "0 INSERT|8 S|2 SELF|10 0|20 0|0 LINE|8 S|10 0|20 0|11 1|21 1|"
                        "0 ENDSEC|0 EOF",
                        "\r\n"));
    // The block's insert of itself is skipped and counted as the one error, while the block's line
    // and the top-level line are imported.
    EXPECT_EQ(Run({"dxf", "import", db, self}), 1);
    ExpectOut({"objects imported: 2", "errors: 1", "SELF"});
    EXPECT_EQ(Run({"db", "check", db}), 0) << FOut.str();
}

} // namespace
