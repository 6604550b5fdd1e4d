#pragma once
// The transactions of the store's connection. A write happens inside a batch
// (one transaction) or, outside any batch, in a transaction of its own. Inside
// a transaction every writing call of more than one statement runs in a
// savepoint (one statement is undone by SQLite itself), so that a call that
// fails undoes its own work and nothing else.
//
// What the store keeps in memory about its rows (caches, the boxes of an
// index left for later) hears how each level of writing ends, so that it
// never remembers a row that was rolled back.

#include "Host/Store/Sqlite.h"

#include <cstddef>
#include <memory>
#include <type_traits>

enum class TWriteKind { wkOneStatement, wkSeveralStatements };

class IWriteListener {
public:
    // A level of writing opens; what this returns comes back to LevelRolledBack.
    virtual std::size_t LevelOpened() = 0;
    // The outermost level, the transaction itself, is committed.
    virtual void TransactionCommitted() = 0;
    // The level's work is undone, and with it perhaps rows remembered since
    // it opened.
    virtual void LevelRolledBack(std::size_t mark) noexcept = 0;

protected:
    ~IWriteListener() = default;
};

class TStoreTransactions;

// One level of writing: the transaction itself at the outermost level, a
// savepoint inside it. A call whose whole work is one statement needs no
// savepoint inside a transaction: SQLite undoes a failed statement by itself
// (or, on a full disk or an I/O error, the whole transaction, which the next
// call notices). The depth belongs to the scope, so that it comes back to
// where it was however the scope ends; a scope that is not committed rolls
// its level back, whatever made it end.
class TWriteScope {
public:
    TWriteScope(TStoreTransactions& transactions, TWriteKind kind);
    ~TWriteScope();
    TWriteScope(const TWriteScope&) = delete;
    TWriteScope& operator=(const TWriteScope&) = delete;

    // Stores the level's work. When COMMIT or RELEASE fails (a full disk, an
    // I/O error) the scope stays uncommitted and its destructor rolls back.
    void Commit();

private:
    void RollBack() noexcept;

    TStoreTransactions& FTransactions;
    const bool FOutermost;
    const bool FSavepoint;
    const std::size_t FListenerMark;
    bool FCommitted = false;
};

class TStoreTransactions {
public:
    // The connection and the listener outlive this object.
    TStoreTransactions(TSqlDatabase& db, IWriteListener& listener);

    // A batch is one transaction. Batches nest: an inner BeginBatch ..
    // CommitBatch joins the open batch, and only the outermost CommitBatch
    // commits.
    void BeginBatch();
    void CommitBatch();
    // Gives up the whole batch, however deeply it is nested.
    void RollbackBatch();
    bool InBatch() const { return FBatch != nullptr; }
    // Inside a batch or a writing call.
    bool Writing() const { return FDepth > 0; }

    // One writing call: its own transaction outside a batch, a savepoint inside
    // a batch or inside another writing call (none when the call's work is one
    // statement). Returns what the body returns.
    template <class F>
    auto Write(F&& body, TWriteKind kind = TWriteKind::wkSeveralStatements);

private:
    friend class TWriteScope;

    TSqlDatabase& FDb;
    IWriteListener& FListener;
    TSqlStatement FBegin, FCommit, FRollback, FSavepoint, FRelease, FRollbackTo;
    int FDepth = 0; // owned by the open TWriteScopes
    std::unique_ptr<TWriteScope> FBatch;
    int FBatchDepth = 0; // nested BeginBatch calls of the open batch
};

template <class F>
auto TStoreTransactions::Write(F&& body, TWriteKind kind) {
    TWriteScope scope(*this, kind);
    if constexpr (std::is_void_v<decltype(body())>) {
        body();
        scope.Commit();
    } else {
        auto result = body();
        scope.Commit();
        return result;
    }
}
