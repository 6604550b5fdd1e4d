#pragma once
// The GIS database on a PostgreSQL server with PostGIS, through libpq: the
// implementation of TGisStore for a map that several people share. The tables
// are those of a file (PgSchema.h); each object carries its shapes exactly
// and, for PostGIS and other GIS programs, as a geometry (PgGeometry.h) under a
// GiST index that also serves the window query.
//
// Transactions, savepoint scopes and batches are the file's
// (StoreTransactions.h); a failed statement spoils a server transaction, so
// every writing call inside one takes a savepoint. Names are quoted by libpq
// and every value goes as a parameter.
//
// Several sessions write at once: each object carries a version, and a
// session that changes or deletes an object another changed since it read
// it is refused (EStoreConflict) rather than writing over that work.
//
// Inside a batch new objects and their first rows wait, checked, to go
// together by COPY (PgBulkWriter.h) before anything else reaches the server.
//
// Semantic tables are ordinary tables with a row number of their own (the
// order rows were written in, and a key for other programs). Database(), the
// SQLite connection, is refused (ENotSupported): readers go through Select.

#include "Host/Store/GisStore.h"
#include "Host/Store/PgBulkWriter.h"
#include "Host/Store/Pq.h"
#include "Host/Store/StoreTransactions.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

class TPgTransactionControl final : public ITransactionControl {
public:
    // `beforeCommit` runs before every COMMIT of a transaction still whole.
    TPgTransactionControl(TPgConnection& db, std::function<void()> beforeCommit)
        : FDb(db), FBeforeCommit(std::move(beforeCommit)) {}
    void Begin() override { FDb.Execute("BEGIN"); }
    // A server transaction that a failed statement spoiled answers COMMIT
    // with a rollback and no error: it is refused here instead.
    void Commit() override;
    void Rollback() override { FDb.Execute("ROLLBACK"); }
    void Savepoint() override { FDb.Execute("SAVEPOINT host_call"); }
    void Release() override { FDb.Execute("RELEASE SAVEPOINT host_call"); }
    void RollbackToSavepoint() override { FDb.Execute("ROLLBACK TO SAVEPOINT host_call"); }
    bool InTransaction() const override { return FDb.InTransaction(); }
    bool UndoesFailedStatement() const override { return false; }

private:
    TPgConnection& FDb;
    std::function<void()> FBeforeCommit;
};

class TPgStore final : public TGisStore, private IWriteListener {
public:
    // Our schema in an existing database that holds no tables yet (PostGIS
    // installed); raises EStoreError otherwise. Never makes a database.
    static std::unique_ptr<TPgStore> Create(const std::string& location);
    // Raises EStoreError when the database cannot be reached or is not ours.
    static std::unique_ptr<TPgStore> Open(const std::string& location);
    // A connection whose transactions the server keeps read-only.
    static std::unique_ptr<TPgStore> OpenForReading(const std::string& location);

    ~TPgStore() override;

    TPgConnection& Connection() { return FDb; }

    const std::filesystem::path& Path() const override { return FLocation; }
    // Refused: the server speaks its own SQL.
    TSqlDatabase& Database() override;
    bool SqlTableExists(std::string_view name) override;
    std::unique_ptr<TStoreRows> Select(const std::string& sql,
                                       const std::vector<TSqlValue>& values) override;
    const TSqlDialect& Dialect() const override;

    void BeginBatch() override;
    void CommitBatch() override;
    void RollbackBatch() override;
    bool InBatch() const override { return FTransactions.InBatch(); }
    void RunAtomically(const std::function<void()>& body) override;

    std::vector<TKey> Areas() override;
    TAreaRecord Area(TKey area) override;
    TKey AddArea(const TAreaRecord& record) override;
    void SetAreaBounds(TKey area, const TBounds& bounds) override;
    std::vector<TKey> Maps(TKey area) override;
    TMapRecord Map(TKey map) override;
    TKey AddMap(const TMapRecord& record) override;
    std::vector<TKey> Layers(TKey map) override;
    TLayerRecord Layer(TKey layer) override;
    TKey AddLayer(const TLayerRecord& record) override;
    void MoveLayer(TKey layer, int newIndex) override;

    std::vector<TKey> Styles(TKey layer) override;
    TStyleRecord Style(TKey style) override;
    bool StyleExists(TKey style) override;
    TKey AddStyle(TKey layer, const TStyleRecord& record) override;
    void UpdateStyle(TKey style, const TStyleRecord& record) override;
    std::vector<TKey> StyleLayers(TKey style) override;
    int PainterCount(TKey style) override;
    std::vector<std::uint8_t> Painter(TKey style, int index) override;
    void AddPainter(TKey style, int index, const std::vector<std::uint8_t>& record) override;
    void SetPainters(TKey style, const std::vector<std::vector<std::uint8_t>>& records) override;

    TProjectRecord Project() override;
    std::vector<TKey> ProjectMaps() override;
    void AddProjectMap(TKey map) override;
    void SetActiveLayer(TKey layer) override;

    TKey AddObject(TKey layer, const TStoredShapes& shapes) override;
    void ModifyObject(TKey object, const TStoredShapes& shapes) override;
    void DeleteObject(TKey object) override;
    bool ObjectExists(TKey object) override;
    TKey ObjectLayer(TKey object) override;
    TStoredShapes ObjectShapes(TKey object) override;
    std::optional<TBounds> ObjectBounds(TKey object) override;
    std::vector<TKey> LayerObjects(TKey layer) override;
    std::int64_t ObjectCount(TKey layer) override;
    std::vector<TKey> FindObjects(TKey layer, const TBounds& rect, bool onlyEnclosed) override;
    std::unique_ptr<TStoreRows> ReadObjects(const TObjectQuery& query) override;
    std::optional<TBounds> LayerExtent(TKey layer) override;
    TKey LastObject() override;
    TAddedObjects ObjectsAddedAfter(TKey last) override;

    // The server keeps every layer's index up to date: nothing to build.
    void RequireIndex(TKey) override {}
    void BuildIndexes() override {}

    std::vector<TKey> Tables(TKey layer) override;
    std::vector<TKey> AllTables() override;
    TSemTableRecord Table(TKey table) override;
    bool TableExists(TKey table) override;
    TKey AddTable(TKey layer, const std::string& userName, bool oneToOne,
                  std::string_view tableDef) override;
    void DeleteTableDescription(TKey table) override;
    void RebuildKeyIndex(TKey table) override;
    void SetObjectRows(TKey table, TKey object, const std::vector<std::string>& columns,
                       const std::vector<std::vector<TSqlValue>>& rows, bool replace) override;
    TSemRows ObjectRows(TKey table, TKey object) override;
    std::vector<TSqlColumn> SqlTableColumns(std::string_view table) override;
    std::vector<TSqlIndex> SqlTableIndexes(std::string_view table) override;
    void InsertSqlRow(std::string_view table, const std::vector<std::string>& columns,
                      const std::vector<TSqlValue>& values) override;

    std::optional<std::vector<std::uint8_t>> AddonData(std::string_view name) override;
    void SetAddonData(std::string_view name, const std::vector<std::uint8_t>& bytes) override;
    std::optional<std::string> Preference(int scope, std::string_view key) override;
    void SetPreference(int scope, std::string_view key, std::string_view value) override;
    std::string NewUniqueId() override;
    std::vector<std::string> IdSpaces() override;
    TGlobalId GlobalId(std::string_view localId) override;
    std::optional<std::string> LocalId(const TGlobalId& global) override;

    // Our invariants, and that each object's geometry and bounds agree with
    // its shapes; one line per problem.
    std::vector<std::string> CheckIntegrity() override;

private:
    explicit TPgStore(const std::string& location);
    static std::unique_ptr<TPgStore> Connect(const std::string& location);
    template <class F>
    auto Write(F&& body, TWriteKind kind = TWriteKind::wkSeveralStatements);
    [[noreturn]] static void Unsupported(const char* what);
    std::vector<TKey> KeysOf(const std::string& sql, const TPgParams& params = {});
    void RequireKey(const char* table, TKey key, TIdKind kind);
    std::int64_t NextPosition(const char* table, const char* parentColumn, TKey parent);
    void CheckShapes(const TStoredShapes& shapes);
    TPgParams ObjectParams(TKey key, const TStoredShapes& shapes);
    void CheckObject(TKey object, std::vector<std::string>& problems);
    const TSemTableRecord& TableRecord(TKey table);
    void RequireKeyFields(const TSemTableRecord& table);
    void WriteRow(const TSemTableRecord& table, const std::string& id,
                  const std::vector<std::string>& names, const std::vector<TSqlValue>& row,
                  bool update);

    // The versions this session read or wrote follow how each level of
    // writing ends: a write undone leaves the version it wrote over.
    std::size_t LevelOpened() override;
    void TransactionCommitted() override;
    void LevelRolledBack(std::size_t mark) noexcept override;
    void RememberVersion(TKey object, std::optional<std::int64_t> version);
    // The connection, once what waits for COPY is sent: every statement but
    // the gathering ones goes through it.
    TPgConnection& Db();
    void Flush();
    TKey NextObjectKey();
    void CheckNewObject(TKey layer, const TStoredShapes& shapes);
    bool GatherRows(TKey table, TKey object, const std::vector<std::string>& columns,
                    const std::vector<std::vector<TSqlValue>>& rows);
    void LockAsRead(TKey object);

    std::filesystem::path FLocation;
    TPgConnection FDb;
    TPgTransactionControl FControl;
    TStoreTransactions FTransactions;
    // Descriptions read, by key: an object's rows are written without
    // reading its table's description again.
    std::map<TKey, TSemTableRecord> FTables;
    // By object: the version this session last read or wrote. A write over
    // another version is a conflict (EStoreConflict); an object never read
    // here is written as it stands.
    std::unordered_map<TKey, std::int64_t> FVersions;
    // What each write changed in FVersions, for a level rolled back.
    std::vector<std::pair<TKey, std::optional<std::int64_t>>> FVersionJournal;

    // Keys and unique ids taken ahead, so many at a time.
    static constexpr std::int64_t kKeysAhead = 500;
    TPgBulkWriter FBulk;
    std::set<TKey> FKnownLayers, FKnownStyles;
    std::deque<TKey> FObjectKeys;
    std::string FKeySequence;
    std::deque<std::int64_t> FUniqueIds;
};
