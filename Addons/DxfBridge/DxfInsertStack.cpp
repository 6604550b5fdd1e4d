/*
 * Keeps one level per INSERT being expanded, with an identity root that Top returns when nothing
 * is pushed. Push resolves BYLAYER and BYBLOCK against the level above and composes its linear
 * part and reflection parity with it. ToWorld maps points back through every level's matrix. Push
 * and Pop must pair.
 */
#include "Addons/DxfBridge/DxfInsertStack.h"

#include "Addons/DxfBridge/DxfTables.h"

#include <algorithm>
#include <cmath>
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

void TDxfInsertStack::Push(const TDxfGroupList& insert, const TDxfTable* layers,
                           const std::string& blockKey, const TDxfPlacement& placement) {
    const TDxfInsertStackItem& top = Top();
    // Only a first-level INSERT resolves BYBLOCK from its own layer; deeper ones take it from the
    // block around them.
    const bool wasEmpty = FItems.empty();
    TDxfInsertStackItem item;
    item.EntityColor = insert.GetColor(62, 0);
    item.EntityLinetype = insert.GetString(6, "BYBLOCK");
    // An INSERT on layer 0 inside a block is on the layer of the one placing it.
    const TDxfGroupList* layer = layers && !OnInsertLayer(insert)
                                     ? layers->FindEntry(insert.GetString(8, ""))
                                     : nullptr;
    item.LayerColor = layer ? layer->GetColor(62, 256) : 256;
    item.LayerLinetype = layer ? layer->GetString(6, "BYLAYER") : "BYLAYER";
    if (item.LayerColor == 256) item.LayerColor = top.LayerColor;
    if (item.LayerLinetype == "BYLAYER") item.LayerLinetype = top.LayerLinetype;
    // Example: color 0 inside a level whose EntityColor is 3 gives 3; color 256 gives this level's
    // layer color.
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
    // The order is base shift, scale, rotation, then insertion point: block point base+(1,0) with
    // scale 2, rotation 90 and insertion (10,0) lands at (10,2).
    item.Matrix.Translate(-placement.Base.x, -placement.Base.y);
    item.Matrix.Scale(insert.GetFloat(41, 0, 1), insert.GetFloat(42, 0, 1));
    item.Matrix.Rotate(insert.GetFloat(50, 0, 0) * std::numbers::pi / 180);
    const TDPoint at = insert.GetPoint(0, 0, false);
    item.Matrix.Translate(at.x + placement.CellOffset.x, at.y + placement.CellOffset.y);
    item.BlockKey = blockKey;
    item.ExtrusionMinusZ = IsMinusZExtrusion(item.Extrusion);
    item.Flips = item.Matrix.Mirrored() != item.ExtrusionMinusZ;
    TAffineCoefficients local = item.Matrix.Matrix();
    // A (0, 0, -1) extrusion negates x after the matrix, as MapFrom does, so the x row of the
    // linear part changes sign.
    if (item.ExtrusionMinusZ) {
        local.m00 = -local.m00;
        local.m01 = -local.m01;
    }
    // Linear is the outer part times the local one, so MapDirection and Conformal need no walk
    // over the levels.
    const TAffineCoefficients& outer = top.Linear;
    item.Linear.m00 = outer.m00 * local.m00 + outer.m01 * local.m10;
    item.Linear.m01 = outer.m00 * local.m01 + outer.m01 * local.m11;
    item.Linear.m10 = outer.m10 * local.m00 + outer.m11 * local.m10;
    item.Linear.m11 = outer.m10 * local.m01 + outer.m11 * local.m11;
    // Two reflections cancel, so the parity flips only when this level reflects.
    item.Mirrored = top.Mirrored != item.Flips;
    FItems.push_back(std::move(item));
}

bool TDxfInsertStack::Conformal() const {
    const TAffineCoefficients& m = Top().Linear;
    // The images of the unit axes: perpendicular and of one length.
    const double xx = m.m00 * m.m00 + m.m10 * m.m10, yy = m.m01 * m.m01 + m.m11 * m.m11;
    const double xy = m.m00 * m.m01 + m.m10 * m.m11;
    // Scaling by the larger squared length makes the test relative to the overall scale.
    const double scale = std::max(xx, yy);
    return std::fabs(xx - yy) <= kDxfConformalTolerance * scale &&
           std::fabs(xy) <= kDxfConformalTolerance * scale;
}

void TDxfInsertStack::Pop() {
    if (FItems.empty()) throw Exception("Стек вставок пуст");
    FItems.pop_back();
    // Each top-level insertion starts its text field names again from DXF_TEXT.
    if (FItems.empty()) TextCounter = 0;
}

TDPoint TDxfInsertStack::MapFrom(size_t levels, TDPoint p) const {
    // Works from the innermost level first: each matrix, then its extrusion flip, and the UCS
    // origin is subtracted last.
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
    // Inside a block the calls give DXF_TEXT, DXF_TEXT_1, DXF_TEXT_2; outside a block the counter
    // does not advance.
    if (!FItems.empty()) ++TextCounter;
    return name;
}
