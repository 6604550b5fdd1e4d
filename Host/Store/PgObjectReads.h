#pragma once
// The reads of a server store that a layer's readers make (TGisStore's
// Select, ReadObjects, LayerExtent, LastObject, ObjectsAddedAfter). A layer
// is read a page at a time, so that a reader of a million objects holds one
// page, and other statements may run on the connection between two rows.

#include "Host/Store/GisStore.h"
#include "Host/Store/Pq.h"

// The rows of one result, all of them at hand.
class TPgRows final : public TStoreRows {
public:
    explicit TPgRows(TPgResult result) : FResult(std::move(result)) {}
    bool Step() override { return ++FRow < FResult.Rows(); }
    TSqlValue Value(int column) const override { return FResult.Value(FRow, column); }

private:
    TPgResult FResult;
    int FRow = -1;
};

// The statement with ?N written as the server's $N, and the values to bind:
// those the statement names, renumbered in order, so that a value it leaves
// out is not sent (the server could not tell its type). Places inside quotes
// are left as they are.
std::string PgNumbered(std::string_view sql, const std::vector<TSqlValue>& values,
                       TPgParams& params);

std::unique_ptr<TStoreRows> ReadPgObjects(TGisStore& store, TPgConnection& db,
                                          const TObjectQuery& query);
std::optional<TBounds> PgLayerExtent(TPgConnection& db, TKey layer);
TKey PgLastObject(TPgConnection& db);
TAddedObjects PgObjectsAddedAfter(TPgConnection& db, TKey last);
