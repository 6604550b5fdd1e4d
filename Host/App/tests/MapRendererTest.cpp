/*
 * Renders small maps through TMapRenderer into 200 by 200 images and checks pixel colours for
 * fills, outlines, arcs, rings, scale ranges, hidden layers, label text and line breaks, symbol
 * placement, and how many objects are read. The fixture builds styles, shapes and objects in the
 * database that HostTest provides. Render then draws the fixture's map, leaving out the layers in
 * the session's HiddenLayers. Colour checks go through Near, so anti-aliasing and font differences
 * stay within tolerance. Label text needs a table and a text style on the current layer, which
 * AddLabel creates on first use for each layer.
 */
#include "Host/App/MapRenderer.h"
#include "Host/App/MapImage.h"

#include "Host/Model/tests/HostTestFixture.h"

#include <cstdlib>

namespace {

using C = TM2ContourCommand;

constexpr std::int32_t kRed = 0x000000FF; // Windows colours: 0x00BBGGRR
constexpr std::int32_t kBlue = 0x00FF0000;
constexpr std::int32_t kGreen = 0x0000FF00;

// Transparency 0 fills the inside with the brush colour and 1 leaves it unfilled, as the first
// test checks; the pen is solid in both cases.
TM2PainterAttrs SimplePainter(std::int32_t penColor, std::int32_t brushColor, int transparency) {
    TM2PainterAttrs p{};
    p.PainterType = kptSimple;
    p.Simple().Pen = {kpsSolid, 1.0, 0, penColor}; // 1 mm: 4 pixels at 96 dpi
    p.Simple().Brush = {kbsSolid, brushColor, 0, transparency};
    return p;
}

// Alpha is ignored and each of red, green and blue must differ by less than 40: (230, 20, 20) is
// near red, but (200, 0, 0) is not, since 255 - 200 = 55.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

// One map on a 200 x 200 view at one metre per pixel, centred on (100, 100):
// map (x, y) is device (x, 200 - y).
class MapRenderer : public HostTest {
protected:
    // Qt draws text only with a GUI application object in place, so one is made to exist before
    // any test renders.
    void SetUp() override {
        HostTest::SetUp();
        EnsureGuiApplication();
    }

    // Painters are appended in the order given. Failures are reported with EXPECT rather than
    // ASSERT, so the id is still returned and the test goes on to fail at its pixel checks.
    TM2ID Style(const TM2ID& layer, const char* name,
                const std::vector<TM2PainterAttrs>& painters) {
        TM2StyleAttrs attrs{};
        attrs.Name.Set(name);
        TM2ID id{};
        EXPECT_EQ(FDatabase->i_AddStyle(layer, attrs, &id), S_OK);
        TComPtr<IM2Style> style;
        EXPECT_EQ(FDatabase->i_GetStyle(id, style.Put()), S_OK);
        for (const TM2PainterAttrs& p : painters)
            EXPECT_EQ(style->i_AddPainter(-1, p), S_OK);
        return id;
    }
    // The corners go round as (x1, y1), (x2, y1), (x2, y2), (x1, y2), and CloseByLine joins the
    // last corner back to the first.
    TComPtr<IM2ShapeList> Box(double x1, double y1, double x2, double y2, const TM2ID& style) {
        return Shapes({C::MoveTo({x1, y1}), C::LineTo({x2, y1}), C::LineTo({x2, y2}),
                       C::LineTo({x1, y2}), C::CloseByLine()},
                      style);
    }
    // ErrorText appends the database's last error to the message of a failed add.
    TM2ID AddTo(const TM2ID& layer, const TComPtr<IM2ShapeList>& shapes) {
        TM2ID id{};
        EXPECT_EQ(FObjects->i_AddObject(layer, shapes.Get(), &id), S_OK) << ErrorText();
        return id;
    }
    // Only the default of one unit per pixel gives the mapping in the class comment; a larger
    // value shows more of the map around the same centre.
    QImage Render(double unitsPerPixel = 1) {
        TMapRenderer renderer(*FSession);
        return renderer.Render(TMapViewState({100, 100}, unitsPerPixel, 200, 200),
                               {*ParseId(TIdKind::ikMap, FMap.Get())});
    }
    // A new layer for what comes next, every earlier one hidden.
    void HiddenAllButNew() {
        // The current layer is hidden before FLayer is replaced, so only the newest layer is drawn
        // after each call.
        FSession->HiddenLayers.insert(*ParseId(TIdKind::ikLayer, FLayer.Get()));
        TM2LayerAttrs attrs{};
        attrs.MapID = FMap;
        ASSERT_EQ(FDatabase->i_AddLayer(attrs, &FLayer), S_OK);
    }
    // A label of the text at (x, y), in 12-point green from the layer's
    // table of labels (made with the first label of the layer).
    void AddLabel(double x, double y, const char* text) {
        // A label style and its table belong to one layer, so a layer made by HiddenAllButNew gets
        // its own, because FLabelLayer no longer matches FLayer.
        if (FLabelLayer.Get() != FLayer.Get()) MakeLabelStyle();
        SetLabelText(AddTo(FLayer, Shapes({C::MoveTo({x, y})}, FLabelStyle)), text);
    }
    const TM2ID& LabelStyle() const { return FLabelStyle; }
    // The value goes into the TEXT field of the object's row in the labels table; this is the
    // field that the template {labels.TEXT} reads.
    void SetLabelText(const TM2ID& label, const char* text) {
        TM2Variant field{}, value{};
        field.vt = VT_BSTR, field.strVal = "TEXT";
        value.vt = VT_BSTR, value.strVal = text;
        const TM2TableData data{FLabelTable, &field, 1, &value, 1};
        ASSERT_EQ(FObjects->i_SetObjectData(label, -1, {&data, 1}), S_OK) << ErrorText();
    }

private:
    // The text painter's template pulls each object's TEXT value into its label. The font name
    // matches no installed font, so drawing uses the fallback font.
    void MakeLabelStyle() {
        TM2CreateTableAttrs table{};
        table.OneToOne = -1;
        table.UserTableName.Set("Подписи");
        table.TableDef = "CREATE TABLE \"labels\" (\"TEXT\" CHAR(40))";
        ASSERT_EQ(FDatabase->i_AddTable(FLayer, table, &FLabelTable), S_OK);
        TM2PainterAttrs p{};
        p.PainterType = kptText;
        p.Text().Text.Set("{labels.TEXT}");
        p.Text().Font.Name.Set("NoSuchFontAnywhere"); // the fallback font has Cyrillic
        p.Text().Font.Size = 12;
        p.Text().Font.Color = kGreen;
        p.Text().Font.CharSet = 204;
        FLabelStyle = Style(FLayer, "label", {p});
        FLabelLayer = FLayer;
    }

    TM2ID FLabelLayer{}, FLabelTable{}, FLabelStyle{};
};

// Each object sits in its own part of the map, so one probe pixel per rule is enough. The ring is
// the square 70..110 by 10..50 with the hole 80..100 by 20..40: device (75, 170) lies in the band
// and (90, 170) in the hole.
TEST_F(MapRenderer, DrawsEachPainterByItsRulesAndLeavesOutWhatIsNotShown) {
    const TM2ID filled = Style(FLayer, "filled", {SimplePainter(kBlue, kRed, 0)});
    const TM2ID hollow = Style(FLayer, "hollow", {SimplePainter(kBlue, kRed, 1)});
    TM2PainterAttrs line = SimplePainter(0, 0, 0);
    line.Simple().Brush.Style = kbsClear;
    const TM2ID lineStyle = Style(FLayer, "line", {line});
    TM2PainterAttrs distant = SimplePainter(0, 0, 0);
    distant.VisibleMin = 1000, distant.VisibleMax = 500; // either order; the view is 1:3780
    const TM2ID distantStyle = Style(FLayer, "distant", {distant});

    AddTo(FLayer, Box(20, 120, 80, 180, filled));   // top left of the map
    AddTo(FLayer, Box(120, 120, 180, 180, hollow)); // top right
    // A half circle bulging up from the chord (120, 20) - (180, 20): clockwise.
    AddTo(FLayer, Shapes({C::MoveTo({120, 20}), C::ArcTo({180, 20}, -1)}, lineStyle));
    AddTo(FLayer,
          Shapes({C::MoveTo({70, 10}), C::LineTo({110, 10}), C::LineTo({110, 50}),
                  C::LineTo({70, 50}), C::CloseByLine(), C::MoveTo({80, 20}), C::LineTo({100, 20}),
                  C::LineTo({100, 40}), C::LineTo({80, 40}), C::CloseByLine()},
                 filled));
    AddTo(FLayer, Box(100, 80, 130, 110, distantStyle));
    AddTo(FLayer, Box(40, 80, 70, 110, FStyle)); // the fixture's style has no painter
    TM2LayerAttrs hiddenAttrs{};
    hiddenAttrs.MapID = FMap;
    TM2ID hidden{};
    ASSERT_EQ(FDatabase->i_AddLayer(hiddenAttrs, &hidden), S_OK);
    // This box would be filled black; only its entry in HiddenLayers keeps it off the image.
    AddTo(hidden, Box(160, 80, 190, 110, Style(hidden, "black", {SimplePainter(0, 0, 0)})));
    FSession->HiddenLayers.insert(*ParseId(TIdKind::ikLayer, hidden.Get()));

    const QImage image = Render();
    const auto at = [&](int x, int y) { return image.pixelColor(x, y); };
    const QColor white(Qt::white), red(Qt::red), blue(Qt::blue);
    EXPECT_TRUE(Near(at(50, 50), red)) << "the square's inside has the brush colour";
    EXPECT_TRUE(Near(at(20, 50), blue)) << "its edge has the pen colour";
    EXPECT_TRUE(Near(at(50, 150), white)) << "map y up is device y down";
    EXPECT_TRUE(Near(at(150, 50), white)) << "transparency 1 leaves the inside unfilled";
    EXPECT_TRUE(Near(at(120, 50), blue)) << "and still outlines";
    // The half circle of radius 30 on the chord peaks at map (150, 50), which is device (150,
    // 150). The chord's middle, map (150, 20), is device (150, 180).
    EXPECT_TRUE(Near(at(150, 150), Qt::black)) << "the arc's midpoint is drawn";
    EXPECT_TRUE(Near(at(150, 180), white)) << "the chord's midpoint is not";
    EXPECT_TRUE(Near(at(75, 170), red)) << "the ring is filled";
    EXPECT_TRUE(Near(at(90, 170), white)) << "its hole is not";
    // The view scale of 3780 lies outside 500..1000, whichever bound comes first.
    EXPECT_TRUE(Near(at(115, 105), white)) << "a painter outside its scale range draws nothing";
    EXPECT_TRUE(Near(at(175, 105), white)) << "a hidden layer draws nothing";
    // The pen on map x 40 may land on column 39 or 40 after anti-aliasing, so the darker of the
    // two is tested.
    EXPECT_LT(std::min(at(39, 105).lightness(), at(40, 105).lightness()), 200)
        << "an object without painters is outlined";
    EXPECT_TRUE(Near(at(55, 105), white)) << "and not filled";
}

// Green is counted across rows 110..144 of the whole width. Columns 20..44 count as inside and any
// other green as beyond, so drawing the longer literal template would spill past column 44.
TEST_F(MapRenderer, TextComesFromTheObjectsRowAtItsFirstPoint) {
    AddLabel(20, 60, "Ж"); // device (20, 140): the text stands on it, to the right
    const QImage image = Render();
    int inside = 0, beyond = 0;
    for (int y = 110; y < 145; ++y)
        for (int x = 0; x < 200; ++x)
            if (Near(image.pixelColor(x, y), Qt::green)) ++(x >= 20 && x < 45 ? inside : beyond);
    EXPECT_GT(inside, 10) << "the row's one letter is drawn beside the point";
    EXPECT_EQ(beyond, 0) << "and not the template \"{labels.TEXT}\" as written";
}

// A label shape of a parcel: the text stands on the label's own first
// point, not on the parcel's, and runs along its baseline.
TEST_F(MapRenderer, TextStandsOnItsOwnShapeAlongItsBaseline) {
    // This first label stands at device (150, 50), inside the area 135..200 by 0..60 that the
    // totals below subtract.
    AddLabel(150, 150, "Ж"); // makes the style and the table of labels
    const auto green = [](const QImage& image, int x1, int y1, int x2, int y2) {
        int count = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x)
                count += Near(image.pixelColor(x, y), Qt::green);
        return count;
    };
    const struct {
        const char* Name;
        TM2Point To;
        int X1, Y1, X2, Y2; // device box where the letter goes
    } cases[] = {
        {"level baseline: to the right, above", {40, 60}, 20, 110, 45, 141},
        {"upward baseline: above, to the left", {20, 90}, 0, 110, 21, 141},
    };
    // The parcel's own first point, map (60, 10), is device (60, 190). Its second shape, the
    // baseline, starts at map (20, 60), which is device (20, 140). Each object is deleted at the
    // end, so the next case starts with only the first label on the map.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TComPtr<IM2ShapeList> shapes = Box(60, 10, 90, 40, FStyle);
        TComPtr<IM2Contour> baseline = Contour({C::MoveTo({20, 60}), C::LineTo(c.To)});
        ASSERT_EQ(shapes->i_Add(-1, baseline.Get(), LabelStyle()), S_OK);
        const TM2ID object = AddTo(FLayer, shapes);
        SetLabelText(object, "Ж");
        const QImage image = Render();
        EXPECT_GT(green(image, c.X1, c.Y1, c.X2, c.Y2), 10);
        // All the green minus the first label's area must equal the green in the case's box, which
        // means no green anywhere else.
        EXPECT_EQ(green(image, 0, 0, 200, 200) - green(image, 135, 0, 200, 60),
                  green(image, c.X1, c.Y1, c.X2, c.Y2))
            << "nothing elsewhere but the first label";
        ASSERT_EQ(FObjects->i_DeleteObject(object), S_OK);
    }
}

// The runs of rows in which green is drawn between columns x and x + 30.
std::vector<std::pair<int, int>> GreenRows(const QImage& image, int x) {
    // A row counts when any of its 30 columns is near green. Consecutive rows join one run, so
    // green rows 85..99 and 106..120 give the runs (85, 99) and (106, 120).
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
        bool green = false;
        for (int k = x; k < x + 30 && !green; ++k)
            green = Near(image.pixelColor(k, y), Qt::green);
        if (!green) continue;
        if (runs.empty() || runs.back().second != y - 1) runs.emplace_back(y, y);
        runs.back().second = y;
    }
    return runs;
}

// The labels stand 50 columns apart on device row 100, so each 30-column window of GreenRows sees
// only its own text.
TEST_F(MapRenderer, TextLinesStandOneUnderAnother) {
    // One line, then two lines broken as the imports store breaks (the DXF
    // import LF, the MIF import CR), and as CR LF.
    const char* texts[] = {"Ж", "Ж\nЖ", "Ж\rЖ", "Ж\r\nЖ"};
    for (int i = 0; i < 4; ++i)
        AddLabel(10 + 50 * i, 100, texts[i]);
    const QImage image = Render();
    const std::vector<std::pair<int, int>> one = GreenRows(image, 10);
    ASSERT_EQ(one.size(), 1u);
    // The single line's band ends near row 100 because the text stands on its point.
    EXPECT_NEAR(one[0].second, 100, 5) << "one line stands on its point";
    for (int i = 1; i < 4; ++i) {
        const std::vector<std::pair<int, int>> lines = GreenRows(image, 10 + 50 * i);
        ASSERT_EQ(lines.size(), 2u) << "text " << i << ": two bands of rows";
        EXPECT_EQ(lines[0], one[0]) << "text " << i << ": the first line where one line stands";
        // 12 points are 16 pixels; a font's lines lie 1 to 1.5 times that apart.
        EXPECT_GE(lines[1].second - lines[0].second, 16) << "text " << i;
        EXPECT_LE(lines[1].second - lines[0].second, 24) << "text " << i;
    }
}

TEST_F(MapRenderer, SymbolsStandAtTheVerticesTheirPlacementNames) {
    // A line (20, 100) - (100, 100) - (180, 100): device row 100, columns 20, 100, 180.
    struct TCase {
        TM2SymbolPlacement Placement;
        bool First, Middle, Last;
    };
    for (const TCase& c :
         {TCase{kspSingle, true, true, true}, TCase{kspVertexFirst, true, false, false},
          TCase{kspVertexLast, false, false, true}, TCase{kspVertexIn, false, true, true}}) {
        // Each placement draws on a fresh layer with every earlier one hidden, so circles from
        // earlier cases cannot darken the probes.
        HiddenAllButNew();
        TM2PainterAttrs p{};
        p.PainterType = kptSymbol;
        p.Symbol().PaintMethod = c.Placement;
        p.Symbol().Scale = 3; // a circle of 6 mm: 23 pixels across
        AddTo(FLayer, Shapes({C::MoveTo({20, 100}), C::LineTo({100, 100}), C::LineTo({180, 100})},
                             Style(FLayer, "symbol", {p})));
        const QImage image = Render();
        // The figure's outline passes 11.3 pixels above each vertex it stands on.
        const auto drawn = [&](int x) {
            int darkest = 255;
            for (int y = 85; y < 93; ++y)
                darkest = std::min(darkest, image.pixelColor(x, y).lightness());
            return darkest < 200;
        };
        EXPECT_EQ(drawn(20), c.First) << c.Placement;
        EXPECT_EQ(drawn(100), c.Middle) << c.Placement;
        EXPECT_EQ(drawn(180), c.Last) << c.Placement;
    }
}

// The boxes lie at x 0, 50, ..., 950, each 10 wide. The view spans map 0..200 both ways, so a
// count above 5 means objects outside the view were read.
TEST_F(MapRenderer, ReadsOnlyTheObjectsInTheView) {
    const TM2ID filled = Style(FLayer, "filled", {SimplePainter(kBlue, kRed, 0)});
    for (int i = 0; i < 20; ++i)
        AddTo(FLayer, Box(i * 50, 0, i * 50 + 10, 10, filled));
    TMapRenderer renderer(*FSession);
    renderer.Render(TMapViewState({100, 100}, 1, 200, 200), {*ParseId(TIdKind::ikMap, FMap.Get())});
    EXPECT_EQ(renderer.ObjectsRead(), 5) << "x 0, 50, 100, 150 and 200 meet 0..200";
}

// Zero bounds show at every scale. The bounds 0..2000 hide the map at 3780 and show it at 1500.
// The swapped bounds 5000 and 1000 still include 3780.
TEST(ScaleRange, EitherOrderAndZeroForEveryScale) {
    struct TCase {
        double Min, Max, Scale;
        bool Shown;
    };
    for (const TCase& c :
         {TCase{0, 0, 1e9, true}, TCase{500, 1000, 3780, false}, TCase{5000, 1000, 3780, true},
          TCase{0, 2000, 3780, false}, TCase{0, 2000, 1500, true}})
        EXPECT_EQ(InScaleRange(c.Min, c.Max, c.Scale), c.Shown) << c.Min << ".." << c.Max;
}

} // namespace
