// Layouts are checked where they are declared; this file checks what a
// static_assert cannot: strings going through the records, the variant
// accessors, and that the interface ids were not pasted twice.

#include "Sdk/M2Interfaces.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr std::array kInterfaceIds = {
    IM2ErrorInfo::Iid,
    IM2AddOnManager::Iid,
    IM2GISDatabase::Iid,
    IM2MapProject::Iid,
    IM2MapObjects::Iid,
    IM2MapView::Iid,
    IM2Contour::Iid,
    IM2ShapeList::Iid,
    IM2Style::Iid,
    IM2IDsList::Iid,
    IM2IDsEnum::Iid,
    IM2ParamsList::Iid,
    IM2GeometryLib::Iid,
    IM2Preferences::Iid,
    IM2AddOn::Iid,
    IM2MacroAttrsList::Iid,
    IM2ContextMacroAttrsList::Iid,
    IM2Editor::Iid,
    IUnknown::Iid,
    IStream::Iid,
};

constexpr bool AllDistinct() {
    for (std::size_t i = 0; i < kInterfaceIds.size(); ++i)
        for (std::size_t j = i + 1; j < kInterfaceIds.size(); ++j)
            if (kInterfaceIds[i] == kInterfaceIds[j]) return false;
    return true;
}
static_assert(AllDistinct(), "two interfaces share an id");

// n copies of a two-byte Cyrillic letter.
std::string Cyrillic(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += "Ж";
    return text;
}

TEST(M2RecordsTest, StringsReadBackAndAreCutAtCapacityInCharacters) {
    TM2AddOnAttrs attrs{};
    attrs.Name.Set("Трассировка");
    attrs.Hint.Set(Cyrillic(70));
    attrs.SDKVersion = kM2SDKVersion;
    EXPECT_EQ(attrs.Name.Get(), "Трассировка");
    // 63 letters of two UTF-8 bytes each: the cut counts characters.
    EXPECT_EQ(attrs.Hint.Get(), Cyrillic(63));
    EXPECT_EQ(attrs.Hint.Bytes[0], 63);
    // The neighbours of the string fields are untouched.
    EXPECT_EQ(attrs.Options, 0);
    EXPECT_EQ(attrs.SDKVersion, 260);

    TM2LayerAttrs layer{};
    layer.Name.Set(Cyrillic(200));
    layer.VisibleMin = 500;
    EXPECT_EQ(layer.Name.Get(), Cyrillic(127));
    EXPECT_EQ(layer.VisibleMin, 500);

    EXPECT_EQ(M2ID(Cyrillic(20)).Get(), Cyrillic(15));
}

TEST(M2RecordsTest, IdsCompareByTheirCharactersOnly) {
    TM2ID a = M2ID("L12");
    TM2ID b = M2ID("L12");
    b.Bytes[10] = 0x55; // past the length: not part of the id
    EXPECT_TRUE(SameID(a, b));
    EXPECT_FALSE(SameID(a, M2ID("L1")));
    EXPECT_FALSE(SameID(a, M2ID("L13")));
    EXPECT_TRUE(IsNoID(kNoID));
    EXPECT_FALSE(IsNoID(a));
    EXPECT_TRUE(SameID(kNoID, M2ID("")));
}

TEST(M2RecordsTest, ContourCommandsPlaceTheirArgumentsAtTheFixedOffsets) {
    auto bytesOf = [](const TM2ContourCommand& command) {
        std::array<std::uint8_t, sizeof(TM2ContourCommand)> bytes{};
        std::memcpy(bytes.data(), &command, bytes.size());
        return bytes;
    };
    auto doubleAt = [](const auto& bytes, std::size_t offset) {
        double value;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    };

    const TM2ContourCommand arc = TM2ContourCommand::ArcTo({1.5, -2.5}, 0.25);
    const auto arcBytes = bytesOf(arc);
    EXPECT_EQ(arcBytes[0], kcmArcTo);
    EXPECT_EQ(doubleAt(arcBytes, 4), 1.5);
    EXPECT_EQ(doubleAt(arcBytes, 12), -2.5);
    EXPECT_EQ(doubleAt(arcBytes, 20), 0.25);
    EXPECT_EQ(arc.Point().Y, -2.5);
    EXPECT_EQ(arc.Convexity(), 0.25);

    const TM2ContourCommand close = TM2ContourCommand::CloseByArc(-0.5);
    EXPECT_EQ(doubleAt(bytesOf(close), 4), -0.5);
    EXPECT_EQ(close.Convexity(), -0.5);
    EXPECT_FALSE(close.HasPoint());
    EXPECT_EQ(close.Point().X, 0);

    // A line reads the bytes where an arc keeps its convexity as nothing.
    const TM2ContourCommand line = TM2ContourCommand::LineTo({3, 4});
    EXPECT_EQ(line.CommandType, kcmLineTo);
    EXPECT_EQ(line.Point().X, 3);
    EXPECT_EQ(line.Convexity(), 0);
    EXPECT_EQ(doubleAt(bytesOf(line), 20), 0);
    EXPECT_EQ(TM2ContourCommand::CloseByLine().Convexity(), 0);
}

TEST(M2RecordsTest, PainterPartsShareTheVariantBytes) {
    TM2PainterAttrs painter{};
    painter.PainterType = kptText;
    painter.Text().Text.Set("{DXF_TABLE.DXF_TEXT}");
    painter.Text().Font.CharSet = 204;
    EXPECT_EQ(painter.Text().Text.Get(), "{DXF_TABLE.DXF_TEXT}");

    std::int32_t charSet;
    std::memcpy(&charSet, reinterpret_cast<const std::uint8_t*>(&painter) + 344 + 88,
                sizeof charSet);
    EXPECT_EQ(charSet, 204);

    painter.PainterType = kptSymbol;
    painter.Symbol().PaintMethod = kspArrow;
    EXPECT_EQ(painter.Simple().Pen.Style, 8); // the same four bytes at 88
}

} // namespace
