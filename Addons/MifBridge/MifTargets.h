#pragma once
// Where the objects of a MIF/MID pair go, as the tuning wizard chooses it:
// each style into a host map, layer and style (existing, or new: the run
// makes those), and each MID column of a target layer into a field of one of
// its semantic tables.

#include "Addons/MifBridge/MIFMID.h"
#include "Addons/MifBridge/MifHost.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kTextColumnWidth = 127;

inline constexpr const char* kNewFieldInExistingTable =
    "Нельзя в существующую таблицу добавлять новое поле";

// One distinct style as the style page leaves it: empty ids are "new".
struct TMifStyleChoice {
    TMIFObjectProps Props;
    bool NoImport = false;
    TM2ID MapID{};
    TM2ID LayerID{};
    TM2ID StyleID{};
};

inline constexpr int kIgnoreColumn = -2;
inline constexpr int kNewTable = -1;
inline constexpr int kNewField = -1;

struct TMifSemField {
    int Table = kNewTable; // kIgnoreColumn, kNewTable or an index into the layer's tables
    int Field = kNewField; // kNewField or an index into that table's fields
};

// One target layer: its tables and where each column goes. Fields holds one
// entry per column, and one more for the "Text" pseudo-column when a text
// target uses the layer.
struct TMifLayerSemHolder {
    TM2ID MapID{};
    TM2ID LayerID{};
    std::string NewTableName;
    std::vector<TLayerTable> Tables;
    std::vector<TMifSemField> Fields;
};

struct TPropsHolder {
    TMIFObjectProps Props;
    TMIFGeometryKind Kind = mgkNone;
    TM2ID MapID{};
    TM2ID LayerID{};
    // A new text style is made by the run for each height of its texts: this
    // is then the style of the first.
    TM2ID StyleID{};
    std::size_t Layer = 0; // index into TMifTargets::Layers
};

struct TMifTargets {
    std::vector<TPropsHolder> Targets;
    std::vector<TMifLayerSemHolder> Layers;
};

// The "Text" pseudo-column of layers that receive text objects.
TMIFColumnInfo TextColumn();

// The targets of the choices in the style tree's order (points, lines,
// polygons, texts; styles without geometry and those not to import give
// none), and their layers: every new layer of one map is one layer, and an
// existing layer's tables are read from the host.
TMifTargets BuildTargets(const std::vector<TMifStyleChoice>& choices, const TMIFInfo& header,
                         const TMifHost& host);

// Whether a text target uses the layer: its Fields then end with "Text".
bool HasTextField(const TMifLayerSemHolder& layer, const TMIFInfo& header);

// The columns a layer's Fields describe: the file's, then "Text" when it has one.
std::vector<TMIFColumnInfo> LayerColumns(const TMIFInfo& header, const TMifLayerSemHolder& layer);

// Whether a field of the host's data type can hold values of the column's type.
bool FieldAcceptsColumn(std::int32_t dataType, TMIFColumnType type);

// A mapping that names no table or field of the layer is an internal error.
void CheckIndexes(const TMifLayerSemHolder& layer, const TMifSemField& f);

// The wizard's table choice for a column: kIgnoreColumn, kNewTable or a
// table; an existing table's field of the column's name (any case) whose type
// accepts the column is chosen, otherwise a new field.
void ChooseTable(TMifLayerSemHolder& layer, const std::vector<TMIFColumnInfo>& columns,
                 std::size_t column, int table);
// A field of the chosen table; one whose type does not accept the column is refused.
void ChooseField(TMifLayerSemHolder& layer, const std::vector<TMIFColumnInfo>& columns,
                 std::size_t column, int field);

// Leaving the semantic page: a column mapped into an existing table needs one
// of its fields (kNewFieldInExistingTable).
void CheckSemanticMapping(const TMifTargets& targets, const TMIFInfo& header);
