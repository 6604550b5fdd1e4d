// The layer panel as a legend, in the desktop window on Qt's offscreen
// platform over a temporary database: counts, style samples, the order of
// layers changed by dragging, and a layer's properties.

#include "Host/App/LayerPanel.h"
#include "Host/App/tests/ScriptedMessages.h"
#include "Host/App/LayerProperties.h"
#include "Host/App/MainWindow.h"
#include "Host/App/MapRenderer.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using T = TStoredCommandType;



std::vector<std::uint8_t> Bytes(const TM2PainterAttrs& painter) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&painter);
    return {bytes, bytes + sizeof painter};
}

// Colours are 0x00BBGGRR.
constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00C000, kBlue = 0xFF0000;

TM2PainterAttrs Simple(TM2PenStyle pen, double penMillimetres, std::int32_t penColour,
                       TM2BrushStyle brush, std::int32_t backColour) {
    TM2PainterAttrs p{};
    p.PainterType = kptSimple;
    p.Simple().Pen = {pen, penMillimetres, 0, penColour};
    p.Simple().Brush = {brush, backColour, 0, 0};
    return p;
}

TM2PainterAttrs Text(std::int32_t colour) {
    TM2PainterAttrs p{};
    p.PainterType = kptText;
    p.Text().Text.Set("{Владельцы.NAME}");
    p.Text().Font.Color = colour;
    p.Text().Font.Size = 10;
    return p;
}

class LayerPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication("LayerPanelTests");
        FFolder = fs::path(::testing::TempDir()) /
                  ("LayerPanelTest-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FFolder);
        fs::create_directories(FFolder / "home");
        FPath = FFolder / "map.tgis";
        MakeDatabase();
        FWindow = std::make_unique<TMainWindow>(FMessages, FFolder / "home");
        FWindow->resize(900, 700);
        FWindow->show();
        ASSERT_TRUE(FWindow->OpenDatabase(FPath));
    }
    void TearDown() override {
        FWindow.reset();
        fs::remove_all(FFolder);
    }

    // Map "Карта": "Участки" (red squares, a table), "Дороги" (a blue line
    // across the first square), "Подписи" (green text), "Пусто" (no style);
    // map "План": "Здания".
    void MakeDatabase() {
        std::unique_ptr<TGisStore> store = TGisStore::Create(FPath);
        const TKey area = store->Areas().front();
        FMap = store->AddMap({area, "Карта", 3, 0, 0});
        FParcels = store->AddLayer({FMap, "Участки", 500, 10000});
        FRoads = store->AddLayer({FMap, "Дороги", 0, 0});
        FLabels = store->AddLayer({FMap, "Подписи", 0, 0});
        FEmpty = store->AddLayer({FMap, "Пусто", 0, 0});
        FPlan = store->AddMap({area, "План", 3, 0, 0});
        FBuildings = store->AddLayer({FPlan, "Здания", 0, 0});
        for (const TKey map : {FMap, FPlan})
            store->AddProjectMap(map);
        const TKey parcel =
            AddStyle(*store, FParcels, "Участок", Simple(kpsSolid, 0.2, 0, kbsSolid, kRed));
        const TKey road =
            AddStyle(*store, FRoads, "Дорога", Simple(kpsSolid, 1, kBlue, kbsClear, 0));
        AddStyle(*store, FParcels, "Граница", Simple(kpsDash, 0, 0, kbsClear, 0));
        AddStyle(*store, FLabels, "Подпись", Text(kGreen));
        AddStyle(*store, FBuildings, "Здание", Simple(kpsSolid, 0, 0, kbsCross, kRed));
        store->AddTable(FParcels, "Владельцы", true, "CREATE TABLE \"OWNERS\" (\"NAME\" CHAR(40))");
        store->BeginBatch();
        for (int i = 0; i < kParcels; ++i)
            store->AddObject(FParcels, Square(parcel, 100.0 * i, 0, 100));
        store->AddObject(FRoads, {{road, {{T::scMoveTo, -50, 50, 0}, {T::scLineTo, 150, 50, 0}}}});
        store->CommitBatch();
    }
    TKey AddStyle(TGisStore& store, TKey layer, const std::string& name,
                  const TM2PainterAttrs& painter) {
        const TKey style = store.AddStyle(layer, {name, 0, 0, 0, false, 0, false, 1, 0, 0});
        store.AddPainter(style, -1, Bytes(painter));
        return style;
    }
    static TStoredShapes Square(TKey style, double x, double y, double side) {
        return {{style,
                 {{T::scMoveTo, x, y, 0},
                  {T::scLineTo, x + side, y, 0},
                  {T::scLineTo, x + side, y + side, 0},
                  {T::scLineTo, x, y + side, 0},
                  {T::scCloseByLine, 0, 0, 0}}}};
    }

    TLayerPanel& Panel() { return *FWindow->Panel(); }
    TGisStore& Store() { return FWindow->Session()->Store(); }
    QTreeWidgetItem* Item(TKey layer) { return Panel().LayerItem(layer); }
    QStringList LayerTexts(TKey map) {
        QStringList texts;
        for (const TKey layer : Store().Layers(map))
            texts << Item(layer)->text(0);
        return texts;
    }
    // The panel's layers of the map from top to bottom, by name.
    QStringList PanelOrder(int map) {
        QStringList names;
        const QTreeWidgetItem* item = Panel().topLevelItem(map);
        for (int i = 0; i < item->childCount(); ++i)
            names << item->child(i)->text(0).section(" (", 0, 0);
        return names;
    }

    QModelIndex IndexOf(QTreeWidgetItem* item) {
        QTreeWidgetItem* parent = item->parent();
        return parent ? Panel().model()->index(parent->indexOfChild(item), 0, IndexOf(parent))
                      : Panel().model()->index(Panel().indexOfTopLevelItem(item), 0);
    }
    // A drag as the view hands it to its model: the data of the dragged item
    // (none when it cannot be dragged), dropped into `parent` (null: among
    // the maps) at `row`. False when nothing was dropped.
    bool Drop(QTreeWidgetItem* dragged, QTreeWidgetItem* parent, int row) {
        QAbstractItemModel* model = Panel().model();
        const std::unique_ptr<QMimeData> data(model->mimeData({IndexOf(dragged)}));
        return data && model->dropMimeData(data.get(), Qt::MoveAction, row, 0,
                                           parent ? IndexOf(parent) : QModelIndex());
    }
    // The colour the map is drawn in at a point of map "Карта".
    QColor DrawnAt(double x, double y) {
        const TMapViewState view({50, 50}, 1, 200, 200);
        const QImage image = TMapRenderer(*FWindow->Session()).Render(view, {FMap});
        const TPlanePoint at = view.ToDevice({x, y});
        return image.pixelColor(int(at.X), int(at.Y));
    }

    static constexpr int kParcels = 1234;
    TScriptedMessages FMessages;
    std::unique_ptr<TMainWindow> FWindow;
    fs::path FFolder, FPath;
    TKey FMap = 0, FPlan = 0, FParcels = 0, FRoads = 0, FLabels = 0, FEmpty = 0, FBuildings = 0;
};

TEST_F(LayerPanelTest, EachLayerShowsItsObjectCount) {
    EXPECT_EQ(LayerTexts(FMap),
              (QStringList{"Участки (1\u00A0234)", "Дороги (1)", "Подписи (0)", "Пусто (0)"}));
    Store().AddObject(FLabels, {});
    Panel().Refresh();
    EXPECT_EQ(Item(FLabels)->text(0), "Подписи (1)");
}

// Each style's sample is drawn by its painters: the fill of a filling style
// over all of the sample, a line-only style's pen across its middle, a text
// painter's "Aa" in its font's colour. A layer shows its first style's.
TEST_F(LayerPanelTest, StylesAreListedUnderTheirLayerWithSamplesInTheirColours) {
    const QSize size = TLayerPanel::kSampleSize;
    const QPoint middle(size.width() / 2, size.height() / 2), top(size.width() / 2, 2);
    const auto hasPixel = [](const QImage& image, auto test) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (test(image.pixelColor(x, y))) return true;
        return false;
    };
    struct TCase {
        TKey Layer;
        QStringList Styles;
        QColor AtMiddle, AtTop; // invalid: not checked
    } cases[] = {
        {FParcels, {"Участок", "Граница"}, Qt::red, Qt::red},
        {FRoads, {"Дорога"}, Qt::blue, Qt::white},
        {FLabels, {"Подпись"}, {}, {}},
        {FEmpty, {}, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(Store().Layer(c.Layer).Name);
        QTreeWidgetItem* layer = Item(c.Layer);
        QStringList styles;
        for (int i = 0; i < layer->childCount(); ++i) {
            styles << layer->child(i)->text(0);
            EXPECT_FALSE(layer->child(i)->icon(0).isNull());
        }
        EXPECT_EQ(styles, c.Styles);
        EXPECT_EQ(layer->icon(0).isNull(), c.Styles.isEmpty());
        if (c.Styles.isEmpty()) continue;
        const QImage sample = layer->child(0)->icon(0).pixmap(size).toImage();
        EXPECT_EQ(layer->icon(0).pixmap(size).toImage(), sample);
        if (c.AtMiddle.isValid()) {
            EXPECT_EQ(sample.pixelColor(middle), c.AtMiddle);
            EXPECT_EQ(sample.pixelColor(top), c.AtTop);
        }
    }
    const QImage text = Item(FLabels)->child(0)->icon(0).pixmap(size).toImage();
    EXPECT_TRUE(hasPixel(text, [](QColor c) { return c.green() > 100 && c.red() < 60; }));
    EXPECT_FALSE(hasPixel(text, [](QColor c) { return c.red() > c.green() + 40; }));
}

// A layer dragged within its map moves in the store, the map is drawn in
// the new order (the road under the parcels now), and the order is there
// when the database is opened again. Ticks and double clicks still work.
TEST_F(LayerPanelTest, ALayerDraggedWithinItsMapTakesItsNewPlaceInTheStore) {
    QSignalSpy reordered(&Panel(), &TLayerPanel::orderChanged);
    EXPECT_EQ(DrawnAt(50, 50), QColor(Qt::blue));
    EXPECT_TRUE(Drop(Item(FRoads), Panel().topLevelItem(0), 0)); // above the first
    EXPECT_EQ(reordered.size(), 1);
    EXPECT_EQ(Store().Layers(FMap), (std::vector<TKey>{FRoads, FParcels, FLabels, FEmpty}));
    EXPECT_EQ(PanelOrder(0), (QStringList{"Дороги", "Участки", "Подписи", "Пусто"}));
    EXPECT_EQ(DrawnAt(50, 50), QColor(Qt::red));

    EXPECT_TRUE(Drop(Item(FRoads), Panel().topLevelItem(0), 4)); // below the last
    EXPECT_TRUE(Drop(Item(FEmpty), Item(FParcels), 1));          // among a layer's styles
    EXPECT_EQ(reordered.size(), 3);
    FWindow->CloseDatabase();
    ASSERT_TRUE(FWindow->OpenDatabase(FPath));
    EXPECT_EQ(PanelOrder(0), (QStringList{"Участки", "Пусто", "Подписи", "Дороги"}));

    Item(FEmpty)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(FWindow->Session()->HiddenLayers.contains(FEmpty));
    emit Panel().itemDoubleClicked(Item(FLabels), 0);
    EXPECT_EQ(Store().Project().ActiveLayerKey, FLabels);
    EXPECT_TRUE(Item(FLabels)->font(0).bold());
}

// A layer dropped into another map or among the maps, and a map or a style
// dragged at all, move nothing.
TEST_F(LayerPanelTest, DropsOutsideTheLayersMapMoveNothing) {
    QSignalSpy reordered(&Panel(), &TLayerPanel::orderChanged);
    QTreeWidgetItem* map = Panel().topLevelItem(0);
    QTreeWidgetItem* plan = Panel().topLevelItem(1);
    struct TCase {
        const char* Name;
        QTreeWidgetItem* Dragged;
        QTreeWidgetItem* Parent;
        int Row;
    } cases[] = {
        {"a layer into another map", Item(FRoads), plan, 0},
        {"a layer beside another map's layer", Item(FRoads), Item(FBuildings), 0},
        {"a layer from another map", Item(FBuildings), map, 0},
        {"a layer among the maps", Item(FRoads), nullptr, 1},
        {"a layer to where it is", Item(FRoads), map, 2},
        {"a map", map, map, 3},
        {"a style", Item(FParcels)->child(1), map, 0},
    };
    for (const TCase& c : cases)
        EXPECT_FALSE(Drop(c.Dragged, c.Parent, c.Row)) << c.Name;
    EXPECT_EQ(reordered.size(), 0);
    EXPECT_EQ(Store().Layers(FMap), (std::vector<TKey>{FParcels, FRoads, FLabels, FEmpty}));
    EXPECT_EQ(Store().Layers(FPlan), std::vector<TKey>{FBuildings});
    EXPECT_EQ(PanelOrder(0), (QStringList{"Участки", "Дороги", "Подписи", "Пусто"}));
    EXPECT_EQ(PanelOrder(1), QStringList{"Здания"});
}

// "Свойства…" in a layer's menu shows what the store holds of the layer,
// without waiting; OK closes it.
TEST_F(LayerPanelTest, PropertiesShowTheLayerAndCloseWithOk) {
    FMessages.Choice = "Свойства…";
    emit Panel().menuRequested(FParcels, QPoint(0, 0));
    EXPECT_TRUE(FMessages.Menu.contains("Свойства…")) << FMessages.Menu.join(", ").toStdString();
    auto* dialog = FWindow->findChild<TLayerProperties*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    const auto text = [&](const char* name) { return dialog->findChild<QLabel*>(name)->text(); };
    EXPECT_EQ(text("Name"), "Участки");
    EXPECT_EQ(text("Map"), "Карта");
    EXPECT_EQ(text("Scales"), "от 1:500 до 1:10\u00A0000");
    EXPECT_EQ(text("Count"), "1\u00A0234");
    const auto items = [&](const char* name) {
        QStringList texts;
        const QListWidget* list = dialog->findChild<QListWidget*>(name);
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    };
    EXPECT_EQ(items("Styles"), (QStringList{"Участок", "Граница"}));
    EXPECT_EQ(items("Tables"), QStringList{"Владельцы"});
    EXPECT_EQ(dialog->findChild<QListWidget*>("Styles")
                  ->item(0)
                  ->icon()
                  .pixmap(32, 16)
                  .toImage()
                  .pixelColor(16, 8),
              QColor(Qt::red));

    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FWindow->findChild<TLayerProperties*>(), nullptr);
}

} // namespace
