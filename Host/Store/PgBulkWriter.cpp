#include "Host/Store/PgBulkWriter.h"

#include "Host/Store/PgGeometry.h"
#include "Host/Store/PgSchema.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// COPY's text format: tab between fields, a line a row, \N for NULL, and a
// backslash before its own specials.
void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// Digits that read back as the same double.
void AppendNumber(std::string& out, double value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void AppendBytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\\\x";
    for (const std::uint8_t b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
}

void AppendValue(std::string& out, const TSqlValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value))
        out += std::to_string(*i);
    else if (const auto* d = std::get_if<double>(&value))
        AppendNumber(out, *d);
    else if (const auto* t = std::get_if<std::string>(&value))
        AppendEscaped(out, *t);
    else if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&value))
        AppendBytes(out, *b);
    else
        out += "\\N";
}

bool ParsesAs(const std::string& text, bool integral) {
    const char* end = text.data() + text.size();
    if (integral) {
        std::int64_t n = 0;
        return !text.empty() && std::from_chars(text.data(), end, n).ptr == end;
    }
    double d = 0;
    return !text.empty() && std::from_chars(text.data(), end, d).ptr == end;
}

// As the server's types for the field (PgFieldType) take values: a number
// that is not finite, a text that is not a number, or bytes into a number
// would be refused.
bool FitsField(const TSqlValue& value, const TFieldDef& field) {
    const std::string type = PgFieldType(field);
    if (std::holds_alternative<std::monostate>(value)) return true;
    if (type == "text") return !std::holds_alternative<std::vector<std::uint8_t>>(value);
    if (type == "bytea") return std::holds_alternative<std::vector<std::uint8_t>>(value);
    if (const auto* d = std::get_if<double>(&value))
        return std::isfinite(*d) && (type != "bigint" || std::abs(*d) < 9e18);
    if (const auto* t = std::get_if<std::string>(&value)) return ParsesAs(*t, type == "bigint");
    return std::holds_alternative<std::int64_t>(value);
}

} // namespace

void TPgBulkWriter::AddObject(TKey object, TKey layer, const TStoredShapes& shapes) {
    const std::size_t before = FObjects.size();
    FObjects += std::to_string(object) + '\t' + std::to_string(layer) + '\t';
    AppendBytes(FObjects, EncodeShapes(shapes));
    FObjects += '\t';
    if (const std::optional<std::string> wkb = PostGisHexWkb(shapes))
        FObjects += *wkb;
    else
        FObjects += "\\N";
    if (const std::optional<TBounds> b = ShapesBounds(shapes)) {
        for (const double v : {b->X1, b->Y1, b->X2, b->Y2}) {
            FObjects += '\t';
            AppendNumber(FObjects, v);
        }
    } else {
        FObjects += "\t\\N\t\\N\t\\N\t\\N";
    }
    FObjects += '\n';
    FBytes += FObjects.size() - before;
    FLayers.emplace(object, layer);
}

bool TPgBulkWriter::HasRows(TKey table, TKey object) const {
    return std::any_of(FRows.begin(), FRows.end(), [&](const auto& entry) {
        return entry.first.first == table && entry.second.Objects.contains(object);
    });
}

bool TPgBulkWriter::Fits(const std::vector<TSqlValue>& row, const std::vector<TFieldDef>& fields) {
    for (std::size_t i = 0; i < row.size(); ++i)
        if (!FitsField(row[i], fields[i])) return false;
    return true;
}

void TPgBulkWriter::AddRows(TKey table, const std::string& quotedTable, TKey object,
                            const std::vector<std::string>& quotedNames,
                            const std::vector<std::vector<TSqlValue>>& rows) {
    std::string columns = "\"ID\"";
    for (const std::string& name : quotedNames)
        columns += ", " + name;
    auto key = std::make_pair(table, columns);
    auto entry =
        std::find_if(FRows.begin(), FRows.end(), [&](const auto& e) { return e.first == key; });
    if (entry == FRows.end()) {
        FRows.push_back({key, {"COPY " + quotedTable + " (" + columns + ") FROM STDIN", {}, {}}});
        entry = std::prev(FRows.end());
    }
    TTableRows& gathered = entry->second;
    const std::size_t before = gathered.Data.size();
    const std::string id = FormatId(TIdKind::ikObject, object);
    for (const std::vector<TSqlValue>& row : rows) {
        AppendEscaped(gathered.Data, id);
        for (const TSqlValue& value : row) {
            gathered.Data += '\t';
            AppendValue(gathered.Data, value);
        }
        gathered.Data += '\n';
    }
    gathered.Objects.insert(object);
    FBytes += gathered.Data.size() - before;
}

void TPgBulkWriter::Flush(TPgConnection& db) {
    if (Empty()) return;
    const std::string objects = std::move(FObjects);
    auto rows = std::move(FRows);
    Clear();
    db.CopyIn("COPY terrim_objects (object, layer, shapes, geom, x1, y1, x2, y2) FROM STDIN",
              objects);
    for (const auto& [key, table] : rows)
        db.CopyIn(table.Sql, table.Data);
}

void TPgBulkWriter::Clear() {
    FLayers.clear();
    FObjects.clear();
    FRows.clear();
    FBytes = 0;
}
