#include "AddonLib/ObjectBatch.h"

void TObjectBatch::Open() {
    if (FOpen) return;
    FObjects.BeginUpdate();
    FOpen = true;
}

void TObjectBatch::OpenObjects() {
    Open();
    if (!FObjectsBracket) FObjectsBracket.emplace(FObjects);
}

void TObjectBatch::CloseObjects() {
    if (!FObjectsBracket) return;
    FObjectsBracket->Close();
    FObjectsBracket.reset();
}

TM2ID TObjectBatch::Add(const TM2ID& layerID, const TM2ShapeList& shapes) {
    Open();
    const TM2ID object = FObjects.AddObject(layerID, shapes);
    FPending.push_back(object);
    return object;
}

void TObjectBatch::Modify(const TM2ID& objectID, const TM2ShapeList& shapes) {
    Open();
    FObjects.ModifyObject(objectID, shapes);
    ++FModified;
}

void TObjectBatch::Commit() {
    CloseObjects();
    if (!FOpen) return;
    const std::int64_t held = Pending();
    FOpen = false;
    FPending.clear();
    FModified = 0;
    try {
        FObjects.EndUpdate();
    } catch (const std::exception& e) {
        throw EObjectBatchLost("пакет из " + std::to_string(held) +
                               " объектов не сохранён: " + e.what());
    }
    FCommitted += held;
}

std::int64_t TObjectBatch::Abandon() noexcept {
    FObjectsBracket.reset();
    if (!FOpen) return 0;
    const auto taken = std::int64_t(FPending.size());
    // Inside the bracket the deletions and the additions cancel out in one
    // transaction; where the host has given the batch up already, they fail
    // and there is nothing to take back.
    for (const TM2ID& object : FPending)
        try {
            FObjects.DeleteObject(object);
        } catch (const std::exception&) {
        }
    FPending.clear();
    FModified = 0;
    FOpen = false;
    try {
        FObjects.EndUpdate();
    } catch (const std::exception&) {
    }
    return taken;
}

TUpdateBracket::~TUpdateBracket() {
    if (FOpen) try {
            FObjects.EndUpdate();
        } catch (const std::exception&) {
            // The error on its way out of the block is the one reported.
        }
}

void TUpdateBracket::Close() {
    if (!FOpen) return;
    FOpen = false;
    FObjects.EndUpdate();
}
