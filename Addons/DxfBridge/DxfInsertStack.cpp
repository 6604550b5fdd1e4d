#include "Addons/DxfBridge/DxfInsertStack.h"

#include "Addons/DxfBridge/ACAD13.h"

#include <algorithm>
#include <numbers>

TDxfInsertStack::TDxfInsertStack() {
    FRoot.Matrix.Identity();
}

const TDxfInsertStackItem& TDxfInsertStack::Top() const {
    return FItems.empty() ? FRoot : FItems.back();
}

bool TDxfInsertStack::Expanding(const std::string& blockKey) const {
    return std::any_of(FItems.begin(), FItems.end(),
                       [&](const TDxfInsertStackItem& item) { return item.BlockKey == blockKey; });
}

void TDxfInsertStack::Push(const TDxfGroupList& insert, const TDxfFile& file,
                           const std::string& blockKey, const TDxfPlacement& placement) {
    const TDxfInsertStackItem& top = Top();
    const bool wasEmpty = FItems.empty();
    TDxfInsertStackItem item;
    item.EntityColor = insert.GetColor(62, 0);
    item.EntityLinetype = insert.GetString(6, "BYBLOCK");
    const TDxfTable* layers = file.FindTable("LAYER");
    // An INSERT on layer 0 inside a block is on the layer of the one placing it.
    const TDxfGroupList* layer = layers && !OnInsertLayer(insert)
                                     ? layers->FindEntry(insert.GetString(8, ""))
                                     : nullptr;
    item.LayerColor = layer ? layer->GetColor(62, 256) : 256;
    item.LayerLinetype = layer ? layer->GetString(6, "BYLAYER") : "BYLAYER";
    if (item.LayerColor == 256) item.LayerColor = top.LayerColor;
    if (item.LayerLinetype == "BYLAYER") item.LayerLinetype = top.LayerLinetype;
    if (item.EntityColor == 256)
        item.EntityColor = item.LayerColor;
    else if (item.EntityColor == 0)
        item.EntityColor = wasEmpty ? item.LayerColor : top.EntityColor;
    if (item.EntityLinetype == "BYLAYER")
        item.EntityLinetype = item.LayerLinetype;
    else if (item.EntityLinetype == "BYBLOCK")
        item.EntityLinetype = wasEmpty ? item.LayerLinetype : top.EntityLinetype;
    item.Extrusion = {insert.GetFloat(210, 0, 0), insert.GetFloat(220, 0, 0),
                      insert.GetFloat(230, 0, 1)};
    item.Matrix.Identity();
    item.Matrix.Translate(-placement.Base.x, -placement.Base.y);
    item.Matrix.Scale(insert.GetFloat(41, 0, 1), insert.GetFloat(42, 0, 1));
    item.Matrix.Rotate(insert.GetFloat(50, 0, 0) * std::numbers::pi / 180);
    const TDPoint at = insert.GetPoint(0, 0, false);
    item.Matrix.Translate(at.x + placement.CellOffset.x, at.y + placement.CellOffset.y);
    item.BlockKey = blockKey;
    item.ExtrusionMinusZ = IsMinusZExtrusion(item.Extrusion);
    item.Flips = item.Matrix.Mirrored() != item.ExtrusionMinusZ;
    item.Mirrored = top.Mirrored != item.Flips;
    FItems.push_back(std::move(item));
}

void TDxfInsertStack::Pop() {
    if (FItems.empty()) throw Exception("Стек вставок пуст");
    FItems.pop_back();
    if (FItems.empty()) TextCounter = 0;
}

TDPoint TDxfInsertStack::MapFrom(size_t levels, TDPoint p) const {
    for (size_t i = levels; i-- > 0;) {
        const TDxfInsertStackItem& item = FItems[i];
        p = item.Matrix.TransformPoint(p);
        if (item.ExtrusionMinusZ) p.x = -p.x;
    }
    return TDPoint(p.x - UcsOrigin.x, p.y - UcsOrigin.y);
}

TDPoint TDxfInsertStack::ToWorld(const TDPoint& p) const {
    return MapFrom(FItems.size(), p);
}

TDPoint TDxfInsertStack::ToParentWorld(const TDPoint& p) const {
    return MapFrom(FItems.empty() ? 0 : FItems.size() - 1, p);
}

std::string TDxfInsertStack::NextTextFieldName() {
    std::string name = TextCounter == 0 ? "DXF_TEXT" : "DXF_TEXT_" + std::to_string(TextCounter);
    if (!FItems.empty()) ++TextCounter;
    return name;
}
