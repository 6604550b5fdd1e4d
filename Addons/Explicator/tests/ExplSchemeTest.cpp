/*
 * Tests the scheme item text and the tab-indented scheme file. An item text holds the map name in
 * parentheses, the layer name in brackets, the style name, the layer and style ids in braces and,
 * for a non-zero radius, a buffer marker. SchemeItemText writes it and ParseSchemeItem reads it
 * back, taking ids and radius from the end so markers inside names do no harm. WithRadius sets,
 * replaces or removes the marker. The scheme file puts each scheme layer caption on a line, its
 * items below it indented by one tab, in the ANSI page with CRLF; reading skips lines that have no
 * parent.
 */
#include "Addons/Explicator/ExplScheme.h"

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Builds an item from plain strings, turning the two id strings into M2ID values.
TSchemeItem Item(std::string map, std::string layer, std::string style, const char* layerID,
                 const char* styleID, double radius) {
    return {std::move(map), std::move(layer), std::move(style), M2ID(layerID), M2ID(styleID),
            radius};
}

// Compares field by field, the ids through Get(), and prints the item text with any failure.
void ExpectSame(const TSchemeItem& read, const TSchemeItem& written, const std::string& text) {
    EXPECT_EQ(read.MapName, written.MapName) << text;
    EXPECT_EQ(read.LayerName, written.LayerName) << text;
    EXPECT_EQ(read.StyleName, written.StyleName) << text;
    EXPECT_EQ(read.LayerID.Get(), written.LayerID.Get()) << text;
    EXPECT_EQ(read.StyleID.Get(), written.StyleID.Get()) << text;
    EXPECT_EQ(read.Radius, written.Radius) << text;
}

TEST(ExplSchemeTest, ItemTextsHaveTheirFormatAndReadBack) {
    const struct {
        TSchemeItem Item;
        const char* Text;
    } cases[] = {
        {Item("План", "Угодья", "", "L2", "", 0), "(План).[Угодья]. {L2}{} "},
        {Item("План", "Угодья", "Пашня", "L2", "S7", 0), "(План).[Угодья].Пашня {L2}{S7} "},
        {Item("План", "Дороги", "Ось", "L3", "S9", 2.5),
         "(План).[Дороги].Ось {L3}{S9}  <БЗ 2.5 БЗ>"},
    };
    // An item text always ends in a blank after the ids, even with an empty style and "{}", and a
    // radius marker adds one more blank before itself.
    for (const auto& c : cases) {
        EXPECT_EQ(SchemeItemText(c.Item), c.Text);
        ExpectSame(ParseSchemeItem(c.Text), c.Item, c.Text);
    }
}

// Names may hold any of the markers; the ids and the radius still come out
// right, since they are read from the end.
TEST(ExplSchemeTest, MarkersInsideNamesDoNotShiftTheIdsOrTheRadius) {
    // The names hold brace pairs, a whole buffer marker and halves of one, each of which would
    // mislead a parse from the start.
    for (const TSchemeItem& item :
         {Item("Карта {1}{2} ", "Слой <БЗ 9 БЗ>", "Лес {старый}", "L12", "S34", 0),
          Item("Карта", "Слой", "Стиль} {x}{y} <БЗ 7", "L1", "S2", 3),
          Item("Карта", "Слой", "Стиль БЗ>", "L1", "", 0)}) {
        const std::string text = SchemeItemText(item);
        const TSchemeItem read = ParseSchemeItem(text);
        EXPECT_EQ(read.LayerID.Get(), item.LayerID.Get()) << text;
        EXPECT_EQ(read.StyleID.Get(), item.StyleID.Get()) << text;
        EXPECT_EQ(read.Radius, item.Radius) << text;
    }
}

TEST(ExplSchemeTest, ARadiusIsSetReplacedAndRemoved) {
    const std::string plain = "(П).[С].Ст {L1}{S1} ";
    // A radius of 5 prints as "5" and 0.25 as "0.25". A radius of 0 removes the marker and leaves
    // the ids as they were.
    const std::string buffered = WithRadius(plain, 5);
    EXPECT_EQ(buffered, plain + " <БЗ 5 БЗ>");
    EXPECT_EQ(WithRadius(buffered, 0.25), plain + " <БЗ 0.25 БЗ>");
    EXPECT_EQ(ParseSchemeItem(WithRadius(buffered, 0)).Radius, 0);
    EXPECT_EQ(ParseSchemeItem(WithRadius(buffered, 0)).StyleID.Get(), "S1");
    // Either decimal separator is read.
    EXPECT_EQ(ParseSchemeItem(plain + " <БЗ 1,5 БЗ>").Radius, 1.5);
}

class ExplSchemeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFile = std::filesystem::path(::testing::TempDir()) /
                ("ExplSchemeFileTest-" + std::to_string(::getpid()) + ".exs");
    }
    void TearDown() override { std::filesystem::remove(FFile); }
    std::filesystem::path FFile;
};

TEST_F(ExplSchemeFileTest, ASchemeFileReadsBackAsTheSameTreeIn1251WithCrLf) {
    TExplScheme scheme;
    scheme.Layers = {{"Пашня", {"(План).[Угодья].Пашня {L2}{S7} ", "(План).[Сады]. {L5}{} "}},
                     {"Пустой слой схемы", {}},
                     {"Дороги", {"(План).[Дороги].Ось {L3}{S9}  <БЗ 2.5 БЗ>"}}};
    WriteSchemeFile(scheme, FFile);
    std::ifstream in(FFile, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Each caption is a line, and each item a line led by one tab. An empty scheme layer is a
    // caption line alone, and every line ends with CRLF.
    EXPECT_EQ(bytes.str(), Utf8ToAnsi("Пашня\r\n\t(План).[Угодья].Пашня {L2}{S7} \r\n"
                                      "\t(План).[Сады]. {L5}{} \r\nПустой слой схемы\r\n"
                                      "Дороги\r\n\t(План).[Дороги].Ось {L3}{S9}  <БЗ 2.5 БЗ>\r\n"));
    const TExplScheme read = ReadSchemeFile(FFile);
    ASSERT_EQ(read.Layers.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.Layers[i].Caption, scheme.Layers[i].Caption);
        EXPECT_EQ(read.Layers[i].Items, scheme.Layers[i].Items);
    }
}

// An item before any scheme layer, or one indented deeper, has no parent:
// it is skipped, and never becomes a child of nothing.
TEST(ExplSchemeTest, LinesWithoutAParentAreSkipped) {
    // The first tabbed line comes before any caption, the empty line is ignored, the LF-only
    // caption line is accepted and the double-tabbed line sits too deep. Only the last line joins
    // "Лес".
    const TExplScheme read = ParseSchemeTreeText("\tсирота {L1}{} \r\n\r\nЛес\n\t\tглубже\r\n"
                                                 "\t(П).[Лес]. {L4}{} \r\n");
    ASSERT_EQ(read.Layers.size(), 1u);
    EXPECT_EQ(read.Layers[0].Caption, "Лес");
    EXPECT_EQ(read.Layers[0].Items, std::vector<std::string>{"(П).[Лес]. {L4}{} "});
}

TEST_F(ExplSchemeFileTest, AMissingFileIsAnErrorNamingIt) {
    try {
        // The error's message must contain the missing file's path.
        ReadSchemeFile(FFile);
        FAIL() << "read a missing file";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find(FFile.string()), std::string::npos) << e.what();
    }
}

} // namespace
