#pragma once
// Builds a layer's spatial index in one pass instead of one insert per
// object: the boxes are packed into full nodes (sort-tile-recursive) and the
// nodes written straight into the R*Tree's own tables (_node, _rowid,
// _parent), in SQLite's format. Inserting 300 000 boxes one at a time costs
// several times what storing the objects does; packing them costs a sort.
//
// The tree must be empty (a new layer's, or one just cleared by
// ClearRTree); the caller's transaction holds the whole build.

#include "Host/Store/Sqlite.h"
#include "Host/Store/StoredGeometry.h"

#include <string>
#include <vector>

// One box as the tree keeps it: 32-bit floats rounded outward, as SQLite
// itself rounds the values it is given.
struct TTreeEntry {
    std::int64_t Id = 0;
    float X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
};

TTreeEntry TreeEntry(std::int64_t id, const TBounds& box);

// Empties the tree `table` (an rtree of one id and four coordinates).
void ClearRTree(TSqlDatabase& db, const std::string& table);

// Fills the empty tree `table` with the entries (their order does not matter).
void LoadRTree(TSqlDatabase& db, const std::string& table, std::vector<TTreeEntry> entries);
