/*
 * Tests the MIF/MID import end to end through the host fixture. The cases cover default targets,
 * typed rows and their problem list, painters made from MIF pens, brushes and fonts, and text
 * heights. They also cover imports without semantics, multi-part objects, mapping onto existing
 * tables and styles, table naming, behaviour on stop, failure or a changed file, and growing the
 * territory. Free tests check geometry conversion, the approximation count, and colour and pattern
 * tables on their own.
 */
#include "Addons/MifBridge/tests/MifHostTest.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <set>

namespace {

using MifTest::Fixture;
using MifTest::TStoppingProgress;
using MifImportTest = MifTest::MifHostTest;

// Returns the point argument of a contour command, as used by the geometry tests.
TM2Point At(const TM2ContourCommand& c) {
    return c.Arguments.Point;
}

// ------------------------------------------------------------------ the default run

TEST_F(MifImportTest, DefaultTargetsMakeOneMapLayerAndTableAndAStylePerStyle) {
    const TMifImportResult r = ImportFixture("import_utf8.mif");
    ASSERT_EQ(r.Error, "");
    // Ten objects are read. One has no geometry and is skipped, so nine are imported.
    EXPECT_EQ(r.ObjectsRead, 10);
    EXPECT_EQ(r.Imported, 9);
    EXPECT_EQ(r.Skipped, 1); // the object without geometry
    // Point, linear, polygonal and text styles; NONE gives no target.
    ASSERT_EQ(FTargets.Targets.size(), 4u);
    ASSERT_EQ(FTargets.Layers.size(), 1u);
    const TM2GISDatabase db(FDatabase);
    const TM2ID map = FTargets.Targets[0].MapID, layer = FTargets.Targets[0].LayerID;
    EXPECT_EQ(db.GetMapAttrs(map).Name.Get(), "import_utf8");
    EXPECT_EQ(db.GetMapAttrs(map).MapType, kmtVect);
    EXPECT_EQ(db.GetLayerAttrs(layer).Name.Get(), "import_utf8");
    // Every target shares one layer, and that layer has four styles, one per target.
    EXPECT_EQ(db.GetStyleList(layer).Count(), 4);
    for (const TPropsHolder& t : FTargets.Targets) {
        EXPECT_EQ(t.LayerID, layer);
        EXPECT_EQ(db.GetStyle(t.StyleID).GetAttrs().Name.Get(), "Новый стиль");
        // Point styles are limited to one point; the others have no limit (0).
        EXPECT_EQ(db.GetStyle(t.StyleID).GetAttrs().MaxPoints, t.Kind == mgkPoint ? 1 : 0);
    }
    // One table named after the layer; "Id" became "_ID" and the quote "_".
    const std::vector<TM2ID> tables = db.GetTableList(layer).ToVector();
    ASSERT_EQ(tables.size(), 1u);
    const TSemTableRecord table = Store().Table(Key(TIdKind::ikTable, tables[0]));
    EXPECT_EQ(table.UserName, "import_utf8");
    std::vector<std::string> fields;
    for (const TSemFieldRecord& f : table.Fields)
        fields.push_back(f.Def.Name + " " + f.Def.TypeText);
    EXPECT_EQ(fields, (std::vector<std::string>{"Имя CHAR(20)", "_ID INTEGER", "Площадь FLOAT",
                                                "Дата DATETIME", "Флаг BOOLEAN", "Вид_а SMALLINT",
                                                "Text CHAR(127)"}));
    // An empty list from CheckIntegrity means the store found nothing inconsistent.
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});
}

TEST_F(MifImportTest, RowsLandInTheirFieldsTypedAndBadValuesAreListedNotFatal) {
    const TMifImportResult r = ImportFixture("import_utf8.mif");
    ASSERT_EQ(r.Error, "");
    const TM2ID layer = FTargets.Targets[0].LayerID;
    const TM2ID table = FTargets.Layers[0].Tables.at(0).TableID;
    const std::vector<TKey> objects = LayerObjects(layer);
    ASSERT_EQ(objects.size(), 9u);
    // Gives the single row of the i-th imported object in the import table.
    const auto row = [&](std::size_t i) { return Rows(table, objects[i]).Rows.at(0); };
    // Point: 2024-01-31 is OLE day 45322.
    EXPECT_EQ(row(0)[0], TSqlValue(std::string("Точка")));
    EXPECT_EQ(row(0)[1], TSqlValue(std::int64_t{1}));
    EXPECT_EQ(row(0)[2], TSqlValue(1.5));
    EXPECT_EQ(row(0)[3], TSqlValue(std::int64_t{45322}));
    EXPECT_NE(row(0)[4], TSqlValue(std::int64_t{0}));
    EXPECT_EQ(row(0)[6], TSqlValue()); // not a text object
    EXPECT_EQ(row(1)[3], TSqlValue(std::int64_t{45322})) << "day.month.year";
    EXPECT_EQ(row(2)[1], TSqlValue()) << "x3 is no integer";
    EXPECT_EQ(row(3)[1], TSqlValue(std::int64_t{4}));
    EXPECT_EQ(row(3)[2], TSqlValue()) << "short row";
    EXPECT_EQ(row(4)[3], TSqlValue()) << "no 30 February";
    EXPECT_NE(row(4)[4], TSqlValue(std::int64_t{0})) << "t is true";
    EXPECT_EQ(row(6)[0], TSqlValue(std::string("Прямоуг"))) << "long row";
    EXPECT_EQ(row(8)[6], TSqlValue(std::string("Подпись")));
    // Problems are numbered by the object's position in the file, not by its imported index. Each
    // bad value or mismatched row is written as empty or trimmed and noted, and the import does
    // not fail.
    EXPECT_EQ(r.ProblemCount, 5);
    EXPECT_THAT(
        r.Problems,
        ::testing::ElementsAre(
            "объект 3: значение \"x3\" колонки \"_ID\" не читается как Целое: записано пустым",
            "объект 4: строка MID 4: значений меньше, чем колонок; недостающие пусты",
            "объект 5: значение \"20240230\" колонки \"Дата\" не читается как Дата: "
            "записано пустым",
            "объект 7: строка MID 7: значений больше, чем колонок; лишние отброшены",
            "объект 10: MID-файл кончился: объект без семантики"));
}

TEST_F(MifImportTest, PaintersFollowTheMifStyles) {
    ASSERT_EQ(ImportFixture("import_utf8.mif").Error, "");
    const TM2GISDatabase db(FDatabase);
    // Takes the first painter of the first target of the given kind, and throws if no target has
    // that kind.
    const auto painter = [&](TMIFGeometryKind kind) {
        for (const TPropsHolder& t : FTargets.Targets)
            if (t.Kind == kind) return db.GetStyle(t.StyleID).GetPainterAttrs(0);
        throw std::runtime_error("no target");
    };
    EXPECT_EQ(painter(mgkPoint).PainterType, kptSymbol);
    // Pen (2,5,16711680): dashed, 2 mm, red as 0x0000FF.
    const TM2PainterAttrs line = painter(mgkLinear);
    EXPECT_EQ(line.PainterType, kptSimple);
    EXPECT_EQ(line.Simple().Pen.Style, kpsDash);
    // Copies of the packed records' fields: a reference to one may be misaligned.
    EXPECT_EQ(+line.Simple().Pen.WidthInMM, 2.0);
    EXPECT_EQ(+line.Simple().Pen.ForZoomScale, 4.0);
    EXPECT_EQ(+line.Simple().Pen.Color, 0x0000FF);
    EXPECT_EQ(+line.Simple().Brush.BackColor, 0xFFFFFF);
    // Brush (3,65280,255): horizontal hatch, green on blue.
    const TM2Brush brush = painter(mgkPolygonal).Simple().Brush;
    EXPECT_EQ(brush.Style, kbsHorizontal);
    EXPECT_EQ(+brush.HatchColor, 0x00FF00);
    EXPECT_EQ(+brush.BackColor, 0xFF0000);
    EXPECT_EQ(+brush.HollowBack, 0);
    // Font ("Times New Roman",9,10,255): style 9 AND 7, size stays 10.
    const TM2PainterAttrs text = painter(mgkText);
    EXPECT_EQ(text.Text().Text.Get(), "{import_utf8.Text}");
    EXPECT_EQ(text.Text().Font.Name.Get(), "Times New Roman");
    EXPECT_EQ(+text.Text().Font.Style, 1);
    EXPECT_EQ(+text.Text().Font.Size, 10);
    EXPECT_EQ(+text.Text().Font.Color, 0xFF0000);
    EXPECT_EQ(+text.Text().Font.CharSet, 204);
}

// How tall the host draws a text of this font on the map, in metres, by its
// rule: Size points on the device, F / D times as large at 1 : D, an F below
// 1 read as 1 / F. The scale cancels out.
double DrawnHeight(const TM2Font& font) {
    // For example, Size 10 with ForZoomScale 0.5: f = 2, so the height is 10 × 0.0254 / 72 × 2 ≈
    // 0.00706 m.
    const double f = font.ForZoomScale < 1 ? 1 / font.ForZoomScale : font.ForZoomScale;
    return font.Size * 0.0254 / 72 * f;
}

// As ogr2ogr writes a drawing's texts: a "Text" column beside the text objects.
TEST_F(MifImportTest, AFileColumnNamedTextKeepsItsValuesBesideTheTextsOwn) {
    // The file's own "Text" column keeps its name. The text objects' own strings go to "Text_1",
    // because "Text" is taken. The sixth object is not a text, so its Text_1 is empty.
    const TMifImportResult r = ImportFixture("text_column.mif");
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Imported, 6);
    const TSemTableRecord table =
        Store().Table(Key(TIdKind::ikTable, FTargets.Layers[0].Tables.at(0).TableID));
    std::vector<std::string> fields;
    for (const TSemFieldRecord& f : table.Fields)
        fields.push_back(f.Def.Name + " " + f.Def.TypeText);
    EXPECT_EQ(fields,
              (std::vector<std::string>{"Layer CHAR(32)", "Text CHAR(32)", "Text_1 CHAR(127)"}));
    const char* const texts[] = {"Oak3", "Oak4", "Pond", "Field", "dot"};
    const char* const columns[] = {"oak 3", "oak 4", "pond", "field", "dot", "well"};
    const std::vector<TKey> objects = LayerObjects(FTargets.Targets[0].LayerID);
    ASSERT_EQ(objects.size(), 6u);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::vector<TSqlValue> row =
            Rows(FTargets.Layers[0].Tables[0].TableID, objects[i]).Rows.at(0);
        EXPECT_EQ(row[1], TSqlValue(std::string(columns[i]))) << i;
        EXPECT_EQ(row[2], i < 5 ? TSqlValue(std::string(texts[i])) : TSqlValue()) << i;
    }
    const TPropsHolder& text = FTargets.Targets.at(1);
    ASSERT_EQ(text.Kind, mgkText);
    // The text painter's pattern refers to the renamed column, so labels show each text's own
    // string.
    EXPECT_EQ(TM2GISDatabase(FDatabase).GetStyle(text.StyleID).GetPainterAttrs(0).Text().Text.Get(),
              "{text_column.Text_1}");
}

// For each scale, the file is rescanned and the targets rebuilt, so the second import makes new
// styles. Doubling the transformation doubles each height, except the one held at a single point.
// Five texts share four styles, and the layer ends with five styles.
TEST_F(MifImportTest, TextsAreDrawnAsTallAsTheirBoxesOnTheMap) {
    struct TCase {
        double Scale; // of the transformation
        std::vector<double> Heights;
    };
    // 0.72 and 0.7201 share a style; the box of 0.0001 is below a point.
    const double point = 0.0254 / 72;
    for (const TCase& c :
         {TCase{1, {0.72, 0.72, 2.5, 150, point}}, TCase{2, {1.44, 1.44, 5, 300, point}}}) {
        TStoppingProgress progress;
        const TMifImportSource source{Fixture("text_column.mif")};
        FScan = ScanMifFile(source, progress);
        FTargets = BuildTargets(DefaultStyleChoices(FScan), FScan.Header, FHost);
        TMifImportOptions options;
        options.Matrix.Scale(c.Scale, c.Scale);
        const TMifImportResult r =
            RunMifImport(source, FScan, FTargets, options, FHost, progress, {});
        ASSERT_EQ(r.Error, "");
        const std::vector<TKey> objects = LayerObjects(FTargets.Targets[0].LayerID);
        std::set<TKey> styles;
        for (std::size_t i = 0; i < c.Heights.size(); ++i) {
            // The stored painter is raw bytes. Its size must match the struct before it is copied
            // in.
            const std::vector<std::uint8_t> record = Store().Painter(StyleOf(objects[i]), 0);
            TM2PainterAttrs painter;
            ASSERT_EQ(record.size(), sizeof painter);
            std::memcpy(&painter, record.data(), sizeof painter);
            EXPECT_NEAR(DrawnHeight(painter.Text().Font), c.Heights[i], c.Heights[i] * 0.001)
                << "scale " << c.Scale << ", text " << i;
            styles.insert(StyleOf(objects[i]));
        }
        EXPECT_EQ(styles.size(), 4u);
        EXPECT_EQ(TM2GISDatabase(FDatabase).GetStyleList(FTargets.Targets[0].LayerID).Count(), 5);
    }
}

// A box holds all the lines of its text: each line is drawn its share of the
// box's height, the first one at the top.
TEST_F(MifImportTest, EachLineOfATextIsItsShareOfTheBox) {
    ASSERT_EQ(ImportFixture("text_lines.mif").Error, "");
    const std::vector<TKey> objects = LayerObjects(FTargets.Targets[0].LayerID);
    ASSERT_EQ(objects.size(), 2u);
    const struct {
        double LineHeight, BaselineY;
    } expected[] = {{2, 2}, {2, 4}};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        TM2PainterAttrs painter;
        const std::vector<std::uint8_t> record = Store().Painter(StyleOf(objects[i]), 0);
        ASSERT_EQ(record.size(), sizeof painter);
        std::memcpy(&painter, record.data(), sizeof painter);
        EXPECT_NEAR(DrawnHeight(painter.Text().Font), expected[i].LineHeight, 0.002) << i;
        const TStoredShapes shapes = Store().ObjectShapes(objects[i]);
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_NEAR(shapes[0].Commands.at(0).Y, expected[i].BaselineY, 1e-9) << i;
    }
}

TEST_F(MifImportTest, ACyrillicFileIn1251ImportsItsValues) {
    const TMifImportResult r = ImportFixture("all_objects.mif");
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Imported, 15);
    const TM2ID layer = FTargets.Targets[0].LayerID;
    const TM2ID table = FTargets.Layers[0].Tables.at(0).TableID;
    const TKey first = LayerObjects(layer).at(0);
    // The first object has no geometry: the first imported has the second row.
    EXPECT_EQ(Rows(table, first).Rows.at(0)[0], TSqlValue(std::string("Дом \"А\"")));
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});
}

TEST_F(MifImportTest, WithoutSemanticsNoTableIsMadeAndNoMidIsNeeded) {
    std::ofstream(FFolder / "bare.mif") << "Version 300\nColumns 1\n  N Integer\nData\nPoint 1 1\n";
    TStoppingProgress progress;
    const TMifImportSource source{FFolder / "bare.mif", false};
    const TMifImportResult r = Import(source, {}, progress);
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Imported, 1);
    EXPECT_EQ(TM2GISDatabase(FDatabase).GetTableList(FTargets.Targets[0].LayerID).Count(), 0);
    // The same file with semantics asked for needs a MID file, which does not exist, so the import
    // throws.
    EXPECT_THROW(Import({FFolder / "bare.mif", true}, {}, progress), Exception);
}

TEST_F(MifImportTest, CollectionPartsGoToTheirStylesWithTheRowOfTheWhole) {
    const TMifImportResult r = ImportFixture("multipoint_collection.mif");
    ASSERT_EQ(r.Error, "");
    // Multipoint, three parts, one part, point.
    EXPECT_EQ(r.Imported, 6);
    const TM2ID layer = FTargets.Targets[0].LayerID;
    const TM2ID table = FTargets.Layers[0].Tables.at(0).TableID;
    const std::vector<TKey> objects = LayerObjects(layer);
    ASSERT_EQ(objects.size(), 6u);
    // The multipoint is one object whose shape holds its three points.
    EXPECT_EQ(Store().ObjectShapes(objects[0]).at(0).Commands.size(), 3u);
    for (std::size_t i : {1u, 2u, 3u})
        EXPECT_EQ(Rows(table, objects[i]).Rows.at(0)[0], TSqlValue(std::string("site")));
}

// ------------------------------------------------------------------ existing targets

TEST_F(MifImportTest, ExistingTablesAndFieldsAreChosenByMappingAndTypesAreChecked) {
    const TM2GISDatabase db(FDatabase);
    TM2CreateTableAttrs attrs{};
    attrs.OneToOne = -1;
    attrs.UserTableName.Set("Реестр");
    // An existing table on the fixture's layer, with three fields that the file's columns are
    // mapped onto.
    attrs.TableDef =
        "CREATE TABLE \"Реестр\" (\"Имя\" CHAR(40), \"Номер\" INTEGER, \"Флаг\" BOOLEAN)";
    const TM2ID registry = db.AddTable(FLayer, attrs);
    TStoppingProgress progress;
    const TMifImportSource source{Fixture("import_utf8.mif")};
    FScan = ScanMifFile(source, progress);
    std::vector<TMifStyleChoice> choices = DefaultStyleChoices(FScan);
    for (TMifStyleChoice& c : choices)
        c.MapID = FMap, c.LayerID = FLayer;
    FTargets = BuildTargets(choices, FScan.Header, FHost);
    ASSERT_EQ(FTargets.Layers.size(), 1u);
    TMifLayerSemHolder& layer = FTargets.Layers[0];
    ASSERT_EQ(layer.Tables.size(), 1u);
    EXPECT_EQ(layer.Tables[0].UserTableName, "Реестр");
    const std::vector<TMIFColumnInfo> columns = LayerColumns(FScan.Header, layer);
    ASSERT_EQ(columns.size(), 7u);
    // "Имя" finds its field by name; "_ID" none, so it asks for a new field,
    // which an existing table refuses.
    ChooseTable(layer, columns, 0, 0);
    EXPECT_EQ(layer.Fields[0].Field, 0);
    ChooseTable(layer, columns, 1, 0);
    EXPECT_EQ(layer.Fields[1].Field, kNewField);
    EXPECT_THROW(
        try { CheckSemanticMapping(FTargets, FScan.Header); } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), kNewFieldInExistingTable);
            throw;
        },
        Exception);
    // An integer column fits an integer field; a logical does not.
    ChooseField(layer, columns, 1, 1);
    ChooseTable(layer, columns, 4, 0);
    EXPECT_EQ(layer.Fields[4].Field, 2);
    EXPECT_THROW(
        try { ChooseField(layer, columns, 4, 1); } catch (const Exception&) {
            EXPECT_EQ(layer.Fields[4].Field, 2);
            throw;
        },
        Exception);
    // The decimal "Площадь" column is sent to the BOOLEAN field, which the mapping check refuses
    // with the message below.
    layer.Fields[2] = {0, 2};
    EXPECT_THROW(
        try { CheckSemanticMapping(FTargets, FScan.Header); } catch (const Exception& e) {
            EXPECT_STREQ(e.what(),
                         "Поле \"Флаг\" не может хранить значения колонки \"Площадь\" типа "
                         "\"Десятичное\"");
            throw;
        },
        Exception);
    // The column is ignored instead. Columns not mapped into the existing table go to a new table
    // on the same layer.
    layer.Fields[2] = {kIgnoreColumn, kNewField};
    CheckSemanticMapping(FTargets, FScan.Header);
    const TMifImportResult r =
        RunMifImport(source, FScan, FTargets, TMifImportOptions(), FHost, progress, {});
    ASSERT_EQ(r.Error, "");
    // The rest went into a new table of the existing layer.
    EXPECT_EQ(db.GetTableList(FLayer).Count(), 2);
    const TKey first = LayerObjects(FLayer).at(0);
    EXPECT_EQ(Rows(registry, first).Rows.at(0)[0], TSqlValue(std::string("Точка")));
    EXPECT_EQ(Rows(registry, first).Rows.at(0)[1], TSqlValue(std::int64_t{1}));
    EXPECT_NE(Rows(registry, first).Rows.at(0)[2], TSqlValue(std::int64_t{0}));
}

// Whether the layer's view is visible, read while the objects go in.
class TViewWatchingProgress : public TProgress {
public:
    TViewWatchingProgress(TComPtr<ITerrimApplication> application, const TM2ID& layer)
        : TProgress(std::chrono::milliseconds(0)), FApplication(std::move(application)),
          FLayer(layer.Get()) {}
    std::vector<bool> Seen;

    bool Visible() const {
        TComPtr<ITerrimProjectView> project;
        TComPtr<ITerrimLayerView> view;
        BOOL visible = 0;
        FApplication->Get_ActiveProjectView(project.Put());
        project->FindLayerView(FLayer.c_str(), view.Put());
        view->Get_Visible(&visible);
        return visible != 0;
    }

protected:
    void Changed() override {
        // Records the layer view's visibility at each update of the import stage.
        if (Text() == "Импорт MIF файла" && !Finished()) Seen.push_back(Visible());
    }

private:
    TComPtr<ITerrimApplication> FApplication;
    std::string FLayer;
};

TEST_F(MifImportTest, AnExistingStyleTakesTheObjectsAndIgnoredStylesAreSkippedInStep) {
    TViewWatchingProgress progress(FHost.Application, FLayer);
    ASSERT_TRUE(progress.Visible());
    const TMifImportSource source{Fixture("import_utf8.mif")};
    FScan = ScanMifFile(source, progress);
    std::vector<TMifStyleChoice> choices = DefaultStyleChoices(FScan);
    for (TMifStyleChoice& c : choices) {
        c.MapID = FMap, c.LayerID = FLayer, c.StyleID = FStyle;
        // Linear objects are marked not to import and are counted as skipped, along with the
        // object without geometry.
        c.NoImport = GeometryKind(c.Props.ObjectType) == mgkLinear;
    }
    const TMifImportResult r = Import(source, choices, progress);
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Imported, 6);
    EXPECT_EQ(r.Skipped, 4);
    const std::vector<TKey> objects = LayerObjects(FLayer);
    ASSERT_EQ(objects.size(), 6u);
    EXPECT_EQ(StyleOf(objects[0]), Key(TIdKind::ikStyle, FStyle));
    // The region is the fourth object: the rows stay aligned past the skipped ones.
    const TM2ID table = FTargets.Layers[0].Tables.back().TableID;
    EXPECT_EQ(Rows(table, objects[1]).Rows.at(0)[0], TSqlValue(std::string("Полигон")));
    // The layer's view is hidden while the objects go in, and shown again.
    ASSERT_FALSE(progress.Seen.empty());
    // The view was hidden at every recorded update during the import.
    EXPECT_EQ(std::count(progress.Seen.begin(), progress.Seen.end(), true), 0);
    EXPECT_TRUE(progress.Visible());
}

TEST_F(MifImportTest, ATakenTableNameGetsANumberAndTypedNamesAreCleaned) {
    ASSERT_EQ(ImportFixture("import_utf8.mif").Error, "");
    ASSERT_EQ(ImportFixture("import_utf8.mif").Error, "");
    // The table name "import_utf8" is taken, so the second import gets "1" appended.
    EXPECT_EQ(FTargets.Layers[0].Tables.at(0).TableName, "import_utf81");
    // A deleted description leaves its SQL table, whose name stays taken.
    TComPtr<ITerrimDb> db;
    TComPtr<ITerrimSemTable> described;
    ASSERT_EQ(FHost.Application->Get_ActiveDb(db.Put()), S_OK);
    ASSERT_EQ(
        db->SemTableFromID(FTargets.Layers[0].Tables[0].TableID.Get().c_str(), described.Put()),
        S_OK);
    // Deleting the description keeps the SQL table, so the next import moves on to "2".
    ASSERT_EQ(described->Delete(), S_OK);
    ASSERT_EQ(ImportFixture("import_utf8.mif").Error, "");
    EXPECT_EQ(FTargets.Layers[0].Tables.at(0).TableName, "import_utf82");
    TStoppingProgress progress;
    ASSERT_EQ(Import({Fixture("import_utf8.mif")}, {}, progress, {}, " Мо\"я\tтаблица ").Error, "");
    // The typed name is trimmed, and its quote and tab become "_".
    EXPECT_EQ(FTargets.Layers[0].Tables.at(0).TableName, "Мо_я_таблица");
    // The quote and the control bytes 0x01 and 0x7F each become "_".
    EXPECT_EQ(CleanSqlName("a\"b\x01\x7f"), "a_b__");
}

// ------------------------------------------------------------------ stop and failure

TEST_F(MifImportTest, AStopOrAFailureKeepsEveryWrittenObjectWithItsRow) {
    // 450 points alternate between two symbol styles. A one-point region follows, then another
    // point. The MID file has 452 lines.
    std::string body, mid;
    for (int i = 0; i < 450; ++i) {
        // Two styles in turn: a batch holds objects of both targets.
        body +=
            "Point " + std::to_string(i) + " 0\n  Symbol (35," + std::to_string(i % 2) + ",12)\n";
        mid += std::to_string(i) + "\n";
    }
    WriteMif("many", body + "Region 1\n 1\n5 5\nPoint 1 1\n", mid + "450\n451\n");
    struct TCase {
        std::int64_t StopAt;
        std::size_t Objects;
        std::string Error;
    };
    for (const TCase& c :
         {TCase{250, 250, kMifImportStopped},
          TCase{-1, 450, "В полигоне только одна точка (MIF 909 стр., MID 452 стр.)"}}) {
        TStoppingProgress progress(c.StopAt);
        const TMifImportResult r = Import({FFolder / "many.mif"}, {}, progress);
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(r.Stopped, c.StopAt >= 0);
        const TM2ID table = FTargets.Layers[0].Tables.at(0).TableID;
        const std::vector<TKey> objects = LayerObjects(FTargets.Targets[0].LayerID);
        ASSERT_EQ(objects.size(), c.Objects);
        for (std::size_t i = 0; i < objects.size(); ++i)
            ASSERT_EQ(Rows(table, objects[i]).Rows.at(0)[0], TSqlValue(std::int64_t(i))) << i;
    }
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});
}

TEST_F(MifImportTest, AFileThatGrewSinceTheScanIsRefused) {
    WriteMif("grows", "Point 1 1\n", "1\n");
    TStoppingProgress progress;
    const TMifImportSource source{FFolder / "grows.mif"};
    FScan = ScanMifFile(source, progress);
    FTargets = BuildTargets(DefaultStyleChoices(FScan), FScan.Header, FHost);
    // The file is rewritten with an extra object after the scan. The import writes the first
    // object, then reports the change.
    WriteMif("grows", "Point 1 1\nPoint 2 2\n", "1\n2\n");
    const TMifImportResult r =
        RunMifImport(source, FScan, FTargets, TMifImportOptions(), FHost, progress, {});
    EXPECT_EQ(r.Error, "MIF файл был изменен (MIF 7 стр., MID 3 стр.)");
    EXPECT_EQ(r.Imported, 1);
}

TEST_F(MifImportTest, ScanErrorsCarryTheLineCounters) {
    WriteMif("bad", "Point 1 1\nPline 2\n1 1\n", "1\n2\n");
    TStoppingProgress progress;
    try {
        ScanMifFile({FFolder / "bad.mif"}, progress);
        FAIL();
    } catch (const Exception& e) {
        // A scan error carries the MIF and MID line counters in its text.
        EXPECT_NE(std::string(e.what()).find("(MIF "), std::string::npos) << e.what();
    }
    try {
        ScanMifFile({FFolder / "absent.mif"}, progress);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.what(), "Не найден файл \"" + (FFolder / "absent.mif").string() + "\"");
    }
}

// ------------------------------------------------------------------ territory

TEST_F(MifImportTest, TheTerritoryQuestionCancelsOrGrowsTheTerritoryOutward) {
    const TM2GISDatabase db(FDatabase);
    WriteMif("far", "Point 0.5 0.5\nPoint 1000.25 2000.75\n", "1\n2\n");
    int asked = 0;
    TStoppingProgress progress;
    const auto maps = [&] { return db.GetMapList(FArea).Count(); };
    const int before = maps();
    // The second point lies outside the territory, so the question is asked once. Cancelling adds
    // no map.
    TMifImportResult r = Import({FFolder / "far.mif"}, {}, progress, [&] {
        ++asked;
        return TTerritoryAnswer::taCancel;
    });
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(maps(), before);
    r = Import({FFolder / "far.mif"}, {}, progress, [&] { return TTerritoryAnswer::taYes; });
    ASSERT_EQ(r.Error, "");
    // Answering yes grows the territory outward to whole numbers: 1000.25 becomes 1001 and 2000.75
    // becomes 2001.
    const TM2Rect area = db.GetAreaAttrs(FArea).Bounds;
    EXPECT_LE(std::min(area.X1, area.X2), 0.0);
    EXPECT_EQ(std::max(area.X2, area.X1), 1001.0);
    EXPECT_EQ(std::max(area.Y2, area.Y1), 2001.0);
    asked = 0;
    Import({FFolder / "far.mif"}, {}, progress, [&] {
        ++asked;
        return TTerritoryAnswer::taNo;
    });
    // The territory now holds the file, so the question is not asked again.
    EXPECT_EQ(asked, 0) << "the grown territory holds the file";
    // The result is the union with each bound rounded outward: -0.4 becomes -1, 10.4 becomes 11
    // and 12.5 becomes 13. The lower Y keeps the territory's 0.
    const TDRect grown = EnlargedTerritory(DRect(0, 0, 10, 10), DRect(-0.4, 2, 10.4, 12.5));
    EXPECT_TRUE(DRectIsEqual(grown, DRect(-1, 0, 11, 13)));
}

// ------------------------------------------------------------------ geometry

std::vector<TM2ContourCommand> Convert(const TMifObjectData& data, TMIFObjectType type,
                                       int n = 100) {
    // An identity matrix, so the commands hold the file's coordinates. `n` is the approximation
    // count.
    TAffineMatrix m;
    m.Identity();
    return ConvertGeometry(type, data, m, n);
}

TEST(MifGeometry, ArcsEllipsesRegionsRoundRectsAndTexts) {
    TMifObjectArcData arc;
    arc.P1 = {0, 0}, arc.P2 = {20, 10}, arc.StartAngle = 350, arc.EndAngle = 10;
    // The arc from 350° to 10° runs through 0°. With a count of 24 the step is 15°, so the points
    // are 350°, 365° and 370°, in a 20 × 10 box centred on (10, 5).
    std::vector<TM2ContourCommand> c = Convert(arc, motArc, 24);
    // Through 0°: 350°, 365° (one step of 15°), 370°.
    const double deg = std::numbers::pi / 180;
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(At(c[0]).Y, 5 - 5 * std::sin(10 * deg), 1e-9);
    EXPECT_NEAR(At(c[1]).X, 10 + 10 * std::cos(5 * deg), 1e-9);
    EXPECT_NEAR(At(c[1]).Y, 5 + 5 * std::sin(5 * deg), 1e-9);
    EXPECT_NEAR(At(c[2]).Y, 5 + 5 * std::sin(10 * deg), 1e-9);

    TMifObjectEllipseData ellipse;
    ellipse.P1 = {0, 0}, ellipse.P2 = {2, 2};
    // With a count of 100, an ellipse gives 101 to 102 commands and ends with a close.
    c = Convert(ellipse, motEllipse);
    EXPECT_GE(c.size(), 101u);
    EXPECT_LE(c.size(), 102u);
    EXPECT_EQ(c.back().CommandType, kcmCloseByLine);

    TMifObjectRegionData open, closed;
    open.Sections = {{{0, 0}, {1, 0}, {1, 1}}};
    closed.Sections = {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}};
    // An open section is closed, so it gives the same commands as one whose last point repeats its
    // first.
    const std::vector<TM2ContourCommand> a = Convert(open, motRegion),
                                         b = Convert(closed, motRegion);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), a.size());
    EXPECT_EQ(At(b[2]).X, At(a[2]).X);

    TMifObjectRoundRectData rr;
    rr.P1 = {0, 0}, rr.P2 = {4, 10}, rr.Rounding = 6;
    // Rounding 6 in a box 4 wide gives a corner 4 across, so the first point sits 2 up.
    c = Convert(rr, motRoundRect);
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(At(c[0]).Y, 2.0) << "the width is the corner size";
    EXPECT_EQ(c[1].CommandType, kcmArcTo);
    EXPECT_EQ(std::abs(c[1].Arguments.Arc.Convexity), 0.5);

    TMifObjectTextData text;
    text.P1 = {0, 0}, text.P2 = {10, 2}, text.HasAngle = true, text.Angle = 90;
    c = Convert(text, motText);
    ASSERT_EQ(c.size(), 2u);
    // The bottom edge turned a quarter about (0, 2): (2, 2) to (2, 12).
    EXPECT_NEAR(At(c[0]).X, 2, 1e-9);
    EXPECT_NEAR(At(c[1]).Y, 12, 1e-9);
}

TEST(MifGeometry, TheApproximationCountIsBoundedAndAnglesFromTheFileEnd) {
    // The count must be an integer from 1 to 10000. Surrounding spaces are trimmed.
    for (const char* bad : {"0", "-5", "10001", "", "ten"})
        EXPECT_THROW(ParseApproxCount(bad), Exception) << bad;
    EXPECT_EQ(ParseApproxCount(" 10000 "), 10000);
    TMifObjectEllipseData ellipse;
    ellipse.P1 = {0, 0}, ellipse.P2 = {2, 2};
    EXPECT_THROW(Convert(ellipse, motEllipse, 0), Exception);
    TMifObjectArcData arc;
    // Even extreme angles give at most a dozen points with a count of 10.
    arc.P1 = {0, 0}, arc.P2 = {2, 2}, arc.StartAngle = 1e300, arc.EndAngle = -1e300;
    EXPECT_LE(Convert(arc, motArc, 10).size(), 12u);
}

TEST(MifGeometry, ColorsAndPatternTables) {
    // The byte order is reversed: 0x123456 becomes 0x563412.
    EXPECT_EQ(HostColor(0x123456), 0x563412);
    struct TPen {
        int Pattern;
        TM2PenStyle Style;
    };
    // Pattern 26 is not in the table and falls back to solid.
    for (const TPen& p : {TPen{1, kpsClear},
                          {2, kpsSolid},
                          {10, kpsDot},
                          {13, kpsDash},
                          {25, kpsDashDot},
                          {24, kpsDashDotDot},
                          {26, kpsSolid}})
        EXPECT_EQ(HostPenStyle(p.Pattern), p.Style) << p.Pattern;
    struct TBrush {
        int Pattern;
        TM2BrushStyle Style;
    };
    // Brush pattern 48 is not in the table and falls back to solid.
    for (const TBrush& b : {TBrush{1, kbsClear},
                            {2, kbsSolid},
                            {23, kbsHorizontal},
                            {24, kbsVertical},
                            {5, kbsBDiagonal},
                            {38, kbsFDiagonal},
                            {43, kbsCross},
                            {47, kbsDiagCross},
                            {48, kbsSolid}})
        EXPECT_EQ(HostBrushStyle(b.Pattern), b.Style) << b.Pattern;
}

} // namespace
