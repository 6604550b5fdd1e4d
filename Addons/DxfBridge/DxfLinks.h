#pragma once
// The links of the import: what each DXF layer, layer style and attribute
// definition of the scanned model becomes in the GIS database. Two values
// run through them all: "*" makes a new one, and the empty text leaves the
// item out of the import.

#include "Addons/DxfBridge/ACAD13.h"

#include <string>

inline constexpr const char* kDxfNewID = "*";
inline constexpr const char* kDxfNewField = "< новое поле >";
inline constexpr const char* kDxfChooseField = "< не импортировать >";

class TLayerLink : public TDxfLink {
public:
    std::string MapID = kDxfNewID;
    std::string LayerID = kDxfNewID;
};

// The link of an item below a layer, retargeted when the layer's target changes.
class TDxfItemLink : public TDxfLink {
public:
    virtual void SetTarget(const std::string& id) = 0;
};

class TStyleLink : public TDxfItemLink {
public:
    void SetTarget(const std::string& id) override { StyleID = id; }
    std::string StyleID = kDxfNewID;
};

class TAttrLink : public TDxfItemLink {
public:
    // A new table gets a new field; in an existing one the user picks it.
    void SetTarget(const std::string& id) override {
        TableID = id;
        FieldName = id == kDxfNewID ? kDxfNewField : kDxfChooseField;
    }
    std::string TableID = kDxfNewID;
    std::string FieldName = kDxfNewField;
};

inline bool IsNewTarget(const std::string& id) {
    return id == kDxfNewID;
}
// A host id, neither "*" nor empty.
inline bool IsHostTarget(const std::string& id) {
    return !id.empty() && id != kDxfNewID;
}

// Gives every layer ref, layer style and attribute definition a fresh link
// with the defaults.
void ResetDxfLinks(TDxfFile& file);

// The links of the model's items; a missing link raises the message that
// names the item ("Не задана связь ...").
TLayerLink& LayerLinkOf(const TDxfLayerRef& layer);
TStyleLink& StyleLinkOf(const TDxfLayerStyle& style);
TAttrLink& AttrLinkOf(const TDxfAttrDef& def);

// Calls `work` for every style of the layer, in the order the import creates
// them: text, line, shape, multiline, hatch.
template <class F>
void ForEachLayerStyle(TDxfLayerRef& layer, F&& work) {
    for (TDxfStyleKind kind : {TDxfStyleKind::skText, TDxfStyleKind::skLine, TDxfStyleKind::skShape,
                               TDxfStyleKind::skMLine, TDxfStyleKind::skHatch}) {
        TDxfLayerStyleList& list = layer.Styles(kind);
        for (int i = 0; i < list.Count(); ++i)
            work(list.Item(i));
    }
}

// Sets the layer's LayerID and retargets every style and attribute under it:
// to "*" for a new or existing layer, to nothing for an empty id.
void SetLayerTarget(TDxfLayerRef& layer, const std::string& layerID);

// "Пометить все" (`mark`) and "Снять пометку со всех": every map, layer,
// style and table link to "*" or to nothing; field names stay.
void MarkAllDxfLinks(TDxfFile& file, bool mark);
