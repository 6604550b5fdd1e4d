/*
 * Shows a store table to Qt views without reading it whole: `Reload` resets the model, drops every
 * kept page and takes a fresh row count from `FReader`. Every cell, and `ObjectAt`, goes through
 * `Row`, which reads the missing page of `kPageRows` rows on first use, pads or trims it to the
 * count and emits `pageRead`. `sort` and `SetFilter` pass their settings to the reader and then
 * reload, so the kept pages always follow the current order and filter.
 */
#include "Host/App/AttributeTableModel.h"

#include <algorithm>
#include <limits>

namespace {

bool IsNumber(const TSqlValue& value) {
    return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value);
}

} // namespace

TAttributeTableModel::TAttributeTableModel(TGisStore& store, TKey layer, TKey table,
                                           QObject* parent)
    : QAbstractTableModel(parent), FReader(store, layer, table) {
    // Takes the first count; without it `FCount` stays 0 and the view shows no rows.
    Reload();
}

QVariant TAttributeTableModel::ValueOf(const TSqlValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return qlonglong(*number);
    if (const auto* real = std::get_if<double>(&value)) return *real;
    if (const auto* text = std::get_if<std::string>(&value)) return QString::fromStdString(*text);
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value))
        return tr("<%1 байт>").arg(bytes->size());
    // NULL, or any other alternative, gives an invalid QVariant.
    return {};
}

int TAttributeTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FCount;
}

int TAttributeTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FReader.Columns().size());
}

QVariant TAttributeTableModel::data(const QModelIndex& index, int role) const {
    // A row at or past the count is answered before `Row` runs, so no page past the end is read.
    if (!index.isValid() || index.row() >= FCount) return {};
    // Roles the model does not answer return here, so a view asking for them reads no page.
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole) return {};
    const TSqlValue& value = Row(index.row()).Values.at(static_cast<std::size_t>(index.column()));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (IsNumber(value) ? Qt::AlignRight : Qt::AlignLeft));
    return ValueOf(value);
}

QVariant TAttributeTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    if (orientation != Qt::Horizontal || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    // A first click on a column sorts it ascending, whatever the style.
    if (role == Qt::InitialSortOrderRole) return int(Qt::AscendingOrder);
    if (role == Qt::DisplayRole)
        return QString::fromStdString(FReader.Captions()[static_cast<std::size_t>(section)]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The view asks again for the order it has whenever it is set up; only a new
// order reads the rows again.
void TAttributeTableModel::sort(int column, Qt::SortOrder order) {
    const int wanted = column < 0 ? TTableRowsReader::kNoOrder : column;
    // Does nothing for the same column and order, or for a second request with no order whatever
    // its direction: sort(-1, Descending) after sort(-1, Ascending) keeps the rows.
    if (wanted == FOrderColumn && (order == FOrder || wanted == TTableRowsReader::kNoOrder)) return;
    FOrderColumn = wanted;
    FOrder = order;
    FReader.SetOrder(wanted, order == Qt::DescendingOrder);
    Reload();
}

void TAttributeTableModel::SetFilter(const QString& text, int column) {
    // Even the same filter again recounts and drops every page.
    FReader.SetFilter(text.toStdString(), column);
    Reload();
}

TKey TAttributeTableModel::ObjectAt(int row) const {
    // An unkept row costs a page read and a `pageRead` signal; a padded row gives object 0.
    return Row(row).Object;
}

std::vector<int> TAttributeTableModel::KeptRowsOf(const std::set<TKey>& objects) const {
    std::vector<int> rows;
    // Only kept pages are searched: rows of a page dropped earlier are not found. Page 3, index 5
    // gives row 3 * 200 + 5 = 605.
    for (const auto& [page, pageRows] : FPages)
        for (std::size_t i = 0; i < pageRows.size(); ++i)
            if (objects.contains(pageRows[i].Object))
                rows.push_back(page * kPageRows + static_cast<int>(i));
    std::sort(rows.begin(), rows.end());
    return rows;
}

const TTableRow& TAttributeTableModel::Row(int row) const {
    // Row 450 lies on page 2, at place 50 within it.
    const int page = row / kPageRows;
    auto found = FPages.find(page);
    if (found == FPages.end()) {
        // The page dropped is the one read longest ago, however recently it was shown.
        if (FPageAge.size() >= kKeptPages) {
            FPages.erase(FPageAge.front());
            FPageAge.pop_front();
        }
        // The offset is taken as 64-bit before multiplying, so a large page number cannot overflow
        // int.
        std::vector<TTableRow> rows = FReader.Page(std::int64_t{page} * kPageRows, kPageRows);
        FFetched += static_cast<std::int64_t>(rows.size());
        // Rows written since the count was taken may leave the page short;
        // its missing rows show empty.
        const int first = page * kPageRows;
        // With 450 rows, page 2 starts at row 400 and holds 50. The resize trims a page that came
        // back longer than the count and pads a short one.
        const int wanted = std::min(kPageRows, FCount - first);
        rows.resize(static_cast<std::size_t>(wanted),
                    TTableRow{0, std::vector<TSqlValue>(FReader.Columns().size())});
        found = FPages.emplace(page, std::move(rows)).first;
        FPageAge.push_back(page);
        emit pageRead(first, first + wanted - 1);
    }
    // `at` throws on a place past the page's rows.
    return found->second.at(static_cast<std::size_t>(row % kPageRows));
}

void TAttributeTableModel::Reload() {
    // The reset lets attached views drop their indexes before the pages and count change.
    beginResetModel();
    FPages.clear();
    FPageAge.clear();
    // Qt counts rows in int, so a larger table shows only the first INT_MAX rows.
    FCount =
        static_cast<int>(std::min<std::int64_t>(FReader.Count(), std::numeric_limits<int>::max()));
    endResetModel();
}
