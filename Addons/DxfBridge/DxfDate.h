#pragma once
// Dates and times in attribute values, as they come from any locale; the
// attribute type a layer's values allow is chosen from them.

#include <string_view>

// 2024-03-31, 31.03.2024, 31/03/2024, 31-03-24 (a valid day of the calendar).
bool IsDateText(std::string_view text);
// 9:05, 09:05:30.
bool IsTimeText(std::string_view text);
// A date, then a blank or "T", then a time.
bool IsDateTimeText(std::string_view text);

// The same texts as OLE dates, the host's date cells: days since 1899-12-30,
// the time of day as the fraction. False for any other text.
bool DateTextValue(std::string_view text, double& value);
bool TimeTextValue(std::string_view text, double& value);
bool DateTimeTextValue(std::string_view text, double& value);
