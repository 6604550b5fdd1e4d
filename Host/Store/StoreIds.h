#pragma once
// Host identifiers. Every stored thing has an integer key in its table; the
// text id that the add-ons see is a kind letter followed by that key in
// decimal ("L12" is layer 12, "O40961" object 40961). Ids are therefore
// unique across kinds, at most 15 characters, and never "*", "0" or empty,
// which the add-ons use as sentinels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TIdKind : char {
    ikArea = 'A',
    ikMap = 'M',
    ikLayer = 'L',
    ikStyle = 'S',
    ikTable = 'T',
    ikObject = 'O',
    ikProject = 'P',
};

using TKey = std::int64_t;

std::string FormatId(TIdKind kind, TKey key);

// The key of an id of the given kind; nothing for any other text (an id of
// another kind, leading zeros, a sign, blanks, too long).
std::optional<TKey> ParseId(TIdKind kind, std::string_view id);

// The kind's name as in "нет слоя L12".
const char* IdKindGenitive(TIdKind kind);

// The kind of a well-formed id.
std::optional<TIdKind> IdKind(std::string_view id);
