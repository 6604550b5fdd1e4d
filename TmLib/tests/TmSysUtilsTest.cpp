#include "TmLib/TmSysUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(TmSysUtilsTest, MakePathPutsExactlyOneBackslashBetweenParts) {
    struct TCase {
        std::initializer_list<std::string_view> parts;
        std::string path;
    };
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
    EXPECT_EQ(FindCmdLineParam("id", args), "Project 1");
    EXPECT_EQ(FindCmdLineParam("ACTIVE", args), "0");
    EXPECT_EQ(FindCmdLineParam("empty", args), "");
    EXPECT_EQ(FindCmdLineParam("missing", args), std::nullopt);
    EXPECT_EQ(FindCmdLineParam("i", args), std::nullopt);
}

} // namespace
