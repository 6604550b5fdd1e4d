#pragma once
// The rows of one semantic table of a layer, or of the layer's objects alone
// when it has no table, read page by page: a count, a page at an offset, an
// order and a filter, all in SQL, so that a table of a million rows shows its
// first page without reading the others. The attribute table of the desktop
// window and its search read through it.
//
// Column 0 is the object's id ("O12"); the table's fields follow in field
// order. A semantic row names its object by that id in its "ID" column; a row
// whose id names no object has object key 0.
//
// Every text the person types is bound as a parameter, and every name is
// quoted, whatever characters either holds. "Contains" ignores case as the
// database can: of Latin letters only in a file (SQLite's LIKE), of every
// letter on a server.

#include "Host/Store/GisStore.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TValueMatch { vmExact, vmContains };

struct TTableRow {
    TKey Object = 0;
    std::vector<TSqlValue> Values; // one per column, the id first
};

class TTableRowsReader {
public:
    // Column 0, the object's id.
    static constexpr int kIdColumn = 0;
    // Filter on every column.
    static constexpr int kAnyColumn = -1;
    // Rows in the order they were written.
    static constexpr int kNoOrder = -1;

    // `table` 0 reads the layer's objects; otherwise a table of the layer.
    TTableRowsReader(TGisStore& store, TKey layer, TKey table);

    // The columns' names ("ID", then the fields') and what the person reads
    // at their head (the fields' captions).
    const std::vector<std::string>& Columns() const { return FColumns; }
    const std::vector<std::string>& Captions() const { return FCaptions; }

    // Rows by one column; empty values (NULL) come last in either direction,
    // and rows of equal values in the order they were written.
    void SetOrder(int column, bool descending);
    // Only the rows whose column (any column for kAnyColumn) contains the
    // text; an empty text keeps every row.
    void SetFilter(std::string text, int column);

    std::int64_t Count();
    // At most `limit` rows from `offset` on, in the order and filter set.
    std::vector<TTableRow> Page(std::int64_t offset, int limit);
    // The objects (each once, ascending) with a row whose column holds the
    // value: equal to it, or containing it. The order and filter set play no
    // part.
    std::vector<TKey> FindObjects(int column, const std::string& value, TValueMatch match);

private:
    // The SQL expression of a column as shown and as ordered.
    std::string ShownExpression(int column) const;
    std::string OrderExpression(int column) const;
    std::string MatchCondition(int column, TValueMatch match) const;
    std::string FilterCondition() const;
    std::unique_ptr<TStoreRows> Select(const std::string& select, const std::string& where,
                                       const std::string& tail, std::vector<TSqlValue> values = {});
    TKey ObjectOf(const TStoreRows& row) const;

    TGisStore& FStore;
    TKey FLayer;
    bool FHasTable;
    std::string FSource; // the quoted SQL table
    std::vector<std::string> FColumns;
    std::vector<std::string> FCaptions;
    int FOrderColumn = kNoOrder;
    bool FDescending = false;
    std::string FFilterText;
    int FFilterColumn = kAnyColumn;
    std::string FText; // the text of the statement at hand
};

// The LIKE pattern of "contains this text", with '\' escaping the pattern's
// own '%', '_' and '\' in it.
std::string ContainsPattern(const std::string& text);
