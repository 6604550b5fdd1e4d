/*
 * Converts between a kind with an integer key and the text id, checks a text id's form and kind,
 * and names a kind for messages. ParseId checks the length and the kind letter, then ParseKey
 * takes the digits. IdKind first accepts only a known letter, then asks ParseId.
 */
#include "Host/Store/StoreIds.h"

#include <charconv>

namespace {

// One letter and at most 14 digits, so keys above 99999999999999 never parse.
constexpr std::size_t kMaxIdLength = 15;

// Checked before a letter is used as a kind, so an arbitrary byte is never taken for one.
bool KnownKind(char letter) {
    switch (static_cast<TIdKind>(letter)) {
    case TIdKind::ikArea:
    case TIdKind::ikMap:
    case TIdKind::ikLayer:
    case TIdKind::ikStyle:
    case TIdKind::ikTable:
    case TIdKind::ikObject:
    case TIdKind::ikProject:
        return true;
    }
    return false;
}

std::optional<TKey> ParseKey(std::string_view digits) {
    // A leading '1' to '9' rejects "0", leading zeros such as "012", and a '-' that from_chars
    // would accept for a signed type.
    if (digits.empty() || digits.front() < '1' || digits.front() > '9') return std::nullopt;
    TKey key = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), key);
    // A trailing non-digit ("12x") leaves end short, and a number too big for TKey sets error;
    // "L12" gives "12" and key 12.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return key;
}

} // namespace

std::string FormatId(TIdKind kind, TKey key) {
    return static_cast<char>(kind) + std::to_string(key);
}

std::optional<TKey> ParseId(TIdKind kind, std::string_view id) {
    if (id.size() < 2 || id.size() > kMaxIdLength || id.front() != static_cast<char>(kind))
        return std::nullopt;
    return ParseKey(id.substr(1));
}

std::optional<TIdKind> IdKind(std::string_view id) {
    if (id.empty() || !KnownKind(id.front())) return std::nullopt;
    const auto kind = static_cast<TIdKind>(id.front());
    // Rejects a known letter with a bad key, such as "L" or "L0".
    return ParseId(kind, id) ? std::optional(kind) : std::nullopt;
}

const char* IdKindGenitive(TIdKind kind) {
    switch (kind) {
    case TIdKind::ikArea:
        return "территории";
    case TIdKind::ikMap:
        return "карты";
    case TIdKind::ikLayer:
        return "слоя";
    case TIdKind::ikStyle:
        return "стиля";
    case TIdKind::ikTable:
        return "семантической таблицы";
    case TIdKind::ikObject:
        return "объекта";
    case TIdKind::ikProject:
        return "проекта";
    }
    // Reached only for a value that is none of the enumerators.
    return "";
}
