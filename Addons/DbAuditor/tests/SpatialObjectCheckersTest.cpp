/*
 * Tests of the spatial object checker against a host test store. Objects are written as stored
 * command lists, the checker runs over the store through a database scope and a task execution,
 * and its errors are read back as "type id shape" lines, error fields, statistics and window
 * requests. Repair tests drive a check master run in a fixed order: RunChecker, pick an action on
 * each error, RepairPass, then Recheck, comparing the stored geometry as Geometry prints it. Fault
 * tests hook SQLite commits and the task activity to fail or stop the repair pass midway, and a
 * last test compares the crossing search and Simplify with GEOS on seeded random rings.
 */
#include "Addons/DbAuditor/SpatialObjectCheckers.h"
#include "AddonLib/M2Addon.h"
#include "Addons/DbAuditor/CheckMasterRuns.h"
#include "Addons/DbAuditor/HostContours.h"
#include "Addons/DbAuditor/tests/MemoryLog.h"
#include "Geometry/SpatialOperations.h"
#include "Host/Model/HostSession.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "Platform/Quoting.h"

#include <geos_c.h>
#include <sqlite3.h>

#include <random>

namespace {

using Contours::TContour;
using Contours::TContourPart;
using C = TStoredCommandType;

// ---- Geometry written as the store keeps it -----------------------------------------------

struct TVertex {
    // A nonzero Convexity makes Ring emit an arc command that ends at this vertex; zero gives a
    // straight edge.
    double X, Y, Convexity = 0;
};

// The first vertex becomes a move, the rest lines or arcs by convexity, then a close command with
// zero operands; e.g. Ring({{0,0},{1,0},{1,1,2}}) gives MoveTo 0 0, LineTo 1 0, ArcTo 1 1 with
// convexity 2, CloseByLine. The first vertex's convexity is still stored in its MoveTo.
std::vector<TStoredCommand> Ring(std::initializer_list<TVertex> vertices) {
    std::vector<TStoredCommand> commands;
    for (const TVertex& v : vertices)
        commands.push_back({commands.empty()   ? C::scMoveTo
                            : v.Convexity != 0 ? C::scArcTo
                                               : C::scLineTo,
                            v.X, v.Y, v.Convexity});
    commands.push_back({C::scCloseByLine, 0, 0, 0});
    return commands;
}

// Drops the trailing close command of Ring, leaving an open polyline; Line({{5,30}}) is a single
// MoveTo, a lone point.
std::vector<TStoredCommand> Line(std::initializer_list<TVertex> vertices) {
    std::vector<TStoredCommand> commands = Ring(vertices);
    commands.pop_back();
    return commands;
}

// Corners run (x,y), (x+side,y), (x+side,y+side), (x,y+side); e.g. SquareRing(70,10,10) and
// SquareRing(80,20,10) share only the corner (80,20).
std::vector<TStoredCommand> SquareRing(double x, double y, double side) {
    return Ring({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

// a is taken by value, so the commands of b are appended to a copy and both inputs stay unchanged.
std::vector<TStoredCommand> Join(std::vector<TStoredCommand> a,
                                 const std::vector<TStoredCommand>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The vertices of each part of each shape: "x y c; x y c | ..." with "closed"
// parts marked by a trailing "*".
std::string Geometry(ITerrimMapObject& object) {
    // Each shape's contour is copied into a local TContour by CopyHostContour and printed with
    // default stream precision, so SquareRing(0,0,10) reads "0 0; 10 0; 10 10; 0 10 *", and a
    // convexity of 2 prints as " c2.000000" through std::to_string.
    TComPtr<ITerrimShapes> shapes;
    CheckEResult(object.Get_Shapes(shapes.Put()));
    std::int32_t count = 0;
    CheckEResult(shapes->Get_Count(&count));
    std::ostringstream text;
    for (std::int32_t i = 0; i < count; ++i) {
        TComPtr<ITerrimShape> shape;
        CheckEResult(shapes->Get_Item(i, shape.Put()));
        TComPtr<ITerrimContour> contour;
        CheckEResult(shape->Get_Contour(contour.Put()));
        TContour local;
        CopyHostContour(*contour, local);
        // Shapes are joined by " || " and parts within a shape by " | ", with no separator before
        // the first of either.
        text << (i ? " || " : "");
        for (std::size_t p = 0; p < local.PartCount(); ++p) {
            const TContourPart& part = local.Parts(p);
            text << (p ? " | " : "");
            for (std::size_t v = 0; v < part.Count(); ++v)
                text << (v ? "; " : "") << part.Point(v).x << ' ' << part.Point(v).y
                     << (part.Convexity(v) != 0 ? " c" + std::to_string(part.Convexity(v)) : "");
            text << (part.Closed ? " *" : "");
        }
    }
    return text.str();
}

// Public, so that the table of repair cases can build its objects.
class SpatialObjectsCheckerTest : public HostTest {
public:
    // The base SetUp runs first because the session, layer, area and manager used here come from
    // it. The area bounds 0..1000 are what NotInArea measures against, and the four styles differ
    // only in the geometry flag and point limits, where 0 means no limit, as the four-point parcel
    // squares passing show.
    void SetUp() override {
        HostTest::SetUp();
        SetM2ErrorInfo(FErrors);
        FApplication = FManager.Query<ITerrimApplication>();
        FScope = std::make_unique<TTerrimDbScope>(FApplication);
        FLog = MakeRef<TMemoryLog>();
        FExecution =
            MakeRef<TTaskExecution>(MakeRef<TTaskOverview>(), MakeRef<TNullTaskActivity>(), FLog);
        FLayerKey = KeyOfText(TIdKind::ikLayer, FLayer.Get().c_str());
        Store().SetAreaBounds(KeyOfText(TIdKind::ikArea, FArea.Get().c_str()), {0, 0, 1000, 1000});
        FParcel = Style("Участок", ksfDefineGeometry, 0, 0);
        FNote = Style("Примечание", 0, 0, 0);
        FFewest = Style("Не меньше пяти", ksfDefineGeometry, 5, 0);
        FMost = Style("Не больше шести", ksfDefineGeometry, 0, 6);
    }
    // The scope is released before the base TearDown so it goes while the application it holds
    // still exists.
    void TearDown() override {
        SetM2ErrorInfo({});
        FScope.reset();
        HostTest::TearDown();
    }

    TGisStore& Store() { return FSession->Store(); }
    // Adds a style record to the test layer and returns its key for use as a shape's style.
    TKey Style(const char* name, int flags, int minPoints, int maxPoints) {
        TStyleRecord record;
        record.Name = name;
        record.Flags = flags;
        record.MinPoints = minPoints;
        record.MaxPoints = maxPoints;
        return Store().AddStyle(FLayerKey, record);
    }
    // Returns the stored object's key formatted as an object id, the same text the checker puts in
    // ObjectID and Objects() looks up.
    std::string Add(const TStoredShapes& shapes) {
        return FormatId(TIdKind::ikObject, Store().AddObject(FLayerKey, shapes));
    }
    std::string Add(TKey style, const std::vector<TStoredCommand>& commands) {
        return Add(TStoredShapes{{style, commands}});
    }
    // Fetched anew from the active database on each call, so it reflects repairs and deletions
    // made in between.
    TComPtr<ITerrimMapObjects> Objects() {
        TComPtr<ITerrimDb> db;
        CheckEResult(FApplication->Get_ActiveDb(db.Put()));
        TComPtr<ITerrimMapObjects> objects;
        CheckEResult(db->Get_MapObjects(objects.Put()));
        return objects;
    }
    std::string GeometryOf(const std::string& id) {
        TComPtr<ITerrimMapObject> object;
        CheckEResult(Objects()->GetObject(id.c_str(), object.Put()));
        return Geometry(*object);
    }
    bool Exists(const std::string& id) {
        BOOL exists = 0;
        CheckEResult(Objects()->IsObjectExists(id.c_str(), &exists));
        return exists != 0;
    }
    // "type id shape" of each error, in order.
    std::vector<std::string> Found() const {
        std::vector<std::string> lines;
        for (const auto& e : FChecker.Errors.All()) {
            const auto* spatial = dynamic_cast<const TSpatialObjectsCheckerError*>(e.Get());
            lines.push_back(e->ErrorType->Name + " " + e->ObjectID + " " +
                            (spatial ? std::to_string(spatial->ShapeIndex) : "?"));
        }
        return lines;
    }
    std::vector<std::string> Statistics() {
        std::vector<std::string> lines;
        FChecker.WriteStatistics(lines);
        return lines;
    }
    // Returns the first error of that type on that object; throws if there is none, and the
    // reference cast throws if that error is not spatial.
    const TSpatialObjectsCheckerError& ErrorOf(const std::string& type, const std::string& id) {
        for (const auto& e : FChecker.Errors.All())
            if (e->ErrorType->Name == type && e->ObjectID == id)
                return dynamic_cast<const TSpatialObjectsCheckerError&>(*e);
        throw std::runtime_error("no " + type + " for " + id);
    }

    TComPtr<ITerrimApplication> FApplication;
    std::unique_ptr<TTerrimDbScope> FScope;
    TRefPtr<TMemoryLog> FLog;
    TRefPtr<TTaskExecution> FExecution;
    // One checker serves all helpers; its Errors accumulate across Check calls unless cleared.
    TSpatialObjectsChecker FChecker;
    TKey FLayerKey = 0;
    TKey FParcel = 0, FNote = 0, FFewest = 0, FMost = 0;
};

// One object in each error state beside clean ones that sit just inside each
// rule, checked in one run: exactly the errors of each state, in the order
// of the tests, with the offending shape.
TEST_F(SpatialObjectsCheckerTest, FindsExactlyTheErrorsOfEachState) {
    const std::string clean[] = {
        Add(FParcel, SquareRing(10, 10, 10)),
        // A single point is no small shape.
        Add(TStoredShapes{{FParcel, SquareRing(30, 10, 10)}, {FNote, {{C::scMoveTo, 5, 5, 0}}}}),
        // A ring touching itself at a vertex it passes twice.
        Add(FParcel, Ring({{50, 10}, {60, 10}, {55, 15}, {60, 20}, {50, 20}, {55, 15}})),
        // Two rings touching at one vertex, and a ring with a hole.
        Add(FParcel, Join(SquareRing(70, 10, 10), SquareRing(80, 20, 10))),
        Add(FParcel, Join(SquareRing(100, 10, 10), SquareRing(102, 12, 2))),
        // Consecutive points just farther apart than the tolerance.
        Add(FParcel, Ring({{120, 10}, {120.125, 10}, {130, 10}, {130, 20}})),
        // Touching the territory's border exactly.
        Add(FParcel, SquareRing(990, 990, 10)),
        // Arcs bulging out of a square: one of more than half a turn, one small.
        Add(FParcel, Ring({{20, 100}, {30, 100}, {30, 110}, {20, 110, 2}})),
        Add(FParcel, Ring({{140, 10}, {150, 10, 0.5}, {150, 20}, {140, 20}})),
    };
    // Object-level states first: no shapes at all, only an empty shape, and an empty shape beside
    // a real one at index 1.
    const std::string noShapes = Add(TStoredShapes{});
    const std::string onlyEmpty = Add(TStoredShapes{{FParcel, {}}});
    const std::string emptyShape =
        Add(TStoredShapes{{FParcel, SquareRing(10, 40, 10)}, {FParcel, {}}});
    // Three points within 1e-9 of each other: the same shape yields both a small-shape and a
    // near-points error, in that order.
    const std::string small = Add(FParcel, Ring({{10, 60}, {10 + 1e-9, 60}, {10, 60 + 1e-9}}));
    // The repeated point (40,40) is where the error's Place is asserted below.
    const std::string equal = Add(FParcel, Ring({{30, 40}, {40, 40}, {40, 40}, {40, 50}}));
    // Edges (50,40)-(60,50) and (60,40)-(50,50) cross at (55,45), the degenerate box expected as
    // Place.
    const std::string eight = Add(FParcel, Ring({{50, 40}, {60, 50}, {60, 40}, {50, 50}}));
    // The note square at index 0 is clean, so the error names shape 1, whose two squares overlap
    // over 75..80 in both axes.
    const std::string crossingParts =
        Add(TStoredShapes{{FNote, SquareRing(0, 0, 1)},
                          {FParcel, Join(SquareRing(70, 40, 10), SquareRing(75, 45, 10))}});
    // The squares share the whole edge x = 100 from y 40 to 50, which counts as crossing, unlike
    // the single shared corner among the clean objects.
    const std::string sharedEdge =
        Add(FParcel, Join(SquareRing(90, 40, 10), SquareRing(100, 40, 10)));
    // A closed ring and an open line mixed in one shape.
    const std::string mixed =
        Add(FParcel, Join(SquareRing(120, 40, 10), Line({{120, 60}, {130, 60}})));
    // The note style lacks ksfDefineGeometry, so the object has no geometry-defining shape.
    const std::string noGeometry = Add(FNote, SquareRing(140, 40, 10));
    // Four vertices, below the style's minimum of five; the next ring has seven, above its maximum
    // of six.
    const std::string fewest = Add(FFewest, SquareRing(160, 40, 10));
    const std::string most = Add(
        FMost, Ring({{180, 40}, {185, 38}, {190, 40}, {192, 45}, {190, 50}, {185, 52}, {180, 50}}));
    // (210,40) and (210.0625,40.0625) are about 0.088 apart, near under the default tolerance,
    // while the clean ring's points 0.125 apart are not.
    const std::string near =
        Add(FParcel, Ring({{200, 40}, {210, 40}, {210.0625, 40.0625}, {210, 50}}));
    // The square reaches x = 1005, past the area's right bound of 1000.
    const std::string outside = Add(FParcel, SquareRing(995, 40, 10));
    // A vertex on another edge of its part; an arc of more than half a turn
    // over the top edge bulging down across the square's sides.
    const std::string onEdge = Add(FParcel, Ring({{0, 100}, {10, 100}, {10, 110}, {5, 100}}));
    const std::string arcIn = Add(FParcel, Ring({{40, 100}, {50, 100}, {50, 110}, {40, 110, -2}}));

    // One Check over every object in the store.
    FChecker.Check(*FScope, *FExecution);

    // Errors follow the order the objects were added, and within one object the order of the
    // checker's tests.
    EXPECT_EQ(Found(), (std::vector<std::string>{
                           "DontExistShapes " + noShapes + " -1",
                           "DontExistShapes " + onlyEmpty + " -1",
                           "ExistEmptyShapes " + emptyShape + " 1",
                           "ExistSmallShapes " + small + " 0",
                           "NearPoints " + small + " 0",
                           "ExistEqualPoints " + equal + " 0",
                           "SelfIntersectionShapes " + eight + " 0",
                           "SelfIntersectionShapes " + crossingParts + " 1",
                           "SelfIntersectionShapes " + sharedEdge + " 0",
                           "ShapeExistDifferentParts " + mixed + " 0",
                           "NotExistGeometryShapes " + noGeometry + " -1",
                           "MinPointCount " + fewest + " 0",
                           "MaxPointCount " + most + " 0",
                           "NearPoints " + near + " 0",
                           "NotInArea " + outside + " -1",
                           "SelfIntersectionShapes " + onEdge + " 0",
                           "SelfIntersectionShapes " + arcIn + " 0",
                       }));
    const TSpatialObjectsCheckerError& crossing = ErrorOf("SelfIntersectionShapes", eight);
    EXPECT_EQ(crossing.Message,
              "Пространственный объект \"" + eight + "\" содержит самопересекающиеся формы");
    EXPECT_EQ(crossing.Caption, "Пространственный объект \"" + eight + "\"");
    EXPECT_EQ(crossing.LayerID, std::string(FLayer.Get().c_str()));
    // For a crossing, Place is a degenerate box at the crossing point.
    ASSERT_TRUE(crossing.Place);
    EXPECT_EQ(std::make_tuple(crossing.Place->x1, crossing.Place->y1, crossing.Place->x2,
                              crossing.Place->y2),
              std::make_tuple(55.0, 45.0, 55.0, 45.0));
    const auto& repeated = ErrorOf("ExistEqualPoints", equal).Place;
    ASSERT_TRUE(repeated);
    EXPECT_EQ(std::make_pair(repeated->x1, repeated->y1), std::make_pair(40.0, 40.0));
    EXPECT_FALSE(ErrorOf("DontExistShapes", noShapes).Place);
    EXPECT_EQ(ErrorOf("DontExistShapes", noShapes).Message,
              "Пространственный объект \"" + noShapes +
                  "\" не содержит ни одной формы или содержит только пустые формы");
    EXPECT_EQ(ErrorOf("NotInArea", outside).Message,
              "Пространственный объект \"" + outside + "\" лежит за границами территории");
    // Seventeen found because the small object counts twice; Check alone repairs nothing, so all
    // seventeen stay unrepaired.
    EXPECT_EQ(Statistics(), (std::vector<std::string>{
                                "  Проверка пространственных обьектов", "    Проверен  1  слой",
                                "    Найдено  17  ошибок", "    Исправлено  0  ошибок",
                                "    Не исправлено  17  ошибок"}));
    // No error of any kind may name a clean object.
    for (const std::string& id : clean)
        for (const auto& e : FChecker.Errors.All())
            EXPECT_NE(e->ObjectID, id) << e->Message;
}

// A switched-off test counts as passed: an object without shapes then goes
// through the others, and only the lack of a geometry-defining shape shows.
TEST_F(SpatialObjectsCheckerTest, ADisabledTestLetsTheOthersRun) {
    const std::string noShapes = Add(TStoredShapes{});
    // The check is switched back on after the run.
    FChecker.DontExistShapes->Checked = false;
    FChecker.Check(*FScope, *FExecution);
    FChecker.DontExistShapes->Checked = true;
    EXPECT_EQ(Found(), (std::vector<std::string>{"NotExistGeometryShapes " + noShapes + " -1"}));
}

TEST_F(SpatialObjectsCheckerTest, TheToleranceDecidesWhatIsNearAndNeverFallsBelowItsFloor) {
    // The first two points are 0.5 apart, so the cases show a distance equal to the tolerance
    // counts as near (0.5) while 0.49 or 0.1 do not.
    const std::string id = Add(FParcel, Ring({{10, 10}, {10.5, 10}, {20, 10}, {20, 20}}));
    const struct {
        double Tolerance;
        bool Near;
    } cases[] = {{0.1, false}, {0.5, true}, {0.49, false}};
    for (const auto& c : cases) {
        FChecker.SetTolerance(c.Tolerance);
        // Cleared so each case sees only the errors of its own run.
        FChecker.Errors.Clear();
        FChecker.Check(*FScope, *FExecution);
        EXPECT_EQ(Found(), c.Near ? std::vector<std::string>{"NearPoints " + id + " 0"}
                                  : std::vector<std::string>{})
            << c.Tolerance;
    }
    // Zero is raised to the floor 1e-8; the default is set back afterwards.
    FChecker.SetTolerance(0);
    EXPECT_EQ(FChecker.Tolerance(), 1e-8);
    FChecker.SetTolerance(TSpatialObjectsChecker::kDefaultTolerance);
}

// Showing an error selects the object and fits the view to the offending
// shape, or to the whole object; a deleted object is reported so.
TEST_F(SpatialObjectsCheckerTest, ShowErrorFitsTheShapeOrTheObject) {
    // The empty shape is index 2, so its error fits the whole object: the union of the squares
    // 0..10 and 40..45 gives 0 0 45 45.
    const std::string empty = Add(TStoredShapes{
        {FParcel, SquareRing(0, 0, 10)}, {FParcel, SquareRing(40, 40, 5)}, {FParcel, {}}});
    // The crossing ring is shape 1, so the fit covers that shape alone, 200..210.
    const std::string eight =
        Add(TStoredShapes{{FParcel, SquareRing(100, 100, 10)},
                          {FParcel, Ring({{200, 200}, {210, 210}, {210, 200}, {200, 210}})}});
    FChecker.Check(*FScope, *FExecution);
    ASSERT_EQ(Found(), (std::vector<std::string>{"ExistEmptyShapes " + empty + " 2",
                                                 "SelfIntersectionShapes " + eight + " 1"}));
    ITerrimApplication& application = *FScope->Application;
    for (const auto& [index, fit] :
         {std::pair<std::size_t, std::string>{0, "FitWorldBounds 0 0 45 45 2"},
          {1, "FitWorldBounds 200 200 210 210 2"}}) {
        // Cleared so each ShowError leaves exactly one request to inspect.
        FSession->WindowRequests.clear();
        EXPECT_TRUE(FChecker.ShowError(application, *FChecker.Errors.Items(index)));
        ASSERT_EQ(FSession->WindowRequests.size(), 1u);
        EXPECT_TRUE(FSession->WindowRequests[0].starts_with(fit)) << FSession->WindowRequests[0];
    }
    // Once the object is deleted, showing its error throws an Exception naming the object instead
    // of fitting a view.
    Store().DeleteObject(KeyOfText(TIdKind::ikObject, eight.c_str()));
    try {
        FChecker.ShowError(application, *FChecker.Errors.Items(1));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Ошибка: Объект \"" + eight + "\" был удален");
    }
}

// ---- Repairs -----------------------------------------------------------------------------------

struct TRepairCase {
    const char* Label;
    std::function<std::string(SpatialObjectsCheckerTest&)> Make;
    const char* Action;
    // Compared with GeometryOf, in the format Geometry prints.
    const char* Expected; // the geometry after; "" when the object is gone
};

// Gives gtest the label alone to print for a case, since the std::function member has no printable
// form.
void PrintTo(const TRepairCase& c, std::ostream* out) {
    *out << c.Label;
}

class SpatialRepairTest : public SpatialObjectsCheckerTest,
                          public ::testing::WithParamInterface<TRepairCase> {};

// Each repair, then a recheck of the object that comes out clean, and the
// geometry stored as the repair made it.
TEST_P(SpatialRepairTest, RepairsAndRechecksClean) {
    const TRepairCase& c = GetParam();
    const std::string id = c.Make(*this);
    TCheckMasterRun run(*FScope, *FExecution);
    ASSERT_TRUE(run.RunChecker(FChecker, 1, 1));
    ASSERT_EQ(run.Errors.Count(), 1u) << Found()[0];
    TMasterCheckError& error = *run.Errors.Errors()[0];
    const TRepairActions& actions = error.Error->ErrorType->RepairActions;
    // The action is picked by its name among the error type's repair actions.
    for (std::size_t i = 0; i < actions.Count(); ++i)
        if (actions.Items(i).Name == c.Action) error.Action = &actions.Items(i);
    ASSERT_TRUE(error.Action) << c.Action;
    run.RepairPass(FChecker);
    EXPECT_EQ(error.Result.Outcome, TRepairOutcome::roRepaired) << error.Result.Message;
    // Recheck returns true only while errors remain, so false here means the repaired object is
    // clean.
    EXPECT_FALSE(run.Recheck(FChecker)) << Found()[0];
    EXPECT_EQ(FChecker.Statistics.RepairedCount, 1);
    // An empty Expected means the repair deletes the object.
    if (*c.Expected)
        EXPECT_EQ(GeometryOf(id), c.Expected);
    else
        EXPECT_FALSE(Exists(id));
}

INSTANTIATE_TEST_SUITE_P(
    EachRepair, SpatialRepairTest,
    ::testing::Values(
        TRepairCase{"DeleteObject", [](auto& t) { return t.Add(TStoredShapes{}); }, "Delete object",
                    ""},
        TRepairCase{"DeleteEmptyShapes",
                    [](auto& t) {
                        // Empty shapes at indexes 0 and 2 around the one square; only the square
                        // remains.
                        return t.Add(TStoredShapes{
                            {t.FParcel, {}}, {t.FParcel, SquareRing(0, 0, 10)}, {t.FParcel, {}}});
                    },
                    "Delete empty shapes", "0 0; 10 0; 10 10; 0 10 *"},
        TRepairCase{
            "DeleteDuplicatePoints",
            [](auto& t) {
                // (0,0) twice and (10,0) three times, one an arc of convexity 0.5; each run
                // collapses to one straight vertex, so the result has no arc.
                return t.Add(
                    t.FParcel,
                    Ring({{0, 0}, {0, 0}, {10, 0}, {10, 0, 0.5}, {10, 0}, {10, 10}, {0, 10}}));
            },
            "Delete duplicate points", "0 0; 10 0; 10 10; 0 10 *"},
        TRepairCase{"Simplify",
                    [](auto& t) {
                        // A bow tie whose edges cross at (5,5); simplifying splits it into two
                        // closed rings meeting at that point.
                        return t.Add(t.FParcel, Ring({{0, 0}, {10, 10}, {10, 0}, {0, 10}}));
                    },
                    "Simplification self-intersection shapes",
                    "0 0; 0 10; 5 5 * | 5 5; 10 10; 10 0 *"},
        TRepairCase{
            "DeleteLinearParts",
            [](auto& t) {
                // A square plus an open line; only the square is kept.
                return t.Add(t.FParcel, Join(SquareRing(0, 0, 10), Line({{0, 20}, {10, 20}})));
            },
            "Delete linear parts", "0 0; 10 0; 10 10; 0 10 *"},
        TRepairCase{"DeleteAreaParts",
                    [](auto& t) {
                        // The opposite choice: the area part goes and only the single point 5 30,
                        // not closed, remains.
                        return t.Add(t.FParcel, Join(SquareRing(0, 0, 10), Line({{5, 30}})));
                    },
                    "Delete area parts", "5 30"}),
    [](const auto& info) { return std::string(info.param.Label); });

// An object is deleted for lack of shapes only when no semantic row holds
// more than its keys; one that is kept is not counted as repaired.
TEST_F(SpatialObjectsCheckerTest, AConditionalDeleteKeepsAnObjectWithSemanticsUncounted) {
    TM2CreateTableAttrs attrs{};
    attrs.OneToOne = -1;
    attrs.TableDef = "CREATE TABLE \"notes\" (\"NAME\" CHAR(20))";
    attrs.UserTableName.Set("notes");
    TM2ID table{};
    ASSERT_EQ(FDatabase->i_AddTable(FLayer, attrs, &table), S_OK) << ErrorText();
    const std::string keysOnly = Add(TStoredShapes{});
    const std::string named = Add(TStoredShapes{});
    // keysOnly's row holds only its ID, NAME being NULL; named's row holds a value, so only
    // keysOnly may be deleted.
    Store().Database().Execute("INSERT INTO notes (ID, NAME) VALUES ('" + keysOnly +
                               "', NULL), ('" + named + "', 'межа')");
    TCheckMasterRun run(*FScope, *FExecution);
    ASSERT_TRUE(run.RunChecker(FChecker, 1, 1));
    ASSERT_EQ(run.Errors.Count(), 2u);
    for (const auto& e : run.Errors.Errors())
        e->Action = &e->Error->ErrorType->RepairActions.Items(0);
    run.RepairPass(FChecker);
    EXPECT_FALSE(Exists(keysOnly));
    EXPECT_TRUE(Exists(named));
    EXPECT_EQ(FChecker.Statistics.RepairedCount, 1);
    EXPECT_EQ(FChecker.Statistics.NotRepairedCount, 1);
    // The second error is named's, since errors follow the order of addition.
    EXPECT_EQ(run.Errors.Errors()[1]->Result.Outcome, TRepairOutcome::roNotRepaired);
}

// ---- Faults
// --------------------------------------------------------------------------------------

int GCommits = 0;
// The 1-based index, among commits counted since GCommits was reset, of the one commit to fail.
int GFailingCommit = 0;

// SQLite commit hook: a nonzero return turns that COMMIT into a rollback, so only the
// GFailingCommit-th commit fails.
int FailOneCommit(void*) {
    return ++GCommits == GFailingCommit;
}

// Each repair is one object's transaction. Every commit of a pass of four
// fails once in turn: the repair whose COMMIT failed says so and leaves its
// object as it was, with nothing of it left pending for the next repair's
// commit to store; the other three are stored.
TEST_F(SpatialObjectsCheckerTest, AFailedCommitLeavesItsObjectAsItWasAndNothingPending) {
    sqlite3* db = Store().Database().Handle();
    // Each round fails a different one of the four repair commits.
    for (int failing = 1; failing <= 4; ++failing) {
        std::vector<std::string> ids;
        for (int i = 0; i < 4; ++i) {
            const double x = 10.0 * i;
            // The repeated first vertex gives each ring an ExistEqualPoints error at shape 0.
            ids.push_back(Add(FParcel, Ring({{x, 0}, {x, 0}, {x + 5, 0}, {x + 5, 5}})));
        }
        std::vector<std::string> before;
        for (const std::string& id : ids)
            before.push_back(GeometryOf(id));
        TCheckMasterRun run(*FScope, *FExecution);
        ASSERT_TRUE(run.RunChecker(FChecker, 1, 1));
        ASSERT_EQ(run.Errors.Count(), 4u);
        for (const auto& e : run.Errors.Errors())
            e->Action = &e->Error->ErrorType->RepairActions.Items(0);
        // The counter is reset and the hook installed only around the repair pass, so the count
        // covers its commits alone.
        GCommits = 0;
        GFailingCommit = failing;
        sqlite3_commit_hook(db, FailOneCommit, nullptr);
        run.RepairPass(FChecker);
        sqlite3_commit_hook(db, nullptr, nullptr);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const TMasterCheckError& e = *run.Errors.Errors()[i];
            // Object i's repair is the (i+1)-th commit, since each repair is one transaction in
            // order of the errors.
            const bool failedHere = int(i) + 1 == failing;
            EXPECT_EQ(e.Result.Outcome,
                      failedHere ? TRepairOutcome::roFailed : TRepairOutcome::roRepaired)
                << failing << " " << i;
            // Geometry is unchanged exactly for the object whose commit failed.
            EXPECT_EQ(GeometryOf(ids[i]) == before[i], failedHere) << failing << " " << i;
        }
        EXPECT_EQ(FChecker.Statistics.RepairedCount, 3);
        // The failed object's error is the only one left on recheck.
        EXPECT_TRUE(run.Recheck(FChecker));
        EXPECT_EQ(Found(),
                  (std::vector<std::string>{"ExistEqualPoints " + ids[failing - 1] + " 0"}));
        // Removing the four objects lets the next round start with exactly four fresh errors.
        for (const std::string& id : ids)
            Store().DeleteObject(KeyOfText(TIdKind::ikObject, id.c_str()));
    }
}

// Stopped in the middle of the repair pass: the objects repaired before the
// stop are whole, the others as they were.
TEST_F(SpatialObjectsCheckerTest, AStopInTheRepairPassLeavesEachObjectRepairedOrAsItWas) {
    // Counts steps only once a stage captioned kRepairStage has started, and asks to terminate
    // after three such steps.
    struct TStopInRepairs : TNullTaskActivity {
        bool InRepairs = false;
        int Steps = 0;
        void Start(const std::string& caption, std::int32_t) override {
            InRepairs = InRepairs || caption == kRepairStage;
        }
        void Step(const std::string&) override { Steps += InRepairs; }
        bool Terminated() override { return Steps >= 3; }
    };
    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i) {
        const double x = 20.0 * i;
        // A bow tie every 20 units, each one a self-intersection to simplify.
        ids.push_back(Add(FParcel, Ring({{x, 0}, {x + 10, 10}, {x + 10, 0}, {x, 10}})));
    }
    std::vector<std::string> before;
    for (const std::string& id : ids)
        before.push_back(GeometryOf(id));
    TTaskExecution execution(MakeRef<TTaskOverview>(), MakeRef<TStopInRepairs>(), FLog);
    TCheckMasterRun run(*FScope, execution);
    ASSERT_TRUE(run.RunChecker(FChecker, 1, 1));
    for (const auto& e : run.Errors.Errors())
        e->Action = &e->Error->ErrorType->RepairActions.Items(0);
    run.RepairPass(FChecker);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const double x = 20.0 * double(i);
        std::ostringstream rings;
        // The same two rings the Simplify repair case yields, shifted by x.
        rings << x << " 0; " << x << " 10; " << x + 5 << " 5 * | " << x + 5 << " 5; " << x + 10
              << " 10; " << x + 10 << " 0 *";
        // The stop comes after three repairs: the first three objects are split, the rest
        // unchanged.
        EXPECT_EQ(GeometryOf(ids[i]), i < 3 ? rings.str() : before[i]) << i;
    }
}

// ---- The crossing test against GEOS
// ----------------------------------------------------------------

GEOSGeometry* LineOf(GEOSContextHandle_t h, const TContourPart& part) {
    // Arcs are broken into chords at 0.1; these rings are all straight, so the vertices themselves
    // are used. The sequence passes to the line string, which the caller must destroy.
    const std::vector<TDPoint> points = part.Chords(0.1);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(points.size()), 2);
    for (unsigned i = 0; i < points.size(); ++i)
        GEOSCoordSeq_setXY_r(h, seq, i, points[i].x, points[i].y);
    return GEOSGeom_createLineString_r(h, seq);
}

// Seeded rings of straight edges: a ring crosses itself exactly when GEOS
// finds its line not simple; once simplified, every ring is valid for GEOS
// and crosses itself no more.
TEST(SpatialObjectsCheckerAgainstGeos, CrossingsAsGeosSeesThemAndNoneAfterTheRepair) {
    const GEOSContextHandle_t h = GEOS_init_r();
    // A fixed seed keeps the thousand rings, and any failing round label, the same on every run.
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> coordinate(0, 100);
    std::uniform_int_distribution<int> count(3, 9);
    int crossing = 0;
    for (int round = 0; round < 1000; ++round) {
        const std::string label = "round " + std::to_string(round);
        // Odd rounds sit near 6.2e6, where coordinate precision is coarser, to test the crossing
        // search at large magnitudes.
        const double offset = round % 2 ? 6.2e6 : 0;
        TContour contour;
        TContourPart& part = contour.AddPart();
        for (int i = count(random); i > 0; --i)
            part.Add(DPoint(offset + coordinate(random), offset + coordinate(random)), 0);
        part.Closed = true;
        GEOSGeometry* line = LineOf(h, part);
        const bool simple = GEOSisSimple_r(h, line) == 1;
        GEOSGeom_destroy_r(h, line);
        // The crossing search must agree with GEOS both ways: a crossing exactly when the line is
        // not simple.
        const bool crosses = FindSelfIntersection(contour).has_value();
        ASSERT_EQ(crosses, !simple) << label;
        if (!crosses) continue;
        ++crossing;
        TProgress silent;
        TContour repaired;
        // Simplify runs with tolerance 1e-8 and a progress object that reports nothing.
        TSpatialOperations(silent, 1e-8).Simplify(contour, repaired);
        for (std::size_t p = 0; p < repaired.PartCount(); ++p) {
            // Each part is checked alone, so rings of the result touching one another do not
            // count.
            TContour ring;
            ring.AddPartCopy(repaired.Parts(p));
            EXPECT_FALSE(FindSelfIntersection(ring)) << label << " ring " << p;
        }
    }
    // Over 300 crossing rings must occur so the repair check covers enough cases.
    EXPECT_GT(crossing, 300);
    GEOS_finish_r(h);
}

} // namespace
