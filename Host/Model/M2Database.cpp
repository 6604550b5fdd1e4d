/*
 * Implements the database and map-project parts of the host object over the session's store. Each
 * method runs inside Session().Call and turns text ids into store keys with KeyOf. It then reads
 * or changes the store and converts the result back: lists become TIdsList objects handed over
 * with a reference, and attribute structs are reset and then filled. Errors from KeyOf, Out, Arg
 * or the store become the error info and a failing HRESULT.
 */
#include "Host/Model/M2Database.h"

#include "Host/Model/M2Lists.h"
#include "Host/Model/M2Style.h"

#include <cstdlib>

// ---- IM2GISDatabase ---------------------------------------------------------

HRESULT TGisDatabaseImpl::i_GetAreaList(IM2IDsList** areas) {
    return Session().Call("IM2GISDatabase.GetAreaList", [&] {
        // Hand detaches the new list, so the caller owns the one reference.
        Hand(areas, TIdsList::Of(SharedSession(), TIdKind::ikArea, Store().Areas()));
    });
}

HRESULT TGisDatabaseImpl::i_GetAreaAttrs(const TM2ID& areaID, TM2AreaAttrs* attrs) {
    return Session().Call("IM2GISDatabase.GetAreaAttrs", [&] {
        // The lookup runs before Out. An unknown area therefore leaves the caller's struct
        // untouched, and a null pointer is found only after the area is found.
        const TAreaRecord r = Store().Area(KeyOf(TIdKind::ikArea, areaID));
        // Assigning an empty struct first zeroes any field that is not filled below.
        TM2AreaAttrs& a = Out(attrs) = TM2AreaAttrs{};
        a.Name.Set(r.Name);
        a.Bounds = ToRect(r.Bounds);
        a.NorthAngle = r.NorthAngle;
    });
}

HRESULT TGisDatabaseImpl::i_GetMapList(const TM2ID& areaID, IM2IDsList** maps) {
    return Session().Call("IM2GISDatabase.GetMapList", [&] {
        Hand(maps, TIdsList::Of(SharedSession(), TIdKind::ikMap,
                                Store().Maps(KeyOf(TIdKind::ikArea, areaID))));
    });
}

HRESULT TGisDatabaseImpl::i_GetMapAttrs(const TM2ID& mapID, TM2MapAttrs* attrs) {
    return Session().Call("IM2GISDatabase.GetMapAttrs", [&] {
        const TMapRecord r = Store().Map(KeyOf(TIdKind::ikMap, mapID));
        TM2MapAttrs& a = Out(attrs) = TM2MapAttrs{};
        a.AreaID = IdOf(TIdKind::ikArea, r.AreaKey);
        a.Name.Set(r.Name);
        // The stored number is cast to the enum as it is.
        a.MapType = static_cast<TM2MapType>(r.MapType);
        a.VisibleMin = r.VisibleMin;
        a.VisibleMax = r.VisibleMax;
    });
}

HRESULT TGisDatabaseImpl::i_GetLayerList(const TM2ID& mapID, IM2IDsList** layers) {
    return Session().Call("IM2GISDatabase.GetLayerList", [&] {
        Hand(layers, TIdsList::Of(SharedSession(), TIdKind::ikLayer,
                                  Store().Layers(KeyOf(TIdKind::ikMap, mapID))));
    });
}

HRESULT TGisDatabaseImpl::i_GetLayerAttrs(const TM2ID& layerID, TM2LayerAttrs* attrs) {
    return Session().Call("IM2GISDatabase.GetLayerAttrs", [&] {
        const TLayerRecord r = Store().Layer(KeyOf(TIdKind::ikLayer, layerID));
        TM2LayerAttrs& a = Out(attrs) = TM2LayerAttrs{};
        a.MapID = IdOf(TIdKind::ikMap, r.MapKey);
        a.Name.Set(r.Name);
        a.VisibleMin = r.VisibleMin;
        a.VisibleMax = r.VisibleMax;
    });
}

HRESULT TGisDatabaseImpl::i_GetStyleList(const TM2ID& layerID, IM2IDsList** styles) {
    return Session().Call("IM2GISDatabase.GetStyleList", [&] {
        Hand(styles, TIdsList::Of(SharedSession(), TIdKind::ikStyle,
                                  Store().Styles(KeyOf(TIdKind::ikLayer, layerID))));
    });
}

HRESULT TGisDatabaseImpl::i_GetStyle(const TM2ID& styleID, IM2Style** style) {
    return Session().Call("IM2GISDatabase.GetStyle", [&] {
        const TKey key = KeyOf(TIdKind::ikStyle, styleID);
        // TStyleObject receives only the key, so the style's existence is checked here before the
        // object is handed out.
        if (!Store().StyleExists(key)) throw EHostError("нет стиля \"" + IdText(styleID) + "\"");
        Hand(style, TComPtr<IM2Style>(MakeComObject<TStyleObject>(SharedSession(), key)));
    });
}

HRESULT TGisDatabaseImpl::i_GetTableList(const TM2ID& layerID, IM2IDsList** tables) {
    return Session().Call("IM2GISDatabase.GetTableList", [&] {
        Hand(tables, TIdsList::Of(SharedSession(), TIdKind::ikTable,
                                  Store().Tables(KeyOf(TIdKind::ikLayer, layerID))));
    });
}

HRESULT TGisDatabaseImpl::i_GetTableAttrs(const TM2ID& tableID, TM2TableAttrs* attrs) {
    return Session().Call("IM2GISDatabase.GetTableAttrs", [&] {
        const TSemTableRecord r = Store().Table(KeyOf(TIdKind::ikTable, tableID));
        TM2TableAttrs& a = Out(attrs) = TM2TableAttrs{};
        // True is given as -1 and false as 0. On input, i_AddTable treats any nonzero value as
        // true.
        a.OneToOne = r.OneToOne ? -1 : 0;
        a.UserTableName.Set(r.UserName);
        a.TableName.Set(r.TableName);
    });
}

HRESULT TGisDatabaseImpl::i_GetUniqueID(TM2ID* id) {
    return Session().Call("IM2GISDatabase.GetUniqueID",
                          [&] { Out(id) = M2ID(Store().NewUniqueId()); });
}

HRESULT TGisDatabaseImpl::i_GetDatabaseName(IStream* name) {
    return Session().Call("IM2GISDatabase.GetDatabaseName", [&] {
        // An add-on shows the name; it never connects by it.
        const std::string path = ShownLocation(Store().Path().string());
        WriteAll(Out(name), path.data(), path.size());
    });
}

HRESULT TGisDatabaseImpl::i_GetDatabaseID(TM2ID* id) {
    return Session().Call("IM2GISDatabase.GetDatabaseID", [&]() -> HRESULT {
        // The output is set to kNoID before the throw, so E_NOTIMPL comes with a defined id. The
        // message names the store's first id space.
        Out(id) = kNoID;
        throw ENotImplemented("у базы нет короткого идентификатора; её пространство "
                              "идентификаторов: " +
                              Store().IdSpaces().front());
    });
}

HRESULT TGisDatabaseImpl::i_GetCurrentUser(TM2UserAttrs* user) {
    return Session().Call("IM2GISDatabase.GetCurrentUser", [&] {
        // Taken from the USER environment variable; when it is unset, the name is empty.
        const char* name = std::getenv("USER");
        TM2UserAttrs& out = Out(user) = TM2UserAttrs{};
        out.Name.Set(name ? name : "");
    });
}

HRESULT TGisDatabaseImpl::i_AddMap(const TM2MapAttrs& attrs, TM2ID* mapID) {
    return Session().Call("IM2GISDatabase.AddMap", [&] {
        // Out runs before the store call, so a null out-pointer fails before anything is added,
        // and a failed add leaves kNoID.
        Out(mapID) = kNoID;
        // The record is filled in order: area key, name, map type, and the two visibility limits.
        const TKey map = Store().AddMap({KeyOf(TIdKind::ikArea, attrs.AreaID), attrs.Name.Get(),
                                         attrs.MapType, attrs.VisibleMin, attrs.VisibleMax});
        *mapID = IdOf(TIdKind::ikMap, map);
    });
}

HRESULT TGisDatabaseImpl::i_AddLayer(const TM2LayerAttrs& attrs, TM2ID* layerID) {
    return Session().Call("IM2GISDatabase.AddLayer", [&] {
        Out(layerID) = kNoID;
        const TKey layer = Store().AddLayer({KeyOf(TIdKind::ikMap, attrs.MapID), attrs.Name.Get(),
                                             attrs.VisibleMin, attrs.VisibleMax});
        *layerID = IdOf(TIdKind::ikLayer, layer);
    });
}

HRESULT TGisDatabaseImpl::i_AddStyle(const TM2ID& layerID, const TM2StyleAttrs& attrs,
                                     TM2ID* styleID) {
    return Session().Call("IM2GISDatabase.AddStyle", [&] {
        Out(styleID) = kNoID;
        // ToRecord converts the add-on's style attributes into the store's record.
        const TKey style = Store().AddStyle(KeyOf(TIdKind::ikLayer, layerID), ToRecord(attrs));
        *styleID = IdOf(TIdKind::ikStyle, style);
    });
}

HRESULT TGisDatabaseImpl::i_AddTable(const TM2ID& layerID, const TM2CreateTableAttrs& attrs,
                                     TM2ID* tableID) {
    return Session().Call("IM2GISDatabase.AddTable", [&] {
        Out(tableID) = kNoID;
        const TKey table =
            Store().AddTable(KeyOf(TIdKind::ikLayer, layerID), attrs.UserTableName.Get(),
                             attrs.OneToOne != 0, Arg(attrs.TableDef, "описания таблицы"));
        *tableID = IdOf(TIdKind::ikTable, table);
    });
}

HRESULT TGisDatabaseImpl::i_GetAddonData(const char* name, IStream* data) {
    return Session().Call("IM2GISDatabase.GetAddonData", [&]() -> HRESULT {
        IStream& stream = Out(data);
        const std::optional<std::vector<std::uint8_t>> bytes =
            Store().AddonData(Arg(name, "имени данных"));
        // Missing data is S_FALSE with nothing written, not an error.
        if (!bytes) return S_FALSE;
        WriteAll(stream, bytes->data(), bytes->size());
        return S_OK;
    });
}

HRESULT TGisDatabaseImpl::i_SetAddonData(const char* name, IStream* data) {
    return Session().Call("IM2GISDatabase.SetAddonData", [&] {
        IStream& stream = Out(data);
        // Rewinds first, so a stream the add-on has just written, and is therefore positioned at
        // its end, is still read whole.
        if (FAILED(stream.Seek(0, STREAM_SEEK_SET, nullptr)))
            throw EHostError("поток данных не перематывается");
        Store().SetAddonData(Arg(name, "имени данных"), ReadRest(stream));
    });
}

// ---- IM2MapProject ----------------------------------------------------------

HRESULT TMapProjectImpl::i_GetAttrs(TM2ProjectAttrs* attrs) {
    return Session().Call("IM2MapProject.GetAttrs", [&] {
        const TProjectRecord r = Store().Project();
        TM2ProjectAttrs& a = Out(attrs) = TM2ProjectAttrs{};
        a.Name.Set(r.Name);
        // The project's area is handed back as an area id.
        a.AreaID = IdOf(TIdKind::ikArea, r.AreaKey);
    });
}

HRESULT TMapProjectImpl::i_GetMapList(IM2IDsList** maps) {
    return Session().Call("IM2MapProject.GetMapList", [&] {
        Hand(maps, TIdsList::Of(SharedSession(), TIdKind::ikMap, Store().ProjectMaps()));
    });
}

HRESULT TMapProjectImpl::i_AddMap(const TM2ID& mapID) {
    return Session().Call("IM2MapProject.AddMap",
                          [&] { Store().AddProjectMap(KeyOf(TIdKind::ikMap, mapID)); });
}

HRESULT TMapProjectImpl::i_GetLayerList(IM2IDsList** layers) {
    return Session().Call("IM2MapProject.GetLayerList", [&] {
        // Layers are gathered map by map in the project's map order. A map with no layers adds
        // nothing.
        std::vector<TKey> keys;
        for (const TKey map : Store().ProjectMaps())
            for (const TKey layer : Store().Layers(map))
                keys.push_back(layer);
        Hand(layers, TIdsList::Of(SharedSession(), TIdKind::ikLayer, keys));
    });
}

HRESULT TMapProjectImpl::i_GetActiveMap(TM2ID* mapID) {
    return Session().Call("IM2MapProject.GetActiveMap", [&] {
        const TKey map = Store().Project().ActiveMapKey;
        // A key of 0 means no active map and is handed back as kNoID.
        Out(mapID) = map ? IdOf(TIdKind::ikMap, map) : kNoID;
    });
}

HRESULT TMapProjectImpl::i_GetActiveLayer(TM2ID* layerID) {
    return Session().Call("IM2MapProject.GetActiveLayer", [&] {
        const TKey layer = Store().Project().ActiveLayerKey;
        // As with the map, a layer key of 0 is handed back as kNoID.
        Out(layerID) = layer ? IdOf(TIdKind::ikLayer, layer) : kNoID;
    });
}
