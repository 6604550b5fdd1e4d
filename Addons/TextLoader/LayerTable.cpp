/*
 * Collects the attribute tables of a layer, each with its fields. ReadLayerTables gets each
 * table's id, names and one-to-one flag from TM2GISDatabase. For each table, ReadFields reads the
 * field names and captions through the automation interface that AutomationDb obtains from the
 * host. It finds each field's data type by looking its name up in the SQL field list of the same
 * table. FindCaption and FindField look up a field case-insensitively by caption or by name,
 * returning the first match or -1.
 */
#include "Addons/TextLoader/LayerTable.h"

#include "Platform/CodePages.h"
#include "Platform/ComVariant.h"

namespace TextLoader {

namespace {

bool IsKeyField(std::string_view name) {
    // ID and SIMID are left out of the field list whatever their case.
    return SameText(name, "ID") || SameText(name, "SIMID");
}

// Takes a pointer to a getter so one helper reads both the name and the caption of a field.
std::string Text(HRESULT (ITerrimSemFieldInfo::*get)(BSTR*), ITerrimSemFieldInfo& info) {
    TBStr text;
    CheckEResult((info.*get)(text.Put()));
    return text.Str();
}

// Host data type of each SQL field by name.
std::int32_t DataTypeOf(ITerrimSemDbFields& fields, std::string_view name) {
    // A linear search on every call. The first field whose name matches case-insensitively wins,
    // and 0 is returned when no name matches.
    std::int32_t count = 0;
    CheckEResult(fields.Get_Count(&count));
    for (std::int32_t i = 0; i < count; ++i) {
        TComPtr<ITerrimSemDbField> field;
        CheckEResult(fields.Get_Item(i, field.Put()));
        TBStr fieldName;
        CheckEResult(field->Get_Name(fieldName.Put()));
        if (!SameText(fieldName.Str(), name)) continue;
        std::int32_t type = 0;
        CheckEResult(field->Get_DataType(&type));
        return type;
    }
    return 0;
}

// Captions come from the field infos and data types from the SQL table. The two lists are joined
// by field name, not by position.
std::vector<TLayerField> ReadFields(ITerrimDb& automation, const TM2ID& tableID) {
    TComPtr<ITerrimSemTable> table;
    CheckEResult(automation.SemTableFromID(tableID.Get().c_str(), table.Put()));
    TComPtr<ITerrimSemFieldInfos> infos;
    CheckEResult(table->Get_FieldInfos(infos.Put()));
    TComPtr<ITerrimSemDbTable> dbTable;
    CheckEResult(table->Get_SemDbTable(dbTable.Put()));
    TComPtr<ITerrimSemDbFields> dbFields;
    CheckEResult(dbTable->Get_Fields(dbFields.Put()));
    std::int32_t count = 0;
    CheckEResult(infos->Get_Count(&count));
    std::vector<TLayerField> fields;
    for (std::int32_t i = 0; i < count; ++i) {
        TComPtr<ITerrimSemFieldInfo> info;
        CheckEResult(infos->Get_Item(i, info.Put()));
        TLayerField field;
        field.FieldName = Text(&ITerrimSemFieldInfo::Get_Name, *info);
        // Key fields are skipped before their caption is read, so they never reach the table.
        if (IsKeyField(field.FieldName)) continue;
        field.Caption = Text(&ITerrimSemFieldInfo::Get_Caption, *info);
        // An empty caption falls back to the field name, so FindCaption can still find the field.
        if (field.Caption.empty()) field.Caption = field.FieldName;
        field.DataType = DataTypeOf(*dbFields, field.FieldName);
        fields.push_back(std::move(field));
    }
    return fields;
}

} // namespace

int TLayerTable::FindCaption(std::string_view caption) const {
    for (std::size_t i = 0; i < Fields.size(); ++i)
        if (SameText(Fields[i].Caption, caption)) return int(i);
    return -1;
}

int TLayerTable::FindField(std::string_view name) const {
    for (std::size_t i = 0; i < Fields.size(); ++i)
        if (SameText(Fields[i].FieldName, name)) return int(i);
    return -1;
}

TComPtr<ITerrimDb> AutomationDb(IM2AddOnManager& manager) {
    // The host must expose ITerrimApplication through the add-on manager; otherwise this throws
    // with a message.
    const auto application = TComPtr<IM2AddOnManager>(&manager).Query<ITerrimApplication>();
    if (!application) throw Exception("Хост не даёт доступа к базе данных");
    TComPtr<ITerrimDb> db;
    CheckEResult(application->Get_ActiveDb(db.Put()));
    return db;
}

TLayerTableList2 ReadLayerTables(const TM2GISDatabase& db, ITerrimDb& automation,
                                 const TM2ID& layerID) {
    TLayerTableList2 tables;
    // One TLayerTable per table of the layer, in the order GetTableList returns them.
    for (const TM2ID& id : db.GetTableList(layerID).ToVector()) {
        const TM2TableAttrs attrs = db.GetTableAttrs(id);
        TLayerTable table;
        table.TableID = id;
        table.TableName = attrs.TableName.Get();
        table.UserTableName = attrs.UserTableName.Get();
        // Any nonzero OneToOne attribute counts as one-to-one.
        table.OneToOne = attrs.OneToOne != 0;
        table.Fields = ReadFields(automation, id);
        tables.push_back(std::move(table));
    }
    return tables;
}

} // namespace TextLoader
