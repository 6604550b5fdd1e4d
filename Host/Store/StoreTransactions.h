#pragma once
// The transactions of the store's connection. A write happens inside a batch
// (one transaction) or, outside any batch, in a transaction of its own. Inside
// a transaction every writing call of more than one statement runs in a
// savepoint (one statement is undone by SQLite itself; on a server every call
// needs one), so that a call that fails undoes its own work and nothing else.
//
// What the store keeps in memory about its rows (caches, the boxes of an
// index left for later) hears how each level of writing ends, so that it
// never remembers a row that was rolled back.

#include "Host/Store/Sqlite.h"

#include <cstddef>
#include <memory>
#include <type_traits>

enum class TWriteKind { wkOneStatement, wkSeveralStatements };

// The statements that open and end a connection's transaction and its one
// savepoint level, as each database engine words them.
class ITransactionControl {
public:
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual void Savepoint() = 0;
    virtual void Release() = 0;
    virtual void RollbackToSavepoint() = 0;
    virtual bool InTransaction() const = 0;
    // SQLite undoes a failed statement by itself; a PostgreSQL statement that
    // fails spoils the whole transaction, so there a call of one statement
    // needs its savepoint too.
    virtual bool UndoesFailedStatement() const = 0;

protected:
    ~ITransactionControl() = default;
};

class TSqliteTransactionStatements final : public ITransactionControl {
public:
    // The connection outlives this object.
    explicit TSqliteTransactionStatements(TSqlDatabase& db);
    void Begin() override { FBegin.Run(); }
    void Commit() override { FCommit.Run(); }
    void Rollback() override { FRollback.Run(); }
    void Savepoint() override { FSavepoint.Run(); }
    void Release() override { FRelease.Run(); }
    void RollbackToSavepoint() override { FRollbackTo.Run(); }
    bool InTransaction() const override { return FDb.InTransaction(); }
    bool UndoesFailedStatement() const override { return true; }

private:
    TSqlDatabase& FDb;
    TSqlStatement FBegin, FCommit, FRollback, FSavepoint, FRelease, FRollbackTo;
};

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
    // The connection's control and the listener outlive this object.
    TStoreTransactions(ITransactionControl& control, IWriteListener& listener);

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

    ITransactionControl& FControl;
    IWriteListener& FListener;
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
