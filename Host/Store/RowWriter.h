#pragma once
// The statements that write rows of one semantic table through one list of
// columns: ?1 binds the object's id, ?2 on the columns in order. Each is
// prepared when first needed, so that a call fails just where it did when
// every call prepared its own.

#include "Host/Store/Sqlite.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class TRowWriter {
public:
    enum class TAction { raInsert, raReplace, raUpdate, raDelete };

    // The SQL table and its columns' names as they are (quoted here).
    TRowWriter(std::string table, std::vector<std::string> names, bool addsSimId);

    // A one-to-many table given no SIMID: the last column is a new one per row.
    bool AddsSimId() const { return FAddsSimId; }
    std::size_t ColumnCount() const { return FNames.size(); }

    TSqlStatement& Statement(TSqlDatabase& db, TAction action) {
        std::optional<TSqlStatement>& statement = FStatements[static_cast<std::size_t>(action)];
        if (!statement) statement.emplace(db.Prepare(Sql(action)));
        return *statement;
    }

private:
    std::string Sql(TAction action) const;

    std::string FTable; // quoted
    std::vector<std::string> FNames;
    bool FAddsSimId;
    std::array<std::optional<TSqlStatement>, 4> FStatements;
};
