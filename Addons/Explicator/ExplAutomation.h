#pragma once
// What the explication window asks of the host's automation model: the layer
// of an object for the error list, the way to an object on the map, and the
// global form of ids for scheme documents. Each call raises EHResultError
// with the host's text when the host refuses it.

#include "AddonLib/M2Addon.h"
#include "Sdk/TerrimInterfaces.h"

#include <optional>
#include <string>
#include <vector>

// The ids of a ";"-separated list (the "Ошибочные ID" of a report row),
// each trimmed; empty pieces are skipped.
std::vector<std::string> SplitErrorIDs(const std::string& list);

// The name of the layer the object belongs to.
std::string ObjectLayerName(ITerrimApplication& application, const std::string& objectID);
// Makes the object's layer the active layer view of the active project view
// and selects the object alone through the application's selection.
void SelectObjectInItsLayer(ITerrimApplication& application, const std::string& objectID);

struct TGlobalID {
    std::string Space;
    std::int32_t Number = 0;
};
TGlobalID GlobalIDOf(ITerrimDb& db, const std::string& localID);
// The local id of a global one; none when the database has no such id.
std::optional<std::string> LocalIDOf(ITerrimDb& db, const TGlobalID& id);
bool LayerExists(ITerrimDb& db, const std::string& id);
bool StyleExists(ITerrimDb& db, const std::string& id);
// The id of the layer the style belongs to.
std::string StyleLayerID(ITerrimDb& db, const std::string& styleID);
TComPtr<ITerrimDb> ActiveDb(ITerrimApplication& application);
