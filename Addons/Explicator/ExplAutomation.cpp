/*
 * Turns the host's automation calls, which return a result code and fill an out slot, into
 * functions that return a value or raise. AutoObject, AutoText and AutoBool each pass a fresh out
 * slot to the call, hand the result code to CheckEResult, and return the object, text or flag. The
 * public functions chain these helpers: the active database gives the map objects, which give an
 * object's layer id, which gives the layer and then its name. Nothing is cached, so each call asks
 * the host's active database again.
 */
#include "Addons/Explicator/ExplAutomation.h"

namespace {

// A host that reports success but hands back no object also raises, so callers can use the result
// without checking it for null.
template <class I, class F>
TComPtr<I> AutoObject(F&& call) {
    TComPtr<I> object;
    CheckEResult(call(object.Put()));
    if (!object) throw Exception("Хост не вернул объект");
    return object;
}

template <class F>
std::string AutoText(F&& call) {
    TBStr text;
    CheckEResult(call(text.Put()));
    return text.Str();
}

template <class F>
bool AutoBool(F&& call) {
    // Starts at 0, so a successful call that leaves the slot unwritten reads as false.
    BOOL value = 0;
    CheckEResult(call(&value));
    return value != 0;
}

// The layer id comes from the database's map-object collection, not from the object itself.
std::string ObjectLayerID(ITerrimDb& db, const std::string& objectID) {
    const auto objects =
        AutoObject<ITerrimMapObjects>([&](auto out) { return db.Get_MapObjects(out); });
    return AutoText([&](auto out) { return objects->LayerIDFromObjectID(objectID.c_str(), out); });
}

} // namespace

std::vector<std::string> SplitErrorIDs(const std::string& list) {
    std::vector<std::string> ids;
    // The loop runs while start <= size, so a trailing ";" still yields a last, empty piece, which
    // is then skipped. For " a ; ;b;" the result is "a", "b". An empty list gives no ids.
    for (std::size_t start = 0; start <= list.size();) {
        // find returns npos after the last ";", and clamping it to the size makes the last piece
        // run to the end of the list.
        const std::size_t end = std::min(list.find(';', start), list.size());
        const std::string piece = list.substr(start, end - start);
        const std::size_t first = piece.find_first_not_of(" \t");
        if (first != std::string::npos)
            ids.push_back(piece.substr(first, piece.find_last_not_of(" \t") - first + 1));
        start = end + 1;
    }
    return ids;
}

TComPtr<ITerrimDb> ActiveDb(ITerrimApplication& application) {
    return AutoObject<ITerrimDb>([&](auto out) { return application.Get_ActiveDb(out); });
}

std::string ObjectLayerName(ITerrimApplication& application, const std::string& objectID) {
    const TComPtr<ITerrimDb> db = ActiveDb(application);
    const std::string layerID = ObjectLayerID(*db, objectID);
    const auto layer =
        AutoObject<ITerrimLayer>([&](auto out) { return db->LayerFromID(layerID.c_str(), out); });
    return AutoText([&](auto out) { return layer->Get_Name(out); });
}

void SelectObjectInItsLayer(ITerrimApplication& application, const std::string& objectID) {
    // The layer id is resolved before the project view is fetched, so an unknown object raises
    // before anything on screen changes.
    const std::string layerID = ObjectLayerID(*ActiveDb(application), objectID);
    const auto project = AutoObject<ITerrimProjectView>(
        [&](auto out) { return application.Get_ActiveProjectView(out); });
    TComPtr<ITerrimLayerView> layerView;
    CheckEResult(project->FindLayerView(layerID.c_str(), layerView.Put()));
    // A layer outside the project has no view to make active; the object is
    // still selected.
    if (layerView) CheckEResult(project->Set_ActiveLayerView(layerView.Get()));
    const auto selection =
        AutoObject<ITerrimSelection>([&](auto out) { return application.Get_Selection(out); });
    CheckEResult(selection->SelectAlone(objectID.c_str(), -1));
}

TGlobalID GlobalIDOf(ITerrimDb& db, const std::string& localID) {
    TGlobalID id;
    TBStr space;
    // The host fills both the space text and the number in one call.
    CheckEResult(db.LocalIDToGlobalID(localID.c_str(), space.Put(), &id.Number));
    id.Space = space.Str();
    return id;
}

std::optional<std::string> LocalIDOf(ITerrimDb& db, const TGlobalID& id) {
    TBStr local;
    // Unlike the other calls, a negative result here is not raised; it means the id is absent and
    // gives nullopt.
    if (db.GlobalIDToLocalID(id.Space.c_str(), id.Number, local.Put()) < 0) return std::nullopt;
    return local.Str();
}

bool LayerExists(ITerrimDb& db, const std::string& id) {
    return AutoBool([&](auto out) { return db.LayerExists(id.c_str(), out); });
}

bool StyleExists(ITerrimDb& db, const std::string& id) {
    return AutoBool([&](auto out) { return db.StyleExists(id.c_str(), out); });
}

std::string StyleLayerID(ITerrimDb& db, const std::string& styleID) {
    // The chain runs from the style to the layer it belongs to, then to that layer's id.
    const auto style =
        AutoObject<ITerrimStyle>([&](auto out) { return db.StyleFromID(styleID.c_str(), out); });
    const auto layer = AutoObject<ITerrimLayer>([&](auto out) { return style->Get_Layer(out); });
    return AutoText([&](auto out) { return layer->Get_ID(out); });
}
