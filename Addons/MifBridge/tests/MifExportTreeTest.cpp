/*
 * Tests the tree that reads a host's vector maps into four levels: map, layer, style and painter.
 * Each node carries a key, a caption and a tick state. Maps, layers and styles are keyed by their
 * host ID, and painters by the style ID, a dot and the painter's index. The fixture builds its
 * database in SetUp, and Read gives a fresh, unticked tree. The tests tick nodes by key, then
 * check how parents summarise their children, what Choices reports per layer and what TickedItems
 * lists. The caption tests call MifPainterCaption and MifPaintMethodCaption directly, without the
 * fixture.
 */
#include "Addons/MifBridge/MifExportTree.h"
#include "Host/Model/tests/HostTestFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The attrs are value-initialised, so every field the helper does not set is zero. A bound left at
// 0 counts as unset. Captions print the reciprocal of a set bound, so 1.0 / 2000 appears as
// "2000".
TM2PainterAttrs Painter(const char* name, TM2PainterType type, double visibleMin = 0,
                        double visibleMax = 0) {
    TM2PainterAttrs painter{};
    painter.Name.Set(name);
    painter.PainterType = type;
    painter.VisibleMin = visibleMin;
    painter.VisibleMax = visibleMax;
    return painter;
}

// The pattern appears in the caption after "Текстовый:", for example
// "Номер(Текстовый:{Участки.Номер})".
TM2PainterAttrs TextPainter(const char* name, const char* pattern) {
    TM2PainterAttrs painter = Painter(name, kptText);
    painter.Text().Text.Set(pattern);
    return painter;
}

// The method is a plain integer, so a test can pass a value past the last placement, such as 9,
// which captions as an empty method name.
TM2PainterAttrs SymbolPainter(const char* name, std::int32_t method) {
    TM2PainterAttrs painter = Painter(name, kptSymbol);
    painter.Symbol().PaintMethod = TM2SymbolPlacement(method);
    return painter;
}

// Remembers the stages it was shown.
class TStageProgress : public TProgress {
public:
    TStageProgress() : TProgress(std::chrono::milliseconds(0)) {}
    std::vector<std::string> Stages;

protected:
    void Changed() override {
        // A text is recorded only when it differs from the last one kept, so repeated updates
        // within one stage leave a single entry. Updates after Finished() are ignored, so the
        // final text is never recorded.
        if (!Finished() && (Stages.empty() || Stages.back() != Text())) Stages.push_back(Text());
    }
};

// The fixture's map "Кадастр" with its layer "Участки" and three painters on
// its style "Граница", a painterless style, a layer "Дома" with a two-painter
// style, a vector map "Сети" whose layer has no style, and a raster map.
class MifExportTreeTest : public HostTest {
protected:
    // Order matters. The three painters go onto the fixture's style before "Пусто" is added, so
    // "Граница" stays the layer's first style. The raster map gets a layer, which shows that
    // raster maps are dropped even when they have content. "Трубы" gets no style.
    void SetUp() override {
        HostTest::SetUp();
        FHost = TMifHost::FromManager(FManager);
        const TM2GISDatabase db(FDatabase);
        const TM2Style border = db.GetStyle(FStyle);
        // A visible minimum of 1/2000 with no maximum captions as "2000-0".
        border.AddPainter(Painter("Контур", kptSimple, 1.0 / 2000));
        border.AddPainter(TextPainter("Номер", "{Участки.Номер}"));
        border.AddPainter(SymbolPainter("Знак", kspVertexIn));
        FEmpty = AddStyle(db, FLayer, "Пусто");
        FHouses = AddLayer(db, FMap, "Дома");
        FHouse = AddStyle(db, FHouses, "Дом");
        db.GetStyle(FHouse).AddPainter(Painter("Стена", kptSimple));
        // Both bounds are set, so the caption reads "500-10000".
        db.GetStyle(FHouse).AddPainter(Painter("Крыша", kptSimple, 1.0 / 500, 1.0 / 10000));
        FRaster = AddMap(db, "Снимок", kmtRaster);
        AddLayer(db, FRaster, "Растр");
        FNets = AddMap(db, "Сети", kmtVect);
        FPipes = AddLayer(db, FNets, "Трубы");
    }

    // The map is placed in the fixture's area and is also added to the fixture's project, not only
    // to the database.
    TM2ID AddMap(const TM2GISDatabase& db, const char* name, TM2MapType type) {
        TM2MapAttrs map{};
        map.AreaID = FArea;
        map.Name.Set(name);
        map.MapType = type;
        const TM2ID id = db.AddMap(map);
        TM2MapProject(FProject).AddMap(id);
        return id;
    }
    TM2ID AddLayer(const TM2GISDatabase& db, const TM2ID& map, const char* name) {
        TM2LayerAttrs layer{};
        layer.MapID = map;
        layer.Name.Set(name);
        return db.AddLayer(layer);
    }
    TM2ID AddStyle(const TM2GISDatabase& db, const TM2ID& layer, const char* name) {
        TM2StyleAttrs style{};
        style.Name.Set(name);
        style.Flags = ksfDefineGeometry;
        return db.AddStyle(layer, style);
    }

    // The progress is thrown away, for tests that do not check the stages.
    TMifExportTree Read() {
        TStageProgress progress;
        return TMifExportTree::Read(FHost, progress);
    }
    // Gives the key of a painter: the style ID text, a dot, then the zero-based index. The second
    // painter of a style is "<style>.1".
    static std::string PainterKey(const TM2ID& style, int index) {
        return style.Get() + "." + std::to_string(index);
    }
    static std::string Line(int level, const std::string& key, const std::string& caption) {
        return std::to_string(level) + " " + key + " " + caption;
    }
    // A depth-first pre-order walk, which puts lines in the order the expected lists are written.
    static void Flatten(const std::vector<TMifTreeNode>& nodes, std::vector<std::string>& lines) {
        for (const TMifTreeNode& node : nodes) {
            lines.push_back(Line(node.Level, node.Key, node.Caption));
            Flatten(node.Children, lines);
        }
    }
    // TickedItems is already flat, so this only formats each item the way Flatten does.
    static std::vector<std::string> Lines(const std::vector<TMifTreeItem>& items) {
        std::vector<std::string> lines;
        for (const TMifTreeItem& item : items)
            lines.push_back(Line(item.Level, item.Key, item.Caption));
        return lines;
    }

    TMifHost FHost;
    // Set in SetUp. FMap, FLayer, FStyle, FArea, FProject and FDatabase come from HostTest.
    TM2ID FEmpty{}, FHouses{}, FHouse{}, FRaster{}, FNets{}, FPipes{};
};

using enum TMifTick;

TEST_F(MifExportTreeTest, ReadsVectorMapsLayersStylesAndPaintersWithTheirCaptionsAndKeys) {
    TStageProgress progress;
    const TMifExportTree tree = TMifExportTree::Read(FHost, progress);
    std::vector<std::string> lines;
    Flatten(tree.Maps(), lines);
    // The raster map and its layer are absent. "Пусто" and "Трубы" have no children. Keys come
    // from the host IDs, and painter keys from PainterKey.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         Line(0, FMap.Get(), "Кадастр"),
                         Line(1, FLayer.Get(), "Участки"),
                         Line(2, FStyle.Get(), "Граница"),
                         Line(3, PainterKey(FStyle, 0), "Контур(Стандартный 2000-0)"),
                         Line(3, PainterKey(FStyle, 1), "Номер(Текстовый:{Участки.Номер})"),
                         Line(3, PainterKey(FStyle, 2), "Знак(Символьный:на входе в вершины)"),
                         Line(2, FEmpty.Get(), "Пусто"),
                         Line(1, FHouses.Get(), "Дома"),
                         Line(2, FHouse.Get(), "Дом"),
                         Line(3, PainterKey(FHouse, 0), "Стена(Стандартный)"),
                         Line(3, PainterKey(FHouse, 1), "Крыша(Стандартный 500-10000)"),
                         Line(0, FNets.Get(), "Сети"),
                         Line(1, FPipes.Get(), "Трубы"),
                     }));
    // One stage per vector map, and none for the raster map. "\r\n" separates the heading from the
    // map line.
    EXPECT_EQ(progress.Stages,
              (std::vector<std::string>{"Загрузка\r\nКарта: Кадастр", "Загрузка\r\nКарта: Сети"}));
    EXPECT_EQ(tree.State(FMap.Get()), mtUnticked);
    // The raster map is not in the tree, so its key finds nothing.
    EXPECT_EQ(tree.Find(FRaster.Get()), nullptr);
}

// Bounds are shown as reciprocals: 0.004 gives 250 and 0.0001 gives 10000. When only one bound is
// set, the other shows as 0. An empty name leaves the caption starting at "(".
TEST(MifPainterCaption, ShowsTheTypeAndTheScaleRangeWhenEitherBoundIsSet) {
    struct TCase {
        TM2PainterAttrs Painter;
        const char* Caption;
    };
    const TCase cases[] = {
        {Painter("Линия", kptSimple), "Линия(Стандартный)"},
        {Painter("Линия", kptSimple, 0, 1.0 / 25000), "Линия(Стандартный 0-25000)"},
        {Painter("Линия", kptSimple, 1.0 / 3, 0), "Линия(Стандартный 3-0)"},
        {Painter("", kptSimple, 0.004, 0.0001), "(Стандартный 250-10000)"},
        {TextPainter("Подпись", "{T.F} м"), "Подпись(Текстовый:{T.F} м)"},
        {SymbolPainter("Знак", kspSingle), "Знак(Символьный:в вершинах)"},
        {SymbolPainter("Знак", 9), "Знак(Символьный:)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MifPainterCaption(c.Painter), c.Caption);
}

// Methods 0 to kspArrow give nine names, in this order. Any value outside that range, below or
// above, gives an empty string.
TEST(MifPainterCaption, NamesTheNinePaintMethodsInTheHostsOrder) {
    const std::vector<std::string> expected = {"в вершинах",
                                               "тиражировать вдоль линии",
                                               "тиражировать внутри",
                                               "на входе в вершины",
                                               "на выходе из вершин",
                                               "на выходе из первой вершины",
                                               "на входе в последнюю вершину",
                                               "вписать в прямоугольник",
                                               "вдоль линии с пропорциями"};
    std::vector<std::string> captions;
    for (std::int32_t method = 0; method <= kspArrow; ++method)
        captions.push_back(MifPaintMethodCaption(method));
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(MifPaintMethodCaption(-1), "");
    EXPECT_EQ(MifPaintMethodCaption(kspArrow + 1), "");
}

// The steps build on each other. Ticking painter 1 makes its style, layer and map partly ticked.
// Ticking the whole style leaves the layer partly ticked, because "Пусто" is not ticked. Ticking
// "Пусто" completes the layer. Ticking "Дома" completes the map. Unticking painter 0 drops every
// ancestor back to partly ticked. Unticking the map clears the whole subtree.
TEST_F(MifExportTreeTest, TickingReachesTheSubtreeAndParentsSummariseTheirChildren) {
    TMifExportTree tree = Read();
    struct TStep {
        std::string Key;
        bool Ticked;
        TMifTick Painter1, Style, Layer, Map;
    };
    const TStep steps[] = {
        {PainterKey(FStyle, 1), true, mtTicked, mtPartly, mtPartly, mtPartly},
        {FStyle.Get(), true, mtTicked, mtTicked, mtPartly, mtPartly},
        {FEmpty.Get(), true, mtTicked, mtTicked, mtTicked, mtPartly},
        {FHouses.Get(), true, mtTicked, mtTicked, mtTicked, mtTicked},
        {PainterKey(FStyle, 0), false, mtTicked, mtPartly, mtPartly, mtPartly},
        {FMap.Get(), false, mtUnticked, mtUnticked, mtUnticked, mtUnticked},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Key);
        // Tick returns true for a known key. An unknown key gives false, as checked after the
        // loop.
        ASSERT_TRUE(tree.Tick(s.Key, s.Ticked));
        EXPECT_EQ(tree.State(PainterKey(FStyle, 1)), s.Painter1);
        EXPECT_EQ(tree.State(FStyle.Get()), s.Style);
        EXPECT_EQ(tree.State(FLayer.Get()), s.Layer);
        EXPECT_EQ(tree.State(FMap.Get()), s.Map);
        EXPECT_EQ(tree.State(FNets.Get()), mtUnticked) << "another map";
    }
    EXPECT_FALSE(tree.Tick("nothing", true));
    // TickAll reaches every node, including a styleless layer and the painters of another layer.
    tree.TickAll(true);
    EXPECT_EQ(tree.State(FPipes.Get()), mtTicked) << "a layer without styles is a leaf";
    EXPECT_EQ(tree.State(PainterKey(FHouse, 1)), mtTicked);
}

TEST_F(MifExportTreeTest, ChoicesGiveWholeLayersWithoutAFilterAndPartLayersWithPainterFlags) {
    TMifExportTree tree = Read();
    // The layer is wholly ticked, so its choice carries no style filter and means the whole layer.
    tree.Tick(FLayer.Get(), true);
    std::vector<TMifLayerChoice> choices = tree.Choices();
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].Layer, FLayer);
    EXPECT_FALSE(choices[0].Styles.has_value());

    using TFilter = std::map<std::string, std::vector<bool>>;
    // With the layer now partly ticked, the filter maps each style to one flag per painter. A
    // ticked painterless style maps to an empty list, and an unticked style is left out. "Трубы"
    // has no styles, so ticking it yields a whole-layer choice.
    tree.Tick(PainterKey(FStyle, 1), false);
    tree.Tick(PainterKey(FHouse, 1), true);
    tree.Tick(FPipes.Get(), true);
    choices = tree.Choices();
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].Layer, FLayer);
    EXPECT_EQ(choices[0].Styles,
              (TFilter{{FStyle.Get(), {true, false, true}}, {FEmpty.Get(), {}}}));
    EXPECT_EQ(choices[1].Layer, FHouses);
    EXPECT_EQ(choices[1].Styles, (TFilter{{FHouse.Get(), {false, true}}}));
    EXPECT_EQ(choices[2].Layer, FPipes);
    EXPECT_FALSE(choices[2].Styles.has_value());

    // Unticking every remaining node of "Участки" drops that layer, so the first choice becomes
    // "Дома".
    tree.Tick(FEmpty.Get(), false);
    tree.Tick(PainterKey(FStyle, 0), false);
    tree.Tick(PainterKey(FStyle, 2), false);
    EXPECT_EQ(tree.Choices()[0].Layer, FHouses) << "a layer with nothing ticked is left out";
}

// TickedItems returns the highest wholly ticked nodes and descends only into partly ticked ones.
TEST_F(MifExportTreeTest, TickedItemsAreTheWhollyTickedNodesFromTheTopNotTheirChildren) {
    TMifExportTree tree = Read();
    EXPECT_TRUE(tree.TickedItems().empty());
    tree.Tick(FLayer.Get(), true);
    tree.Tick(PainterKey(FStyle, 1), false);
    tree.Tick(PainterKey(FHouse, 1), true);
    tree.Tick(FPipes.Get(), true);
    // "Граница" is partly ticked, so its ticked painters are listed instead of the style. "Пусто"
    // is wholly ticked. "Дома" and "Дом" are partial, so only the roof is listed. "Сети" is whole
    // because "Трубы" is its only layer.
    EXPECT_EQ(Lines(tree.TickedItems()),
              (std::vector<std::string>{
                  Line(3, PainterKey(FStyle, 0), "Контур(Стандартный 2000-0)"),
                  Line(3, PainterKey(FStyle, 2), "Знак(Символьный:на входе в вершины)"),
                  Line(2, FEmpty.Get(), "Пусто"),
                  Line(3, PainterKey(FHouse, 1), "Крыша(Стандартный 500-10000)"),
                  Line(0, FNets.Get(), "Сети"),
              }));
    // With everything ticked, only the two top nodes remain.
    tree.TickAll(true);
    EXPECT_EQ(Lines(tree.TickedItems()), (std::vector<std::string>{Line(0, FMap.Get(), "Кадастр"),
                                                                   Line(0, FNets.Get(), "Сети")}));
}

} // namespace
