/*
 * Turns the wizard's per-style choices into import targets, groups them into target layers, and
 * keeps each layer's column-to-field mapping valid. BuildTargets runs first and gives every layer
 * a Fields entry per MID column, all set to a new table, plus one "Text" entry when a text target
 * uses the layer. ChooseTable and ChooseField then edit single entries as the user picks.
 * CheckSemanticMapping checks the finished mapping when the semantic page is left. Every index
 * check goes through CheckIndexes, which raises the same internal error for any out-of-range table
 * or field.
 */
#include "Addons/MifBridge/MifTargets.h"

#include "Platform/Quoting.h"

namespace {

// This order fixes the order of TMifTargets::Targets. A kind missing from it, such as mgkNone,
// never yields a target.
constexpr TMIFGeometryKind kTreeGroups[] = {mgkPoint, mgkLinear, mgkPolygonal, mgkText};

// Finds the layer entry by a linear search on map and layer ids, so targets with equal ids share
// one entry. Otherwise it appends a new entry, and the index it returns stays valid because
// entries are only ever appended.
std::size_t LayerOf(TMifTargets& targets, const TPropsHolder& target, const TMIFInfo& header,
                    const TMifHost& host) {
    for (std::size_t i = 0; i < targets.Layers.size(); ++i)
        if (SameID(targets.Layers[i].MapID, target.MapID) &&
            SameID(targets.Layers[i].LayerID, target.LayerID))
            return i;
    TMifLayerSemHolder layer;
    layer.MapID = target.MapID;
    layer.LayerID = target.LayerID;
    // Each column starts as kNewTable/kNewField, the defaults of TMifSemField.
    layer.Fields.resize(header.Columns.size());
    // Only an existing layer has tables to read; a new layer's Tables stays empty, so only
    // kIgnoreColumn or kNewTable pass CheckIndexes for it.
    if (!IsNoID(target.LayerID)) layer.Tables = ReadLayerTables(host, target.LayerID);
    targets.Layers.push_back(std::move(layer));
    return targets.Layers.size() - 1;
}

std::string TypeRefusal(const TLayerTableField& field, const TMIFColumnInfo& column) {
    return "Поле " + QuotedText(field.Caption) + " не может хранить значения колонки " +
           QuotedText(column.Name) + " типа " +
           QuotedText(std::string(kMIFColumnTypes[column.Type].Caption));
}

} // namespace

TMIFColumnInfo TextColumn() {
    return {"Text", mctChar, kTextColumnWidth, 0};
}

TMifTargets BuildTargets(const std::vector<TMifStyleChoice>& choices, const TMIFInfo& header,
                         const TMifHost& host) {
    TMifTargets targets;
    for (const TMIFGeometryKind kind : kTreeGroups)
        for (const TMifStyleChoice& choice : choices) {
            if (choice.NoImport || GeometryKind(choice.Props.ObjectType) != kind) continue;
            // Example: a choice with a new map but an existing layer and style ends with all three
            // ids empty, because a new map forces a new layer and a new layer forces a new style.
            TPropsHolder target{choice.Props, kind, choice.MapID, choice.LayerID, choice.StyleID};
            // A new layer belongs to a new map, a new map has only new layers.
            if (IsNoID(target.MapID)) target.LayerID = kNoID;
            if (IsNoID(target.LayerID)) target.StyleID = kNoID;
            target.Layer = LayerOf(targets, target, header, host);
            targets.Targets.push_back(target);
        }
    // This second pass runs after all targets exist, so each layer that a text target uses gets
    // exactly one extra entry. The HasTextField test stops a second text target on the same layer
    // from adding another.
    for (const TPropsHolder& target : targets.Targets) {
        TMifLayerSemHolder& layer = targets.Layers[target.Layer];
        if (target.Kind == mgkText && !HasTextField(layer, header)) layer.Fields.emplace_back();
    }
    return targets;
}

bool HasTextField(const TMifLayerSemHolder& layer, const TMIFInfo& header) {
    // Only BuildTargets ever adds an entry beyond the column count, so a longer Fields means it
    // added the "Text" entry.
    return layer.Fields.size() > header.Columns.size();
}

std::vector<TMIFColumnInfo> LayerColumns(const TMIFInfo& header, const TMifLayerSemHolder& layer) {
    std::vector<TMIFColumnInfo> columns = header.Columns;
    if (HasTextField(layer, header)) columns.push_back(TextColumn());
    return columns;
}

bool FieldAcceptsColumn(std::int32_t dataType, TMIFColumnType type) {
    switch (dataType) {
    // Each host data type code accepts only the listed column types; any unlisted code accepts
    // none.
    case 10:
        return true;
    case 20:
        return type == mctSmallInt;
    case 22:
        return type == mctInteger || type == mctSmallInt;
    case 30:
        return type == mctInteger || type == mctSmallInt || type == mctDecimal || type == mctFloat;
    case 40:
    case 42:
        return type == mctDate;
    case 50:
        return type == mctLogical;
    default:
        return false;
    }
}

void CheckIndexes(const TMifLayerSemHolder& layer, const TMifSemField& f) {
    // Valid ranges: Table from kIgnoreColumn up to the last table, and Field from kNewField
    // upward. Field is bounded by the table's fields only when Table names a real table.
    if (f.Table < kIgnoreColumn || f.Table >= int(layer.Tables.size()) || f.Field < kNewField ||
        (f.Table >= 0 && f.Field >= int(layer.Tables[std::size_t(f.Table)].Fields.size())))
        throw Exception("Import: Internal error #14");
}

void ChooseTable(TMifLayerSemHolder& layer, const std::vector<TMIFColumnInfo>& columns,
                 std::size_t column, int table) {
    TMifSemField& f = layer.Fields.at(column);
    // Any change of table drops the old field and starts with a new one.
    f = {table, kNewField};
    CheckIndexes(layer, f);
    if (table < 0) return;
    const std::vector<TLayerTableField>& fields = layer.Tables[std::size_t(table)].Fields;
    // The first field whose caption equals the column name (case ignored) and whose type accepts
    // the column wins; if none matches, kNewField stays.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (FieldAcceptsColumn(fields[i].DataType, columns.at(column).Type) &&
            SameText(fields[i].Caption, columns[column].Name)) {
            f.Field = int(i);
            return;
        }
}

void ChooseField(TMifLayerSemHolder& layer, const std::vector<TMIFColumnInfo>& columns,
                 std::size_t column, int field) {
    TMifSemField& f = layer.Fields.at(column);
    const TMifSemField chosen{f.Table, field};
    // Everything is checked before anything is assigned, so a refused field leaves the previous
    // mapping unchanged.
    CheckIndexes(layer, chosen);
    if (field >= 0 && f.Table >= 0) {
        const TLayerTableField& target =
            layer.Tables[std::size_t(f.Table)].Fields[std::size_t(field)];
        if (!FieldAcceptsColumn(target.DataType, columns.at(column).Type))
            throw Exception(TypeRefusal(target, columns[column]));
    }
    f = chosen;
}

void CheckSemanticMapping(const TMifTargets& targets, const TMIFInfo& header) {
    for (const TMifLayerSemHolder& layer : targets.Layers) {
        // LayerColumns includes the "Text" pseudo-column, so its entry is checked like the file's
        // columns.
        const std::vector<TMIFColumnInfo> columns = LayerColumns(header, layer);
        for (std::size_t c = 0; c < layer.Fields.size(); ++c) {
            const TMifSemField& f = layer.Fields[c];
            CheckIndexes(layer, f);
            // Ignored columns and columns going to a new table need no further check.
            if (f.Table < 0) continue;
            if (f.Field == kNewField) throw Exception(kNewFieldInExistingTable);
            const TLayerTableField& field =
                layer.Tables[std::size_t(f.Table)].Fields[std::size_t(f.Field)];
            if (!FieldAcceptsColumn(field.DataType, columns[c].Type))
                throw Exception(TypeRefusal(field, columns[c]));
        }
    }
}
