#include "Host/Store/Sqlite.h"

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {

class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = std::filesystem::temp_directory_path() /
                ("terrim-sqlite-" + std::to_string(getpid()) + ".db");
        std::filesystem::remove(FPath);
        FDb.emplace(FPath, true);
        FDb->Execute("CREATE TABLE t (k INTEGER, v TEXT);"
                     "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    }
    void TearDown() override {
        FDb.reset();
        std::filesystem::remove(FPath);
    }

    std::vector<std::string> Values(std::string_view sql) {
        std::vector<std::string> values;
        TSqlStatement s = FDb->Prepare(sql);
        while (s.Step())
            values.push_back(s.Text(0));
        return values;
    }

    std::filesystem::path FPath;
    std::optional<TSqlDatabase> FDb;
};

// A query that runs inside another of the same SQL (a prepared statement is
// kept for reuse) gets a statement of its own and leaves the outer one where it was.
TEST_F(SqliteTest, AQueryInsideAnotherOfTheSameSqlReadsItsOwnRows) {
    const std::string sql = "SELECT v FROM t WHERE k >= ?1 ORDER BY k";
    TSqlStatement outer = FDb->Prepare(sql);
    outer.Bind(1, std::int64_t{1});
    std::string seen;
    while (outer.Step()) {
        seen += outer.Text(0);
        TSqlStatement inner = FDb->Prepare(sql);
        inner.Bind(1, std::int64_t{3});
        ASSERT_TRUE(inner.Step());
        seen += inner.Text(0);
    }
    EXPECT_EQ(seen, "acbccc");
}

// A statement given back keeps no bindings and no lock: the next caller of
// the same SQL starts clean, and another connection can write meanwhile.
TEST_F(SqliteTest, AStatementGivenBackKeepsNeitherBindingsNorLocks) {
    const std::string sql = "SELECT count(*) FROM t WHERE k = ?1";
    {
        TSqlStatement s = FDb->Prepare(sql);
        s.Bind(1, std::int64_t{2});
        ASSERT_TRUE(s.Step()); // left mid-run
        EXPECT_EQ(s.Int(0), 1);
    }
    TSqlStatement again = FDb->Prepare(sql);
    ASSERT_TRUE(again.Step());
    EXPECT_EQ(again.Int(0), 0) << "k = NULL matches nothing";
    again.Reset();
    TSqlDatabase other(FPath, false);
    other.Execute("PRAGMA busy_timeout = 0; DELETE FROM t WHERE k = 2");
    EXPECT_EQ(Values("SELECT v FROM t ORDER BY k"), (std::vector<std::string>{"a", "c"}));
}

// A table dropped and made again with other columns: the kept statement
// reads the new table.
TEST_F(SqliteTest, AKeptStatementFollowsTheSchema) {
    EXPECT_EQ(Values("SELECT * FROM t ORDER BY k").size(), 3u);
    FDb->Execute("DROP TABLE t; CREATE TABLE t (v TEXT, k INTEGER); INSERT INTO t VALUES ('z', 9)");
    EXPECT_EQ(Values("SELECT * FROM t ORDER BY k"), (std::vector<std::string>{"z"}));
}

// A statement may outlive the object of its connection.
TEST_F(SqliteTest, AStatementOutlivesItsConnectionObject) {
    TSqlStatement s = FDb->Prepare("SELECT v FROM t ORDER BY k");
    ASSERT_TRUE(s.Step());
    FDb.reset();
    EXPECT_EQ(s.Text(0), "a");
}

} // namespace
