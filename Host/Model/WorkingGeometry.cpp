/*
 * Turns a map object's stored drawing commands (move, line, arc, close by line or by arc) into
 * parts of vertices, and turns parts back into commands. TWorkingSet keeps one shared working copy
 * per object, read from the store by Get, and keeps a set of pending deletions. It sweeps away
 * copies that nobody else holds and that carry no change. Commit writes every changed copy and
 * every deletion inside one RunAtomically call and then empties both collections. Cancel empties
 * them without writing anything.
 */
#include "Host/Model/WorkingGeometry.h"

#include <algorithm>

#include "Host/Model/HostSession.h"

using T = TStoredCommandType;

// Example: MoveTo(0,0), LineTo(1,0), ArcTo(1,1,k=0.5), CloseByArc(k=0.3) gives one closed part
// with the vertices (0,0,0.3), (1,0,0) and (1,1,0.5). A line or arc that has no open part before
// it starts a part of its own first.
std::vector<std::shared_ptr<TAutoPart>>
PartsFromCommands(const std::vector<TStoredCommand>& commands) {
    std::vector<std::shared_ptr<TAutoPart>> parts;
    for (const TStoredCommand& c : commands) {
        // Drawing on after a close starts a new part at the closed one's start.
        if (c.Type == T::scMoveTo || parts.empty() || parts.back()->Closed) {
            TAutoVertex start{c.X, c.Y, 0};
            if (c.Type != T::scMoveTo)
                start = parts.empty() ? TAutoVertex{} : parts.back()->Vertices.front();
            // A copied vertex 0 of a closed part carries that part's closing convexity. An open
            // part's vertex 0 must carry 0.
            start.Convexity = 0;
            parts.push_back(std::make_shared<TAutoPart>(TAutoPart{{start}, false}));
            // A move adds nothing more. Two moves in a row leave a part with a single vertex.
            if (c.Type == T::scMoveTo) continue;
        }
        TAutoPart& part = *parts.back();
        switch (c.Type) {
        case T::scLineTo:
            part.Vertices.push_back({c.X, c.Y, 0});
            break;
        case T::scArcTo:
            part.Vertices.push_back({c.X, c.Y, c.Convexity});
            break;
        case T::scCloseByLine:
            part.Closed = true;
            part.Vertices.front().Convexity = 0;
            break;
        case T::scCloseByArc:
            part.Closed = true;
            part.Vertices.front().Convexity = c.Convexity;
            break;
        case T::scMoveTo:
            break;
        }
    }
    return parts;
}

// This is the inverse of PartsFromCommands. A part with no vertices writes nothing. A zero
// convexity gives a line, any other value gives an arc. The close command carries vertex 0's
// convexity with coordinates 0,0. The example above comes back as the same four commands.
std::vector<TStoredCommand>
CommandsFromParts(const std::vector<std::shared_ptr<TAutoPart>>& parts) {
    std::vector<TStoredCommand> commands;
    for (const std::shared_ptr<TAutoPart>& part : parts) {
        const std::vector<TAutoVertex>& v = part->Vertices;
        if (v.empty()) continue;
        commands.push_back({T::scMoveTo, v[0].X, v[0].Y, 0});
        for (std::size_t i = 1; i < v.size(); ++i)
            commands.push_back(
                {v[i].Convexity == 0 ? T::scLineTo : T::scArcTo, v[i].X, v[i].Y, v[i].Convexity});
        if (part->Closed)
            commands.push_back(
                {v[0].Convexity == 0 ? T::scCloseByLine : T::scCloseByArc, 0, 0, v[0].Convexity});
    }
    return commands;
}

TStoredShapes ToStoredShapes(const TWorkingObject& object) {
    TStoredShapes shapes;
    for (const std::shared_ptr<TAutoShape>& shape : object.Shapes)
        shapes.push_back({shape->StyleKey, CommandsFromParts(shape->Parts)});
    return shapes;
}

// A pending deletion is checked before the cache, so a deleted object raises even if a holder
// still keeps its copy. Every caller gets the same shared copy, so an edit made through one
// interface is seen by all of them.
std::shared_ptr<TWorkingObject> TWorkingSet::Get(TGisStore& store, TKey object) {
    if (FDeleted.contains(object))
        throw EHostError("объект \"" + FormatId(TIdKind::ikObject, object) + "\" удалён");
    if (const auto found = FObjects.find(object); found != FObjects.end()) return found->second;
    // The sweep runs only when a new copy is about to be added, and before it is inserted. That
    // way the fresh copy cannot be swept.
    if (FObjects.size() >= FSweepAt) Sweep();
    auto working = std::make_shared<TWorkingObject>();
    working->Object = object;
    working->Layer = store.ObjectLayer(object);
    for (const TStoredShape& shape : store.ObjectShapes(object))
        working->Shapes.push_back(std::make_shared<TAutoShape>(
            TAutoShape{shape.StyleKey, PartsFromCommands(shape.Commands)}));
    FObjects.emplace(object, working);
    return working;
}

// A copy held by the set alone can be neither changed nor read any more: the
// automation objects that edit it hold it too. Without a change it is what
// the store holds, and the next Get reads it again.
void TWorkingSet::Sweep() {
    std::erase_if(FObjects, [](const auto& entry) {
        // A use count of 1 means that only the map holds the copy.
        return entry.second.use_count() == 1 && !entry.second->Changed;
    });
    // The next sweep comes at twice the count that remains, and never below 256. With 300 copies
    // kept, it comes at 600. With 10 kept, it comes at 256.
    FSweepAt = std::max(kFirstSweep, 2 * FObjects.size());
}

bool TWorkingSet::Exists(TGisStore& store, TKey object) {
    return !FDeleted.contains(object) && store.ObjectExists(object);
}

void TWorkingSet::Delete(TGisStore& store, TKey object) {
    // Get raises for a missing object or one already deleted, so neither of these gets marked.
    Get(store, object);
    FDeleted.insert(object);
    FObjects.erase(object);
}

void TWorkingSet::Forget(TKey object) {
    // A pending deletion of the object is left as it is.
    FObjects.erase(object);
}

void TWorkingSet::Cancel() {
    FObjects.clear();
    FDeleted.clear();
}

void TWorkingSet::Commit(TGisStore& store) {
    store.RunAtomically([&] {
        for (const auto& [key, object] : FObjects)
            if (object->Changed) store.ModifyObject(key, ToStoredShapes(*object));
        for (const TKey key : FDeleted)
            if (store.ObjectExists(key)) store.DeleteObject(key);
    });
    // This runs only if RunAtomically returned normally.
    FObjects.clear();
    FDeleted.clear();
}
