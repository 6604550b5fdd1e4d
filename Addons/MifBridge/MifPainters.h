#pragma once
// The painters of the styles an import makes, from the MIF pens, brushes and
// fonts of their targets: colours, pen and brush patterns into the host's,
// and a text's font sized to the height of its texts on the map.

#include "AddonLib/M2Addon.h"
#include "Addons/MifBridge/MifTargets.h"

#include <cstdint>
#include <string>

// 0xRRGGBB to the host's 0x00BBGGRR.
std::int32_t HostColor(std::int32_t mifColor);
TM2PenStyle HostPenStyle(std::int32_t mifPattern);
TM2BrushStyle HostBrushStyle(std::int32_t mifPattern);
// The painter of a new style; textReference is "{table.field}" or empty. A
// text's font is 10 points at 1:10 000 until SizeTextFont sizes it.
TM2PainterAttrs BuildPainter(const TPropsHolder& target, const std::string& textReference);
// The font drawn `height` map units (metres) tall at every scale: the size in
// points holds at the scale 1 : ForZoomScale, which is kept at 1 or above as
// the host reads one below 1 as its inverse. A height below one point (0.35 mm)
// draws one point tall.
void SizeTextFont(TM2Font& font, double height);
