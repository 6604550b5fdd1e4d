/*
 * Converts text between UTF-8 and the single-byte code pages 1250, 1251, 1252 and 866, and
 * compares, changes the case of, measures and cuts UTF-8 text. Each code page is a 128-entry table
 * for bytes 0x80..0xFF. At compile time it is built into a byte-to-code array and a code-sorted
 * array for the reverse search. Bytes below 0x80 map to themselves in every page. A lenient UTF-8
 * decoder turns each invalid byte into a lone surrogate, so every routine moves forward by at
 * least one byte and no input raises. A character that the target page lacks becomes "?".
 */
#include "Platform/CodePages.h"

#include "Platform/Exceptions.h"

#include <algorithm>
#include <array>

namespace {

// Unicode of the bytes 0x80..0xFF; undefined bytes hold their own value (C1).
using TUpperHalf = std::array<char16_t, 128>;

constexpr TUpperHalf k1250 = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
constexpr TUpperHalf k1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
constexpr TUpperHalf k1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
constexpr TUpperHalf k866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// A code page both ways: the upper half by byte, and the same pairs sorted by
// code point so that encoding is a binary search over 128 entries.
struct TCodePageTable {
    // One entry of the reverse map: a code point and the upper byte that stands for it.
    struct TPair {
        char16_t Code;
        uint8_t Byte;
    };
    TUpperHalf ToUnicode;
    std::array<TPair, 128> FromUnicode;
};

// Pairs entry i with byte 0x80 + i, then sorts the pairs by code so that UnicodeToByte can search
// them. Being constexpr, this runs while compiling, as std::sort is constexpr since C++20.
constexpr TCodePageTable MakeTable(const TUpperHalf& upper) {
    TCodePageTable table{upper, {}};
    for (size_t i = 0; i < upper.size(); ++i)
        table.FromUnicode[i] = {upper[i], uint8_t(0x80 + i)};
    std::sort(table.FromUnicode.begin(), table.FromUnicode.end(),
              [](auto x, auto y) { return x.Code < y.Code; });
    return table;
}

constexpr TCodePageTable kTable1250 = MakeTable(k1250);
constexpr TCodePageTable kTable1251 = MakeTable(k1251);
constexpr TCodePageTable kTable1252 = MakeTable(k1252);
constexpr TCodePageTable kTable866 = MakeTable(k866);

// cpUtf8, or any value outside the enum, falls out of the switch and raises EConvertError naming
// the page's number.
const TCodePageTable& TableOf(TCodePage cp) {
    switch (cp) {
    case TCodePage::cp1250:
        return kTable1250;
    case TCodePage::cp1251:
        return kTable1251;
    case TCodePage::cp1252:
        return kTable1252;
    case TCodePage::cp866:
        return kTable866;
    case TCodePage::cpUtf8: // has no table; a single-byte recoding cannot take it
        break;
    }
    throw EConvertError("Unsupported code page " + std::to_string(int(cp)));
}

char32_t ByteToUnicode(const TCodePageTable& table, uint8_t byte) {
    // Bytes below 0x80 are themselves. An upper byte indexes ToUnicode from 0, so byte 0x80 reads
    // entry 0.
    return byte < 0x80 ? byte : table.ToUnicode[byte - 0x80];
}

char UnicodeToByte(const TCodePageTable& table, char32_t code) {
    if (code < 0x80) return char(code);
    // lower_bound finds the first pair whose code is not below the one sought. A search that runs
    // past the end or lands on another code means the page lacks the character.
    auto it = std::lower_bound(table.FromUnicode.begin(), table.FromUnicode.end(), code,
                               [](auto pair, char32_t c) { return pair.Code < c; });
    // A returned "?" cannot tell a real question mark from a missing character. Utf8ToAnsiXml
    // checks the code to tell them apart.
    return it != table.FromUnicode.end() && it->Code == code ? char(it->Byte) : '?';
}

// One character of UTF-8. A byte that does not start a valid sequence is taken
// alone and decoded as U+DC80..U+DCFF (lone surrogates, which valid UTF-8 never
// yields): no code page has them, so they encode as "?", keep their case, and
// still order distinctly.
struct TUtf8Char {
    char32_t Code;
    size_t Size;
};

// Called only for bytes of 0x80 or above, so the result lies in U+DC80..U+DCFF. For example, a
// lone 0xC0 gives U+DCC0.
TUtf8Char BrokenByte(uint8_t byte) {
    return {0xDC00u + byte, 1};
}

bool IsBroken(TUtf8Char ch) {
    return ch.Code >= 0xDC80 && ch.Code <= 0xDCFF;
}

// Expects pos < text.size(). The lead byte picks the length and the smallest code that length may
// carry, and 0xC0, 0xC1 and 0xF5..0xFF are never leads. On any failure only the lead byte is used
// up, so the next call restarts at the byte after it. Example: D0 90 gives (0x10 << 6) | 0x10 =
// 0x410, size 2.
TUtf8Char DecodeUtf8(std::string_view text, size_t pos) {
    const uint8_t lead = uint8_t(text[pos]);
    if (lead < 0x80) return {lead, 1};
    size_t size;
    char32_t code, least;
    if (lead >= 0xC2 && lead <= 0xDF)
        size = 2, code = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        size = 3, code = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        size = 4, code = lead & 0x07, least = 0x10000;
    else
        return BrokenByte(lead);
    // A sequence cut short by the end of the text.
    if (text.size() - pos < size) return BrokenByte(lead);
    for (size_t i = 1; i < size; ++i) {
        const uint8_t next = uint8_t(text[pos + i]);
        if ((next & 0xC0) != 0x80) return BrokenByte(lead);
        code = (code << 6) | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // least rejects overlong forms, such as E0 80 80 writing 0 in three bytes. Surrogates and
    // codes above U+10FFFF are refused too.
    if (code < least || surrogate || code > 0x10FFFF) return BrokenByte(lead);
    return {code, size};
}

char32_t UpperCase(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
        (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

// The exact inverse of UpperCase over the same ranges.
char32_t LowerCase(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

// The mapped letters keep their UTF-8 length, so the output is as long as the input.
template <typename TMap>
std::string MapCase(std::string_view utf8, TMap map) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const TUtf8Char ch = DecodeUtf8(utf8, pos);
        const char32_t mapped = map(ch.Code);
        // An unchanged character copies its original bytes. Broken bytes therefore stay as they
        // were instead of being written out as their surrogate codes.
        if (mapped == ch.Code)
            out.append(utf8.substr(pos, ch.Size));
        else
            AppendUtf8(out, mapped);
        pos += ch.Size;
    }
    return out;
}

// Both pages must have tables, so cpUtf8 raises. The output has one byte for each input byte, with
// "?" where the target page lacks the character.
std::string Recode(std::string_view bytes, TCodePage from, TCodePage to) {
    const TCodePageTable& source = TableOf(from);
    const TCodePageTable& target = TableOf(to);
    std::string out(bytes.size(), '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = UnicodeToByte(target, ByteToUnicode(source, uint8_t(bytes[i])));
    return out;
}

// Valid UTF-8 as it is; U+FFFD for each byte that breaks it.
std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const TUtf8Char ch = DecodeUtf8(text, pos);
        // A broken byte becomes U+FFFD, whose UTF-8 form is EF BF BD.
        if (IsBroken(ch))
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(pos, ch.Size));
        pos += ch.Size;
    }
    return out;
}

} // namespace

// Writes one to four bytes chosen by the code's range. Example: 0x410 gives 0xC0 | 0x10 = 0xD0,
// then 0x80 | 0x10 = 0x90.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

std::string ToUtf8(std::string_view bytes, TCodePage cp) {
    // UTF-8 input only has its broken bytes replaced. Any other page turns each byte into one
    // character.
    if (cp == TCodePage::cpUtf8) return ValidUtf8(bytes);
    const TCodePageTable& table = TableOf(cp);
    // Every upper byte takes at most three UTF-8 bytes.
    const auto upper =
        std::count_if(bytes.begin(), bytes.end(), [](char b) { return uint8_t(b) >= 0x80; });
    std::string out;
    // Each upper byte adds at most two bytes beyond its own.
    out.reserve(bytes.size() + 2 * size_t(upper));
    for (char b : bytes)
        AppendUtf8(out, ByteToUnicode(table, uint8_t(b)));
    return out;
}

std::string FromUtf8(std::string_view utf8, TCodePage cp) {
    // For UTF-8 only the broken bytes are replaced. For any other page each non-ASCII character
    // becomes one byte, and a broken byte becomes "?".
    if (cp == TCodePage::cpUtf8) return ValidUtf8(utf8);
    const TCodePageTable& table = TableOf(cp);
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        // ASCII is itself in every code page we write: copied a run at a time.
        const size_t ascii = size_t(
            std::find_if(utf8.begin() + std::ptrdiff_t(pos), utf8.end(),
                         [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
            utf8.begin());
        out.append(utf8.substr(pos, ascii - pos));
        // The assignment moves pos to the end of the ASCII run and stops once the run reaches the
        // end of the text.
        if ((pos = ascii) == utf8.size()) break;
        const TUtf8Char ch = DecodeUtf8(utf8, pos);
        out.push_back(UnicodeToByte(table, ch.Code));
        pos += ch.Size;
    }
    return out;
}

// A character that the ANSI page lacks becomes a decimal character reference; for example, U+4E00
// gives "&#19968;". A real "?" and a broken byte stay a plain "?".
std::string Utf8ToAnsiXml(std::string_view utf8) {
    const TCodePageTable& table = TableOf(kAnsiCodePage);
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const TUtf8Char ch = DecodeUtf8(utf8, pos);
        const char byte = UnicodeToByte(table, ch.Code);
        if (byte == '?' && ch.Code != U'?' && !IsBroken(ch))
            out += "&#" + std::to_string(std::uint32_t(ch.Code)) + ";";
        else
            out.push_back(byte);
        pos += ch.Size;
    }
    return out;
}

std::string AnsiToUtf8(std::string_view bytes) {
    return ToUtf8(bytes, kAnsiCodePage);
}
std::string Utf8ToAnsi(std::string_view utf8) {
    return FromUtf8(utf8, kAnsiCodePage);
}
std::string OemToUtf8(std::string_view bytes) {
    return ToUtf8(bytes, kOemCodePage);
}
std::string Utf8ToOem(std::string_view utf8) {
    return FromUtf8(utf8, kOemCodePage);
}
std::string OemToAnsi(std::string_view bytes) {
    return Recode(bytes, kOemCodePage, kAnsiCodePage);
}
std::string AnsiToOem(std::string_view bytes) {
    return Recode(bytes, kAnsiCodePage, kOemCodePage);
}

// Once the earlier guess is the ANSI page, it stays. Any broken UTF-8 means the ANSI page. Valid
// multibyte text with no break means UTF-8. Pure ASCII decides nothing and returns the earlier
// guess, which may be empty. Feeding each result back as before lets the guess settle over many
// chunks.
std::optional<TCodePage> DetectCodePage(std::string_view bytes, std::optional<TCodePage> before) {
    if (before == kAnsiCodePage) return before;
    bool beyondAscii = false;
    for (size_t pos = 0; pos < bytes.size();) {
        if (uint8_t(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const TUtf8Char ch = DecodeUtf8(bytes, pos);
        if (IsBroken(ch)) return kAnsiCodePage;
        beyondAscii = true;
        pos += ch.Size;
    }
    return beyondAscii ? TCodePage::cpUtf8 : before;
}

size_t Utf8Length(std::string_view utf8) {
    size_t count = 0;
    // Each broken byte counts as one character.
    for (size_t pos = 0; pos < utf8.size(); ++count)
        pos += DecodeUtf8(utf8, pos).Size;
    return count;
}

std::string Utf8Left(std::string_view utf8, size_t chars) {
    size_t pos = 0;
    // Keeps only whole characters and stops at the end of the text when chars is larger than the
    // count.
    for (; chars > 0 && pos < utf8.size(); --chars)
        pos += DecodeUtf8(utf8, pos).Size;
    return std::string(utf8.substr(0, pos));
}

std::string Utf8UpperCase(std::string_view utf8) {
    return MapCase(utf8, UpperCase);
}
std::string Utf8LowerCase(std::string_view utf8) {
    return MapCase(utf8, LowerCase);
}

// Compares upper-cased code points one character at a time, not in any code page's order. When one
// text is a prefix of the other, the shorter one is less. For example, "ab" against "AB" gives 0,
// and "ab" against "abc" gives 0 - 1 = -1. Broken bytes compare by their surrogate codes, so they
// stay distinct.
int AnsiCompareText(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const TUtf8Char x = DecodeUtf8(a, i), y = DecodeUtf8(b, j);
        const char32_t ux = UpperCase(x.Code), uy = UpperCase(y.Code);
        if (ux != uy) return ux < uy ? -1 : 1;
        i += x.Size;
        j += y.Size;
    }
    return (i < a.size()) - (j < b.size());
}

bool SameText(std::string_view a, std::string_view b) {
    return AnsiCompareText(a, b) == 0;
}

// Writes a length-prefixed string. Byte 0 holds the length, which is at most fieldSize - 1 and at
// most 255, and the rest of the field is filled with zeros. For example, a field of 5 bytes keeps
// four characters. A field of size 0 is left untouched.
void SetFixedString(uint8_t* field, size_t fieldSize, std::string_view utf8) {
    if (fieldSize == 0) return;
    // Each character, broken bytes included, becomes exactly one byte of 1251.
    const std::string bytes = Utf8ToAnsi(Utf8Left(utf8, std::min<size_t>(fieldSize - 1, 255)));
    field[0] = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), field + 1);
    std::fill(field + 1 + bytes.size(), field + fieldSize, 0);
}

std::string GetFixedString(const uint8_t* field, size_t fieldSize) {
    if (fieldSize == 0) return {};
    // A length byte above fieldSize - 1 is cut to fieldSize - 1, so reading stays inside the
    // field.
    const size_t length = std::min<size_t>(field[0], fieldSize - 1);
    return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(field + 1), length));
}
