#pragma once
// The objects a batch adds on a server, and their rows, gathered and sent
// together by COPY: one round trip for hundreds of objects where a statement
// each would wait on the network for every one. What is gathered is only
// what the server could not refuse (checked here against the tables' types),
// so that sending it fails only with the transaction itself.

#include "Host/Store/GisStore.h"
#include "Host/Store/Pq.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class TPgBulkWriter {
public:
    // Gathered bytes after which the owner sends what it has.
    static constexpr std::size_t kFlushBytes = 16 << 20;

    void AddObject(TKey object, TKey layer, const TStoredShapes& shapes);
    bool HasObject(TKey object) const { return FLayers.contains(object); }
    TKey ObjectLayer(TKey object) const { return FLayers.at(object); }
    // Whether rows of the object are gathered for the table already.
    bool HasRows(TKey table, TKey object) const;
    // Whether the server takes each value into the field as it is.
    static bool Fits(const std::vector<TSqlValue>& row, const std::vector<TFieldDef>& fields);
    // Rows of a gathered object: `names` the SQL columns after "ID".
    void AddRows(TKey table, const std::string& quotedTable, TKey object,
                 const std::vector<std::string>& quotedNames,
                 const std::vector<std::vector<TSqlValue>>& rows);

    bool Empty() const { return FLayers.empty(); }
    std::size_t Bytes() const { return FBytes; }
    // Sends everything by COPY, objects first; forgets it even when the
    // server refuses (the transaction is lost then).
    void Flush(TPgConnection& db);
    void Clear();

private:
    struct TTableRows {
        std::string Sql; // the COPY statement
        std::string Data;
        std::set<TKey> Objects;
    };

    std::map<TKey, TKey> FLayers; // gathered object: its layer
    std::string FObjects;         // COPY text of terrim_objects
    // By table and column list, in the order first gathered.
    std::vector<std::pair<std::pair<TKey, std::string>, TTableRows>> FRows;
    std::size_t FBytes = 0;
};
