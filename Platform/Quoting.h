#pragma once
// Names in double quotes. Every SQL statement names its tables and fields
// through QuoteIdentifier, whatever characters the names hold: a name is never
// refused for them and never ends its quotes early.

#include <string>
#include <string_view>

// "name" with each double quote inside doubled: SQLite reads back exactly
// the name given.
std::string QuoteIdentifier(std::string_view name);
// "text" as it is, for a message naming a file, a table or an add-on.
std::string QuotedText(std::string_view text);
