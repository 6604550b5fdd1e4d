/*
 * End-to-end tests of ImportShapeFile against the host test fixture. Each test writes a shapefile
 * and its table into its own folder and opens it with TShapeFile. It then imports with an identity
 * matrix and a TRecordingProgress, and checks the returned counts, messages and warnings. Finally
 * it reads back what the store holds for the fixture's layer: objects, their shapes and bounds,
 * and the row of each object in the imported table. TRecordingProgress keeps the sequence of phase
 * texts for the batching check and can request a stop partway through reading.
 */
#include "Addons/ShapeLoader/ShapeImport.h"
#include "Addons/ShapeLoader/tests/ShapeFixtures.h"
#include "Host/Model/tests/HostTestFixture.h"

#include <shapefil.h>

namespace {

// Stops the import once `stopAt` records are read, and keeps each phase
// text as it starts.
class TRecordingProgress : public TProgress {
public:
    // The default stopAt of -1 never stops, because the check in Changed needs FStopAt >= 0.
    explicit TRecordingProgress(std::int64_t stopAt = -1)
        : TProgress(std::chrono::milliseconds(0)), FStopAt(stopAt) {}
    std::vector<std::string> Phases;

protected:
    void Changed() override {
        // Only a change of text is recorded, so repeated updates within one phase add a single
        // entry. A phase entered again after another phase is recorded again.
        if (Phases.empty() || Phases.back() != Text()) Phases.push_back(Text());
        // A stop is requested only during the reading phase. With stopAt 700, the stop test
        // expects exactly 700 objects.
        if (FStopAt >= 0 && Done() >= FStopAt && Text() == kShapeReadingPhase) RequestStop();
    }

private:
    std::int64_t FStopAt;
};

class ShapeImportTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // A fresh folder per test; TearDown removes it after the host fixture has torn down.
        FFiles = TestFolder();
    }
    void TearDown() override {
        HostTest::TearDown();
        std::filesystem::remove_all(FFiles);
    }

    TShapeImportResult Import(TShapeFile& file, TProgress& progress) {
        // The identity transform keeps written coordinates unchanged, so bounds can be compared
        // with the input points.
        TAffineMatrix m;
        m.Identity();
        return ImportShapeFile(file, TM2GISDatabase(FDatabase), TM2MapObjects(FObjects), FStyle, m,
                               progress);
    }
    // An id that does not parse gives key 0.
    TKey Key(TIdKind kind, const TM2ID& id) { return ParseId(kind, id.Get()).value_or(0); }
    TGisStore& Store() { return FSession->Store(); }
    std::vector<TKey> Objects() { return Store().LayerObjects(Key(TIdKind::ikLayer, FLayer)); }
    TSemRows Rows(const TShapeImportResult& r, TKey object) {
        return Store().ObjectRows(Key(TIdKind::ikTable, r.TableID), object);
    }

    std::filesystem::path FFiles;
};

// Point i sits at (i, 0), so an object's X1 bound shows which record it came from.
std::vector<TShapeSpec> NumberedPoints(int count) {
    std::vector<TShapeSpec> shapes;
    for (int i = 0; i < count; ++i)
        shapes.push_back({SHPT_POINT, {{{double(i), 0}}}});
    return shapes;
}

TEST_F(ShapeImportTest, RecordsBecomeObjectsWithTheirRows) {
    const std::filesystem::path shp = FFiles / "roads.shp";
    // A two-part line, then a null shape, then a one-part line. The null shape is the record the
    // import refuses.
    WriteShapes(shp, SHPT_ARC,
                {{SHPT_ARC, {{{0, 0}, {10, 0}}, {{20, 0}, {30, 5}}}},
                 {SHPT_NULL, {}},
                 {SHPT_ARC, {{{0, 10}, {10, 10}}}}});
    // The .cpg names code page 1251, so the cp1251 bytes of the name and the text come back as
    // UTF-8. Row 2 belongs to the null shape.
    WriteTable(shp,
               {{"id", 'N', 5, 0},
                {FromUtf8("ИМЯ", TCodePage::cp1251), 'C', 20, 0},
                {"L\"EN", 'F', 10, 2},
                {"OPEN", 'L', 1, 0}},
               {{"1", FromUtf8("Тверская", TCodePage::cp1251), "22.5", "T"},
                {"2", "skipped", "0", "F"},
                {"3", FromUtf8("Арбат", TCodePage::cp1251), "10", "F"}},
               "1251");
    TShapeFile file(shp);
    // The table takes the file's name. "id" gains an underscore and the quote in L"EN becomes an
    // underscore. N with 0 decimals maps to INTEGER, C to CHAR(width), F to FLOAT and L to
    // BOOLEAN.
    EXPECT_EQ(ShapeTableDef(file),
              "CREATE TABLE \"roads.shp\" (\"id_\" INTEGER, \"ИМЯ\" CHAR(20), \"L_EN\" FLOAT, "
              "\"OPEN\" BOOLEAN)");
    TRecordingProgress progress;
    const TShapeImportResult r = Import(file, progress);
    EXPECT_EQ(r.Error, "");
    // Three records read, two objects made, and one refused: the null shape.
    EXPECT_EQ(r.RecordsRead, 3);
    EXPECT_EQ(r.Objects, 2);
    EXPECT_EQ(r.Refused, 1);
    EXPECT_EQ(r.Messages, std::vector<std::string>{"Объект №2 длиной 0байт - пустая запись"});
    EXPECT_EQ(r.Warnings, std::vector<std::string>{});
    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    const TStoredShapes first = Store().ObjectShapes(objects[0]);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Commands.size(), 4u); // two parts of two points
    // The third record gets the third row: the null shape kept its row.
    const TSemRows row = Rows(r, objects[1]);
    ASSERT_EQ(row.Rows.size(), 1u);
    EXPECT_EQ(row.Columns, (std::vector<std::string>{"id_", "ИМЯ", "L_EN", "OPEN"}));
    EXPECT_EQ(row.Rows[0][0], TSqlValue(std::int64_t{3}));
    EXPECT_EQ(row.Rows[0][1], TSqlValue(std::string("Арбат")));
    // The logical "F" is stored as the integer 0.
    EXPECT_EQ(row.Rows[0][3], TSqlValue(std::int64_t{0}));
    EXPECT_EQ(Rows(r, objects[0]).Rows.at(0)[2], TSqlValue(22.5));
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});
}

// A survey's PolygonZ file comes in by X and Y, every record with its row,
// and the user hears once that Z and M were left out.
TEST_F(ShapeImportTest, ZAndMTypesComeInByXAndYAndAreMentionedOnce) {
    const std::filesystem::path shp = FFiles / "survey.shp";
    // With M written, the PolygonZ records carry both Z and M. Only X and Y are expected to
    // arrive.
    WriteShapes(shp, SHPT_POLYGONZ,
                {{SHPT_NULL, {}},
                 {SHPT_POLYGONZ, {{{0, 0}, {0, 4}, {4, 4}, {0, 0}}}},
                 {SHPT_POLYGONZ, {{{10, 10}, {10, 14}, {14, 14}, {10, 10}}}}},
                true);
    WriteTable(shp, {{"N", 'N', 6, 0}}, {{"1"}, {"2"}, {"3"}});
    TShapeFile file(shp);
    TRecordingProgress progress;
    const TShapeImportResult r = Import(file, progress);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.Objects, 2);
    EXPECT_EQ(r.Messages, std::vector<std::string>{"Объект №1 длиной 0байт - пустая запись"});
    // The warning names record 2, the first non-null record, and type 15, the value of
    // SHPT_POLYGONZ.
    EXPECT_EQ(r.Warnings, std::vector<std::string>{"Значения Z и M не импортированы, взяты "
                                                   "только X и Y (впервые у объекта №2 типа 15)"});
    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(Store().ObjectBounds(objects[1]), (TBounds{10, 10, 14, 14}));
    // objects[1] comes from the third record, so it holds the third row, whose N is 3.
    EXPECT_EQ(Rows(r, objects[1]).Rows.at(0)[0], TSqlValue(std::int64_t{3}));
}

// 1200 records: three brackets of 500, 500 and 200 objects, every object with
// the row of its own record.
TEST_F(ShapeImportTest, ImportsInBatchesOf500WithAlignedRows) {
    const std::filesystem::path shp = FFiles / "many.shp";
    WriteShapes(shp, SHPT_POINT, NumberedPoints(1200));
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 1200; ++i)
        rows.push_back({std::to_string(i)});
    WriteTable(shp, {{"N", 'N', 6, 0}}, rows);
    TShapeFile file(shp);
    TRecordingProgress progress;
    const TShapeImportResult r = Import(file, progress);
    EXPECT_EQ(r.Objects, 1200);
    // 1200 records enter the storing phase three times: 500, 500 and 200.
    EXPECT_EQ(
        std::count(progress.Phases.begin(), progress.Phases.end(), std::string(kShapeStoringPhase)),
        3);
    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 1200u);
    // Checks both sides of each batch edge and the last record, so rows do not shift between
    // batches.
    for (std::size_t i : {0u, 499u, 500u, 1199u}) {
        EXPECT_EQ(Rows(r, objects[i]).Rows.at(0)[0], TSqlValue(std::int64_t(i))) << i;
        EXPECT_EQ(Store().ObjectBounds(objects[i])->X1, double(i)) << i;
    }
}

// A stop ends the reading, and every object already created still gets its row.
TEST_F(ShapeImportTest, StopKeepsTheRowsOfCreatedObjects) {
    const std::filesystem::path shp = FFiles / "stop.shp";
    WriteShapes(shp, SHPT_POINT, NumberedPoints(800));
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 800; ++i)
        rows.push_back({std::to_string(i)});
    WriteTable(shp, {{"N", 'N', 6, 0}}, rows);
    TShapeFile file(shp);
    // Stops after 700 of the 800 records.
    TRecordingProgress progress(700);
    const TShapeImportResult r = Import(file, progress);
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.Objects, 700);
    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 700u);
    for (std::size_t i = 0; i < objects.size(); ++i)
        ASSERT_EQ(Rows(r, objects[i]).Rows.size(), 1u) << i;
    // Rows are matched by record order, so the last stored object has the row with N = 699.
    EXPECT_EQ(Rows(r, objects.back()).Rows[0][0], TSqlValue(std::int64_t{699}));
}

// No field with a host type: the geometry comes in, and no table is made.
TEST_F(ShapeImportTest, NoImportableFieldMeansNoTable) {
    const std::filesystem::path shp = FFiles / "memo.shp";
    WriteShapes(shp, SHPT_POINT, NumberedPoints(2));
    // A memo field is the only field, so there is no column to create.
    WriteTable(shp, {{"NOTE", 'M', 10, 0}}, {{"1"}, {"2"}});
    TShapeFile file(shp);
    TRecordingProgress progress;
    const TShapeImportResult r = Import(file, progress);
    EXPECT_EQ(r.Error, "");
    EXPECT_TRUE(IsNoID(r.TableID));
    EXPECT_EQ(Objects().size(), 2u);
    EXPECT_TRUE(Store().Tables(Key(TIdKind::ikLayer, FLayer)).empty());
}

// A read error ends the import; what was read before it is stored with its rows.
TEST_F(ShapeImportTest, FileCutMidRecordKeepsWhatWasRead) {
    const std::filesystem::path shp = FFiles / "cut.shp";
    WriteShapes(shp, SHPT_POINT, NumberedPoints(3));
    WriteTable(shp, {{"N", 'N', 6, 0}}, {{"0"}, {"1"}, {"2"}});
    std::vector<std::uint8_t> bytes = ReadBytes(shp);
    // Removing 5 bytes cuts into the last point record only. The first two records stay whole and
    // are stored with their rows.
    bytes.resize(bytes.size() - 5);
    WriteBytes(shp, bytes);
    TShapeFile file(shp);
    TRecordingProgress progress;
    const TShapeImportResult r = Import(file, progress);
    EXPECT_NE(r.Error.find("Ошибка чтения"), std::string::npos) << r.Error;
    const std::vector<TKey> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(Rows(r, objects[1]).Rows.at(0)[0], TSqlValue(std::int64_t{1}));
    EXPECT_EQ(Store().CheckIntegrity(), std::vector<std::string>{});
}

} // namespace
