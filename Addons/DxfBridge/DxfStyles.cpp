/*
 * Records which table entries the layers use, and with which key. TDxfTableItemRefList holds the
 * refs that all layers share, indexed by entry pointer; several refs on one entry are told apart
 * by SameKey. TDxfLayerStyleList turns one layer's requests into refs, creating missing table
 * entries and refs and counting each use. FindOrAdd creates what is missing, while Find only
 * looks.
 */
#include "Addons/DxfBridge/DxfStyles.h"

#include "Addons/DxfBridge/DxfTables.h"
#include "TmLib/Parsers.h"

#include <algorithm>

namespace {

// Text style keys compare field names up to this many characters.
constexpr size_t kFieldNameKeyLength = 255;

} // namespace

TDxfTableItemRef::TDxfTableItemRef(TDxfStyleKind kind, const TDxfGroupList* entry,
                                   const TDxfStyleKey& key)
    : Kind(kind), Entry(entry), Key(key) {}

// Shape and multiline kinds fall to the default, where any key matches, so they get one ref per
// entry. Text field names compare with case ignored, on their first 255 characters only.
bool TDxfTableItemRef::SameKey(const TDxfStyleKey& key) const {
    switch (Kind) {
    case TDxfStyleKind::skLine:
    case TDxfStyleKind::skHatch:
        return Key.Color == key.Color && Key.Size == key.Size;
    case TDxfStyleKind::skText:
        return Key.Color == key.Color && Key.Size == key.Size && Key.Italic == key.Italic &&
               Key.Align == key.Align &&
               SameText(Utf8Left(Key.FieldName, kFieldNameKeyLength),
                        Utf8Left(key.FieldName, kFieldNameKeyLength));
    default:
        return true;
    }
}

std::string TDxfTableItemRef::Name() const {
    return Entry->GetString(2, kDxfNoName);
}

TDxfTableItemRef* TDxfTableItemRefList::Find(const TDxfGroupList* entry,
                                             const TDxfStyleKey& key) const {
    const auto [from, to] = FByEntry.equal_range(entry);
    for (auto it = from; it != to; ++it)
        if (it->second->SameKey(key)) return it->second;
    return nullptr;
}

TDxfTableItemRef& TDxfTableItemRefList::Add(std::unique_ptr<TDxfTableItemRef> ref) {
    // The reference is taken before the move; the unique_ptr keeps the object at the same address.
    // The multimap allows several refs per entry.
    TDxfTableItemRef& added = *ref;
    FItems.push_back(std::move(ref));
    FByEntry.emplace(added.Entry, &added);
    return added;
}

void TDxfTableItemRefList::Clear() {
    FByEntry.clear();
    FItems.clear();
}

TDxfLayerStyle& TDxfLayerStyleList::FindOrAdd(const std::string& name, const TDxfStyleKey& key) {
    // A name keeps its entry and a key its ref once found, so an exact repeat
    // of the last request ends where it did.
    if (FLast && name == FLastName && key == FLastKey) {
        ++FLast->Ref->UseCount;
        return *FLast;
    }
    TDxfLayerStyle& style = FindOrAddUncached(name, key);
    FLastName = name;
    FLastKey = key;
    FLast = &style;
    return style;
}

TDxfLayerStyle& TDxfLayerStyleList::FindOrAddUncached(const std::string& name,
                                                      const TDxfStyleKey& key) {
    const TDxfGroupList* entry = FTable.FindEntry(name);
    // A name missing from the table gets a new entry, whose group 2 holds that name. It is
    // indexed, so the next lookup finds it.
    if (!entry) {
        TDxfGroupList& created = FTable.AddEntry();
        created.Add(2, name);
        FTable.IndexLast();
        entry = &created;
    }
    TDxfTableItemRef* ref = FRefs.Find(entry, key);
    if (!ref) ref = &FRefs.Add(std::make_unique<TDxfTableItemRef>(FKind, entry, key));
    ++ref->UseCount;
    // A ref made by another layer has no style here yet, so it falls through and gets one.
    if (const auto it = FByRef.find(ref); it != FByRef.end()) return *it->second;
    // Counts this layer's styles already on the same entry, for example a second key on "DASHED"
    // becomes "DASHED_1" and a third "DASHED_2".
    const int sameEntry = int(std::count_if(FItems.begin(), FItems.end(), [&](const auto& style) {
        return style->Ref->Entry == entry;
    }));
    auto style = std::make_unique<TDxfLayerStyle>();
    style->Name = ref->Name() + (sameEntry > 0 ? "_" + std::to_string(sameEntry) : "");
    style->Ref = ref;
    TDxfLayerStyle& added = *style;
    FItems.push_back(std::move(style));
    FByRef.emplace(ref, &added);
    return added;
}

// Nothing is created and no use is counted; a missing entry, ref or style gives null.
TDxfLayerStyle* TDxfLayerStyleList::Find(const std::string& name, const TDxfStyleKey& key) const {
    const TDxfGroupList* entry = FTable.FindEntry(name);
    const TDxfTableItemRef* ref = entry ? FRefs.Find(entry, key) : nullptr;
    const auto it = ref ? FByRef.find(ref) : FByRef.end();
    return it == FByRef.end() ? nullptr : it->second;
}
