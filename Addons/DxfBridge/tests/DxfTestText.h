#pragma once
// Drawings for the tests written compactly: "code value|code value|..." as
// the lines of a DXF file.

#include <string>
#include <string_view>

inline std::string Dxf(std::string_view groups, std::string_view lineEnd = "\n") {
    std::string text;
    while (!groups.empty()) {
        const size_t bar = groups.find('|');
        const std::string_view group = groups.substr(0, bar);
        const size_t space = group.find(' ');
        text.append(group.substr(0, space)).append(lineEnd);
        if (space != std::string_view::npos) text.append(group.substr(space + 1));
        text.append(lineEnd);
        groups.remove_prefix(bar == std::string_view::npos ? groups.size() : bar + 1);
    }
    return text;
}
