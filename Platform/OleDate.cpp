#include "Platform/OleDate.h"

#include <chrono>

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
