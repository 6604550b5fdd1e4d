#pragma once
// The pen and brush records of the add-ons' own settings (Trace keeps its
// line and buffer-zone looks in them): GDI style numbers and Windows colour
// values, as the host's painter records have them, plus a pen width that may
// follow the map's scale and a brush transparency. Painting them is the
// window code's business (AddonLib/Ui/FillRules).
//
//   TPenAttrsEx (22 bytes, packed)      TBrushAttrsEx (10 bytes, packed)
//   0  Style         byte  TM2PenStyle  0  Style         byte  TM2BrushStyle
//   1  WidthInMM     double             1  BackColor     int32
//   9  ForZoomScale  double             5  HatchColor    int32
//   17 Color         int32              9  Transparency  byte  0..10
//   21 Mode          byte  TPenMode

#include "Sdk/M2Constants.h"

#include <cstddef>
#include <cstdint>

// The raster operation of a pen, in the GDI order.
enum TPenMode : std::uint8_t {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor,
};

// Brush transparency: 0 opaque, 1 transparent, 2..10 translucent levels.
inline constexpr std::uint8_t kOpaque = 0;
inline constexpr std::uint8_t kTransparent = 1;
inline constexpr std::uint8_t kMaxTransparency = 10;

#pragma pack(push, 1)
struct TPenAttrsEx {
    std::uint8_t Style; // TM2PenStyle
    double WidthInMM;
    // The scale denominator at which WidthInMM holds; 0 for a fixed width.
    double ForZoomScale;
    std::int32_t Color;
    std::uint8_t Mode; // TPenMode

    // 0 unless the pen is solid or inside-frame with a width; else
    // WidthInMM × zoomScale / ForZoomScale / 1000 (WidthInMM / 1000 for a
    // fixed width).
    double GetWidthInMeters(double zoomScale) const;
};

struct TBrushAttrsEx {
    std::uint8_t Style; // TM2BrushStyle
    std::int32_t BackColor;
    std::int32_t HatchColor;
    std::uint8_t Transparency;
};
#pragma pack(pop)

static_assert(sizeof(TPenAttrsEx) == 22);
static_assert(offsetof(TPenAttrsEx, WidthInMM) == 1 && offsetof(TPenAttrsEx, Color) == 17 &&
              offsetof(TPenAttrsEx, Mode) == 21);
static_assert(sizeof(TBrushAttrsEx) == 10);
static_assert(offsetof(TBrushAttrsEx, HatchColor) == 5 &&
              offsetof(TBrushAttrsEx, Transparency) == 9);

TPenAttrsEx PenAttrsEx(TM2PenStyle style, std::int32_t color, TPenMode mode = pmCopy,
                       double forZoomScale = 0, double widthInMM = 0);
// The transparency is clamped to 0..10: a settings key edited by hand must
// neither name a pattern that does not exist nor overflow the fill's alpha.
TBrushAttrsEx BrushAttrsEx(TM2BrushStyle style, std::int32_t backColor, std::int32_t hatchColor,
                           int transparency);

// A host colour (Windows 0x00BBGGRR; with the system-colour flag 0x80000000
// the low byte indexes the classic Windows system colours) as 0xRRGGBB; an
// unknown system colour is black.
std::uint32_t HostColorRgb(std::int32_t color);
