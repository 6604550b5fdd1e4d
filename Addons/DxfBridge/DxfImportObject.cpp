/*
 * Fills the reused entity object: Clear empties the used pooled contours without freeing them,
 * AddShape hands out the next one, and AddValue keeps one value per attribute definition.
 */
#include "Addons/DxfBridge/DxfImportObject.h"

void TDxfImportObject::Clear() {
    for (size_t i = 0; i < FPoolUsed; ++i)
        FPool[i]->Clear();
    FPoolUsed = 0;
    Shapes.clear();
    Attrs.clear();
    LayerRef = nullptr;
}

TContour& TDxfImportObject::AddShape(TDxfLayerStyle& style) {
    if (FPoolUsed == FPool.size()) FPool.push_back(std::make_unique<TContour>());
    TContour* contour = FPool[FPoolUsed++].get();
    Shapes.push_back({contour, &style});
    return *contour;
}

void TDxfImportObject::AddValue(const std::string& name, const std::string& value) {
    if (value.empty() || !LayerRef) return;
    const TDxfAttrDef* def = LayerRef->FindAttrDef(name);
    if (!def) return;
    for (TDxfImportAttr& attr : Attrs)
        if (attr.Def == def) {
            attr.Value = value;
            return;
        }
    Attrs.push_back({def, value});
}
