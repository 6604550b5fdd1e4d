#pragma once
// One semantic table of a layer as the text and survey imports offer it: its
// ids and names from the add-on API, its fields (caption, field name, host
// data type) from the host's automation objects. The key fields "ID" and
// "SIMID" are never offered: the host fills them.

#include "AddonLib/M2Addon.h"
#include "Sdk/TerrimInterfaces.h"

#include <string>
#include <string_view>
#include <vector>

// TextLoader keeps its own copy of the layer table; the namespace keeps it
// apart from the other add-ons' classes of that name where one program links
// several engines (the terrim command, the tests).
namespace TextLoader {

struct TLayerField {
    std::string Caption;
    std::string FieldName;
    std::int32_t DataType = 0;
};

struct TLayerTable {
    TM2ID TableID{};
    std::string TableName;     // in the database
    std::string UserTableName; // what lists show
    bool OneToOne = true;
    std::vector<TLayerField> Fields;

    // The field whose caption is `caption` (any case), or -1.
    int FindCaption(std::string_view caption) const;
    // The field named `name` (any case), or -1.
    int FindField(std::string_view name) const;
};

using TLayerTableList2 = std::vector<TLayerTable>;

// The automation database of the host behind `manager`; raises when the host
// offers none.
TComPtr<ITerrimDb> AutomationDb(IM2AddOnManager& manager);

// Every table of the layer in the host's order.
TLayerTableList2 ReadLayerTables(const TM2GISDatabase& db, ITerrimDb& automation,
                                 const TM2ID& layerID);

} // namespace TextLoader
