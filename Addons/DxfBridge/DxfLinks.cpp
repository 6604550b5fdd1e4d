/*
 * Creates and reaches the import links of the scanned model. ResetDxfLinks must run before the
 * others, which fetch each link by its type and raise a message naming the item when the link is
 * missing or of another kind.
 */
#include "Addons/DxfBridge/DxfLinks.h"

namespace {

template <class T>
T& LinkOf(const std::unique_ptr<TDxfLink>& link, const std::string& message) {
    // A link of the wrong class counts as missing, as does an absent one.
    T* typed = dynamic_cast<T*>(link.get());
    if (!typed) throw Exception(message);
    return *typed;
}

} // namespace

void ResetDxfLinks(TDxfFile& file) {
    TDxfLayerRefList& layers = file.LayerRefs();
    for (int i = 0; i < layers.Count(); ++i) {
        TDxfLayerRef& layer = layers.Item(i);
        // Fresh links take the defaults: new map, new layer, new style, and a new table with a new
        // field.
        layer.Link = std::make_unique<TLayerLink>();
        ForEachLayerStyle(
            layer, [](TDxfLayerStyle& style) { style.Link = std::make_unique<TStyleLink>(); });
        for (int k = 0; k < layer.AttrDefCount(); ++k)
            layer.AttrDef(k).Link = std::make_unique<TAttrLink>();
    }
}

TLayerLink& LayerLinkOf(const TDxfLayerRef& layer) {
    return LinkOf<TLayerLink>(layer.Link,
                              "Не задана связь со слоем Террим для слоя DXF " + layer.Name());
}

TStyleLink& StyleLinkOf(const TDxfLayerStyle& style) {
    return LinkOf<TStyleLink>(style.Link,
                              "Не задана связь со стилем Террим для стиля DXF " + style.Name);
}

TAttrLink& AttrLinkOf(const TDxfAttrDef& def) {
    return LinkOf<TAttrLink>(def.Link,
                             "Не задана связь с атрибутом Террим для атрибута DXF " + def.Name);
}

void SetLayerTarget(TDxfLayerRef& layer, const std::string& layerID) {
    LayerLinkOf(layer).LayerID = layerID;
    // A layer left out (empty id) leaves out all its styles and attributes; any other target, new
    // or existing, resets them to "*".
    const std::string target = layerID.empty() ? std::string() : std::string(kDxfNewID);
    ForEachLayerStyle(layer, [&](TDxfLayerStyle& style) { StyleLinkOf(style).SetTarget(target); });
    for (int k = 0; k < layer.AttrDefCount(); ++k)
        AttrLinkOf(layer.AttrDef(k)).SetTarget(target);
}

void MarkAllDxfLinks(TDxfFile& file, bool mark) {
    // Field names are left untouched here, unlike SetTarget, which also resets them.
    const std::string id = mark ? kDxfNewID : "";
    TDxfLayerRefList& layers = file.LayerRefs();
    for (int i = 0; i < layers.Count(); ++i) {
        TDxfLayerRef& layer = layers.Item(i);
        TLayerLink& link = LayerLinkOf(layer);
        link.MapID = link.LayerID = id;
        ForEachLayerStyle(layer, [&](TDxfLayerStyle& style) { StyleLinkOf(style).StyleID = id; });
        for (int k = 0; k < layer.AttrDefCount(); ++k)
            AttrLinkOf(layer.AttrDef(k)).TableID = id;
    }
}
