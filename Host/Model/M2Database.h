/*
 * Declares two host-side implementations, one of the database interface and one of the project
 * interface, each built on a THostPart made from a shared THostSession. Every method reports
 * through an HRESULT and returns its results through out-parameters: attribute structs and ids are
 * filled in place, lists and styles come back as interface pointers, and names and add-on data are
 * written into IStream objects the caller supplies.
 */
#pragma once
// The database and project parts of the host object (IM2GISDatabase,
// IM2MapProject) over the store.

#include "Host/Model/HostSession.h"

// THostPart is inherited protected, so its session helpers serve the overrides without being
// reachable through the IM2GISDatabase pointer that add-ons hold.
class TGisDatabaseImpl : public IM2GISDatabase, protected THostPart {
public:
    explicit TGisDatabaseImpl(std::shared_ptr<THostSession> session) : THostPart(session) {}

    HRESULT i_GetAreaList(IM2IDsList** areas) override;
    HRESULT i_GetAreaAttrs(const TM2ID& areaID, TM2AreaAttrs* attrs) override;
    // Listing walks the hierarchy one level at a time: areas hold maps, maps hold layers, and
    // styles and tables are looked up by a layer's id.
    HRESULT i_GetMapList(const TM2ID& areaID, IM2IDsList** maps) override;
    HRESULT i_GetMapAttrs(const TM2ID& mapID, TM2MapAttrs* attrs) override;
    HRESULT i_GetLayerList(const TM2ID& mapID, IM2IDsList** layers) override;
    HRESULT i_GetLayerAttrs(const TM2ID& layerID, TM2LayerAttrs* attrs) override;
    HRESULT i_GetStyleList(const TM2ID& layerID, IM2IDsList** styles) override;
    HRESULT i_GetStyle(const TM2ID& styleID, IM2Style** style) override;
    HRESULT i_GetTableList(const TM2ID& layerID, IM2IDsList** tables) override;
    HRESULT i_GetTableAttrs(const TM2ID& tableID, TM2TableAttrs* attrs) override;
    HRESULT i_GetUniqueID(TM2ID* id) override;
    HRESULT i_GetDatabaseName(IStream* name) override;
    HRESULT i_GetDatabaseID(TM2ID* id) override;
    HRESULT i_GetCurrentUser(TM2UserAttrs* user) override;
    HRESULT i_AddMap(const TM2MapAttrs& attrs, TM2ID* mapID) override;
    HRESULT i_AddLayer(const TM2LayerAttrs& attrs, TM2ID* layerID) override;
    HRESULT i_AddStyle(const TM2ID& layerID, const TM2StyleAttrs& attrs, TM2ID* styleID) override;
    HRESULT i_AddTable(const TM2ID& layerID, const TM2CreateTableAttrs& attrs,
                       TM2ID* tableID) override;
    // Add-on data is keyed by a plain name and moves through a caller-supplied stream in both
    // directions.
    HRESULT i_GetAddonData(const char* name, IStream* data) override;
    HRESULT i_SetAddonData(const char* name, IStream* data) override;
};

class TMapProjectImpl : public IM2MapProject, protected THostPart {
public:
    explicit TMapProjectImpl(std::shared_ptr<THostSession> session) : THostPart(session) {}

    HRESULT i_GetAttrs(TM2ProjectAttrs* attrs) override;
    HRESULT i_GetMapList(IM2IDsList** maps) override;
    // Unlike the database's i_AddMap, this takes the id of an existing map rather than new map
    // attributes.
    HRESULT i_AddMap(const TM2ID& mapID) override;
    HRESULT i_GetLayerList(IM2IDsList** layers) override;
    HRESULT i_GetActiveMap(TM2ID* mapID) override;
    HRESULT i_GetActiveLayer(TM2ID* layerID) override;
};
