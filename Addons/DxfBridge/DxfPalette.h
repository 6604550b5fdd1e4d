#pragma once
// The AutoCAD Color Index, the 256 colour numbers of DXF.

#include <cstdint>

// The AutoCAD Color Index: colour number to 0xRRGGBB (entry |c| mod 256).
uint32_t AciToRgb(int32_t color);
