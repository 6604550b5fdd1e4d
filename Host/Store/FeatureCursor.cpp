#include "Host/Store/FeatureCursor.h"

#include "Platform/Quoting.h"

#include <algorithm>

namespace {

// A row joins its object by the object's id in the table's key ("O17"),
// which the table's unique key index finds.
std::string FeatureQuery(TGisStore& store, TKey layer, const std::vector<TKey>& tables,
                         bool bounded, int& fields) {
    std::string columns = "o.object, o.shapes", joins;
    const std::string id =
        "'" + std::string(1, static_cast<char>(TIdKind::ikObject)) + "' || o.object";
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const TSemTableRecord table = store.Table(tables[i]);
        const std::string alias = "t" + std::to_string(i);
        for (const TSemFieldRecord& field : table.Fields) {
            columns += ", " + alias + "." + QuoteIdentifier(field.Def.Name);
            ++fields;
        }
        joins += " LEFT JOIN " + QuoteIdentifier(table.TableName) + " " + alias + " ON " + alias +
                 ".\"ID\" = " + id;
    }
    std::string where = " WHERE o.layer = ?1";
    if (bounded)
        where += " AND o.object IN (SELECT object FROM " + BoundsTable(layer) +
                 " WHERE x1 <= ?4 AND x2 >= ?2 AND y1 <= ?5 AND y2 >= ?3)";
    return "SELECT " + columns + " FROM terrim_objects o" + joins + where + " ORDER BY o.object";
}

TSqlStatement Prepared(TGisStore& store, TKey layer, const std::vector<TKey>& tables,
                       const std::optional<TBounds>& bounds, int& fields) {
    if (bounds) store.RequireIndex(layer);
    TSqlStatement s =
        store.Database().Prepare(FeatureQuery(store, layer, tables, bool(bounds), fields));
    s.Bind(1, layer);
    if (bounds)
        s.Bind(2, std::min(bounds->X1, bounds->X2))
            .Bind(3, std::min(bounds->Y1, bounds->Y2))
            .Bind(4, std::max(bounds->X1, bounds->X2))
            .Bind(5, std::max(bounds->Y1, bounds->Y2));
    return s;
}

} // namespace

TFeatureCursor::TFeatureCursor(TGisStore& store, TKey layer, const std::vector<TKey>& tables,
                               const std::optional<TBounds>& bounds)
    : FStatement(Prepared(store, layer, tables, bounds, FFields)) {}

bool TFeatureCursor::Next() {
    const TKey previous = FObject;
    do {
        if (!FStatement.Step()) return false;
        FObject = FStatement.Int(0);
        // A table another program filled may hold two rows of an object: the
        // first is taken.
    } while (FObject == previous);
    const std::vector<std::uint8_t> blob = FStatement.Blob(1);
    try {
        FShapes = DecodeShapes(blob.data(), blob.size());
    } catch (const Exception& e) {
        throw EStoreError("object " + FormatId(TIdKind::ikObject, FObject) + ": " + e.what());
    }
    FValues.clear();
    for (int f = 0; f < FFields; ++f)
        FValues.push_back(FStatement.Value(2 + f));
    return true;
}
