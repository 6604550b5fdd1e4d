/*
 * Helpers for the add-ons' packed pen and brush records: a pen width in metres at a given scale,
 * constructors that fill the records and clamp the transparency, and conversion of a Windows
 * colour value to 0xRRGGBB.
 */
#include "AddonLib/GraphicUtils.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr double kMillimetresPerMetre = 1000;
}

double TPenAttrsEx::GetWidthInMeters(double zoomScale) const {
    // Styled and clear pens have no width here, and neither do pens whose width is 0.
    if ((Style != kpsSolid && Style != kpsInsideFrame) || WidthInMM == 0) return 0;
    // Example: a 2 mm pen defined at 1:10000 and viewed at zoomScale 5000 gives 2 × 5000 / 10000 /
    // 1000 = 0.001 m.
    if (ForZoomScale != 0) return WidthInMM * zoomScale / ForZoomScale / kMillimetresPerMetre;
    return WidthInMM / kMillimetresPerMetre;
}

TPenAttrsEx PenAttrsEx(TM2PenStyle style, std::int32_t color, TPenMode mode, double forZoomScale,
                       double widthInMM) {
    return TPenAttrsEx{static_cast<std::uint8_t>(style), widthInMM, forZoomScale, color, mode};
}

TBrushAttrsEx BrushAttrsEx(TM2BrushStyle style, std::int32_t backColor, std::int32_t hatchColor,
                           int transparency) {
    // The parameter is an int, so an out-of-range value reaches the clamp before the byte cast: -3
    // becomes 0 and 25 becomes 10.
    return TBrushAttrsEx{
        static_cast<std::uint8_t>(style), backColor, hatchColor,
        static_cast<std::uint8_t>(std::clamp<int>(transparency, kOpaque, kMaxTransparency))};
}

namespace {

constexpr std::uint32_t kSystemColorFlag = 0x80000000;

// The classic Windows system colours (COLOR_SCROLLBAR .. COLOR_MENUBAR) as
// 0xRRGGBB, indexed by the low byte of a system colour value.
constexpr std::uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0xB5B5B5, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

} // namespace

std::uint32_t HostColorRgb(std::int32_t color) {
    const auto value = static_cast<std::uint32_t>(color);
    if (value & kSystemColorFlag) {
        const std::size_t index = value & 0xFF;
        // An index past the end of the table gives black instead of reading beyond it.
        return index < std::size(kSystemColors) ? kSystemColors[index] : 0;
    }
    // Swaps the red and blue bytes and drops the top byte: 0x00336699 becomes 0x996633.
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}
