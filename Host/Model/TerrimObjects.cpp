/*
 * Exposes map objects to automation add-ons as live wrappers over the session's working copies.
 * TAutoMapObjects resolves object ids through FSession->Working, hands out TAutoMapObject
 * wrappers, and runs commit, cancel and the queries. Each object leads on to TAutoShapesObject,
 * then TAutoShapeObject, TAutoContourObject and TAutoPartObject. These wrappers hold shared
 * pointers to the same TWorkingObject, TAutoShape and TAutoPart, so an edit made through one
 * wrapper is seen through the others. Edits set the owner's Changed flag and stay in the working
 * copy until UpdateChanges commits them to the store or CancelChanges drops them; queries snapshot
 * their keys when built and are then walked as a cursor.
 */
#include "Host/Model/TerrimObjects.h"

#include "Host/Model/TerrimDatabase.h"
#include "Host/Model/TerrimSemantics.h"

#include <algorithm>
#include <cstring>

namespace {

// Where an insertion at `index` goes: -1 (or the count) appends.
std::size_t InsertionPoint(std::int32_t index, std::size_t count) {
    // Both -1 and the current count mean append: for a count of 3, index -1 or 3 gives 3, while
    // index 1 puts the new item before the present item 1. Any other index goes through
    // CheckedIndex with the count, so it must name an existing position.
    if (index == -1 || index == static_cast<std::int32_t>(count)) return count;
    return CheckedIndex(index, count);
}

// A null owner, as a contour with no object behind it can have, is skipped; otherwise the object's
// Changed flag records that its working copy was edited.
void MarkChanged(const std::shared_ptr<TWorkingObject>& owner) {
    if (owner) owner->Changed = true;
}

// ---- Parts and contours ---------------------------------------------------

class TAutoPartObject : public TComObject<ITerrimContourPart> {
public:
    // The wrapper holds the very TAutoPart found in its shape's Parts list, so vertex edits here
    // change the object's working geometry directly; the owner is kept only to flag those edits.
    TAutoPartObject(std::shared_ptr<THostSession> session, std::shared_ptr<TWorkingObject> owner,
                    std::shared_ptr<TAutoPart> part)
        : FSession(std::move(session)), FOwner(std::move(owner)), FPart(std::move(part)) {}

    HRESULT Get_VertexCount(std::int32_t* count) override {
        return FSession->Call("ITerrimContourPart.Get_VertexCount", [&] {
            Out(count) = static_cast<std::int32_t>(FPart->Vertices.size());
        });
    }
    // The index is checked before any output is written, so a bad index leaves x, y and convexity
    // untouched.
    HRESULT GetVertex(std::int32_t index, double* x, double* y, double* convexity) override {
        return FSession->Call("ITerrimContourPart.GetVertex", [&] {
            const TAutoVertex& v = FPart->Vertices[CheckedIndex(index, FPart->Vertices.size())];
            Out(x) = v.X;
            Out(y) = v.Y;
            Out(convexity) = v.Convexity;
        });
    }
    // True is reported as -1 and false as 0, the automation convention for BOOL.
    HRESULT Get_Closed(BOOL* closed) override {
        return FSession->Call("ITerrimContourPart.Get_Closed",
                              [&] { Out(closed) = FPart->Closed ? -1 : 0; });
    }
    // Any nonzero value closes the part; like the other edits, it flags the owner.
    HRESULT Set_Closed(BOOL closed) override {
        FPart->Closed = closed != 0;
        MarkChanged(FOwner);
        return S_OK;
    }
    // Empties the part but keeps it in its shape, so the part is still counted, with zero
    // vertices.
    HRESULT Clear() override {
        FPart->Vertices.clear();
        MarkChanged(FOwner);
        return S_OK;
    }
    // The index follows InsertionPoint: a part with 2 vertices takes a third at the end for index
    // -1 or 2, and before vertex 0 for index 0.
    HRESULT InsertVertex(std::int32_t index, double x, double y, double convexity) override {
        return FSession->Call("ITerrimContourPart.InsertVertex", [&] {
            std::vector<TAutoVertex>& v = FPart->Vertices;
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(InsertionPoint(index, v.size())),
                     TAutoVertex{x, y, convexity});
            MarkChanged(FOwner);
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::shared_ptr<TWorkingObject> FOwner;
    std::shared_ptr<TAutoPart> FPart;
};

// Presents one shape's parts as a contour; Shape() lets AutoContourShape reach the shared
// TAutoShape behind a contour that an add-on hands back.
class TAutoContourObject : public TComObject<ITerrimContour> {
public:
    TAutoContourObject(std::shared_ptr<THostSession> session, std::shared_ptr<TWorkingObject> owner,
                       std::shared_ptr<TAutoShape> shape)
        : FSession(std::move(session)), FOwner(std::move(owner)), FShape(std::move(shape)) {}

    const TAutoShape& Shape() const { return *FShape; }

    HRESULT Get_Count(std::int32_t* parts) override {
        return FSession->Call("ITerrimContour.Get_Count", [&] {
            Out(parts) = static_cast<std::int32_t>(FShape->Parts.size());
        });
    }
    // Each call builds a new part wrapper around the same shared part, so two wrappers for one
    // index see each other's edits.
    HRESULT Get_Item(std::int32_t index, ITerrimContourPart** part) override {
        return FSession->Call("ITerrimContour.Get_Item", [&] {
            Hand(part,
                 TComPtr<ITerrimContourPart>(MakeComObject<TAutoPartObject>(
                     FSession, FOwner, FShape->Parts[CheckedIndex(index, FShape->Parts.size())])));
        });
    }
    // All four outputs are zeroed first, so a caller that gets S_FALSE, returned when the parts
    // yield no bounds, still reads zeros. The parts are turned into commands and measured as a
    // single shape.
    HRESULT GetBounds(double* x1, double* y1, double* x2, double* y2) override {
        return FSession->Call("ITerrimContour.GetBounds", [&]() -> HRESULT {
            Out(x1) = Out(y1) = Out(x2) = Out(y2) = 0;
            const std::optional<TBounds> box =
                ShapesBounds({{0, CommandsFromParts(FShape->Parts)}});
            if (!box) return S_FALSE;
            *x1 = box->X1, *y1 = box->Y1, *x2 = box->X2, *y2 = box->Y2;
            return S_OK;
        });
    }
    // Wrappers already handed out for the removed parts keep those parts alive through their
    // shared pointers, but their edits no longer reach the shape.
    HRESULT Clear() override {
        FShape->Parts.clear();
        MarkChanged(FOwner);
        return S_OK;
    }
    // The new empty part is inserted before it is handed out, so the returned wrapper is already
    // in the contour; -1 or the part count appends.
    HRESULT Insert(std::int32_t index, ITerrimContourPart** part) override {
        return FSession->Call("ITerrimContour.Insert", [&] {
            auto fresh = std::make_shared<TAutoPart>();
            FShape->Parts.insert(FShape->Parts.begin() + static_cast<std::ptrdiff_t>(InsertionPoint(
                                                             index, FShape->Parts.size())),
                                 fresh);
            MarkChanged(FOwner);
            Hand(part, TComPtr<ITerrimContourPart>(
                           MakeComObject<TAutoPartObject>(FSession, FOwner, fresh)));
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::shared_ptr<TWorkingObject> FOwner;
    std::shared_ptr<TAutoShape> FShape;
};

// ---- Shapes and objects ---------------------------------------------------

void RemoveShape(TWorkingObject& object, const TAutoShape* shape) {
    // Shapes are matched by pointer identity, not by content, so a second Delete through a stale
    // shape wrapper finds nothing and raises EHostError instead of removing another shape.
    const auto found =
        std::find_if(object.Shapes.begin(), object.Shapes.end(),
                     [&](const std::shared_ptr<TAutoShape>& s) { return s.get() == shape; });
    if (found == object.Shapes.end()) throw EHostError("форма уже удалена");
    object.Shapes.erase(found);
    object.Changed = true;
}

// Wraps one shape of an object; the style is looked up by FShape->StyleKey at each call, not
// copied.
class TAutoShapeObject : public TComObject<ITerrimShape> {
public:
    TAutoShapeObject(std::shared_ptr<THostSession> session, std::shared_ptr<TWorkingObject> owner,
                     std::shared_ptr<TAutoShape> shape)
        : FSession(std::move(session)), FOwner(std::move(owner)), FShape(std::move(shape)) {}

    HRESULT Get_Contour(ITerrimContour** contour) override {
        return FSession->Call("ITerrimShape.Get_Contour",
                              [&] { Hand(contour, MakeAutoContour(FSession, FOwner, FShape)); });
    }
    HRESULT Get_Style(ITerrimStyle** style) override {
        return FSession->Call("ITerrimShape.Get_Style",
                              [&] { Hand(style, MakeAutoStyle(FSession, FShape->StyleKey)); });
    }
    HRESULT Get_StyleID(BSTR* id) override {
        return FSession->Call("ITerrimShape.Get_StyleID",
                              [&] { HandText(id, FormatId(TIdKind::ikStyle, FShape->StyleKey)); });
    }
    // Reads the style's ksfDefineGeometry flag from the store at each call, so a style changed in
    // the store is seen at once.
    HRESULT Get_DefineGeometry(BOOL* defines) override {
        return FSession->Call("ITerrimShape.Get_DefineGeometry", [&] {
            Out(defines) =
                (FSession->Store().Style(FShape->StyleKey).Flags & ksfDefineGeometry) ? -1 : 0;
        });
    }
    // Removes this wrapper's shape from its owner; contour and part wrappers made from it keep the
    // shape alive, but it is no longer in the object.
    HRESULT Delete() override {
        return FSession->Call("ITerrimShape.Delete", [&] { RemoveShape(*FOwner, FShape.get()); });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::shared_ptr<TWorkingObject> FOwner;
    std::shared_ptr<TAutoShape> FShape;
};

// Holds no list of its own: count and items are read from the owner's Shapes at each call, so a
// Delete shifts the indices of later shapes at once.
class TAutoShapesObject : public TComObject<ITerrimShapes> {
public:
    TAutoShapesObject(std::shared_ptr<THostSession> session, std::shared_ptr<TWorkingObject> owner)
        : FSession(std::move(session)), FOwner(std::move(owner)) {}

    HRESULT Get_Count(std::int32_t* count) override {
        return FSession->Call("ITerrimShapes.Get_Count", [&] {
            Out(count) = static_cast<std::int32_t>(FOwner->Shapes.size());
        });
    }
    HRESULT Get_Item(std::int32_t index, ITerrimShape** shape) override {
        return FSession->Call("ITerrimShapes.Get_Item", [&] {
            Hand(shape, TComPtr<ITerrimShape>(MakeComObject<TAutoShapeObject>(
                            FSession, FOwner,
                            FOwner->Shapes[CheckedIndex(index, FOwner->Shapes.size())])));
        });
    }
    // The index picks the shape and RemoveShape then removes it by identity; deleting index 0 of
    // three shapes moves the old items 1 and 2 to 0 and 1.
    HRESULT Delete(std::int32_t index) override {
        return FSession->Call("ITerrimShapes.Delete", [&] {
            RemoveShape(*FOwner, FOwner->Shapes[CheckedIndex(index, FOwner->Shapes.size())].get());
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::shared_ptr<TWorkingObject> FOwner;
};

// One object's working copy, fetched from Working by GetObject; ids, shapes and bounds read that
// copy, so uncommitted edits show here, while semantic data goes to the store by the object's key.
class TAutoMapObject : public TComObject<ITerrimMapObject> {
public:
    TAutoMapObject(std::shared_ptr<THostSession> session, std::shared_ptr<TWorkingObject> object)
        : FSession(std::move(session)), FObject(std::move(object)) {}

    HRESULT Get_ID(BSTR* id) override {
        return FSession->Call("ITerrimMapObject.Get_ID",
                              [&] { HandText(id, FormatId(TIdKind::ikObject, FObject->Object)); });
    }
    HRESULT Get_LayerID(BSTR* id) override {
        return FSession->Call("ITerrimMapObject.Get_LayerID",
                              [&] { HandText(id, FormatId(TIdKind::ikLayer, FObject->Layer)); });
    }
    HRESULT Get_Shapes(ITerrimShapes** shapes) override {
        return FSession->Call("ITerrimMapObject.Get_Shapes", [&] {
            Hand(shapes,
                 TComPtr<ITerrimShapes>(MakeComObject<TAutoShapesObject>(FSession, FObject)));
        });
    }
    HRESULT Get_SemData(ITerrimSemData** data) override {
        return FSession->Call("ITerrimMapObject.Get_SemData",
                              [&] { Hand(data, MakeAutoSemData(FSession, FObject->Object)); });
    }
    // The four bounds share Bound, passing a pointer to the wanted TBounds member.
    HRESULT Get_X1(double* value) override { return Bound(value, &TBounds::X1, "Get_X1"); }
    HRESULT Get_Y1(double* value) override { return Bound(value, &TBounds::Y1, "Get_Y1"); }
    HRESULT Get_X2(double* value) override { return Bound(value, &TBounds::X2, "Get_X2"); }
    HRESULT Get_Y2(double* value) override { return Bound(value, &TBounds::Y2, "Get_Y2"); }
    HRESULT FormatText(const char* text, BSTR* result) override {
        return FSession->Call("ITerrimMapObject.FormatText", [&] {
            HandText(result, FormatObjectText(*FSession, FObject->Object, Arg(text, "текста")));
        });
    }

private:
    // Bounds are measured on the working copy's shapes converted by ToStoredShapes; an object with
    // no measurable shapes reports 0 for every side.
    HRESULT Bound(double* value, double TBounds::*side, const char* member) {
        return FSession->Call(member, [&] {
            const std::optional<TBounds> box = ShapesBounds(ToStoredShapes(*FObject));
            Out(value) = box ? (*box).*side : 0;
        });
    }

    std::shared_ptr<THostSession> FSession;
    std::shared_ptr<TWorkingObject> FObject;
};

// ---- Queries --------------------------------------------------------------

class TAutoQuery : public TComObject<ITerrimMapObjectsQuery> {
public:
    // A cursor over a key list fixed when the query was built: objects added or deleted later do
    // not change it.
    TAutoQuery(std::shared_ptr<THostSession> session, std::vector<TKey> objects)
        : FSession(std::move(session)), FObjects(std::move(objects)) {}

    // EOF holds once FNext reaches the end, so an empty query is at EOF from the start.
    HRESULT Get_EOF(BOOL* eof) override {
        return FSession->Call("ITerrimMapObjectsQuery.Get_EOF",
                              [&] { Out(eof) = FNext >= FObjects.size() ? -1 : 0; });
    }
    // MoveNext at the end does nothing, which keeps FNext no greater than the count that Get_EOF
    // and Get_ObjectID compare against.
    HRESULT MoveNext() override {
        if (FNext < FObjects.size()) ++FNext;
        return S_OK;
    }
    HRESULT Reset() override {
        FNext = 0;
        return S_OK;
    }
    // Reading at EOF raises EHostError instead of giving an id.
    HRESULT Get_ObjectID(BSTR* id) override {
        return FSession->Call("ITerrimMapObjectsQuery.Get_ObjectID", [&] {
            if (FNext >= FObjects.size()) throw EHostError("запрос исчерпан");
            HandText(id, FormatId(TIdKind::ikObject, FObjects[FNext]));
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::vector<TKey> FObjects;
    std::size_t FNext = 0;
};

// The VARIANT must hold non-null text; its layer ids are split on ";" or "," and empty pieces are
// skipped, so "a;;b," gives the keys of a and b only.
std::vector<TKey> LayerKeysOf(const VARIANT& layers) {
    if (layers.vt != vkText || !layers.bstrVal) throw EHostError("слой запроса не задан текстом");
    std::vector<TKey> keys;
    std::string text = layers.bstrVal;
    std::size_t start = 0;
    // Several layers may come separated by ";" or ",".
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(";,", start);
        const std::string id =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!id.empty()) keys.push_back(KeyOfText(TIdKind::ikLayer, id.c_str()));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return keys;
}

} // namespace

TComPtr<ITerrimContour> MakeAutoContour(const std::shared_ptr<THostSession>& session,
                                        std::shared_ptr<TWorkingObject> owner,
                                        std::shared_ptr<TAutoShape> shape) {
    return TComPtr<ITerrimContour>(
        MakeComObject<TAutoContourObject>(session, std::move(owner), std::move(shape)));
}

// dynamic_cast tells this host's contours from others; the returned pointer stays usable while the
// contour wrapper holds its shape.
const TAutoShape* AutoContourShape(ITerrimContour* contour) {
    const auto* ours = dynamic_cast<TAutoContourObject*>(contour);
    return ours ? &ours->Shape() : nullptr;
}

// The object comes from Working.Get, so the wrapper sees edits that have not been committed yet.
HRESULT TAutoMapObjects::GetObject(const char* id, ITerrimMapObject** object) {
    return FSession->Call("ITerrimMapObjects.GetObject", [&] {
        std::shared_ptr<TWorkingObject> working =
            FSession->Working.Get(FSession->Store(), KeyOfText(TIdKind::ikObject, id));
        Hand(object, TComPtr<ITerrimMapObject>(
                         MakeComObject<TAutoMapObject>(FSession, std::move(working))));
    });
}

// The deletion is made in the working copy first, then the object is taken out of the session's
// selection so nothing selected refers to it.
HRESULT TAutoMapObjects::DeleteObject(const char* id) {
    return FSession->Call("ITerrimMapObjects.DeleteObject", [&] {
        const TKey object = KeyOfText(TIdKind::ikObject, id);
        FSession->Working.Delete(FSession->Store(), object);
        FSession->Unselect(object);
    });
}

// Commit runs before Repaint, so the repaint draws the committed state.
HRESULT TAutoMapObjects::UpdateChanges() {
    return FSession->Call("ITerrimMapObjects.UpdateChanges",
                          [&] {
                              FSession->Working.Commit(FSession->Store());
                              FSession->Repaint(true);
                          });
}

HRESULT TAutoMapObjects::CancelChanges() {
    return FSession->Call("ITerrimMapObjects.CancelChanges", [&] { FSession->Working.Cancel(); });
}

// Objects whose deletion is pending in the working copy are left out, so a query after
// DeleteObject but before UpdateChanges no longer yields them.
HRESULT TAutoMapObjects::QueryByLayers(const VARIANT& layers, ITerrimMapObjectsQuery** query) {
    return FSession->Call("ITerrimMapObjects.QueryByLayers", [&] {
        std::vector<TKey> objects;
        for (const TKey layer : LayerKeysOf(layers))
            for (const TKey object : FSession->Store().LayerObjects(layer))
                if (!FSession->Working.DeletionPending(object)) objects.push_back(object);
        Hand(query, TComPtr<ITerrimMapObjectsQuery>(
                        MakeComObject<TAutoQuery>(FSession, std::move(objects))));
    });
}

// The chosen object's bounds, taken from its working copy, drive a store search in the given
// layer, and a relation equal to kQueryEnclosed asks FindObjects for enclosed objects. The object
// itself and objects that Working.Exists rejects are dropped. An object with no bounds gives an
// empty query.
HRESULT TAutoMapObjects::QueryByObject(const char* layerID, const char* objectID,
                                       std::int32_t relation, std::int32_t,
                                       ITerrimMapObjectsQuery** query) {
    return FSession->Call("ITerrimMapObjects.QueryByObject", [&] {
        const TKey object = KeyOfText(TIdKind::ikObject, objectID);
        const std::optional<TBounds> box =
            ShapesBounds(ToStoredShapes(*FSession->Working.Get(FSession->Store(), object)));
        std::vector<TKey> found;
        if (box)
            for (const TKey other : FSession->Store().FindObjects(
                     KeyOfText(TIdKind::ikLayer, layerID), *box, relation == kQueryEnclosed))
                if (other != object && FSession->Working.Exists(FSession->Store(), other))
                    found.push_back(other);
        Hand(query, TComPtr<ITerrimMapObjectsQuery>(
                        MakeComObject<TAutoQuery>(FSession, std::move(found))));
    });
}

// Existence is judged by Working.Exists against the store, not by the store alone.
HRESULT TAutoMapObjects::IsObjectExists(const char* id, BOOL* exists) {
    return FSession->Call("ITerrimMapObjects.IsObjectExists", [&] {
        Out(exists) =
            FSession->Working.Exists(FSession->Store(), KeyOfText(TIdKind::ikObject, id)) ? -1 : 0;
    });
}

// The layer is read from the object's working copy.
HRESULT TAutoMapObjects::LayerIDFromObjectID(const char* id, BSTR* layerID) {
    return FSession->Call("ITerrimMapObjects.LayerIDFromObjectID", [&] {
        const TKey object = KeyOfText(TIdKind::ikObject, id);
        HandText(layerID, FormatId(TIdKind::ikLayer,
                                   FSession->Working.Get(FSession->Store(), object)->Layer));
    });
}
