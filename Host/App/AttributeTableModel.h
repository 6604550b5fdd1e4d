#pragma once
// The rows of a layer's semantic table (or its objects alone) for a table
// view, read from the store a page at a time as the view asks for them: the
// row count is one COUNT, and only the pages the view shows are read, so a
// table of a million rows opens at once. A few dozen pages are kept; the
// oldest go first. Sorting and filtering are the reader's, in SQL.

#include "Host/Store/TableRowsReader.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

class TAttributeTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows read at once, and pages kept.
    static constexpr int kPageRows = 200;
    static constexpr std::size_t kKeptPages = 32;

    // A cell's value as the table shows it: nothing for NULL, the size of a
    // blob.
    static QVariant ValueOf(const TSqlValue& value);

    // `table` 0 shows the layer's objects alone.
    TAttributeTableModel(TGisStore& store, TKey layer, TKey table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // A column below 0 restores the order the rows were written in.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Keeps the rows with the text in the column (any column for
    // TTableRowsReader::kAnyColumn); an empty text keeps every row.
    void SetFilter(const QString& text, int column);

    // The object of a row, reading its page when it is not kept.
    TKey ObjectAt(int row) const;
    // The rows of the kept pages whose objects are among `objects`, ascending.
    std::vector<int> KeptRowsOf(const std::set<TKey>& objects) const;
    // Rows read from the store since the model was made.
    std::int64_t FetchedRows() const { return FFetched; }
    // Counts the rows again and forgets the pages read: objects were added,
    // changed or deleted.
    void Reload();

signals:
    // A page was read: rows first .. last.
    void pageRead(int first, int last) const;

private:
    const TTableRow& Row(int row) const;

    mutable TTableRowsReader FReader;
    int FCount = 0;
    int FOrderColumn = TTableRowsReader::kNoOrder;
    Qt::SortOrder FOrder = Qt::AscendingOrder;
    mutable std::map<int, std::vector<TTableRow>> FPages; // by page number
    mutable std::deque<int> FPageAge;                     // oldest first
    mutable std::int64_t FFetched = 0;
};
