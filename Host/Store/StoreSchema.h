#pragma once
// The tables of a GIS database file (listed in GisStore.h): writing them into
// a new file, telling our files of this or an older schema from every other,
// and SQLite's own checks of the file. The store's other units name the
// tables themselves in their statements; this unit owns the file's identity
// (application id, schema version) and the list of what must be there.

#include "Host/Store/Sqlite.h"
#include "Host/Store/StoreIds.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Why a file cannot be opened as a store, for a window to say in its words.
enum class TStoreProblem { spOther, spMissing, spNotOurs, spNewer, spDamaged };

// A store that cannot be opened as ours: not a database, another program's
// database, a newer schema, or a damaged one.
class EStoreError : public Exception {
public:
    explicit EStoreError(const std::string& message,
                         TStoreProblem problem = TStoreProblem::spOther)
        : Exception(message), Problem(problem) {}
    TStoreProblem Problem;
};

// An object changed or deleted by another session since this one read it:
// the write is refused whole, and the other session's work stays.
class EStoreConflict : public Exception {
public:
    using Exception::Exception;
};

constexpr int kStoreSchemaVersion = 1;
// Our own tables start with it; every other table is a semantic table.
constexpr std::string_view kReservedPrefix = "terrim_";

// The spatial index of a layer.
std::string BoundsTable(TKey layer);

// The file as messages name it.
std::string DescribeStore(const std::filesystem::path& path);

// Writes the current schema into the empty database, with its id space, one
// area and one project, in one transaction.
void CreateStoreSchema(TSqlDatabase& db);

// Raises EStoreError when the database is not ours, is of a newer schema, or
// lacks one of our tables or a layer's spatial index.
void CheckStoreSchema(TSqlDatabase& db);

// SQLite's integrity and foreign key checks; one line per problem.
std::vector<std::string> SqliteProblems(TSqlDatabase& db);
