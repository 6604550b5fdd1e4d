/*
 * Builds, for each test, a host session over a new store in a per-test temporary folder, fetches
 * every add-on interface from one add-on manager, and seeds a map, a layer and a style whose ids
 * the helpers below reuse. SetUp must run before any helper, since they all go through FObjects,
 * FDatabase, FLayer or FStyle. TearDown releases the interfaces, then the manager, then the
 * session, and deletes the folder last. Helpers check each host call with EXPECT and stream
 * ErrorText after it, so a failing call reports the host's own reason.
 */
#include "Host/Model/tests/HostTestFixture.h"

#include <unistd.h>

void HostTest::SetUp() {
    // The process id and the test name keep folders apart across test processes and tests, e.g.
    // "HostTest-1234-UniqueIdsNeverRepeat" under the gtest temp dir.
    FFolder = std::filesystem::path(::testing::TempDir()) /
              ("HostTest-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same pid and name is cleared first, so the store
    // always starts empty.
    std::filesystem::remove_all(FFolder);
    std::filesystem::create_directories(FFolder);
    // NewLocation is virtual and runs only after the folder exists, so an override may point the
    // store elsewhere or use the folder.
    FLocation = NewLocation();
    FSession = std::make_shared<THostSession>(TGisStore::Create(FLocation));
    FManager = CreateAddOnManager(FSession);
    // All interfaces come from the one manager, so they act on the same session and store.
    FDatabase = FManager.Query<IM2GISDatabase>();
    FProject = FManager.Query<IM2MapProject>();
    FObjects = FManager.Query<IM2MapObjects>();
    FView = FManager.Query<IM2MapView>();
    FGeometry = FManager.Query<IM2GeometryLib>();
    FErrors = FManager.Query<IM2ErrorInfo>();

    TM2ProjectAttrs project{};
    // A fatal failure here stops SetUp, and gtest then skips the test body.
    ASSERT_EQ(FProject->i_GetAttrs(&project), S_OK);
    FArea = project.AreaID;
    TM2MapAttrs map{};
    map.AreaID = FArea;
    map.Name.Set("Кадастр");
    map.MapType = kmtVect;
    ASSERT_EQ(FDatabase->i_AddMap(map, &FMap), S_OK);
    // The map goes into the project as well as the database; the project's layer list is later
    // expected to hold FLayer.
    ASSERT_EQ(FProject->i_AddMap(FMap), S_OK);
    TM2LayerAttrs layer{};
    layer.MapID = FMap;
    layer.Name.Set("Участки");
    ASSERT_EQ(FDatabase->i_AddLayer(layer, &FLayer), S_OK);
    TM2StyleAttrs style{};
    style.Name.Set("Граница");
    style.Flags = ksfDefineGeometry;
    style.MinPoints = 3;
    ASSERT_EQ(FDatabase->i_AddStyle(FLayer, style, &FStyle), S_OK);
}

std::string HostTest::NewLocation() {
    return (FFolder / "map.tgis").string();
}

void HostTest::TearDown() {
    // Interface pointers go before the manager and session they came from; the folder is removed
    // only after the session, the store's holder here, is gone.
    FDatabase.Reset();
    FProject.Reset();
    FObjects.Reset();
    FView.Reset();
    FGeometry.Reset();
    FErrors.Reset();
    FManager.Reset();
    FSession.reset();
    std::filesystem::remove_all(FFolder);
}

std::string HostTest::ErrorText() {
    TM2Text source{}, message{};
    // With no error info the text is empty, so streaming it after a passing check adds nothing.
    if (FErrors->i_GetInfo(&source, &message) != S_OK) return "";
    return message.Get() + ". [" + source.Get() + "]";
}

TComPtr<IM2Contour> HostTest::Contour(const std::vector<TM2ContourCommand>& commands) {
    TComPtr<IM2Contour> contour;
    EXPECT_EQ(FObjects->i_CreateContour(contour.Put()), S_OK);
    for (const TM2ContourCommand& command : commands)
        EXPECT_EQ(contour->i_AddCommand(command), S_OK);
    return contour;
}

TComPtr<IM2ShapeList> HostTest::Shapes(const std::vector<TM2ContourCommand>& commands,
                                       const TM2ID& style) {
    TComPtr<IM2ShapeList> shapes;
    EXPECT_EQ(FObjects->i_CreateShapeList(shapes.Put()), S_OK);
    EXPECT_EQ(shapes->i_Add(-1, Contour(commands).Get(), style), S_OK);
    return shapes;
}

TComPtr<IM2ShapeList> HostTest::Square(double x, double y, double side) {
    using C = TM2ContourCommand;
    // Corners run counter-clockwise from (x, y); Square(0, 0, 10) gives (0,0), (10,0), (10,10),
    // (0,10), closed by a line, area 100, with the fixture's style.
    return Shapes({C::MoveTo({x, y}), C::LineTo({x + side, y}), C::LineTo({x + side, y + side}),
                   C::LineTo({x, y + side}), C::CloseByLine()},
                  FStyle);
}

TM2ID HostTest::AddObject(const TComPtr<IM2ShapeList>& shapes) {
    TM2ID id{};
    // On failure the zero-initialised id is returned and the host's reason is printed.
    EXPECT_EQ(FObjects->i_AddObject(FLayer, shapes.Get(), &id), S_OK) << ErrorText();
    return id;
}

std::string HostTest::AddMap(const char* name, TM2MapType type) {
    TM2MapAttrs map{};
    map.AreaID = FArea;
    map.Name.Set(name);
    map.MapType = type;
    TM2ID id{};
    EXPECT_EQ(FDatabase->i_AddMap(map, &id), S_OK) << ErrorText();
    EXPECT_EQ(FProject->i_AddMap(id), S_OK) << ErrorText();
    // The id comes back as a string; AddLayer turns it back with M2ID.
    return id.Get();
}

std::string HostTest::AddLayer(const std::string& map, const char* name) {
    TM2LayerAttrs layer{};
    layer.MapID = M2ID(map);
    layer.Name.Set(name);
    TM2ID id{};
    EXPECT_EQ(FDatabase->i_AddLayer(layer, &id), S_OK) << ErrorText();
    return id.Get();
}

// Copies the list in its own order, so tests can compare whole lists with EXPECT_EQ through the
// header's operator==.
std::vector<TM2ID> HostTest::Items(IM2IDsList* list) {
    std::vector<TM2ID> ids;
    std::int32_t count = 0;
    EXPECT_EQ(list->i_GetCount(&count), S_OK);
    for (std::int32_t i = 0; i < count; ++i) {
        TM2ID id{};
        EXPECT_EQ(list->i_GetItem(i, &id), S_OK);
        ids.push_back(id);
    }
    return ids;
}
