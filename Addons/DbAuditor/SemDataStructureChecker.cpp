/*
 * Runs the semantic table checks layer by layer and table by table, reports each failure as a
 * checker error whose ObjectID is the semantic table's id, and supplies the repairs and the way an
 * error is shown. Check walks the layers of the scope and hands each table to CheckTable, which
 * runs the table, field, index, key and row tests in turn. Recheck instead clears the held errors
 * and reruns CheckTable only on the tables those errors named. The key and row tests share
 * SortedKeys, which reads the key columns of the rows without nulls and sorts them, so that
 * repeats sit side by side and lookups are binary searches. Every repair looks its table up again
 * by ObjectID in the active database, so it acts on the database as it stands when the repair
 * runs.
 */
#include "Addons/DbAuditor/SemDataStructureChecker.h"

#include "Addons/DbAuditor/DbAutomation.h"
#include "Platform/CodePages.h"
#include "Platform/Quoting.h"
#include "TmLib/TmSysUtils.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr const char* kCheckCaption = "Проверка структуры семантических таблиц";
// Both the key test's query and IsUniqueKeyIndex use these names, so a one-to-one table's key is
// the single field and a one-to-many table's key is the pair.
constexpr const char* kKeyField = "ID";
constexpr const char* kLinkField = "SIMID";
// Compared whole against an index's field list, so an index listed as "ID; SIMID", with a space
// inside, does not count as the pair key.
constexpr const char* kKeyPair = "ID;SIMID";

// The condition that leaves out rows with a null in their key; the only SQL
// the checker writes itself, so its names go through the one quoting.
std::string KeyHasNoNull(bool byPair) {
    // Built from QuoteIdentifier so that the field names follow the store's quoting. The pair form
    // adds the second field, so a row is kept only when both key fields are set.
    std::string condition = " NOT (" + QuoteIdentifier(kKeyField) + " IS NULL)";
    if (byPair) condition += " AND NOT (" + QuoteIdentifier(kLinkField) + " IS NULL)";
    return condition;
}

std::string Trimmed(const std::string& text) {
    // For "  ID;SIMID " first is 2 and the last non-space is at 9, so the substring is 8
    // characters long and reads "ID;SIMID". Text of spaces only, or empty text, gives an empty
    // string.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> FieldNames(ITerrimSemDbTable& dbTable) {
    const auto fields =
        AutoObject<ITerrimSemDbFields>([&](auto** v) { return dbTable.Get_Fields(v); });
    // The count is read once, and the names are collected in index order from 0 to count - 1.
    const std::int32_t count = AutoInt([&](auto* v) { return fields->Get_Count(v); });
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto field =
            AutoObject<ITerrimSemDbField>([&](auto** v) { return fields->Get_Item(i, v); });
        names.push_back(AutoText([&](BSTR* v) { return field->Get_Name(v); }));
    }
    return names;
}

bool HasField(const std::vector<std::string>& names, std::string_view wanted) {
    // Any one match is enough, so a table that lists a field twice still passes.
    return std::ranges::any_of(names, [&](const std::string& n) { return SameText(n, wanted); });
}

// The table's first index (the primary one when there is one); none when it
// has no index.
TComPtr<ITerrimSemDbIndex> FirstIndex(ITerrimSemDbTable& dbTable) {
    const auto indexes =
        AutoObject<ITerrimSemDbIndexes>([&](auto** v) { return dbTable.Get_Indexes(v); });
    // Only item 0 is looked at: whichever index the store lists first is taken as the primary one.
    if (AutoInt([&](auto* v) { return indexes->Get_Count(v); }) == 0) return {};
    return AutoObject<ITerrimSemDbIndex>([&](auto** v) { return indexes->Get_Item(0, v); });
}

// Unique over exactly the key of the link type: then no key can repeat.
bool IsUniqueKeyIndex(ITerrimSemDbIndex& index, std::int32_t linkType) {
    const std::string fields = Trimmed(AutoText([&](BSTR* v) { return index.Get_Fields(v); }));
    // Any link type other than one-to-one or one-to-many never matches, so such a table always
    // fails the index test. The field list must equal the key exactly; an index over more fields
    // does not qualify even when it is unique.
    const bool keyFields = (linkType == kAutomationOneToOne && SameText(fields, kKeyField)) ||
                           (linkType == kAutomationOneToMany && SameText(fields, kKeyPair));
    // The unique flag is read only when the fields already match, because && stops at a false left
    // side.
    return keyFields && AutoBool([&](BOOL* v) { return index.Get_Unique(v); });
}

std::string TableID(ITerrimSemTable& table) {
    return AutoText([&](BSTR* v) { return table.Get_ID(v); });
}

std::string TableName(ITerrimSemTable& table) {
    return AutoText([&](BSTR* v) { return table.Get_Name(v); });
}

std::string CellText(ITerrimRows& rows, std::int32_t row, std::int32_t field) {
    TVariant value;
    CheckEResult(rows.GetValue(row, field, value.Put()));
    return value.AsText();
}

// A row's key: its ID and, in a one-to-many table, its SIMID.
using TRowKey = std::pair<std::string, std::string>;

// The keys of the rows whose key has no null, sorted, one progress step per
// row; empty when the run is stopped.
std::vector<TRowKey> SortedKeys(ITerrimSemDbTable& dbTable, bool byPair,
                                TTaskExecution& execution) {
    // Only the key columns are selected, under the no-null condition, so rows with a null key
    // never reach the key or row tests.
    const auto rows = AutoObject<ITerrimRows>([&](auto** v) {
        return dbTable.SelectData(byPair ? kKeyPair : kKeyField, KeyHasNoNull(byPair).c_str(), v);
    });
    const std::int32_t rowCount = AutoInt([&](auto* v) { return rows->Get_Count(v); });
    std::vector<TRowKey> keys;
    // Reserved from the reported count, so the loop below adds no reallocations while it fills the
    // vector.
    keys.reserve(static_cast<std::size_t>(rowCount));
    for (std::int32_t r = 0; r < rowCount; ++r) {
        // Checked before each row. A stop returns an empty list rather than a partial one, so a
        // caller never works on half the keys.
        if (execution.Terminated()) return {};
        execution.Step({});
        // A one-to-one key keeps an empty second part, which lets RecordTest search with
        // TRowKey(objectID, {}) and match rows exactly.
        keys.emplace_back(CellText(*rows, r, 0), byPair ? CellText(*rows, r, 1) : std::string());
    }
    // Sorting puts equal keys next to each other, which DuplicateTest relies on for its grouping
    // and RecordTest relies on for binary_search.
    std::ranges::sort(keys);
    return keys;
}

std::string DuplicateMessage(const TRowKey& key, bool byPair, const std::string& tableName) {
    if (!byPair)
        return FormatText("Несколько записей для объекта \"%0:s\" в семантической таблице "
                          "\"%1:s\"",
                          {key.first, tableName});
    return FormatText("Несколько записей для объекта \"%0:s\" с SIMID \"%1:s\" в семантической "
                      "таблице \"%2:s\"",
                      {key.first, key.second, tableName});
}

// The layer of the scope that owns each semantic table, by table id.
std::unordered_map<std::string, std::string> TableOwners(TTerrimDb& scope) {
    std::unordered_map<std::string, std::string> owners;
    for (const auto layers = scope.CreateLayerEnumerator(); !layers->Eof(); layers->Next()) {
        const TComPtr<ITerrimLayer> layer = layers->Current();
        const std::string layerID = AutoText([&](BSTR* v) { return layer->Get_ID(v); });
        const auto tables =
            AutoObject<ITerrimSemTables>([&](auto** v) { return layer->Get_SemTables(v); });
        const std::int32_t count = AutoInt([&](auto* v) { return tables->Get_Count(v); });
        for (std::int32_t k = 0; k < count; ++k) {
            const auto table =
                AutoObject<ITerrimSemTable>([&](auto** v) { return tables->Get_Item(k, v); });
            // try_emplace keeps the first layer found for a table id, so a table listed under two
            // layers is credited to the earlier layer.
            owners.try_emplace(TableID(*table), layerID);
        }
    }
    return owners;
}

} // namespace

std::string SemTableCaption(const std::string& tableID) {
    return FormatText("Семантическая таблица \"%s\"", {tableID});
}

std::string MapObjectCaption(const std::string& objectID) {
    return FormatText("Пространственный объект \"%s\"", {objectID});
}

// ObjectID is the table id, while the base is given the map object's caption; GetCaption in the
// header answers with TableCaption instead.
TObjectRowsError::TObjectRowsError(const std::string& tableID, std::string message,
                                   TRefPtr<TCheckerErrorType> errorType,
                                   const std::string& mapObjectID)
    : TCheckerError(tableID, std::move(message), MapObjectCaption(mapObjectID),
                    std::move(errorType)),
      MapObjectID(mapObjectID), TableCaption(SemTableCaption(tableID)) {}

// The message names the object and the table by their ids, and it is built here so every
// missing-row error reads alike.
TOneToOneCheckerError::TOneToOneCheckerError(const std::string& tableID,
                                             TRefPtr<TCheckerErrorType> errorType,
                                             const std::string& mapObjectID)
    : TObjectRowsError(tableID,
                       FormatText("Не найдена запись для объекта \"%0:s\" в семантической "
                                  "таблице \"%1:s\"",
                                  {mapObjectID, tableID}),
                       std::move(errorType), mapObjectID) {}

bool TSemDataCheckerOption::Edit(TCheckerOptionUi& ui) {
    ui.ShowMessage("Дополнительные настройки", "Для данного модуля нет дополнительных настроек");
    return false;
}

// Seven error types are registered here. Four of them get a repair, each added right after its own
// type, and the index and duplicate errors both repair through RebuildKeyIndex.
TSemDataStructureChecker::TSemDataStructureChecker()
    : TCommonDbChecker("SemDataStructureCheck", kCheckCaption,
                       "Проверяет на ошибки структуру семантических таблиц ",
                       "Проверка семантических обьектов") {
    DontExistTable = AddErrorType(false, "DontExistTable", "Не существует семантической таблицы");
    AddRepairAction(*DontExistTable,
                    std::make_unique<TRepairAction>("DeleteIndexInSemTables", "Удалить запись",
                                                    "Удаление таблицы"),
                    [this](TCheckerError& e) {
                        // The lambda returns true once the call returns; a failure reaches the
                        // caller as an exception instead.
                        DeleteTableDescription(e);
                        return true;
                    });
    // This type and DontHavePrimaryIndex get no repair action.
    DontExsistFieldID = AddErrorType(false, "DontExsistFieldID", "Не существует поля ID");
    DontExsistFieldsIDSEMID =
        AddErrorType(false, "DontExsistFieldsIDSEMID",
                     "Не существует полей ID и SemID  для таблицы один ко многим");
    DontHavePrimaryIndex =
        AddErrorType(true, "DontHavePrimaryIndex", "Не существует первичного индекса");
    PrimaryIndexIsInvalid =
        AddErrorType(true, "PrimaryIndexIsInvalid", "Неверный первичный индекс");
    AddRepairAction(*PrimaryIndexIsInvalid,
                    std::make_unique<TRepairAction>("RebuildPrimaryIndex",
                                                    "Перестроить первичный индекс",
                                                    "Перестроение первичного индекса"),
                    [this](TCheckerError& e) {
                        RebuildKeyIndex(e);
                        return true;
                    });
    SpaceObjectNotFindInDBTable = AddErrorType(false, "SpaceObjectNotFindInDBTable",
                                               "Не найдена запись для пространственного объекта");
    AddRepairAction(
        *SpaceObjectNotFindInDBTable,
        std::make_unique<TRepairAction>("AddRecordToOneToOneTable", "Добавить запись",
                                        "Добавляет пустую запись в таблицу вида \"Один к одному\""),
        [this](TCheckerError& e) {
            AddOneToOneRecord(e);
            return true;
        });
    DuplicateRecordsInDBTable = AddErrorType(false, "DuplicateRecordsInDBTable",
                                             "Несколько записей для пространственного объекта");
    AddRepairAction(*DuplicateRecordsInDBTable,
                    std::make_unique<TRepairAction>("DeleteDuplicateRecords",
                                                    "Удалить лишние записи",
                                                    "Удаление лишних записей (кроме последней)"),
                    [this](TCheckerError& e) {
                        // The duplicate repair is the same call as the index repair, so whichever
                        // of a table's errors is repaired first does the work for all of them.
                        RebuildKeyIndex(e);
                        return true;
                    });
}

std::unique_ptr<TTerrimDbCheckerOption> TSemDataStructureChecker::CreateOption() {
    return std::make_unique<TSemDataCheckerOption>(*this);
}

TComPtr<ITerrimDb> TSemDataStructureChecker::ActiveDb() const {
    // Throws both when no provider is set and when the provider has no active database, so callers
    // can use the result without a check.
    TComPtr<ITerrimDb> db = ScopeProvider ? ScopeProvider->GetActiveDb() : TComPtr<ITerrimDb>();
    if (!db) throw Exception("Нет активной базы данных");
    return db;
}

// ---- Check ------------------------------------------------------------------------------

void TSemDataStructureChecker::Check(TTerrimDb& scope, TTaskExecution& execution) {
    BeginRun(scope, execution);
    const TRefPtr<TCheckLayerEnumerator> layers = scope.CreateLayerEnumerator();
    // The stage counts one step per layer; each layer's step is taken inside the loop before its
    // tables are checked.
    const TTaskStage stage(execution, kCheckCaption, layers->Count());
    TRunEnd end(*this);
    // The counter lives in end, so the count it ends the run with includes the layers visited
    // before a stop or an exception.
    std::int32_t& visited = end.Visited;
    // With no layers the run ends before ActiveDb is asked, so an empty scope never throws for a
    // missing database.
    if (layers->Eof()) return;
    const TComPtr<ITerrimDb> db = ActiveDb();
    for (; !layers->Eof() && !execution.Terminated(); layers->Next()) {
        const TComPtr<ITerrimLayer> layer = layers->Current();
        ++visited;
        const std::string layerID = AutoText([&](BSTR* v) { return layer->Get_ID(v); });
        try {
            execution.Step(FormatText("Проверка слоя \"%s\" (%d / %d)",
                                      {AutoText([&](BSTR* v) { return layer->Get_Name(v); }),
                                       std::to_string(visited), std::to_string(layers->Count())}));
            // visited == 1 marks the first layer, so that CheckLayer calls Idle only once per run.
            CheckLayer(*db, *layer, layerID, visited == 1);
        } catch (const std::exception& e) {
            // A layer whose tables cannot be listed is reported; the run goes on.
            AddExceptionError(e, layerID, FormatText("Слой \"%s\"", {layerID}), layerID);
        }
    }
}

// Errors from a single table are caught inside the loop, so a bad table is reported and the rest
// of the layer is still checked.
void TSemDataStructureChecker::CheckLayer(ITerrimDb& db, ITerrimLayer& layer,
                                          const std::string& layerID, bool first) {
    TTaskExecution& execution = CurrentExecution();
    const TTaskStage stage(execution, FormatText("Проверка семантической таблицы \"%s\"", {""}),
                           -1);
    const auto tables =
        AutoObject<ITerrimSemTables>([&](auto** v) { return layer.Get_SemTables(v); });
    // The count is read once. Termination is tested before each table, and a stop leaves the
    // remaining tables unchecked without reporting them.
    const std::int32_t count = AutoInt([&](auto* v) { return tables->Get_Count(v); });
    for (std::int32_t k = 0; k < count && !execution.Terminated(); ++k) {
        // Declared outside the try so the catch can name the table; an exception thrown before
        // TableID sets it reports an empty id.
        std::string tableID;
        try {
            const auto table =
                AutoObject<ITerrimSemTable>([&](auto** v) { return tables->Get_Item(k, v); });
            tableID = TableID(*table);
            execution.SetTextFmt("Проверка семантической таблицы \"%s\" (%d / %d)",
                                 {TableName(*table), std::to_string(k + 1), std::to_string(count)});
            // Only the first table of the first layer calls Idle, once per run.
            if (first && k == 0) execution.Idle();
            CheckTable(db, *table, layerID);
        } catch (const std::exception& e) {
            AddExceptionError(e, tableID, SemTableCaption(tableID), layerID);
        }
    }
}

void TSemDataStructureChecker::CheckTable(ITerrimDb& db, ITerrimSemTable& table,
                                          const std::string& layerID) {
    const std::string tableID = TableID(table);
    // A missing SQL table stops every later test, since they all need the table open.
    if (!TableTest(db, table, tableID, layerID)) return;
    const auto dbTable =
        AutoObject<ITerrimSemDbTable>([&](auto** v) { return table.Get_SemDbTable(v); });
    const std::int32_t linkType = AutoInt([&](auto* v) { return table.Get_LinkType(v); });
    // Both tests run before the field result is checked, so one table can report a missing field
    // and a bad index together.
    const bool fieldsPass = FieldTest(*dbTable, linkType, tableID, layerID);
    const bool indexPasses = IndexTest(*dbTable, table, linkType, tableID, layerID);
    if (!fieldsPass) return;
    // A unique index over the key, once seen, rules out doubled keys without
    // reading the rows.
    const bool keyIsUnique = PrimaryIndexIsInvalid->Checked && indexPasses;
    if (DuplicateRecordsInDBTable->Checked && !keyIsUnique)
        DuplicateTest(*dbTable, table, linkType, tableID, layerID);
    // The row test needs indexPasses: with the index test on, only a table whose key index is
    // unique reaches it, and a one-to-many table never does.
    if (indexPasses && SpaceObjectNotFindInDBTable->Checked && linkType == kAutomationOneToOne)
        RecordTest(db, *dbTable, tableID, layerID);
}

void TSemDataStructureChecker::AddTableError(TRefPtr<TCheckerErrorType> type,
                                             const std::string& message, const std::string& tableID,
                                             const std::string& layerID) {
    // Every table-level error carries the table id as ObjectID and the table's caption, which is
    // what Recheck later collects to know which tables to revisit.
    AddError(MakeRef<TCheckerError>(tableID, message, SemTableCaption(tableID), std::move(type)),
             layerID);
}

bool TSemDataStructureChecker::TableTest(ITerrimDb& db, ITerrimSemTable& table,
                                         const std::string& tableID, const std::string& layerID) {
    const std::string dbName = AutoText([&](BSTR* v) { return table.Get_SemDbTableName(v); });
    // Turning this type off makes every table pass, and the later tests then fetch the SQL table
    // regardless.
    if (!DontExistTable->Checked) return true;
    const auto dbTables =
        AutoObject<ITerrimSemDbTables>([&](auto** v) { return db.Get_SemDbTables(v); });
    if (AutoBool([&](BOOL* v) { return dbTables->Exists(dbName.c_str(), v); })) return true;
    AddTableError(DontExistTable,
                  FormatText("Не найдена таблица \"%0:s\" семантической таблицы \"%1:s\"",
                             {dbName, TableName(table)}),
                  tableID, layerID);
    return false;
}

bool TSemDataStructureChecker::FieldTest(ITerrimSemDbTable& dbTable, std::int32_t linkType,
                                         const std::string& tableID, const std::string& layerID) {
    // The flag of the one-to-many error switches off the ID field check as well;
    // DontExsistFieldID's own flag is never read.
    if (!DontExsistFieldsIDSEMID->Checked) return true;
    const std::vector<std::string> names = FieldNames(dbTable);
    bool passes = true;
    // Both fields are checked before returning, so a one-to-many table missing both gets two
    // errors.
    if (!HasField(names, kKeyField)) {
        AddTableError(
            DontExsistFieldID,
            FormatText("Для семантической таблицы \"%0:s\" не найдено поле ID", {tableID}), tableID,
            layerID);
        passes = false;
    }
    if (linkType == kAutomationOneToMany && !HasField(names, kLinkField)) {
        AddTableError(DontExsistFieldsIDSEMID,
                      FormatText("Для семантической таблицы \"%0:s\" вида один-ко-многим не "
                                 "найдено поле SIMID",
                                 {tableID}),
                      tableID, layerID);
        passes = false;
    }
    return passes;
}

bool TSemDataStructureChecker::IndexTest(ITerrimSemDbTable& dbTable, ITerrimSemTable& table,
                                         std::int32_t linkType, const std::string& tableID,
                                         const std::string& layerID) {
    if (!PrimaryIndexIsInvalid->Checked) return true;
    const TComPtr<ITerrimSemDbIndex> primary = FirstIndex(dbTable);
    // No index at all is reported as the missing-index type, while an index with the wrong shape
    // is reported as the invalid type; the table fails either way.
    if (!primary) {
        AddTableError(DontHavePrimaryIndex,
                      FormatText("У семантической таблицы \"%0:s\" не задан первичный индекс",
                                 {TableName(table)}),
                      tableID, layerID);
        return false;
    }
    if (IsUniqueKeyIndex(*primary, linkType)) return true;
    AddTableError(
        PrimaryIndexIsInvalid,
        FormatText("Не верный первичный индекс семантической таблицы \"%0:s\"", {TableName(table)}),
        tableID, layerID);
    return false;
}

void TSemDataStructureChecker::RecordTest(ITerrimDb& db, ITerrimSemDbTable& dbTable,
                                          const std::string& tableID, const std::string& layerID) {
    TTaskExecution& execution = CurrentExecution();
    // Keys are read without the pair, since only one-to-one tables reach this test. A stop during
    // reading leaves keys empty, but the loop below then returns before its first object, so no
    // false missing-row errors are added.
    const std::vector<TRowKey> keys = SortedKeys(dbTable, false, execution);
    const auto objects =
        AutoObject<ITerrimMapObjects>([&](auto** v) { return db.Get_MapObjects(v); });
    const TVariant layer = TVariant::Text(layerID);
    const auto query = AutoObject<ITerrimMapObjectsQuery>(
        [&](auto** v) { return objects->QueryByLayers(layer.Value(), v); });
    // Each object of the layer costs one binary search over the sorted keys, O(log n) per object.
    while (!AutoBool([&](BOOL* v) { return query->Get_EOF(v); })) {
        if (execution.Terminated()) return;
        execution.Step({});
        const std::string objectID = AutoText([&](BSTR* v) { return query->Get_ObjectID(v); });
        if (!std::ranges::binary_search(keys, TRowKey(objectID, {})))
            AddError(MakeRef<TOneToOneCheckerError>(tableID, SpaceObjectNotFindInDBTable, objectID),
                     layerID);
        // Reached whether or not an error was added, so every object is visited once.
        CheckEResult(query->MoveNext());
    }
}

// Rows with a null key are left alone, as the row test leaves them.
void TSemDataStructureChecker::DuplicateTest(ITerrimSemDbTable& dbTable, ITerrimSemTable& table,
                                             std::int32_t linkType, const std::string& tableID,
                                             const std::string& layerID) {
    // Only a one-to-many table uses the pair as its key; every other link type is grouped by ID
    // alone.
    const bool byPair = linkType == kAutomationOneToMany;
    const std::vector<TRowKey> keys = SortedKeys(dbTable, byPair, CurrentExecution());
    const std::string tableName = TableName(table);
    for (auto at = keys.begin(); at != keys.end();) {
        // upper_bound finds the end of the run of equal keys. Sorted keys (a,""),(a,""),(b,"")
        // give a run of 2 for a and one error, then a run of 1 for b and none, so each repeated
        // key yields exactly one error however many rows share it.
        const auto groupEnd = std::upper_bound(at, keys.end(), *at);
        if (groupEnd - at > 1)
            AddError(MakeRef<TObjectRowsError>(tableID, DuplicateMessage(*at, byPair, tableName),
                                               DuplicateRecordsInDBTable, at->first),
                     layerID);
        at = groupEnd;
    }
}

// ---- Recheck ----------------------------------------------------------------------------

void TSemDataStructureChecker::Recheck(TTerrimDb& scope, TTaskExecution& execution) {
    BeginRecheck(scope, execution);
    std::vector<std::string> tableIDs;
    // Distinct table ids in order of first appearance, so a table with several errors is checked
    // only once.
    for (const auto& error : Errors.All())
        if (std::ranges::find(tableIDs, error->ObjectID) == tableIDs.end())
            tableIDs.push_back(error->ObjectID);
    // Owners are gathered, and the ids above collected, before Clear empties the list they were
    // read from.
    const std::unordered_map<std::string, std::string> owners = TableOwners(scope);
    Errors.Clear();
    const TComPtr<ITerrimDb> db = ActiveDb();
    {
        // The stage is scoped to close before EndRecheck runs.
        const TTaskStage stage(execution, "", static_cast<std::int32_t>(tableIDs.size()));
        RecheckTables(*db, tableIDs, owners);
    }
    EndRecheck();
}

void TSemDataStructureChecker::RecheckTables(
    ITerrimDb& db, const std::vector<std::string>& tableIDs,
    const std::unordered_map<std::string, std::string>& owners) {
    TTaskExecution& execution = CurrentExecution();
    for (std::size_t i = 0; i < tableIDs.size() && !execution.Terminated(); ++i) {
        const std::string& tableID = tableIDs[i];
        const auto owner = owners.find(tableID);
        // A table that no layer owns is checked with an empty layer id.
        const std::string layerID = owner == owners.end() ? std::string() : owner->second;
        try {
            // A table whose description a repair deleted is no longer there.
            if (!AutoBool([&](BOOL* v) { return db.SemTableExists(tableID.c_str(), v); })) continue;
            const auto table = AutoObject<ITerrimSemTable>(
                [&](auto** v) { return db.SemTableFromID(tableID.c_str(), v); });
            AutoObject<ITerrimLayer>([&](auto** v) { return db.LayerFromID(layerID.c_str(), v); });
            const std::string text = FormatText("Проверка семантической таблицы \"%s\"", {tableID});
            execution.SetText(text);
            // Only the first table calls Idle, matching the once-per-run call in Check.
            if (i == 0) execution.Idle();
            CheckTable(db, *table, layerID);
            // The step is taken only after a table was checked without an exception; a skipped or
            // failed table takes no step.
            execution.Step(text);
        } catch (const std::exception& e) {
            AddExceptionError(e, tableID, SemTableCaption(tableID), layerID);
        }
    }
}

// ---- Repairs ----------------------------------------------------------------------------

void TSemDataStructureChecker::DeleteTableDescription(TCheckerError& error) {
    const TComPtr<ITerrimDb> db = ActiveDb();
    const char* id = error.ObjectID.c_str();
    // The table may already be gone, through an earlier repair in the same pass, and then there is
    // nothing left to delete.
    if (!AutoBool([&](BOOL* v) { return db->SemTableExists(id, v); })) return;
    const auto table =
        AutoObject<ITerrimSemTable>([&](auto** v) { return db->SemTableFromID(id, v); });
    CheckEResult(table->Delete());
}

// A failure is not swallowed: the repair pass logs it and counts the error
// as not repaired.
void TSemDataStructureChecker::AddOneToOneRecord(TCheckerError& error) {
    const auto* missing = dynamic_cast<const TOneToOneCheckerError*>(&error);
    // The repair needs the map object id that only this subclass carries; any other error throws
    // here and so counts as not repaired.
    if (!missing) throw Exception("Ошибка не указывает объект без записи: " + error.Message);
    const TComPtr<ITerrimDb> db = ActiveDb();
    const auto table = AutoObject<ITerrimSemTable>(
        [&](auto** v) { return db->SemTableFromID(error.ObjectID.c_str(), v); });
    const auto dbTable =
        AutoObject<ITerrimSemDbTable>([&](auto** v) { return table->Get_SemDbTable(v); });
    const TVariant value = TVariant::Text(missing->MapObjectID);
    // Only the key field is written, holding the object id; every other field of the new row is
    // left to the store.
    CheckEResult(dbTable->InsertData(kKeyField, &value.Value(), 1));
}

// A table brings one error per repeated key besides its index error; once
// an earlier repair of the pass made its key index unique, the rest find
// nothing to do.
void TSemDataStructureChecker::RebuildKeyIndex(TCheckerError& error) {
    const TComPtr<ITerrimDb> db = ActiveDb();
    const auto table = AutoObject<ITerrimSemTable>(
        [&](auto** v) { return db->SemTableFromID(error.ObjectID.c_str(), v); });
    const auto dbTable =
        AutoObject<ITerrimSemDbTable>([&](auto** v) { return table->Get_SemDbTable(v); });
    const std::int32_t linkType = AutoInt([&](auto* v) { return table->Get_LinkType(v); });
    const TComPtr<ITerrimSemDbIndex> primary = FirstIndex(*dbTable);
    // The index is checked again here because an earlier repair in the pass may already have made
    // it unique, which turns this call into a no-op.
    if (primary && IsUniqueKeyIndex(*primary, linkType)) return;
    CheckEResult(table->RebuildKeyIndex());
}

// ---- Showing an error -------------------------------------------------------------------

bool TSemDataStructureChecker::ShowError(ITerrimApplication& application, TCheckerError& error) {
    // Only errors about a map object's rows try the map view; any other error opens the explorer
    // at its table.
    if (const auto* rows = dynamic_cast<const TObjectRowsError*>(&error)) {
        try {
            const auto db =
                AutoObject<ITerrimDb>([&](auto** v) { return application.Get_ActiveDb(v); });
            const auto objects =
                AutoObject<ITerrimMapObjects>([&](auto** v) { return db->Get_MapObjects(v); });
            const char* id = rows->MapObjectID.c_str();
            const auto object =
                AutoObject<ITerrimMapObject>([&](auto** v) { return objects->GetObject(id, v); });
            const auto selection = AutoObject<ITerrimSelection>(
                [&](auto** v) { return application.Get_Selection(v); });
            // The object is selected by itself before the view moves to fit its bounds.
            CheckEResult(selection->SelectAlone(id, -1));
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            CheckEResult(object->Get_X1(&x1));
            CheckEResult(object->Get_Y1(&y1));
            CheckEResult(object->Get_X2(&x2));
            CheckEResult(object->Get_Y2(&y2));
            const auto main = AutoObject<ITerrimMainWindow>(
                [&](auto** v) { return application.Get_MainWindow(v); });
            const auto window =
                AutoObject<ITerrimMapWindow>([&](auto** v) { return main->Get_MapWindow(v); });
            const auto navigator =
                AutoObject<ITerrimNavigator>([&](auto** v) { return window->Get_Navigator(v); });
            // The object's bounding box, read from the four corner values above, is what the map
            // window is fitted to.
            CheckEResult(navigator->FitWorldBounds(x1, y1, x2, y2, kFitAlwaysScale));
            CheckEResult(application.OpenWindow("MapObjectWindow", ""));
            return true;
        } catch (const std::exception&) {
            // The explorer shows the table instead.
        }
    }
    // Reached both for table-level errors and when any step of the map view threw; the explorer
    // opens at the table id held in ObjectID.
    CheckEResult(application.OpenWindow("ExplorerWindow", error.ObjectID.c_str()));
    return true;
}
