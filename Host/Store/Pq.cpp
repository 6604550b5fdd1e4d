/*
 * Implements the libpq layer: TPgParams gathers each statement's values in four parallel vectors,
 * TPgConnection::Query hands them to PQexecParams and asks for binary results, and TPgResult
 * decodes those binary columns by their server type. Integers and doubles are sent and read as
 * big-endian words, converted with bit_cast. Every result goes through Checked, which owns it from
 * the start and turns a failure into EPgError with the server's trimmed message. CopyIn sends a
 * whole COPY payload, then drains every result so the connection can take the next statement.
 */
#include "Host/Store/Pq.h"

#include <algorithm>
#include <bit>
#include <libpq-fe.h>

namespace {

// Type oids of the server's built-in types (pg_type.dat); fixed for good.
constexpr unsigned kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
                   kFloat4 = 700, kFloat8 = 701, kVarchar = 1043, kName = 19, kBpchar = 1042;

// Binary values travel in network byte order.
template <class T>
std::string BigEndian(T value) {
    // bit_cast needs T to be exactly 8 bytes; the callers pass only std::int64_t and double.
    auto bits = std::bit_cast<std::uint64_t>(value);
    std::string bytes(8, '\0');
    // Fills from the last byte backwards, so 1 becomes seven zero bytes followed by 0x01.
    for (int i = 7; i >= 0; --i, bits >>= 8)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xFF);
    return bytes;
}

std::uint64_t FromBigEndian(std::string_view bytes) {
    // Reads any width up to 8 bytes; the result is zero-extended, and Int restores the sign.
    std::uint64_t bits = 0;
    for (const char b : bytes)
        bits = (bits << 8) | static_cast<unsigned char>(b);
    return bits;
}

std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    // libpq messages end in a newline, which would otherwise sit inside the exception text.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

// ---- Parameters ---------------------------------------------------------------

TPgParams& TPgParams::Add(unsigned type, std::string bytes, bool null, int format) {
    // The four vectors always grow together, so index i in each describes parameter $(i+1).
    FTypes.push_back(type);
    FValues.push_back(std::move(bytes));
    FNulls.push_back(null);
    FFormats.push_back(format);
    return *this;
}

TPgParams& TPgParams::Int(std::int64_t value) {
    return Add(kInt8, BigEndian(value));
}

TPgParams& TPgParams::Real(double value) {
    return Add(kFloat8, BigEndian(value));
}

TPgParams& TPgParams::Text(std::string_view value) {
    return Add(kText, std::string(value));
}

TPgParams& TPgParams::Bytes(const std::vector<std::uint8_t>& value) {
    return Add(kBytea, std::string(value.begin(), value.end()));
}

// Of no stated type: the server takes the column's or the argument's.
TPgParams& TPgParams::Null() {
    // Type 0 lets the server infer the type; the empty bytes are never sent because Query passes a
    // null pointer for a NULL.
    return Add(0, {}, true);
}

TPgParams& TPgParams::Untyped(std::string_view value) {
    // Format 0 (text) makes the server parse the string as the target type, which a binary value
    // could not allow.
    return Add(0, std::string(value), false, 0);
}

TPgParams& TPgParams::Value(const TSqlValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return Int(*i);
    if (const auto* r = std::get_if<double>(&value)) return Real(*r);
    if (const auto* t = std::get_if<std::string>(&value)) return Untyped(*t);
    if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&value)) return Bytes(*b);
    // Any alternative other than the four above is sent as NULL.
    return Null();
}

TPgParams& TPgParams::OptionalText(const std::optional<std::string>& value) {
    return value ? Text(*value) : Null();
}

// ---- Results ------------------------------------------------------------------

void TPgResult::TFree::operator()(pg_result* result) const {
    PQclear(result);
}

TPgResult::TPgResult(pg_result* result) : FResult(result) {}

int TPgResult::Rows() const {
    return PQntuples(FResult.get());
}

bool TPgResult::IsNull(int row, int column) const {
    return PQgetisnull(FResult.get(), row, column) != 0;
}

std::string_view TPgResult::Raw(int row, int column, std::initializer_list<unsigned> types) const {
    // The bounds are checked first, then the type, then NULL, so each failure names its own cause.
    if (row >= Rows() || column >= PQnfields(FResult.get()))
        throw EPgError("no value at row " + std::to_string(row) + ", column " +
                       std::to_string(column));
    const unsigned type = PQftype(FResult.get(), column);
    if (std::find(types.begin(), types.end(), type) == types.end())
        throw EPgError("column " + std::to_string(column) + " has type " + std::to_string(type));
    if (IsNull(row, column)) throw EPgError("NULL in column " + std::to_string(column));
    // The view points into the result's memory and lives only as long as this TPgResult.
    return {PQgetvalue(FResult.get(), row, column),
            static_cast<std::size_t>(PQgetlength(FResult.get(), row, column))};
}

std::int64_t TPgResult::Int(int row, int column) const {
    const std::string_view raw = Raw(row, column, {kInt2, kInt4, kInt8});
    const std::uint64_t bits = FromBigEndian(raw);
    // Narrower integers are sign-extended from their own width.
    const int shift = 64 - 8 * static_cast<int>(raw.size());
    // For an int2 holding 0xFFFE, shift is 48: the shift left puts the sign bit on top, and the
    // arithmetic shift right gives -2. For int8, shift is 0.
    return static_cast<std::int64_t>(bits << shift) >> shift;
}

double TPgResult::Real(int row, int column) const {
    const std::string_view raw = Raw(row, column, {kFloat4, kFloat8});
    if (raw.size() == 4)
        return std::bit_cast<float>(static_cast<std::uint32_t>(FromBigEndian(raw)));
    return std::bit_cast<double>(FromBigEndian(raw));
}

std::string TPgResult::Text(int row, int column) const {
    return std::string(Raw(row, column, {kText, kVarchar, kName, kBpchar}));
}

std::vector<std::uint8_t> TPgResult::Bytes(int row, int column) const {
    const std::string_view raw = Raw(row, column, {kBytea});
    return {raw.begin(), raw.end()};
}

bool TPgResult::Bool(int row, int column) const {
    // A binary boolean is a single byte, 0 or 1.
    return Raw(row, column, {kBool}).front() != 0;
}

pg_result* TPgResult::Handle() const {
    return FResult.get();
}

pg_result* TPgResult::Release() {
    return FResult.release();
}

int TPgResult::Columns() const {
    return PQnfields(FResult.get());
}

TSqlValue TPgResult::Value(int row, int column) const {
    if (IsNull(row, column)) return {};
    switch (PQftype(FResult.get(), column)) {
    case kBool:
        return std::int64_t{Bool(row, column)};
    case kInt2:
    case kInt4:
    case kInt8:
        return Int(row, column);
    case kFloat4:
    case kFloat8:
        return Real(row, column);
    case kBytea:
        return Bytes(row, column);
    default:
        // Types outside the text list (numeric, timestamp, ...) raise EPgError from Text.
        return Text(row, column);
    }
}

std::int64_t TPgResult::Affected() const {
    const char* count = PQcmdTuples(FResult.get());
    // Commands without a row count give an empty string, which is counted as 0.
    return count && *count ? std::stoll(count) : 0;
}

// ---- Connection ---------------------------------------------------------------

TPgConnection::TPgConnection(const std::string& conninfo) : FConn(PQconnectdb(conninfo.c_str())) {
    if (!FConn) throw EPgError("out of memory for a server connection");
    // The message has to be read before PQfinish, which frees the connection.
    if (PQstatus(FConn) != CONNECTION_OK) {
        const std::string message = LastMessage();
        PQfinish(FConn);
        FConn = nullptr;
        throw EPgError(message);
    }
    // Notices (an index that already exists, ...) are not the user's concern.
    PQsetNoticeProcessor(
        FConn, [](void*, const char*) {}, nullptr);
}

TPgConnection::~TPgConnection() {
    PQfinish(FConn);
}

std::string TPgConnection::LastMessage() const {
    return Trimmed(PQerrorMessage(FConn));
}

// A result that failed raises, with the server's message.
TPgResult TPgConnection::Checked(pg_result* raw) {
    // Wrapping the result first frees it even when the check below throws.
    TPgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw EPgError(raw ? Trimmed(PQresultErrorMessage(raw)) : LastMessage());
    return result;
}

void TPgConnection::Execute(const std::string& sql) {
    Checked(PQexec(FConn, sql.c_str()));
}

TPgResult TPgConnection::Query(const std::string& sql, const TPgParams& params) {
    const std::size_t count = params.FValues.size();
    std::vector<const char*> values(count);
    std::vector<int> lengths(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A null pointer is how PQexecParams marks a NULL; its length is ignored.
        values[i] = params.FNulls[i] ? nullptr : params.FValues[i].data();
        lengths[i] = static_cast<int>(params.FValues[i].size());
    }
    // The final 1 asks for every result column in binary form, which TPgResult's readers expect.
    return Checked(PQexecParams(FConn, sql.c_str(), static_cast<int>(count), params.FTypes.data(),
                                values.data(), lengths.data(), params.FFormats.data(), 1));
}

void TPgConnection::CopyIn(const std::string& sql, std::string_view data) {
    TPgResult start(PQexec(FConn, sql.c_str()));
    // An error result, or one that did not enter COPY mode, is passed to Checked so the server's
    // error raises.
    if (PQresultStatus(start.Handle()) != PGRES_COPY_IN) Checked(start.Release());
    // A refused row ends COPY with an error that the result after the end carries.
    const bool sent = PQputCopyData(FConn, data.data(), static_cast<int>(data.size())) == 1 &&
                      PQputCopyEnd(FConn, nullptr) == 1;
    std::optional<TPgResult> failure;
    // libpq needs every pending result read before the connection takes another command. Only the
    // first failure is kept.
    while (pg_result* raw = PQgetResult(FConn)) {
        TPgResult result(raw);
        if (PQresultStatus(raw) != PGRES_COMMAND_OK && !failure) failure.emplace(std::move(result));
    }
    // A server error outranks a failed send, because its message tells which row was refused.
    if (failure) Checked(failure->Release());
    if (!sent) throw EPgError(LastMessage());
}

std::string TPgConnection::Quote(std::string_view name) const {
    // The escaped text is allocated by libpq and must be freed with PQfreemem, so it is copied
    // first.
    char* quoted = PQescapeIdentifier(FConn, name.data(), name.size());
    if (!quoted) throw EPgError(LastMessage());
    std::string text(quoted);
    PQfreemem(quoted);
    return text;
}

bool TPgConnection::InTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(FConn);
    // A failed transaction still counts as open: it needs a ROLLBACK before anything else.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

bool TPgConnection::TransactionFailed() const {
    return PQtransactionStatus(FConn) == PQTRANS_INERROR;
}
