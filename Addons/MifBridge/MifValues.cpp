/*
 * Converts one MID text value into a host variant cell according to its column type. The date
 * helper accepts either eight digits split as year, month and day, or day, month and year
 * separated by two dots. Each part must be all digits and short enough, and the result is an OLE
 * date.
 */
#include "Addons/MifBridge/MifValues.h"

#include "Addons/MifBridge/MifHost.h"
#include "Platform/OleDate.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// YYYYMMDD as MIF writes dates, or the user's day.month.year.
std::optional<double> MifDate(std::string_view text) {
    int32_t y = 0, m = 0, d = 0;
    // An eight-character text without a dot is split 4+2+2 into year, month and day.
    if (text.find('.') == std::string_view::npos && text.size() == 8) {
        if (!AllDigits(text)) return std::nullopt;
        y = StrToInt(text.substr(0, 4)), m = StrToInt(text.substr(4, 2));
        d = StrToInt(text.substr(6, 2));
        return OleDate(y, m, d);
    }
    // Any text after the second dot becomes the year, so a third dot fails AllDigits and the text
    // is rejected.
    const std::size_t a = text.find('.'), b = text.find('.', a + 1);
    if (a == std::string_view::npos || b == std::string_view::npos) return std::nullopt;
    const std::string_view ds = text.substr(0, a), ms = text.substr(a + 1, b - a - 1),
                           ys = text.substr(b + 1);
    if (!AllDigits(ds) || !AllDigits(ms) || !AllDigits(ys) || ys.size() > 4 || ds.size() > 2 ||
        ms.size() > 2)
        return std::nullopt;
    return OleDate(StrToInt(ys), StrToInt(ms), StrToInt(ds));
}

} // namespace

bool ValueCell(const std::string& value, TMIFColumnType type, TM2Variant& cell) {
    // The cell is reset to null first, so every failing path returns a null cell.
    cell = {};
    cell.vt = VT_NULL;
    if (value.empty()) return true;
    const std::string_view trimmed = TrimBlanks(value);
    switch (type) {
    case mctChar:
        // Text keeps its blanks: the untrimmed value is stored, and the cell points into it.
        cell.vt = VT_BSTR, cell.strVal = value.c_str();
        return true;
    case mctInteger:
    case mctSmallInt:
        if (!TryStrToInt(trimmed, cell.lVal)) return false;
        cell.vt = VT_I4;
        return true;
    case mctDecimal:
    case mctFloat:
        // A parsed number that is infinite or NaN counts as unreadable.
        if (!TryStrToRealAnySep(trimmed, cell.dblVal) || !std::isfinite(cell.dblVal)) return false;
        cell.vt = VT_R8;
        return true;
    case mctDate:
        if (const std::optional<double> date = MifDate(trimmed)) {
            cell.vt = VT_DATE, cell.dateVal = *date;
            return true;
        }
        return false;
    case mctLogical:
        // Only exactly "T" or "t" gives true; any other non-empty text is false, not a failure.
        cell.vt = VT_BOOL, cell.boolVal = value == "T" || value == "t" ? kHostTrue : 0;
        return true;
    }
    // Reached only for a type value that the switch does not list.
    return false;
}
