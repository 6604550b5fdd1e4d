/*
 * Tests three text helpers by example: MakePath joins path parts with exactly one backslash at
 * each joint, FindCmdLineParam picks the value of a "-name:value" or "/name:value" argument, and
 * FormatText fills printf-like specifiers in order or by index.
 */
#include "TmLib/TmSysUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(TmSysUtilsTest, MakePathPutsExactlyOneBackslashBetweenParts) {
    struct TCase {
        std::initializer_list<std::string_view> parts;
        std::string path;
    };
    // Empty parts are skipped and doubled backslashes at a joint collapse, so {"A\\\\", "",
    // "\\\\B"} gives "A\\B"; a trailing backslash on the last part is kept.
    const TCase cases[] = {
        {{"\\Software\\Corvale", "GIS"}, "\\Software\\Corvale\\GIS"},
        {{"\\Software\\", "\\GIS\\", "{ID}"}, "\\Software\\GIS\\{ID}"},
        {{"A\\\\", "", "\\\\B"}, "A\\B"},
        {{"", "A", ""}, "A"},
        {{"A", "B\\"}, "A\\B\\"},
        {{}, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MakePath(c.parts), c.path);
}

TEST(TmSysUtilsTest, FindCmdLineParamTakesDashOrSlashNameColonValue) {
    const std::vector<std::string> args = {"prog",   "-ID:Project 1", "/active:0",
                                           "-idx:9", "active:1",      "-empty:"};
    // Names match case-insensitively: "id" finds "-ID:Project 1".
    EXPECT_EQ(FindCmdLineParam("id", args), "Project 1");
    EXPECT_EQ(FindCmdLineParam("ACTIVE", args), "0");
    EXPECT_EQ(FindCmdLineParam("empty", args), "");
    EXPECT_EQ(FindCmdLineParam("missing", args), std::nullopt);
    // Only a whole name matches, so "i" finds neither "-ID" nor "-idx".
    EXPECT_EQ(FindCmdLineParam("i", args), std::nullopt);
}

} // namespace

namespace {

TEST(TmSysUtilsTest, FormatTextFillsSequentialAndIndexedSpecifiers) {
    EXPECT_EQ(FormatText("Проверка слоя \"%s\" (%d / %d)", {"Дороги", "2", "5"}),
              "Проверка слоя \"Дороги\" (2 / 5)");
    // The plain %s after %0:s takes index 1, so a sequential specifier continues from the last
    // indexed one.
    EXPECT_EQ(FormatText("%1:s then %0:s then %s", {"a", "b"}), "b then a then b");
    EXPECT_EQ(FormatText("100%% of %s, %s left", {"x"}), "100% of x, %s left");
    // Unknown specifiers and a lone trailing % are copied unchanged.
    EXPECT_EQ(FormatText("%x %5 %", {"a"}), "%x %5 %");
}

} // namespace
