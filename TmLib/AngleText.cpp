#include "TmLib/AngleText.h"

#include "Platform/Exceptions.h"
#include "TmLib/Parsers.h"

#include <cmath>
#include <numbers>
#include <cstdio>

namespace {

using std::numbers::pi;
constexpr std::string_view kDegreeMark = "°";
// Seconds are first snapped to this step: an angle typed as 0.5" comes back
// from radians a hair off the half, and the half-to-even rule would not see it.
constexpr double kSecondsResolution = 1e-6;

struct TDms {
    long Degrees = 0;
    int Minutes = 0;
    int Seconds = 0;
};

TDms SplitDegrees(double angle) {
    if (angle < 0) angle += std::ceil(-angle / (2 * pi)) * 2 * pi;
    const double degrees = angle * 180 / pi;
    const double whole = std::trunc(degrees);
    const double minutes = (degrees - whole) * 60;
    TDms dms;
    dms.Minutes = int(std::trunc(minutes));
    const double seconds =
        std::round((minutes - dms.Minutes) * 60 / kSecondsResolution) * kSecondsResolution;
    // nearbyint rounds a half to the even number under the default rounding mode.
    dms.Seconds = int(std::nearbyint(seconds));
    int carry = 0;
    if (dms.Seconds == 60) {
        dms.Seconds = 0;
        ++dms.Minutes;
    }
    if (dms.Minutes == 60) {
        dms.Minutes = 0;
        carry = 1;
    }
    dms.Degrees = long(std::fmod(whole + carry, 360.0));
    return dms;
}

[[noreturn]] void BadAngle() {
    throw EConvertError("Некорректное значение угла");
}

double PartValue(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty()) return 0;
    double value = 0;
    if (!TryStrToRealAnySep(text, value)) BadAngle();
    return value;
}

// The text before the earliest of the marks or a blank, and, in `text`, what
// follows it; without either the whole text is the part.
std::string_view TakePart(std::string_view& text, std::initializer_list<std::string_view> marks) {
    size_t at = std::string_view::npos, length = 0;
    for (const std::string_view mark : marks) {
        const size_t found = text.find(mark);
        if (found < at) {
            at = found;
            length = mark.size();
        }
    }
    for (size_t i = 0; i < text.size() && i < at; ++i)
        if (IsBlank(text[i])) {
            at = i;
            length = 1;
        }
    const std::string_view part = text.substr(0, at);
    text = at == std::string_view::npos ? std::string_view() : TrimBlanks(text.substr(at + length));
    return part;
}

// Whether the next mark in the text is "''": then no minutes were written.
bool SecondsComeFirst(std::string_view text) {
    const size_t quote = text.find('\'');
    if (quote == std::string_view::npos || quote + 1 >= text.size() || text[quote + 1] != '\'')
        return false;
    for (size_t i = 0; i < quote; ++i)
        if (IsBlank(text[i])) return false;
    return true;
}

} // namespace

std::string AngleToStr(double angle, TAngleTextForm form) {
    if (!std::isfinite(angle)) return "?";
    const TDms dms = SplitDegrees(angle);
    char text[64];
    int n =
        std::snprintf(text, sizeof text, form == atfDegreesView ? "+%3.3ld" : "%ld", dms.Degrees);
    std::string result(text, size_t(n));
    result += kDegreeMark;
    if (dms.Seconds != 0)
        n = std::snprintf(text, sizeof text, "%2.2d'%2.2d\"", dms.Minutes, dms.Seconds);
    else if (dms.Minutes != 0)
        n = std::snprintf(text, sizeof text, "%2.2d'", dms.Minutes);
    else
        n = 0;
    result.append(text, size_t(n));
    return result;
}

double StrToAngle(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty()) BadAngle();
    const double degrees = PartValue(TakePart(text, {kDegreeMark}));
    double minutes = 0, seconds = 0;
    if (!text.empty() && !SecondsComeFirst(text)) minutes = PartValue(TakePart(text, {"'"}));
    if (!text.empty()) seconds = PartValue(TakePart(text, {"\"", "''"}));
    if (!text.empty()) BadAngle();
    return (degrees + minutes / 60 + seconds / 3600) * pi / 180;
}
