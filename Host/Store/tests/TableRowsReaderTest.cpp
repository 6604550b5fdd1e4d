/*
 * Tests the reader that shows one layer's attribute table a page at a time. Column 0 is the
 * object's id and the table's fields follow. The reader sorts by any column with empty values
 * last, filters by literal text in one column or in any, counts and pages the filtered rows, and
 * finds objects by exact or containing value. Each test builds a fresh store in its own temporary
 * folder. The store holds one object for each entry of kNames, and each object has one row.
 */
#include "Host/Store/TableRowsReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using T = TStoredCommandType;

// Names of the rows written, in the order written; the row of object i has
// the name kNames[i] and the code i (a NULL name for the empty entries).
const std::vector<std::string> kNames = {"дуб",  "",       "it's", "50%",  "500",  "a_b",  "axb",
                                         "A\\B", "Берёза", "",     "Клён", "клён", "ясень"};

class TableRowsReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs and tests from sharing a store. The folder is
        // wiped first in case an earlier run left it behind.
        FFolder = fs::path(::testing::TempDir()) /
                  ("TableRowsReaderTest-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
        FStore = TGisStore::Create(FFolder / "map.tgis");
        // The store needs a map in an existing area, then a layer, a style for the objects and a
        // table bound to the layer, in that order.
        const TKey map = FStore->AddMap({FStore->Areas().front(), "Карта", 3, 0, 0});
        FLayer = FStore->AddLayer({map, "Деревья", 0, 0});
        const TKey style = FStore->AddStyle(FLayer, {"Точка", 1, 0, 0, false, 1, false, 1, 0, 0});
        FTable =
            FStore->AddTable(FLayer, "Породы", true,
                             "CREATE TABLE \"Породы\" (\"Name\" VARCHAR(40), \"Code\" INTEGER)");
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            const TKey object = FStore->AddObject(FLayer, {{style, {{T::scMoveTo, 1, 1, 0}}}});
            FObjects.push_back(object);
            // An empty entry is written as a NULL name. The code is the entry's index, so a code
            // read back leads to its object in FObjects.
            const TSqlValue name =
                kNames[i].empty() ? TSqlValue{} : TSqlValue{std::string(kNames[i])};
            FStore->SetObjectRows(FTable, object, {"Name", "Code"}, {{name, std::int64_t(i)}},
                                  true);
        }
    }
    void TearDown() override {
        FStore.reset();
        fs::remove_all(FFolder);
    }

    // The codes of the rows read, one page of everything.
    static std::vector<std::int64_t> Codes(TTableRowsReader& reader) {
        std::vector<std::int64_t> codes;
        // Values[2] is the Code field, because column 0 is the id and column 1 is Name. A page of
        // 1000 is larger than the thirteen rows, so one page holds them all.
        for (const TTableRow& row : reader.Page(0, 1000))
            codes.push_back(std::get<std::int64_t>(row.Values[2]));
        return codes;
    }
    // Each code is the index of its object in FObjects, so the codes map straight back to keys.
    std::vector<TKey> ObjectsOf(const std::vector<std::int64_t>& codes) const {
        std::vector<TKey> objects;
        for (const std::int64_t code : codes)
            objects.push_back(FObjects[std::size_t(code)]);
        return objects;
    }

    fs::path FFolder;
    std::unique_ptr<TGisStore> FStore;
    TKey FLayer = 0, FTable = 0;
    std::vector<TKey> FObjects;
};

TEST_F(TableRowsReaderTest, ColumnsAreTheIdThenTheFieldsAndEachRowKnowsItsObject) {
    TTableRowsReader reader(*FStore, FLayer, FTable);
    EXPECT_EQ(reader.Columns(), (std::vector<std::string>{"ID", "Name", "Code"}));
    const std::vector<TTableRow> rows = reader.Page(0, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Object, FObjects[1]);
    EXPECT_EQ(std::get<std::string>(rows[1].Values[0]), FormatId(TIdKind::ikObject, FObjects[1]));
    // Row 1 comes from an empty entry of kNames, so its Name reads back as monostate, the NULL
    // value.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(rows[1].Values[1]));
}

// Empty names come last both ways; equal names keep the order written.
TEST_F(TableRowsReaderTest, SortsByAColumnWithEmptyValuesLastEitherWay) {
    TTableRowsReader reader(*FStore, FLayer, FTable);
    reader.SetOrder(1, false);
    // The ascending order follows code points, not case. "A\\B" comes before "a_b", and capital
    // Cyrillic letters come before small ones, so "Клён" precedes "дуб". The NULL names 1 and 9
    // follow in the order written.
    EXPECT_EQ(Codes(reader), (std::vector<std::int64_t>{3, 4, 7, 5, 6, 2, 8, 10, 0, 11, 12, 1, 9}));
    reader.SetOrder(1, true);
    EXPECT_EQ(Codes(reader), (std::vector<std::int64_t>{12, 11, 0, 10, 8, 2, 6, 5, 7, 4, 3, 1, 9}));
    // Sorting by Code in descending order puts the largest code, 12, first.
    reader.SetOrder(2, true);
    EXPECT_EQ(Codes(reader).front(), 12);
}

// Keys above 9 show that ids sort by number, not as texts ("O10" < "O9").
TEST_F(TableRowsReaderTest, SortsIdsByTheirNumbers) {
    TTableRowsReader reader(*FStore, FLayer, FTable);
    // Objects were added in kNames order, so a descending id order is expected to give the codes
    // from 12 down to 0.
    reader.SetOrder(TTableRowsReader::kIdColumn, true);
    std::vector<std::int64_t> expected;
    for (std::int64_t code = std::int64_t(kNames.size()) - 1; code >= 0; --code)
        expected.push_back(code);
    EXPECT_EQ(Codes(reader), expected);
}

// The person's text is a literal: quotes, LIKE's wildcards and its escape
// match only themselves.
TEST_F(TableRowsReaderTest, FiltersByTheTextAsTyped) {
    // "a\\b" finds "A\\B" because ASCII letters match in either case, while "Клён" does not find
    // "клён". In the Code column "1" finds 1, 10, 11 and 12, as the numbers match as text. An
    // empty text keeps every row, NULL names included.
    const struct {
        std::string Text;
        int Column;
        std::vector<std::int64_t> Codes;
    } cases[] = {
        {"it's", 1, {2}},
        {"0%", 1, {3}},
        {"a_b", 1, {5}},
        {"a\\b", 1, {7}},
        {"50", TTableRowsReader::kAnyColumn, {3, 4}},
        {"1", 2, {1, 10, 11, 12}},
        {"Клён", 1, {10}},
        {"", 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"нет такого", TTableRowsReader::kAnyColumn, {}},
    };
    TTableRowsReader reader(*FStore, FLayer, FTable);
    for (const auto& c : cases) {
        reader.SetFilter(c.Text, c.Column);
        EXPECT_EQ(Codes(reader), c.Codes) << c.Text;
        // Count must agree with the current filter, not with the whole table.
        EXPECT_EQ(reader.Count(), std::int64_t(c.Codes.size())) << c.Text;
    }
}

TEST_F(TableRowsReaderTest, PagesJoinIntoTheWholeOrderWithoutGapsOrRepeats) {
    TTableRowsReader reader(*FStore, FLayer, FTable);
    reader.SetOrder(1, true);
    reader.SetFilter("a", TTableRowsReader::kAnyColumn);
    const std::vector<std::int64_t> whole = Codes(reader);
    // Only "axb", "a_b" and "A\\B" contain an ASCII "a". Sorted in descending order they give 6,
    // 5, 7.
    ASSERT_EQ(whole, (std::vector<std::int64_t>{6, 5, 7}));
    std::vector<std::int64_t> paged;
    // Offsets 0 and 2 with a page size of 2 read two rows and then one. Joined, they must give the
    // whole list with no gap and no repeat.
    for (std::int64_t offset = 0; offset < 4; offset += 2)
        for (const TTableRow& row : reader.Page(offset, 2))
            paged.push_back(std::get<std::int64_t>(row.Values[2]));
    EXPECT_EQ(paged, whole);
    EXPECT_EQ(reader.Page(2, 2).size(), 1u);
    // An offset at or past the count gives an empty page.
    EXPECT_TRUE(reader.Page(3, 2).empty());
}

TEST_F(TableRowsReaderTest, ALayerWithoutTablesShowsItsObjectsIds) {
    // A table key of 0 leaves only the ID column, and every object of the layer still gives a row.
    TTableRowsReader reader(*FStore, FLayer, 0);
    EXPECT_EQ(reader.Columns(), (std::vector<std::string>{"ID"}));
    EXPECT_EQ(reader.Count(), std::int64_t(kNames.size()));
    const std::string last = FormatId(TIdKind::ikObject, FObjects.back());
    // Filtering the id column by the last object's full formatted id leaves that row alone. An
    // exact FindObjects on column 0 finds the same object.
    reader.SetFilter(last, TTableRowsReader::kIdColumn);
    const std::vector<TTableRow> rows = reader.Page(0, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Object, FObjects.back());
    EXPECT_EQ(std::get<std::string>(rows[0].Values[0]), last);
    EXPECT_EQ(reader.FindObjects(0, last, TValueMatch::vmExact),
              (std::vector<TKey>{FObjects.back()}));
}

TEST_F(TableRowsReaderTest, FindsTheObjectsOfEqualOrContainingValues) {
    TTableRowsReader reader(*FStore, FLayer, FTable);
    // FindObjects ignores the filter: with only "дуб" shown, the searches below still find other
    // rows' objects.
    reader.SetFilter("дуб", 1);
    EXPECT_EQ(reader.FindObjects(1, "500", TValueMatch::vmExact), ObjectsOf({4}));
    EXPECT_EQ(reader.FindObjects(2, "5", TValueMatch::vmExact), ObjectsOf({5}));
    EXPECT_EQ(reader.FindObjects(1, "50", TValueMatch::vmContains), ObjectsOf({3, 4}));
    // An underscore is literal in a containing search too, so it finds "a_b" but not "axb".
    EXPECT_EQ(reader.FindObjects(1, "_", TValueMatch::vmContains), ObjectsOf({5}));
    // No name equals "50". "50%" and "500" only contain it.
    EXPECT_TRUE(reader.FindObjects(1, "50", TValueMatch::vmExact).empty());
}

} // namespace
