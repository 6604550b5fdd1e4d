/*
 * Builds the SQL text for each row action on one table; TRowWriter::Statement prepares it once per
 * action and keeps it.
 */
#include "Host/Store/RowWriter.h"

TRowWriter::TRowWriter(std::string table, std::vector<std::string> names, bool addsSimId)
    : FTable(QuoteIdentifier(table)), FNames(std::move(names)), FAddsSimId(addsSimId) {}

std::string TRowWriter::Sql(TAction action) const {
    // The column order fixes the parameters: ID is ?1 and column i is ?(i+2). For names {A, B}, an
    // insert lists "ID", "A", "B" with VALUES (?1, ?2, ?3), and an update also sets "ID" to ?1,
    // its own value.
    std::string columns = "\"ID\"", values = "?1", sets = "\"ID\" = ?1";
    for (std::size_t i = 0; i < FNames.size(); ++i) {
        const std::string name = QuoteIdentifier(FNames[i]);
        const std::string parameter = "?" + std::to_string(i + 2);
        columns += ", " + name;
        values += ", " + parameter;
        sets += ", " + name + " = " + parameter;
    }
    switch (action) {
    case TAction::raInsert:
        return "INSERT INTO " + FTable + " (" + columns + ") VALUES (" + values + ")";
    case TAction::raReplace:
        return "INSERT OR REPLACE INTO " + FTable + " (" + columns + ") VALUES (" + values + ")";
    case TAction::raUpdate:
        return "UPDATE " + FTable + " SET " + sets + " WHERE \"ID\" = ?1";
    case TAction::raDelete:
        return "DELETE FROM " + FTable + " WHERE \"ID\" = ?1";
    }
    // Every named action returns above, so this is reached only by a value outside the four
    // enumerators.
    throw Exception("Internal error: unknown row action");
}
