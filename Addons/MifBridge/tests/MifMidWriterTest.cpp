/*
 * Tests the MIF/MID export: the number, text and file-name formatters, and the writer's output for
 * areas, lines, arcs, column names, failures, stops and selections. The fixture gives the layer's
 * style a simple painter with a red pen and a green solid brush. It points the file-name format at
 * the test folder so each layer is written as a .mif/.mid pair named after the layer. Each test
 * adds objects or imports a fixture, runs the export, and reads the files back through Read, Lines
 * and Body, decoded to UTF-8. The exported result is then checked line by line.
 */
#include "Addons/MifBridge/MifExport.h"
#include "Addons/MifBridge/tests/MifHostTest.h"
#include "Platform/CodePages.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>
#include <set>
#include <sstream>

namespace {

using MifTest::Fixture;
using MifTest::TStoppingProgress;
using C = TM2ContourCommand;

TEST(MifText, NumbersTextsAndFileNames) {
    const struct {
        double Value;
        const char* Text;
    } numbers[] = {{3, "3.0"}, {-0.25, "-0.25"}, {0, "0.0"}, {-0.0, "0.0"},
                   {1234567.125, "1234567.125"}, {0.00001, "0.00001"}, {1e20, "100000000000000000000.0"},
                   {0.1, "0.1"}, {1e-20, "0.0"}};
    for (const auto& n : numbers)
        EXPECT_EQ(FormatMifReal(n.Value), n.Text) << n.Value;
    // NaN has no MIF form, so the formatter throws rather than write it.
    EXPECT_THROW(FormatMifReal(NAN), Exception);

    // A quote is doubled inside a MIF string.
    EXPECT_EQ(EscapeMifText("a\"b"), "a\"\"b");
    // A CR becomes the two characters backslash and n, while LF and tab each become a question
    // mark.
    EXPECT_EQ(EscapeMifText("a\rb"), "a\\nb");
    EXPECT_EQ(EscapeMifText("a\nb\tc"), "a?b?c");

    // %m takes the second argument and %L the third. Each character listed in the fourth argument
    // ('.', '/' and the numero sign) is replaced by the fifth, so "A.B" plus the sign becomes
    // "A_B_".
    EXPECT_EQ(ExpandMifFileName("/tmp/%m-%L", "Карта/1", "A.B№", "./№", "_"), "/tmp/Карта_1-A_B_");
    // "%%" yields one percent sign, and a lone trailing percent stays literal.
    EXPECT_EQ(ExpandMifFileName("%%x%", "m", "l", "", "_"), "%x%");
}

class MifMidWriterTest : public MifTest::MifHostTest {
protected:
    void SetUp() override {
        MifHostTest::SetUp();
        TM2PainterAttrs simple{};
        simple.PainterType = kptSimple;
        // Colours are stored with red in the low byte; the MIF pen shows 0x0000FF as 16711680
        // (0xFF0000). The green 0x00FF00 reads the same either way, 65280.
        simple.Simple().Pen.Color = 0x0000FF; // red
        simple.Simple().Brush.Style = kbsSolid;
        simple.Simple().Brush.BackColor = 0x00FF00;
        TComPtr<IM2Style> style;
        ASSERT_EQ(FDatabase->i_GetStyle(FStyle, style.Put()), S_OK);
        ASSERT_EQ(style->i_AddPainter(-1, simple), S_OK);
        // "%l" names each file after its layer, so the default layer's files carry that layer's
        // name.
        FOptions.Writer.FileNameFormat = (FFolder / "%l").string();
        FOptions.Layers = {TMifLayerChoice{FLayer, std::nullopt}};
    }

    TMifExportResult Export(TProgress& progress) {
        return RunMifExport(FHost, FOptions, FServices, progress);
    }
    TMifExportResult Export() {
        TStoppingProgress progress;
        return Export(progress);
    }

    // The files are in the ANSI code page; converting them to UTF-8 lets them be compared with the
    // UTF-8 literals here.
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return AnsiToUtf8(text.str());
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // MIF and MID lines must end in CR LF; getline leaves the CR, so it is checked and
            // then dropped.
            EXPECT_TRUE(!line.empty() && line.back() == '\r') << "CR LF: " << line;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // The MIF file's lines after "Data" and its blank line.
    std::vector<std::string> Body(const std::string& layer = "Участки") {
        std::vector<std::string> lines = Lines(Read(FFolder / (layer + ".mif")));
        const auto data = std::find(lines.begin(), lines.end(), "Data");
        return {data + 2, lines.end()};
    }

    TMifExportOptions FOptions;
    TMifWriterServices FServices;
};

// A closed part ends at its first point once; an open two-point part is a
// Line; the MID has a row per MIF object, under an id column as wide as an id.
TEST_F(MifMidWriterTest, ShapesBecomeRegionsAndLinesClosedOnce) {
    const TM2ID square = AddObject(Square(0, 0, 10));
    const TM2ID line = AddObject(Shapes({C::MoveTo({0, 0}), C::LineTo({5, 5})}, FStyle));
    const TMifExportResult r = Export();
    ASSERT_EQ(r.Failure, "");
    ASSERT_EQ(r.Pairs.size(), 1u);
    EXPECT_EQ(r.Pairs[0].HostObjects, 2);
    EXPECT_EQ(r.Pairs[0].MifObjects, 2);
    const std::string header = Read(FFolder / "Участки.mif");
    // The id column is Char(15), as wide as an object id.
    EXPECT_THAT(header, ::testing::HasSubstr("Columns 1\r\n  ID Char(15)\r\nData\r\n\r\n"));
    EXPECT_THAT(Body(), ::testing::ElementsAre(
                            "Region 1", "  5", "0.0 0.0", "10.0 0.0", "10.0 10.0", "0.0 10.0",
                            "0.0 0.0", "    Pen (1,2,16711680)", "    Brush (2,65280,65280)",
                            "Line 0.0 0.0 5.0 5.0", "    Pen (1,2,16711680)"));
    EXPECT_THAT(Lines(Read(FFolder / "Участки.mid")),
                ::testing::ElementsAre("\"" + std::string(square.Get()) + "\"",
                                       "\"" + std::string(line.Get()) + "\""));
}

// Chords stay within the tolerance of the arc, their number bounded; an arc
// too flat or too small for a chord of its own stays its chord.
TEST_F(MifMidWriterTest, ArcsBecomeChordsWithinTheTolerance) {
    // A point count between MinPoints and MaxPoints passes; equal bounds demand an exact count.
    const struct {
        double Convexity;
        double HalfChord;
        std::size_t MinPoints, MaxPoints;
    } arcs[] = {
        {1, 100, 26, 26},                             // a half circle, r 100, t 0.2
        {1e-14, 100, 2, 2},                           // nearly straight: used to loop for ever
        {std::tan(359.9 * std::numbers::pi / 720), 100, 100, 4097}, // nearly full
        {1, 0.05, 2, 2},                              // radius below the tolerance
    };
    for (const auto& a : arcs) {
        // The object is added in an update and deleted at the end of the iteration, so each export
        // holds only the current arc.
        FObjects->i_BeginUpdate();
        const TM2ID id = AddObject(Shapes({C::MoveTo({-a.HalfChord, 0}), C::ArcTo({a.HalfChord, 0}, a.Convexity)}, FStyle));
        FObjects->i_EndUpdate();
        ASSERT_EQ(Export().Failure, "");
        const std::vector<std::string> body = Body();
        ASSERT_FALSE(body.empty());
        std::vector<TDPoint> points;
        // A two-point result is written as a single Line with both ends on one line; anything
        // longer is a Pline whose count follows two spaces.
        if (body[0].starts_with("Line ")) {
            double x1, y1, x2, y2;
            std::istringstream(body[0].substr(5)) >> x1 >> y1 >> x2 >> y2;
            points = {TDPoint(x1, y1), TDPoint(x2, y2)};
        } else {
            ASSERT_TRUE(body[0].starts_with("Pline  ")) << body[0];
            const std::size_t count = std::stoul(body[0].substr(7));
            for (std::size_t i = 1; i <= count; ++i) {
                double x, y;
                std::istringstream(body[i]) >> x >> y;
                points.emplace_back(x, y);
            }
        }
        EXPECT_GE(points.size(), a.MinPoints) << a.Convexity;
        EXPECT_LE(points.size(), a.MaxPoints) << a.Convexity;
        TArcGeometry arc;
        // The middle of each chord must lie no more than the 0.2 tolerance inside the circle; the
        // check is skipped for two-point results or when no arc geometry exists.
        if (points.size() > 2 && GetArcGeometry(TDPoint(-a.HalfChord, 0), TDPoint(a.HalfChord, 0), a.Convexity, arc))
            for (std::size_t i = 1; i < points.size(); ++i) {
                const TDPoint middle((points[i - 1].x + points[i].x) / 2, (points[i - 1].y + points[i].y) / 2);
                EXPECT_LE(arc.Radius - std::hypot(middle.x - arc.Center.x, middle.y - arc.Center.y), 0.2 + 1e-9);
            }
        FObjects->i_DeleteObject(id);
    }
}

// Equal column names (a cut, a replacement) are made unique; the style's
// name has a column of its own.
TEST_F(MifMidWriterTest, ColumnNamesAreUnique) {
    ASSERT_EQ(ImportFixture("all_objects.mif").Error, "");
    FOptions.Layers = {TMifLayerChoice{FTargets.Targets[0].LayerID, std::nullopt}};
    FOptions.Writer.FileNameFormat = (FFolder / "out").string();
    // A name limit of 1 makes imported names collide after cutting, which forces the writer to
    // make them unique.
    FOptions.Writer.FieldNameLimit = 1;
    FOptions.Writer.ExportStyleNames = true;
    ASSERT_EQ(Export().Failure, "");
    const std::vector<std::string> lines = Lines(Read(FFolder / "out.mif"));
    const auto columns = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.starts_with("Columns "); });
    ASSERT_NE(columns, lines.end());
    const int count = std::stoi(columns->substr(8));
    std::set<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.insert(columns[i].substr(2, columns[i].find(' ', 2) - 2));
    EXPECT_EQ(names.size(), std::size_t(count)) << "repeated column names";
    EXPECT_TRUE(names.contains("Terrim_Style"));
}

// What was written comes back through our own import: the same objects
// with the same values and areas.
TEST_F(MifMidWriterTest, AnExportedLayerImportsBackTheSame) {
    ASSERT_EQ(ImportFixture("all_objects.mif").Error, "");
    const TM2ID layer = FTargets.Targets[0].LayerID;
    const std::vector<TKey> before = LayerObjects(layer);
    FOptions.Layers = {TMifLayerChoice{layer, std::nullopt}};
    FOptions.Writer.FileNameFormat = (FFolder / "again").string();
    const TMifExportResult r = Export();
    ASSERT_EQ(r.Failure, "");
    EXPECT_THAT(r.Errors, ::testing::IsEmpty());
    // The pair just written is imported again as a new layer, whose id is taken from the targets.
    ASSERT_EQ(ImportFixture((FFolder / "again.mif").c_str()).Error, "");
    const TM2ID back = FTargets.Targets[0].LayerID;
    const std::vector<TKey> after = LayerObjects(back);
    ASSERT_EQ(after.size(), before.size());
    const TM2GISDatabase db(FDatabase);
    const TM2ID tableBefore = db.GetTableList(layer).Items(0), tableAfter = db.GetTableList(back).Items(0);
    const TM2GeometryLib geometry(FGeometry);
    const TM2MapObjects objects(FObjects);
    const auto area = [&](TKey object) {
        const TM2ShapeList shapes = objects.GetObjectShapeList(M2ID(FormatId(TIdKind::ikObject, object)));
        double sum = 0;
        for (std::int32_t s = 0; s < shapes.Count(); ++s)
            sum += geometry.CalcContourSquare(shapes.Contours(s));
        return sum;
    };
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Areas may differ by up to 1, which allows for the rounding of written coordinates.
        EXPECT_NEAR(area(after[i]), area(before[i]), 1) << i;
        const std::vector<TSqlValue> a = Rows(tableBefore, before[i]).Rows.at(0);
        const std::vector<TSqlValue> b = Rows(tableAfter, after[i]).Rows.at(0);
        // The import reads the id column as a field of its own, first.
        ASSERT_GE(b.size(), a.size() + 1);
        for (std::size_t f = 0; f < a.size(); ++f)
            if (std::holds_alternative<std::monostate>(a[f]))
                // MID has no empty number: an empty value comes back as its type's zero.
                EXPECT_TRUE(b[f + 1] == TSqlValue() || b[f + 1] == TSqlValue(std::int64_t{0}) ||
                            b[f + 1] == TSqlValue(0.0) || b[f + 1] == TSqlValue(std::string()))
                    << "object " << i << " field " << f;
            else
                EXPECT_EQ(a[f], b[f + 1]) << "object " << i << " field " << f;
    }
}

// A failed object leaves nothing of itself; the next is written.
TEST_F(MifMidWriterTest, AFailedObjectLeavesNothing) {
    const TM2ID first = AddObject(Square(0, 0, 10));
    // The writer is used directly so that single objects can be written and made to fail.
    TMifMidWriter writer(FHost, FOptions.Writer, FOptions.Layers[0], FServices);
    // WriteObject returns the number of MIF objects written: one region for the square.
    EXPECT_EQ(writer.WriteObject(first), 1);
    // An id with no object throws, and none of its text reaches the files.
    EXPECT_THROW(writer.WriteObject(M2ID("O999")), Exception);
    EXPECT_EQ(writer.WriteObject(first), 1);
    EXPECT_FALSE(std::filesystem::exists(FFolder / "Участки.mif")) << "not before Finish";
    // The files appear only once Finish has been called.
    writer.Finish();
    // Two rows, one per successful write of the same square.
    EXPECT_EQ(Lines(Read(FFolder / "Участки.mid")).size(), 2u);
    const std::vector<std::string> body = Body();
    EXPECT_EQ(std::count(body.begin(), body.end(), "Region 1"), 2);
}

// A stop keeps the layer's pair with the objects written before it, and no
// file is left beside it.
TEST_F(MifMidWriterTest, AStopKeepsWhatWasWritten) {
    for (int i = 0; i < 3; ++i)
        AddObject(Square(i * 20, 0, 10));
    class TStopAfterOne : public TProgress {
    public:
        // With a zero interval Changed runs on each update, so the stop comes right after the
        // first object is done.
        TStopAfterOne() : TProgress(std::chrono::milliseconds(0)) {}
        void Changed() override {
            // Expected() > 0 keeps the stop from firing before the work has been counted.
            if (Expected() > 0 && Done() >= 1) RequestStop();
        }
    } progress;
    const TMifExportResult r = Export(progress);
    EXPECT_TRUE(r.Stopped);
    ASSERT_EQ(r.Pairs.size(), 1u);
    // Only the object written before the stop is counted in the kept pair.
    EXPECT_EQ(r.Pairs[0].HostObjects, 1);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(FFolder))
        if (entry.path().extension() != ".tgis" && !entry.path().string().ends_with("-wal") &&
            !entry.path().string().ends_with("-shm"))
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_THAT(files, ::testing::ElementsAre("Участки.mid", "Участки.mif"));
}

// Objects near two selected ones are listed once.
TEST_F(MifMidWriterTest, ObjectsNearSeveralSelectedOnesAreListedOnce) {
    const TM2ID a = AddObject(Square(0, 0, 10));
    const TM2ID b = AddObject(Square(5, 5, 10));
    // The squares overlap; a is selected alone and b is added to the session's selection, so each
    // lies near the other.
    const TM2MapView view(FView);
    view.SelectAloneObject(a);
    FSession->Select(Key(TIdKind::ikObject, b));
    TStoppingProgress progress;
    const std::vector<TM2ID> ids =
        MifExportObjects(FHost, FLayer, TMifSelection::msNearSelected, false, progress);
    // Both squares are near both selected ones, yet each id must be listed only once.
    EXPECT_THAT(ids, ::testing::UnorderedElementsAre(a, b));
    view.UnselectAllObjects();
    // With nothing selected, asking for objects near the selection throws.
    EXPECT_THROW(MifExportObjects(FHost, FLayer, TMifSelection::msNearSelected, false, progress),
                 Exception);
}

} // namespace
