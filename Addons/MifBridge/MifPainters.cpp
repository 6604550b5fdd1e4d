/*
 * Turns the MIF pen, brush and font of an import target into the painter of a new host style.
 * BuildPainter picks the painter type from the geometry kind and converts colours and patterns
 * with the helpers above it. SizeTextFont later sets a text font's size and zoom scale from a
 * height on the map.
 */
#include "Addons/MifBridge/MifPainters.h"

#include <algorithm>
#include <cmath>

namespace {

// New text styles keep the nominal size of 10 points, so the wizard's sample
// shows it; the scale at which it holds gives the height on the map.
constexpr std::int32_t kNewTextSize = 10;
// 72 points per inch over 0.0254 m per inch, about 2834.6 points per metre.
constexpr double kPointsPerMetre = 72 / 0.0254;

} // namespace

std::int32_t HostColor(std::int32_t mifColor) {
    const std::uint32_t c = std::uint32_t(mifColor);
    // Swaps the low and high colour bytes and drops the top byte: 0x112233 becomes 0x332211.
    return std::int32_t(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

// Pattern 1 is clear, and any pattern outside the listed ranges, 2 included, is solid; pattern 12
// gives a dash.
TM2PenStyle HostPenStyle(std::int32_t p) {
    if (p == 1) return kpsClear;
    if (p == 3 || p == 4 || p == 10) return kpsDot;
    if ((p >= 5 && p <= 9) || (p >= 11 && p <= 13)) return kpsDash;
    if ((p >= 14 && p <= 17) || p == 23 || p == 25) return kpsDashDot;
    if ((p >= 18 && p <= 22) || p == 24) return kpsDashDotDot;
    return kpsSolid;
}

// As for pens: 1 is clear, unlisted patterns are solid, and each hatch has its base pattern plus a
// range of variants.
TM2BrushStyle HostBrushStyle(std::int32_t p) {
    const auto in = [p](int a, int b) { return p >= a && p <= b; };
    if (p == 1) return kbsClear;
    if (p == 3 || in(19, 23)) return kbsHorizontal;
    if (p == 4 || in(24, 28)) return kbsVertical;
    if (p == 5 || in(29, 33)) return kbsBDiagonal;
    if (p == 6 || in(34, 38)) return kbsFDiagonal;
    if (p == 7 || in(39, 43)) return kbsCross;
    if (p == 8 || in(44, 47)) return kbsDiagCross;
    return kbsSolid;
}

TM2PainterAttrs BuildPainter(const TPropsHolder& target, const std::string& textReference) {
    TM2PainterAttrs painter{};
    const TMIFPropSet& props = target.Props.Props;
    switch (target.Kind) {
    case mgkPoint:
        // A symbol painter takes none of the MIF properties.
        painter.PainterType = kptSymbol;
        return painter;
    case mgkText: {
        painter.PainterType = kptText;
        TM2PainterAttrs::TText& text = painter.Text();
        text.Text.Set(textReference.empty() ? std::string("Текст") : textReference);
        text.Font.Name.Set("Arial");
        text.Font.Size = 10;
        text.Font.ForZoomScale = 0.0001;
        text.Font.CharSet = 204;
        if (props.Font) {
            text.Font.Name.Set(Utf8Left(props.Font->Name, 63));
            // Only the low three style bits are kept.
            text.Font.Style = props.Font->Style & 7;
            text.Font.Color = HostColor(props.Font->ForeColor);
        }
        return painter;
    }
    case mgkLinear:
    case mgkPolygonal:
        break;
    default:
        throw Exception("Import MifMid: Internal error #101");
    }
    painter.PainterType = kptSimple;
    TM2PainterAttrs::TSimple& simple = painter.Simple();
    if (props.Pen) {
        simple.Pen.Style = HostPenStyle(props.Pen->Pattern);
        simple.Pen.WidthInMM = props.Pen->Width;
        simple.Pen.ForZoomScale = 4.0;
        simple.Pen.Color = HostColor(props.Pen->Color);
    }
    TM2Brush& brush = simple.Brush;
    if (!props.Brush) {
        // Without a brush, the default style is kept with white back and hatch colours.
        brush.BackColor = brush.HatchColor = 0xFFFFFF;
        return painter;
    }
    brush.Style = HostBrushStyle(props.Brush->Pattern);
    if (brush.Style == kbsSolid) {
        // A solid MIF brush's foreground becomes the host's back colour.
        brush.BackColor = HostColor(props.Brush->ForeColor);
        return painter;
    }
    brush.HatchColor = HostColor(props.Brush->ForeColor);
    // A hatched brush draws its foreground as the hatch; with no MIF background, the back is made
    // hollow.
    if (props.Brush->HasBackColor)
        brush.BackColor = HostColor(props.Brush->BackColor);
    else
        brush.HollowBack = kHostTrue;
    return painter;
}

void SizeTextFont(TM2Font& font, double height) {
    const double points = height * kPointsPerMetre;
    if (!std::isfinite(points) || points < 1) {
        font.Size = 1;
        font.ForZoomScale = 1;
        return;
    }
    // A height of 2 m is about 5669 points, giving Size 10 and ForZoomScale 566.9. A height of
    // 0.001 m is about 2.83 points, giving Size 2 (cut, not rounded) and scale about 1.42.
    font.Size = std::int32_t(std::min(points, double(kNewTextSize)));
    font.ForZoomScale = points / font.Size;
}
