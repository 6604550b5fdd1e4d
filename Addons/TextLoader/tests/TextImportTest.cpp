/*
 * Tests ImportText on a point layer with two styles (red, blue) and two tables (a main one and
 * notes), all built in SetUp. As in the survey tests, the map objects are wrapped in TObjectsSpy
 * to count batches and row calls, and Objects, Point and Row read the stored results back. Choices
 * gives default settings for a table, and Classified builds on it to set the class column, the
 * style mapping and the table fields. TStopAt is a progress object that asks the import to stop
 * partway, so a test can check what an interrupted run keeps.
 */
#include "Addons/TextLoader/TextImport.h"
#include "Addons/TextLoader/tests/ObjectsSpy.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "TmLib/Transformer.h"

#include <cstdlib>

namespace {

// The TERRIM_TEST_FIXTURES environment variable names the folder of sample files. Without it, a
// relative "fixtures" folder is used.
std::filesystem::path Fixture(const char* name) {
    const char* folder = std::getenv("TERRIM_TEST_FIXTURES");
    return std::filesystem::path(folder ? folder : "fixtures") / name;
}

// Stops once `stopAt` lines are read.
class TStopAt : public TProgress {
public:
    explicit TStopAt(std::int64_t stopAt) : TProgress(std::chrono::milliseconds(0)), FAt(stopAt) {}

protected:
    void Changed() override {
        // Only the graphics phase counts toward the stop. In the batch test, a stop at 1100 leaves
        // 1099 objects.
        if (Text() == kGraphicsPhase && Done() >= FAt) RequestStop();
    }

private:
    std::int64_t FAt;
};

// A point layer with two styles and two tables, like a surveyor's.
class TextImportTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        TM2LayerAttrs layer{};
        layer.MapID = FMap;
        layer.Name.Set("Пункты");
        ASSERT_EQ(FDatabase->i_AddLayer(layer, &FPoints), S_OK);
        FRed = AddStyle("Красный");
        FBlue = AddStyle("Синий");
        FMain = AddTable("Пункты", R"(CREATE TABLE "pt" ("Номер" CHAR(10), "Класс" CHAR(5)))");
        FNotes = AddTable("Заметки", R"(CREATE TABLE "notes" ("Текст" CHAR(40)))");
        FSpy = MakeComObject<TObjectsSpy>(FObjects);
    }

    TM2ID AddStyle(const char* name) {
        TM2StyleAttrs style{};
        style.Name.Set(name);
        style.Flags = ksfDefineGeometry;
        style.MinPoints = 1;
        TM2ID id{};
        EXPECT_EQ(FDatabase->i_AddStyle(FPoints, style, &id), S_OK);
        return id;
    }
    TM2ID AddTable(const char* name, const char* def) {
        TM2CreateTableAttrs attrs{};
        attrs.OneToOne = -1;
        attrs.UserTableName.Set(name);
        attrs.TableDef = def;
        TM2ID id{};
        EXPECT_EQ(FDatabase->i_AddTable(FPoints, attrs, &id), S_OK);
        return id;
    }

    // No classify column is set here, so StyleEntries still yields an entry the tests can reach as
    // Styles[0]. The default field assignments name no table, so no rows are written unless a test
    // assigns one.
    TTextImportChoices Choices(const TTextTable& table) {
        TTextImportChoices c;
        c.MapID = FMap;
        c.LayerID = FPoints;
        c.XColumn = "X";
        c.YColumn = "y";
        c.Styles = StyleEntries(table, c.ClassifyColumn);
        c.Fields = FieldAssignments(table);
        return c;
    }
    // Classes A -> red, b and B -> blue, C left out; Номер and Класс into the
    // main table, Примечание into the notes.
    TTextImportChoices Classified(const TTextTable& table) {
        TTextImportChoices c = Choices(table);
        c.ClassifyColumn = "Класс";
        // StyleEntries depends on ClassifyColumn, so it must be called again after the column is
        // set.
        c.Styles = StyleEntries(table, c.ClassifyColumn);
        for (TImportStyle& s : c.Styles)
            s.StyleID = s.Value == "A" ? FRed : s.Value == "b" || s.Value == "B" ? FBlue : kNoID;
        for (TImportField& f : c.Fields) {
            if (f.ColumnName == "Номер" || f.ColumnName == "Класс")
                f = {f.ColumnName, FMain, f.ColumnName};
            if (f.ColumnName == "Примечание") f = {f.ColumnName, FNotes, "Текст"};
        }
        return c;
    }

    // Taking the progress object as an rvalue lets a temporary TStopAt be passed in. It is bound
    // by reference, so its Changed override still runs.
    TTextImportResult Import(const TTextTable& table, const TTextImportChoices& c,
                             TProgress&& progress = TProgress()) {
        return ImportText(table, c, TM2MapObjects(TComPtr<IM2MapObjects>(FSpy.Get())), progress);
    }

    // An id that does not parse becomes key 0.
    TKey Key(TIdKind kind, const TM2ID& id) { return ParseId(kind, id.Get()).value_or(0); }
    std::vector<TKey> Objects() {
        return FSession->Store().LayerObjects(Key(TIdKind::ikLayer, FPoints));
    }
    // "x y style" of an object.
    std::string Point(TKey object) {
        const TM2ID id = IdOf(TIdKind::ikObject, object);
        TM2MapObjects objects(FObjects);
        const TM2ShapeList shapes = objects.GetObjectShapeList(id);
        const TM2ContourCommand c = shapes.Contours(0).GetCommand(0);
        // Only the first contour's first command is read. Any style other than red is reported as
        // "blue".
        return FormatGeneral(c.Point().X) + " " + FormatGeneral(c.Point().Y) + " " +
               (SameID(shapes.StyleIDs(0), FRed) ? "red" : "blue");
    }
    // The texts of the object's row in the table.
    std::vector<std::string> Row(const TM2ID& table, TKey object) {
        std::vector<std::string> row;
        for (const auto& r :
             FSession->Store().ObjectRows(Key(TIdKind::ikTable, table), object).Rows)
            for (const TSqlValue& v : r)
                row.push_back(std::holds_alternative<std::string>(v) ? std::get<std::string>(v)
                                                                     : "null");
        return row;
    }

    TM2ID FPoints{}, FRed{}, FBlue{}, FMain{}, FNotes{};
    TComPtr<TObjectsSpy> FSpy;
};

TEST_F(TextImportTest, ClassifiedLinesBecomeStyledPointsWithRowsInTwoTables) {
    const TTextTable table(ReadTextLines(Fixture("classes.txt"), TCodePage::cp1251).Lines, ";",
                           true);
    // 3 objects, 1 unstyled line and 3 line errors add up to the 7 lines read. The unstyled line C
    // is neither an object nor a line error.
    const TTextImportResult r = Import(table, Classified(table));
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.Objects, 3);
    EXPECT_EQ(r.LinesRead, 7);
    EXPECT_EQ(r.Unstyled, 1); // C
    ASSERT_EQ(r.LineErrors.size(), 3u);
    EXPECT_EQ(r.LineErrors[0].Line, 5);
    EXPECT_EQ(r.LineErrors[0].Message, "\"abc\" не является вещественным числом");
    EXPECT_EQ(r.LineErrors[1].Line, 7);
    EXPECT_EQ(r.LineErrors[1].Message, "в строке нет поля \"X\"");
    EXPECT_EQ(r.LineErrors[2].Line, 8);
    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(Point(objects[0]), "100.5 200 red");
    EXPECT_EQ(Point(objects[1]), "101.5 201 blue");
    EXPECT_EQ(Point(objects[2]), "102 202 blue");
    EXPECT_EQ(Row(FMain, objects[1]), (std::vector<std::string>{"2", "b"}));
    EXPECT_EQ(Row(FNotes, objects[0]), (std::vector<std::string>{"первый"}));
    EXPECT_EQ(Row(FNotes, objects[2]), (std::vector<std::string>{""}));
    EXPECT_EQ(TextImportDoneMessage(r.Objects), "Процесс завершен. Импортировано 3 объектов.");
}

TEST_F(TextImportTest, TabsAndBlanksWithoutCaptionsAndNoTables) {
    struct TCase {
        const char* File;
        const char* Delimiter;
        bool Captions;
        const char* X;
        const char* Y;
        std::vector<std::string> Points;
    };
    // Without captions the columns are named by their index from "Поле 0", so the tab file's X and
    // Y are its second and third columns.
    const TCase cases[] = {
        {"tabs.txt", "\t", false, "Поле 1", "Поле 2", {"1.5 2.5 red", "3 4 red", "5.25 6 red"}},
        {"blanks.txt", " ", true, "x", "Y", {"10 20 red", "30 40 red"}},
    };
    for (const TCase& c : cases) {
        const TTextTable table(ReadTextLines(Fixture(c.File), TCodePage::cp1251).Lines, c.Delimiter,
                               c.Captions);
        TTextImportChoices choices = Choices(table);
        choices.XColumn = c.X;
        choices.YColumn = c.Y;
        choices.Styles[0].StyleID = FRed;
        // Both cases write into the same layer, so only objects added after this count are
        // compared.
        const std::size_t before = Objects().size();
        const TTextImportResult r = Import(table, choices);
        EXPECT_TRUE(r.LineErrors.empty()) << c.File;
        std::vector<std::string> points;
        for (std::size_t i = before; i < Objects().size(); ++i)
            points.push_back(Point(Objects()[i]));
        EXPECT_EQ(points, c.Points) << c.File;
        EXPECT_EQ(FSpy->RowCalls, 0) << "no column assigned: no rows";
    }
}

TEST_F(TextImportTest, MissingChoicesAreRefusedBeforeAnythingIsWritten) {
    const TTextTable table({"X;Y", "1;2"}, ";", true);
    // Returns the exception text, or "imported" if ImportText went through. Each call changes
    // exactly one of the default choices.
    const auto refusal = [&](auto change) {
        TTextImportChoices c = Choices(table);
        change(c);
        try {
            Import(table, c);
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        return std::string("imported");
    };
    EXPECT_EQ(refusal([](auto& c) { c.XColumn.clear(); }), "Не задано поле с X координатами");
    EXPECT_EQ(refusal([](auto& c) { c.YColumn.clear(); }), "Не задано поле с Y координатами");
    EXPECT_EQ(refusal([](auto& c) { c.MapID = kNoID; }), "Не задана карта");
    EXPECT_EQ(refusal([](auto& c) { c.LayerID = kNoID; }), "Не задан слой");
    // None of the four refused imports left an object in the layer.
    EXPECT_TRUE(Objects().empty());
}

// A refused row does not end the semantic phase: the other objects get theirs.
TEST_F(TextImportTest, ARefusedRowIsListedAndTheOthersAreWritten) {
    const TTextTable table(ReadTextLines(Fixture("classes.txt"), TCodePage::cp1251).Lines, ";",
                           true);
    FSpy->RefusedRows = {1};
    const TTextImportResult r = Import(table, Classified(table));
    ASSERT_EQ(r.RowErrors.size(), 1u);
    EXPECT_EQ(r.RowErrors[0].Line, 2);
    EXPECT_EQ(r.Error, "");
    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_TRUE(Row(FMain, objects[0]).empty());
    EXPECT_EQ(Row(FMain, objects[1]), (std::vector<std::string>{"2", "b"}));
    EXPECT_EQ(Row(FMain, objects[2]), (std::vector<std::string>{"3", "B"}));
}

TEST_F(TextImportTest, BatchesAndAStopKeepEveryObjectWithItsRow) {
    std::vector<std::string> lines = {"N;X;Y"};
    // There are 1200 data lines under the caption line, but the stop at 1100 ends the import
    // first.
    for (int i = 0; i < 1200; ++i)
        lines.push_back(std::to_string(i) + ";" + std::to_string(i) + ";0");
    const TTextTable table(lines, ";", true);
    TTextImportChoices c = Choices(table);
    c.Styles[0].StyleID = FRed;
    // Only N is assigned, to Номер, so Класс stays null in every row, as the last row {"1098",
    // "null"} shows.
    c.Fields[0] = {"N", FMain, "Номер"};
    const TTextImportResult r = Import(table, c, TStopAt(1100));
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.Objects, 1099);
    // Each batch's objects and their rows in one transaction.
    EXPECT_EQ(FSpy->Brackets, (std::vector<int>{500, 500, 99}));
    EXPECT_EQ(FSpy->RowsInBrackets, (std::vector<int>{500, 500, 99}));
    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 1099u);
    EXPECT_EQ(Row(FMain, objects.back()), (std::vector<std::string>{"1098", "null"}));
}

} // namespace
