#pragma once
// The tables of a GIS database on a PostgreSQL server: the same tables as a
// file's (GisStore.h), in the server's types, with each object's shapes also
// as a PostGIS geometry (PgGeometry.h) under one GiST index.
// The database itself, the PostGIS extension in it and the roles are the
// administrator's: we only ever make our tables in a database that is there.

#include "Host/Store/Pq.h"
#include "Host/Store/StoreIds.h"
#include "Host/Store/TableDef.h"

#include <string>

// Writes the current schema into the database, with its id space, one area
// and one project, in one transaction. Raises EStoreError when the database
// already holds tables of its own (PostGIS's aside).
void CreatePgSchema(TPgConnection& db, const std::string& where);

// Raises EStoreError when the database is not ours, is of a newer schema, or
// lacks one of our tables.
void CheckPgSchema(TPgConnection& db, const std::string& where);

// A semantic table's column that orders its rows as they were written, and
// that other GIS programs take for the table's key.
inline constexpr const char* kPgRowColumn = "terrim_row";
// The longest name the server keeps whole (NAMEDATALEN - 1).
inline constexpr std::size_t kPgNameBytes = 63;
// The server type of a semantic table's field. Numbers and dates are kept as
// a file keeps them (a date as the host's day number), so that every value
// reads back as it was written; a text keeps whatever length it has.
std::string PgFieldType(const TFieldDef& field);

// The index over the objects' geometry, which serves every window query.
inline constexpr const char* kPgGeometryIndex = "terrim_objects_geom";
// The layer in a window query, written so that no index on it can serve:
// where a bulk write has left no statistics yet, the planner would read the
// whole layer's entries of its btree beside the geometry index's few.
inline constexpr const char* kPgLayerUnindexed = "layer + 0";

// Each layer as a table of its own for other GIS programs: a view of its
// objects, with their id ("O12") and geometry, named by the layer's key and
// commented with the map's and the layer's names.
std::string PgLayerView(TKey layer);
void CreatePgLayerView(TPgConnection& db, TKey layer, const std::string& comment);

// Brings a database of this schema made by an earlier build up to date;
// only a connection that writes does.
void UpgradePgSchema(TPgConnection& db);
