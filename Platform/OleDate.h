#pragma once
// OLE dates, the form of the host's date cells: days since 1899-12-30 of the
// proleptic Gregorian calendar as a double, a time of day as the fraction.

#include <optional>

// The OLE date of a day; none when year, month and day name no day of the
// calendar (a month of 13, the 30th of February, a year beyond ±32767).
std::optional<double> OleDate(int year, int month, int day);
