/*
 * Builds a 24-bit uncompressed BMP in memory from rows of palette characters. The headers are
 * written through the little-endian helpers Put16 and Put32, then each character is looked up in
 * the palette and stored as three bytes. A malformed picture throws Exception, so no partial byte
 * vector is ever returned.
 */
#include "AddonLib/AddonBitmaps.h"

#include "Platform/Exceptions.h"

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

} // namespace

std::vector<std::uint8_t> MakeBitmap(const std::vector<std::string_view>& rows,
                                     const TBitmapPalette& palette) {
    if (rows.empty() || rows.front().empty()) throw Exception("empty bitmap picture");
    const auto width = static_cast<std::uint32_t>(rows.front().size());
    const auto height = static_cast<std::uint32_t>(rows.size());
    // Each row takes 3 bytes a pixel, rounded up to a multiple of 4: a width of 5 gives 15 bytes,
    // padded to 16. The padding bytes stay zero because the vector starts zero-filled.
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixelOffset = kFileHeaderSize + kInfoHeaderSize;
    std::vector<std::uint8_t> bytes(pixelOffset + stride * height, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
    Put32(bytes, 10, pixelOffset);
    Put32(bytes, 14, kInfoHeaderSize);
    Put32(bytes, 18, width);
    Put32(bytes, 22, height);
    Put16(bytes, 26, 1);
    Put16(bytes, 28, 24);
    Put32(bytes, 34, stride * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // BMP rows with a positive height run bottom-up, so file row 0 takes the picture's last
        // row.
        const std::string_view row = rows[height - 1 - y];
        // Every row is checked against the first row's width; a mismatch throws even though the
        // headers are already filled in.
        if (row.size() != width) throw Exception("bitmap picture rows differ in width");
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto colour = palette.find(row[x]);
            if (colour == palette.end()) throw Exception("bitmap picture character not in palette");
            const std::size_t at = pixelOffset + y * stride + x * 3;
            // The palette's 0x00RRGGBB is stored low byte first, which gives the blue, green, red
            // order BMP expects.
            bytes[at] = static_cast<std::uint8_t>(colour->second);
            bytes[at + 1] = static_cast<std::uint8_t>(colour->second >> 8);
            bytes[at + 2] = static_cast<std::uint8_t>(colour->second >> 16);
        }
    }
    return bytes;
}
