#pragma once
// The geometry the automation model edits in place: per map object a working
// copy of its shapes as parts of vertices, shared by every automation
// interface onto that object. Edits mark the copy changed; UpdateChanges
// stores every changed copy and every deletion in one transaction.
//
// The vertex model: vertex i carries the convexity of the edge that arrives at
// it; vertex 0 of a closed part carries the closing edge, vertex 0 of an open
// part carries 0.

#include "Host/Store/GisStore.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

struct TAutoVertex {
    double X = 0;
    double Y = 0;
    double Convexity = 0;
};

struct TAutoPart {
    std::vector<TAutoVertex> Vertices;
    bool Closed = false;
};

struct TAutoShape {
    TKey StyleKey = 0;
    std::vector<std::shared_ptr<TAutoPart>> Parts;
};

struct TWorkingObject {
    TKey Object = 0;
    TKey Layer = 0;
    std::vector<std::shared_ptr<TAutoShape>> Shapes;
    bool Changed = false;
};

std::vector<std::shared_ptr<TAutoPart>>
PartsFromCommands(const std::vector<TStoredCommand>& commands);
std::vector<TStoredCommand> CommandsFromParts(const std::vector<std::shared_ptr<TAutoPart>>& parts);
TStoredShapes ToStoredShapes(const TWorkingObject& object);

class TWorkingSet {
public:
    // The working copy of an object; raises when it does not exist or its
    // deletion is pending.
    std::shared_ptr<TWorkingObject> Get(TGisStore& store, TKey object);
    bool Exists(TGisStore& store, TKey object);
    // Of an object the store holds: whether UpdateChanges is to delete it.
    bool DeletionPending(TKey object) const { return FDeleted.contains(object); }
    void Delete(TGisStore& store, TKey object);
    // Drops the copy of an object changed behind the automation model's back
    // (through the add-on API), so that the next read sees the store.
    void Forget(TKey object);
    // Stores every pending change at once, then starts afresh. When the store
    // refuses, the changes stay pending.
    void Commit(TGisStore& store);
    // Forgets every pending change and deletion: the next Get reads the store.
    void Cancel();
    // Working copies kept, changed or not.
    std::size_t Kept() const { return FObjects.size(); }

private:
    // Drops the copies nobody holds that hold no change: a reader going
    // through a whole layer would otherwise keep every object it read.
    void Sweep();

    std::map<TKey, std::shared_ptr<TWorkingObject>> FObjects;
    std::set<TKey> FDeleted;
    std::size_t FSweepAt = kFirstSweep;
    static constexpr std::size_t kFirstSweep = 256;
};
