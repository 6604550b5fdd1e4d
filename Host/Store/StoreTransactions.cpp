#include "Host/Store/StoreTransactions.h"

namespace {

constexpr const char* kBatchLost =
    "пакет изменений отменён после ошибки записи: ничего из него не сохранено";

} // namespace

TWriteScope::TWriteScope(TStoreTransactions& transactions, TWriteKind kind)
    : FTransactions(transactions), FOutermost(transactions.FDepth == 0),
      FSavepoint(!FOutermost && (kind == TWriteKind::wkSeveralStatements ||
                                 !transactions.FControl.UndoesFailedStatement())),
      FListenerMark(transactions.FListener.LevelOpened()) {
    // A failed write may make SQLite roll back the whole transaction (a
    // full disk, an I/O error); a savepoint or a statement now would start
    // a new one and commit the rest of the batch piecemeal.
    if (!FOutermost && !FTransactions.FControl.InTransaction()) throw Exception(kBatchLost);
    if (FOutermost) FTransactions.FControl.Begin();
    if (FSavepoint) FTransactions.FControl.Savepoint();
    ++FTransactions.FDepth;
}

TWriteScope::~TWriteScope() {
    if (!FCommitted) RollBack();
    --FTransactions.FDepth;
}

void TWriteScope::Commit() {
    if (FOutermost) {
        FTransactions.FControl.Commit();
        FTransactions.FListener.TransactionCommitted();
    }
    if (FSavepoint) FTransactions.FControl.Release();
    FCommitted = true;
}

void TWriteScope::RollBack() noexcept {
    FTransactions.FListener.LevelRolledBack(FListenerMark);
    try {
        // SQLite itself ends the transaction on some failures (SQLITE_FULL,
        // SQLITE_IOERR); then there is nothing left to roll back.
        if (!FTransactions.FControl.InTransaction()) return;
        if (FOutermost) {
            FTransactions.FControl.Rollback();
        } else if (FSavepoint) {
            FTransactions.FControl.RollbackToSavepoint();
            FTransactions.FControl.Release();
        }
    } catch (const Exception&) {
        // A rollback that fails leaves the transaction to SQLite, which
        // rolls it back when the connection closes; nothing of it is kept.
    }
}

TSqliteTransactionStatements::TSqliteTransactionStatements(TSqlDatabase& db)
    : FDb(db), FBegin(db.Prepare("BEGIN IMMEDIATE")), FCommit(db.Prepare("COMMIT")),
      FRollback(db.Prepare("ROLLBACK")), FSavepoint(db.Prepare("SAVEPOINT host_call")),
      FRelease(db.Prepare("RELEASE host_call")), FRollbackTo(db.Prepare("ROLLBACK TO host_call")) {}

TStoreTransactions::TStoreTransactions(ITransactionControl& control, IWriteListener& listener)
    : FControl(control), FListener(listener) {}

void TStoreTransactions::BeginBatch() {
    if (!FBatch) {
        FBatch = std::make_unique<TWriteScope>(*this, TWriteKind::wkSeveralStatements);
    }
    ++FBatchDepth;
}

void TStoreTransactions::CommitBatch() {
    if (!FBatch) throw Exception("пакет изменений не открыт");
    if (FBatchDepth > 1) {
        --FBatchDepth;
        // An inner bracket commits nothing, but hears at once that the
        // batch it belongs to was given up.
        if (!FControl.InTransaction()) throw Exception(kBatchLost);
        return;
    }
    // The batch is over whether or not COMMIT succeeds: a failed one is
    // rolled back whole, and the caller hears of it.
    FBatchDepth = 0;
    const std::unique_ptr<TWriteScope> batch = std::move(FBatch);
    if (!FControl.InTransaction()) throw Exception(kBatchLost);
    batch->Commit();
}

void TStoreTransactions::RollbackBatch() {
    if (!FBatch) throw Exception("пакет изменений не открыт");
    FBatchDepth = 0;
    FBatch.reset();
}
