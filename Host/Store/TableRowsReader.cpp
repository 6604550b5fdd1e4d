/*
 * Composes and runs the SQL for paged reads of a semantic table, or of a layer's object list when
 * there is no table. The constructor fixes the source and the columns, while SetOrder and
 * SetFilter only store settings. Count, Page and FindObjects each set FText and build their
 * statement from ShownExpression, OrderExpression, MatchCondition and FilterCondition. They all
 * run it through Select, which binds FText as ?1 and the layer as ?2.
 */
#include "Host/Store/TableRowsReader.h"

#include <algorithm>

namespace {

// Parameters of every statement: the person's text, then the layer.
constexpr int kTextParameter = 1;
// The fixed numbers let Select and Page place each value at index number - 1 of the value vector.
constexpr int kLayerParameter = 2;
constexpr int kLimitParameter = 3;
constexpr int kOffsetParameter = 4;

// The same character is inserted by ContainsPattern and named in the ESCAPE clause of
// MatchCondition, so both must agree.
constexpr char kLikeEscape = '\\';

} // namespace

// Wraps the text in '%' and escapes its own wildcards: "5%_x" becomes "%5\%\_x%". An empty text
// gives "%%", which matches every non-NULL value.
std::string ContainsPattern(const std::string& text) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == kLikeEscape) pattern += kLikeEscape;
        pattern += c;
    }
    return pattern + "%";
}

// The ID column comes first in both modes. A table that belongs to another layer is refused here,
// which is why Select adds no layer condition when there is a table.
TTableRowsReader::TTableRowsReader(TGisStore& store, TKey layer, TKey table)
    : FStore(store), FLayer(layer), FHasTable(table != 0), FColumns{"ID"}, FCaptions{"ID"} {
    if (!FHasTable) {
        FSource = "terrim_objects";
        return;
    }
    const TSemTableRecord record = store.Table(table);
    if (record.LayerKey != layer)
        throw Exception("таблица \"" + record.UserName + "\" не относится к слою " +
                        FormatId(TIdKind::ikLayer, layer));
    // Quoted, so a table name may hold any characters.
    FSource = QuoteIdentifier(record.TableName);
    for (const TSemFieldRecord& field : record.Fields) {
        FColumns.push_back(field.Def.Name);
        FCaptions.push_back(field.Caption);
    }
}

void TTableRowsReader::SetOrder(int column, bool descending) {
    FOrderColumn = column;
    FDescending = descending;
}

void TTableRowsReader::SetFilter(std::string text, int column) {
    FFilterText = std::move(text);
    FFilterColumn = column;
}

// With a table this is the quoted field name, and `at` throws for a column out of range. Without
// one, every column number yields the id text, the object letter followed by the key, as in "O12".
std::string TTableRowsReader::ShownExpression(int column) const {
    if (FHasTable) return QuoteIdentifier(FColumns.at(static_cast<std::size_t>(column)));
    return "'" + std::string(1, static_cast<char>(TIdKind::ikObject)) + "' || object";
}

// Ids in the order of their numbers, not of their texts ("O9" before "O10").
std::string TTableRowsReader::OrderExpression(int column) const {
    // The table's "ID" text drops its first character before the cast: "O10" orders as 10, after
    // "O9" as 9.
    if (column != kIdColumn) return ShownExpression(column);
    return FHasTable ? "CAST(substr(\"ID\", 2) AS INTEGER)" : "object";
}

// An exact match compares the shown text directly, so an ID must be given in full. Contains casts
// to TEXT so that numbers match by their digits, and the dialect supplies the operator, whose
// handling of case differs between databases.
std::string TTableRowsReader::MatchCondition(int column, TValueMatch match) const {
    const std::string parameter = "?" + std::to_string(kTextParameter);
    if (match == TValueMatch::vmExact) return ShownExpression(column) + " = " + parameter;
    return "CAST(" + ShownExpression(column) + " AS TEXT) " + FStore.Dialect().Contains + " " +
           parameter + " ESCAPE '" + kLikeEscape + "'";
}

// The any-column form ORs a contains test over every column, the ID included, and is parenthesised
// so that Select's AND applies to all of it.
std::string TTableRowsReader::FilterCondition() const {
    if (FFilterText.empty()) return "";
    if (FFilterColumn != kAnyColumn) return MatchCondition(FFilterColumn, TValueMatch::vmContains);
    std::string any;
    for (int c = 0; c < static_cast<int>(FColumns.size()); ++c)
        any += (c ? " OR " : "") + MatchCondition(c, TValueMatch::vmContains);
    return "(" + any + ")";
}

// SELECT over the source, restricted to the layer's objects when there is no
// table and to `where`, whose text parameter is the person's text.
std::unique_ptr<TStoreRows> TTableRowsReader::Select(const std::string& select,
                                                     const std::string& where,
                                                     const std::string& tail,
                                                     std::vector<TSqlValue> values) {
    // The layer condition exists only without a table. When there is no condition at all, "true"
    // keeps the WHERE clause well formed.
    std::string conditions = FHasTable ? "" : "layer = ?" + std::to_string(kLayerParameter);
    if (!where.empty()) conditions += (conditions.empty() ? "" : " AND ") + where;
    if (conditions.empty()) conditions = "true";
    // Makes sure slots 1 and 2 exist. In Page's four values the first two are placeholders,
    // overwritten here.
    values.resize(std::max<std::size_t>(values.size(), kLayerParameter));
    values[kTextParameter - 1] = FText;
    values[kLayerParameter - 1] = FLayer;
    return FStore.Select(
        "SELECT " + select + " FROM " + FSource + " WHERE " + conditions + " " + tail, values);
}

// The filter always matches by contains, so the pattern is what gets bound. count(*) yields
// exactly one row, read as a 64-bit integer.
std::int64_t TTableRowsReader::Count() {
    FText = ContainsPattern(FFilterText);
    const std::unique_ptr<TStoreRows> rows = Select("count(*)", FilterCondition(), "");
    rows->Step();
    return std::get<std::int64_t>(rows->Value(0));
}

// Column 0 holds the integer key when there is no table and the ID text when there is one. A NULL,
// a non-text value or an unparsable ID gives 0.
TKey TTableRowsReader::ObjectOf(const TStoreRows& row) const {
    const TSqlValue id = row.Value(0);
    if (!FHasTable) return std::get<std::int64_t>(id);
    const auto* text = std::get_if<std::string>(&id);
    return text ? ParseId(TIdKind::ikObject, *text).value_or(0) : 0;
}

// The raw key or ID comes first, so shown column c is row value c + 1. Ties under the chosen
// order, and every row when there is no order, fall back to write order. That keeps pages stable:
// offset 50 with limit 50 follows exactly where offset 0 ended.
std::vector<TTableRow> TTableRowsReader::Page(std::int64_t offset, int limit) {
    std::string select = FHasTable ? "\"ID\"" : "object";
    for (int c = 0; c < static_cast<int>(FColumns.size()); ++c)
        select += ", " + ShownExpression(c);
    const std::string rowOrder = FHasTable ? FStore.Dialect().WriteOrder : "object";
    std::string order = "ORDER BY ";
    if (FOrderColumn != kNoOrder)
        order += OrderExpression(FOrderColumn) + (FDescending ? " DESC" : " ASC") + " NULLS LAST, ";
    order += rowOrder + " LIMIT ?" + std::to_string(kLimitParameter) + " OFFSET ?" +
             std::to_string(kOffsetParameter);
    FText = ContainsPattern(FFilterText);
    const std::unique_ptr<TStoreRows> s =
        Select(select, FilterCondition(), order, {{}, {}, std::int64_t{limit}, offset});
    std::vector<TTableRow> rows;
    while (s->Step()) {
        TTableRow& row = rows.emplace_back();
        row.Object = ObjectOf(*s);
        for (int c = 0; c < static_cast<int>(FColumns.size()); ++c)
            row.Values.push_back(s->Value(c + 1));
    }
    return rows;
}

std::vector<TKey> TTableRowsReader::FindObjects(int column, const std::string& value,
                                                TValueMatch match) {
    // An exact match binds the value as given, and contains binds its escaped pattern.
    FText = match == TValueMatch::vmExact ? value : ContainsPattern(value);
    const std::unique_ptr<TStoreRows> s =
        Select(FHasTable ? "DISTINCT \"ID\"" : "object", MatchCondition(column, match), "");
    std::vector<TKey> objects;
    while (s->Step())
        if (const TKey object = ObjectOf(*s)) objects.push_back(object);
    // The statement has no ORDER BY. Sorting and unique give ascending keys, each once, even when
    // different ID texts map to one key; keys of 0 were already left out.
    std::sort(objects.begin(), objects.end());
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    return objects;
}
