/*
 * Turns styles and layers of the add-on's GIS database into captions and a style's first layer id,
 * and expands a map/layer name format. Every host lookup sits in a try block, so any
 * std::exception from the database gives the caller's default or kNoID instead of reaching the
 * window code.
 */
#include "AddonLib/AddOnUtils.h"

#include "AddonLib/M2AddonImp.h"

TM2ID LayerIDFromStyleID(const TM2CustomAddon& addon, const TM2ID& styleID) {
    try {
        const TM2IDsList layers = addon.GISDatabase().GetStyle(styleID).GetLayerList();
        // Only the first entry counts: a style listed on several layers still yields one id, and
        // an empty list gives kNoID.
        return layers.Count() > 0 ? layers.Items(0) : kNoID;
    } catch (const std::exception&) {
        return kNoID;
    }
}

std::string GetStyleCaption(const TM2CustomAddon& addon, const TM2ID& styleID,
                            const std::string& deflt) {
    if (IsNoID(styleID)) return deflt;
    try {
        return addon.GISDatabase().GetStyle(styleID).GetAttrs().Name.Get();
    } catch (const std::exception&) {
        return deflt;
    }
}

std::string GetLayerCaption(const TM2CustomAddon& addon, const TM2ID& layerID,
                            const std::string& deflt) {
    if (IsNoID(layerID)) return deflt;
    try {
        const TM2LayerAttrs layer = addon.GISDatabase().GetLayerAttrs(layerID);
        // Two host calls: the layer's attributes supply its MapID, whose map name becomes the
        // bracketed prefix, so map "Roads" and layer "Bridges" give "[Roads] Bridges".
        const TM2MapAttrs map = addon.GISDatabase().GetMapAttrs(layer.MapID);
        return "[" + map.Name.Get() + "] " + layer.Name.Get();
    } catch (const std::exception&) {
        return deflt;
    }
}

std::string ExpandMapLayerFormat(const std::string& format, const std::string& map,
                                 const std::string& layer) {
    std::string name;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' that is the last character is copied as it stands, so "a%" stays "a%"; the same
        // check keeps format[++i] inside the string.
        if (format[i] != '%' || i + 1 == format.size()) {
            name += format[i];
            continue;
        }
        const char next = format[++i];
        if (next == 'm' || next == 'M')
            name += map;
        else if (next == 'l' || next == 'L')
            name += layer;
        else
            name += next;
    }
    return name;
}
