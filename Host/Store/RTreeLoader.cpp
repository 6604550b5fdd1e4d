#include "Host/Store/RTreeLoader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace {

// A cell: the id (or a child's node number) and x1, x2, y1, y2, big-endian.
constexpr std::size_t kCellBytes = 8 + 4 * 4;
constexpr std::size_t kNodeHeaderBytes = 4; // depth (root only), cell count

// A double beyond the floats' range is no float at all; the tree keeps it as
// the largest float or infinity, whichever side holds it.
float ToFloat(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return v > kMax ? INFINITY : v < -kMax ? -INFINITY : static_cast<float>(v);
}

float Down(double v) {
    const float f = ToFloat(v);
    return f > v ? std::nextafter(f, -INFINITY) : f;
}

float Up(double v) {
    const float f = ToFloat(v);
    return f < v ? std::nextafter(f, INFINITY) : f;
}

void PutBig(std::uint8_t* out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = static_cast<std::uint8_t>(value);
}

double CentreX(const TTreeEntry& e) {
    return (double(e.X1) + e.X2) / 2;
}

double CentreY(const TTreeEntry& e) {
    return (double(e.Y1) + e.Y2) / 2;
}

struct TRange {
    std::size_t Begin, End;
};

// Sort-tile-recursive packing of one level: vertical slices of whole nodes
// by x, each cut into nodes by y. Sorts the entries in place; each range is
// one node.
std::vector<TRange> Pack(std::vector<TTreeEntry>& entries, std::size_t capacity) {
    const std::size_t nodes = (entries.size() + capacity - 1) / capacity;
    const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(double(nodes))));
    const std::size_t perSlice = slices * capacity;
    std::sort(entries.begin(), entries.end(),
              [](const TTreeEntry& a, const TTreeEntry& b) { return CentreX(a) < CentreX(b); });
    std::vector<TRange> ranges;
    for (std::size_t s = 0; s < entries.size(); s += perSlice) {
        const std::size_t end = std::min(entries.size(), s + perSlice);
        std::sort(entries.begin() + std::ptrdiff_t(s), entries.begin() + std::ptrdiff_t(end),
                  [](const TTreeEntry& a, const TTreeEntry& b) { return CentreY(a) < CentreY(b); });
        for (std::size_t n = s; n < end; n += capacity)
            ranges.push_back({n, std::min(end, n + capacity)});
    }
    return ranges;
}

TTreeEntry Cover(const std::vector<TTreeEntry>& entries, TRange range, std::int64_t id) {
    TTreeEntry box = entries[range.Begin];
    box.Id = id;
    for (std::size_t i = range.Begin + 1; i < range.End; ++i) {
        box.X1 = std::min(box.X1, entries[i].X1);
        box.X2 = std::max(box.X2, entries[i].X2);
        box.Y1 = std::min(box.Y1, entries[i].Y1);
        box.Y2 = std::max(box.Y2, entries[i].Y2);
    }
    return box;
}

class TTreeWriter {
public:
    TTreeWriter(TSqlDatabase& db, const std::string& table)
        : FDb(db), FTable(table),
          FNode(db.Prepare("INSERT OR REPLACE INTO " + QuoteIdentifier(table + "_node") +
                           " (nodeno, data) VALUES (?1, ?2)")) {
        const std::optional<TSqlValue> size = db.QueryValue(
            "SELECT length(data) FROM " + QuoteIdentifier(table + "_node") + " WHERE nodeno = 1");
        if (!size || !std::holds_alternative<std::int64_t>(*size))
            throw Exception("пространственный индекс " + table + " повреждён: нет корня");
        FData.resize(std::size_t(std::get<std::int64_t>(*size)));
        if (FData.size() < kNodeHeaderBytes + 2 * kCellBytes)
            throw Exception("пространственный индекс " + table + " повреждён: узел мал");
    }

    std::size_t Capacity() const { return (FData.size() - kNodeHeaderBytes) / kCellBytes; }

    // Writes node `node` of the cells in `range`; at depth 0 they are entries
    // of the objects, above it the nodes of the level below.
    void Write(std::int64_t node, const std::vector<TTreeEntry>& cells, TRange range, int depth,
               bool root) {
        std::fill(FData.begin(), FData.end(), 0);
        PutBig(FData.data(), root ? std::uint64_t(depth) : 0, 2);
        PutBig(FData.data() + 2, range.End - range.Begin, 2);
        std::uint8_t* cell = FData.data() + kNodeHeaderBytes;
        for (std::size_t i = range.Begin; i < range.End; ++i, cell += kCellBytes) {
            const TTreeEntry& e = cells[i];
            PutBig(cell, std::uint64_t(e.Id), 8);
            const float sides[] = {e.X1, e.X2, e.Y1, e.Y2};
            for (int k = 0; k < 4; ++k)
                PutBig(cell + 8 + 4 * k, std::bit_cast<std::uint32_t>(sides[k]), 4);
        }
        FNode.Bind(1, node).BindBlob(2, FData.data(), FData.size()).Run();
        Link(node, cells, range, depth == 0);
    }

private:
    // Where each cell lies: the node of an object's entry (_rowid), or the
    // parent of a node (_parent); one statement a node, not one a cell.
    void Link(std::int64_t node, const std::vector<TTreeEntry>& cells, TRange range, bool leaf) {
        const std::size_t count = range.End - range.Begin;
        std::optional<TSqlStatement>& statement = (leaf ? FRowids : FParents)[count];
        if (!statement) {
            std::string sql = leaf ? "INSERT INTO " + QuoteIdentifier(FTable + "_rowid") +
                                         " (rowid, nodeno) VALUES "
                                   : "INSERT INTO " + QuoteIdentifier(FTable + "_parent") +
                                         " (nodeno, parentnode) VALUES ";
            for (std::size_t i = 0; i < count; ++i)
                sql += (i ? ", (?" : "(?") + std::to_string(i + 2) + ", ?1)";
            statement.emplace(FDb.Prepare(sql));
        }
        statement->Bind(1, node);
        for (std::size_t i = 0; i < count; ++i)
            statement->Bind(int(i + 2), cells[range.Begin + i].Id);
        statement->Run();
    }

    TSqlDatabase& FDb;
    std::string FTable;
    TSqlStatement FNode;
    std::map<std::size_t, std::optional<TSqlStatement>> FRowids, FParents; // by cell count
    std::vector<std::uint8_t> FData;
};

} // namespace

TTreeEntry TreeEntry(std::int64_t id, const TBounds& box) {
    return {id, Down(box.X1), Up(box.X2), Down(box.Y1), Up(box.Y2)};
}

void ClearRTree(TSqlDatabase& db, const std::string& table) {
    db.Execute("DELETE FROM " + QuoteIdentifier(table + "_rowid") + "; DELETE FROM " +
               QuoteIdentifier(table + "_parent") + "; DELETE FROM " +
               QuoteIdentifier(table + "_node") + " WHERE nodeno <> 1; UPDATE " +
               QuoteIdentifier(table + "_node") +
               " SET data = zeroblob(length(data)) WHERE nodeno = 1");
}

void LoadRTree(TSqlDatabase& db, const std::string& table, std::vector<TTreeEntry> entries) {
    if (entries.empty()) return;
    TTreeWriter writer(db, table);
    const std::size_t capacity = writer.Capacity();
    std::int64_t nextNode = 2; // the root is node 1
    for (int depth = 0;; ++depth) {
        if (entries.size() <= capacity) {
            writer.Write(1, entries, {0, entries.size()}, depth, true);
            return;
        }
        std::vector<TTreeEntry> parents;
        for (const TRange range : Pack(entries, capacity)) {
            const std::int64_t node = nextNode++;
            writer.Write(node, entries, range, depth, false);
            parents.push_back(Cover(entries, range, node));
        }
        entries = std::move(parents);
    }
}
