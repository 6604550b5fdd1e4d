/*
 * Tests the DXF writer and its number format, with output read back through TDxfReader. A writer
 * is used in this order: construct it with a path and options, call WriteHeader with a placeholder
 * box and the UCS axes, then write Group, Extend and section calls, and finally call Finish with
 * the limits. Until Finish, the output lives in a temporary file beside the target. Finish
 * rewrites the fixed-width extents and limits in place and moves the file to its final name. The
 * tests check number text, line layout, code pages, the decimal separator, the file's lifecycle
 * and the extents of an empty drawing.
 */
#include "Addons/DxfBridge/DxfWriter.h"

#include "Addons/DxfBridge/DxfReader.h"
#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"
#include "TmLib/Parsers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Numbers are written in positional form without an exponent, using the chosen separator. Negative
// zero becomes "0", and digits past the eighteenth decimal place are dropped: 1e-10/3 keeps 18
// decimals, 3.0000000000000005e-10 keeps only up to its 3 after trailing zeros go, and 1e-30
// becomes "0". NaN and the infinities are written as words.
TEST(DxfNumber, WritesTheShortestExactPositionalForm) {
    const struct {
        double Value;
        char Separator;
        std::string Text;
    } cases[] = {
        {0, '.', "0"},
        {-0.0, '.', "0"},
        {1, '.', "1"},
        {-1.5, '.', "-1.5"},
        {-1.5, ',', "-1,5"},
        {0.1, '.', "0.1"},
        {1e20, '.', "100000000000000000000"},
        {123456789.123, ',', "123456789,123"},
        {1e-7, '.', "0.0000001"},
        {1e-30, '.', "0"},
        {-1e-30, '.', "0"},
        {1.0000000000000002, '.', "1.0000000000000002"},
        {1e-10 / 3, '.', "0.000000000033333333"},
        {3.0000000000000005e-10, ',', "0,0000000003"},
        {std::nan(""), '.', "NAN"},
        {kInf, '.', "INF"},
        {-kInf, ',', "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DxfNumber(c.Value, c.Separator), c.Text) << c.Value;
}

// One group as the test expects it. The variant picks the writer's Group overload through
// std::visit.
struct TGroup {
    int Code;
    std::variant<std::string, double, std::int64_t> Value;
};

// Cyrillic, so the two code pages give different bytes for it.
const std::string kLayerName = "Дороги";

// The drawing's tables and entities as the reader must see them again.
const std::vector<TGroup> kBody = {
    {0, "SECTION"},
    {2, "TABLES"},
    {0, "TABLE"},
    {2, "LAYER"},
    {70, std::int64_t{1}},
    {0, "LAYER"},
    {2, kLayerName},
    {70, std::int64_t{0}},
    {62, std::int64_t{7}},
    {6, "CONTINUOUS"},
    {0, "ENDTAB"},
    {0, "ENDSEC"},
    {0, "SECTION"},
    {2, "ENTITIES"},
    {0, "POLYLINE"},
    {8, kLayerName},
    {66, std::int64_t{1}},
    {10, 0.0},
    {20, 0.0},
    {70, std::int64_t{1}},
    {0, "VERTEX"},
    {8, kLayerName},
    {10, -12.5},
    {20, 3.25},
    {42, 0.41421356237309503},
    {0, "VERTEX"},
    {8, kLayerName},
    {10, 7305123.123456},
    {20, -0.1},
    {0, "SEQEND"},
    {0, "TEXT"},
    {8, kLayerName},
    {10, 1.5},
    {20, 2.5},
    {40, 2.0},
    {1, "Мост №1"},
    {0, "POINT"},
    {8, kLayerName},
    {10, 4.0},
    {20, 5.0},
    {0, "ENDSEC"},
};
// The points passed to Extend: the two polyline vertices, the text's insertion point and the
// POINT.
const std::pair<double, double> kPoints[] = {
    {-12.5, 3.25}, {7305123.123456, -0.1}, {1.5, 2.5}, {4, 5}};
const TM2Rect kPointsBounds{-12.5, -0.1, 7305123.123456, 5};
// Deliberately not the real box, to show that Finish replaces it whenever points were added.
const TM2Rect kPlaceholder{0, 0, 1, 1};

class DxfWriterTest : public testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own directory named from the process ID and the test name, so
        // parallel runs do not share files.
        FDir = fs::temp_directory_path() /
               ("DxfWriterTest." + std::to_string(getpid()) + "." +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    static std::string Bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Every group of the file through our reader, in the code page its header names.
    static std::vector<std::pair<int, std::string>> ReadBack(const std::string& bytes) {
        std::istringstream stream(bytes);
        // The reader reads from an in-memory stream, using a buffer size of 4096.
        TDxfReader reader(stream, 4096);
        std::vector<std::pair<int, std::string>> groups;
        for (reader.Next(); !reader.AtEof(); reader.Next()) {
            groups.emplace_back(reader.Code(), reader.Value());
            // When the previous group's value was $DWGCODEPAGE, the current one is the code page
            // name. From then on the reader decodes values with it, so the later Cyrillic names
            // compare equal to kLayerName.
            if (groups.size() >= 2 && groups[groups.size() - 2].second == "$DWGCODEPAGE")
                reader.SetDrawingCodePage("AC1009", groups.back().second);
        }
        // Ended would be true if input ran out before the 0 EOF group.
        EXPECT_FALSE(reader.Ended()) << "no 0 EOF";
        return groups;
    }

    // The values of the groups that follow header variable `name`.
    static std::vector<std::string> Variable(const std::vector<std::pair<int, std::string>>& groups,
                                             std::string_view name, size_t count) {
        // Finds the first code 9 group with the name and needs count groups after it. When the
        // name is missing, it fails the test and returns empty strings.
        for (size_t i = 0; i + count < groups.size(); ++i)
            if (groups[i].first == 9 && groups[i].second == name) {
                std::vector<std::string> values;
                for (size_t k = 1; k <= count; ++k)
                    values.push_back(groups[i + k].second);
                return values;
            }
        ADD_FAILURE() << name << " missing";
        return std::vector<std::string>(count);
    }

    static std::pair<double, double> PointOf(const std::vector<std::pair<int, std::string>>& groups,
                                             std::string_view name) {
        const std::vector<std::string> values = Variable(groups, name, 2);
        // Parses with either decimal separator, so the same check works for both option sets.
        return {StrToRealAnySep(values[0]), StrToRealAnySep(values[1])};
    }

    fs::path FDir;
};

TEST_F(DxfWriterTest, ADrawingReadsBackInBothCodePagesAndWithTheDecimalComma) {
    // Point with the ANSI page and comma with the OEM page, so both separators and both code pages
    // are covered.
    for (const TDxfWriterOptions options :
         {TDxfWriterOptions{'.', false}, TDxfWriterOptions{',', true}}) {
        SCOPED_TRACE(options.OemText ? "866, comma" : "1251, point");
        const fs::path path = FDir / "drawing.dxf";
        const TM2Rect limits{-100, -200, 8e6, 300.5};
        {
            TDxfWriter writer(path, options);
            writer.WriteHeader(kPlaceholder, {0.6, 0.8}, {-0.8, 0.6});
            for (const TGroup& g : kBody)
                std::visit([&](const auto& value) { writer.Group(g.Code, value); }, g.Value);
            for (const auto& [x, y] : kPoints)
                writer.Extend(x, y);
            writer.Finish(limits);
        }
        const std::string bytes = Bytes(path);

        // Lines: CR LF each, codes after exactly one blank, the rewritten
        // placeholders still 32 characters, so nothing after them moved.
        ASSERT_TRUE(bytes.ends_with("\r\n"));
        std::vector<std::string> lines;
        // Splits at each CR LF. Any stray CR or LF left inside a line fails the check below.
        for (size_t at = 0, end; at < bytes.size(); at = end + 2) {
            end = bytes.find("\r\n", at);
            lines.push_back(bytes.substr(at, end - at));
        }
        for (const std::string& line : lines)
            ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        ASSERT_EQ(lines.size() % 2, 0u);
        // Code lines are the even lines. Each is a leading space followed only by digits.
        for (size_t i = 0; i < lines.size(); i += 2)
            ASSERT_TRUE(lines[i].size() >= 2 && lines[i][0] == ' ' &&
                        lines[i].find_first_not_of("0123456789", 1) == std::string::npos)
                << lines[i];
        // The x and y values two and four lines after each name are padded to 32 characters.
        // Finish therefore overwrites them without moving anything that follows.
        for (const char* name : {"$EXTMIN", "$EXTMAX", "$LIMMIN", "$LIMMAX"}) {
            const auto at = std::find(lines.begin(), lines.end(), name) - lines.begin();
            ASSERT_LT(at + 4, std::ptrdiff_t(lines.size())) << name;
            EXPECT_EQ(lines[size_t(at) + 2].size(), 32u) << name;
            EXPECT_EQ(lines[size_t(at) + 4].size(), 32u) << name;
        }

        // The values in the chosen code page and separator.
        const std::string layer = options.OemText ? Utf8ToOem(kLayerName) : Utf8ToAnsi(kLayerName);
        const std::string other = options.OemText ? Utf8ToAnsi(kLayerName) : Utf8ToOem(kLayerName);
        // The name appears as a whole line in the chosen page's bytes, and the other page's
        // encoding of it appears nowhere.
        EXPECT_NE(bytes.find("\r\n" + layer + "\r\n"), std::string::npos);
        EXPECT_EQ(bytes.find(other), std::string::npos);
        // The large coordinate is written in full, with the chosen separator between its integer
        // and fractional parts.
        EXPECT_NE(bytes.find(std::string("7305123") + options.DecimalSeparator + "123456"),
                  std::string::npos);

        const auto groups = ReadBack(bytes);
        EXPECT_EQ(Variable(groups, "$ACADVER", 1)[0], "AC1009");
        EXPECT_EQ(Variable(groups, "$DWGCODEPAGE", 1)[0], options.OemText ? "dos866" : "ansi_1251");
        EXPECT_EQ(PointOf(groups, "$EXTMIN"),
                  (std::pair{double{kPointsBounds.X1}, double{kPointsBounds.Y1}}));
        EXPECT_EQ(PointOf(groups, "$EXTMAX"),
                  (std::pair{double{kPointsBounds.X2}, double{kPointsBounds.Y2}}));
        EXPECT_EQ(PointOf(groups, "$LIMMIN"), (std::pair{double{limits.X1}, double{limits.Y1}}));
        EXPECT_EQ(PointOf(groups, "$LIMMAX"), (std::pair{double{limits.X2}, double{limits.Y2}}));
        // The header also carries a line type scale of 1 and the UCS axes passed to WriteHeader.
        EXPECT_EQ(StrToRealAnySep(Variable(groups, "$LTSCALE", 1)[0]), 1);
        EXPECT_EQ(PointOf(groups, "$UCSXDIR"), std::pair(0.6, 0.8));
        EXPECT_EQ(PointOf(groups, "$UCSYDIR"), std::pair(-0.8, 0.6));

        // The body follows the header's ENDSEC, group for group.
        const auto endsec =
            std::find(groups.begin(), groups.end(), std::pair(0, std::string("ENDSEC")));
        ASSERT_EQ(groups.end() - endsec - 1, std::ptrdiff_t(kBody.size()));
        for (size_t i = 0; i < kBody.size(); ++i) {
            const auto& [code, value] = endsec[std::ptrdiff_t(i) + 1];
            EXPECT_EQ(code, kBody[i].Code) << i;
            if (const auto* text = std::get_if<std::string>(&kBody[i].Value))
                EXPECT_EQ(value, *text) << i;
            else if (const auto* number = std::get_if<double>(&kBody[i].Value))
                EXPECT_EQ(StrToRealAnySep(value), *number) << i;
            else
                EXPECT_EQ(StrToInt(value), std::get<std::int64_t>(kBody[i].Value)) << i;
        }
    }
}

// A writer destroyed without Finish removes its temporary file and leaves the directory empty.
// Finish moves the output to its final name, and writing after Finish throws.
TEST_F(DxfWriterTest, NoFileAtTheFinalNameUntilFinishAndNoneLeftWithoutIt) {
    const fs::path path = FDir / "drawing.dxf";
    fs::path temporary;
    {
        TDxfWriter writer(path, {});
        temporary = writer.TemporaryPath();
        // The temporary file sits in the target's own directory, so the final move stays on one
        // file system.
        EXPECT_EQ(temporary.parent_path(), path.parent_path());
        writer.WriteHeader(kPlaceholder, {1, 0}, {0, 1});
        writer.BeginSection("ENTITIES");
        EXPECT_TRUE(fs::exists(temporary));
        EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_TRUE(fs::is_empty(FDir));

    TDxfWriter writer(path, {});
    writer.WriteHeader(kPlaceholder, {1, 0}, {0, 1});
    writer.Finish(kPlaceholder);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(writer.TemporaryPath()));
    EXPECT_THROW(writer.Group(0, "POINT"), Exception);
}

// With no finite point ever passed to Extend, Extents stays false and the header keeps the
// placeholder box, while the limits given to Finish are still written.
TEST_F(DxfWriterTest, AnEmptyDrawingKeepsThePlaceholderBoxAsItsExtents) {
    const fs::path path = FDir / "empty.dxf";
    const TM2Rect placeholder{-5.5, 2, 10, 20.25};
    {
        TDxfWriter writer(path, {});
        writer.WriteHeader(placeholder, {1, 0}, {0, 1});
        writer.BeginSection("ENTITIES");
        writer.EndSection();
        writer.Extend(std::nan(""), kInf); // not a point: the box stays finite
        EXPECT_FALSE(writer.Extents());
        writer.Finish({0, 0, 100, 100});
    }
    const auto groups = ReadBack(Bytes(path));
    EXPECT_EQ(PointOf(groups, "$EXTMIN"),
              (std::pair{double{placeholder.X1}, double{placeholder.Y1}}));
    EXPECT_EQ(PointOf(groups, "$EXTMAX"),
              (std::pair{double{placeholder.X2}, double{placeholder.Y2}}));
    EXPECT_EQ(PointOf(groups, "$LIMMAX"), std::pair(100.0, 100.0));
}

} // namespace
