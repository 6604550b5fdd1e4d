/*
 * Checks the explication against a map whose parcel and land-category areas are known by
 * construction: SetUp builds the layers, styles and objects, and FScheme turns each layer into a
 * report row. Each test adjusts FParams or FScheme, builds a fresh TExplication that writes into
 * the shared FReport, and compares the report rows, flattened to "|"-joined strings, with the
 * expected ones. Between runs inside one test the report is cleared, since rows accumulate.
 * ErrorRows and ElapsedText are checked on their own, without the fixture.
 */
#include "Addons/Explicator/Explication.h"

#include "Host/Model/HostSession.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "Host/Store/StoreIds.h"

#include <numbers>

namespace {

using C = TM2ContourCommand;

// The four corners in turn, closed back to the start; Rectangle(0, 0, 60, 100) encloses 60 x 100 =
// 6000.
std::vector<C> Rectangle(double x1, double y1, double x2, double y2) {
    return {C::MoveTo({x1, y1}), C::LineTo({x2, y1}), C::LineTo({x2, y2}), C::LineTo({x1, y2}),
            C::CloseByLine()};
}

// A 20 x 20 square whose north side bulges as a half disc of radius 10:
// 400 + 50π = 557.08 square units.
std::vector<C> ArchedSquare(double x, double y) {
    // The arc's chord is the 20-unit north side, from (x + 20, y + 20) back to (x, y + 20), so the
    // half disc of radius 10 adds π·10²/2 = 157.08 to the 400 of the square.
    return {C::MoveTo({x, y}), C::LineTo({x + 20, y}), C::LineTo({x + 20, y + 20}),
            C::ArcTo({x, y + 20}, 1), C::CloseByLine()};
}

// Cells are joined with "|" between them and none at either end, so an empty last cell leaves a
// trailing "|", as in the expected rows that end with the parcel's id and then "|".
std::string Row(const TReportRow& row) {
    std::string text;
    for (std::size_t i = 0; i < row.size(); ++i)
        text += (i ? "|" : "") + row[i];
    return text;
}

// Parcels and land categories whose areas are known by construction:
//
//   P1 [0,100]²: arable A1 [0,60]x[0,100] (6000), A3 east of it touching
//     only its edge (0); forest: conifer B1 [60,100]x[0,50] (2000),
//     broadleaf C1 [60,100]x[50,100] (2000) and C2 [50,70]x[90,100]
//     overlapping A1 and C1 (200): 10200 in all, 200 too much.
//   P2 the arched square at (200, 0): arable A4 the very same shape, so
//     the total is the parcel's area, 557.08.
//   P3 a ring with no area, arable A5 under it.
//   Marsh: a layer without objects.
class ExplicationTest : public HostTest {
protected:
    // The base SetUp runs first because FMap, FLayer and FStyle, the parcel layer and its style,
    // come from it.
    void SetUp() override {
        HostTest::SetUp();
        FArable = M2ID(AddLayer(FMap.Get(), "Пашня"));
        FArableStyle = AddStyle(FArable, "Пашня", true);
        // A style without ksfDefineGeometry: its shapes add no area, which is why the label shape
        // of A1 counts for nothing even though it covers all of P1.
        FLabelStyle = AddStyle(FArable, "Подпись", false);
        FForest = M2ID(AddLayer(FMap.Get(), "Лес"));
        FConifer = AddStyle(FForest, "Хвойный", true);
        FBroadleaf = AddStyle(FForest, "Лиственный", true);
        FMarsh = M2ID(AddLayer(FMap.Get(), "Болота"));
        // The marsh style's id is not kept; a test that needs it looks it up with StylesOf.
        AddStyle(FMarsh, "Болото", true);

        FP1 = Add(FLayer, {{Rectangle(0, 0, 100, 100), FStyle}});
        FP2 = Add(FLayer, {{ArchedSquare(200, 0), FStyle}});
        // Three collinear points: the closed ring has no area, so P3's boundary area is 0.
        FP3 = Add(FLayer, {{{C::MoveTo({300, 0}), C::LineTo({310, 0}), C::LineTo({320, 0}),
                             C::CloseByLine()},
                            FStyle}});
        // The label shape of A1 covers the whole parcel but defines nothing.
        Add(FArable, {{Rectangle(0, 0, 60, 100), FArableStyle},
                      {Rectangle(0, 0, 100, 100), FLabelStyle}});
        // A3 meets P1 only along x = 100, so it is found as a candidate but adds 0; the arable row
        // shows 1 object out of 2 candidates.
        Add(FArable, {{Rectangle(100, 0, 150, 100), FArableStyle}});
        Add(FArable, {{ArchedSquare(200, 0), FArableStyle}});
        // A5 straddles P3's zero-area ring at y = 0, so it is found but adds nothing; P3's total
        // row counts 0 objects and 1 candidate.
        Add(FArable, {{Rectangle(300, -5, 310, 5), FArableStyle}});
        Add(FForest, {{Rectangle(60, 0, 100, 50), FConifer}});
        Add(FForest, {{Rectangle(60, 50, 100, 100), FBroadleaf}});
        // C2 lies partly over A1 and partly over C1, yet all 200 of it counts: 2000 + 2000 + 200 =
        // 4200 for the forest row.
        Add(FForest, {{Rectangle(50, 90, 70, 100), FBroadleaf}});

        // The forest row has two items, one per style, and each finds the same three forest
        // objects, which gives the 6 in that row's candidate column (2 + 6 = 8 in the total). The
        // marsh row only appears when zero areas are included.
        FScheme.Layers = {
            {"Пашня", {Item(FArable, "Пашня", kNoID, "")}},
            {"Лес", {Item(FForest, "Лес", FConifer, "Хвойный"),
                     Item(FForest, "Лес", FBroadleaf, "Лиственный")}},
            {"Болота", {Item(FMarsh, "Болота", kNoID, "")}}};
    }

    // EXPECT rather than ASSERT: a failed add is recorded and the zero id is returned, so SetUp
    // carries on.
    TM2ID AddStyle(const TM2ID& layer, const char* name, bool definesGeometry) {
        TM2StyleAttrs style{};
        style.Name.Set(name);
        style.Flags = definesGeometry ? ksfDefineGeometry : 0;
        style.MinPoints = 1;
        TM2ID id{};
        EXPECT_EQ(FDatabase->i_AddStyle(layer, style, &id), S_OK) << ErrorText();
        return id;
    }

    // The shapes are added in vector order to one shape list and stored as a single object of
    // `layer`.
    TM2ID Add(const TM2ID& layer, const std::vector<std::pair<std::vector<C>, TM2ID>>& shapes) {
        TComPtr<IM2ShapeList> list;
        EXPECT_EQ(FObjects->i_CreateShapeList(list.Put()), S_OK);
        for (const auto& [commands, style] : shapes)
            EXPECT_EQ(list->i_Add(-1, Contour(commands).Get(), style), S_OK);
        TM2ID id{};
        EXPECT_EQ(FObjects->i_AddObject(layer, list.Get(), &id), S_OK) << ErrorText();
        return id;
    }

    // A radius of 0 is the default for every item except the road item of the buffer test.
    std::string Item(const TM2ID& layer, const char* layerName, const TM2ID& style,
                     const char* styleName, double radius = 0) {
        return SchemeItemText({"Кадастр", layerName, styleName, layer, style, radius});
    }

    // A new explication for each run, bound to FParams and FReport; tests set FParams before
    // calling this.
    TExplication Explication() {
        return TExplication({TM2GISDatabase(FDatabase), TM2MapObjects(FObjects),
                             TM2GeometryLib(FGeometry)},
                            FParams, FReport);
    }

    // The styles of a layer.
    std::vector<TM2ID> StylesOf(const TM2ID& layer) {
        TComPtr<IM2IDsList> styles;
        EXPECT_EQ(FDatabase->i_GetStyleList(layer, styles.Put()), S_OK);
        return HostTest::Items(styles.Get());
    }

    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const TReportRow& row : FReport.Rows())
            rows.push_back(Row(row));
        return rows;
    }

    // The parse result is dereferenced without a check, so each id must be a valid object id.
    void Select(std::initializer_list<TM2ID> objects) {
        for (const TM2ID& object : objects)
            FSession->Select(*ParseId(TIdKind::ikObject, object.Get()));
    }

    TM2ID FArable{}, FArableStyle{}, FLabelStyle{}, FForest{}, FConifer{}, FBroadleaf{}, FMarsh{};
    TM2ID FP1{}, FP2{}, FP3{};
    TExplScheme FScheme;
    TExplParams FParams;
    TExplReport FReport;
};

// P1: the boundary is 10000 and the rows sum to 10200, so the absolute error is 200 and the
// relative error is 200 / 10000 = 0.02. P2's arable row equals its boundary and P3's total is 0,
// as is its boundary, so neither gets error rows.
TEST_F(ExplicationTest, RowsTotalsAndErrorRowsOfTheKnownAreas) {
    TExplication explication = Explication();
    Select({FP1, FP2, FP3});
    const std::vector<TM2ID> failed =
        ExplicateSelection(explication, FScheme, TM2MapView(FView));
    const std::string p1 = FP1.Get(), p2 = FP2.Get(), p3 = FP3.Get();
    const std::vector<std::string> expected = {
        "Граница [Участки]|10000.0|1|0|||0:00:00|" + p1,
        "    Пашня|6000.0|1|0||2|0:00:00|" + p1 + "|",
        "    Лес|4200.0|3|0||6|0:00:00|" + p1 + "|",
        "-------------|||||||" + p1,
        "ВСЕГО|10200.0|4|0||8|0:00:00|" + p1 + "|",
        "Абсолютная ошибка|200.00||||||" + p1,
        "Относительная ошибка|0.02||||||" + p1,
        "|||||||" + p1,
        "Граница [Участки]|557.1|1|0|||0:00:00|" + p2,
        "    Пашня|557.1|1|0||1|0:00:00|" + p2 + "|",
        "-------------|||||||" + p2,
        "ВСЕГО|557.1|1|0||1|0:00:00|" + p2 + "|",
        "|||||||" + p2,
        "Граница [Участки]|0.0|1|0|||0:00:00|" + p3,
        "-------------|||||||" + p3,
        "ВСЕГО|0.0|0|0||1|0:00:00|" + p3 + "|",
        "|||||||" + p3,
    };
    EXPECT_EQ(Rows(), expected);
    // Only P1 has error rows, so it is the one failed object, and ExplicateSelection leaves only
    // it selected.
    EXPECT_EQ(failed, std::vector<TM2ID>{FP1});
    // Only the object with error rows stays selected.
    EXPECT_EQ(TM2MapView(FView).GetSelectedObjectList().ToVector(), std::vector<TM2ID>{FP1});
}

// Each case starts from default parameters and a cleared report, then compares the first two cells
// of every row of P1.
TEST_F(ExplicationTest, TheParametersChooseTheRowsAndTheirRounding) {
    const auto names = [&] {
        std::vector<std::string> rows;
        for (const TReportRow& row : FReport.Rows())
            rows.push_back(row[0] + "=" + row[1]);
        return rows;
    };
    // The cases, in order: with zeros included the marsh row appears and "0" rounds the areas,
    // while the error rows keep their own two decimals. Without totals, the separator line, the
    // total and the error rows all go, and without the object separator the final blank row goes
    // too. The third case drops the boundary and error rows and uses three decimals. The fourth
    // rounds only the error rows.
    const struct {
        void (*Set)(TExplParams&);
        std::vector<std::string> Rows;
    } cases[] = {
        {[](TExplParams& p) { p.IncludeZeroSquare = true, p.SquarePrecision = "0"; },
         {"Граница [Участки]=10000", "    Пашня=6000", "    Лес=4200", "    Болота=0",
          "-------------=", "ВСЕГО=10200", "Абсолютная ошибка=200.00",
          "Относительная ошибка=0.02", "="}},
        {[](TExplParams& p) { p.IncludeTotalSquare = false, p.IncludeObjectSeparator = false; },
         {"Граница [Участки]=10000.0", "    Пашня=6000.0", "    Лес=4200.0"}},
        {[](TExplParams& p) {
             p.IncludeBorderSquare = false, p.IncludeErrorSquare = false;
             p.AbsErrorPrecision = "0", p.SquarePrecision = "0.000";
         },
         {"    Пашня=6000.000", "    Лес=4200.000", "-------------=", "ВСЕГО=10200.000", "="}},
        {[](TExplParams& p) { p.RelErrorPrecision = "0.0000", p.AbsErrorPrecision = "0"; },
         {"Граница [Участки]=10000.0", "    Пашня=6000.0", "    Лес=4200.0", "-------------=",
          "ВСЕГО=10200.0", "Абсолютная ошибка=200", "Относительная ошибка=0.0200", "="}},
    };
    for (const auto& c : cases) {
        // Reset so that one case's settings never carry into the next.
        FParams = {};
        c.Set(FParams);
        FReport.Clear();
        Explication().Explicate(FScheme, {FP1});
        EXPECT_EQ(names(), c.Rows);
    }
}

// A difference of exactly the tolerance is no error; one above it is, and
// an object of area 0 gets its absolute error without a relative one.
TEST(ExplicationErrorRowsTest, TheToleranceAndTheObjectOfAreaZero) {
    // With default parameters a difference of 0.001 is within tolerance at 100 and at 1e6 alike,
    // so the tolerance is absolute. A difference of 0.0011 is an error, although it rounds to
    // "0.00".
    const TExplParams params;
    EXPECT_TRUE(ErrorRows(100, 100.001, params, "O1").empty());
    EXPECT_TRUE(ErrorRows(1e6, 1e6 - 0.001, params, "O1").empty());
    EXPECT_EQ(ErrorRows(100, 100.0011, params, "O1"),
              (std::vector<TReportRow>{{"Абсолютная ошибка", "0.00", "", "", "", "", "", "O1"},
                                       {"Относительная ошибка", "0.00", "", "", "", "", "", "O1"}}));
    // With a boundary of 0 the relative cell is left empty instead of being divided by zero.
    EXPECT_EQ(ErrorRows(0, 12.5, params, "O2"),
              (std::vector<TReportRow>{{"Абсолютная ошибка", "12.50", "", "", "", "", "", "O2"},
                                       {"Относительная ошибка", "", "", "", "", "", "", "O2"}}));
    // The sign follows total minus boundary: 40 - 50 = -10.
    EXPECT_EQ(ErrorRows(50, 40, params, "O3")[0][1], "-10.00");
}

// The buffer radius widens the search and buffers every shape: a road along
// the parcel's middle gives a band of 100 x 10, one 3 units south of the
// parcel (outside its bounds) a band of 100 x 2 inside it.
TEST_F(ExplicationTest, ABufferRadiusWidensTheSearchAndBuffersTheShapes) {
    // Buffered by 5, the road at y = 50 gives a band from y = 45 to 55, 1000 inside P1. The road
    // at y = -3 gives a band from y = -8 to 2, of which 100 x 2 = 200 lies inside P1. That makes
    // 1200 from 2 objects.
    const TM2ID roads = M2ID(AddLayer(FMap.Get(), "Дороги"));
    const TM2ID axis = AddStyle(roads, "Ось", true);
    Add(roads, {{{C::MoveTo({0, 50}), C::LineTo({100, 50})}, axis}});
    Add(roads, {{{C::MoveTo({0, -3}), C::LineTo({100, -3})}, axis}});
    FScheme.Layers = {{"Дороги", {Item(roads, "Дороги", kNoID, "", 5)}}};
    FParams.IncludeTotalSquare = false;
    Explication().Explicate(FScheme, {FP1});
    // Totals are off, so there are three rows: the boundary, the roads and the object separator.
    ASSERT_EQ(FReport.Rows().size(), 3u);
    EXPECT_EQ(Row(FReport.Rows()[1]), "    Дороги|1200.0|2|0||2|0:00:00|" + std::string(FP1.Get()) + "|");

    FReport.Clear();
    // Without a radius only the road at y = 50 meets P1's bounds, so there is 1 candidate. A line
    // has no area, so the count is 0, and the row shows only because zero areas are included.
    FScheme.Layers = {{"Дороги", {Item(roads, "Дороги", kNoID, "")}}};
    FParams.IncludeZeroSquare = true;
    Explication().Explicate(FScheme, {FP1});
    EXPECT_EQ(Row(FReport.Rows()[1]), "    Дороги|0.0|0|0||1|0:00:00|" + std::string(FP1.Get()) + "|");
}

TEST_F(ExplicationTest, WithoutASchemeEachObjectHasOneRow) {
    // An object whose only shape is in the label style has no geometry.
    const TM2ID labelOnly = Add(FArable, {{Rectangle(0, 0, 5, 5), FLabelStyle}});
    // An empty scheme gives one "Объект" row per object, with its own area. The object without
    // geometry gets error 1 and kNoGeometryStyles and is the one failed id.
    const std::vector<TM2ID> failed = Explication().Explicate({}, {FP1, FP2, labelOnly});
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "Объект [Участки]|10000.0|1|0|||0:00:00|" + std::string(FP1.Get()),
                          "Объект [Участки]|557.1|1|0|||0:00:00|" + std::string(FP2.Get()),
                          "Объект [Пашня]|0.0|1|1|" + std::string(kNoGeometryStyles) +
                              "||0:00:00|" + labelOnly.Get()}));
    EXPECT_EQ(failed, std::vector<TM2ID>{labelOnly});
}

// In a scheme run an object without geometry gets its error on the boundary
// row, zero totals and no error rows.
TEST_F(ExplicationTest, AnObjectWithoutGeometryInASchemeRun) {
    const TM2ID labelOnly = Add(FArable, {{Rectangle(0, 0, 5, 5), FLabelStyle}});
    // Unlike the run without a scheme, the failed list stays empty here although the boundary row
    // carries the error.
    const std::vector<TM2ID> failed = Explication().Explicate(FScheme, {labelOnly});
    const std::string id = labelOnly.Get();
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "Граница [Пашня]|0.0|1|1|" + std::string(kNoGeometryStyles) +
                              "||0:00:00|" + id,
                          "-------------|||||||" + id, "ВСЕГО|0.0|0|0||0|0:00:00|" + id + "|",
                          "|||||||" + id}));
    EXPECT_TRUE(failed.empty());
}

TEST_F(ExplicationTest, NoMarkedObjectsFailsBeforeAnyRow) {
    TExplication explication = Explication();
    try {
        // Nothing is selected in the view, so the run must raise kNoMarkedObjects.
        ExplicateSelection(explication, FScheme, TM2MapView(FView));
        FAIL() << "explicated nothing";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), kNoMarkedObjects);
    }
    EXPECT_TRUE(FReport.Rows().empty());
}

// A stop seen while a candidate's shapes are gathered is that candidate's
// error; the next report ends the run, keeping the rows made so far.
TEST_F(ExplicationTest, AStopWhileGatheringShapesIsTheCandidatesErrorAndTheNextReportEndsTheRun) {
    // A marsh square inside P1 gives the marsh item one candidate to gather.
    const TM2ID marsh = Add(FMarsh, {{Rectangle(10, 10, 20, 20), StylesOf(FMarsh).front()}});
    FScheme.Layers = {{"Болота", {Item(FMarsh, "Болота", kNoID, "")}}};
    FParams.IncludeZeroSquare = true;
    TExplication explication = Explication();
    bool candidate = false, stopped = false;
    // Level 3 marks that a candidate has been reached, and the first level-5 report after it
    // throws. After that, every report throws, so P2 is never started.
    explication.ReportProgress = [&](int level, const std::string&, int, int) {
        if (stopped) throw EExplStopped();
        candidate |= level == 3;
        if (candidate && level == 5) {
            stopped = true;
            throw EExplStopped();
        }
    };
    // The rows made before the stop stay: the marsh row carries the stop as its error and the
    // marsh id. The total is 0, so the absolute error is -10000 and the relative error is 10000 /
    // 10000 = 1.00.
    EXPECT_THROW(explication.Explicate(FScheme, {FP1, FP2}), EExplStopped);
    const std::string p1 = FP1.Get(), m = marsh.Get();
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "Граница [Участки]|10000.0|1|0|||0:00:00|" + p1,
                          "    Болота|0.0|0|1|Расчет прерван|1|0:00:00|" + p1 + "|" + m,
                          "-------------|||||||" + p1,
                          "ВСЕГО|0.0|0|1||1|0:00:00|" + p1 + "|" + m,
                          "Абсолютная ошибка|-10000.00||||||" + p1,
                          "Относительная ошибка|1.00||||||" + p1, "|||||||" + p1}));
}

TEST_F(ExplicationTest, TheLabelComesFromTheSemanticData) {
    TM2CreateTableAttrs table{};
    table.OneToOne = -1;
    table.UserTableName.Set("Кадастровые номера");
    table.TableDef = "CREATE TABLE \"cadastre\" (\"Кадастровый номер\" CHAR(20), \"Квартал\" CHAR(20))";
    TM2ID tableID{};
    // The table is added to the parcel layer, and P1 gets one record with a number and an empty
    // quarter.
    ASSERT_EQ(FDatabase->i_AddTable(FLayer, table, &tableID), S_OK) << ErrorText();
    TM2Variant fields[2]{}, values[2]{};
    fields[0].vt = fields[1].vt = values[0].vt = values[1].vt = VT_BSTR;
    fields[0].strVal = "Кадастровый номер", fields[1].strVal = "Квартал";
    values[0].strVal = "50:01:01", values[1].strVal = "";
    const TM2TableData data{tableID, fields, 2, values, 2};
    ASSERT_EQ(FObjects->i_SetObjectData(FP1, -1, {&data, 1}), S_OK) << ErrorText();

    // A bare field name gives "№ " plus its value, and a template replaces each {field}. With an
    // unclosed brace the text before it stays and the field still resolves. A template with an
    // unknown field falls back to the plain boundary label, as does turning the option off.
    const struct {
        bool Use;
        const char* Fields;
        const char* Label;
    } cases[] = {
        {true, "Кадастровый номер", "№ 50:01:01 [Участки]"},
        {true, "уч. {Кадастровый номер}, кв. {Квартал}", "№ уч. 50:01:01, кв.  [Участки]"},
        {true, "кв. {Квартал", "№ кв.  [Участки]"},
        {true, "{Квартал}{Нет такого}", "Граница [Участки]"},
        {false, "Кадастровый номер", "Граница [Участки]"},
    };
    for (const auto& c : cases) {
        FParams.UseCadastreNo = c.Use;
        FParams.CadastreNoFields = c.Fields;
        FReport.Clear();
        Explication().Explicate(FScheme, {FP1});
        EXPECT_EQ(FReport.Rows().at(0).at(0), c.Label) << c.Fields;
    }
}

// Elapsed times come from a clock that never goes back.
TEST(ExplicationClockTest, ElapsedTimesAreMeasuredOnAMonotonicClock) {
    // Elapsed values are fractions of a day: 1.5 / 24 is 1 h 30 min and 2 / 86400 is 2 s, giving
    // "1:30:02". A negative value shows as zero.
    static_assert(TExplication::TClock::is_steady);
    EXPECT_EQ(ElapsedText(0), "0:00:00");
    EXPECT_EQ(ElapsedText(1.5 / 24 + 2.0 / 86400), "1:30:02");
    EXPECT_EQ(ElapsedText(-0.25), "0:00:00");
}

} // namespace
