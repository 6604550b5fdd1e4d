#include "Host/Store/GisStore.h"

#include "Host/Store/PgStore.h"
#include "Host/Store/SqliteStore.h"
#include "Platform/CodePages.h"

#include <iostream>

namespace {

void NoticeToStandardError(const std::string& text) {
    std::cerr << text << '\n';
}

TGisStore::TNoticeSink& NoticeSink() {
    static TGisStore::TNoticeSink sink = NoticeToStandardError;
    return sink;
}

} // namespace

TStoredShapes DecodeObjectShapes(TKey object, const TSqlValue& value) {
    try {
        const auto* blob = std::get_if<std::vector<std::uint8_t>>(&value);
        if (!blob) throw Exception("its shapes are not a blob");
        return DecodeShapes(blob->data(), blob->size());
    } catch (const Exception& e) {
        throw EStoreError("object " + FormatId(TIdKind::ikObject, object) + ": " + e.what());
    }
}

std::string SemFieldName(const TSemTableRecord& table, const std::string& column) {
    if (!table.OneToOne && SameText(column, "SIMID")) return "SIMID";
    for (const TSemFieldRecord& field : table.Fields)
        if (SameText(field.Def.Name, column)) return field.Def.Name;
    for (const TSemFieldRecord& field : table.Fields)
        if (SameText(field.Caption, column)) return field.Def.Name;
    throw Exception("в таблице \"" + table.UserName + "\" нет поля \"" + column + "\"");
}

std::string ObjectRowsSelect(TGisStore& store, const TObjectQuery& query) {
    std::string columns = "o.object, o.shapes", joins;
    const std::string id =
        "'" + std::string(1, static_cast<char>(TIdKind::ikObject)) + "' || o.object";
    for (std::size_t i = 0; i < query.Tables.size(); ++i) {
        const TSemTableRecord table = store.Table(query.Tables[i]);
        const std::string alias = "t" + std::to_string(i);
        for (const TSemFieldRecord& field : table.Fields)
            columns += ", " + alias + "." + QuoteIdentifier(field.Def.Name);
        joins += " LEFT JOIN " + QuoteIdentifier(table.TableName) + " " + alias + " ON " + alias +
                 ".\"ID\" = " + id;
    }
    return "SELECT " + columns + " FROM terrim_objects o" + joins;
}

void RequireFreeTableName(const std::string& name) {
    if (SameText(name.substr(0, kReservedPrefix.size()), kReservedPrefix) ||
        SameText(name.substr(0, 7), "sqlite_"))
        throw Exception("имя таблицы \"" + name + "\" занято хостом");
}

bool IsServerLocation(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://") ||
           location.starts_with("service=");
}

namespace {

// The value after `key` up to the next of `ends` (or the end) replaced.
std::string Masked(std::string text, std::string_view key, std::string_view ends) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t from = at + key.size();
        const std::size_t to = std::min(text.find_first_of(ends, from), text.size());
        text.replace(from, to - from, "***");
    }
    return text;
}

} // namespace

std::string ShownLocation(std::string_view location) {
    std::string shown(location);
    if (!IsServerLocation(shown)) return shown;
    const std::size_t scheme = shown.find("://");
    if (scheme != std::string::npos) {
        // postgresql://user:password@host/...
        const std::size_t authority = scheme + 3;
        const std::size_t at = shown.find('@', authority);
        const std::size_t colon = shown.find(':', authority);
        if (at != std::string::npos && colon < at && shown.find('/', authority) > at)
            shown.replace(colon + 1, at - colon - 1, "***");
        return Masked(shown, "password=", "&");
    }
    return Masked(shown, "password=", " ");
}

void TGisStore::SetNoticeSink(TNoticeSink sink) {
    NoticeSink() = sink ? std::move(sink) : NoticeToStandardError;
}

void TGisStore::Notice(const std::string& text) {
    NoticeSink()(text);
}

std::unique_ptr<TGisStore> TGisStore::Create(const std::string& location) {
    if (IsServerLocation(location)) return TPgStore::Create(location);
    return TSqliteStore::Create(location);
}

std::unique_ptr<TGisStore> TGisStore::Open(const std::string& location) {
    if (IsServerLocation(location)) return TPgStore::Open(location);
    return TSqliteStore::Open(location);
}

std::unique_ptr<TGisStore> TGisStore::OpenForReading(const std::string& location) {
    if (IsServerLocation(location)) return TPgStore::OpenForReading(location);
    return TSqliteStore::OpenForReading(location);
}
