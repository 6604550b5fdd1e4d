// The desktop window on Qt's offscreen platform, over a temporary database,
// with the host's real add-on loader and the test add-on libraries.

#include "Host/App/AddonMenus.h"
#include "Host/App/AttributeTable.h"
#include "Host/App/AttributeTableModel.h"
#include "Host/App/HostMessages.h"
#include "Host/App/LayerPanel.h"
#include "Host/App/MainWindow.h"
#include "Host/App/MapCanvas.h"
#include "Host/App/MapDrawer.h"
#include "Host/App/ObjectInfoPanel.h"
#include "Host/App/tests/ScriptedMessages.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "Host/Store/tests/PgTestServer.h"
#include "Sdk/TerrimInterfaces.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;




// Whether the map is drawn within 2 pixels left or right of a point: where
// an outline of one pixel lies.
bool DrawnNear(const QImage& image, QPoint at) {
    // Checks five columns, dx from -2 to 2, on the point's own row only. image.valid skips columns
    // that fall off the image, so a point near an edge checks fewer pixels instead of reading
    // outside. Any colour other than pure white counts as drawn, so a selection tint or a fill
    // counts as much as an outline.
    for (int dx = -2; dx <= 2; ++dx)
        if (image.valid(at + QPoint(dx, 0)) && image.pixelColor(at + QPoint(dx, 0)) != Qt::white)
            return true;
    return false;
}

class DesktopTest : public HostTest {
protected:
    void SetUp() override {
        TestApplication("HostDesktopTests");
        HostTest::SetUp();
        // Only the first square's ID is kept. Clicks at DeviceOf(150, 150) land inside it, while x
        // = 300 falls between the two squares.
        FSquare = AddObject(Square(100, 100, 100));
        AddObject(Square(400, 100, 100));
        FPath = FFolder / "map.tgis";
        FHome = FFolder / "home";
        // Set with overwrite on, before the add-ons are registered and the window is built, so
        // both run with this test's home folder. TearDown unsets it only after the window is gone.
        setenv("TERRIM_HOME", FHome.c_str(), 1);
        // A, B, then Trace: the menu and toolbar tests below expect the items of these libraries
        // in the same order.
        for (const char* library :
             {TERRIM_ADDON_DesktopAddonA, TERRIM_ADDON_DesktopAddonB, TERRIM_ADDON_Trace})
            RegisterAddonLibrary(library, "", true);
        // One listed add-on whose class is registered nowhere: it fails to load.
        TRegistry broken(HKEY_LOCAL_MACHINE, FHome);
        // The braced class ID matches none of the three libraries above.
        // AnAddonThatFailsToLoadIsReportedOnceAndListed expects it in the only box shown at start,
        // while the loader still counts 3 add-ons.
        broken.OpenKey("\\Software\\Corvale\\GIS\\AddOns\\{9D35A7C0-5B7E-4C21-9F0A-2B6C1E4D8A09}",
                       true);
        broken.WriteString("Active", "1");
        // The window opens the file alone.
        FDatabase.Reset();
        FProject.Reset();
        FObjects.Reset();
        FView.Reset();
        FGeometry.Reset();
        FErrors.Reset();
        FManager.Reset();
        FSession.reset();
        // The window reports through FMessages. The tests read its Boxes and Menu, and set Choice,
        // Text and SavePath before an action that asks.
        FWindow = std::make_unique<TMainWindow>(FMessages, FHome);
        // A fixed size gives every test the same canvas to place device points in; DeviceOf and
        // the pixel checks depend on it.
        FWindow->resize(900, 700);
        FWindow->show();
        // A fatal failure here ends SetUp, and the test body is then skipped, so no test runs
        // against a window without a database.
        ASSERT_TRUE(FWindow->OpenDatabase(FLocation));
        // Runs the pending events once, so the window's queued work after opening has run before
        // the test body acts on it.
        QApplication::processEvents();
    }
    void TearDown() override {
        // The window, and with it its database, goes first; the variable is unset and
        // HostTest::TearDown runs only after that.
        FWindow.reset();
        unsetenv("TERRIM_HOME");
        HostTest::TearDown();
    }

    // Dereferences the session unchecked, so it needs an open database. Tests that close one call
    // this only after reopening.
    TGisStore& Store() { return FWindow->Session()->Store(); }
    // A missing key reads as an empty string. The add-ons append entries with single spaces
    // between them, so two commands read as "7 9".
    std::string Preference(const std::string& key) {
        return Store().Preference(kprUser, key).value_or("");
    }
    // Compares MenuKey of each top-level text with the key. The first test finds "С&ервис" by the
    // key "Сервис". Returns the first match, or null when nothing matches.
    QMenu* TopMenu(const QString& key) {
        for (QAction* action : FWindow->menuBar()->actions())
            if (action->menu() && MenuKey(action->text()) == key) return action->menu();
        return nullptr;
    }
    // Exact text, ampersands included, unlike TopMenu; callers therefore pass "&Удалить выбранные
    // объекты". Returns null when no item matches.
    QAction* Item(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    // Goes through the view as shown now, so a point taken after a zoom or a move gives the new
    // position. int() cuts toward zero: 150.7 becomes 150.
    QPoint DeviceOf(double x, double y) {
        const TPlanePoint p = FWindow->Session()->View().Shown.ToDevice({x, y});
        return QPoint(int(p.X), int(p.Y));
    }
    TComPtr<IM2MapView> View() {
        // A fresh add-on manager is built on each call, and the map view is queried from it.
        return CreateAddOnManager(FWindow->Session()).Query<IM2MapView>();
    }

    TScriptedMessages FMessages;
    std::unique_ptr<TMainWindow> FWindow;
    fs::path FPath, FHome;
    TM2ID FSquare{};
};

// A's command 1 spells the service menu "С&ервис" and its command 2 spells it "&Сервис". One menu
// results, and the title shows the first spelling.
TEST_F(DesktopTest, MenusMergeByTextWithoutAmpersandsKeepingTheFirstSpelling) {
    QStringList top;
    for (QAction* action : FWindow->menuBar()->actions())
        top << action->text();
    EXPECT_EQ(top, (QStringList{"&Файл", "&Правка", "&Вид", "С&ервис", "&Импорт", "&Справка"}));
    QMenu* service = TopMenu("Сервис");
    ASSERT_NE(service, nullptr);
    QStringList items;
    for (QAction* action : service->actions())
        items << action->text();
    // Items follow registration: A's three, then B's, then Trace's. "Отчёты" is a submenu made
    // from the middle part of "&Сервис\Отчёты\Отчёт А".
    EXPECT_EQ(items, (QStringList{"Проверка А", "Отчёты", "Сбой", "Проверка Б", "Трассировка"}));
    QAction* reports = Item(service, "Отчёты");
    ASSERT_TRUE(reports && reports->menu());
    EXPECT_EQ(reports->menu()->actions().size(), 1);
    EXPECT_EQ(reports->menu()->actions()[0]->text(), "Отчёт А");
    ASSERT_NE(TopMenu("Импорт"), nullptr);
    EXPECT_NE(Item(TopMenu("Импорт"), "Из файла"), nullptr);
    // A toolbar-only command is in no menu.
    EXPECT_EQ(Item(service, "Только панель"), nullptr);
}

// A's 1 and B's 7 share the group "Проверки", B's 8 is alone in "Правка", and Trace comes after a
// second separator. Of the add-ons' commands only A's 1 is given a picture.
TEST_F(DesktopTest, ToolbarsGroupCommandsWithPicturesAndHints) {
    QToolBar* toolbar = FWindow->findChild<QToolBar*>("Сервис");
    ASSERT_NE(toolbar, nullptr);
    QStringList buttons;
    for (QAction* action : toolbar->actions())
        buttons << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(buttons,
              (QStringList{"Проверка А", "Проверка Б", "-", "Только панель", "-", "Трассировка"}));
    for (QAction* action : toolbar->actions()) {
        const bool pictured = action->text() == "Проверка А" || action->text() == "Трассировка";
        if (!action->isSeparator()) {
            EXPECT_EQ(action->icon().isNull(), !pictured) << action->text().toStdString();
            // The add-ons set Name and Hint from the same text, so the tooltip equals the button's
            // text.
            EXPECT_EQ(action->toolTip(), action->text());
        }
    }
}

// Each add-on appends numbers in the order its commands run. B ran 7 and then 9, giving "7 9"; A
// ran only 1.
TEST_F(DesktopTest, ChoosingAnItemCallsItsAddonWithItsNumber) {
    Item(TopMenu("Сервис"), "Проверка Б")->trigger();
    Item(TopMenu("Импорт"), "Из файла")->trigger();
    Item(TopMenu("Сервис"), "Проверка А")->trigger();
    EXPECT_EQ(Preference("DesktopAddonA.Executed"), "1");
    EXPECT_EQ(Preference("DesktopAddonB.Executed"), "7 9");
}

// After a command that added objects the window offers to show them, and a
// yes fits the view to them; a command that added nothing asks nothing.
TEST_F(DesktopTest, ObjectsACommandAddedAreOfferedToBeShown) {
    FMessages.Boxes.clear();
    Item(TopMenu("Сервис"), "Проверка Б")->trigger();
    // B's 7 only writes a preference and adds no object, so no question is asked.
    EXPECT_TRUE(FMessages.Boxes.empty());
    Item(TopMenu("Импорт"), "Из файла")->trigger();
    ASSERT_EQ(FMessages.Boxes.size(), 1u);
    EXPECT_EQ(FMessages.Boxes[0].Kind, TMessageKind::mkQuestion);
    EXPECT_EQ(FMessages.Boxes[0].Text.toStdString(),
              "Добавлено объектов: 1. Показать их на карте?");
    const TMapViewState& view = FWindow->Session()->View().Shown;
    // The import adds points at 5000..5100 on both axes, so its bounds centre on (5050, 5050).
    // After the view is fitted, that point lies within a pixel of the canvas middle.
    const TPlanePoint centre = view.ToDevice({5050, 5050});
    EXPECT_NEAR(centre.X, view.Width() / 2.0, 1);
    EXPECT_NEAR(centre.Y, view.Height() / 2.0, 1);
}

TEST_F(DesktopTest, AFailingCommandShowsTheHostErrorAndTheWindowGoesOn) {
    const std::size_t before = FMessages.Boxes.size();
    // A's command 3 throws before Append, so it is never recorded as executed.
    Item(TopMenu("Сервис"), "Сбой")->trigger();
    ASSERT_EQ(FMessages.Boxes.size(), before + 1);
    const TBox& box = FMessages.Boxes.back();
    EXPECT_EQ(box.Kind, TMessageKind::mkError);
    EXPECT_TRUE(box.Text.contains("Команда А не выполнена")) << box.Text.toStdString();
    // The box names the add-on by the description its constructor builds from "Тестовое расширение
    // " and its name.
    EXPECT_TRUE(box.Text.contains("Тестовое расширение DesktopAddonA")) << box.Text.toStdString();
    // The next command runs normally, and it shows no further box.
    Item(TopMenu("Сервис"), "Проверка А")->trigger();
    EXPECT_EQ(Preference("DesktopAddonA.Executed"), "1");
    EXPECT_EQ(FMessages.Boxes.size(), before + 1);
}

TEST_F(DesktopTest, AnAddonThatFailsToLoadIsReportedOnceAndListed) {
    // Only the broken add-on's warning has been shown since SetUp, so exactly one box is expected.
    ASSERT_EQ(FMessages.Boxes.size(), 1u);
    EXPECT_EQ(FMessages.Boxes[0].Kind, TMessageKind::mkWarning);
    EXPECT_TRUE(FMessages.Boxes[0].Text.contains("{9D35A7C0-5B7E-4C21-9F0A-2B6C1E4D8A09}"));
    EXPECT_EQ(FWindow->Loader()->Addons().size(), 3u);
    // The add-on list gives a second box, and it carries the reason the broken add-on failed.
    Item(TopMenu("Справка"), "&Расширения...")->trigger();
    ASSERT_EQ(FMessages.Boxes.size(), 2u);
    EXPECT_TRUE(FMessages.Boxes[1].Text.contains("класс не зарегистрирован"))
        << FMessages.Boxes[1].Text.toStdString();
}

// As after an import killed before its layer's index was built.
TEST_F(DesktopTest, AnIndexRebuiltOnOpenIsToldInABoxAndTheMapFindsItsObjects) {
    // The window lets go of the file before another store opens it.
    FWindow->CloseDatabase();
    {
        // Scoped, so this store is closed again before the window reopens the file. It empties the
        // layer's bounds table and marks the layer's index as pending in terrim_meta.
        const std::unique_ptr<TGisStore> store = TGisStore::Open(FPath);
        const TKey layer = KeyOf(TIdKind::ikLayer, FLayer);
        store->Database().Execute("DELETE FROM " + BoundsTable(layer));
        store->Database().Execute(
            "INSERT INTO terrim_meta VALUES ('index_pending:" + std::to_string(layer) + "', 1)");
    }
    FMessages.Boxes.clear();
    ASSERT_TRUE(FWindow->OpenDatabase(FPath));
    ASSERT_FALSE(FMessages.Boxes.empty());
    EXPECT_EQ(FMessages.Boxes[0].Kind, TMessageKind::mkWarning);
    EXPECT_TRUE(FMessages.Boxes[0].Text.contains("индекс слоя"))
        << FMessages.Boxes[0].Text.toStdString();
    // After the rebuild, a search over 0..1000 finds both squares again.
    EXPECT_EQ(Store().FindObjects(0, {0, 0, 1000, 1000}, false).size(), 2u);
}

// A file that does not open leaves the open database as it was, and the box
// says in Russian what the file is not.
TEST_F(DesktopTest, AFileThatIsNotADatabaseLeavesTheOpenOneOpen) {
    const fs::path text = FFolder / "points.txt";
    std::ofstream(text) << "1;2;3\n";
    const struct {
        fs::path Path;
        const char* Says;
    } cases[] = {{text, "Файл «points.txt» — не база ГИС этой программы."},
                 {FFolder / "absent.tgis", "Файл «absent.tgis» не найден."}};
    for (const auto& c : cases) {
        FMessages.Boxes.clear();
        // Each failed open must keep the session, its path and the canvas as they were before it.
        EXPECT_FALSE(FWindow->OpenDatabase(c.Path));
        ASSERT_EQ(FMessages.Boxes.size(), 1u);
        EXPECT_EQ(FMessages.Boxes[0].Kind, TMessageKind::mkError);
        EXPECT_EQ(FMessages.Boxes[0].Text.toStdString(), c.Says);
        ASSERT_NE(FWindow->Session(), nullptr);
        EXPECT_EQ(FWindow->Session()->Store().Path(), FPath);
        EXPECT_NE(FWindow->Canvas(), nullptr);
    }
}

// Without a database the map's place says how to open or create one; the
// coordinates go when the cursor leaves the map.
TEST_F(DesktopTest, AnEmptyWindowHintsAndTheCoordinatesLeaveWithTheCursor) {
    QTest::mouseMove(FWindow->Canvas(), QPoint(50, 50));
    // value(0) gives null when the status bar has no label, hence the check that follows.
    const auto* coordinates = FWindow->statusBar()->findChildren<QLabel*>().value(0);
    ASSERT_NE(coordinates, nullptr);
    ASSERT_FALSE(coordinates->text().isEmpty());
    QEvent leave(QEvent::Leave);
    // Sent directly, since a mouse move inside the canvas produces no Leave event.
    QApplication::sendEvent(FWindow->Canvas(), &leave);
    EXPECT_TRUE(coordinates->text().isEmpty());
    FWindow->CloseDatabase();
    // With no database, the central widget is a hint label; reopening puts the canvas back there.
    const auto* hint = qobject_cast<QLabel*>(FWindow->centralWidget());
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().contains("Откройте базу ГИС")) << hint->text().toStdString();
    ASSERT_TRUE(FWindow->OpenDatabase(FPath));
    EXPECT_EQ(FWindow->centralWidget(), FWindow->Canvas());
}

TEST_F(DesktopTest, AClickSelectsTheObjectAndEscClearsItWithNotices) {
    TMapCanvas* canvas = FWindow->Canvas();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, DeviceOf(150, 150));
    const std::string id = FSquare.Get();
    ASSERT_EQ(FWindow->Session()->View().Selection.size(), 1u);
    // A's Notify appends "code:object ID". One click on the square gives "16:" followed by its ID.
    EXPECT_EQ(Preference("DesktopAddonA.Notices"), "16:" + id);
    TComPtr<IM2IDsList> selected;
    ASSERT_EQ(View()->i_GetSelectedObjectList(selected.Put()), S_OK);
    EXPECT_EQ(Items(selected.Get()), std::vector<TM2ID>{FSquare});
    QTest::keyClick(canvas, Qt::Key_Escape);
    // B's record now holds two entries for the square: 16 from the click and 32 from Esc.
    EXPECT_EQ(Preference("DesktopAddonB.Notices"), "16:" + id + " 32:" + id);
    EXPECT_TRUE(FWindow->Session()->View().Selection.empty());
    // Outside the area: 3 pixels from its edge is on it, 6 pixels is not.
    const QPoint edge = DeviceOf(100, 150);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, edge - QPoint(6, 0));
    EXPECT_TRUE(FWindow->Session()->View().Selection.empty());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, edge - QPoint(3, 0));
    EXPECT_EQ(FWindow->Session()->View().Selection.size(), 1u);
    // Shift with a click on the selected square takes it out, so the selection goes from one
    // object to none.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, DeviceOf(150, 150));
    EXPECT_TRUE(FWindow->Session()->View().Selection.empty());
}

TEST_F(DesktopTest, ARubberBandSelectsTheObjectsInsideIt) {
    TMapCanvas* canvas = FWindow->Canvas();
    // The band spans x 90..250 and y 90..210. It holds the first square, 100..200, whole, and none
    // of the second, 400..500.
    const QPoint from = DeviceOf(90, 210), to = DeviceOf(250, 90);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    // The move through the midpoint gives the canvas a drag between the press and the release.
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    EXPECT_EQ(FWindow->Session()->View().Selection.size(), 1u);
}

TEST_F(DesktopTest, WheelZoomKeepsThePointUnderTheCursorAndTheViewStateFollows) {
    TMapCanvas* canvas = FWindow->Canvas();
    const TMapViewState before = FWindow->Session()->View().Shown;
    const QPoint at(120, 90);
    canvas->ZoomAbout(2, at);
    const TMapViewState& after = FWindow->Session()->View().Shown;
    // A factor of 2 halves the map units per pixel. The map point under (120, 90) stays put to
    // within 1e-9.
    EXPECT_NEAR(after.UnitsPerPixel(), before.UnitsPerPixel() / 2, 1e-12);
    const TPlanePoint a = before.FromDevice({120, 90}), b = after.FromDevice({120, 90});
    EXPECT_NEAR(a.X, b.X, 1e-9);
    EXPECT_NEAR(a.Y, b.Y, 1e-9);
    double scale = 0;
    ASSERT_EQ(View()->i_GetScale(&scale), S_OK);
    // The add-on view reports as its scale the same denominator the host's view state computes.
    EXPECT_DOUBLE_EQ(scale, after.ScaleDenominator());
}

TEST_F(DesktopTest, HidingALayerInThePanelHidesItsObjectsFromClicks) {
    QTreeWidgetItem* item = FWindow->Panel()->LayerItem(KeyOf(TIdKind::ikLayer, FLayer));
    ASSERT_NE(item, nullptr);
    // Unchecking the item puts the layer's key into HiddenLayers, and clicks then find no object
    // of that layer.
    item->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(FWindow->Session()->HiddenLayers.contains(KeyOf(TIdKind::ikLayer, FLayer)));
    EXPECT_FALSE(FWindow->Canvas()->ObjectAt(DeviceOf(150, 150)));
}

// "Показать слой" in a layer's context menu fits the view to that layer.
TEST_F(DesktopTest, ShowLayerFromThePanelFitsTheViewToIt) {
    // Both squares, (100..200) and (400..500), in view.
    const auto bothInView = [&] {
        const TMapViewState& view = FWindow->Session()->View().Shown;
        return std::ranges::all_of(std::vector<TPlanePoint>{{100, 100}, {500, 200}}, [&](auto p) {
            const TPlanePoint at = view.ToDevice(p);
            return at.X >= 0 && at.X <= view.Width() && at.Y >= 0 && at.Y <= view.Height();
        });
    };
    // A zoom by 50 about a corner leaves both squares out of sight before the layer is shown.
    FWindow->Canvas()->ZoomAbout(50, QPointF(10, 10));
    ASSERT_FALSE(bothInView());
    FMessages.Choice = "Показать слой";
    // FMessages answers the menu with Choice and keeps the offered items in Menu.
    emit FWindow->Panel()->menuRequested(KeyOf(TIdKind::ikLayer, FLayer), QPoint(0, 0));
    EXPECT_EQ(FMessages.Menu, (QStringList{"Показать слой", "Свойства…", "Таблица атрибутов"}));
    EXPECT_TRUE(bothInView());
}

// The view and the hidden layers a database was closed with come back when
// it is opened again.
TEST_F(DesktopTest, TheViewAndHiddenLayersComeBackOnReopen) {
    const TKey layer = KeyOf(TIdKind::ikLayer, FLayer);
    FWindow->Canvas()->ZoomAbout(7, QPointF(100, 80));
    FWindow->Panel()->LayerItem(layer)->setCheckState(0, Qt::Unchecked);
    const TMapViewState closed = FWindow->Session()->View().Shown;
    FWindow->CloseDatabase();
    ASSERT_TRUE(FWindow->OpenDatabase(FPath));
    const TMapViewState& opened = FWindow->Session()->View().Shown;
    // Compared exactly: the centre and units per pixel must come back with no rounding at all.
    EXPECT_EQ(opened.Centre().X, closed.Centre().X);
    EXPECT_EQ(opened.Centre().Y, closed.Centre().Y);
    EXPECT_EQ(opened.UnitsPerPixel(), closed.UnitsPerPixel());
    EXPECT_TRUE(FWindow->Session()->HiddenLayers.contains(layer));
    EXPECT_EQ(FWindow->Panel()->LayerItem(layer)->checkState(0), Qt::Unchecked);
}

// Edit ▸ delete asks, then takes the selected objects out of the store, all
// in one write; the others stay.
TEST_F(DesktopTest, DeletingTheSelectionAsksAndRemovesOnlyIt) {
    QTest::mouseClick(FWindow->Canvas(), Qt::LeftButton, {}, DeviceOf(150, 150));
    ASSERT_EQ(FWindow->Session()->View().Selection.size(), 1u);
    FMessages.Boxes.clear();
    Item(TopMenu("Правка"), "&Удалить выбранные объекты")->trigger();
    ASSERT_EQ(FMessages.Boxes.size(), 1u);
    // One confirmation box, carrying the count of selected objects. The square is then gone from
    // the store, the canvas and the panel's count.
    EXPECT_EQ(FMessages.Boxes[0].Text.toStdString(), "Удалить выбранные объекты (1)?");
    EXPECT_TRUE(FWindow->Session()->View().Selection.empty());
    EXPECT_EQ(Store().LayerObjects(KeyOf(TIdKind::ikLayer, FLayer)).size(), 1u);
    EXPECT_TRUE(FWindow->Panel()->LayerItem(KeyOf(TIdKind::ikLayer, FLayer))->text(0).endsWith("(1)"));
    EXPECT_FALSE(FWindow->Canvas()->ObjectAt(DeviceOf(150, 150)));
    EXPECT_TRUE(FWindow->Canvas()->ObjectAt(DeviceOf(450, 150)));
}

// File ▸ save the view as an image writes the map as shown into a PNG (the
// suffix added when the name has none).
TEST_F(DesktopTest, TheViewIsSavedAsAnImage) {
    // No suffix is given, so the file is expected as view.png, the size of the canvas.
    FMessages.SavePath = QString::fromStdString((FFolder / "view").string());
    Item(TopMenu("Файл"), "Сохранить вид как &изображение...")->trigger();
    const QImage saved(QString::fromStdString((FFolder / "view.png").string()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), FWindow->Canvas()->size());
    // The square's left side (x = 100) is drawn; between the squares is white.
    EXPECT_TRUE(DrawnNear(saved, DeviceOf(100, 150)));
    EXPECT_FALSE(DrawnNear(saved, DeviceOf(300, 150)));
}

// The arrow keys move the view, a typed scale shows the map at it, and
// the previous and next views come back in order.
TEST_F(DesktopTest, ArrowsTypedScaleAndPreviousAndNextViews) {
    TMapCanvas* canvas = FWindow->Canvas();
    const auto shown = [&] { return FWindow->Session()->View().Shown; };
    const TMapViewState first = shown();
    QTest::keyClick(canvas, Qt::Key_Right);
    const TMapViewState moved = shown();
    // Right moves the centre by a quarter of the view's width in map units. For a width of 800
    // pixels at 0.5 units per pixel, that is 100 units.
    EXPECT_NEAR(moved.Centre().X - first.Centre().X,
                first.Width() * first.UnitsPerPixel() / 4, 1e-9);
    EXPECT_EQ(moved.Centre().Y, first.Centre().Y);
    auto* scale = FWindow->statusBar()->findChild<QLineEdit*>();
    ASSERT_NE(scale, nullptr);
    scale->setText("1:2000");
    QTest::keyClick(scale, Qt::Key_Return);
    EXPECT_NEAR(shown().ScaleDenominator(), 2000, 1e-6);
    EXPECT_EQ(scale->text(), "1:2000");
    // History runs first, moved, 1:2000. The first back restores the moved scale, the second
    // restores the first centre, and a third back finds nothing. Forward then returns to the moved
    // view.
    ASSERT_TRUE(canvas->GoBack());
    EXPECT_EQ(shown().UnitsPerPixel(), moved.UnitsPerPixel());
    ASSERT_TRUE(canvas->GoBack());
    EXPECT_EQ(shown().Centre().X, first.Centre().X);
    EXPECT_FALSE(canvas->GoBack());
    ASSERT_TRUE(canvas->GoForward());
    EXPECT_EQ(shown().Centre().X, moved.Centre().X);
}

// ---- Tools --------------------------------------------------------------------------

// Chooses a tool of the view menu by its text.
void ChooseTool(QMenu* view, const QString& text) {
    // Triggers the first action whose text matches exactly, ampersand included. When none matches
    // it records a non-fatal failure, and the test goes on.
    for (QAction* action : view->actions())
        if (action->text() == text) return action->trigger();
    ADD_FAILURE() << "no tool " << text.toStdString();
}

TEST_F(DesktopTest, ThePanToolMovesTheMapWithTheLeftButton) {
    TMapCanvas* canvas = FWindow->Canvas();
    ChooseTool(TopMenu("Вид"), "&Сдвиг карты");
    const TMapViewState before = FWindow->Session()->View().Shown;
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(canvas, QPoint(160, 140));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(160, 140));
    const TMapViewState& after = FWindow->Session()->View().Shown;
    // A drag of (+60, +40) pixels moves the centre by −60 and +40 units per pixel: map X runs
    // against the drag, and Y follows it because device y grows downward. At 0.5 units per pixel
    // that is −30 and +20.
    EXPECT_DOUBLE_EQ(after.Centre().X, before.Centre().X - 60 * before.UnitsPerPixel());
    EXPECT_DOUBLE_EQ(after.Centre().Y, before.Centre().Y + 40 * before.UnitsPerPixel());
    EXPECT_TRUE(FWindow->Session()->View().Selection.empty());
}

// The identify tool selects the object clicked and shows it in the object panel.
TEST_F(DesktopTest, TheIdentifyToolReportsTheObjectClicked) {
    TMapCanvas* canvas = FWindow->Canvas();
    ChooseTool(TopMenu("Вид"), "&Сведения об объекте");
    QSignalSpy identified(canvas, &TMapCanvas::objectIdentified);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, DeviceOf(150, 150));
    // The second click, at x = 300, falls between the squares; it is reported with key 0.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, DeviceOf(300, 150));
    ASSERT_EQ(identified.size(), 2);
    EXPECT_EQ(identified[0][0].value<TKey>(), KeyOf(TIdKind::ikObject, FSquare));
    EXPECT_EQ(identified[1][0].value<TKey>(), 0);
    EXPECT_TRUE(FWindow->InfoPanel()->isVisible());
}

// Measures are planar, in map units: clicks add points (here a right
// triangle of 300 by 200 pixels), a double click ends, Esc clears.
TEST_F(DesktopTest, TheMeasureToolsGiveLengthAndArea) {
    TMapCanvas* canvas = FWindow->Canvas();
    const double units = FWindow->Session()->View().Shown.UnitsPerPixel();
    const QLocale russian(QLocale::Russian);
    const auto number = [&](double value) { return russian.toString(value, 'f', 2); };
    struct TCase {
        QString Tool;
        QString Expected;
    } cases[] = {
        {"Измерить &расстояние", QString("Длина %1 м").arg(number(500 * units))},
        {"Измерить п&лощадь",
         QString("Площадь %1 м², периметр %2 м")
             .arg(number(30000 * units * units), number((500 + std::hypot(300, 200)) * units))},
    };
    for (const TCase& c : cases) {
        ChooseTool(TopMenu("Вид"), c.Tool);
        QSignalSpy measured(canvas, &TMapCanvas::measured);
        for (const QPoint at : {QPoint(100, 100), QPoint(400, 100), QPoint(400, 300)})
            QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
        // The closing double click adds no length of its own: the expected values hold only the
        // three clicked points.
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(400, 300));
        ASSERT_FALSE(measured.isEmpty());
        EXPECT_EQ(measured.back()[0].toString(), c.Expected) << c.Tool.toStdString();
        EXPECT_EQ(FWindow->statusBar()->currentMessage(), c.Expected);
        QTest::keyClick(canvas, Qt::Key_Escape);
        // Esc reports an empty text.
        EXPECT_EQ(measured.back()[0].toString(), QString());
    }
}

// The scale bar is a round length: 1, 2 or 5 times a power of ten.
TEST_F(DesktopTest, TheScaleBarIsARoundLength) {
    TMapCanvas* canvas = FWindow->Canvas();
    const struct {
        double UnitsPerPixel;
        int Pixels;
    } cases[] = {{1, 100}, {0.37, 54}, {30, 67}};
    for (const auto& c : cases) {
        canvas->ShowAt({300, 150}, c.UnitsPerPixel);
        const QImage image = canvas->grab().toImage();
        // Dark pixels, lightness under 60, are counted along the row kScaleBarMargin above the
        // bottom, with a tolerance of 2 pixels.
        const int row = canvas->height() - TMapCanvas::kScaleBarMargin;
        int black = 0;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, row).lightness() < 60) ++black;
        EXPECT_NEAR(black, c.Pixels, 2) << c.UnitsPerPixel;
    }
}

// ---- Drawing in the background ----------------------------------------------------

// The map is drawn whole while the window holds a write open: the drawing reads
// through a connection of its own.
TEST_F(DesktopTest, TheMapIsDrawnWhileTheWindowWrites) {
    TMapCanvas* canvas = FWindow->Canvas();
    // The batch keeps a write open for the whole drawing. RollbackBatch at the end drops the
    // preference written inside it.
    Store().BeginBatch();
    Store().SetPreference(kprUser, "Desktop.Test", "1");
    canvas->ZoomAbout(2, DeviceOf(100, 150));
    ASSERT_TRUE(canvas->WaitForDrawing());
    EXPECT_TRUE(DrawnNear(canvas->grab().toImage(), DeviceOf(100, 150)));
    Store().RollbackBatch();
}

// A move shows the last drawing moved at once, before the new one is drawn.
TEST_F(DesktopTest, AMoveShowsThePreviousDrawingMovedAtOnce) {
    TMapCanvas* canvas = FWindow->Canvas();
    ASSERT_TRUE(canvas->WaitForDrawing());
    QTest::keyClick(canvas, Qt::Key_Left);
    // No event has run since: the new drawing cannot have arrived.
    const QImage moved = canvas->grab().toImage();
    // With a timeout of 0 the wait fails, which shows that the grab above came before any new
    // drawing.
    EXPECT_FALSE(canvas->WaitForDrawing(0));
    // DeviceOf now uses the moved view, so the old drawing has been shifted to match it.
    EXPECT_TRUE(DrawnNear(moved, DeviceOf(100, 150)));
    EXPECT_FALSE(DrawnNear(moved, DeviceOf(300, 150)));
}

// Of two drawings asked one after the other, only the second is handed over.
TEST_F(DesktopTest, AStaleDrawingIsNeverHandedOver) {
    TMapDrawer drawer(FPath);
    std::vector<std::uint64_t> handed;
    std::optional<QSize> whole;
    QObject::connect(&drawer, &TMapDrawer::drawn,
                     [&](std::uint64_t number, const QImage& image, const TMapViewState&,
                         bool finished) {
                         handed.push_back(number);
                         if (finished) whole = image.size();
                     });
    // The first drawing is 600 by 400 at 1 unit per pixel; the second, started at once, is 300 by
    // 200 at 2. Start returns a number, and each handed image carries the number of its request.
    drawer.Start({TMapViewState({250, 150}, 1, 600, 400), {}});
    const std::uint64_t second = drawer.Start({TMapViewState({250, 150}, 2, 300, 200), {}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return whole.has_value(); }, 30000));
    // The finished image has the second request's size, and every image handed over carries its
    // number.
    EXPECT_EQ(*whole, QSize(300, 200));
    EXPECT_TRUE(std::all_of(handed.begin(), handed.end(),
                            [&](std::uint64_t n) { return n == second; }));
}

// A selected object whose layer is hidden stays selected but is not drawn.
TEST_F(DesktopTest, TheSelectionOfAHiddenLayerIsNotDrawn) {
    const QPoint inside = DeviceOf(150, 150);
    const auto shown = [&] {
        EXPECT_TRUE(FWindow->Canvas()->WaitForDrawing());
        return FWindow->Canvas()->grab().toImage().pixelColor(inside);
    };
    const QColor unselected = shown();
    QTest::mouseClick(FWindow->Canvas(), Qt::LeftButton, {}, inside);
    ASSERT_EQ(FWindow->Session()->View().Selection.size(), 1u);
    // Selecting changes the colour inside the square.
    ASSERT_NE(shown(), unselected);
    FWindow->Panel()->LayerItem(KeyOf(TIdKind::ikLayer, FLayer))->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(FWindow->Session()->View().Selection.size(), 1u);
    // After hiding, the inside matches the corner pixel at (2, 2), which the test takes as map
    // background.
    EXPECT_EQ(shown(), FWindow->Canvas()->grab().toImage().pixelColor(QPoint(2, 2)));
}

// ---- A database on a server ------------------------------------------------------------

// The same window over a database on the test server, with the add-ons loaded.
class DesktopServerTest : public DesktopTest {
protected:
    // FLocation becomes a fresh database on the shared test server, and the whole DesktopTest
    // setup then runs over it.
    std::string NewLocation() override { return TPgTestServer::Shared().NewDatabase(); }
};

// Opened by its connection text from the File menu, a password in it shown
// nowhere; a refresh draws an object that another session committed meanwhile,
// and the layer panel and the attribute table count it.
TEST_F(DesktopServerTest, ARefreshDrawsWhatAnotherSessionCommitted) {
    const std::string withPassword =
        "postgresql://terrim:secret@" + FLocation.substr(std::string("postgresql://terrim@").size());
    FMessages.Text = QString::fromStdString(withPassword);
    QAction* open = Item(TopMenu("Файл"), "Открыть базу на &сервере...");
    ASSERT_NE(open, nullptr);
    open->trigger();
    ASSERT_NE(FWindow->Session(), nullptr);
    EXPECT_EQ(FWindow->Session()->Store().Path().string(), withPassword);
    EXPECT_EQ(FWindow->windowTitle().toStdString(), "Terrim — " + ShownLocation(withPassword));
    EXPECT_FALSE(FWindow->windowTitle().contains("secret"));
    std::ifstream settings(FHome / "desktop.ini");
    // Reads the whole desktop.ini the window wrote into its home folder.
    const std::string recent((std::istreambuf_iterator<char>(settings)), {});
    EXPECT_EQ(recent.find("secret"), std::string::npos) << "the recent databases keep it";

    TMapCanvas* canvas = FWindow->Canvas();
    // The view as the canvas laid out in the window shows it.
    ASSERT_TRUE(canvas->WaitForDrawing());
    const QPoint left = DeviceOf(250, 150); // the new square's left side
    EXPECT_FALSE(DrawnNear(canvas->grab().toImage(), left));
    const TKey layer = KeyOf(TIdKind::ikLayer, FLayer);
    TAttributeTable* table = FWindow->OpenAttributeTable(layer);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Model()->rowCount(), 2);
    {
        // A second store, scoped so it is closed before the refresh. It adds a copy of the first
        // square moved 150 to the right, so x 250..350, whose left side is the point checked.
        const std::unique_ptr<TGisStore> other = TGisStore::Open(FLocation);
        TStoredShapes shapes = other->ObjectShapes(KeyOf(TIdKind::ikObject, FSquare));
        for (TStoredCommand& command : shapes.front().Commands)
            command.X += 150;
        other->AddObject(layer, shapes);
    }
    QAction* refresh = Item(TopMenu("Вид"), "&Обновить");
    ASSERT_NE(refresh, nullptr);
    refresh->trigger();
    ASSERT_TRUE(canvas->WaitForDrawing());
    EXPECT_TRUE(DrawnNear(canvas->grab().toImage(), left));
    EXPECT_TRUE(DrawnNear(canvas->grab().toImage(), DeviceOf(100, 150)));
    // Two squares from the fixture plus the copy give 3, in both the panel and the table.
    EXPECT_EQ(FWindow->Panel()->LayerItem(layer)->text(0), "Участки (3)");
    EXPECT_EQ(table->Model()->rowCount(), 3);
}

// ---- Editors --------------------------------------------------------------------------

// An editor that records what the view gives it and paints a red square of
// map units (300..360, 300..360) through the automation model's surface.
class TTestEditor final : public TComObject<IM2Editor> {
public:
    TTestEditor(TComPtr<IM2AddOnManager> manager, int& destroyed)
        : FManager(std::move(manager)), FDestroyed(destroyed) {}
    // Counts destructions in the fixture's integer, so the tests can see exactly when the view's
    // last reference went.
    ~TTestEditor() override { ++FDestroyed; }

    HRESULT i_GetEditorOptions(std::int32_t* options) override {
        *options = keoMouse | keoKeyboard;
        return S_OK;
    }
    HRESULT i_HideDragging() override { return S_OK; }
    HRESULT i_ShowDragging(TPoint) override { return S_OK; }
    // Converts the device point to map units through the view, then calls i_StopHandler and
    // returns its result. The first editor test shows that this keeps the view from selecting.
    HRESULT i_MouseDown(TM2MouseButton button, TM2ShiftState, TPoint mouse) override {
        Buttons.push_back(button);
        FManager.Query<IM2MapView>()->i_PointFromDevice(mouse, &Clicked);
        return FManager.Query<IM2MapView>()->i_StopHandler();
    }
    HRESULT i_MouseMove(TM2ShiftState, TPoint) override { return S_OK; }
    HRESULT i_MouseUp(TM2MouseButton, TM2ShiftState, TPoint) override { return S_OK; }
    HRESULT i_KeyDown(std::uint16_t key, TM2ShiftState) override {
        Keys.push_back(key);
        return S_OK;
    }
    HRESULT i_KeyUp(std::uint16_t, TM2ShiftState) override { return S_OK; }
    HRESULT i_Timer() override { return S_OK; }
    HRESULT i_Notification(std::int32_t what) override {
        Notices.push_back(what);
        return S_OK;
    }
    HRESULT i_GetContextMacroList(IM2ContextMacroAttrsList** list, TPoint) override;
    HRESULT i_ExecuteMacro(std::int32_t command, std::int32_t) override {
        Executed.push_back(command);
        return S_OK;
    }
    HRESULT i_Cancel() override {
        ++Cancels;
        return S_OK;
    }
    HRESULT i_Paint() override;

    std::vector<TM2MouseButton> Buttons;
    std::vector<std::uint16_t> Keys;
    std::vector<std::int32_t> Notices;
    std::vector<std::int32_t> Executed;
    int Cancels = 0;
    TM2Point Clicked{};

private:
    TComPtr<IM2AddOnManager> FManager;
    int& FDestroyed;
};

// i_Add ignores the index and appends. i_GetItem uses at(), so an index out of range, a negative
// one included, throws std::out_of_range.
class TContextList final : public TComObject<IM2ContextMacroAttrsList> {
public:
    HRESULT i_GetItem(std::int32_t index, TM2ContextMacroAttrs* item) override {
        *item = FItems.at(std::size_t(index));
        return S_OK;
    }
    HRESULT i_GetCount(std::int32_t* count) override {
        *count = std::int32_t(FItems.size());
        return S_OK;
    }
    HRESULT i_Clear() override {
        FItems.clear();
        return S_OK;
    }
    HRESULT i_Add(std::int32_t, const TM2ContextMacroAttrs& item) override {
        FItems.push_back(item);
        return S_OK;
    }

private:
    std::vector<TM2ContextMacroAttrs> FItems;
};

// Name and Path both take the text, and State passes through as given. The context-menu test
// expects the "-" entry and "Отменить*" for State 1.
TM2ContextMacroAttrs Entry(std::int32_t command, const char* text, std::int32_t state) {
    TM2ContextMacroAttrs entry{};
    entry.Command = command;
    entry.Name.Set(text);
    entry.Path.Set(text);
    entry.State = state;
    return entry;
}

HRESULT TTestEditor::i_GetContextMacroList(IM2ContextMacroAttrsList** list, TPoint) {
    TComPtr<TContextList> items = MakeComObject<TContextList>();
    items->i_Add(-1, Entry(5, "Замкнуть", 0));
    items->i_Add(-1, Entry(0, "-", 0));
    items->i_Add(-1, Entry(6, "Отменить", 1));
    *list = items.Detach();
    return S_OK;
}

HRESULT TTestEditor::i_Paint() {
    const TComPtr<ITerrimApplication> application = FManager.Query<ITerrimApplication>();
    TComPtr<ITerrimMainWindow> main;
    TComPtr<ITerrimMapWindow> map;
    TComPtr<ITerrimPaintSurface> surface;
    TComPtr<ITerrimContour> contour;
    TComPtr<ITerrimContourPart> part;
    // Goes from the application to the main window, the map window and its surface, then builds a
    // contour with one part. Any failed step returns E_FAIL before anything is painted.
    if (FAILED(application->Get_MainWindow(main.Put())) || FAILED(main->Get_MapWindow(map.Put())) ||
        FAILED(map->Get_Surface(surface.Put())) ||
        FAILED(application->CreateContour(contour.Put())) ||
        FAILED(contour->Insert(-1, part.Put())))
        return E_FAIL;
    for (const auto& [x, y] : {std::pair{300, 300}, {360, 300}, {360, 360}, {300, 360}})
        part->InsertVertex(-1, x, y, 0);
    // Closes the part, so the four vertices form a square of 300..360 on both axes.
    part->Set_Closed(-1);
    surface->SetPen(kpsSolid, 0.5, 0, 0x000000FF, kpmCopy);
    surface->SetBrush(kbsSolid, 0x000000FF, 0, 0);
    // Pen and brush both use 0x000000FF, which ItsPaintAppearsOnTopOfTheMap reads back as pure
    // red, QColor(255, 0, 0).
    return surface->PaintContour(contour.Get());
}

class DesktopEditorTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        TComPtr<TTestEditor> editor =
            MakeComObject<TTestEditor>(CreateAddOnManager(FWindow->Session()), FDestroyed);
        // A raw pointer only: the view owns the editor once the local TComPtr goes at the end of
        // SetUp.
        FEditor = editor.Get();
        ASSERT_EQ(View()->i_AddEditor(editor.Get()), S_OK);
        // From here the view's reference is the only one.
    }

    int FDestroyed = 0;
    TTestEditor* FEditor = nullptr;
};

TEST_F(DesktopEditorTest, TheEditorGetsClicksAtTheMapPointOfPointFromDevice) {
    const QPoint at(137, 211);
    // An odd point, so the check compares the conversion itself and not a round number.
    QTest::mouseClick(FWindow->Canvas(), Qt::LeftButton, {}, at);
    ASSERT_EQ(FEditor->Buttons, std::vector<TM2MouseButton>{kmbLeft});
    TM2Point expected{};
    ASSERT_EQ(View()->i_PointFromDevice({at.x(), at.y()}, &expected), S_OK);
    // Host records are packed: compare copies, not references to their fields.
    EXPECT_EQ(double(FEditor->Clicked.X), double(expected.X));
    EXPECT_EQ(double(FEditor->Clicked.Y), double(expected.Y));
    // The editor stopped the view's own handling: nothing was selected.
    QTest::mouseClick(FWindow->Canvas(), Qt::LeftButton, {}, DeviceOf(150, 150));
    EXPECT_TRUE(FWindow->Session()->View().Selection.empty());
    // The first notice the editor got was kenActivate.
    EXPECT_EQ(FEditor->Notices.front(), kenActivate);
}

TEST_F(DesktopEditorTest, ItsPaintAppearsOnTopOfTheMap) {
    ASSERT_TRUE(FWindow->Canvas()->WaitForDrawing());
    const QImage image = FWindow->Canvas()->grab().toImage();
    EXPECT_EQ(image.pixelColor(DeviceOf(330, 330)), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(DeviceOf(390, 330)), QColor(255, 255, 255));
}

TEST_F(DesktopEditorTest, ItsContextMenuRunsTheChosenCommand) {
    FMessages.Choice = "Замкнуть";
    QTest::mouseClick(FWindow->Canvas(), Qt::RightButton, {}, QPoint(50, 50));
    // The menu lists the editor's entries, "Отменить" with a star because of its State 1;
    // FMessages.Choice picks command 5.
    EXPECT_EQ(FMessages.Menu, (QStringList{"Замкнуть", "-", "Отменить*"}));
    EXPECT_EQ(FEditor->Executed, std::vector<std::int32_t>{5});
}

TEST_F(DesktopEditorTest, EscGoesToTheEditorAsAKeyAndACancel) {
    QTest::keyClick(FWindow->Canvas(), Qt::Key_Escape);
    QTest::keyClick(FWindow->Canvas(), Qt::Key_A);
    // Esc reaches the editor both as the key kvkEscape and as one i_Cancel; the letter A arrives
    // as a key only.
    EXPECT_EQ(FEditor->Keys, (std::vector<std::uint16_t>{kvkEscape, 'A'}));
    EXPECT_EQ(FEditor->Cancels, 1);
}

TEST_F(DesktopEditorTest, RemovingTheEditorDestroysItOnce) {
    // Removal drops the view's only reference, so the editor is destroyed at once, and closing the
    // database afterwards destroys nothing more.
    ASSERT_EQ(View()->i_RemoveEditor(FEditor), S_OK);
    EXPECT_EQ(FDestroyed, 1);
    FWindow->CloseDatabase();
    EXPECT_EQ(FDestroyed, 1);
}

TEST_F(DesktopEditorTest, ClosingTheDatabaseReleasesTheEditor) {
    // Closing the database alone releases the view's reference, so the editor is destroyed exactly
    // once.
    FWindow->CloseDatabase();
    EXPECT_EQ(FDestroyed, 1);
}

} // namespace
