/*
 * Google Test suite for the map store, run against a SQLite file and a PostgreSQL database from a
 * shared test server. TTestDatabase hides the per-database ways of reaching past the store: a
 * second connection, raw SQL and commits that fail on demand. StoreFixture makes a fresh store
 * with one map, layer and style for each test. The parametrised GisStoreTest runs each shared test
 * once per kind, and SqliteStoreTest and SqliteStoreFullDiskTest cover what only a file does.
 * Fault tests call PrepareFaults and then reopen, so that the store's new connection goes through
 * the fault, and they toggle it with BreakCommits and MendCommits.
 */
#include "Host/Store/GisStore.h"
#include "Host/Store/FeatureCursor.h"
#include "Host/Store/ObjectCursor.h"
#include "Host/Store/PgStore.h"
#include "Host/Store/tests/FullDisk.h"
#include "Host/Store/tests/PgTestServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using T = TStoredCommandType;

// A fresh database of one implementation of the store, with what the tests
// need to reach past the store: a second connection, and a COMMIT that fails.
class TTestDatabase {
public:
    virtual ~TTestDatabase() = default;
    virtual std::string Location() const = 0;
    // Objects stored, as another connection sees them.
    virtual std::int64_t StoredObjects() const = 0;
    // Asks the store's own connection, unlike StoredObjects.
    virtual bool InTransaction(TGisStore& store) const = 0;
    // Makes commits of connections opened afterwards fail on demand.
    virtual void PrepareFaults() = 0;
    // From now on every COMMIT that stores an object fails, until mended.
    virtual void BreakCommits() = 0;
    virtual void MendCommits() = 0;
    // Whether the failure is the broken commit and not some other.
    virtual bool IsCommitFault(const Exception& e) const = 0;
    // SQL past the store, as another program would run it.
    virtual void Execute(TGisStore& store, const std::string& sql) const = 0;
};

class TSqliteTestDatabase final : public TTestDatabase {
public:
    explicit TSqliteTestDatabase(const fs::path& folder) : FPath(folder / "map.tgis") {}
    std::string Location() const override { return FPath; }
    std::int64_t StoredObjects() const override {
        // A separate connection sees only committed objects, which is what the batch tests count.
        TSqlDatabase reader(FPath, false);
        return std::get<std::int64_t>(*reader.QueryValue("SELECT count(*) FROM terrim_objects"));
    }
    bool InTransaction(TGisStore& store) const override { return store.Database().InTransaction(); }
    // The disk fills up when told to.
    void PrepareFaults() override { FDisk = std::make_unique<TFullDisk>(); }
    // An allowance of 0 makes every write of one byte or more fail, those of COMMIT included.
    void BreakCommits() override { FDisk->Allow(0); }
    void MendCommits() override { FDisk->Allow(-1); }
    bool IsCommitFault(const Exception& e) const override {
        // FailedWrites counts since this disk was made, so any refused write together with a
        // SQLite error counts as the fault.
        return dynamic_cast<const ESqliteError*>(&e) && FDisk->FailedWrites() > 0;
    }
    void Execute(TGisStore& store, const std::string& sql) const override {
        store.Database().Execute(sql);
    }

private:
    fs::path FPath;
    std::unique_ptr<TFullDisk> FDisk;
};

class TPgTestDatabase final : public TTestDatabase {
public:
    // Each test gets a database of its own on the shared server.
    TPgTestDatabase() : FLocation(TPgTestServer::Shared().NewDatabase()) {}
    std::string Location() const override { return FLocation; }
    std::int64_t StoredObjects() const override {
        // A new connection for each call, so only committed rows are counted.
        return TPgConnection(FLocation).Query("SELECT count(*) FROM terrim_objects").Int(0, 0);
    }
    bool InTransaction(TGisStore& store) const override {
        // The reference cast throws std::bad_cast when the store is not a TPgStore.
        return dynamic_cast<TPgStore&>(store).Connection().InTransaction();
    }
    // A check deferred to COMMIT, as a constraint of another program would
    // be, refuses every transaction that stored an object while the flag is up.
    void PrepareFaults() override {
        // The constraint trigger is deferred, so it runs at COMMIT and refuses the transaction
        // while fault_flag holds any row. It fires only on inserts into terrim_objects, so
        // transactions that store no object still commit.
        TPgConnection(FLocation).Execute(
            "CREATE TABLE fault_flag (up boolean);"
            "CREATE FUNCTION fail_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
            " IF EXISTS (SELECT 1 FROM fault_flag) THEN RAISE EXCEPTION 'commit refused';"
            " END IF; RETURN NULL; END $$;"
            "CREATE CONSTRAINT TRIGGER fail_commit AFTER INSERT ON terrim_objects"
            " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION fail_commit()");
    }
    void BreakCommits() override {
        TPgConnection(FLocation).Execute("INSERT INTO fault_flag VALUES (true)");
    }
    void MendCommits() override { TPgConnection(FLocation).Execute("DELETE FROM fault_flag"); }
    bool IsCommitFault(const Exception& e) const override {
        // Matches the text the trigger raises.
        return std::string(e.what()).find("commit refused") != std::string::npos;
    }
    void Execute(TGisStore&, const std::string& sql) const override {
        TPgConnection(FLocation).Execute(sql);
    }

private:
    std::string FLocation;
};

enum class TStoreKind { skSqlite, skPostgres };

// The fixture over a fresh store of one implementation, made by the derived
// fixture's Kind().
class StoreFixture : public ::testing::Test {
protected:
    virtual TStoreKind Kind() const = 0;

    // The folder name holds the process id and the test name, so parallel runs and tests never
    // share files, and remove_all clears what a crashed run left.
    void SetUp() override {
        FFolder = fs::path(::testing::TempDir()) /
                  ("GisStoreTest-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
        if (Kind() == TStoreKind::skSqlite)
            FDatabase = std::make_unique<TSqliteTestDatabase>(FFolder);
        else
            FDatabase = std::make_unique<TPgTestDatabase>();
        FPath = FDatabase->Location();
        FStore = TGisStore::Create(FPath);
        // A new store holds exactly one area, as the first test checks.
        const TKey area = FStore->Areas().front();
        FMap = FStore->AddMap({area, "Карта", 3, 0, 0});
        FLayer = FStore->AddLayer({FMap, "Дороги", 0, 0});
        FStyle = FStore->AddStyle(FLayer, {"Линия", 1, 0, 0, false, 2, false, 2, 0, 0});
    }
    void TearDown() override {
        // The store goes first, so that its connection closes before the fault database or disk is
        // gone and before the folder is removed.
        FStore.reset();
        FDatabase.reset();
        fs::remove_all(FFolder);
    }

    // One shape with a single MoveTo, whose bounds are the point itself.
    TStoredShapes Point(double x, double y) const { return {{FStyle, {{T::scMoveTo, x, y, 0}}}}; }
    // A closed square with corners (x, y) and (x + side, y + side), which are also its bounds.
    TStoredShapes Square(double x, double y, double side) const {
        return {{FStyle,
                 {{T::scMoveTo, x, y, 0},
                  {T::scLineTo, x + side, y, 0},
                  {T::scLineTo, x + side, y + side, 0},
                  {T::scLineTo, x, y + side, 0},
                  {T::scCloseByLine, 0, 0, 0}}}};
    }
    // The old store is destroyed first, so its connection is closed before the new one opens.
    void Reopen() {
        FStore.reset();
        FStore = TGisStore::Open(FPath);
    }
    // Runs the writes in a child process over the database, which then ends
    // as if killed: no closing bracket, no destructor.
    void InKilledProcess(const std::function<void(TGisStore&)>& writes) {
        // The parent's store is closed before the fork and stays null, so the caller must open it
        // again. The child opens a connection of its own.
        FStore.reset();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::unique_ptr<TGisStore> store = TGisStore::Open(FPath);
            writes(*store);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Only a normal exit is checked; the exit code is always 0.
        ASSERT_TRUE(WIFEXITED(status));
    }
    // Writing goes on, and each call is a transaction of its own again.
    std::vector<TKey> WriteAfterwards() {
        // Writes one object as a single call, two in an atomic run and one in a batch, four keys
        // in all, in writing order.
        std::vector<TKey> stored{FStore->AddObject(FLayer, Point(100, 100))};
        FStore->RunAtomically([&] {
            stored.push_back(FStore->AddObject(FLayer, Point(101, 101)));
            stored.push_back(FStore->AddObject(FLayer, Point(102, 102)));
        });
        EXPECT_FALSE(FDatabase->InTransaction(*FStore));
        FStore->BeginBatch();
        stored.push_back(FStore->AddObject(FLayer, Point(103, 103)));
        FStore->CommitBatch();
        return stored;
    }
    void ExpectStoredAfterReopening(const std::vector<TKey>& stored) {
        // Mended first, so that reopening and the checks can write.
        FDatabase->MendCommits();
        Reopen();
        EXPECT_EQ(FStore->LayerObjects(FLayer), stored);
        EXPECT_TRUE(FStore->CheckIntegrity().empty());
    }

    fs::path FFolder;
    std::unique_ptr<TTestDatabase> FDatabase;
    std::string FPath; // the database's location
    std::unique_ptr<TGisStore> FStore;
    TKey FMap = 0, FLayer = 0, FStyle = 0;
};

// What both implementations must do alike.
class GisStoreTest : public StoreFixture, public ::testing::WithParamInterface<TStoreKind> {
protected:
    TStoreKind Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Stores, GisStoreTest,
                         ::testing::Values(TStoreKind::skSqlite, TStoreKind::skPostgres),
                         [](const ::testing::TestParamInfo<TStoreKind>& kind) {
                             // Names the instances, so test names end in Sqlite or PostgreSQL.
                             return kind.param == TStoreKind::skSqlite ? "Sqlite" : "PostgreSQL";
                         });

// What only a file does, or what a server database does not serve yet.
class SqliteStoreTest : public StoreFixture {
protected:
    TStoreKind Kind() const override { return TStoreKind::skSqlite; }
};

TEST_P(GisStoreTest, NewFileHoldsOneAreaAndOneProjectAndSurvivesReopening) {
    const TKey object = FStore->AddObject(FLayer, Square(0, 0, 1));
    // Reopening proves every value below came from the database and not from memory.
    Reopen();
    ASSERT_EQ(FStore->Areas().size(), 1u);
    EXPECT_EQ(FStore->Project().AreaKey, FStore->Areas().front());
    EXPECT_EQ(FStore->Layers(FMap), std::vector<TKey>{FLayer});
    EXPECT_EQ(FStore->Layer(FLayer).Name, "Дороги");
    EXPECT_EQ(FStore->Style(FStyle).MinPoints, 2);
    EXPECT_EQ(FStore->ObjectShapes(object), Square(0, 0, 1));
    EXPECT_TRUE(FStore->CheckIntegrity().empty());
    EXPECT_THROW(TGisStore::Create(FPath), EStoreError) << "never overwrites a file";
}

// A text file, a missing path, a foreign SQLite file, a newer schema version and a damaged store
// are each refused with EStoreError.
TEST_F(SqliteStoreTest, RefusesFilesThatAreNotOursNewerOrDamaged) {
    FStore.reset();
    const fs::path text = FFolder / "notes.txt";
    std::ofstream(text) << "not a database at all, just some words\n";
    EXPECT_THROW(TGisStore::Open(text), EStoreError);
    EXPECT_THROW(TGisStore::Open(FFolder / "missing.tgis"), EStoreError);

    const fs::path foreign = FFolder / "foreign.sqlite";
    TSqlDatabase(foreign, true).Execute("CREATE TABLE t (x)");
    EXPECT_THROW(TGisStore::Open(foreign), EStoreError);

    {
        TSqlDatabase db(FPath, false);
        // Marks the file with a schema version of 99.
        db.Execute("PRAGMA user_version = 99");
    }
    try {
        TGisStore::Open(FPath);
        FAIL() << "a newer schema must be refused";
    } catch (const EStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
    {
        TSqlDatabase db(FPath, false);
        // Sets the version to 1 and drops terrim_painters, so the schema is recognised but
        // incomplete.
        db.Execute("PRAGMA user_version = 1; DROP TABLE terrim_painters");
    }
    EXPECT_THROW(TGisStore::Open(FPath), EStoreError);
}

TEST_P(GisStoreTest, UnknownKeysFailAndLeaveNothingBehind) {
    // Adding 100 to a key gives one that was never made, since the fixture made only a few.
    EXPECT_THROW(FStore->AddObject(FLayer + 100, Point(0, 0)), Exception);
    // An unknown style is refused even when the shape has no commands.
    EXPECT_THROW(FStore->AddObject(FLayer, {{FStyle + 100, {}}}), Exception);
    EXPECT_THROW(FStore->Layer(FLayer + 100), Exception);
    EXPECT_THROW(FStore->ObjectShapes(12345), Exception);
    EXPECT_TRUE(FStore->LayerObjects(FLayer).empty());
}

// Inside a batch, a failing call does not take back the object added before it, and the batch goes
// on.
TEST_P(GisStoreTest, FailingCallInsideABatchUndoesOnlyItself) {
    FStore->BeginBatch();
    const TKey first = FStore->AddObject(FLayer, Point(1, 1));
    EXPECT_THROW(FStore->AddObject(FLayer, {{FStyle + 100, {}}}), Exception);
    const TKey second = FStore->AddObject(FLayer, Point(2, 2));
    FStore->CommitBatch();
    EXPECT_EQ(FStore->LayerObjects(FLayer), (std::vector<TKey>{first, second}));

    FStore->BeginBatch();
    FStore->AddObject(FLayer, Point(3, 3));
    // Rolling back discards the third object only; the two committed before stay.
    FStore->RollbackBatch();
    EXPECT_EQ(FStore->LayerObjects(FLayer).size(), 2u);
}

// A batch's objects and rows may wait to go together: a row the database
// would refuse, or an atomic run that fails, must still undo only itself,
// and the objects of later batches come after every earlier one.
TEST_P(GisStoreTest, GatheredWritesOfABatchFailAloneAndKeepTheirOrder) {
    // A one-to-one table with a single INTEGER field.
    const TKey table = FStore->AddTable(FLayer, "Т", true, "CREATE TABLE \"t\" (\"N\" INTEGER)");
    FStore->BeginBatch();
    const TKey good = FStore->AddObject(FLayer, Point(1, 1));
    FStore->SetObjectRows(table, good, {"N"}, {{std::int64_t{1}}}, true);
    const TKey refused = FStore->AddObject(FLayer, Point(2, 2));
    // SQLite keeps text in an INTEGER column, so only PostgreSQL refuses the row. The refused
    // object itself stays in the layer.
    if (GetParam() == TStoreKind::skPostgres) { // a file takes any text into any column
        EXPECT_THROW(FStore->SetObjectRows(table, refused, {"N"}, {{std::string("два")}}, true),
                     Exception);
    }
    // The atomic run's object is taken back along with its exception.
    EXPECT_THROW(FStore->RunAtomically([&] {
        FStore->AddObject(FLayer, Point(3, 3));
        throw Exception("прервано");
    }),
                 Exception);
    const TKey last = FStore->AddObject(FLayer, Point(4, 4));
    // The text "4" is expected to read back as the integer 4 below.
    FStore->SetObjectRows(table, last, {"N"}, {{std::string("4")}}, true);
    FStore->CommitBatch();
    EXPECT_EQ(FStore->LayerObjects(FLayer), (std::vector<TKey>{good, refused, last}));
    EXPECT_EQ(FStore->ObjectRows(table, good).Rows,
              (std::vector<std::vector<TSqlValue>>{{std::int64_t{1}}}));
    EXPECT_EQ(FStore->ObjectRows(table, last).Rows,
              (std::vector<std::vector<TSqlValue>>{{std::int64_t{4}}}));

    // The last key before these additions, so ObjectsAddedAfter counts only the two points, one
    // added singly and one in a batch, and their extent runs from (5,5) to (6,6).
    const TKey before = FStore->LastObject();
    FStore->AddObject(FLayer, Point(5, 5));
    FStore->BeginBatch();
    FStore->AddObject(FLayer, Point(6, 6));
    FStore->CommitBatch();
    const TAddedObjects added = FStore->ObjectsAddedAfter(before);
    EXPECT_EQ(added.Count, 2);
    EXPECT_EQ(added.Extent, (TBounds{5, 5, 6, 6}));
    const std::vector<TKey> keys = FStore->LayerObjects(FLayer);
    EXPECT_EQ(FStore->ObjectShapes(keys.back()), Point(6, 6)) << "drawn last, as added last";
}

// 50 objects are committed; the child's batch of 500 is never committed, and only those 500 must
// be lost.
TEST_P(GisStoreTest, ProcessKilledInsideABatchLosesThatBatchOnly) {
    FStore->BeginBatch();
    for (int i = 0; i < 50; ++i)
        FStore->AddObject(FLayer, Point(i, i));
    FStore->CommitBatch();
    InKilledProcess([&](TGisStore& store) {
        store.BeginBatch();
        for (int i = 0; i < 500; ++i)
            store.AddObject(FLayer, Point(-i, -i));
    });

    FStore = TGisStore::Open(FPath);
    EXPECT_EQ(FStore->LayerObjects(FLayer).size(), 50u);
    EXPECT_TRUE(FStore->CheckIntegrity().empty());
}

TEST_P(GisStoreTest, FindObjectsAgreesWithABruteForceScanOfAGrid) {
    // A 10 x 10 grid of unit squares at 2-unit steps, plus points on a
    // second layer that a layer filter must leave out.
    const TKey other = FStore->AddLayer({FMap, "Точки", 0, 0});
    // A style on the second layer for the points.
    const TKey dot = FStore->AddStyle(other, {"Точка", 1, 0, 0, false, 0, false, 1, 1, 0});
    std::vector<std::pair<TKey, TBounds>> squares;
    FStore->BeginBatch();
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            squares.push_back({FStore->AddObject(FLayer, Square(2 * i, 2 * j, 1)),
                               TBounds{2.0 * i, 2.0 * j, 2.0 * i + 1, 2.0 * j + 1}});
            // Each point sits at the centre of a square, so windows that find a square would also
            // find its point if the layer filter failed.
            FStore->AddObject(other, {{dot, {{T::scMoveTo, 2.0 * i + 0.5, 2.0 * j + 0.5, 0}}}});
        }
    // Without a point it has no bounds: no window holds it.
    FStore->AddObject(FLayer, {{FStyle, {}}});
    FStore->CommitBatch();

    // Windows meet squares by touching edges: {1,1,3,3} meets the squares from (0,0) to (1,1),
    // (0,2) to (1,3), (2,0) to (3,1) and (2,2) to (3,3), but encloses only the last.
    const TBounds windows[] = {{0.5, 0.5, 4.5, 4.5},
                               {1, 1, 3, 3},
                               {-5, -5, 100, 100},
                               {1.2, 1.2, 1.8, 1.8},
                               {4, 6, 2, 0} /* corners swapped */};
    for (const TBounds& w : windows) {
        // Swapped corners such as {4,6,2,0} normalise to {2,0,4,6}; the store gets the raw window
        // and must treat it the same.
        const TBounds n{std::min(w.X1, w.X2), std::min(w.Y1, w.Y2), std::max(w.X1, w.X2),
                        std::max(w.Y1, w.Y2)};
        for (const bool enclosed : {false, true}) {
            std::vector<TKey> expected;
            // Squares were added in ascending key order, so expected lists keys ascending.
            for (const auto& [key, b] : squares) {
                const bool meets = b.X1 <= n.X2 && b.X2 >= n.X1 && b.Y1 <= n.Y2 && b.Y2 >= n.Y1;
                const bool inside = b.X1 >= n.X1 && b.X2 <= n.X2 && b.Y1 >= n.Y1 && b.Y2 <= n.Y2;
                if (enclosed ? inside : meets) expected.push_back(key);
            }
            EXPECT_EQ(FStore->FindObjects(FLayer, w, enclosed), expected)
                << w.X1 << "," << w.Y1 << "," << w.X2 << "," << w.Y2 << " enclosed " << enclosed;
            // The drawing's cursor reads SQLite's own index (issue 41).
            if (enclosed || GetParam() != TStoreKind::skSqlite) continue;
            // The drawing's cursor, which reads a window holding the whole
            // layer another way, finds the same.
            std::vector<TKey> read;
            for (TObjectCursor cursor(*FStore, FLayer, w); cursor.Next();)
                read.push_back(cursor.Object());
            EXPECT_EQ(read, expected) << w.X1 << "," << w.Y1 << "," << w.X2 << "," << w.Y2;
        }
    }
    // Layer 0 searches every layer: 100 squares and 100 points make 200, and the object without a
    // point is not among them.
    EXPECT_EQ(FStore->FindObjects(0, {-1, -1, 100, 100}, false).size(), 200u);
}

// Random boxes make a tree of several levels (a node holds 51 boxes).
TEST_P(GisStoreTest, AnIndexBuiltInOnePassAnswersAsABruteForceScanDoes) {
    // A fixed seed makes the boxes, windows and picks the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(-1000, 1000), side(0, 30);
    // A map keyed by object, so walking it yields keys ascending, as FindObjects is expected to
    // return them.
    std::map<TKey, TBounds> boxes;
    const auto add = [&] {
        const double x = at(random), y = at(random), s = side(random);
        boxes[FStore->AddObject(FLayer, Square(x, y, s))] = {x, y, x + s, y + s};
    };
    const auto expectAgreement = [&](const char* when) {
        for (int i = 0; i < 20; ++i) {
            // Windows are up to 300 units wide, ten times the largest side.
            const double x = at(random), y = at(random), s = 10 * side(random);
            const TBounds w{x, y, x + s, y + s};
            std::vector<TKey> expected;
            for (const auto& [key, b] : boxes)
                if (b.X1 <= w.X2 && b.X2 >= w.X1 && b.Y1 <= w.Y2 && b.Y2 >= w.Y1)
                    expected.push_back(key);
            ASSERT_EQ(FStore->FindObjects(FLayer, w, false), expected) << when;
        }
    };
    FStore->BeginBatch();
    for (int i = 0; i < 3000; ++i)
        add();
    expectAgreement("inside the batch, before the build");
    // A deletion and a move inside the batch, made before it commits.
    const TKey gone = boxes.begin()->first;
    FStore->DeleteObject(gone);
    boxes.erase(gone);
    // Moved far out, so windows in the -1000 to 1000 range should no longer find it.
    FStore->ModifyObject(boxes.rbegin()->first, Square(5000, 5000, 1));
    boxes.rbegin()->second = {5000, 5000, 5001, 5001};
    FStore->CommitBatch();
    expectAgreement("after the build");
    for (int i = 0; i < 300; ++i)
        add(); // one at a time into the built tree
    expectAgreement("after single additions");
    // Deletions shrink the packed nodes below their least fill; SQLite's own
    // tree code then merges and reinserts.
    for (int i = 0; i < 1500; ++i) {
        auto it = boxes.begin();
        // Picks a uniformly random remaining object.
        std::advance(it, std::uniform_int_distribution<std::size_t>(0, boxes.size() - 1)(random));
        // Every third step moves an object and the others delete one: 500 moves and 1000
        // deletions, leaving 3300 - 1 - 1000 = 2299 objects.
        if (i % 3 == 0) {
            FStore->ModifyObject(it->first, Square(-2000 + i, -2000, 1));
            it->second = {-2000.0 + i, -2000, -1999.0 + i, -1999};
        } else {
            FStore->DeleteObject(it->first);
            boxes.erase(it);
        }
    }
    expectAgreement("after deletions and changes");
    EXPECT_EQ(FStore->CheckIntegrity(), std::vector<std::string>{});
}

// The child commits its batch but exits before the destructor runs.
TEST_F(SqliteStoreTest, AnIndexLeftUnbuiltByAKilledProcessIsRebuiltOnOpen) {
    // Killed before the destructor would have built the index.
    InKilledProcess([&](TGisStore& store) {
        store.BeginBatch();
        for (int i = 0; i < 500; ++i)
            store.AddObject(FLayer, Point(i, i));
        store.CommitBatch();
    });

    std::vector<std::string> notices;
    // Collects the notices the store raises while opening.
    TGisStore::SetNoticeSink([&](const std::string& text) { notices.push_back(text); });
    FStore = TGisStore::Open(FPath);
    TGisStore::SetNoticeSink(nullptr);
    // Exactly one notice, about the rebuilt layer index.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("индекс слоя"), std::string::npos) << notices[0];
    EXPECT_EQ(FStore->FindObjects(FLayer, {-1, -1, 1000, 1000}, false).size(), 500u);
    EXPECT_EQ(FStore->CheckIntegrity(), std::vector<std::string>{});
}

TEST_P(GisStoreTest, NestedBatchesCommitAtTheOutermostOnly) {
    // Counted through another connection, so objects committed by nothing show as 0.
    const auto stored = [&] { return FDatabase->StoredObjects(); };
    FStore->BeginBatch();
    FStore->AddObject(FLayer, Point(1, 1));
    FStore->BeginBatch();
    FStore->AddObject(FLayer, Point(2, 2));
    FStore->CommitBatch();
    EXPECT_EQ(stored(), 0) << "an inner bracket commits nothing";
    EXPECT_TRUE(FStore->InBatch());
    FStore->CommitBatch();
    EXPECT_EQ(stored(), 2);
    EXPECT_FALSE(FStore->InBatch());

    FStore->BeginBatch();
    FStore->BeginBatch();
    FStore->AddObject(FLayer, Point(3, 3));
    FStore->RollbackBatch();
    EXPECT_FALSE(FStore->InBatch()) << "a rollback gives up the whole batch";
    EXPECT_EQ(FStore->LayerObjects(FLayer).size(), 2u);
}

// NaN, negative infinity and a NaN convexity on an arc.
TEST_P(GisStoreTest, NonFiniteCoordinatesAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const TStoredShapes cases[] = {
        Point(nan, 1),
        Point(1, -inf),
        {{FStyle, {{T::scMoveTo, 0, 0, 0}, {T::scArcTo, 1, 1, nan}}}},
    };
    const TKey object = FStore->AddObject(FLayer, Point(1, 1));
    for (const TStoredShapes& shapes : cases) {
        try {
            FStore->AddObject(FLayer, shapes);
            ADD_FAILURE() << "added";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("конечным"), std::string::npos) << e.what();
        }
        // A modify with the same shapes is refused too.
        EXPECT_THROW(FStore->ModifyObject(object, shapes), Exception);
    }
    // The refused calls leave the one good object and its shape untouched.
    EXPECT_EQ(FStore->LayerObjects(FLayer), std::vector<TKey>{object});
    EXPECT_EQ(FStore->ObjectShapes(object), Point(1, 1));
}

// The raw UPDATE gets past the store's own check; it changes every row, and there is only one
// object.
TEST_F(SqliteStoreTest, NonFiniteCoordinatesOfAnOlderDatabaseAreReported) {
    const TKey object = FStore->AddObject(FLayer, Point(1, 1));
    TStoredShapes bad = Point(1, 1);
    bad[0].Commands[0].X = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::uint8_t> blob = EncodeShapes(bad);
    FStore->Database()
        .Prepare("UPDATE terrim_objects SET shapes = ?1")
        .BindBlob(1, blob.data(), blob.size())
        .Run();
    const std::vector<std::string> problems = FStore->CheckIntegrity();
    ASSERT_FALSE(problems.empty());
    // The problem names the object's id and the non-finite value.
    EXPECT_NE(problems[0].find(FormatId(TIdKind::ikObject, object)), std::string::npos);
    EXPECT_NE(problems[0].find("nan"), std::string::npos) << problems[0];
}

// Three damages to the layer's bounds table: a row deleted, a row moved, and a row for 99, which
// is no object.
TEST_F(SqliteStoreTest, CheckingFindsAnIndexThatDisagreesWithTheObjects) {
    const TKey a = FStore->AddObject(FLayer, Point(1, 1));
    const TKey b = FStore->AddObject(FLayer, Point(2, 2));
    FStore->Database().Execute("DELETE FROM " + BoundsTable(FLayer) +
                               " WHERE object = " + std::to_string(a));
    FStore->Database().Execute("UPDATE " + BoundsTable(FLayer) +
                               " SET x1 = 50, x2 = 51 WHERE object = " + std::to_string(b));
    FStore->Database().Execute("INSERT INTO " + BoundsTable(FLayer) + " VALUES (99, 0, 1, 0, 1)");
    const std::vector<std::string> problems = FStore->CheckIntegrity();
    ASSERT_EQ(problems.size(), 3u);
    // The problems are expected in that order: missing, not matching, not an object.
    EXPECT_NE(problems[0].find(FormatId(TIdKind::ikObject, a) + " is missing"), std::string::npos);
    EXPECT_NE(problems[1].find("does not hold"), std::string::npos);
    EXPECT_NE(problems[2].find("not an object"), std::string::npos);
}

// A table made or altered by another program may lack the unique index on
// ID; replacing the row must still leave one row.
TEST_P(GisStoreTest, ReplacingARowKeepsOneRowWithOrWithoutTheUniqueIndex) {
    for (const bool dropIndex : {false, true}) {
        const std::string name = dropIndex ? "plain" : "indexed";
        const TKey table =
            FStore->AddTable(FLayer, name, true, "CREATE TABLE \"" + name + "\" (\"LEN\" FLOAT)");
        // Drops the unique index on ID, named after the table with "$primary".
        if (dropIndex) FDatabase->Execute(*FStore, "DROP INDEX \"" + name + "$primary\"");
        const TKey road = FStore->AddObject(FLayer, Point(0, 0));
        // Three replacing writes must leave only the row of the last.
        for (const double length : {1.0, 2.0, 3.0})
            FStore->SetObjectRows(table, road, {"LEN"}, {{length}}, true);
        EXPECT_EQ(FStore->ObjectRows(table, road).Rows,
                  (std::vector<std::vector<TSqlValue>>{{3.0}}))
            << name;
    }
}

// A table made by another program, without the unique key index or NOT
// NULL: of each repeated key the last row written stays; a key with a null
// repeats nothing, as the unique index sees it.
TEST_P(GisStoreTest, RebuildingTheKeyIndexKeepsTheLastRowOfEachKey) {
    struct TRow {
        const char* ID;
        const char* SimID;
        std::int64_t N;
    };
    // One-to-one keys on ID: "1" keeps 9 of 1, 3, 4, 7, 8, 9; "2" keeps 2; NULL keeps 5 and 6.
    // One-to-many keys on ID and SIMID: (1,a) keeps 7 of 1, 3, 7; (2,a) keeps 2; (1,b) keeps 4;
    // (NULL,a) keeps 5 and 6; (1,NULL) keeps 8 and 9.
    const std::vector<TRow> rows{{"1", "a", 1}, {"2", "a", 2},     {"1", "a", 3},
                                 {"1", "b", 4}, {nullptr, "a", 5}, {nullptr, "a", 6},
                                 {"1", "a", 7}, {"1", nullptr, 8}, {"1", nullptr, 9}};
    struct TCase {
        bool OneToOne;
        std::vector<std::int64_t> Kept;
    };
    for (const TCase& c : {TCase{true, {2, 5, 6, 9}}, TCase{false, {2, 4, 5, 6, 7, 8, 9}}}) {
        const std::string name = c.OneToOne ? "single" : "many";
        const TKey table = FStore->AddTable(FLayer, name, c.OneToOne,
                                            "CREATE TABLE \"" + name + "\" (\"N\" INTEGER)");
        const auto text = [](const char* value) {
            return value ? "'" + std::string(value) + "'" : std::string("NULL");
        };
        std::string damage = "DROP TABLE \"" + name + "\"; CREATE TABLE \"" + name +
                             "\" (\"ID\" TEXT, " + (c.OneToOne ? "" : "\"SIMID\" TEXT, ") +
                             "\"N\" INTEGER);";
        for (const TRow& row : rows)
            damage += "INSERT INTO \"" + name + "\" (\"ID\", \"N\"" +
                      (c.OneToOne ? "" : ", \"SIMID\"") + ") VALUES (" + text(row.ID) + ", " +
                      std::to_string(row.N) + (c.OneToOne ? "" : ", " + text(row.SimID)) + ");";
        // Replaces the store's table with one lacking the key index and NOT NULL, filled as
        // another program might.
        FDatabase->Execute(*FStore, damage);

        FStore->RebuildKeyIndex(table);

        std::vector<std::int64_t> kept;
        for (auto select = FStore->Select("SELECT \"N\" FROM \"" + name + "\" ORDER BY \"N\"");
             select->Step();)
            kept.push_back(std::get<std::int64_t>(select->Value(0)));
        EXPECT_EQ(kept, c.Kept) << name;
        // Adding a row with a key already kept must now fail.
        EXPECT_THROW(
            FDatabase->Execute(*FStore, "INSERT INTO \"" + name + "\" (\"ID\", \"N\"" +
                                            (c.OneToOne ? ") VALUES ('2', 10)"
                                                        : ", \"SIMID\") VALUES ('2', 10, 'a')")),
            Exception)
            << name << ": the key index is unique again";
    }
}

// Without its SQL table or a key field there is no key to index: the user
// is told which.
TEST_P(GisStoreTest, RebuildingTheKeyIndexRefusesATableWithoutItsKey) {
    struct TCase {
        const char* Name;
        const char* Damage;
        const char* Message;
    };
    // One SQL table is gone; the other has only ID, with no SIMID, for a one-to-many table.
    const std::vector<TCase> cases{
        {"gone", "DROP TABLE \"gone\"", "нет таблицы базы данных \"gone\""},
        {"nolink", "DROP TABLE \"nolink\"; CREATE TABLE \"nolink\" (\"ID\" TEXT)",
         "в таблице \"nolink\" нет ключевого поля \"SIMID\""},
    };
    for (const TCase& c : cases) {
        const TKey table = FStore->AddTable(
            FLayer, c.Name, false, "CREATE TABLE \"" + std::string(c.Name) + "\" (\"N\" INTEGER)");
        FDatabase->Execute(*FStore, c.Damage);
        try {
            FStore->RebuildKeyIndex(table);
            ADD_FAILURE() << c.Name << " was not refused";
        } catch (const Exception& e) {
            // The whole message is compared, not just a part.
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

TEST_F(SqliteStoreTest, WithoutWalTheJournalIsSyncedFullyAndTheUserIsToldOnce) {
    FStore.reset();
    TFullDisk disk;
    // Set before Create, so the store's first connection has no shared memory and cannot use WAL.
    disk.WithoutSharedMemory();
    std::vector<std::string> notices;
    TGisStore::SetNoticeSink([&](const std::string& text) { notices.push_back(text); });
    FStore = TGisStore::Create(FFolder / "share.tgis");
    const TKey layer = FStore->AddLayer({FStore->AddMap({1, "Карта", 3, 0, 0}), "Слой", 0, 0});
    const TKey style = FStore->AddStyle(layer, {"Точка", 1, 0, 0, false, 0, false, 1, 1, 0});
    TGisStore::SetNoticeSink(nullptr);
    EXPECT_EQ(notices.size(), 1u);
    // The store falls back to the delete journal with synchronous 2, and tells the user once.
    EXPECT_EQ(*FStore->Database().QueryValue("PRAGMA journal_mode"),
              TSqlValue(std::string("delete")));
    EXPECT_EQ(*FStore->Database().QueryValue("PRAGMA synchronous"), TSqlValue(std::int64_t{2}));
    FStore->AddObject(layer, {{style, {{T::scMoveTo, 1, 1, 0}}}});
    // The disk is a local of this test, while FStore would live on until TearDown; resetting now
    // closes the connection while the disk is still installed.
    FStore.reset();
}

TEST_P(GisStoreTest, ModifyAndDeleteKeepTheIndexInStep) {
    const TKey object = FStore->AddObject(FLayer, Square(0, 0, 1));
    FStore->ModifyObject(object, Square(50, 50, 1));
    // After the move, neither the old place nor enclosing searches may find stale bounds.
    EXPECT_TRUE(FStore->FindObjects(FLayer, {0, 0, 2, 2}, false).empty());
    EXPECT_EQ(FStore->FindObjects(FLayer, {49, 49, 52, 52}, true), std::vector<TKey>{object});
    FStore->DeleteObject(object);
    EXPECT_FALSE(FStore->ObjectExists(object));
    EXPECT_TRUE(FStore->FindObjects(FLayer, {49, 49, 52, 52}, false).empty());
    const TKey next = FStore->AddObject(FLayer, Point(0, 0));
    // Keys grow past deleted ones.
    EXPECT_GT(next, object) << "ids of deleted objects are never given out again";
}

// The export's cursor: objects in order with their one-to-one rows (NULLs
// without one); without bounds an object without a point comes too.
TEST_P(GisStoreTest, TheFeatureCursorJoinsRowsAndChoosesByBounds) {
    const TKey table = FStore->AddTable(
        FLayer, "Атрибуты", true, "CREATE TABLE \"attrs\" (\"NAME\" CHAR(20), \"LEN\" FLOAT)");
    const TKey near = FStore->AddObject(FLayer, Point(1, 1));
    const TKey bare = FStore->AddObject(FLayer, {{FStyle, {}}});
    const TKey far = FStore->AddObject(FLayer, Point(50, 50));
    FStore->SetObjectRows(table, far, {"NAME", "LEN"}, {{std::string("Дальний"), 2.5}}, true);
    const auto read = [&](const std::optional<TBounds>& bounds) {
        std::vector<std::pair<TKey, std::vector<TSqlValue>>> rows;
        for (TFeatureCursor cursor(*FStore, FLayer, {table}, bounds); cursor.Next();)
            rows.push_back({cursor.Object(), cursor.Values()});
        return rows;
    };
    // Two NULLs, one for each field of the table, for objects without a row.
    const std::vector<TSqlValue> none{TSqlValue{}, TSqlValue{}};
    // Without bounds every object comes in order, even the one without a point; with bounds only
    // the far object, with its row.
    EXPECT_EQ(read(std::nullopt),
              (std::vector<std::pair<TKey, std::vector<TSqlValue>>>{
                  {near, none}, {bare, none}, {far, {std::string("Дальний"), 2.5}}}));
    EXPECT_EQ(read(TBounds{40, 40, 60, 60}), (std::vector<std::pair<TKey, std::vector<TSqlValue>>>{
                                                 {far, {std::string("Дальний"), 2.5}}}));
}

TEST_P(GisStoreTest, SemanticRowsOneToOneAndOneToMany) {
    const TKey single = FStore->AddTable(
        FLayer, "Атрибуты", true, "CREATE TABLE \"attrs\" (\"NAME\" CHAR(20), \"LEN\" FLOAT)");
    const TKey many =
        FStore->AddTable(FLayer, "Ремонты", false, "CREATE TABLE \"repairs\" (\"YEAR\" INTEGER)");
    const TKey road = FStore->AddObject(FLayer, Point(0, 0));
    FStore->SetObjectRows(single, road, {"NAME", "LEN"}, {{std::string("Тверская"), 1.5}}, true);
    // A non-replacing write of "len", whose case differs from the field's, changes that field only
    // and keeps NAME.
    FStore->SetObjectRows(single, road, {"len"}, {{2.5}}, false);
    TSemRows rows = FStore->ObjectRows(single, road);
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rows.Rows[0][0], TSqlValue(std::string("Тверская")));
    EXPECT_EQ(rows.Rows[0][1], TSqlValue(2.5));

    // Appending two rows, then one more, gives three; a replacing write then leaves one.
    FStore->SetObjectRows(many, road, {"YEAR"}, {{std::int64_t{2001}}, {std::int64_t{2011}}},
                          false);
    FStore->SetObjectRows(many, road, {"YEAR"}, {{std::int64_t{2021}}}, false);
    EXPECT_EQ(FStore->ObjectRows(many, road).Rows.size(), 3u);
    FStore->SetObjectRows(many, road, {"YEAR"}, {{std::int64_t{2024}}}, true);
    EXPECT_EQ(FStore->ObjectRows(many, road).Rows.size(), 1u);

    // An unknown field name is refused before the row is touched.
    EXPECT_THROW(FStore->SetObjectRows(single, road, {"< новое поле >"}, {{1.0}}, true), Exception);
    EXPECT_EQ(FStore->ObjectRows(single, road).Rows.size(), 1u) << "a rejected write keeps the row";
}

// Row writes of one statement go without a savepoint, the others with one:
// inside a batch each failing call must still undo all of itself and nothing
// else.
TEST_P(GisStoreTest, RowWritesInsideABatchFailWholeAndAlone) {
    const TKey single = FStore->AddTable(
        FLayer, "Атрибуты", true, "CREATE TABLE \"attrs\" (\"NAME\" CHAR(20), \"LEN\" FLOAT)");
    const TKey many =
        FStore->AddTable(FLayer, "Ремонты", false, "CREATE TABLE \"repairs\" (\"YEAR\" INTEGER)");
    const TKey road = FStore->AddObject(FLayer, Point(0, 0));
    const TSqlValue none;
    FStore->BeginBatch();
    FStore->SetObjectRows(single, road, {"NAME", "LEN"}, {{std::string("Тверская"), 1.5}}, true);
    FStore->SetObjectRows(single, road, {"LEN"}, {{2.5}}, true);
    // Replacing with LEN alone sets NAME to NULL.
    EXPECT_EQ(FStore->ObjectRows(single, road).Rows,
              (std::vector<std::vector<TSqlValue>>{{none, 2.5}}))
        << "replacing rewrites the whole row";
    // Deleting the row, then two rows for one ID: the second insert fails.
    EXPECT_THROW(FStore->SetObjectRows(single, road, {"LEN"}, {{3.5}, {4.5}}, true), Exception);
    FStore->SetObjectRows(many, road, {"YEAR", "SIMID"}, {{std::int64_t{2001}, std::string("a")}},
                          false);
    // One insert, refused: SIMID may not be empty.
    EXPECT_THROW(
        FStore->SetObjectRows(many, road, {"YEAR", "SIMID"}, {{std::int64_t{2002}, none}}, false),
        Exception);
    FStore->CommitBatch();
    Reopen();
    EXPECT_EQ(FStore->ObjectRows(single, road).Rows,
              (std::vector<std::vector<TSqlValue>>{{none, 2.5}}));
    EXPECT_EQ(FStore->ObjectRows(many, road).Rows,
              (std::vector<std::vector<TSqlValue>>{{std::int64_t{2001}}}));
}

TEST_P(GisStoreTest, ColumnsResolveByCaptionWhenNoFieldHasTheName) {
    const TKey table = FStore->AddTable(FLayer, "Т", true, "CREATE TABLE \"t\" (\"HEIGHT\" FLOAT)");
    // Renames the caption past the store, which is why the store must be reopened.
    FDatabase->Execute(*FStore, "UPDATE terrim_sem_fields SET caption = 'Высота'");
    FStore.reset();
    FStore = TGisStore::Open(FPath); // forget the cached description
    const TKey object = FStore->AddObject(FLayer, Point(0, 0));
    // "высота" matches the caption without regard to case, as no field bears that name.
    FStore->SetObjectRows(table, object, {"высота"}, {{12.0}}, true);
    EXPECT_EQ(FStore->ObjectRows(table, object).Rows.at(0).at(0), TSqlValue(12.0));
}

TEST_P(GisStoreTest, TablesAreCreatedOnlyUnderFreeUnreservedNames) {
    FStore->AddTable(FLayer, "A", true, "CREATE TABLE \"roads\" (\"N\" INTEGER)");
    // Table names clash without regard to case, and terrim_objects is taken by the store.
    EXPECT_THROW(FStore->AddTable(FLayer, "B", true, "CREATE TABLE \"ROADS\" ()"), Exception);
    EXPECT_THROW(FStore->AddTable(FLayer, "C", true, "CREATE TABLE \"terrim_objects\" ()"),
                 Exception);
    EXPECT_EQ(FStore->Tables(FLayer).size(), 1u);
}

TEST_P(GisStoreTest, DeletingADescriptionKeepsTheSqlTable) {
    const TKey table = FStore->AddTable(FLayer, "A", true, "CREATE TABLE \"keep\" (\"N\" INTEGER)");
    FStore->DeleteTableDescription(table);
    EXPECT_FALSE(FStore->TableExists(table));
    EXPECT_TRUE(FStore->SqlTableExists("keep"));
}

TEST_P(GisStoreTest, AddonDataKeepsBinaryBytesAndAMissingNameIsNoError) {
    // Zero bytes and a backslash must come back unchanged.
    const std::vector<std::uint8_t> bytes{0, 1, 0, 0xFF, 0, '\\', 0};
    // A missing name yields nothing rather than an error.
    EXPECT_FALSE(FStore->AddonData("ImportDxf\\Profiles"));
    FStore->SetAddonData("ImportDxf\\Profiles", bytes);
    FStore->SetAddonData("Veltra\\TerrimBDCheckOptions", {});
    Reopen();
    EXPECT_EQ(FStore->AddonData("ImportDxf\\Profiles"), bytes);
    // Empty data is stored and told apart from missing data.
    EXPECT_EQ(FStore->AddonData("Veltra\\TerrimBDCheckOptions"), std::vector<std::uint8_t>{});
}

TEST_P(GisStoreTest, PreferencesAndGlobalIdsPersist) {
    FStore->SetPreference(1, "Trace.TraceWidth", "3");
    const std::string local = FormatId(TIdKind::ikLayer, FLayer);
    const TGlobalId global = FStore->GlobalId(local);
    Reopen();
    EXPECT_EQ(FStore->Preference(1, "Trace.TraceWidth"), "3");
    EXPECT_FALSE(FStore->Preference(0, "Trace.TraceWidth"));
    EXPECT_EQ(FStore->GlobalId(local).Number, global.Number);
    EXPECT_EQ(FStore->LocalId(global), local);
    // 38 characters is the text of a GUID in braces: 36 plus 2.
    EXPECT_EQ(global.Space.size(), 38u);
    EXPECT_FALSE(FStore->LocalId({"{00000000-0000-0000-0000-000000000000}", global.Number}));
    EXPECT_NE(FStore->NewUniqueId(), FStore->NewUniqueId());
}

TEST_P(GisStoreTest, PaintersKeepTheirOrderWhenInsertedInTheMiddle) {
    // Index -1 appends and 1 inserts before the second: [1], then [1,3], then [1,2,3].
    FStore->AddPainter(FStyle, -1, {1});
    FStore->AddPainter(FStyle, -1, {3});
    FStore->AddPainter(FStyle, 1, {2});
    ASSERT_EQ(FStore->PainterCount(FStyle), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FStore->Painter(FStyle, i),
                  std::vector<std::uint8_t>{static_cast<std::uint8_t>(i + 1)});
    // With three painters, index 7 is out of range.
    EXPECT_THROW(FStore->AddPainter(FStyle, 7, {9}), Exception);
}

// Each move starts from the order the one before it left; a refused move
// leaves the order as it was, and the layers of another map never move.
TEST_P(GisStoreTest, MovingALayerReordersItsMapOnlyAndSurvivesReopening) {
    const TKey a = FLayer;
    const TKey b = FStore->AddLayer({FMap, "Б", 0, 0});
    const TKey c = FStore->AddLayer({FMap, "В", 0, 0});
    const TKey otherMap = FStore->AddMap({FStore->Areas().front(), "Другая", 3, 0, 0});
    const TKey d = FStore->AddLayer({otherMap, "Г", 0, 0});
    const TKey e = FStore->AddLayer({otherMap, "Д", 0, 0});
    struct TCase {
        TKey Layer;
        int Index;
        std::vector<TKey> Order;
    };
    // Traced in turn: a to 2 gives b,c,a; a to 0 gives a,b,c; c to 1 gives a,c,b, and again leaves
    // it so; b to 0 gives b,a,c; indexes 3 and -1 are refused and change nothing.
    const TCase cases[] = {
        {a, 2, {b, c, a}}, {a, 0, {a, b, c}}, {c, 1, {a, c, b}},  {c, 1, {a, c, b}},
        {b, 0, {b, a, c}}, {a, 3, {b, a, c}}, {a, -1, {b, a, c}},
    };
    for (const TCase& move : cases) {
        if (move.Index < 0 || move.Index >= 3)
            EXPECT_THROW(FStore->MoveLayer(move.Layer, move.Index), Exception);
        else
            FStore->MoveLayer(move.Layer, move.Index);
        EXPECT_EQ(FStore->Layers(FMap), move.Order) << move.Layer << " to " << move.Index;
    }
    // A key past every layer is refused.
    EXPECT_THROW(FStore->MoveLayer(e + 100, 0), Exception);
    Reopen();
    EXPECT_EQ(FStore->Layers(FMap), (std::vector<TKey>{b, a, c}));
    EXPECT_EQ(FStore->Layers(otherMap), (std::vector<TKey>{d, e}));
    EXPECT_TRUE(FStore->CheckIntegrity().empty());
}

// A COMMIT that fails (a full disk, a check the server defers to COMMIT)
// takes back its own transaction only, and the store writes on.
TEST_P(GisStoreTest, AFailedCommitKeepsWhatWasCommittedAndLaterWritesCommit) {
    FDatabase->PrepareFaults();
    // The reopen is needed because the fault acts only on connections opened after PrepareFaults.
    Reopen(); // the connection now commits through the fault
    const auto expectCommitFault = [&](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "committed";
        } catch (const Exception& e) {
            EXPECT_TRUE(FDatabase->IsCommitFault(e)) << e.what();
        }
    };
    std::vector<TKey> stored{FStore->AddObject(FLayer, Point(1, 1))};
    FDatabase->BreakCommits();
    // The failed single call must leave no transaction open.
    expectCommitFault([&] { FStore->AddObject(FLayer, Point(2, 2)); });
    EXPECT_FALSE(FDatabase->InTransaction(*FStore));

    FStore->BeginBatch();
    FStore->AddObject(FLayer, Point(3, 3));
    FStore->AddObject(FLayer, Point(4, 4));
    // The failed commit ends the batch, and its two objects are lost.
    expectCommitFault([&] { FStore->CommitBatch(); });
    EXPECT_FALSE(FStore->InBatch());

    FDatabase->MendCommits();
    // Only the first object and the four written afterwards may be stored.
    for (const TKey key : WriteAfterwards())
        stored.push_back(key);
    ExpectStoredAfterReopening(stored);
}

// A store over a disk that fills up when the test says so.
class SqliteStoreFullDiskTest : public SqliteStoreTest {
protected:
    void SetUp() override {
        SqliteStoreTest::SetUp();
        // Installs the disk, unlimited until BreakCommits, and the reopen moves the store's
        // connection onto it.
        FDatabase->PrepareFaults();
        Reopen(); // the connection now writes through the disk
    }
};

TEST_F(SqliteStoreFullDiskTest, AMoveTheDiskRefusesLeavesTheOldOrder) {
    const TKey second = FStore->AddLayer({FMap, "Б", 0, 0});
    FDatabase->BreakCommits();
    // The disk refuses the move's writes, and the order in memory stays as it was.
    EXPECT_THROW(FStore->MoveLayer(second, 0), ESqliteError);
    EXPECT_EQ(FStore->Layers(FMap), (std::vector<TKey>{FLayer, second}));
    FDatabase->MendCommits();
    Reopen();
    EXPECT_EQ(FStore->Layers(FMap), (std::vector<TKey>{FLayer, second}));
    FStore->MoveLayer(second, 0);
    EXPECT_EQ(FStore->Layers(FMap), (std::vector<TKey>{second, FLayer}));
}

TEST_F(SqliteStoreFullDiskTest, AFullDatabaseFailsAWriteAndEndsABatchWholeAndLaterWritesCommit) {
    const auto pages = FStore->Database().QueryValue("PRAGMA page_count");
    ASSERT_TRUE(pages);
    // Only two pages beyond the current size are allowed, so single additions fail soon.
    FStore->Database().Execute("PRAGMA max_page_count = " +
                               std::to_string(std::get<std::int64_t>(*pages) + 2));
    // Each object's shape fills most of a page, so the limit comes soon.
    TStoredShapes big = Point(0, 0);
    for (int i = 0; i < 200; ++i)
        big.front().Commands.push_back({T::scLineTo, double(i), double(i), 0});
    const auto addUntilFull = [&](std::vector<TKey>& stored) {
        for (int i = 0; i < 100; ++i) {
            try {
                stored.push_back(FStore->AddObject(FLayer, big));
            } catch (const Exception&) {
                return true;
            }
        }
        return false;
    };
    std::vector<TKey> stored;
    // Each addition before the failure committed on its own, so all of them stay.
    ASSERT_TRUE(addUntilFull(stored)); // one call at a time: each commits on its own
    ASSERT_FALSE(stored.empty());
    // Six pages above the original size, room for a few more objects, which the batch then fills.
    FStore->Database().Execute("PRAGMA max_page_count = " +
                               std::to_string(std::get<std::int64_t>(*pages) + 6));
    std::vector<TKey> batched;
    FStore->BeginBatch();
    ASSERT_TRUE(addUntilFull(batched));
    ASSERT_FALSE(batched.empty());
    FStore->Database().Execute("PRAGMA max_page_count = 1073741823");
    // A file that cannot grow makes SQLite give up the whole transaction: the
    // rest of the batch must not be committed piecemeal, and the batch says so.
    ASSERT_FALSE(FStore->Database().InTransaction());
    // The batch stays broken: further writes fail and the commit fails too, ending the batch, so
    // none of its objects are stored.
    EXPECT_THROW(FStore->AddObject(FLayer, Point(5, 5)), Exception);
    EXPECT_THROW(FStore->CommitBatch(), Exception);
    EXPECT_FALSE(FStore->InBatch());
    for (const TKey key : WriteAfterwards())
        stored.push_back(key);
    ExpectStoredAfterReopening(stored);
}

} // namespace
