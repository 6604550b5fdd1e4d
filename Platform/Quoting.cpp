/*
 * Builds double-quoted names: QuoteIdentifier turns a"b into "a""b", and QuotedText only adds the
 * quotes.
 */
#include "Platform/Quoting.h"

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::string QuotedText(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}
