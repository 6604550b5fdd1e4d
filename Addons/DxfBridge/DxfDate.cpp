/*
 * Recognises date and time texts written in various locales and turns them into OLE date numbers.
 * ReadNumber and ReadChar consume the front of a string_view only when they succeed. ReadDate and
 * ReadTime try a form on a copy and commit it only when the whole form matched, so a failed form
 * leaves the text for the next one. The public functions also require the matched form to use up
 * the text.
 */
#include "Addons/DxfBridge/DxfDate.h"

#include "Platform/OleDate.h"
#include "TmLib/Parsers.h"

#include <cstddef>

namespace {

// Fixed-width decimal field of `digits` digits (1 or 2 allowed when min is 1).
bool ReadNumber(std::string_view& text, int minDigits, int maxDigits, int& value) {
    // Reads up to maxDigits digits and stops early at a non-digit or the end. With min 1 and max
    // 2, "7." gives 7 and leaves "."; "123" gives 12 and leaves "3".
    int n = 0;
    value = 0;
    while (n < maxDigits && size_t(n) < text.size() && text[size_t(n)] >= '0' &&
           text[size_t(n)] <= '9')
        value = value * 10 + (text[size_t(n++)] - '0');
    if (n < minDigits) return false;
    text.remove_prefix(size_t(n));
    return true;
}

bool ReadChar(std::string_view& text, std::string_view allowed) {
    if (text.empty() || allowed.find(text[0]) == std::string_view::npos) return false;
    text.remove_prefix(1);
    return true;
}

// Dates as they come from any locale: 2024-03-31, 31.03.2024, 31/03/2024, 31-03-24;
// as OLE dates.
bool ReadDate(std::string_view& text, double& days) {
    std::string_view t = text;
    int a = 0, b = 0, c = 0;
    std::optional<double> date;
    // Year first, and the two separators need not be the same. A date that OleDate rejects falls
    // through to the day-first form.
    if (ReadNumber(t, 4, 4, a) && ReadChar(t, "-./") && ReadNumber(t, 1, 2, b) &&
        ReadChar(t, "-./") && ReadNumber(t, 1, 2, c) && (date = OleDate(a, b, c))) {
        text = t;
        days = *date;
        return true;
    }
    t = text;
    // Day first. A year below 100 is taken in the 2000s, so 31-03-24 gives 2024-03-31.
    if (ReadNumber(t, 1, 2, a) && ReadChar(t, "-./") && ReadNumber(t, 1, 2, b) &&
        ReadChar(t, "-./") && ReadNumber(t, 2, 4, c) &&
        (date = OleDate(c < 100 ? 2000 + c : c, b, a))) {
        text = t;
        days = *date;
        return true;
    }
    return false;
}

// 9:05, 09:05:30; as a share of the day.
bool ReadTime(std::string_view& text, double& day) {
    std::string_view t = text;
    int h = 0, m = 0, s = 0;
    if (!ReadNumber(t, 1, 2, h) || !ReadChar(t, ":") || !ReadNumber(t, 2, 2, m)) return false;
    // Seconds are optional, but a colon after the minutes must be followed by two digits.
    if (ReadChar(t, ":") && !ReadNumber(t, 2, 2, s)) return false;
    if (h > 23 || m > 59 || s > 59) return false;
    text = t;
    constexpr double kSecondsPerDay = 86400;
    // For 9:05:30 this is (32400 + 300 + 30) / 86400, about 0.3788.
    day = (h * 3600 + m * 60 + s) / kSecondsPerDay;
    return true;
}

} // namespace

bool DateTextValue(std::string_view text, double& value) {
    return ReadDate(text, value) && text.empty();
}

bool TimeTextValue(std::string_view text, double& value) {
    return ReadTime(text, value) && text.empty();
}

bool DateTimeTextValue(std::string_view text, double& value) {
    double days = 0, share = 0;
    // One blank or an uppercase T must follow the date. TrimBlanks then runs on the rest before
    // the time is read.
    if (!ReadDate(text, days) || !ReadChar(text, " T")) return false;
    text = TrimBlanks(text);
    if (!ReadTime(text, share) || !text.empty()) return false;
    value = days + share;
    return true;
}

bool IsDateText(std::string_view text) {
    double value = 0;
    return DateTextValue(text, value);
}

bool IsTimeText(std::string_view text) {
    double value = 0;
    return TimeTextValue(text, value);
}

bool IsDateTimeText(std::string_view text) {
    double value = 0;
    return DateTimeTextValue(text, value);
}
