#pragma once
// OLE dates, the form of the host's date cells: days since 1899-12-30 of the
// proleptic Gregorian calendar as a double, a time of day as the fraction.

#include <optional>
#include <string>
#include <string_view>

// The OLE date of a day; none when year, month and day name no day of the
// calendar (a month of 13, the 30th of February, a year beyond ±32767).
std::optional<double> OleDate(int year, int month, int day);

// An OLE date as ISO 8601 text: "2024-01-31", with the time of day
// "2024-01-31T06:00:00.000Z", or the time alone "06:00:00"; none for a value
// beyond the calendar or not a number. A negative date counts its days back
// from the epoch and its time forward from midnight, as OLE does.
enum class TOleDatePart { odpDate, odpDateTime, odpTime };
std::optional<std::string> OleDateText(double value, TOleDatePart part);

// An OLE date by a pattern of the host's kind: "yyyy" or "yy" the year, "mm"
// or "m" the month (the minutes right after an hour), "dd" or "d" the day,
// "hh", "nn", "ss" the time, quoted text as it stands, other characters
// copied: "yyyymmdd" gives "20240131". None as for OleDateText.
std::optional<std::string> OleDateFormat(double value, std::string_view format);
