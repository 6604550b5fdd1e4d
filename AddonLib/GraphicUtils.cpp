#include "AddonLib/GraphicUtils.h"

#include <algorithm>

namespace {
constexpr double kMillimetresPerMetre = 1000;
}

double TPenAttrsEx::GetWidthInMeters(double zoomScale) const {
    if ((Style != kpsSolid && Style != kpsInsideFrame) || WidthInMM == 0) return 0;
    if (ForZoomScale != 0) return WidthInMM * zoomScale / ForZoomScale / kMillimetresPerMetre;
    return WidthInMM / kMillimetresPerMetre;
}

TPenAttrsEx PenAttrsEx(TM2PenStyle style, std::int32_t color, TPenMode mode, double forZoomScale,
                       double widthInMM) {
    return TPenAttrsEx{static_cast<std::uint8_t>(style), widthInMM, forZoomScale, color, mode};
}

TBrushAttrsEx BrushAttrsEx(TM2BrushStyle style, std::int32_t backColor, std::int32_t hatchColor,
                           int transparency) {
    return TBrushAttrsEx{
        static_cast<std::uint8_t>(style), backColor, hatchColor,
        static_cast<std::uint8_t>(std::clamp<int>(transparency, kOpaque, kMaxTransparency))};
}
