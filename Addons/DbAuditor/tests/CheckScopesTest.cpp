/*
 * Tests of the layer enumerators that a TTerrimDbScope creates for each TCheckScope value: the
 * whole database, the active layer, the active map, a chosen list of ids, and a value outside the
 * enum. The fixture adds a two-layer roads map and a raster map, and no expected walk includes the
 * raster layer. Walk reuses the one scope object and sets its Scope before each enumeration.
 */
#include "Addons/DbAuditor/CheckScopes.h"
#include "AddonLib/M2Addon.h"
#include "Host/Model/tests/HostTestFixture.h"

namespace {

class CheckScopesTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Sends host errors to FErrors; TearDown clears this again.
        SetM2ErrorInfo(FErrors);
        FRoadsMap = AddMap("Дороги", kmtVect);
        FRoads = AddLayer(FRoadsMap, "Дороги");
        FBridges = AddLayer(FRoadsMap, "Мосты");
        AddLayer(AddMap("Снимок", kmtRaster), "Снимок");
        FScope = std::make_unique<TTerrimDbScope>(FManager.Query<ITerrimApplication>());
    }
    void TearDown() override {
        // The scope is built on the application, so it is released before the host is torn down.
        FScope.reset();
        SetM2ErrorInfo({});
        HostTest::TearDown();
    }
    void Activate(const std::string& layer) {
        TComPtr<ITerrimProjectView> view;
        // ASSERT_EQ in a void helper only returns from the helper; the test goes on.
        ASSERT_EQ(FScope->Application->Get_ActiveProjectView(view.Put()), S_OK);
        TComPtr<ITerrimLayerView> layerView;
        ASSERT_EQ(view->FindLayerView(layer.c_str(), layerView.Put()), S_OK);
        ASSERT_EQ(view->Set_ActiveLayerView(layerView.Get()), S_OK);
    }
    // The ids the scope's enumerator walks, then its Count.
    std::pair<std::vector<std::string>, std::int32_t> Walk(TCheckScope scope) {
        FScope->Scope = scope;
        std::vector<std::string> ids;
        const auto layers = FScope->CreateLayerEnumerator();
        for (; !layers->Eof(); layers->Next()) {
            TBStr id;
            EXPECT_EQ(layers->Current()->Get_ID(id.Put()), S_OK);
            ids.push_back(id.Str());
        }
        // Once past the end, Current gives null.
        EXPECT_FALSE(layers->Current());
        // Count can exceed the number of ids walked; see the chosen-layers test.
        return {ids, layers->Count()};
    }

    std::unique_ptr<TTerrimDbScope> FScope;
    std::string FRoadsMap, FRoads, FBridges;
};

using TWalk = std::pair<std::vector<std::string>, std::int32_t>;

TEST_F(CheckScopesTest, EachScopeKindListsItsLayers) {
    const std::string parcels = FLayer.Get();
    EXPECT_EQ(Walk(TCheckScope::csDatabase), TWalk({parcels, FRoads, FBridges}, 3));
    // Both the active-layer walk and the active-map walk need an active layer. Мосты lies in the
    // roads map, so the map walk gives both roads layers.
    Activate(FBridges);
    EXPECT_EQ(Walk(TCheckScope::csActiveLayer), TWalk({FBridges}, 1));
    EXPECT_EQ(Walk(TCheckScope::csActiveMap), TWalk({FRoads, FBridges}, 2));
    // A value outside the enum gives an empty walk with a count of 0.
    EXPECT_EQ(Walk(static_cast<TCheckScope>(9)), TWalk({}, 0));
}

// Layers that no longer exist are skipped but still counted.
TEST_F(CheckScopesTest, ChosenLayersSkipThoseThatAreGone) {
    FScope->SelectedLayerIDs = {"L999", FRoads, "L998", std::string(FLayer.Get()), "L997"};
    // Of five ids, three match no layer. The walk yields the other two in the given order, but
    // Count still reports 5.
    EXPECT_EQ(Walk(TCheckScope::csSelected), TWalk({FRoads, FLayer.Get()}, 5));
}

TEST_F(CheckScopesTest, NoApplicationNoLayers) {
    // With a null application there is no active database, and the enumerator is at its end from
    // the start.
    TTerrimDbScope scope(nullptr);
    EXPECT_FALSE(scope.GetActiveDb());
    EXPECT_TRUE(scope.CreateLayerEnumerator()->Eof());
}

} // namespace
