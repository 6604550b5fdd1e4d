/*
 * Converts calendar days to OLE dates with std::chrono, and OLE dates back to text. OleDate checks
 * the ranges before it builds any chrono type, then counts days from the epoch. PartsOf splits a
 * value into calendar and clock parts. OleDateText and OleDateFormat both print those parts
 * through Printed, and both return none whenever PartsOf does.
 */
#include "Platform/OleDate.h"

#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>

std::optional<double> OleDate(int year, int month, int day) {
    namespace c = std::chrono;
    // The calendar types keep only their low bits: out-of-range numbers must
    // not wrap into a valid day.
    constexpr int kMaxDay = 31, kMaxMonth = 12;
    if (day < 1 || day > kMaxDay || month < 1 || month > kMaxMonth || year < int(c::year::min()) ||
        year > int(c::year::max()))
        return std::nullopt;
    const c::year_month_day date{c::year{year}, c::month{unsigned(month)}, c::day{unsigned(day)}};
    // ok() rejects days a month lacks: 2023-02-29 fails and 2024-02-29 passes.
    if (!date.ok()) return std::nullopt;
    constexpr c::sys_days kOleEpoch = c::year{1899} / c::December / 30;
    // Example: 1900-01-01 lies two days after 1899-12-30, so it gives 2.0.
    return double((c::sys_days(date) - kOleEpoch).count());
}

namespace {

struct TOleParts {
    int Year = 0;
    unsigned Month = 0, Day = 0;
    int Hours = 0, Minutes = 0, Seconds = 0, Milliseconds = 0;
};

std::optional<TOleParts> PartsOf(double value) {
    namespace c = std::chrono;
    // Some 32 767 years either way, as far as the calendar types reach.
    constexpr double kMaxDays = 11e6;
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays) return std::nullopt;
    // trunc rounds toward zero. For -1.25, days is -1 and the fraction 0.25 is 06:00, so the value
    // is 1899-12-29 06:00.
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
    // The milliseconds are nonnegative and below one day, so hours run 0–23 and subseconds run
    // 0–999.
    return TOleParts{int(date.year()),           unsigned(date.month()),
                     unsigned(date.day()),        int(time.hours().count()),
                     int(time.minutes().count()), int(time.seconds().count()),
                     int(time.subseconds().count())};
}

template <class... T>
std::string Printed(const char* format, T... values) {
    char text[40];
    // Output longer than 39 characters is cut off by snprintf, and the buffer always stays
    // terminated.
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

} // namespace

std::optional<std::string> OleDateText(double value, TOleDatePart part) {
    const std::optional<TOleParts> p = PartsOf(value);
    if (!p) return std::nullopt;
    const std::string dateText = Printed("%04d-%02u-%02u", p->Year, p->Month, p->Day);
    const std::string timeText = Printed("%02d:%02d:%02d", p->Hours, p->Minutes, p->Seconds);
    switch (part) {
    case TOleDatePart::odpDate: return dateText;
    case TOleDatePart::odpTime: return timeText;
    // odpDateTime takes this branch, as does any other value.
    default: return dateText + "T" + timeText + Printed(".%03dZ", p->Milliseconds);
    }
}

std::optional<std::string> OleDateFormat(double value, std::string_view format) {
    const std::optional<TOleParts> p = PartsOf(value);
    if (!p) return std::nullopt;
    std::string text;
    bool afterHours = false; // "m" right after an hour is minutes
    for (std::size_t i = 0; i < format.size();) {
        // Pattern letters match in either case, but the default branch copies the original
        // characters.
        const char c = char(std::tolower(static_cast<unsigned char>(format[i])));
        std::size_t run = 1;
        // A run of one letter forms one token: "yyyy" has run 4, and "mmdd" gives two runs.
        while (i + run < format.size() &&
               std::tolower(static_cast<unsigned char>(format[i + run])) == c)
            ++run;
        const bool two = run >= 2;
        switch (c) {
        // A run of 1 or 2 gives a two-digit year: 2024 gives "24", and -2024 also gives "24". A
        // run of 3 or more gives %04d, which keeps the minus sign of a negative year.
        case 'y': text += run <= 2 ? Printed("%02d", std::abs(p->Year) % 100) : Printed("%04d", p->Year); break;
        case 'm':
            // In "hh:mm" this is minutes, and in "mm/dd" it is the month.
            text += afterHours ? Printed(two ? "%02d" : "%d", p->Minutes)
                               : Printed(two ? "%02u" : "%u", p->Month);
            break;
        case 'd': text += Printed(two ? "%02u" : "%u", p->Day); break;
        case 'h': text += Printed(two ? "%02d" : "%d", p->Hours); break;
        case 'n': text += Printed(two ? "%02d" : "%d", p->Minutes); break;
        case 's': text += Printed(two ? "%02d" : "%d", p->Seconds); break;
        case '"':
        case '\'':
            // Copies the text up to the next matching quote: yyyy'T'hh prints a literal T. An
            // unterminated quote drops the rest of the pattern.
            if (const std::size_t end = format.find(format[i], i + 1); end != std::string_view::npos) {
                text += format.substr(i + 1, end - i - 1);
                run = end - i + 1;
            } else {
                run = format.size() - i;
            }
            break;
        default: text += format.substr(i, run); break;
        }
        // afterHours is set by an h token, survives ':' and ' ', and is cleared by anything else.
        if (c == 'h') afterHours = true;
        else if (c != ':' && c != ' ') afterHours = false;
        i += run;
    }
    return text;
}
