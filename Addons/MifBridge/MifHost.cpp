/*
 * Reads what the import needs from the host, through the add-on API and automation application a
 * TMifHost bundles: the active database, the project view and its territory, a late-bound cache
 * drop, and a layer's semantic tables with their fields. Required calls raise through
 * CheckEResult. ProjectView, ProjectArea and DropCache instead answer none or return quietly when
 * the application or a call fails.
 */
#include "Addons/MifBridge/MifHost.h"

namespace {

// Checks the getter's result before reading the text it filled, so one expression both fetches and
// converts a name.
std::string BStrOf(HRESULT result, TBStr& text) {
    CheckEResult(result);
    return text.Str();
}

// Names and data types come from the database table's field list. Each caption is looked up by
// name in the semantic table's field infos and falls back to the field name when it is absent,
// failed or empty.
std::vector<TLayerTableField> ReadTableFields(const TMifHost& host, const TM2ID& tableID) {
    TComPtr<ITerrimSemTable> table;
    CheckEResult(ActiveDb(host)->SemTableFromID(tableID.Get().c_str(), table.Put()));
    TComPtr<ITerrimSemDbTable> dbTable;
    TComPtr<ITerrimSemDbFields> dbFields;
    TComPtr<ITerrimSemFieldInfos> infos;
    CheckEResult(table->Get_SemDbTable(dbTable.Put()));
    CheckEResult(dbTable->Get_Fields(dbFields.Put()));
    CheckEResult(table->Get_FieldInfos(infos.Put()));
    std::int32_t count = 0;
    CheckEResult(dbFields->Get_Count(&count));
    std::vector<TLayerTableField> fields;
    for (std::int32_t i = 0; i < count; ++i) {
        TComPtr<ITerrimSemDbField> field;
        CheckEResult(dbFields->Get_Item(i, field.Put()));
        TBStr name;
        TLayerTableField f;
        f.FieldName = BStrOf(field->Get_Name(name.Put()), name);
        // Key fields are dropped before their type is read, so they never reach a TLayerTable.
        if (IsKeyField(f.FieldName)) continue;
        CheckEResult(field->Get_DataType(&f.DataType));
        TComPtr<ITerrimSemFieldInfo> info;
        TBStr caption;
        // Only an exact S_OK with a non-null info counts as found; a missing caption is not an
        // error.
        if (infos->ItemByName(f.FieldName.c_str(), info.Put()) == S_OK && info &&
            SUCCEEDED(info->Get_Caption(caption.Put())))
            f.Caption = caption.Str();
        if (f.Caption.empty()) f.Caption = f.FieldName;
        fields.push_back(std::move(f));
    }
    return fields;
}

} // namespace

TMifHost TMifHost::FromManager(const TComPtr<IM2AddOnManager>& manager) {
    return {TM2GISDatabase(manager.Query<IM2GISDatabase>()),
            TM2MapProject(manager.Query<IM2MapProject>()),
            TM2MapObjects(manager.Query<IM2MapObjects>()), manager.Query<ITerrimApplication>(),
            TM2MapView(manager.Query<IM2MapView>())};
}

bool IsKeyField(std::string_view name) {
    return SameText(name, "ID") || SameText(name, "SIMID");
}

TComPtr<ITerrimDb> ActiveDb(const TMifHost& host) {
    TComPtr<ITerrimDb> db;
    if (!host.Application) throw Exception("Нет объекта приложения");
    CheckEResult(host.Application->Get_ActiveDb(db.Put()));
    return db;
}

TComPtr<ITerrimProjectView> ProjectView(const TMifHost& host) {
    TComPtr<ITerrimProjectView> view;
    // No application, or anything but S_OK, yields an empty pointer rather than an error.
    if (host.Application && host.Application->Get_ActiveProjectView(view.Put()) != S_OK)
        view.Reset();
    return view;
}

TComPtr<ITerrimArea> ProjectArea(const TMifHost& host) {
    const TComPtr<ITerrimProjectView> view = ProjectView(host);
    TComPtr<ITerrimProject> project;
    TComPtr<ITerrimArea> area;
    // No view, no project or a failed call each mean no territory, and CheckProjectTerritory then
    // checks nothing.
    if (!view || view->Get_Project(project.Put()) != S_OK || !project) return {};
    if (project->Get_Area(area.Put()) != S_OK) area.Reset();
    return area;
}

void DropCache(const TMifHost& host) {
    TComPtr<ITerrimDb> db;
    // Returns quietly when the database cannot be had; the answer of the late-bound call is
    // ignored.
    if (!host.Application || FAILED(host.Application->Get_ActiveDb(db.Put()))) return;
    if (const TComPtr<ITerrimDispatch> late = db.Query<ITerrimDispatch>())
        late->InvokeByName("DropCache");
}

TLayerTable ReadLayerTable(const TMifHost& host, const TM2ID& tableID) {
    const TM2TableAttrs attrs = host.Db.GetTableAttrs(tableID);
    // Any nonzero host flag counts as one-to-one.
    return {tableID, attrs.TableName.Get(), attrs.UserTableName.Get(), attrs.OneToOne != 0,
            ReadTableFields(host, tableID)};
}

std::vector<TLayerTable> ReadLayerTables(const TMifHost& host, const TM2ID& layerID) {
    std::vector<TLayerTable> tables;
    for (const TM2ID& table : host.Db.GetTableList(layerID).ToVector())
        tables.push_back(ReadLayerTable(host, table));
    return tables;
}
