#pragma once
// The drawing model of one DXF layer as the scan builds it: its styles in
// each table and the attribute definitions its entities use, with the value
// types their values allow.

#include "Addons/DxfBridge/DxfStyles.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Candidate types of an attribute, as bits.
enum TDxfAttrType : uint8_t {
    atInteger = 1,
    atFloat = 2,
    atDate = 4,
    atTime = 8,
    atDateTime = 16,
    atBoolean = 32,
    atAll = 63
};

struct TDxfAttrDef {
    std::string Name;
    std::string Caption;
    int Size = 0; // characters
    uint8_t Types = atAll;
    std::string DefaultValue;
    TDxfGroupList Groups;
    int UseCount = 0;
    std::unique_ptr<TDxfLink> Link;

    void Narrow(std::string_view value);
    std::string SqlType() const;
};

class TDxfLayerRef {
public:
    TDxfLayerRef(IDxfStyleSources& file, const TDxfGroupList* layerEntry, const std::string& name);

    std::string Name() const { return Groups.GetString(2, ""); }
    TDxfAttrDef& RegisterAttrDef(const std::string& name, const std::string& value,
                                 const TDxfGroupList* groups);
    TDxfAttrDef& RegisterAttrValue(const std::string& name, const std::string& value);
    TDxfAttrDef* FindAttrDef(const std::string& name) const;
    int AttrDefCount() const { return int(FAttrDefs.size()); }
    const TDxfAttrDef& AttrDef(int index) const { return *FAttrDefs[size_t(index)]; }
    TDxfAttrDef& AttrDef(int index) { return *FAttrDefs[size_t(index)]; }
    TDxfLayerStyleList& Styles(TDxfStyleKind kind) { return *FStyles[size_t(kind)]; }
    const TDxfLayerStyleList& Styles(TDxfStyleKind kind) const { return *FStyles[size_t(kind)]; }

    TDxfGroupList Groups;
    std::unique_ptr<TDxfLink> Link;

private:
    std::vector<std::unique_ptr<TDxfAttrDef>> FAttrDefs;
    std::unordered_map<std::string, TDxfAttrDef*> FByName; // upper-cased
    std::array<std::unique_ptr<TDxfLayerStyleList>, kDxfStyleKindCount> FStyles;
};

// Layer refs in order of first use, found by name with case ignored.
class TDxfLayerRefList {
public:
    TDxfLayerRef* FindLayerRef(const std::string& name) const;
    TDxfLayerRef& Add(const std::string& name, std::unique_ptr<TDxfLayerRef> ref);
    int Count() const { return int(FItems.size()); }
    const TDxfLayerRef& Item(int index) const { return *FItems[size_t(index)]; }
    TDxfLayerRef& Item(int index) { return *FItems[size_t(index)]; }
    void Clear();

private:
    std::vector<std::unique_ptr<TDxfLayerRef>> FItems;
    std::unordered_map<std::string, TDxfLayerRef*> FByName;
};
