#include "Platform/OleDate.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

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

// OLE numbers as ISO text: the time of day is the fraction, counted forward
// from midnight also for days before the epoch.
TEST(OleDateTest, TextOfDatesAndTimes) {
    using P = TOleDatePart;
    const struct {
        double Value;
        P Part;
        std::optional<std::string> Text;
    } cases[] = {
        {45322, P::odpDate, "2024-01-31"},
        {45322.25, P::odpDateTime, "2024-01-31T06:00:00.000Z"},
        {0.5, P::odpTime, "12:00:00"},
        {-1.25, P::odpDateTime, "1899-12-29T06:00:00.000Z"},
        {2.9999999999, P::odpDateTime, "1900-01-02T00:00:00.000Z"},
        {25569.0000115741, P::odpDateTime, "1970-01-01T00:00:01.000Z"},
        {1e300, P::odpDate, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), P::odpDate, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OleDateText(c.Value, c.Part), c.Text) << c.Value;
}

// 45322.25: 2024-01-31 06:00.
TEST(OleDateTest, FormatByPattern) {
    const struct {
        double Value;
        const char* Format;
        std::optional<std::string> Text;
    } cases[] = {
        {45322.25, "yyyymmdd", "20240131"},
        {45322.25, "dd.mm.yy", "31.01.24"},
        {45322.25, "d/m/yyyy hh:mm", "31/1/2024 06:00"},
        {45322.25 + 5.0 / 1440, "hh:nn 'ч'", "06:05 ч"},
        {std::numeric_limits<double>::quiet_NaN(), "yyyymmdd", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OleDateFormat(c.Value, c.Format), c.Text) << c.Format;
}

} // namespace
