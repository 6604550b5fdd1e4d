#include "Host/Store/Sqlite.h"

#include <sqlite3.h>

#include <unordered_map>
#include <utility>

namespace {

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
    throw ESqliteError(std::string(what) + ": " + sqlite3_errmsg(db));
}

sqlite3_stmt* PrepareStatement(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK)
        Fail(db, "cannot prepare \"" + std::string(sql) + "\"");
    return statement;
}

struct TTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

} // namespace

// The statements of a connection that are prepared and free, by their SQL.
// A statement in use is not here, so a query that runs inside another of the
// same SQL gets a statement of its own. A statement may outlive its
// connection's object (SQLite closes the connection when its last statement
// goes): the cache then lives on, closed, and finalizes what comes back.
class TStatementCache {
public:
    TStatementCache() = default;
    TStatementCache(const TStatementCache&) = delete;
    TStatementCache& operator=(const TStatementCache&) = delete;
    ~TStatementCache() { Close(); }

    void Close() {
        for (auto& [sql, statements] : FFree)
            for (sqlite3_stmt* statement : statements)
                sqlite3_finalize(statement);
        FFree.clear();
        FClosed = true;
    }

    sqlite3_stmt* Take(std::string_view sql) {
        const auto found = FFree.find(sql);
        if (found == FFree.end() || found->second.empty()) return nullptr;
        sqlite3_stmt* statement = found->second.back();
        found->second.pop_back();
        --FCount;
        return statement;
    }

    // Resets the statement, which lets go of what its last run locked.
    void Give(sqlite3_stmt* statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (FClosed || FCount == kLimit) {
            sqlite3_finalize(statement);
            return;
        }
        FFree[std::string(sqlite3_sql(statement))].push_back(statement);
        ++FCount;
    }

private:
    // SQL built per table (a semantic table's columns) makes the texts many;
    // past this many free statements the rest are finalized.
    static constexpr std::size_t kLimit = 512;

    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TTextHash, std::equal_to<>> FFree;
    std::size_t FCount = 0;
    bool FClosed = false;
};

// ---- TSqlStatement ----------------------------------------------------------

TSqlStatement::TSqlStatement(sqlite3* db, std::string_view sql)
    : FDb(db), FStatement(PrepareStatement(db, sql)) {}

TSqlStatement::TSqlStatement(sqlite3* db, std::string_view sql,
                             std::shared_ptr<TStatementCache> cache)
    : FDb(db), FStatement(cache->Take(sql)), FCache(std::move(cache)) {
    if (!FStatement) FStatement = PrepareStatement(db, sql);
}

TSqlStatement::TSqlStatement(TSqlStatement&& other) noexcept
    : FDb(other.FDb), FStatement(std::exchange(other.FStatement, nullptr)),
      FCache(std::move(other.FCache)) {}

TSqlStatement::~TSqlStatement() {
    if (FCache && FStatement)
        FCache->Give(FStatement);
    else
        sqlite3_finalize(FStatement);
}

void TSqlStatement::Check(int code) const {
    if (code != SQLITE_OK) Fail(FDb, "cannot bind a value");
}

TSqlStatement& TSqlStatement::Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(FStatement, index, value));
    return *this;
}

TSqlStatement& TSqlStatement::Bind(int index, double value) {
    Check(sqlite3_bind_double(FStatement, index, value));
    return *this;
}

TSqlStatement& TSqlStatement::Bind(int index, std::string_view text) {
    Check(sqlite3_bind_text64(FStatement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

TSqlStatement& TSqlStatement::BindBlob(int index, const void* bytes, std::size_t size) {
    // A zero-length blob must still be a blob, not NULL: SQLite binds NULL for
    // a null pointer.
    static const char kEmpty = 0;
    Check(sqlite3_bind_blob64(FStatement, index, size ? bytes : &kEmpty, size, SQLITE_TRANSIENT));
    return *this;
}

TSqlStatement& TSqlStatement::BindNull(int index) {
    Check(sqlite3_bind_null(FStatement, index));
    return *this;
}

TSqlStatement& TSqlStatement::BindValue(int index, const TSqlValue& value) {
    struct TBinder {
        TSqlStatement& S;
        int I;
        void operator()(std::monostate) { S.BindNull(I); }
        void operator()(std::int64_t v) { S.Bind(I, v); }
        void operator()(double v) { S.Bind(I, v); }
        void operator()(const std::string& v) { S.Bind(I, std::string_view(v)); }
        void operator()(const std::vector<std::uint8_t>& v) { S.BindBlob(I, v.data(), v.size()); }
    };
    std::visit(TBinder{*this, index}, value);
    return *this;
}

bool TSqlStatement::Step() {
    const int code = sqlite3_step(FStatement);
    if (code == SQLITE_ROW) return true;
    sqlite3_reset(FStatement);
    if (code != SQLITE_DONE) Fail(FDb, "statement failed");
    return false;
}

void TSqlStatement::Run() {
    while (Step()) {
    }
}

void TSqlStatement::Reset() {
    sqlite3_reset(FStatement);
}

int TSqlStatement::ParameterCount() const {
    return sqlite3_bind_parameter_count(FStatement);
}

int TSqlStatement::ColumnCount() const {
    return sqlite3_column_count(FStatement);
}

std::string TSqlStatement::ColumnName(int column) const {
    return sqlite3_column_name(FStatement, column);
}

bool TSqlStatement::IsNull(int column) const {
    return sqlite3_column_type(FStatement, column) == SQLITE_NULL;
}

std::int64_t TSqlStatement::Int(int column) const {
    return sqlite3_column_int64(FStatement, column);
}

double TSqlStatement::Real(int column) const {
    return sqlite3_column_double(FStatement, column);
}

std::string TSqlStatement::Text(int column) const {
    const auto* text = sqlite3_column_text(FStatement, column);
    const int size = sqlite3_column_bytes(FStatement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
}

std::vector<std::uint8_t> TSqlStatement::Blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(FStatement, column));
    const int size = sqlite3_column_bytes(FStatement, column);
    return bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>();
}

TSqlValue TSqlStatement::Value(int column) const {
    switch (sqlite3_column_type(FStatement, column)) {
    case SQLITE_INTEGER:
        return Int(column);
    case SQLITE_FLOAT:
        return Real(column);
    case SQLITE_TEXT:
        return Text(column);
    case SQLITE_BLOB:
        return Blob(column);
    default:
        return std::monostate{};
    }
}

// ---- TSqlDatabase -----------------------------------------------------------

TSqlDatabase::TSqlDatabase(const std::filesystem::path& path, bool create) : FPath(path) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &FDb, flags, nullptr) != SQLITE_OK) {
        const std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        sqlite3_close(FDb);
        throw ESqliteError("cannot open " + path.string() + ": " + message);
    }
    sqlite3_extended_result_codes(FDb, 1);
    // A quoted name that names no column is an error, not a string: names go
    // into statements quoted, and a missing field must not read as its name.
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // Another process (the desktop host and the command line) may hold the
    // file a moment; wait rather than fail.
    sqlite3_busy_timeout(FDb, 5000);
    FCache = std::make_shared<TStatementCache>();
}

TSqlDatabase::~TSqlDatabase() {
    FCache->Close();
    sqlite3_close_v2(FDb);
}

void TSqlDatabase::Execute(std::string_view sql) {
    char* message = nullptr;
    if (sqlite3_exec(FDb, std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(FDb);
        sqlite3_free(message);
        throw ESqliteError(text);
    }
}

std::optional<TSqlValue> TSqlDatabase::QueryValue(std::string_view sql) {
    TSqlStatement statement = Prepare(sql);
    if (!statement.Step()) return std::nullopt;
    TSqlValue value = statement.Value(0);
    statement.Reset();
    return value;
}

std::int64_t TSqlDatabase::LastInsertRowId() const {
    return sqlite3_last_insert_rowid(FDb);
}

int TSqlDatabase::Changes() const {
    return sqlite3_changes(FDb);
}

bool TSqlDatabase::InTransaction() const {
    return sqlite3_get_autocommit(FDb) == 0;
}

bool TSqlDatabase::TableExists(std::string_view name) {
    TSqlStatement statement =
        Prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    statement.Bind(1, name);
    const bool found = statement.Step();
    statement.Reset();
    return found;
}
