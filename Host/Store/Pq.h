#pragma once
// A thin RAII layer over libpq, PostgreSQL's C client: one connection, and
// statements run with their values as parameters, never spliced into the
// SQL. Values go and come in binary form (integers, doubles and bytes
// exactly as they are, with no text conversion to round). Every failure
// raises EPgError carrying the server's own message.

#include "Host/Store/Sqlite.h"
#include "Platform/Exceptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

class EPgError : public Exception {
public:
    using Exception::Exception;
};

// The values of one statement, in the order of $1, $2, ...
class TPgParams {
public:
    TPgParams& Int(std::int64_t value);
    TPgParams& Real(double value);
    TPgParams& Text(std::string_view value);
    TPgParams& Bytes(const std::vector<std::uint8_t>& value);
    TPgParams& Null();
    // A text of no stated type, which the server reads as the column's or the
    // argument's type ("12" into an integer column).
    TPgParams& Untyped(std::string_view value);
    // A value of a row as SQLite keeps it: text goes untyped, the others typed.
    TPgParams& Value(const TSqlValue& value);
    // Text, or NULL for nothing.
    TPgParams& OptionalText(const std::optional<std::string>& value);

private:
    friend class TPgConnection;
    TPgParams& Add(unsigned type, std::string bytes, bool null = false, int format = 1);

    std::vector<unsigned> FTypes;
    std::vector<std::string> FValues;
    std::vector<bool> FNulls;
    std::vector<int> FFormats; // 1 binary, 0 text
};

// The rows of one statement. Columns are read by their server type: a
// column of another type than the call expects raises EPgError.
class TPgResult {
public:
    explicit TPgResult(pg_result* result);
    int Rows() const;
    bool IsNull(int row, int column) const;
    std::int64_t Int(int row, int column) const;
    double Real(int row, int column) const;
    std::string Text(int row, int column) const;
    std::vector<std::uint8_t> Bytes(int row, int column) const;
    bool Bool(int row, int column) const;
    int Columns() const;
    // The value in SQLite's storage classes: integers and booleans as
    // integers, floating point as reals, texts, bytes; raises EPgError for a
    // type without such a class (cast it in the statement).
    TSqlValue Value(int row, int column) const;
    // Rows that an INSERT, UPDATE or DELETE touched.
    std::int64_t Affected() const;
    pg_result* Handle() const;
    pg_result* Release();

private:
    std::string_view Raw(int row, int column, std::initializer_list<unsigned> types) const;

    struct TFree {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, TFree> FResult;
};

class TPgConnection {
public:
    // `conninfo` is a "postgresql://" URI or "key=value" words (service=NAME).
    explicit TPgConnection(const std::string& conninfo);
    ~TPgConnection();
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    // Statements without values, perhaps several (schema, transactions).
    void Execute(const std::string& sql);
    TPgResult Query(const std::string& sql, const TPgParams& params = {});
    // A COPY ... FROM STDIN statement with its data in COPY's text format.
    void CopyIn(const std::string& sql, std::string_view data);
    // The name quoted for SQL, whatever characters it holds.
    std::string Quote(std::string_view name) const;
    // Inside a transaction, or a failed one not yet rolled back.
    bool InTransaction() const;
    // Inside a transaction that a failed statement spoiled.
    bool TransactionFailed() const;
    // The message of the last failure, for a caller that names it.
    std::string LastMessage() const;

private:
    TPgResult Checked(pg_result* raw);

    pg_conn* FConn = nullptr;
};
