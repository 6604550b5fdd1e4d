#pragma once
// The host as the MIF/MID import sees it: the add-on API, the automation
// application behind it, and the semantic tables of a layer as read from it.
// Every call that may fail raises the host's error; the calls that only help
// (the project view, the cache drop) answer "none" instead.

#include "AddonLib/M2Addon.h"
#include "Sdk/TerrimInterfaces.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The host's BOOL true, as OLE writes it.
inline constexpr BOOL kHostTrue = -1;

// What the import talks to: the add-on API and the automation application
// (which may be absent: then the territory is not checked, no view is hidden
// and the cache is not dropped).
struct TMifHost {
    TM2GISDatabase Db;
    TM2MapProject Project;
    TM2MapObjects Objects;
    TComPtr<ITerrimApplication> Application;
    TM2MapView View; // the export's visible and selected objects

    static TMifHost FromManager(const TComPtr<IM2AddOnManager>& manager);
};

struct TLayerTableField {
    std::string Caption;
    std::string FieldName;
    std::int32_t DataType = 0; // the host's code: 10 string, 20, 22, 30, 40, 42, 50
};

// One semantic table of a layer, without its key fields "ID" and "SIMID".
struct TLayerTable {
    TM2ID TableID{};
    std::string TableName;
    std::string UserTableName;
    bool OneToOne = true;
    std::vector<TLayerTableField> Fields;
};

// The key fields of every semantic table (case ignored).
bool IsKeyField(std::string_view name);

// Raises "Нет объекта приложения" without the automation application.
TComPtr<ITerrimDb> ActiveDb(const TMifHost& host);
// The project view, or none when the host has none to give.
TComPtr<ITerrimProjectView> ProjectView(const TMifHost& host);
// The territory of the project shown, or none.
TComPtr<ITerrimArea> ProjectArea(const TMifHost& host);
// The late-bound call the cache drop is; whatever it answers, the import goes on.
void DropCache(const TMifHost& host);

TLayerTable ReadLayerTable(const TMifHost& host, const TM2ID& tableID);
std::vector<TLayerTable> ReadLayerTables(const TMifHost& host, const TM2ID& layerID);
