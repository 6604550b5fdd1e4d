#include "Platform/OleDate.h"

#include <chrono>
#include <cmath>
#include <cstdio>

std::optional<double> OleDate(int year, int month, int day) {
    namespace c = std::chrono;
    // The calendar types keep only their low bits: out-of-range numbers must
    // not wrap into a valid day.
    constexpr int kMaxDay = 31, kMaxMonth = 12;
    if (day < 1 || day > kMaxDay || month < 1 || month > kMaxMonth || year < int(c::year::min()) ||
        year > int(c::year::max()))
        return std::nullopt;
    const c::year_month_day date{c::year{year}, c::month{unsigned(month)}, c::day{unsigned(day)}};
    if (!date.ok()) return std::nullopt;
    constexpr c::sys_days kOleEpoch = c::year{1899} / c::December / 30;
    return double((c::sys_days(date) - kOleEpoch).count());
}

std::optional<std::string> OleDateText(double value, TOleDatePart part) {
    namespace c = std::chrono;
    // Some 32 767 years either way, as far as the calendar types reach.
    constexpr double kMaxDays = 11e6;
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays) return std::nullopt;
    const double days = std::trunc(value);
    constexpr double kMillisecondsPerDay = 86400000;
    auto milliseconds =
        static_cast<long long>(std::llround(std::fabs(value - days) * kMillisecondsPerDay));
    long long day = static_cast<long long>(days);
    // A time that rounds up to midnight is the next day's.
    if (milliseconds >= kMillisecondsPerDay) {
        milliseconds = 0;
        ++day;
    }
    constexpr c::sys_days kOleEpoch = c::year{1899} / c::December / 30;
    const c::year_month_day date{kOleEpoch + c::days{day}};
    const c::hh_mm_ss time{c::milliseconds{milliseconds}};
    char text[40];
    const auto write = [&](auto... values) {
        std::snprintf(text, sizeof text, values...);
        return std::string(text);
    };
    const std::string dateText = write("%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                                       unsigned(date.day()));
    const std::string timeText =
        write("%02d:%02d:%02d", int(time.hours().count()), int(time.minutes().count()),
              int(time.seconds().count()));
    switch (part) {
    case TOleDatePart::odpDate: return dateText;
    case TOleDatePart::odpTime: return timeText;
    default: return dateText + "T" + timeText + write(".%03dZ", int(time.subseconds().count()));
    }
}
