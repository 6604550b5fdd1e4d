#pragma once
// The AutoCAD Color Index, the 256 colour numbers of DXF.

#include <cstdint>

// The AutoCAD Color Index: colour number to 0xRRGGBB (entry |c| mod 256).
uint32_t AciToRgb(int32_t color);
// The colour number 1..255 nearest to 0xRRGGBB (the least sum of squared
// differences of red, green and blue; the lowest number among equals).
int32_t NearestAci(uint32_t rgb);
