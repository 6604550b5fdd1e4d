#pragma once
// The GIS database in one SQLite file (WAL journal): the embedded default
// implementation of TGisStore, whose header lists the tables.

#include "Host/Store/GisStore.h"
#include "Host/Store/SpatialIndex.h"
#include "Host/Store/StoreTransactions.h"

class TRowWriter;

class TSqliteStore final : public TGisStore {
public:
    // A new file; raises EStoreError when the file exists.
    static std::unique_ptr<TSqliteStore> Create(const std::filesystem::path& path);
    // An existing file; raises EStoreError when it is not a store of ours of
    // this or an older schema.
    static std::unique_ptr<TSqliteStore> Open(const std::filesystem::path& path);
    // Only reads: it changes neither the journal nor an index that another
    // connection left for later, and SQLite refuses it any write.
    static std::unique_ptr<TSqliteStore> OpenForReading(const std::filesystem::path& path);

    ~TSqliteStore() override;

    const std::filesystem::path& Path() const override { return FDb.Path(); }
    TSqlDatabase& Database() override { return FDb; }
    bool SqlTableExists(std::string_view name) override { return FDb.TableExists(name); }
    std::unique_ptr<TStoreRows> Select(const std::string& sql,
                                       const std::vector<TSqlValue>& values) override;
    const TSqlDialect& Dialect() const override;

    void BeginBatch() override;
    void CommitBatch() override;
    void RollbackBatch() override;
    bool InBatch() const override { return FTransactions->InBatch(); }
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

    // A batch that adds objects to a layer with an empty index leaves the
    // index for later and builds it in one pass (RTreeLoader.h): when the
    // layer is next searched outside any write, or when the store closes.
    // Readers of the index table itself call this first; inside a write it
    // can do nothing, and the layer's objects of this session are not in it.
    void RequireIndex(TKey layer) override;
    void BuildIndexes() override;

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

    // SQLite's integrity check and our own invariants; one line per problem.
    std::vector<std::string> CheckIntegrity() override;

private:
    explicit TSqliteStore(const std::filesystem::path& path, bool create);
    static std::unique_ptr<TSqliteStore> OpenExisting(const std::filesystem::path& path,
                                                      bool reading);
    void CreateSchema();
    template <class F>
    auto Write(F&& body, TWriteKind kind = TWriteKind::wkSeveralStatements);
    std::int64_t NextCounter(std::string_view name);
    void RequireKey(std::string_view table, TKey key, TIdKind kind);
    int NextPosition(std::string_view table, std::string_view parentColumn, TKey parent);
    std::vector<TKey> KeysOf(std::string_view sql, TKey parent);
    void CheckShapes(const TStoredShapes& shapes);
    void CheckShapeStyles(const TStoredShapes& shapes);
    void SetJournal();
    void RebuildPendingIndexes();
    void BuildIndex(TKey layer, bool fromObjects);
    bool HasUniqueIdIndex(TKey tableKey, const TSemTableRecord& table);
    void RequireKeyFields(const TSemTableRecord& table);
    const TSemTableRecord& TableRecord(TKey table);
    TRowWriter& RowWriter(TKey tableKey, const TSemTableRecord& table,
                          const std::vector<std::string>& columns);

    TSqlDatabase FDb;
    TSpatialIndex FIndexes;
    struct TStatements;
    std::unique_ptr<TStatements> FStatements; // also hears how each write ends
    TSqliteTransactionStatements FTransactionStatements;
    std::unique_ptr<TStoreTransactions> FTransactions;
};
