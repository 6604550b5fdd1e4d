/*
 * Joins backslash paths, reads "-name:value" switches from a given argument list or from the
 * process's own arguments, fills sequential or numbered "%s"/"%d" placeholders, and writes doubles
 * in fixed notation without allocating. The helpers are independent of one another. The
 * one-parameter FindCmdLineParam feeds the arguments read by OwnArguments to the two-parameter
 * one, which compares names with SameAsciiText.
 */
#include "TmLib/TmSysUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

namespace {

// Only A to Z are folded, so any other byte must match exactly.
bool SameAsciiText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// /proc/self/cmdline: the arguments separated by zero bytes.
std::vector<std::string> OwnArguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    // An unreadable file gives an empty text and so no arguments.
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> args;
    std::size_t start = 0;
    // The zero byte that ends the last argument leaves start equal to the size, so no empty
    // argument is added after it.
    while (start < text.size()) {
        const std::size_t end = text.find('\0', start);
        args.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

} // namespace

std::string MakePath(std::initializer_list<std::string_view> parts) {
    std::string path;
    for (std::string_view part : parts) {
        if (part.empty()) continue;
        if (path.empty()) {
            path = part;
            continue;
        }
        // Example: {"A\\", "", "\\B", "C"} gives "A\B\C": the empty part is skipped and each joint
        // is reduced to one backslash.
        while (!path.empty() && path.back() == '\\')
            path.pop_back();
        while (!part.empty() && part.front() == '\\')
            part.remove_prefix(1);
        path += '\\';
        path += part;
    }
    return path;
}

std::optional<std::string> FindCmdLineParam(std::string_view name,
                                            const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        // The switch needs its prefix character, the whole name and the colon, so "-mode:" with
        // the name "mode" matches with an empty value.
        if (arg.size() < name.size() + 2 || (arg[0] != '-' && arg[0] != '/')) continue;
        if (arg[name.size() + 1] != ':') continue;
        if (SameAsciiText(std::string_view(arg).substr(1, name.size()), name))
            return arg.substr(name.size() + 2);
    }
    return std::nullopt;
}

std::optional<std::string> FindCmdLineParam(std::string_view name) {
    return FindCmdLineParam(name, OwnArguments());
}

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> values(args);
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            result += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        // Example: "%1:s, %s" with {"a", "b", "c"} gives "b, c", because the numbered form sets
        // next to 2.
        std::size_t at = i + 1, index = next;
        if (std::isdigit(static_cast<unsigned char>(pattern[at]))) {
            std::size_t colon = at;
            while (colon < pattern.size() &&
                   std::isdigit(static_cast<unsigned char>(pattern[colon])))
                ++colon;
            // Digits without a following colon are no specifier: the percent sign is copied and
            // the digits follow as plain text.
            if (colon >= pattern.size() || pattern[colon] != ':') {
                result += pattern[i];
                continue;
            }
            index = std::stoul(std::string(pattern.substr(at, colon - at)));
            at = colon + 1;
        }
        if (at >= pattern.size() || (pattern[at] != 's' && pattern[at] != 'd') ||
            index >= values.size()) {
            result += pattern[i];
            continue;
        }
        result += values[index];
        next = index + 1;
        i = at;
    }
    return result;
}

std::string_view FixedNumber(double value, int maxDecimals, TFixedNumberText& text) {
    char* const begin = text.data();
    char* end = std::to_chars(begin, begin + text.size(), value, std::chars_format::fixed).ptr;
    const char* point = std::find(begin, end, '.');
    // The value is rewritten rounded only when the shortest exact text has more than maxDecimals
    // decimals. With maxDecimals 6, 0.1 + 0.2 first comes out as 0.30000000000000004, is rewritten
    // as "0.300000" and is trimmed to "0.3".
    if (end - point > maxDecimals + 1) {
        end = std::to_chars(begin, begin + text.size(), value, std::chars_format::fixed, maxDecimals)
                  .ptr;
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.') --end;
    }
    const std::string_view number(begin, std::size_t(end - begin));
    // With 6 decimals, -0.0000001 rounds to "-0.000000", is trimmed to "-0" and is returned as
    // "0".
    return number == "-0" ? number.substr(1) : number;
}
