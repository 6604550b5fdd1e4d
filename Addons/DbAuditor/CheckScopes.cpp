/*
 * Decides which layers a check run visits. Free helpers walk the host's automation objects: the
 * active database, its areas, maps and layers, or the project view's active map view or layer
 * view. Each getter goes through the AutoObject, AutoInt, AutoText or AutoBool helpers.
 * TCheckLayerEnumerator keeps the resulting id list. While walking, it asks the active database
 * whether each id still names a layer and skips those that do not. TTerrimDbScope picks which list
 * to build from its Scope value.
 */
#include "Addons/DbAuditor/CheckScopes.h"

#include "Addons/DbAuditor/DbAutomation.h"

void ForEachVectorMap(ITerrimApplication& application,
                      const std::function<void(ITerrimMap&)>& visit) {
    const auto db = AutoObject<ITerrimDb>([&](auto** v) { return application.Get_ActiveDb(v); });
    const auto areas = AutoObject<ITerrimAreas>([&](auto** v) { return db->Get_Areas(v); });
    const std::int32_t areaCount = AutoInt([&](auto* v) { return areas->Get_Count(v); });
    for (std::int32_t a = 0; a < areaCount; ++a) {
        const auto area = AutoObject<ITerrimArea>([&](auto** v) { return areas->Get_Item(a, v); });
        const auto maps = AutoObject<ITerrimMaps>([&](auto** v) { return area->Get_Maps(v); });
        const std::int32_t mapCount = AutoInt([&](auto* v) { return maps->Get_Count(v); });
        for (std::int32_t m = 0; m < mapCount; ++m) {
            const auto map = AutoObject<ITerrimMap>([&](auto** v) { return maps->Get_Item(m, v); });
            // Only maps of type kAutomationVectorMap are visited; every other map type is passed
            // over.
            if (AutoInt([&](auto* v) { return map->Get_MapType(v); }) == kAutomationVectorMap)
                visit(*map);
        }
    }
}

namespace {

std::vector<std::string> LayerIDsOf(ITerrimMap& map) {
    std::vector<std::string> ids;
    // This function checks the map type itself, because ActiveMapLayerIDs hands it the active map
    // without the ForEachVectorMap filter; a non-vector map gives an empty list.
    if (AutoInt([&](auto* v) { return map.Get_MapType(v); }) != kAutomationVectorMap) return ids;
    const auto layers = AutoObject<ITerrimLayers>([&](auto** v) { return map.Get_Layers(v); });
    const std::int32_t count = AutoInt([&](auto* v) { return layers->Get_Count(v); });
    for (std::int32_t i = 0; i < count; ++i) {
        const auto layer =
            AutoObject<ITerrimLayer>([&](auto** v) { return layers->Get_Item(i, v); });
        ids.push_back(AutoText([&](BSTR* v) { return layer->Get_ID(v); }));
    }
    return ids;
}

std::vector<std::string> DatabaseLayerIDs(ITerrimApplication* application) {
    std::vector<std::string> ids;
    if (!application) return ids;
    // Layer ids are appended in the order areas, then maps, then layers come from the host.
    ForEachVectorMap(*application, [&](ITerrimMap& map) {
        const std::vector<std::string> layers = LayerIDsOf(map);
        ids.insert(ids.end(), layers.begin(), layers.end());
    });
    return ids;
}

TComPtr<ITerrimProjectView> ProjectView(ITerrimApplication* application) {
    // A null application gives an empty pointer, which the callers test before going further.
    if (!application) return {};
    return AutoObject<ITerrimProjectView>(
        [&](auto** v) { return application->Get_ActiveProjectView(v); });
}

std::vector<std::string> ActiveMapLayerIDs(ITerrimApplication* application) {
    const auto view = ProjectView(application);
    if (!view) return {};
    const auto mapView =
        AutoObject<ITerrimMapView>([&](auto** v) { return view->Get_ActiveMapView(v); });
    // Each missing link (no map view, no map) gives an empty list rather than a failure.
    if (!mapView) return {};
    const auto map = AutoObject<ITerrimMap>([&](auto** v) { return mapView->Get_Map(v); });
    return map ? LayerIDsOf(*map) : std::vector<std::string>{};
}

std::vector<std::string> ActiveLayerIDs(ITerrimApplication* application) {
    const auto view = ProjectView(application);
    if (!view) return {};
    const auto layerView =
        AutoObject<ITerrimLayerView>([&](auto** v) { return view->Get_ActiveLayerView(v); });
    if (!layerView) return {};
    const auto layer = AutoObject<ITerrimLayer>([&](auto** v) { return layerView->Get_Layer(v); });
    if (!layer) return {};
    return {AutoText([&](BSTR* v) { return layer->Get_ID(v); })};
}

} // namespace

TCheckLayerEnumerator::TCheckLayerEnumerator(TComPtr<ITerrimApplication> application,
                                             std::vector<std::string> layerIDs)
    : FLayerIDs(std::move(layerIDs)), FApplication(std::move(application)) {
    // FIndex starts at -1; this first Next moves it to the first existing id, so Current is valid
    // right after construction. With an empty list, Eof is already true at index 0.
    Next();
}

TComPtr<ITerrimDb> TCheckLayerEnumerator::ActiveDb() const {
    if (!FApplication) return {};
    return AutoObject<ITerrimDb>([&](auto** v) { return FApplication->Get_ActiveDb(v); });
}

bool TCheckLayerEnumerator::Next() {
    ++FIndex;
    if (Eof()) return false;
    // The database is fetched once per Next call, not once per id tested.
    const TComPtr<ITerrimDb> db = ActiveDb();
    // Ids whose layer is gone are stepped over; with ids {a, b, c} and b missing, a Next from
    // index 0 tests b, steps on, and stops at 2. With no active database, every remaining id is
    // skipped and Next answers false.
    while (!Eof() && !(db && AutoBool([&](BOOL* v) {
                           return db->LayerExists(FLayerIDs[FIndex].c_str(), v);
                       })))
        ++FIndex;
    return !Eof();
}

// The layer is looked up afresh in the active database on each call.
TComPtr<ITerrimLayer> TCheckLayerEnumerator::Current() const {
    if (Eof()) return {};
    const TComPtr<ITerrimDb> db = ActiveDb();
    return AutoObject<ITerrimLayer>(
        [&](auto** v) { return db->LayerFromID(FLayerIDs[FIndex].c_str(), v); });
}

// The id list is worked out once, here, before the base class is built; later changes to the maps
// do not add ids.
TDbLayerEnumerator::TDbLayerEnumerator(TComPtr<ITerrimApplication> application)
    : TCheckLayerEnumerator(application, DatabaseLayerIDs(application.Get())) {}

TActiveMapLayerEnumerator::TActiveMapLayerEnumerator(TComPtr<ITerrimApplication> application)
    : TCheckLayerEnumerator(application, ActiveMapLayerIDs(application.Get())) {}

TActiveLayerEnumerator::TActiveLayerEnumerator(TComPtr<ITerrimApplication> application)
    : TCheckLayerEnumerator(application, ActiveLayerIDs(application.Get())) {}

TSelectedLayerEnumerator::TSelectedLayerEnumerator(TComPtr<ITerrimApplication> application,
                                                   std::vector<std::string> layerIDs)
    : TCheckLayerEnumerator(std::move(application), std::move(layerIDs)) {}

TComPtr<ITerrimDb> TTerrimDb::GetActiveDb() const {
    if (!Application) return {};
    return AutoObject<ITerrimDb>([&](auto** v) { return Application->Get_ActiveDb(v); });
}

TRefPtr<TCheckLayerEnumerator> TTerrimDbScope::CreateLayerEnumerator() {
    // Every listed case returns, so the last line is reached only by a Scope value outside the
    // four enumerators.
    switch (Scope) {
    case TCheckScope::csDatabase:
        return MakeRef<TDbLayerEnumerator>(Application);
    case TCheckScope::csActiveMap:
        return MakeRef<TActiveMapLayerEnumerator>(Application);
    case TCheckScope::csActiveLayer:
        return MakeRef<TActiveLayerEnumerator>(Application);
    case TCheckScope::csSelected:
        return MakeRef<TSelectedLayerEnumerator>(Application, SelectedLayerIDs);
    }
    return MakeRef<TCheckLayerEnumerator>(Application);
}
