#pragma once
// Styles: the distinct uses of line types, text styles, shape and multiline
// styles that the entities of a layer make, each a ref to a table entry with
// the key (colour, scale or height, ...) that sets it apart.

#include "Addons/DxfBridge/DxfGroups.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The import dialog's link on a layer, style or attribute; owned by its holder.
class TDxfLink {
public:
    virtual ~TDxfLink() = default;
};

// What distinguishes two uses of one table entry. Which fields count depends
// on the table (see TDxfStyleKind).
// Where a text's anchor sits on it, as TEXT's groups 72 (0 left, 1 centre,
// 2 right, 3 aligned, 4 middle, 5 fit) and 73 (0 baseline, 1 bottom,
// 2 middle, 3 top) say: the text painter places the text by it.
struct TDxfTextAlign {
    int32_t H = 0;
    int32_t V = 0;
    bool operator==(const TDxfTextAlign&) const = default;
    bool Aligned() const { return H != 0 || V != 0; }
};

struct TDxfStyleKey {
    int32_t Color = 0;
    double Size = 0; // linetype scale, text height or pattern scale
    bool Italic = false;
    std::string FieldName;
    TDxfTextAlign Align; // text only
    bool operator==(const TDxfStyleKey&) const = default;
};

// Line styles ("LTYPE", key colour and scale), text styles ("STYLE", key
// colour, height, italic, field name), shape and multiline styles (our own
// tables "$TERRIM_SHAPE_STYLE", "$TERRIM_MLINE_STYLE", one ref per entry),
// hatch styles (our own table "$TERRIM_HATCH_STYLE", entries named after the
// hatch pattern, key colour and pattern scale).
enum class TDxfStyleKind { skLine, skText, skShape, skMLine, skHatch };
inline constexpr int kDxfStyleKindCount = 5;

// One distinct use of a table entry. Entry points into the file's table.
class TDxfTableItemRef {
public:
    TDxfTableItemRef(TDxfStyleKind kind, const TDxfGroupList* entry, const TDxfStyleKey& key);
    bool SameKey(const TDxfStyleKey& key) const;
    std::string Name() const;

    TDxfStyleKind Kind;
    const TDxfGroupList* Entry;
    TDxfStyleKey Key;
    int UseCount = 0;
};

// The refs of one table, in order of creation, shared by all layers.
class TDxfTableItemRefList {
public:
    TDxfTableItemRef* Find(const TDxfGroupList* entry, const TDxfStyleKey& key) const;
    TDxfTableItemRef& Add(std::unique_ptr<TDxfTableItemRef> ref);
    int Count() const { return int(FItems.size()); }
    const TDxfTableItemRef& Item(int index) const { return *FItems[size_t(index)]; }
    void Clear();

private:
    std::vector<std::unique_ptr<TDxfTableItemRef>> FItems;
    std::unordered_multimap<const TDxfGroupList*, TDxfTableItemRef*> FByEntry;
};

// A table item ref as one layer sees it.
struct TDxfLayerStyle {
    std::string Name;
    TDxfTableItemRef* Ref = nullptr;
    std::unique_ptr<TDxfLink> Link;
};

class TDxfTable;

// Where a layer's styles of each kind are looked up and recorded: the file's
// table of that kind and the refs to its entries. The file gives it, so the
// layer model needs nothing else of the file.
class IDxfStyleSources {
public:
    // The table of the name (upper case), made empty when the file has none.
    virtual TDxfTable& Table(const std::string& name) = 0;
    virtual TDxfTableItemRefList& Refs(TDxfStyleKind kind) = 0;

protected:
    ~IDxfStyleSources() = default;
};

// The styles of one layer in one table.
class TDxfLayerStyleList {
public:
    TDxfLayerStyleList(TDxfTable& table, TDxfTableItemRefList& refs, TDxfStyleKind kind)
        : FTable(table), FRefs(refs), FKind(kind) {}

    TDxfLayerStyle& FindOrAdd(const std::string& name, const TDxfStyleKey& key);
    TDxfLayerStyle* Find(const std::string& name, const TDxfStyleKey& key) const;
    int Count() const { return int(FItems.size()); }
    const TDxfLayerStyle& Item(int index) const { return *FItems[size_t(index)]; }
    TDxfLayerStyle& Item(int index) { return *FItems[size_t(index)]; }

private:
    TDxfLayerStyle& FindOrAddUncached(const std::string& name, const TDxfStyleKey& key);

    TDxfTable& FTable;
    TDxfTableItemRefList& FRefs;
    TDxfStyleKind FKind;
    std::vector<std::unique_ptr<TDxfLayerStyle>> FItems;
    std::unordered_map<const TDxfTableItemRef*, TDxfLayerStyle*> FByRef;
    // Runs of entities share one style: the last name and key asked for and
    // the style they gave skip the table and ref lookups.
    std::string FLastName;
    TDxfStyleKey FLastKey;
    TDxfLayerStyle* FLast = nullptr;
};
