#pragma once
// One MID value as a cell of a host semantic row, read as its column's type.
// Dates come as MIF writes them (YYYYMMDD) or as a person types them
// (day.month.year) and are stored as OLE dates.

#include "AddonLib/M2Addon.h"
#include "Addons/MifBridge/MIFMID.h"

#include <string>

// False when the text does not read as the type (the cell is then null); an
// empty text is a null cell. A text cell points into `value`, which must
// outlive it.
bool ValueCell(const std::string& value, TMIFColumnType type, TM2Variant& cell);
