#pragma once
// Command bitmaps of the add-ons: small pictures drawn as text in the source
// and turned into Windows BMP file bytes, which is what the host receives.
//
// BMP as written here (all numbers little-endian):
//
//   offset size field
//        0    2 "BM"
//        2    4 file size
//       10    4 offset of the pixels (54)
//       14    4 header size (40)
//       18    4 width            22  4 height (positive: rows bottom-up)
//       26    2 planes (1)       28  2 bits per pixel (24)
//       34    4 size of the pixels; each row B, G, R per pixel, padded to 4 bytes

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

// Colour 0x00RRGGBB by picture character.
using TBitmapPalette = std::map<char, std::uint32_t>;

// Rows top first, all of one width; a character missing from the palette is
// a programming error (Exception).
std::vector<std::uint8_t> MakeBitmap(const std::vector<std::string_view>& rows,
                                     const TBitmapPalette& palette);
