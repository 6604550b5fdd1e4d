#pragma once
// How an import writes: in batches, each of which reaches the host as one
// transaction or not at all. A batch holds the outer update bracket; the
// importer's own brackets (one around a batch's objects, one around their
// rows) nest inside it and commit nothing, so a batch's objects and their
// rows are stored together at the outer EndUpdate. An object counts as
// imported only once its batch has committed.
//
// A batch that the host gives up (a full disk, an I/O error) is reported once,
// with how many objects it held. One that an exception leaves open takes back
// its objects and closes its bracket, so no later write nests in it.

#include "AddonLib/M2Addon.h"

#include <cstdint>
#include <optional>

// An update bracket that is closed however its block ends: Close() reports a
// failure, the destructor (an exception is already on its way) does not.
class TUpdateBracket {
public:
    explicit TUpdateBracket(const TM2MapObjects& objects) : FObjects(objects) {
        FObjects.BeginUpdate();
    }
    ~TUpdateBracket();
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

    void Close();

private:
    const TM2MapObjects& FObjects;
    bool FOpen = true;
};

// A batch the host did not store; nothing of it is kept.
class EObjectBatchLost : public Exception {
public:
    using Exception::Exception;
};

class TObjectBatch {
public:
    explicit TObjectBatch(const TM2MapObjects& objects) : FObjects(objects) {}
    ~TObjectBatch() { Abandon(); }
    TObjectBatch(const TObjectBatch&) = delete;
    TObjectBatch& operator=(const TObjectBatch&) = delete;

    // Opens the outer bracket unless it is open.
    void Open();
    bool IsOpen() const { return FOpen; }
    // For importers that write rows after their objects: opens the batch and,
    // inside it, a bracket around the objects, unless they are open.
    void OpenObjects();
    // Closes the objects' bracket; the batch stays open for the rows.
    void CloseObjects();
    // A new object in the open batch (opened first when it is not).
    TM2ID Add(const TM2ID& layerID, const TM2ShapeList& shapes);
    // An existing object's new shapes in the open batch (opened first when
    // it is not); it counts with the batch's objects. Abandon cannot take a
    // change back: closing the bracket stores it.
    void Modify(const TM2ID& objectID, const TM2ShapeList& shapes);
    std::int64_t Pending() const { return std::int64_t(FPending.size()) + FModified; }
    // Stores the batch; raises EObjectBatchLost when the host could not.
    void Commit();
    // Objects of the batches that were stored.
    std::int64_t Committed() const { return FCommitted; }
    // Takes back the open batch's objects and closes its bracket; nothing is
    // raised. Returns how many objects were taken back.
    std::int64_t Abandon() noexcept;

private:
    const TM2MapObjects& FObjects;
    std::vector<TM2ID> FPending;
    std::int64_t FModified = 0; // objects changed in the open batch
    std::int64_t FCommitted = 0;
    bool FOpen = false;
    std::optional<TUpdateBracket> FObjectsBracket;
};
