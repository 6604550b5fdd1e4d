/*
 * Builds each layer's attribute definitions from the values the scan meets. A definition is
 * created on the first sight of a name, with case ignored. Each later value narrows its candidate
 * types and widens its size, and SqlType turns these into a column type.
 */
#include "Addons/DxfBridge/DxfLayers.h"

#include "Addons/DxfBridge/DxfDate.h"
#include "TmLib/Parsers.h"

#include <algorithm>

namespace {

bool IsBooleanText(std::string_view value) {
    // Matched after upper-casing, so "yes", "Да" and "нет" all count.
    static constexpr std::string_view kWords[] = {"T", "TRUE", "F", "FALSE",  "Y", "YES",
                                                  "N", "NO",   "И", "ИСТИНА", "Л", "ЛОЖЬ",
                                                  "Д", "ДА",   "Н", "НЕТ"};
    const std::string upper = Utf8UpperCase(value);
    return std::find(std::begin(kWords), std::end(kWords), upper) != std::end(kWords);
}

} // namespace

void TDxfAttrDef::Narrow(std::string_view value) {
    // An empty value rules out no type, so blank cells leave the candidates as they are.
    if (value.empty()) return;
    int32_t i = 0;
    double d = 0;
    // Each failed parse clears one bit for good: "12" keeps integer and float, then "1.5" drops
    // integer too.
    if (!IsBooleanText(value)) Types &= uint8_t(~atBoolean);
    if (!TryStrToInt(value, i)) Types &= uint8_t(~atInteger);
    if (!TryStrToRealAnySep(value, d)) Types &= uint8_t(~atFloat);
    const std::string_view trimmed = TrimBlanks(value);
    if (!IsDateText(trimmed)) Types &= uint8_t(~atDate);
    if (!IsTimeText(trimmed)) Types &= uint8_t(~atTime);
    if (!IsDateTimeText(trimmed)) Types &= uint8_t(~atDateTime);
}

std::string TDxfAttrDef::SqlType() const {
    // A definition that never saw a non-empty value gets a fixed short text column.
    if (Size == 0) return "CHAR(10)";
    static constexpr std::pair<uint8_t, const char*> kOrder[] = {
        {atBoolean, "BOOLEAN"},   {atDate, "DATE"},       {atTime, "TIME"},
        {atDateTime, "DATETIME"}, {atInteger, "INTEGER"}, {atFloat, "FLOAT"}};
    // Boolean is tried before the numbers and integer before float, so all-whole-number values
    // give INTEGER although FLOAT also survives.
    for (const auto& [bit, name] : kOrder)
        if (Types & bit) return name;
    // With no type left, the column is text one character wider than the longest value: size 7
    // gives CHAR(8).
    return "CHAR(" + std::to_string(Size + 1) + ")";
}

// ---------------------------------------------------------------- layer refs

TDxfLayerRef::TDxfLayerRef(IDxfStyleSources& file, const TDxfGroupList* layerEntry,
                           const std::string& name) {
    // Without a layer table entry, the ref holds only group 2 with the name, which Name() reads
    // back.
    if (layerEntry)
        Groups.Assign(layerEntry);
    else
        Groups.Add(2, name);
    static constexpr std::pair<TDxfStyleKind, const char*> kTables[] = {
        {TDxfStyleKind::skLine, "LTYPE"},
        {TDxfStyleKind::skText, "STYLE"},
        {TDxfStyleKind::skShape, "$TERRIM_SHAPE_STYLE"},
        {TDxfStyleKind::skMLine, "$TERRIM_MLINE_STYLE"},
        {TDxfStyleKind::skHatch, "$TERRIM_HATCH_STYLE"}};
    // Each style kind gets a list fed by the file's table of that name and its references of that
    // kind.
    for (const auto& [kind, table] : kTables)
        FStyles[size_t(kind)] =
            std::make_unique<TDxfLayerStyleList>(file.Table(table), file.Refs(kind), kind);
}

TDxfAttrDef* TDxfLayerRef::FindAttrDef(const std::string& name) const {
    const auto it = FByName.find(DxfKey(name));
    return it == FByName.end() ? nullptr : it->second;
}

TDxfAttrDef& TDxfLayerRef::RegisterAttrDef(const std::string& name, const std::string& value,
                                           const TDxfGroupList* groups) {
    TDxfAttrDef* def = FindAttrDef(name);
    if (!def) {
        auto created = std::make_unique<TDxfAttrDef>();
        created->Name = name;
        created->Caption = name;
        // Groups supply the caption (group 3) and default value (group 1) only on first
        // registration; later calls only narrow the types and widen the size.
        if (groups) {
            created->Caption = groups->GetString(3, name);
            created->DefaultValue = groups->GetString(1, "");
            created->Groups.Assign(groups);
        }
        def = created.get();
        FAttrDefs.push_back(std::move(created));
        FByName.emplace(DxfKey(name), def);
    }
    def->Narrow(value);
    def->Size = std::max(def->Size, int(Utf8Length(value)));
    return *def;
}

TDxfAttrDef& TDxfLayerRef::RegisterAttrValue(const std::string& name, const std::string& value) {
    TDxfAttrDef& def = RegisterAttrDef(name, value, nullptr);
    ++def.UseCount;
    return def;
}

TDxfLayerRef* TDxfLayerRefList::FindLayerRef(const std::string& name) const {
    const auto it = FByName.find(DxfKey(name));
    return it == FByName.end() ? nullptr : it->second;
}

TDxfLayerRef& TDxfLayerRefList::Add(const std::string& name, std::unique_ptr<TDxfLayerRef> ref) {
    TDxfLayerRef& added = *ref;
    FByName.emplace(DxfKey(name), &added);
    FItems.push_back(std::move(ref));
    return added;
}

void TDxfLayerRefList::Clear() {
    FByName.clear();
    FItems.clear();
}
