/*
 * Tests the label placement itself on a host session. It checks where the baseline lands for given
 * scales, indents and view directions, which shape of an object the label hangs on, and when
 * existing labels are kept or rebuilt. It also checks how bad settings, bad shapes and a stop
 * request end a run, and what the scope helper and the style listing return. Objects are built
 * from TShape lists and read back in the same form, so shapes and styles can be compared directly.
 */
#include "Addons/LabelPlacer/LabelPlacement.h"

#include "Host/Model/HostSession.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "Host/Store/StoreIds.h"
#include "TmLib/Progress.h"

#include <cmath>
#include <cstring>

namespace {

using C = TM2ContourCommand;

// Baselines are computed through a matrix and its inverse; a few ulps of
// the coordinates are all that may differ from the closed form.
constexpr double kTolerance = 1e-9;

// One shape of an object: its contour commands and the style they are stored under.
struct TShape {
    std::vector<C> Commands;
    TM2ID Style;
};

// A 10 m horizontal segment whose first vertex, the base point a label hangs on, is (x, y).
std::vector<C> Line(double x, double y) {
    return {C::MoveTo({x, y}), C::LineTo({x + 10, y})};
}

// A base point at (100, 200); the other objects' base points are known by
// construction as well.
class LabelPlacementTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        FAxis = AddStyle("Ось", false);
        FLabel = AddStyle("Подпись", true);
        FOther = AddStyle("Прочее", false);
        FHost = {TM2GISDatabase(FDatabase), TM2MapProject(FProject), TM2MapObjects(FObjects),
                 TM2MapView(FView)};
    }

    TM2ID AddStyle(const char* name, bool text) {
        TM2StyleAttrs attrs{};
        attrs.Name.Set(name);
        TM2ID id{};
        EXPECT_EQ(FDatabase->i_AddStyle(FLayer, attrs, &id), S_OK) << ErrorText();
        if (text) {
            TM2PainterAttrs painter{};
            painter.PainterType = kptText;
            painter.Text().Text.Set("{номер}");
            TM2GISDatabase(FDatabase).GetStyle(id).AddPainter(painter);
        }
        return id;
    }
    // Each TShape becomes one contour in the object's shape list, in the given order, which the
    // tests rely on when they index the shapes read back.
    TM2ID Add(const std::vector<TShape>& shapes) {
        const TM2ShapeList list = FHost.Objects.CreateShapeList();
        for (const TShape& shape : shapes) {
            const TM2Contour contour = FHost.Objects.CreateContour();
            for (const C& command : shape.Commands)
                contour.AddCommand(command);
            list.Add(contour, shape.Style);
        }
        return FHost.Objects.AddObject(FLayer, list);
    }
    // Reads the shapes back in stored order, so a new label appended at the end has the last
    // index.
    std::vector<TShape> Read(const TM2ID& object) const {
        std::vector<TShape> shapes;
        const TM2ShapeList list = FHost.Objects.GetObjectShapeList(object);
        for (std::int32_t i = 0; i < list.Count(); ++i) {
            TShape& shape = shapes.emplace_back(TShape{{}, list.StyleIDs(i)});
            const TM2Contour contour = list.Contours(i);
            for (std::int32_t c = 0; c < contour.Count(); ++c)
                shape.Commands.push_back(contour.GetCommand(c));
        }
        return shapes;
    }
    TLabelSettings Settings() const {
        TLabelSettings s;
        // FStyle and FAxis both count as base styles and FOther does not, so shapes in FOther are
        // passed over when the base shape is sought.
        s.BaseStyles = {FStyle, FAxis};
        s.LabelStyle = FLabel;
        // At 1:1000 a millimetre is a metre, so these sizes give offsets of 1 and 2 and a length
        // of 5 in map units.
        s.Scale = 1000;
        s.HorIndent = 1;
        s.VerIndent = 2;
        s.Length = 5;
        return s;
    }
    TLabelCounts Place(const TLabelSettings& settings, const std::vector<TM2ID>& objects) {
        TLabelPlacement placement(FHost.Objects, settings);
        // A plain TProgress built with its defaults; nothing here requests a stop.
        TProgress progress;
        placement.Place(objects, progress);
        return placement.Counts();
    }
    static void ExpectBaseline(const TShape& shape, const TM2ID& style, double x1, double y1,
                               double x2, double y2) {
        EXPECT_EQ(shape.Style, style);
        ASSERT_EQ(shape.Commands.size(), 2u);
        EXPECT_EQ(shape.Commands[0].CommandType, kcmMoveTo);
        EXPECT_EQ(shape.Commands[1].CommandType, kcmLineTo);
        EXPECT_NEAR(shape.Commands[0].Arguments.Point.X, x1, kTolerance);
        EXPECT_NEAR(shape.Commands[0].Arguments.Point.Y, y1, kTolerance);
        EXPECT_NEAR(shape.Commands[1].Arguments.Point.X, x2, kTolerance);
        EXPECT_NEAR(shape.Commands[1].Arguments.Point.Y, y2, kTolerance);
    }
    static void ExpectSameShapes(const std::vector<TShape>& a, const std::vector<TShape>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].Style, b[i].Style);
            ASSERT_EQ(a[i].Commands.size(), b[i].Commands.size());
            // Compares byte for byte, so every field of each command must be unchanged, not just
            // its point.
            for (std::size_t c = 0; c < a[i].Commands.size(); ++c)
                EXPECT_EQ(std::memcmp(&a[i].Commands[c], &b[i].Commands[c], sizeof(C)), 0);
        }
    }

    TLabelHost FHost;
    TM2ID FAxis{}, FLabel{}, FOther{};
};

// The start is B + N·R(−a1)·My·(h, v) and the end B + N·R(−a1)·My·(h + L, v),
// millimetres taken as thousandths; the expected points are worked out by
// hand from that.
TEST_F(LabelPlacementTest, TheBaselineStandsAtTheOffsetOfTheSheetTurnedAndMirroredAsTheViewSays) {
    // √3, for the 30-degree case.
    const double c30 = std::sqrt(3.0);
    const struct {
        const char* Name;
        double N, H, V, L, A1, A2;
        double X1, Y1, X2, Y2;
    } cases[] = {
        {"1:1000", 1000, 1, 2, 5, 0, 0, 101, 202, 106, 202},
        {"1:500, indent down", 500, 2, -4, 10, 0, 90, 101, 198, 106, 198},
        {"1:-500 turns it round", -500, 2, 4, 10, 0, 0, 99, 198, 94, 198},
        {"90 and 90: turned, not mirrored", 1000, 1, 2, 5, 90, 90, 102, 199, 102, 194},
        {"90 and 0: mirrored in y, then turned", 1000, 1, 2, 5, 90, 0, 98, 199, 98, 194},
        {"30 and 45", 2000, 1, 0, 1, 30, 45, 100 + c30, 199, 100 + 2 * c30, 198},
        {"180 and 0", 1000, 1, 2, 5, 180, 0, 99, 202, 94, 202},
    };
    // For 30 and 45 at 1:2000, 1 mm is 2 m, so (2, 0) turned by −30° is (√3, −1), which puts the
    // start at (100 + √3, 199). For 1:−500, (2, 4) mm becomes (−1, −2), giving (99, 198). For 180
    // and 0, (1, 2) mirrored to (1, −2) and turned half round becomes (−1, 2), giving (99, 202).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new object for each case, each with its base point at (100, 200).
        const TM2ID object = Add({{Line(100, 200), FStyle}});
        TLabelSettings s = Settings();
        s.Scale = c.N;
        s.HorIndent = c.H;
        s.VerIndent = c.V;
        s.Length = c.L;
        s.Direction1 = c.A1;
        s.Direction2 = c.A2;
        EXPECT_EQ(Place(s, {object}).Labelled, 1);
        const std::vector<TShape> shapes = Read(object);
        ASSERT_EQ(shapes.size(), 2u);
        // The label is the second shape, appended after the single base shape.
        ExpectBaseline(shapes[1], FLabel, c.X1, c.Y1, c.X2, c.Y2);
    }
}

TEST_F(LabelPlacementTest, TheLabelHangsOnTheFirstVertexOfTheLastBaseShape) {
    // The first vertex (10, 20) is used even though the contour later turns along an arc, so the
    // label runs from (11, 22) to (16, 22).
    const TM2ID arched = Add({{{C::MoveTo({10, 20}), C::LineTo({30, 20}), C::LineTo({30, 40}),
                                C::ArcTo({10, 40}, 1), C::CloseByLine()},
                               FStyle}});
    // A contour that opens with an arc still has a first point, the arc's end (30, 40).
    const TM2ID startsWithArc = Add({{{C::ArcTo({30, 40}, 0.5), C::LineTo({50, 40})}, FAxis}});
    // The last base shape here is the FAxis line at (70, 80); the FOther line after the FStyle one
    // does not count.
    const TM2ID several = Add({{Line(0, 0), FOther},
                               {Line(50, 60), FStyle},
                               {Line(1, 1), FOther},
                               {Line(70, 80), FAxis}});
    // Its label follows a base shape, so with ReplaceExisting as Settings leaves it, this is the
    // object counted as relabelled.
    const TM2ID labelled =
        Add({{Line(1, 2), FStyle}, {Line(999, 999), FLabel}, {Line(3, 3), FOther}});
    const TM2ID labelFirst = Add({{Line(999, 999), FLabel}, {Line(5, 6), FStyle}});
    // No shape is in a base style, so the object is left alone and must stay byte for byte as it
    // was read before the run.
    const TM2ID noBase = Add({{Line(7, 7), FOther}, {Line(999, 999), FLabel}});
    const std::vector<TShape> before = Read(noBase);

    const TLabelCounts counts =
        Place(Settings(), {arched, startsWithArc, several, labelled, labelFirst, noBase});
    // Of the six objects, four get a new label, the one with its own label has it rebuilt, and the
    // one without a base shape is left alone.
    EXPECT_EQ(counts.Labelled, 4);
    EXPECT_EQ(counts.Relabelled, 1);
    EXPECT_EQ(counts.LeftAlone, 1);

    ExpectBaseline(Read(arched).at(1), FLabel, 11, 22, 16, 22);
    ExpectBaseline(Read(startsWithArc).at(1), FLabel, 31, 42, 36, 42);
    const std::vector<TShape> s = Read(several);
    ASSERT_EQ(s.size(), 5u);
    ExpectBaseline(s[4], FLabel, 71, 82, 76, 82);
    // The label is rebuilt in its place; the shapes around it stay.
    const std::vector<TShape> l = Read(labelled);
    ASSERT_EQ(l.size(), 3u);
    ExpectBaseline(l[1], FLabel, 2, 4, 7, 4);
    EXPECT_EQ(l[2].Style, FOther);
    // A label before every base shape is not the object's: a new one follows.
    const std::vector<TShape> f = Read(labelFirst);
    ASSERT_EQ(f.size(), 3u);
    const double firstX = f[0].Commands[0].Arguments.Point.X; // a packed field: copied, not bound
    EXPECT_EQ(firstX, 999);
    ExpectBaseline(f[2], FLabel, 6, 8, 11, 8);
    ExpectSameShapes(Read(noBase), before);
}

TEST_F(LabelPlacementTest, KeepingExistingLabelsLeavesAnObjectWithOneAlone) {
    // With ReplaceExisting off, only the object whose label follows a base shape counts as already
    // labelled; the label-first object still gets a new third shape.
    const TM2ID labelled = Add({{Line(1, 2), FStyle}, {Line(999, 999), FLabel}});
    const TM2ID labelFirst = Add({{Line(999, 999), FLabel}, {Line(5, 6), FStyle}});
    const std::vector<TShape> before = Read(labelled);
    TLabelSettings s = Settings();
    s.ReplaceExisting = false;
    const TLabelCounts counts = Place(s, {labelled, labelFirst});
    EXPECT_EQ(counts.Labelled, 1);
    EXPECT_EQ(counts.LeftAlone, 1);
    ExpectSameShapes(Read(labelled), before);
    EXPECT_EQ(Read(labelFirst).size(), 3u);
}

TEST_F(LabelPlacementTest, ABaseShapeWithoutAFirstPointStopsTheRunAndKeepsWhatWasStored) {
    // An empty contour and one that closes before any point both lack a first vertex, and each
    // must raise kCloseFirstText.
    const struct {
        const char* Name;
        std::vector<C> Commands;
    } cases[] = {{"empty", {}}, {"closing first", {C::CloseByLine(), C::MoveTo({0, 0})}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TM2ID first = Add({{Line(100, 200), FStyle}});
        const TM2ID bad = Add({{c.Commands, FStyle}});
        const TM2ID after = Add({{Line(100, 200), FStyle}});
        TLabelPlacement placement(FHost.Objects, Settings());
        TProgress progress;
        try {
            // The run raises at the bad object: first is already labelled, and after is never
            // reached.
            placement.Place({first, bad, after}, progress);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), kCloseFirstText);
        }
        EXPECT_EQ(placement.Counts().Labelled, 1);
        EXPECT_EQ(Read(first).size(), 2u);
        EXPECT_EQ(Read(bad).size(), 1u);
        EXPECT_EQ(Read(after).size(), 1u);
        // The store must not be left inside a batch when the run ends with an exception.
        EXPECT_FALSE(FSession->Store().InBatch());
    }
}

TEST_F(LabelPlacementTest, SettingsAreRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* Text;
        void (*Spoil)(TLabelSettings&);
    } cases[] = {
        {kNoLabelStyleText, [](TLabelSettings& s) { s.LabelStyle = kNoID; }},
        {kNoBaseStyleText, [](TLabelSettings& s) { s.BaseStyles.clear(); }},
        {kZeroScaleText, [](TLabelSettings& s) { s.Scale = 0; }},
        {kNoLabelStyleText, [](TLabelSettings& s) { s = TLabelSettings{}; }},
    };
    // Each case spoils one setting of a valid set and expects the constructor itself to throw,
    // before any object is touched. The last case, all defaults, shows that the missing label
    // style is reported first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TLabelSettings s = Settings();
        c.Spoil(s);
        try {
            TLabelPlacement placement(FHost.Objects, s);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.Text);
        }
    }
}

// Stops at the request made when the second object is done.
class TStopAtTwo : public TProgress {
public:
    TStopAtTwo() : TProgress(std::chrono::milliseconds(0)) {}

protected:
    void Changed() override {
        // Done counts finished objects, so the stop is requested right after the second one and
        // the third is never labelled.
        if (Done() == 2) RequestStop();
    }
};

TEST_F(LabelPlacementTest, AStopEndsTheRunAtTheNextObjectWithWhatIsDoneStored) {
    std::vector<TM2ID> objects;
    for (int i = 0; i < 4; ++i)
        objects.push_back(Add({{Line(i, 0), FStyle}}));
    TLabelPlacement placement(FHost.Objects, Settings());
    TStopAtTwo progress;
    placement.Place(objects, progress);
    EXPECT_EQ(placement.Counts().Labelled, 2);
    // The progress still carries the run's text and the full count of four, although only two
    // objects were done.
    EXPECT_EQ(progress.Text(), kProgressText);
    EXPECT_EQ(progress.Expected(), 4);
    EXPECT_EQ(Read(objects[1]).size(), 2u);
    EXPECT_EQ(Read(objects[2]).size(), 1u);
}

TEST_F(LabelPlacementTest, TheScopeIsTheSelectionTheVisibleObjectsOrTheWholeArea) {
    const TM2ID west = Add({{Line(0, 0), FStyle}});
    const TM2ID east = Add({{Line(5000, 0), FStyle}});
    FSession->Store().SetActiveLayer(*ParseId(TIdKind::ikLayer, FLayer.Get()));
    FSession->Store().SetAreaBounds(FSession->Store().Project().AreaKey, {-100, -100, 6000, 100});
    // West lies inside the shown part of the view and east lies 5000 m away, outside it; the area
    // bounds cover both.
    FSession->View().Shown.FitTo({-50, -50, 100, 50});
    // With nothing selected, the selected scope raises kNoObjectsText. The inner catch checks the
    // message and rethrows so that EXPECT_THROW sees the exception.
    EXPECT_THROW(
        {
            try {
                ScopeObjects(FHost, TObjectScope::osSelected);
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), kNoObjectsText);
                throw;
            }
        },
        Exception);
    FHost.View.SelectAloneObject(east);
    EXPECT_EQ(ScopeObjects(FHost, TObjectScope::osSelected), std::vector<TM2ID>{east});
    // The visible scope finds only west, and the all scope finds west and east in that order.
    EXPECT_EQ(ScopeObjects(FHost, TObjectScope::osVisible), std::vector<TM2ID>{west});
    EXPECT_EQ(ScopeObjects(FHost, TObjectScope::osAll), (std::vector<TM2ID>{west, east}));
}

TEST_F(LabelPlacementTest, LayerStylesSayWhichMayLabel) {
    std::vector<std::string> listed;
    for (const TLayerStyle& style : LayerStyles(FHost.Db, FLayer))
        listed.push_back(style.Name + (style.HasTextPainter ? " T" : ""));
    // Every style of the layer is listed, and only the one given a text painter is marked.
    EXPECT_EQ(listed, (std::vector<std::string>{"Граница", "Ось", "Подпись T", "Прочее"}));
}

} // namespace
