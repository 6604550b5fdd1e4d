// The tracing pad and its editor in the desktop window, on Qt's offscreen
// platform, over a temporary database with two parcels: A, a rectangle with
// two extra vertices on its top side, and B, a half disc leaning on A's right
// side. Clicks and moves go to the map view through Qt Test.

#include "Addons/Trace/Ui/TracePadForm.h"
#include "AddonLib/Ui/DialogService.h"
#include "AddonLib/Ui/FloatEdit.h"
#include "AddonLib/Ui/GraphicComponents.h"
#include "AddonLib/Ui/MessageService.h"
#include "AddonLib/Ui/SelectInTreeView.h"
#include "AddonLib/Ui/tests/ModalDriver.h"
#include "Addons/Trace/Ui/SettingsForm.h"
#include "Host/App/HostMessages.h"
#include "Host/App/MainWindow.h"
#include "Host/App/MapCanvas.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "Host/Model/tests/MapObjectsForwarder.h"
#include "Platform/ComVariant.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using C = TM2ContourCommand;

// The host's boxes, recorded; a test that draws no error leaves none.
class TQuietHostMessages final : public THostMessages {
public:
    // Records the text and answers true, so no box appears; TearDown requires the list to be
    // empty.
    bool Show(QWidget*, TMessageKind, const QString&, const QString& text) override {
        Texts << text;
        return true;
    }
    // These answer as if the user cancelled: no file chosen and no menu item picked.
    QString AskOpenFile(QWidget*, const QString&, const QString&) override { return {}; }
    QString AskSaveFile(QWidget*, const QString&, const QString&) override { return {}; }
    QAction* PopUp(QMenu&, QPoint) override { return nullptr; }
    QStringList Texts;
};

// The host's map objects, refusing new objects while asked to, and counting
// the update brackets closed (the batch writer's transactions).
class TRefusingObjects final : public TMapObjectsForwarder {
public:
    using TMapObjectsForwarder::TMapObjectsForwarder;
    HRESULT i_AddObject(const TM2ID& layer, IM2ShapeList* shapes, TM2ID* id) override {
        // While Refuse is set, the raised error result is returned and nothing reaches the real
        // objects.
        if (Refuse) return RaiseM2Exception("объект отвергнут", "тест");
        return TMapObjectsForwarder::i_AddObject(layer, shapes, id);
    }
    HRESULT i_EndUpdate() override {
        // Counts each closed bracket before forwarding it, so a test can see how many batches a
        // command wrote.
        ++Brackets;
        return TMapObjectsForwarder::i_EndUpdate();
    }
    bool Refuse = false;
    int Brackets = 0;
};

// The tracing add-on writing through the refusing objects.
class TTestTraceAddOn final : public TTraceAddOn {
public:
    void Initialize(const TM2AddOnManager& manager) override {
        // The base call comes first because it fills FMapObjects. The add-on's map objects are
        // then replaced by the refusing wrapper, so every write the add-on makes passes through
        // Objects.
        TTraceAddOn::Initialize(manager);
        Objects = MakeComObject<TRefusingObjects>(TComPtr<IM2MapObjects>(&FMapObjects.Ole()));
        FMapObjects = TM2MapObjects(TComPtr<IM2MapObjects>(Objects.Get()));
    }
    TComPtr<TRefusingObjects> Objects;
};

QApplication& Application() {
    // argc and argv are static because QApplication keeps references to them for its whole life.
    // The application is created once per process and never deleted.
    static int argc = 1;
    static char name[] = "TraceUiTests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// A command as "M x y", "L x y", "A x y c" or "C".
std::string Text(const TContourCommand& c) {
    // An arc prints its convexity after the point; for example, B's arc gives "A 300 0 -1".
    const auto point = [&] {
        return " " + TraceRealText(c.Point.x) + " " + TraceRealText(c.Point.y);
    };
    switch (c.CommandType) {
    case ctMoveTo:
        return "M" + point();
    case ctLineTo:
        return "L" + point();
    case ctArcTo:
        return "A" + point() + " " + TraceRealText(c.Convexity);
    case ctCloseByLine:
        return "C";
    default:
        return "?";
    }
}

std::vector<std::string> Texts(const TContour& contour) {
    std::vector<std::string> texts;
    for (int i = 0; i < contour.GetCommandCount(); ++i)
        texts.push_back(Text(contour.GetCom(i)));
    return texts;
}

using TTexts = std::vector<std::string>;

class TracePadTest : public HostTest {
protected:
    // Before the fixture's members: the modal driver's timer needs the application.
    static void SetUpTestSuite() { Application(); }
    void SetUp() override {
        HostTest::SetUp();
        // A's top side runs from (0, 100) to (300, 100) but is split at x = 100 and x = 200, so it
        // forms three graph edges. B's straight side is A's right side, from (300, 0) to (300,
        // 100).
        FParcelA = AddObject(Shapes({C::MoveTo({0, 0}), C::LineTo({0, 100}), C::LineTo({100, 100}),
                                     C::LineTo({200, 100}), C::LineTo({300, 100}),
                                     C::LineTo({300, 0}), C::CloseByLine()},
                                    FStyle));
        // Clockwise from the top: the bulge lies right of the shared side.
        FParcelB = AddObject(Shapes(
            {C::MoveTo({300, 0}), C::LineTo({300, 100}), C::ArcTo({300, 0}, -1), C::CloseByLine()},
            FStyle));
        const fs::path home = FFolder / "home";
        // The window is given a temporary home inside the test folder, so profile writes never
        // touch the real user's settings.
        setenv("TERRIM_HOME", home.c_str(), 1);
        // The window opens the file alone.
        FDatabase.Reset();
        FProject.Reset();
        FObjects.Reset();
        FView.Reset();
        FGeometry.Reset();
        FErrors.Reset();
        FManager.Reset();
        FSession.reset();
        FWindow = std::make_unique<TMainWindow>(FHostMessages, home);
        FWindow->resize(900, 700);
        FWindow->show();
        ASSERT_TRUE(FWindow->OpenDatabase(FFolder / "map.tgis"));
        // Lets the window finish opening and drawing before the add-on connects to its session.
        QApplication::processEvents();
        FAddOn = std::make_unique<TTestTraceAddOn>();
        FAddOn->Initialize(TM2AddOnManager(CreateAddOnManager(FWindow->Session())));
        // Built by the same function the add-on's command uses, so the reuse path is tested as
        // well.
        FPad = &ShowTracePad(*FAddOn);
        // The desktop tells its loaded add-ons of the selection; this one
        // was not loaded by it.
        auto told = FWindow->Session()->SelectionListener;
        // The earlier listener is still called, so the desktop's own handling is kept.
        FWindow->Session()->SelectionListener = [this, told](int advise, TKey object) {
            if (told) told(advise, object);
            if (FPad) FPad->DoSetEnabled();
        };
    }
    void TearDown() override {
        // Teardown runs in this order: the add-on disconnects first, the window goes while the
        // add-on object still exists, and only then are the expectations checked.
        FPad = nullptr;
        if (FAddOn && FAddOn->Connected()) FAddOn->Uninitialize();
        FWindow.reset();
        FAddOn.reset();
        EXPECT_EQ(FMessages->Unplanned(), 0) << "a message box nobody planned for";
        EXPECT_EQ(FMessages->PlansLeft(), 0u) << "a planned message box never came";
        EXPECT_EQ(FModals.PlansLeft(), 0u) << "a planned window never came";
        EXPECT_TRUE(FHostMessages.Texts.isEmpty()) << FHostMessages.Texts.join("\n").toStdString();
        unsetenv("TERRIM_HOME");
        HostTest::TearDown();
    }

    TMapCanvas* Canvas() { return FWindow->Canvas(); }
    QPoint DeviceOf(double x, double y) {
        // Map coordinates are converted to device pixels and rounded to the nearest pixel, so a
        // click lands within half a pixel of the map point.
        const TPlanePoint p = FWindow->Session()->View().Shown.ToDevice({x, y});
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }
    void Click(double x, double y, Qt::KeyboardModifiers keys = {}) {
        // The move comes first, so the view learns the pointer position before the press, as with
        // a real mouse.
        QTest::mouseMove(Canvas(), DeviceOf(x, y));
        QTest::mouseClick(Canvas(), Qt::LeftButton, keys, DeviceOf(x, y));
    }
    // Selects the parcels by clicking inside them, then adds their zones.
    void AddZones(const char* width, std::vector<std::pair<double, double>> inside) {
        bool first = true;
        for (const auto& [x, y] : inside) {
            // The first click selects on its own, and each later one holds Shift to add to the
            // selection.
            Click(x, y, first ? Qt::KeyboardModifiers{} : Qt::ShiftModifier);
            first = false;
        }
        FPad->BufferZoneEdit->setText(QString::fromLatin1(width));
        ASSERT_TRUE(FPad->AddSelectedObjectsToBZListAction->isEnabled());
        FPad->AddSelectedObjectsToBZListAction->trigger();
    }
    void StartTracing() {
        // A zone width of 0 makes the zones the parcels' own boundaries. (50, 50) lies inside A
        // and (320, 50) inside B's half disc.
        AddZones("0", {{50, 50}, {320, 50}});
        ASSERT_TRUE(FPad->CheckBoxTraceOn->isEnabled());
        QTest::mouseClick(FPad->CheckBoxTraceOn, Qt::LeftButton);
        ASSERT_NE(FPad->Editor(), nullptr);
    }
    void ChooseStyle() {
        // The planned modal picks the tree item captioned "Граница" and confirms it; an item with
        // no such caption would leave the choice unchanged.
        FModals.Expect([](QWidget& window) {
            auto& form = dynamic_cast<TProjectTreeForm&>(window);
            for (QTreeWidgetItemIterator it(form.ProjectTree()); *it; ++it)
                if ((*it)->text(0) == "Граница") form.ProjectTree()->setCurrentItem(*it);
            form.OkButton()->click();
        });
        FPad->SelectNewObjectStyleAction->trigger();
    }
    TTexts Trace() { return Texts(FPad->Editor()->Trace().Commands()); }
    TComPtr<IM2MapObjects> Objects() {
        return CreateAddOnManager(FWindow->Session()).Query<IM2MapObjects>();
    }
    std::vector<TM2ID> LayerObjects() {
        TComPtr<IM2IDsEnum> e;
        // FLayer comes from the fixture. The order in which the enumerator returns IDs is what
        // objects[2] and back() rely on below.
        EXPECT_EQ(Objects()->i_GetObjectsEnum(FLayer, e.Put()), S_OK);
        std::vector<TM2ID> ids;
        for (TM2ID id{}; e->i_Next(&id) == S_OK;)
            ids.push_back(id);
        return ids;
    }
    // The commands and the style of an object's one shape.
    std::pair<TTexts, TM2ID> Shape(const TM2ID& object) {
        // Expects exactly one shape and converts its contour back into commands, so it can be
        // compared as text.
        const TM2ShapeList shapes = TM2MapObjects(Objects()).GetObjectShapeList(object);
        EXPECT_EQ(shapes.Count(), 1);
        TContour contour;
        ConvertFromIM2ContourToTContour(&shapes.Contours(0).Ole(), contour);
        return {Texts(contour), shapes.StyleIDs(0)};
    }
    std::string Profile(const std::string& key) {
        // An unset preference reads as an empty string.
        return FWindow->Session()->Store().Preference(kprUser, key).value_or("");
    }
    QImage Grab() {
        // Waits for the canvas to finish drawing, so the grabbed pixels show the current state.
        EXPECT_TRUE(Canvas()->WaitForDrawing());
        return Canvas()->grab().toImage();
    }

    TQuietHostMessages FHostMessages;
    TMessageScript FMessages;
    TDialogScript FDialogs;
    TModalDriver FModals;
    std::unique_ptr<TMainWindow> FWindow;
    std::unique_ptr<TTestTraceAddOn> FAddOn;
    TTracePadForm* FPad = nullptr;
    TM2ID FParcelA{}, FParcelB{};
};

TEST_F(TracePadTest, TheFirstPadHasNoStyleNoZonesAndAZoneWidthOfZero) {
    EXPECT_EQ(FPad->windowTitle(), "Трассировка");
    EXPECT_EQ(FPad->NewObjectStyleLabel->text(), "Не выбран стиль создаваемого объекта.");
    EXPECT_EQ(FPad->BufferZoneEdit->text(), "0");
    EXPECT_FALSE(FPad->CheckBoxTraceOn->isChecked());
    EXPECT_FALSE(FPad->CheckBoxTraceOn->isEnabled());
    EXPECT_TRUE(FPad->CheckBoxAlong->isChecked());
    EXPECT_FALSE(FPad->CheckBoxCloseBy->isChecked());
    for (QAction* action :
         {FPad->AddSelectedObjectsToBZListAction, FPad->RemoveObjectFromBZListAction,
          FPad->UndoTracePointAction, FPad->UndoAllTracePointsAction, FPad->CreateObjectAction})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    FMessages->Plan(TMsgResult::mrOk);
    // The action is forced on with nothing selected, to reach the error that AddZones throws for
    // an empty selection.
    FPad->AddSelectedObjectsToBZListAction->setEnabled(true);
    FPad->AddSelectedObjectsToBZListAction->trigger();
    ASSERT_EQ(FMessages->Shown().size(), 1u);
    EXPECT_EQ(FMessages->Shown()[0].Box.Text, "Необходимо выбрать объекты");
}

TEST_F(TracePadTest, ATraceAlongTheZonesIsStoredAsTheParcelOfTheChosenStyle) {
    StartTracing();
    EXPECT_EQ(FPad->ObjectList(), (std::vector<std::string>{FParcelA.Get(), FParcelB.Get()}));
    EXPECT_EQ(FPad->Graph().ptList.Count(), 6); // B's two points are A's
    EXPECT_EQ(FPad->Graph().cbList.Count(), 7); // the shared side once, and the arc
    // Switching tracing on cleared the two clicks' selection.
    EXPECT_TRUE(FWindow->Session()->View().Selection.empty());
    ASSERT_EQ(FWindow->Session()->View().Editors.size(), 1u);
    ChooseStyle();
    EXPECT_EQ(FPad->NewObjectStyleLabel->text(), "[Кадастр] Участки - Граница");
    FPad->CheckBoxCloseBy->setChecked(true);

    Click(0, 100);
    EXPECT_TRUE(FPad->CreateObjectAction->isEnabled());
    // The top side's three edges are shorter than the way round by the bottom.
    Click(300, 100);
    // The top side is 100 + 100 + 100 = 300 long, while the way by (0, 0) and (300, 0) is 100 +
    // 300 + 100 = 500.
    EXPECT_EQ(Trace(), (TTexts{"M 0 100", "L 100 100", "L 200 100", "L 300 100"}));
    Click(300, 0);
    Click(0, 0);
    // Creation must close exactly one update bracket, so the object is written in a single batch.
    const int brackets = FAddOn->Objects->Brackets;
    FPad->CreateObjectAction->trigger();

    EXPECT_EQ(FAddOn->Objects->Brackets, brackets + 1);
    EXPECT_EQ(FPad->Editor()->Trace().Count(), 0);
    EXPECT_FALSE(FPad->CreateObjectAction->isEnabled());
    const std::vector<TM2ID> objects = LayerObjects();
    // The two parcels plus the new object.
    ASSERT_EQ(objects.size(), 3u);
    const auto [commands, style] = Shape(objects[2]);
    EXPECT_EQ(commands,
              (TTexts{"M 0 100", "L 100 100", "L 200 100", "L 300 100", "L 300 0", "L 0 0", "C"}));
    EXPECT_EQ(style, FStyle);
}

TEST_F(TracePadTest, TheWayNeverRunsBackOverTheEdgeThatReachedThePoint) {
    StartTracing();
    ChooseStyle();
    Click(300, 0);
    // From (300, 0) to (300, 100), the straight side, 100 long, beats the half circle of radius
    // 50, about 157 long.
    Click(300, 100);
    // Back down: the straight side just used is left out, so the arc is taken.
    Click(300, 0);
    EXPECT_EQ(Trace(), (TTexts{"M 300 0", "L 300 100", "A 300 0 -1"}));
    const TTMGullyElem last = FPad->Editor()->Trace().Points()[2];
    ASSERT_GE(last.Edge, 0); // two edges join the points: the one taken is named
    EXPECT_EQ(FPad->Graph().cbList[last.Edge].ConnectType, gctArc);
    // The last point records the same edge both as the one taken and as the one that reached it.
    EXPECT_EQ(last.LastEdge, last.Edge);

    FPad->CreateObjectAction->trigger();
    const auto [commands, style] = Shape(LayerObjects().back());
    EXPECT_EQ(commands, (TTexts{"M 300 0", "L 300 100", "A 300 0 -1"}));
}

TEST_F(TracePadTest, UndoTakesBackTheLastPointWithItsWay) {
    StartTracing();
    Click(0, 100);
    Click(300, 100);
    // Undo removes the point together with the three edges that led to it.
    FPad->UndoTracePointAction->trigger();
    EXPECT_EQ(Trace(), TTexts{"M 0 100"});
    Click(300, 100);
    // The point is reached again by the same three edges, giving "M" plus three lines.
    EXPECT_EQ(Trace().size(), 4u);
    // A click on the last point takes it back too.
    Click(300, 100);
    EXPECT_EQ(Trace(), TTexts{"M 0 100"});
    FPad->UndoTracePointAction->trigger();
    // With the trace empty, there is nothing left to undo, so the command turns off.
    EXPECT_TRUE(Trace().empty());
    EXPECT_FALSE(FPad->UndoTracePointAction->isEnabled());
    Click(0, 0);
    Click(300, 0);
    FPad->UndoAllTracePointsAction->trigger();
    EXPECT_EQ(FPad->Editor()->Trace().Count(), 0);
    EXPECT_TRUE(Trace().empty());
}

TEST_F(TracePadTest, FreePointsAndTracingAcrossAreJoinedByLines) {
    StartTracing();
    Click(0, 100);
    // A free point has no graph edges, so it is joined to the traced points by straight lines.
    Click(150, 50); // far from every vertex: a point of its own
    Click(300, 100);
    // Near the free point: placed on it, and joined straight.
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, DeviceOf(150, 50) + QPoint(3, -2));
    const TTexts traced = Trace();
    ASSERT_EQ(traced.size(), 4u);
    EXPECT_EQ(traced[2], "L 300 100");
    // Coming back to the free point repeats the command that first reached it.
    EXPECT_EQ(traced[3], traced[1]);
    const TDPoint free = FPad->Editor()->Trace().Points()[1].Point;
    const double unitsPerPixel = FWindow->Session()->View().Shown.UnitsPerPixel();
    // The tolerance is one pixel in map units, since the click is rounded to a pixel.
    EXPECT_NEAR(free.x, 150, unitsPerPixel);
    EXPECT_NEAR(free.y, 50, unitsPerPixel);

    FPad->UndoAllTracePointsAction->trigger();
    // The click unchecks the box, and its toggled signal turns the editor's trace-along option
    // off.
    QTest::mouseClick(FPad->CheckBoxAlong, Qt::LeftButton);
    Click(0, 100);
    // Within 8 pixels of a vertex: placed on it, but joined straight.
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, DeviceOf(300, 100) + QPoint(4, 4));
    EXPECT_EQ(Trace(), (TTexts{"M 0 100", "L 300 100"}));
}

TEST_F(TracePadTest, ZonesOfAWidthAddTheirRoundedBoundary) {
    AddZones("10", {{50, 50}});
    EXPECT_EQ(FPad->ObjectList(), std::vector<std::string>{FParcelA.Get()});
    const TGConnectGraph& graph = FPad->Graph();
    // Starts with an inverted box, so the first point sets all four bounds.
    TDRect box{1e9, 1e9, -1e9, -1e9};
    int arcs = 0;
    for (int i = 0; i < graph.ptList.Count(); ++i) {
        box.x1 = std::min(box.x1, graph.ptList[i].x);
        box.y1 = std::min(box.y1, graph.ptList[i].y);
        box.x2 = std::max(box.x2, graph.ptList[i].x);
        box.y2 = std::max(box.y2, graph.ptList[i].y);
    }
    for (int i = 0; i < graph.cbList.Count(); ++i)
        arcs += graph.cbList[i].ConnectType == gctArc;
    // A 10 m zone grows A's 0..300 by 0..100 rectangle by 10 on each side.
    EXPECT_NEAR(box.x1, -10, 1e-6);
    EXPECT_NEAR(box.y1, -10, 1e-6);
    EXPECT_NEAR(box.x2, 310, 1e-6);
    EXPECT_NEAR(box.y2, 110, 1e-6);
    EXPECT_GE(arcs, 4); // the corners at least
    QTest::mouseClick(FPad->CheckBoxTraceOn, Qt::LeftButton);
    // Round the bottom-left corner: one arc of the zone.
    Click(-10, 0);
    Click(0, -10);
    EXPECT_EQ(Trace().size(), 2u);
    // Only the prefix is checked, because the arc's convexity is computed and its digits may vary.
    EXPECT_EQ(Trace()[1].substr(0, 8), "A 0 -10 ");

    FPad->RemoveObjectFromBZListAction->trigger();
    EXPECT_EQ(FPad->Graph().ptList.Count(), 0);
    EXPECT_TRUE(FPad->ObjectList().empty());
    // With no zones, the tracing box becomes disabled.
    EXPECT_FALSE(FPad->CheckBoxTraceOn->isEnabled());
}

TEST_F(TracePadTest, TheZoneTheTraceAndTheVerticesAreDrawnOverTheMap) {
    StartTracing();
    // Vertices big enough to see: 2 m squares.
    FWindow->Session()->Store().SetPreference(kprUser, "Trace.VertexTraceSizeForZoomScale", "1000");
    Click(0, 100);
    Click(300, 100);
    QTest::mouseMove(Canvas(), DeviceOf(200, 30));
    const QImage image = Grab();
    // Saved in the test's temporary folder, so a failing colour check can be inspected.
    image.save(QString::fromStdString(::testing::TempDir() + "TraceOverlay.png"));
    // These are the expected default drawing colours: red for the trace, green for the zone lines
    // and blue for the vertex squares.
    const QColor red(255, 0, 0), green(0, 128, 0), blue(0, 0, 255);
    EXPECT_EQ(image.pixelColor(DeviceOf(150, 100)), red);  // the trace
    EXPECT_EQ(image.pixelColor(DeviceOf(300, 50)), green); // the zones' shared side
    EXPECT_EQ(image.pixelColor(DeviceOf(150, 0)), green);
    // Red hatching inside the trace? It is open: nothing is filled.
    EXPECT_NE(image.pixelColor(DeviceOf(300, 0) + QPoint(0, -1)), red);
    const QPoint corner = DeviceOf(0, 0);
    bool vertexDrawn = false;
    // Searches a 9 by 9 pixel square around the corner for a blue vertex pixel.
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -4; dy <= 4; ++dy)
            vertexDrawn |= image.pixelColor(corner + QPoint(dx, dy)) == blue;
    EXPECT_TRUE(vertexDrawn);

    // Disabled, the editor draws nothing.
    QTest::mouseClick(FPad->CheckBoxTraceOn, Qt::LeftButton);
    const QImage off = Grab();
    EXPECT_NE(off.pixelColor(DeviceOf(150, 100)), red);
    EXPECT_NE(off.pixelColor(DeviceOf(300, 50)), green);
}

TEST_F(TracePadTest, SettingsAreSavedToTheProfileReadBackAndPainted) {
    StartTracing();
    FModals.Expect([](QWidget& window) {
        auto& form = dynamic_cast<TSettingsForm&>(window);
        EXPECT_EQ(form.windowTitle(), "Настройки");
        // Page 0 is selected at start because the constructor selects the first tree row.
        EXPECT_EQ(form.Pages->currentIndex(), 0);
        form.PageTree->setCurrentItem(form.PageTree->topLevelItem(2));
        EXPECT_EQ(form.Pages->currentIndex(), 2);
        EXPECT_EQ(TSettingsForm::ColorOf(*form.Trace.PenColor), 255);
        EXPECT_EQ(form.Trace.Transparency->currentText(), "Прозрачный");
        TSettingsForm::SetColor(*form.Trace.PenColor, 0xFF0000);
        form.Trace.PenWidth->setText("2.5");
        // This sets a solid brush, so that the filled closed trace below can be checked by its
        // colour.
        form.Trace.BrushStyle->SetBrushStyle(kbsSolid);
        TSettingsForm::SetColor(*form.Trace.BackColor, 0xFF0000);
        form.Trace.Transparency->setCurrentIndex(0);
        form.CloseButton->click();
    });
    FPad->SettingsAction->trigger();
    // 16711680 is 0xFF0000 in decimal. The zone's unchanged pen colour, 32768, is written too,
    // because Save writes every value.
    EXPECT_EQ(Profile("Trace.TracePenColor"), "16711680");
    EXPECT_EQ(Profile("Trace.TraceWidth"), "2.5");
    EXPECT_EQ(Profile("Trace.TraceBrushStyle"), "0");
    EXPECT_EQ(Profile("Trace.TraceTransparency"), "0");
    EXPECT_EQ(Profile("Trace.BufferZonePenColor"), "32768");

    FModals.Expect([](QWidget& window) {
        auto& form = dynamic_cast<TSettingsForm&>(window);
        EXPECT_EQ(TSettingsForm::ColorOf(*form.Trace.PenColor), 0xFF0000);
        EXPECT_DOUBLE_EQ(form.Trace.PenWidth->Value(), 2.5);
        EXPECT_EQ(form.Trace.BrushStyle->BrushStyle(), kbsSolid);
        EXPECT_EQ(form.Trace.Transparency->currentIndex(), 0);
        // Rejecting the dialog skips Save; this dialog only checks that the saved values were read
        // back.
        form.reject();
    });
    FPad->SettingsAction->trigger();

    // A closed trace filled in solid blue.
    FPad->CheckBoxCloseBy->setChecked(true);
    Click(0, 100);
    Click(300, 100);
    Click(300, 0);
    // 0xFF0000 as a 0x00BBGGRR value is pure blue, so the solid fill shows as QColor(0, 0, 255).
    EXPECT_EQ(Grab().pixelColor(DeviceOf(250, 80)), QColor(0, 0, 255));
}

TEST_F(TracePadTest, AFailedCreationLeavesTheTraceAsItWas) {
    StartTracing();
    FPad->CheckBoxCloseBy->setChecked(true);
    Click(0, 100);
    Click(300, 100);
    Click(300, 0);
    const TTexts traced = Trace();
    FMessages->Plan(TMsgResult::mrOk);
    FPad->CreateObjectAction->trigger();
    ASSERT_EQ(FMessages->Shown().size(), 1u);
    // With no style chosen, creation fails before writing anything.
    EXPECT_EQ(FMessages->Shown()[0].Box.Text, "Для создания объекта необходимо выбрать стиль");
    EXPECT_EQ(Trace(), traced);

    ChooseStyle();
    FAddOn->Objects->Refuse = true;
    FMessages->Plan(TMsgResult::mrOk);
    FPad->CreateObjectAction->trigger();
    ASSERT_EQ(FMessages->Shown().size(), 2u);
    EXPECT_NE(FMessages->Shown()[1].Box.Text.find("объект отвергнут"), std::string::npos);
    // The failed write leaves no closing command in the trace and adds no object to the layer.
    EXPECT_EQ(Trace(), traced); // no close left behind
    EXPECT_EQ(LayerObjects().size(), 2u);

    // Undo and a new click work on the trace as it was.
    FPad->UndoTracePointAction->trigger();
    // Undo removed (300, 0) along with the way that reached it.
    EXPECT_EQ(Trace(), (TTexts{"M 0 100", "L 100 100", "L 200 100", "L 300 100"}));
    Click(0, 0);
    FAddOn->Objects->Refuse = false;
    FPad->CreateObjectAction->trigger();
    ASSERT_EQ(LayerObjects().size(), 3u);
    const auto [commands, style] = Shape(LayerObjects().back());
    // The edge that reached (300, 100) is not run back over: round by (300, 0).
    EXPECT_EQ(commands,
              (TTexts{"M 0 100", "L 100 100", "L 200 100", "L 300 100", "L 300 0", "L 0 0", "C"}));
}

TEST_F(TracePadTest, ClosingThePadPausesTracingAndShowingItResumes) {
    StartTracing();
    // close() produces a non-spontaneous hide, which pauses tracing but keeps the editor.
    FPad->close();
    EXPECT_FALSE(FPad->CheckBoxTraceOn->isChecked());
    EXPECT_TRUE(FPad->Editor()->Disabled());
    // A disabled editor asks the view for no options, so the view handles the next click as its
    // own.
    EXPECT_EQ(FPad->Editor()->GetEditorOptions(), 0);
    Click(50, 50); // the view's own click: a selection
    EXPECT_EQ(FWindow->Session()->View().Selection.size(), 1u);
    EXPECT_EQ(FPad->Editor()->Trace().Count(), 0);
    ShowTracePad(*FAddOn);
    EXPECT_TRUE(FPad->CheckBoxTraceOn->isChecked());
    // Showing the pad again restores the saved check state and re-enables the editor.
    EXPECT_EQ(FPad->Editor()->GetEditorOptions(), TGullyEditor::kEnabledOptions);
    Click(0, 100);
    EXPECT_EQ(FPad->Editor()->Trace().Count(), 1);
}

TEST_F(TracePadTest, ADestroyedPadTakesItsEditorOutOfTheView) {
    StartTracing();
    Click(0, 100);
    // Destroying the pad runs its destructor, which removes the editor from the view and writes
    // the profile.
    FAddOn->DestroyForms();
    FPad = nullptr;
    EXPECT_TRUE(FWindow->Session()->View().Editors.empty());
    // The clicks and repaints that follow reach only the view.
    Click(50, 50);
    EXPECT_EQ(FWindow->Session()->View().Selection.size(), 1u);
    // A repaint with no editor must succeed, because the freed graph is no longer reachable.
    Grab();
    // A new pad starts afresh, its place and zone width remembered.
    FPad = &ShowTracePad(*FAddOn);
    EXPECT_EQ(FPad->Editor(), nullptr);
    // The destroyed pad's SaveParams wrote these keys, and the new pad's LoadParams read them.
    EXPECT_FALSE(Profile("TraceFormLTWH").empty());
    EXPECT_EQ(Profile("TraceBufferZoneSize"), "0");
}

TEST_F(TracePadTest, ClosingTheDatabaseReleasesTheEditorAndThePadForgetsIt) {
    StartTracing();
    // The view releases its editor along with the database, and EditorDestroyed then refreshes the
    // pad's command states.
    FWindow->CloseDatabase();
    EXPECT_EQ(FPad->Editor(), nullptr);
    EXPECT_FALSE(FPad->UndoTracePointAction->isEnabled());
}

} // namespace
