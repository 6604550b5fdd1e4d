/*
 * Lets automation add-ons read semantic tables, the SQL tables behind them, and the semantic
 * values of single objects. TAutoSemDbTable turns field lists into SELECT and INSERT statements
 * against the store, respelling names as the table spells them, and copies result rows into
 * TAutoRows so they outlive the query. TAutoSemTable and its field infos read the table record
 * from the store. TAutoSemData and FormatObjectText both find values through FindCell, which
 * searches the tables of the object's layer by name, and CellValue, which converts the stored
 * value through ToVariant.
 */
#include "Host/Model/TerrimSemantics.h"

#include "Host/Model/TerrimLists.h"

#include <algorithm>
#include <charconv>

namespace {

// Field names of a list written "A, B;C".
std::vector<std::string> SplitFields(std::string_view list) {
    // Splits on commas and semicolons, trims spaces at both ends and drops empty names, so "A,
    // B;;C " gives A, B and C. The loop runs while start is at most the size, so the name after
    // the last separator is read too.
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find_first_of(",;", start), list.size());
        std::string name(list.substr(start, end - start));
        // A name of only spaces is emptied whole here, since find_first_not_of gives npos, and is
        // then skipped.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) names.push_back(name);
        start = end + 1;
    }
    return names;
}

// Booleans become 0 or 1, dates stay as their double, null text becomes an empty string, and any
// other kind becomes an SQL null.
TSqlValue FromVariant(const VARIANT& v) {
    switch (v.vt) {
    case vkInt:
        return std::int64_t{v.lVal};
    case vkBool:
        return std::int64_t{v.boolVal != 0};
    case vkDouble:
    case vkDate:
        return v.dblVal;
    case vkText:
        return std::string(v.bstrVal ? v.bstrVal : "");
    default:
        return std::monostate{};
    }
}

// ---- The SQL table behind a semantic table ----------------------------------

class TAutoField : public TComObject<ITerrimSemDbField> {
public:
    // Describes one column from a definition copied in when the field list was built, not read
    // again.
    TAutoField(std::shared_ptr<THostSession> session, TFieldDef def)
        : FSession(std::move(session)), FDef(std::move(def)) {}
    HRESULT Get_Name(BSTR* name) override {
        return FSession->Call("ITerrimSemDbField.Get_Name", [&] { HandText(name, FDef.Name); });
    }
    HRESULT Get_DataType(std::int32_t* type) override {
        return FSession->Call("ITerrimSemDbField.Get_DataType", [&] { Out(type) = FDef.DataType; });
    }
    HRESULT Get_DataSize(std::int32_t* size) override {
        return FSession->Call("ITerrimSemDbField.Get_DataSize", [&] { Out(size) = FDef.Size; });
    }
    HRESULT Get_Precision(std::int32_t* precision) override {
        return FSession->Call("ITerrimSemDbField.Get_Precision",
                              [&] { Out(precision) = FDef.Precision; });
    }

private:
    std::shared_ptr<THostSession> FSession;
    TFieldDef FDef;
};

class TAutoIndex : public TComObject<ITerrimSemDbIndex> {
public:
    TAutoIndex(std::shared_ptr<THostSession> session, std::string name, std::string fields,
               bool unique)
        : FSession(std::move(session)), FName(std::move(name)), FFields(std::move(fields)),
          FUnique(unique) {}
    HRESULT Get_Name(BSTR* name) override {
        return FSession->Call("ITerrimSemDbIndex.Get_Name", [&] { HandText(name, FName); });
    }
    HRESULT Get_Fields(BSTR* fields) override {
        return FSession->Call("ITerrimSemDbIndex.Get_Fields", [&] { HandText(fields, FFields); });
    }
    HRESULT Get_Unique(BOOL* unique) override {
        return FSession->Call("ITerrimSemDbIndex.Get_Unique",
                              [&] { Out(unique) = FUnique ? -1 : 0; });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::string FName, FFields;
    bool FUnique;
};

// Holds the result of a select as copied variants, so reading it needs no open query.
class TAutoRows : public TComObject<ITerrimRows> {
public:
    TAutoRows(std::shared_ptr<THostSession> session, std::vector<std::vector<TVariant>> rows,
              std::int32_t fields)
        : FSession(std::move(session)), FRows(std::move(rows)), FFields(fields) {}
    HRESULT Get_Count(std::int32_t* rows) override {
        return FSession->Call("ITerrimRows.Get_Count",
                              [&] { Out(rows) = static_cast<std::int32_t>(FRows.size()); });
    }
    HRESULT Get_FieldCount(std::int32_t* fields) override {
        return FSession->Call("ITerrimRows.Get_FieldCount", [&] { Out(fields) = FFields; });
    }
    // Both row and field are checked; the stored value is copied and the copy is detached into the
    // output, so FRows keeps its own value and the same cell can be read again.
    HRESULT GetValue(std::int32_t row, std::int32_t field, VARIANT* value) override {
        return FSession->Call("ITerrimRows.GetValue", [&] {
            const std::vector<TVariant>& r = FRows[CheckedIndex(row, FRows.size())];
            TVariant copy = r[CheckedIndex(field, r.size())];
            Out(value) = copy.Detach();
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::vector<std::vector<TVariant>> FRows;
    std::int32_t FFields;
};

// Works on one SQL table by name; its columns and indexes are read from the store at each call.
class TAutoSemDbTable : public TComObject<ITerrimSemDbTable> {
public:
    TAutoSemDbTable(std::shared_ptr<THostSession> session, std::string name)
        : FSession(std::move(session)), FName(std::move(name)) {}

    HRESULT Get_Name(BSTR* name) override {
        return FSession->Call("ITerrimSemDbTable.Get_Name", [&] { HandText(name, FName); });
    }
    // Each column's store type goes through DescribeColumn, so a column whose type the host cannot
    // read is still listed.
    HRESULT Get_Fields(ITerrimSemDbFields** fields) override {
        return FSession->Call("ITerrimSemDbTable.Get_Fields", [&] {
            std::vector<TComPtr<ITerrimSemDbField>> items;
            for (const TGisStore::TSqlColumn& column : Store().SqlTableColumns(FName))
                items.emplace_back(
                    MakeComObject<TAutoField>(FSession, DescribeColumn(column.Name, column.Type)));
            Hand(fields, TComPtr<ITerrimSemDbFields>(
                             MakeComObject<TInterfaceList<ITerrimSemDbFields, ITerrimSemDbField>>(
                                 FSession, std::move(items))));
        });
    }
    HRESULT Get_Indexes(ITerrimSemDbIndexes** indexes) override {
        return FSession->Call("ITerrimSemDbTable.Get_Indexes", [&] {
            Hand(indexes, TComPtr<ITerrimSemDbIndexes>(
                              MakeComObject<TInterfaceList<ITerrimSemDbIndexes, ITerrimSemDbIndex>>(
                                  FSession, Indexes())));
        });
    }
    // Names are resolved by ColumnNames and quoted, so fields "id, Name" on table T select the
    // quoted id and Name from the quoted T. Values are read by position in the order of the names
    // and converted with kdtString, which leaves numbers as Int or Double and text as text.
    HRESULT SelectData(const char* fields, const char* condition, ITerrimRows** rows) override {
        return FSession->Call("ITerrimSemDbTable.SelectData", [&] {
            const std::vector<std::string> names = ColumnNames(fields);
            if (names.empty()) throw EHostError("пустой список полей");
            std::string sql = "SELECT ";
            for (std::size_t i = 0; i < names.size(); ++i)
                sql += (i ? ", " : "") + QuoteIdentifier(names[i]);
            sql += " FROM " + QuoteIdentifier(FName);
            // The condition is the add-on's own SQL text, as the host's table
            // interface has always taken it.
            if (condition && *condition) sql += std::string(" WHERE ") + condition;
            const std::unique_ptr<TStoreRows> read = Store().Select(sql);
            std::vector<std::vector<TVariant>> result;
            while (read->Step()) {
                std::vector<TVariant>& row = result.emplace_back();
                for (std::size_t c = 0; c < names.size(); ++c)
                    row.push_back(ToVariant(read->Value(static_cast<int>(c)), kdtString));
            }
            Hand(rows, MakeAutoRows(FSession, std::move(result),
                                    static_cast<std::int32_t>(names.size())));
        });
    }
    // The count must equal the number of names and values must be given; a negative count cast to
    // size_t can never match, so it is refused too. Each VARIANT is converted by FromVariant in
    // order.
    HRESULT InsertData(const char* fields, const VARIANT* values, std::int32_t count) override {
        return FSession->Call("ITerrimSemDbTable.InsertData", [&] {
            const std::vector<std::string> names = ColumnNames(fields);
            if (names.empty() || static_cast<std::size_t>(count) != names.size() || !values)
                throw EHostError("значений не столько, сколько полей");
            std::vector<TSqlValue> row;
            for (std::size_t i = 0; i < names.size(); ++i)
                row.push_back(FromVariant(values[i]));
            Store().InsertSqlRow(FName, names, row);
        });
    }

private:
    TGisStore& Store() const { return FSession->Store(); }

    // The columns a list names, spelt as the table spells them: a file takes
    // names in any case, the server only as they are, and an add-on written
    // for the one must work over the other. A name of no column stays as
    // given, for the database to refuse.
    std::vector<std::string> ColumnNames(const char* fields) {
        // When several columns match a name apart from case, the last one's spelling is kept.
        std::vector<std::string> names = SplitFields(Arg(fields, "списка полей"));
        const std::vector<TGisStore::TSqlColumn> columns = Store().SqlTableColumns(FName);
        for (std::string& name : names)
            for (const TGisStore::TSqlColumn& column : columns)
                if (SameText(column.Name, name)) name = column.Name;
        return names;
    }

    // An exception from FieldFromType does not fail the whole field list; the column falls back to
    // a kdtString description.
    static TFieldDef DescribeColumn(const std::string& name, const std::string& type) {
        try {
            return FieldFromType(name, type);
        } catch (const Exception&) {
            return {name, type, kdtString, 0, 0}; // a column made outside the host
        }
    }

    // The primary index ("<table>$primary") first, then the others.
    std::vector<TComPtr<ITerrimSemDbIndex>> Indexes() {
        // stable_partition moves the index named after the table plus "$primary", matched in any
        // case, to the front and keeps the others in store order; an index on columns A and B
        // reports its fields as "A;B".
        std::vector<TGisStore::TSqlIndex> listed = Store().SqlTableIndexes(FName);
        std::stable_partition(listed.begin(), listed.end(), [&](const TGisStore::TSqlIndex& n) {
            return SameText(n.Name, FName + "$primary");
        });
        std::vector<TComPtr<ITerrimSemDbIndex>> items;
        for (const TGisStore::TSqlIndex& index : listed) {
            std::string fields;
            for (const std::string& column : index.Columns)
                fields += (fields.empty() ? "" : ";") + column;
            items.emplace_back(
                MakeComObject<TAutoIndex>(FSession, index.Name, fields, index.Unique));
        }
        return items;
    }

    std::shared_ptr<THostSession> FSession;
    std::string FName;
};

class TAutoSemDbTables : public TComObject<ITerrimSemDbTables> {
public:
    explicit TAutoSemDbTables(std::shared_ptr<THostSession> session)
        : FSession(std::move(session)) {}
    // The name is respelt as a semantic table spells it before the store checks for the SQL table.
    HRESULT Exists(const char* name, BOOL* exists) override {
        return FSession->Call("ITerrimSemDbTables.Exists", [&] {
            Out(exists) =
                FSession->Store().SqlTableExists(Spelt(Arg(name, "имени таблицы"))) ? -1 : 0;
        });
    }

private:
    // The name as a semantic table spells it: a file finds its tables in any
    // case, the server only as they are spelt. Other names stay as given.
    std::string Spelt(std::string_view name) {
        // The first semantic table whose name matches in any case gives the spelling.
        TGisStore& store = FSession->Store();
        for (const TKey table : store.AllTables())
            if (const std::string spelt = store.Table(table).TableName; SameText(spelt, name))
                return spelt;
        return std::string(name);
    }

    std::shared_ptr<THostSession> FSession;
};

// ---- Semantic tables ----------------------------------------------------------

class TAutoFieldInfo : public TComObject<ITerrimSemFieldInfo> {
public:
    TAutoFieldInfo(std::shared_ptr<THostSession> session, TSemFieldRecord field)
        : FSession(std::move(session)), FField(std::move(field)) {}
    HRESULT Get_Name(BSTR* name) override {
        return FSession->Call("ITerrimSemFieldInfo.Get_Name",
                              [&] { HandText(name, FField.Def.Name); });
    }
    HRESULT Get_Caption(BSTR* caption) override {
        return FSession->Call("ITerrimSemFieldInfo.Get_Caption",
                              [&] { HandText(caption, FField.Caption); });
    }
    // No reference book is kept here, so the id is empty text.
    HRESULT Get_RefBookID(BSTR* id) override {
        return FSession->Call("ITerrimSemFieldInfo.Get_RefBookID", [&] { HandText(id, ""); });
    }

private:
    std::shared_ptr<THostSession> FSession;
    TSemFieldRecord FField;
};

class TAutoFieldInfos : public TComObject<ITerrimSemFieldInfos> {
public:
    TAutoFieldInfos(std::shared_ptr<THostSession> session, std::vector<TSemFieldRecord> fields)
        : FSession(std::move(session)), FFields(std::move(fields)) {}
    HRESULT Get_Count(std::int32_t* count) override {
        return FSession->Call("ITerrimSemFieldInfos.Get_Count",
                              [&] { Out(count) = static_cast<std::int32_t>(FFields.size()); });
    }
    HRESULT Get_Item(std::int32_t index, ITerrimSemFieldInfo** info) override {
        return FSession->Call("ITerrimSemFieldInfos.Get_Item", [&] {
            Hand(info, TComPtr<ITerrimSemFieldInfo>(MakeComObject<TAutoFieldInfo>(
                           FSession, FFields[CheckedIndex(index, FFields.size())])));
        });
    }
    // Names match in any case and the first match wins; an unknown name raises EHostError that
    // names it.
    HRESULT ItemByName(const char* name, ITerrimSemFieldInfo** info) override {
        return FSession->Call("ITerrimSemFieldInfos.ItemByName", [&] {
            const std::string_view wanted = Arg(name, "имени поля");
            for (const TSemFieldRecord& field : FFields)
                if (SameText(field.Def.Name, wanted)) {
                    Hand(info, TComPtr<ITerrimSemFieldInfo>(
                                   MakeComObject<TAutoFieldInfo>(FSession, field)));
                    return;
                }
            throw EHostError("нет поля \"" + std::string(wanted) + "\"");
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::vector<TSemFieldRecord> FFields;
};

// Keeps only the key; Record() fetches the table record from the store at each call, so nothing of
// it is cached.
class TAutoSemTable : public TComObject<ITerrimSemTable> {
public:
    TAutoSemTable(std::shared_ptr<THostSession> session, TKey table)
        : FSession(std::move(session)), FTable(table) {}

    HRESULT Get_ID(BSTR* id) override {
        return FSession->Call("ITerrimSemTable.Get_ID",
                              [&] { HandText(id, FormatId(TIdKind::ikTable, FTable)); });
    }
    HRESULT Get_Name(BSTR* name) override {
        return FSession->Call("ITerrimSemTable.Get_Name",
                              [&] { HandText(name, Record().UserName); });
    }
    // The record's OneToOne flag picks kAutomationOneToOne; otherwise the link is
    // kAutomationOneToMany.
    HRESULT Get_LinkType(std::int32_t* type) override {
        return FSession->Call("ITerrimSemTable.Get_LinkType", [&] {
            Out(type) = Record().OneToOne ? kAutomationOneToOne : kAutomationOneToMany;
        });
    }
    HRESULT Get_SemDbTableName(BSTR* name) override {
        return FSession->Call("ITerrimSemTable.Get_SemDbTableName",
                              [&] { HandText(name, Record().TableName); });
    }
    // The SQL table is checked first, so a missing one fails here rather than at a later call on
    // the table wrapper.
    HRESULT Get_SemDbTable(ITerrimSemDbTable** table) override {
        return FSession->Call("ITerrimSemTable.Get_SemDbTable", [&] {
            const std::string name = Record().TableName;
            if (!FSession->Store().SqlTableExists(name))
                throw EHostError("нет таблицы базы данных \"" + name + "\"");
            Hand(table, TComPtr<ITerrimSemDbTable>(MakeComObject<TAutoSemDbTable>(FSession, name)));
        });
    }
    HRESULT Get_FieldInfos(ITerrimSemFieldInfos** infos) override {
        return FSession->Call("ITerrimSemTable.Get_FieldInfos", [&] {
            Hand(infos, TComPtr<ITerrimSemFieldInfos>(
                            MakeComObject<TAutoFieldInfos>(FSession, Record().Fields)));
        });
    }
    // Deletes the table's description in the store; later calls on this wrapper look the key up
    // again.
    HRESULT Delete() override {
        return FSession->Call("ITerrimSemTable.Delete",
                              [&] { FSession->Store().DeleteTableDescription(FTable); });
    }
    HRESULT RebuildKeyIndex() override {
        return FSession->Call("ITerrimSemTable.RebuildKeyIndex",
                              [&] { FSession->Store().RebuildKeyIndex(FTable); });
    }

private:
    TSemTableRecord Record() { return FSession->Store().Table(FTable); }

    std::shared_ptr<THostSession> FSession;
    TKey FTable;
};

// ---- Semantic data of an object ----------------------------------------------------

struct TCell {
    // Field indexes both the record's Fields and the columns of that table's rows, as CellValue
    // reads them; Type is the field's data type passed to ToVariant.
    TKey Table = 0;
    std::size_t Field = 0;
    THostDataType Type = kdtString;
};

// The table of the object's layer named by `table`, and its field named by
// `field`; nothing when either is unknown.
std::optional<TCell> FindCell(TGisStore& store, TKey object, std::string_view table,
                              std::string_view field) {
    // Tables of the object's layer match by user name or SQL name in any case. Within a matching
    // table, field names are tried before captions, so a field named like another field's caption
    // wins; a matching table without the field lets the search go on to the next table.
    for (const TKey key : store.Tables(store.ObjectLayer(object))) {
        const TSemTableRecord record = store.Table(key);
        if (!SameText(record.UserName, table) && !SameText(record.TableName, table)) continue;
        for (std::size_t f = 0; f < record.Fields.size(); ++f)
            if (SameText(record.Fields[f].Def.Name, field))
                return TCell{key, f, record.Fields[f].Def.DataType};
        for (std::size_t f = 0; f < record.Fields.size(); ++f)
            if (SameText(record.Fields[f].Caption, field))
                return TCell{key, f, record.Fields[f].Def.DataType};
    }
    return std::nullopt;
}

// Matches tables the same way as FindCell, without looking at fields; the first match wins.
std::optional<TKey> FindTable(TGisStore& store, TKey object, std::string_view table) {
    for (const TKey key : store.Tables(store.ObjectLayer(object))) {
        const TSemTableRecord record = store.Table(key);
        if (SameText(record.UserName, table) || SameText(record.TableName, table)) return key;
    }
    return std::nullopt;
}

// record is 0-based; a record outside the object's rows gives a null value, not an error.
TVariant CellValue(TGisStore& store, TKey object, const TCell& cell, std::int32_t record) {
    const TSemRows rows = store.ObjectRows(cell.Table, object);
    if (record < 0 || static_cast<std::size_t>(record) >= rows.Rows.size()) return TVariant::Null();
    return ToVariant(rows.Rows[static_cast<std::size_t>(record)][cell.Field], cell.Type);
}

class TAutoSemData : public TComObject<ITerrimSemData> {
public:
    TAutoSemData(std::shared_ptr<THostSession> session, TKey object)
        : FSession(std::move(session)), FObject(object) {}

    // An unknown table raises EHostError; otherwise the count is the number of the object's rows
    // in that table.
    HRESULT GetRecCount(const char* table, std::int32_t* count) override {
        return FSession->Call("ITerrimSemData.GetRecCount", [&] {
            const std::optional<TKey> key =
                FindTable(FSession->Store(), FObject, Arg(table, "таблицы"));
            if (!key) throw EHostError("нет таблицы \"" + std::string(table) + "\"");
            Out(count) =
                static_cast<std::int32_t>(FSession->Store().ObjectRows(*key, FObject).Rows.size());
        });
    }
    // Cell raises for an unknown table or field, while a record out of range yields null through
    // CellValue.
    HRESULT GetValue(const char* table, const char* field, std::int32_t record,
                     VARIANT* value) override {
        return FSession->Call("ITerrimSemData.GetValue", [&] {
            Out(value) = CellValue(FSession->Store(), FObject, Cell(table, field), record).Detach();
        });
    }
    // Same lookup as GetValue, with the value rendered by AsText.
    HRESULT GetDisplayText(const char* table, const char* field, std::int32_t record,
                           BSTR* text) override {
        return FSession->Call("ITerrimSemData.GetDisplayText", [&] {
            HandText(text,
                     CellValue(FSession->Store(), FObject, Cell(table, field), record).AsText());
        });
    }

private:
    TCell Cell(const char* table, const char* field) {
        const std::optional<TCell> cell =
            FindCell(FSession->Store(), FObject, Arg(table, "таблицы"), Arg(field, "поля"));
        if (!cell)
            throw EHostError("нет поля \"" + std::string(field) + "\" в таблице \"" + table + "\"");
        return *cell;
    }

    std::shared_ptr<THostSession> FSession;
    TKey FObject;
};

// The value of one "{...}" reference, or nothing when it names nothing.
std::optional<std::string> Expand(THostSession& session, TKey object, std::string_view reference) {
    // The reference is split on dots: "Roads.Width" reads the first record and "Roads.Width.2" the
    // second, the third piece being a 1-based record number. A number below 1 or followed by other
    // characters, or any other piece count, names nothing.
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t dot = reference.find('.', start);
        pieces.push_back(reference.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::int32_t record = 0;
    if (pieces.size() == 3) {
        const auto [end, error] =
            std::from_chars(pieces[2].data(), pieces[2].data() + pieces[2].size(), record);
        if (error != std::errc() || end != pieces[2].data() + pieces[2].size() || record < 1)
            return std::nullopt;
        // Turns the 1-based number into CellValue's 0-based index.
        --record;
    } else if (pieces.size() != 2) {
        return std::nullopt;
    }
    const std::optional<TCell> cell = FindCell(session.Store(), object, pieces[0], pieces[1]);
    if (!cell) return std::nullopt;
    return CellValue(session.Store(), object, *cell, record).AsText();
}

} // namespace

// Text passes as text, and anything neither text nor number becomes null. Numbers follow the field
// type: Boolean means nonzero is true, the date and time types keep the number as a date,
// otherwise an integer in int32 range becomes Int and anything else Double, so 5000000000 comes
// out as a Double.
TVariant ToVariant(const TSqlValue& value, THostDataType type) {
    if (const auto* text = std::get_if<std::string>(&value)) return TVariant::Text(*text);
    if (!std::holds_alternative<std::int64_t>(value) && !std::holds_alternative<double>(value))
        return TVariant::Null();
    const bool integral = std::holds_alternative<std::int64_t>(value);
    const double number =
        integral ? static_cast<double>(std::get<std::int64_t>(value)) : std::get<double>(value);
    switch (type) {
    case kdtBoolean:
        return TVariant::Bool(number != 0);
    case kdtDate:
    case kdtTime:
    case kdtDateTime:
        return TVariant::Date(number);
    default:
        break;
    }
    // The range is checked on the double, but the Int is taken from the original integer.
    if (integral && number >= INT32_MIN && number <= INT32_MAX)
        return TVariant::Int(static_cast<std::int32_t>(std::get<std::int64_t>(value)));
    return TVariant::Double(number);
}

// Copies text, replacing each "{...}" with the value it names. A reference naming nothing is kept
// with its braces, and a "{" with no "}" after it is copied as is, with the rest of the text. For
// "W={Roads.Width} m", where the width's text is 7, the result is "W=7 m".
std::string FormatObjectText(THostSession& session, TKey object, std::string_view text) {
    std::string result;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t open = text.find('{', position);
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) {
            result += text.substr(position);
            break;
        }
        result += text.substr(position, open - position);
        // The reference runs to the first "}" after the brace, so "{a{b}" hands Expand the text
        // a{b.
        const std::string_view reference = text.substr(open + 1, close - open - 1);
        const std::optional<std::string> value = Expand(session, object, reference);
        result += value ? *value : std::string(text.substr(open, close - open + 1));
        position = close + 1;
    }
    return result;
}

// The table key is checked up front, so an unknown key fails here and never yields a wrapper.
TComPtr<ITerrimSemTable> MakeAutoSemTable(const std::shared_ptr<THostSession>& session,
                                          TKey table) {
    if (!session->Store().TableExists(table))
        throw EHostError("нет семантической таблицы \"" + FormatId(TIdKind::ikTable, table) + "\"");
    return TComPtr<ITerrimSemTable>(MakeComObject<TAutoSemTable>(session, table));
}

TComPtr<ITerrimSemDbTables> MakeAutoSemDbTables(const std::shared_ptr<THostSession>& session) {
    return TComPtr<ITerrimSemDbTables>(MakeComObject<TAutoSemDbTables>(session));
}

TComPtr<ITerrimSemData> MakeAutoSemData(const std::shared_ptr<THostSession>& session, TKey object) {
    return TComPtr<ITerrimSemData>(MakeComObject<TAutoSemData>(session, object));
}

TComPtr<ITerrimRows> MakeAutoRows(const std::shared_ptr<THostSession>& session,
                                  std::vector<std::vector<TVariant>> rows, std::int32_t fields) {
    return TComPtr<ITerrimRows>(MakeComObject<TAutoRows>(session, std::move(rows), fields));
}
