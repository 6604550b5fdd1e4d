#pragma once
// Captions and relations of the host's layers and styles, for the labels of
// the add-ons' windows. None of them fails: a host failure, an empty id or a
// style without layers gives the default or the empty id.

#include "Sdk/M2Records.h"

#include <string>

class TM2CustomAddon;

// The first layer of the style's layer list; empty when there is none.
TM2ID LayerIDFromStyleID(const TM2CustomAddon& addon, const TM2ID& styleID);
// The style's name.
std::string GetStyleCaption(const TM2CustomAddon& addon, const TM2ID& styleID,
                            const std::string& deflt);
// "[map name] layer name".
std::string GetLayerCaption(const TM2CustomAddon& addon, const TM2ID& layerID,
                            const std::string& deflt);

// A name made of a map's and a layer's names by a format, as the exports name
// their layers and files: "%m" or "%M" the map, "%l" or "%L" the layer, "%"
// before any other character drops the "%", a final "%" stays.
std::string ExpandMapLayerFormat(const std::string& format, const std::string& map,
                                 const std::string& layer);
