#pragma once
// Windows code pages. Text inside the program is UTF-8; files and the fixed
// string fields of host records hold single-byte text in code page 1251 (ANSI)
// or 866 (OEM, DOS), and some DXF/MIF files name 1252 or 1250. Conversions
// follow Windows: a byte the code page leaves undefined becomes the C1 control
// of the same value, so every byte survives a round trip; a character the
// target lacks, and each byte of broken UTF-8, becomes "?".

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// cpUtf8 is a file that is UTF-8 already: reading it keeps its text and puts
// U+FFFD in place of each byte that is not part of valid UTF-8.
enum class TCodePage { cp1250 = 1250, cp1251 = 1251, cp1252 = 1252, cp866 = 866, cpUtf8 = 65001 };
inline constexpr TCodePage kAnsiCodePage = TCodePage::cp1251;
inline constexpr TCodePage kOemCodePage = TCodePage::cp866;

// Both throw EConvertError for a value outside TCodePage (e.g. a cast number).
// Between UTF-8 and cpUtf8 both validate, with U+FFFD for broken bytes.
std::string ToUtf8(std::string_view bytes, TCodePage cp);
std::string FromUtf8(std::string_view utf8, TCodePage cp);

std::string AnsiToUtf8(std::string_view bytes);
std::string Utf8ToAnsi(std::string_view utf8);
std::string OemToUtf8(std::string_view bytes);
std::string Utf8ToOem(std::string_view utf8);
std::string OemToAnsi(std::string_view bytes);
std::string AnsiToOem(std::string_view bytes);
// XML text in the ANSI code page: a character the code page lacks becomes a
// character reference ("&#8470;"), so that nothing is lost to "?". For
// markup whose characters beyond ASCII all stand in values and texts, where a
// reference is valid.
std::string Utf8ToAnsiXml(std::string_view utf8);

// The code page of text that names none, told by its bytes: UTF-8 when they
// are valid UTF-8 and hold a character beyond ASCII (a UTF-8 byte-order mark
// is one), 1251 when any byte breaks UTF-8, and none for plain ASCII, which
// reads alike in both. A long text may be told piece by piece, cut where no
// character is split (a line break never is): each piece is told with the
// verdict of those before it, and once 1251 it stays so without a look.
std::optional<TCodePage> DetectCodePage(std::string_view bytes,
                                        std::optional<TCodePage> before = std::nullopt);

// Appends the UTF-8 bytes of one code point (up to U+10FFFF; the caller
// keeps surrogates out).
void AppendUtf8(std::string& out, char32_t code);

// Characters are code points; a byte that is not part of valid UTF-8 counts
// as one character of its own.
size_t Utf8Length(std::string_view utf8);
std::string Utf8Left(std::string_view utf8, size_t chars);

// Cases of ASCII, Latin-1 letters and Cyrillic U+0400..U+045F; the rest stays.
std::string Utf8UpperCase(std::string_view utf8);
std::string Utf8LowerCase(std::string_view utf8);

// Case-insensitive order of upper-cased code points: <0, 0 or >0.
int AnsiCompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// A fixed string field of a host record: n bytes are a length byte and at
// most n-1 characters of code page 1251 (never more than 255), zero-filled.
void SetFixedString(uint8_t* field, size_t fieldSize, std::string_view utf8);
// A length byte beyond the capacity (a damaged record) is clamped to it.
std::string GetFixedString(const uint8_t* field, size_t fieldSize);

template <size_t N>
struct TFixedString {
    static_assert(N >= 1 && N <= 256, "a length byte addresses at most 255 characters");

    uint8_t Bytes[N];

    void Set(std::string_view utf8) { SetFixedString(Bytes, N, utf8); }
    std::string Get() const { return GetFixedString(Bytes, N); }
    uint8_t Length() const { return uint8_t(std::min<size_t>(Bytes[0], N - 1)); }
};

// Records are read and written as raw bytes, so the field must be exactly N of them.
static_assert(sizeof(TFixedString<1>) == 1 && sizeof(TFixedString<32>) == 32 &&
              sizeof(TFixedString<256>) == 256);
static_assert(std::is_standard_layout_v<TFixedString<32>> &&
              std::is_trivially_copyable_v<TFixedString<32>>);
