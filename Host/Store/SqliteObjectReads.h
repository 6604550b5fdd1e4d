#pragma once
// The reads of a SQLite store that a layer's readers make (TGisStore's
// Select, ReadObjects, LayerExtent, LastObject, ObjectsAddedAfter), in
// SQLite's own SQL over the objects' table and the layers' R*Trees.

#include "Host/Store/GisStore.h"

// The rows of one statement, stepped as SQLite steps them.
class TSqliteRows final : public TStoreRows {
public:
    explicit TSqliteRows(TSqlStatement statement) : FStatement(std::move(statement)) {}
    bool Step() override { return FStatement.Step(); }
    TSqlValue Value(int column) const override { return FStatement.Value(column); }

private:
    TSqlStatement FStatement;
};

// The layers' indexes that a read uses must be built first (RequireIndex).
std::unique_ptr<TStoreRows> ReadSqliteObjects(TGisStore& store, TSqlDatabase& db,
                                              const TObjectQuery& query);
std::optional<TBounds> SqliteLayerExtent(TSqlDatabase& db, TKey layer);
TKey SqliteLastObject(TSqlDatabase& db);
// `indexed` builds a layer's index before it is read.
TAddedObjects SqliteObjectsAddedAfter(TSqlDatabase& db, TKey last,
                                      const std::function<void(TKey)>& indexed);
