/*
 * Looks up a layer's name in the GIS database when the name cache has no entry for that id.
 */
#include "Addons/Explicator/LayerCache.h"

std::string TLayerCache::LoadEntry(const TM2ID& id) {
    return FDatabase.GetLayerAttrs(id).Name.Get();
}
