#pragma once
// A thin RAII layer over the SQLite C API: one connection, prepared
// statements that reset themselves, and savepoints. Every failure raises
// ESqliteError carrying SQLite's own message, so callers never test codes.

#include "Platform/Exceptions.h"
#include "Platform/Quoting.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class ESqliteError : public Exception {
public:
    using Exception::Exception;
};

// One value of a row, in SQLite's own storage classes.
using TSqlValue =
    std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>>;

class TStatementCache;

class TSqlStatement {
public:
    TSqlStatement(sqlite3* db, std::string_view sql);
    // A statement of `cache`, or prepared anew when it has none free for the
    // SQL; it goes back there, reset, when this ends.
    TSqlStatement(sqlite3* db, std::string_view sql, std::shared_ptr<TStatementCache> cache);
    TSqlStatement(TSqlStatement&&) noexcept;
    ~TSqlStatement();

    // Binding positions count from 1, as in SQLite.
    TSqlStatement& Bind(int index, std::int64_t value);
    TSqlStatement& Bind(int index, double value);
    TSqlStatement& Bind(int index, std::string_view text);
    TSqlStatement& BindBlob(int index, const void* bytes, std::size_t size);
    TSqlStatement& BindNull(int index);
    TSqlStatement& BindValue(int index, const TSqlValue& value);

    // True while a row is available; false once done (the statement then
    // resets itself, keeping its bindings until the next Bind).
    bool Step();
    // Runs to completion, for statements that return no rows.
    void Run();
    void Reset();

    int ColumnCount() const;
    // The largest ?N the statement names.
    int ParameterCount() const;
    std::string ColumnName(int column) const;
    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;
    TSqlValue Value(int column) const;

private:
    void Check(int code) const;

    sqlite3* FDb;
    sqlite3_stmt* FStatement = nullptr;
    std::shared_ptr<TStatementCache> FCache;
};

class TSqlDatabase {
public:
    // Opens (or, with create, creates) the file; WAL journal, foreign keys on.
    TSqlDatabase(const std::filesystem::path& path, bool create);
    ~TSqlDatabase();
    TSqlDatabase(const TSqlDatabase&) = delete;
    TSqlDatabase& operator=(const TSqlDatabase&) = delete;

    void Execute(std::string_view sql);
    // Statements of the same SQL are prepared once: a prepared statement goes
    // back to the connection when its caller is done with it, and parsing
    // the SQL again would cost more than most of our queries themselves.
    TSqlStatement Prepare(std::string_view sql) { return TSqlStatement(FDb, sql, FCache); }
    // The single value of a one-row query, or nothing for no row.
    std::optional<TSqlValue> QueryValue(std::string_view sql);
    std::int64_t LastInsertRowId() const;
    int Changes() const;
    bool InTransaction() const;
    bool TableExists(std::string_view name);
    const std::filesystem::path& Path() const { return FPath; }
    sqlite3* Handle() const { return FDb; }

private:
    std::filesystem::path FPath;
    sqlite3* FDb = nullptr;
    std::shared_ptr<TStatementCache> FCache;
};
