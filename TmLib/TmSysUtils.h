#pragma once
// Small system helpers: registry-style paths, command-line switches and
// numbers written for exchange files.

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Joins the parts with exactly one backslash between each two, whatever
// backslashes they bring at the joints; empty parts are skipped. A leading
// backslash of the first part and a trailing one of the last are kept.
std::string MakePath(std::initializer_list<std::string_view> parts);

// The value of the switch "-name:value" or "/name:value" among `args` (the
// name compared without regard to ASCII case); none when absent. The first
// match wins.
std::optional<std::string> FindCmdLineParam(std::string_view name,
                                            const std::vector<std::string>& args);
// The same over this process's own arguments.
std::optional<std::string> FindCmdLineParam(std::string_view name);

// The message patterns of the system's texts filled in: "%s" and "%d" take
// the next argument, "%N:s" and "%N:d" the N-th (from 0) and set the next to
// N + 1, "%%" is a percent sign. Arguments come as texts; a missing one
// leaves the specifier as written.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

// The room a number of FixedNumber needs: DBL_MAX in fixed notation is 309
// digits; the sign and the decimals fit too.
using TFixedNumberText = std::array<char, 340>;
// A finite number in positional notation, the shortest text that reads back
// exactly, with at most `maxDecimals` decimals (beyond them only the noise of
// tiny values, rounded away); "-0" is "0". The text lives in `text`: no
// allocation, as exchange files are mostly numbers.
std::string_view FixedNumber(double value, int maxDecimals, TFixedNumberText& text);
