/*
 * Presents the territory store to automation as areas, maps, layers, styles with their painters,
 * and a database object, each a COM wrapper holding the shared session and a store key. Reads
 * mostly go to the store on every call. Two kinds of object edit in memory and write back only on
 * an explicit call: an area buffers its bounds until Update. A style, together with its painter
 * list and painter objects, shares one TStyleState that Apply writes to the store in a single
 * atomic run. MakeAutoStyle builds that state from stored records, and Apply stores painters as
 * raw byte copies of their attribute structs, so the two form a round trip.
 */
#include "Host/Model/TerrimDatabase.h"

#include "Host/Model/TerrimLists.h"
#include "Host/Model/TerrimObjects.h"
#include "Host/Model/TerrimSemantics.h"

#include <cstring>

namespace {

// ---- Territory and maps ---------------------------------------------------

class TAutoArea : public TComObject<ITerrimArea> {
public:
    // The bounds are copied once, here. Later store changes are not seen by this object, and its
    // setters change only the copy.
    TAutoArea(std::shared_ptr<THostSession> session, TKey area)
        : FSession(std::move(session)), FArea(area), FBounds(FSession->Store().Area(area).Bounds) {}

    HRESULT Get_ID(BSTR* id) override {
        return FSession->Call("ITerrimArea.Get_ID",
                              [&] { HandText(id, FormatId(TIdKind::ikArea, FArea)); });
    }
    HRESULT Get_Name(BSTR* name) override {
        return FSession->Call("ITerrimArea.Get_Name",
                              [&] { HandText(name, FSession->Store().Area(FArea).Name); });
    }
    HRESULT Get_Maps(ITerrimMaps** maps) override {
        return FSession->Call("ITerrimArea.Get_Maps", [&] {
            Hand(maps, ListOfKeys<ITerrimMaps, ITerrimMap>(FSession, FSession->Store().Maps(FArea),
                                                           MakeAutoMap));
        });
    }
    HRESULT Get_X1(double* v) override { return Read(v, FBounds.X1); }
    HRESULT Get_Y1(double* v) override { return Read(v, FBounds.Y1); }
    HRESULT Get_X2(double* v) override { return Read(v, FBounds.X2); }
    HRESULT Get_Y2(double* v) override { return Read(v, FBounds.Y2); }
    // Setters run outside Call and accept any values, including X1 greater than X2. Nothing
    // reaches the store until Update.
    HRESULT Set_X1(double v) override { return FBounds.X1 = v, S_OK; }
    HRESULT Set_Y1(double v) override { return FBounds.Y1 = v, S_OK; }
    HRESULT Set_X2(double v) override { return FBounds.X2 = v, S_OK; }
    HRESULT Set_Y2(double v) override { return FBounds.Y2 = v, S_OK; }
    HRESULT Update() override {
        return FSession->Call("ITerrimArea.Update",
                              [&] { FSession->Store().SetAreaBounds(FArea, FBounds); });
    }

private:
    // Every coordinate getter reports failures under the single name "ITerrimArea.Get".
    HRESULT Read(double* out, double value) {
        return FSession->Call("ITerrimArea.Get", [&] { Out(out) = value; });
    }

    std::shared_ptr<THostSession> FSession;
    TKey FArea;
    TBounds FBounds; // written to the store at Update
};

class TAutoMap : public TComObject<ITerrimMap> {
public:
    TAutoMap(std::shared_ptr<THostSession> session, TKey map)
        : FSession(std::move(session)), FMap(map) {}

    HRESULT Get_ID(BSTR* id) override {
        return FSession->Call("ITerrimMap.Get_ID",
                              [&] { HandText(id, FormatId(TIdKind::ikMap, FMap)); });
    }
    HRESULT Get_Name(BSTR* name) override {
        return FSession->Call("ITerrimMap.Get_Name",
                              [&] { HandText(name, FSession->Store().Map(FMap).Name); });
    }
    HRESULT Get_MapType(std::int32_t* type) override {
        return FSession->Call("ITerrimMap.Get_MapType", [&] {
            // Store map types go through AutomationMapType, so vector and raster maps show their
            // automation codes.
            Out(type) = AutomationMapType(FSession->Store().Map(FMap).MapType);
        });
    }
    HRESULT Get_Layers(ITerrimLayers** layers) override {
        return FSession->Call("ITerrimMap.Get_Layers", [&] {
            Hand(layers, ListOfKeys<ITerrimLayers, ITerrimLayer>(
                             FSession, FSession->Store().Layers(FMap), MakeAutoLayer));
        });
    }
    HRESULT Get_Area(ITerrimArea** area) override {
        return FSession->Call("ITerrimMap.Get_Area", [&] {
            Hand(area, MakeAutoArea(FSession, FSession->Store().Map(FMap).AreaKey));
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
    TKey FMap;
};

// ---- Styles and painters ----------------------------------------------------

// A style as the automation model edits it: everything in memory, stored at
// Apply. Key 0 until a new style's first Apply.
struct TStyleState {
    // Zero means the style has not been stored yet; Apply fills this in on the first run.
    TKey Key = 0;
    // The layer a new style is added to at Apply. Loaded styles take the first layer the store
    // lists for them, or 0 if none.
    TKey Layer = 0;
    TStyleRecord Record;
    // Shared by the style, its painter list and each painter object; edits through any of them are
    // seen by the others and are stored at Apply.
    std::vector<TM2PainterAttrs> Painters;
};

class TAutoPainter : public TComObject<ITerrimPainter> {
public:
    TAutoPainter(std::shared_ptr<THostSession> session, std::shared_ptr<TStyleState> style,
                 std::size_t index)
        : FSession(std::move(session)), FStyle(std::move(style)), FIndex(index) {}
    // `at` raises for an index past the end of the painter list.
    HRESULT GetAttrs(TM2PainterAttrs* attrs) override {
        return FSession->Call("ITerrimPainter.GetAttrs",
                              [&] { Out(attrs) = FStyle->Painters.at(FIndex); });
    }
    HRESULT SetAttrs(const TM2PainterAttrs& attrs) override {
        return FSession->Call("ITerrimPainter.SetAttrs",
                              [&] { FStyle->Painters.at(FIndex) = attrs; });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::shared_ptr<TStyleState> FStyle;
    std::size_t FIndex;
};

class TAutoPainters : public TComObject<ITerrimPainters> {
public:
    TAutoPainters(std::shared_ptr<THostSession> session, std::shared_ptr<TStyleState> style)
        : FSession(std::move(session)), FStyle(std::move(style)) {}
    HRESULT Get_Count(std::int32_t* count) override {
        return FSession->Call("ITerrimPainters.Get_Count", [&] {
            Out(count) = static_cast<std::int32_t>(FStyle->Painters.size());
        });
    }
    HRESULT Get_Item(std::int32_t index, ITerrimPainter** painter) override {
        return FSession->Call("ITerrimPainters.Get_Item", [&] {
            Hand(painter, TComPtr<ITerrimPainter>(MakeComObject<TAutoPainter>(
                              FSession, FStyle, CheckedIndex(index, FStyle->Painters.size()))));
        });
    }
    // The new painter is zero-initialised apart from its type. Its index is the list's new last
    // position, so the first Add on an empty list gives index 0.
    HRESULT Add(TM2PainterType type, ITerrimPainter** painter) override {
        return FSession->Call("ITerrimPainters.Add", [&] {
            TM2PainterAttrs attrs{};
            attrs.PainterType = type;
            FStyle->Painters.push_back(attrs);
            Hand(painter, TComPtr<ITerrimPainter>(MakeComObject<TAutoPainter>(
                              FSession, FStyle, FStyle->Painters.size() - 1)));
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::shared_ptr<TStyleState> FStyle;
};

// Copies the struct's object representation byte for byte. MakeAutoStyle reads blobs back only
// when they have exactly this size.
std::vector<std::uint8_t> PainterBytes(const TM2PainterAttrs& attrs) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&attrs);
    return {bytes, bytes + sizeof attrs};
}

class TAutoStyle : public TComObject<ITerrimStyle> {
public:
    TAutoStyle(std::shared_ptr<THostSession> session, std::shared_ptr<TStyleState> state)
        : FSession(std::move(session)), FState(std::move(state)) {}

    HRESULT Get_ID(BSTR* id) override {
        return FSession->Call("ITerrimStyle.Get_ID", [&] {
            // Returns empty text until the style has been stored and has a key.
            HandText(id, FState->Key ? FormatId(TIdKind::ikStyle, FState->Key) : "");
        });
    }
    HRESULT Get_Name(BSTR* name) override {
        return FSession->Call("ITerrimStyle.Get_Name",
                              [&] { HandText(name, FState->Record.Name); });
    }
    HRESULT Set_Name(const char* name) override {
        return FSession->Call("ITerrimStyle.Set_Name",
                              [&] { FState->Record.Name = Arg(name, "имени"); });
    }
    HRESULT Get_Flags(std::int32_t* flags) override {
        return FSession->Call("ITerrimStyle.Get_Flags", [&] { Out(flags) = FState->Record.Flags; });
    }
    // Unlike the getters, these setters bypass Call. They only change the in-memory record.
    HRESULT Set_Flags(std::int32_t flags) override { return FState->Record.Flags = flags, S_OK; }
    HRESULT Get_MinPoints(std::int32_t* points) override {
        return FSession->Call("ITerrimStyle.Get_MinPoints",
                              [&] { Out(points) = FState->Record.MinPoints; });
    }
    HRESULT Get_MaxPoints(std::int32_t* points) override {
        return FSession->Call("ITerrimStyle.Get_MaxPoints",
                              [&] { Out(points) = FState->Record.MaxPoints; });
    }
    // Any nonzero BOOL, including automation's -1, becomes true.
    HRESULT Set_BeginOrtho(BOOL on) override { return FState->Record.BeginOrtho = on != 0, S_OK; }
    HRESULT Set_EndOrtho(BOOL on) override { return FState->Record.EndOrtho = on != 0, S_OK; }
    HRESULT Get_Layer(ITerrimLayer** layer) override {
        return FSession->Call("ITerrimStyle.Get_Layer",
                              [&] { Hand(layer, MakeAutoLayer(FSession, FState->Layer)); });
    }
    HRESULT Get_Painters(ITerrimPainters** painters) override {
        return FSession->Call("ITerrimStyle.Get_Painters", [&] {
            Hand(painters,
                 TComPtr<ITerrimPainters>(MakeComObject<TAutoPainters>(FSession, FState)));
        });
    }
    HRESULT Apply() override {
        return FSession->Call("ITerrimStyle.Apply", [&] {
            TGisStore& store = FSession->Store();
            // Painters are serialised before the atomic run, so the run itself only does store
            // work.
            std::vector<std::vector<std::uint8_t>> painters;
            for (const TM2PainterAttrs& painter : FState->Painters)
                painters.push_back(PainterBytes(painter));
            store.RunAtomically([&] {
                // Adds the style only on the first Apply. Later Applies reuse the key, so applying
                // twice never creates a duplicate style.
                const TKey key =
                    FState->Key ? FState->Key : store.AddStyle(FState->Layer, FState->Record);
                // Runs even right after AddStyle and writes the record as it now stands.
                store.UpdateStyle(key, FState->Record);
                // Replaces the stored painter list with the current in-memory one.
                store.SetPainters(key, painters);
                FState->Key = key;
            });
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
    std::shared_ptr<TStyleState> FState;
};

class TAutoStyles : public TComObject<ITerrimStyles> {
public:
    TAutoStyles(std::shared_ptr<THostSession> session, TKey layer)
        : FSession(std::move(session)), FLayer(layer) {}
    HRESULT Get_Count(std::int32_t* count) override {
        return FSession->Call("ITerrimStyles.Get_Count", [&] {
            // Counts stored styles only, so a style made by Add is not counted until its Apply.
            Out(count) = static_cast<std::int32_t>(FSession->Store().Styles(FLayer).size());
        });
    }
    HRESULT Get_Item(std::int32_t index, ITerrimStyle** style) override {
        return FSession->Call("ITerrimStyles.Get_Item", [&] {
            // The key list is re-read on every call; an index is valid only against the store's
            // current list.
            const std::vector<TKey> styles = FSession->Store().Styles(FLayer);
            Hand(style, MakeAutoStyle(FSession, styles[CheckedIndex(index, styles.size())]));
        });
    }
    // Nothing is stored here. The returned style has key 0, takes this layer, and becomes real at
    // Apply.
    HRESULT Add(const char* name, ITerrimStyle** style) override {
        return FSession->Call("ITerrimStyles.Add", [&] {
            auto state = std::make_shared<TStyleState>();
            state->Layer = FLayer;
            state->Record.Name = Arg(name, "имени стиля");
            Hand(style,
                 TComPtr<ITerrimStyle>(MakeComObject<TAutoStyle>(FSession, std::move(state))));
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
    TKey FLayer;
};

// ---- Layers -----------------------------------------------------------------------

class TAutoLayer : public TComObject<ITerrimLayer> {
public:
    TAutoLayer(std::shared_ptr<THostSession> session, TKey layer)
        : FSession(std::move(session)), FLayer(layer) {}

    HRESULT Get_ID(BSTR* id) override {
        return FSession->Call("ITerrimLayer.Get_ID",
                              [&] { HandText(id, FormatId(TIdKind::ikLayer, FLayer)); });
    }
    HRESULT Get_Name(BSTR* name) override {
        return FSession->Call("ITerrimLayer.Get_Name",
                              [&] { HandText(name, FSession->Store().Layer(FLayer).Name); });
    }
    HRESULT Get_Map(ITerrimMap** map) override {
        return FSession->Call("ITerrimLayer.Get_Map", [&] {
            Hand(map, MakeAutoMap(FSession, FSession->Store().Layer(FLayer).MapKey));
        });
    }
    HRESULT Get_SemTables(ITerrimSemTables** tables) override {
        return FSession->Call("ITerrimLayer.Get_SemTables", [&] {
            Hand(tables, ListOfKeys<ITerrimSemTables, ITerrimSemTable>(
                             FSession, FSession->Store().Tables(FLayer), MakeAutoSemTable));
        });
    }
    HRESULT Get_Styles(ITerrimStyles** styles) override {
        return FSession->Call("ITerrimLayer.Get_Styles", [&] {
            Hand(styles, TComPtr<ITerrimStyles>(MakeComObject<TAutoStyles>(FSession, FLayer)));
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
    TKey FLayer;
};

// ---- The database -------------------------------------------------------------------

class TAutoDb : public TComObject<ITerrimDb, ITerrimDispatch> {
public:
    explicit TAutoDb(std::shared_ptr<THostSession> session) : FSession(std::move(session)) {}

    HRESULT Get_Areas(ITerrimAreas** areas) override {
        return FSession->Call("ITerrimDb.Get_Areas", [&] {
            Hand(areas, ListOfKeys<ITerrimAreas, ITerrimArea>(FSession, FSession->Store().Areas(),
                                                              MakeAutoArea));
        });
    }
    HRESULT LayerExists(const char* id, BOOL* exists) override {
        return FSession->Call("ITerrimDb.LayerExists", [&] {
            // A null ID is treated as empty text. An ID that does not parse as a layer ID, or a
            // key the store's Layer rejects with an Exception, both report false.
            const std::optional<TKey> key = ParseId(TIdKind::ikLayer, id ? id : "");
            bool found = false;
            if (key) try {
                    FSession->Store().Layer(*key);
                    found = true;
                } catch (const Exception&) {
                }
            // Automation booleans: -1 for true, 0 for false.
            Out(exists) = found ? -1 : 0;
        });
    }
    HRESULT LayerFromID(const char* id, ITerrimLayer** layer) override {
        return FSession->Call("ITerrimDb.LayerFromID", [&] {
            Hand(layer, MakeAutoLayer(FSession, KeyOfText(TIdKind::ikLayer, id)));
        });
    }
    HRESULT Get_MapObjects(ITerrimMapObjects** objects) override {
        return FSession->Call("ITerrimDb.Get_MapObjects", [&] {
            Hand(objects, TComPtr<ITerrimMapObjects>(MakeComObject<TAutoMapObjects>(FSession)));
        });
    }
    HRESULT Get_SemDbTables(ITerrimSemDbTables** tables) override {
        return FSession->Call("ITerrimDb.Get_SemDbTables",
                              [&] { Hand(tables, MakeAutoSemDbTables(FSession)); });
    }
    HRESULT SemTableExists(const char* id, BOOL* exists) override {
        return FSession->Call("ITerrimDb.SemTableExists", [&] {
            const std::optional<TKey> key = ParseId(TIdKind::ikTable, id ? id : "");
            Out(exists) = key && FSession->Store().TableExists(*key) ? -1 : 0;
        });
    }
    HRESULT SemTableFromID(const char* id, ITerrimSemTable** table) override {
        return FSession->Call("ITerrimDb.SemTableFromID", [&] {
            Hand(table, MakeAutoSemTable(FSession, KeyOfText(TIdKind::ikTable, id)));
        });
    }
    // Does nothing and reports success; InvokeByName routes "DropCache" here.
    HRESULT DropCache() override { return S_OK; }
    HRESULT Get_IDSpaces(ITerrimRows** spaces) override {
        return FSession->Call("ITerrimDb.Get_IDSpaces", [&] {
            // One two-column row per ID space: the database title, then the space name.
            std::vector<std::vector<TVariant>> rows;
            for (const std::string& space : FSession->Store().IdSpaces())
                rows.push_back(
                    {TVariant::Text(DatabaseTitle(FSession->Store())), TVariant::Text(space)});
            Hand(spaces, MakeAutoRows(FSession, std::move(rows), 2));
        });
    }
    HRESULT LocalIDToGlobalID(const char* id, BSTR* space, std::int32_t* number) override {
        return FSession->Call("ITerrimDb.LocalIDToGlobalID", [&] {
            const TGlobalId global = FSession->Store().GlobalId(Arg(id, "идентификатора"));
            HandText(space, global.Space);
            // The global number is narrowed to 32 bits for the automation signature.
            Out(number) = static_cast<std::int32_t>(global.Number);
        });
    }
    HRESULT GlobalIDToLocalID(const char* space, std::int32_t number, BSTR* id) override {
        return FSession->Call("ITerrimDb.GlobalIDToLocalID", [&] {
            const std::optional<std::string> local = FSession->Store().LocalId(
                {std::string(Arg(space, "пространства идентификаторов")), number});
            // An unknown global ID is an error, not an empty result.
            if (!local) throw EHostError("в базе нет объекта с таким глобальным идентификатором");
            HandText(id, *local);
        });
    }
    HRESULT StyleExists(const char* id, BOOL* exists) override {
        return FSession->Call("ITerrimDb.StyleExists", [&] {
            const std::optional<TKey> key = ParseId(TIdKind::ikStyle, id ? id : "");
            Out(exists) = key && FSession->Store().StyleExists(*key) ? -1 : 0;
        });
    }
    HRESULT StyleFromID(const char* id, ITerrimStyle** style) override {
        return FSession->Call("ITerrimDb.StyleFromID", [&] {
            Hand(style, MakeAutoStyle(FSession, KeyOfText(TIdKind::ikStyle, id)));
        });
    }
    // "DropCache" is the only name handled by name lookup. Every other name, including null, sets
    // the session's error text and answers DISP_E_UNKNOWNNAME.
    HRESULT InvokeByName(const char* name) override {
        if (name && SameText(name, "DropCache")) return DropCache();
        return FSession->Call("ITerrimDb.InvokeByName", [&]() -> HRESULT {
            FSession->SetError("ITerrimDb.InvokeByName",
                               "нет члена \"" + std::string(name ? name : "") + "\"");
            return DISP_E_UNKNOWNNAME;
        });
    }

private:
    std::shared_ptr<THostSession> FSession;
};

} // namespace

// Only the vector and raster store types are translated; any other value passes through unchanged.
std::int32_t AutomationMapType(int mapType) {
    switch (mapType) {
    case kmtVect:
        return kAutomationVectorMap;
    case kmtRaster:
        return kAutomationRasterMap;
    default:
        return mapType;
    }
}

TComPtr<ITerrimDb> MakeAutoDb(const std::shared_ptr<THostSession>& session) {
    return TComPtr<ITerrimDb>(MakeComObject<TAutoDb>(session));
}

TComPtr<ITerrimArea> MakeAutoArea(const std::shared_ptr<THostSession>& session, TKey area) {
    return TComPtr<ITerrimArea>(MakeComObject<TAutoArea>(session, area));
}

TComPtr<ITerrimMap> MakeAutoMap(const std::shared_ptr<THostSession>& session, TKey map) {
    // Called only for its check, with the result discarded. An unknown map key therefore fails
    // before a wrapper is built.
    session->Store().Map(map);
    return TComPtr<ITerrimMap>(MakeComObject<TAutoMap>(session, map));
}

TComPtr<ITerrimLayer> MakeAutoLayer(const std::shared_ptr<THostSession>& session, TKey layer) {
    // As LayerExists relies on, Layer raises for an unknown key, so LayerFromID and the other
    // callers fail here rather than on a later call.
    session->Store().Layer(layer);
    return TComPtr<ITerrimLayer>(MakeComObject<TAutoLayer>(session, layer));
}

TComPtr<ITerrimStyle> MakeAutoStyle(const std::shared_ptr<THostSession>& session, TKey style) {
    auto state = std::make_shared<TStyleState>();
    state->Key = style;
    // The style record and painters are copied into a new state. Each call gives an independent
    // snapshot, and edits to one snapshot stay unseen by others until Apply.
    state->Record = session->Store().Style(style);
    const std::vector<TKey> layers = session->Store().StyleLayers(style);
    // A style the store lists under no layer gets layer 0.
    state->Layer = layers.empty() ? 0 : layers.front();
    for (int i = 0; i < session->Store().PainterCount(style); ++i) {
        const std::vector<std::uint8_t> bytes = session->Store().Painter(style, i);
        TM2PainterAttrs attrs{};
        // A blob of the wrong size is kept as zeroed attributes rather than skipped. Painter
        // indices therefore still match the stored positions.
        if (bytes.size() == sizeof attrs) std::memcpy(&attrs, bytes.data(), sizeof attrs);
        state->Painters.push_back(attrs);
    }
    return TComPtr<ITerrimStyle>(MakeComObject<TAutoStyle>(session, std::move(state)));
}
