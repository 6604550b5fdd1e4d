/*
 * Reads a server store's objects and layer summaries, and rewrites a statement's ?N places as the
 * server's $N. ReadPgObjects chooses between two ways of paging. With bounds, KeysMeeting fetches
 * every matching key in order first, and TPgObjectRows then asks for those keys a thousand at a
 * time. Without bounds, it pages the layer by key, each page starting after the last key of the
 * page before. A page is held as a whole result, so the connection is free between two rows.
 * PgNumbered binds only the values that a statement names.
 */
#include "Host/Store/PgObjectReads.h"

#include "Host/Store/PgSchema.h"

#include <algorithm>
#include <map>

namespace {

// Rows fetched at a time: large enough that the round trips cost little,
// small enough that a page of polygons is a few megabytes.
constexpr std::size_t kPageRows = 1000;

// Aggregates over no rows still give one row of nulls, so a null first column means there was
// nothing to bound.
std::optional<TBounds> BoundsOf(const TPgResult& r) {
    if (r.Rows() == 0 || r.IsNull(0, 0)) return std::nullopt;
    return TBounds{r.Real(0, 0), r.Real(0, 1), r.Real(0, 2), r.Real(0, 3)};
}

// A layer's objects in key order, a page at a time. Bounded, the keys come
// first from the layer's GiST index, and the pages by those keys: the planner
// cannot then walk the whole layer in key order to find a few objects.
class TPgObjectRows final : public TStoreRows {
public:
    TPgObjectRows(TPgConnection& db, std::string select, TKey layer,
                  std::optional<std::vector<TKey>> keys)
        : FDb(db), FSelect(std::move(select)), FLayer(layer), FKeys(std::move(keys)) {}

    // FRow starts at -1 and FPage empty, so the first call goes straight to a page. Later calls
    // move within the page, fetch the next one past its end unless the last fetch was marked
    // final, and end the reading on a page with no rows.
    bool Step() override {
        if (FPage && ++FRow < FPage->Rows()) return true;
        if (FDone) return false;
        NextPage();
        FRow = 0;
        return FPage->Rows() > 0;
    }
    TSqlValue Value(int column) const override { return FPage->Value(FRow, column); }

private:
    void NextPage() {
        if (FKeys) {
            // Example: 2500 keys fetch keys 0..999, then 1000..1999, then 2000..2499, with FDone
            // set after the third. An empty key list sends "{}", gets no rows and ends at once.
            const std::size_t end = std::min(FKeys->size(), FNextKey + kPageRows);
            std::string list = "{";
            for (std::size_t i = FNextKey; i < end; ++i)
                list += (i > FNextKey ? "," : "") + std::to_string((*FKeys)[i]);
            // The page's keys go as one array text such as {4,9,12}, cast to bigint[] by the
            // statement, so a page costs one parameter however many keys it holds.
            FPage.emplace(FDb.Query(FSelect + " WHERE o.object = ANY ($1::bigint[])"
                                              " ORDER BY o.object",
                                    TPgParams().Untyped(list + "}")));
            FNextKey = end;
            FDone = end == FKeys->size();
            return;
        }
        // Keyset paging: each page starts after FAfter rather than skipping the rows before, so a
        // late page costs no more than the first. FAfter starts at 0, so the first page begins at
        // the lowest key above 0.
        FPage.emplace(FDb.Query(FSelect +
                                    " WHERE o.layer = $1 AND o.object > $2"
                                    " ORDER BY o.object LIMIT " +
                                    std::to_string(kPageRows),
                                TPgParams().Int(FLayer).Int(FAfter)));
        const int rows = FPage->Rows();
        // The select's first column must be the object key, because the last row's first column
        // becomes the next page's lower bound.
        if (rows > 0) FAfter = FPage->Int(rows - 1, 0);
        // A short page means the layer has no more. A full last page of exactly 1000 costs one
        // more query, which returns no rows, and Step reports that as the end.
        FDone = static_cast<std::size_t>(rows) < kPageRows;
    }

    TPgConnection& FDb;
    std::string FSelect;
    TKey FLayer;
    std::optional<std::vector<TKey>> FKeys;
    std::size_t FNextKey = 0;
    TKey FAfter = 0;
    std::optional<TPgResult> FPage;
    int FRow = -1;
    bool FDone = false;
};

// The geometry index narrows by box, and the bounds columns then decide exactly. The min/max pairs
// accept corners given either way: X1 = 10, X2 = 2 makes an envelope from 2 to 10. Keys come
// ordered so the pages keep key order.
std::vector<TKey> KeysMeeting(TPgConnection& db, TKey layer, const TBounds& b) {
    const TPgResult r =
        db.Query(std::string("SELECT object FROM terrim_objects WHERE ") + kPgLayerUnindexed +
                     " = $1 AND geom && ST_MakeEnvelope($2, $3,"
                     " $4, $5) AND x1 <= $4 AND y1 <= $5 AND x2 >= $2 AND y2 >= $3 ORDER BY object",
                 TPgParams()
                     .Int(layer)
                     .Real(std::min(b.X1, b.X2))
                     .Real(std::min(b.Y1, b.Y2))
                     .Real(std::max(b.X1, b.X2))
                     .Real(std::max(b.Y1, b.Y2)));
    std::vector<TKey> keys;
    keys.reserve(static_cast<std::size_t>(r.Rows()));
    for (int i = 0; i < r.Rows(); ++i)
        keys.push_back(r.Int(i, 0));
    return keys;
}

} // namespace

// Example with three values: "a = ?3 OR b = ?3 OR c = ?1" becomes "a = $1 OR b = $1 OR c = $2",
// binding values[2] and then values[0]; values[1] is never sent. ?0 or ?4 raises EPgError.
std::string PgNumbered(std::string_view sql, const std::vector<TSqlValue>& values,
                       TPgParams& params) {
    std::map<std::size_t, int> numbers; // ?N to $k
    std::string result;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            quote = c == quote ? 0 : quote; // a doubled quote closes and opens again
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?' && i + 1 < sql.size() &&
                   std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            std::size_t end = i + 1;
            while (end < sql.size() && std::isdigit(static_cast<unsigned char>(sql[end])))
                ++end;
            const std::size_t n = std::stoul(std::string(sql.substr(i + 1, end - i - 1)));
            if (n == 0 || n > values.size()) throw EPgError("no value for ?" + std::to_string(n));
            const auto [place, added] = numbers.emplace(n, static_cast<int>(numbers.size()) + 1);
            if (added) params.Value(values[n - 1]);
            result += "$" + std::to_string(place->second);
            // Set to the last digit, so the loop's ++i lands on the first character after the
            // number.
            i = end - 1;
            continue;
        }
        result += c;
    }
    return result;
}

std::unique_ptr<TStoreRows> ReadPgObjects(TGisStore& store, TPgConnection& db,
                                          const TObjectQuery& query) {
    std::optional<std::vector<TKey>> keys;
    // The whole key list is fetched before the first page is read.
    if (query.Bounds) keys = KeysMeeting(db, query.Layer, *query.Bounds);
    return std::make_unique<TPgObjectRows>(db, ObjectRowsSelect(store, query), query.Layer,
                                           std::move(keys));
}

std::optional<TBounds> PgLayerExtent(TPgConnection& db, TKey layer) {
    return BoundsOf(
        db.Query("SELECT min(x1), min(y1), max(x2), max(y2) FROM terrim_objects WHERE layer = $1",
                 TPgParams().Int(layer)));
}

// With no objects, max gives null, which reads as 0.
TKey PgLastObject(TPgConnection& db) {
    const TPgResult r = db.Query("SELECT max(object) FROM terrim_objects");
    return r.IsNull(0, 0) ? 0 : r.Int(0, 0);
}

// count(*) always gives a row; the extent is set only when some object lies after `last`.
TAddedObjects PgObjectsAddedAfter(TPgConnection& db, TKey last) {
    const TPgResult r = db.Query("SELECT count(*), min(x1), min(y1), max(x2), max(y2)"
                                 " FROM terrim_objects WHERE object > $1",
                                 TPgParams().Int(last));
    TAddedObjects added;
    added.Count = r.Int(0, 0);
    if (!r.IsNull(0, 1))
        added.Extent = TBounds{r.Real(0, 1), r.Real(0, 2), r.Real(0, 3), r.Real(0, 4)};
    return added;
}
