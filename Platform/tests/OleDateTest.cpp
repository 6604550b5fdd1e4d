#include "Platform/OleDate.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct TDateCase {
    int Year, Month, Day;
    std::optional<double> Days;
};

// Known OLE dates (the epoch, the first of 1900, the Unix epoch, a leap day)
// and numbers that name no day, some of which would wrap into one.
TEST(OleDateTest, DaysSinceTheEpochOrNoneForNoDay) {
    const TDateCase cases[] = {
        {1899, 12, 30, 0.0},         {1900, 1, 1, 2.0},           {1899, 12, 29, -1.0},
        {1970, 1, 1, 25569.0},       {2024, 2, 29, 45351.0},      {2000, 2, 29, 36585.0},
        {2023, 2, 29, std::nullopt}, {1900, 2, 29, std::nullopt}, {2024, 13, 1, std::nullopt},
        {2024, 0, 1, std::nullopt},  {2024, 1, 0, std::nullopt},  {2024, 1, 257, std::nullopt},
        {2024, -1, 1, std::nullopt}, {70000, 1, 1, std::nullopt},
    };
    for (const TDateCase& c : cases)
        EXPECT_EQ(OleDate(c.Year, c.Month, c.Day), c.Days)
            << c.Year << "-" << c.Month << "-" << c.Day;
}

} // namespace
