#include "Addons/DxfBridge/DxfText.h"

#include "Platform/Exceptions.h"
#include "TmLib/Parsers.h"

#include <algorithm>
#include <cstdint>

std::optional<TCodePage> CodePageOfDwgCodePage(std::string_view name) {
    struct TName {
        std::string_view DwgCodePage;
        TCodePage CodePage;
    };
    static constexpr TName kNames[] = {
        {"ANSI_1251", TCodePage::cp1251}, {"ANSI_1252", TCodePage::cp1252},
        {"ANSI_1250", TCodePage::cp1250}, {"ANSI_866", TCodePage::cp866},
        {"DOS866", TCodePage::cp866},
    };
    name = TrimBlanks(name);
    for (const TName& known : kNames)
        if (SameText(known.DwgCodePage, name)) return known.CodePage;
    return std::nullopt;
}

namespace {

// "AC1021" and later: the number after "AC", 0 for a version we cannot read.
int VersionNumber(std::string_view acadVer) {
    std::string_view number;
    int32_t value = 0;
    return MatchKeyword(acadVer, "AC", number) && TryStrToInt(number, value) ? value : 0;
}

constexpr int kFirstUtf8Version = 1021;

} // namespace

TDxfEncoding ChooseDxfEncoding(std::string_view acadVer, std::string_view dwgCodePage, bool oem) {
    if (VersionNumber(acadVer) >= kFirstUtf8Version)
        return {TCodePage::cpUtf8, TDxfEncodingSource::esVersion, std::string(TrimBlanks(acadVer))};
    const std::string name(TrimBlanks(dwgCodePage));
    if (oem) return {kOemCodePage, TDxfEncodingSource::esOem, name};
    if (const auto named = CodePageOfDwgCodePage(name))
        return {*named, TDxfEncodingSource::esCodePage, name};
    return {kAnsiCodePage, TDxfEncodingSource::esDefault, name};
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr size_t kEscapeLength = 7; // \U+XXXX
constexpr uint32_t kReplacementChar = 0xFFFD;

// The code of a \U+XXXX at `at`, or -1.
int32_t UnicodeEscapeAt(std::string_view text, size_t at) {
    if (text.compare(at, 3, "\\U+") != 0 || text.size() - at < kEscapeLength) return -1;
    int32_t cp = 0;
    for (size_t k = at + 3; k < at + kEscapeLength; ++k) {
        const int digit = HexDigit(text[k]);
        if (digit < 0) return -1;
        cp = cp * 16 + digit;
    }
    return cp;
}

// Appends the character of the escape at `i` and steps past it; a surrogate
// pair written as two escapes is one character, a lone surrogate U+FFFD.
bool TakeUnicodeEscape(std::string_view text, size_t& i, std::string& result) {
    const int32_t cp = UnicodeEscapeAt(text, i);
    if (cp < 0) return false;
    i += kEscapeLength;
    uint32_t ch = uint32_t(cp);
    if (ch >= 0xD800 && ch <= 0xDFFF) {
        const int32_t low = ch <= 0xDBFF ? UnicodeEscapeAt(text, i) : -1;
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ch = 0x10000 + ((ch - 0xD800) << 10) + uint32_t(low - 0xDC00);
            i += kEscapeLength;
        } else {
            ch = kReplacementChar;
        }
    }
    AppendUtf8(result, ch);
    return true;
}

// The character of byte %%nnn, as the producers of the file meant it: a byte
// of the drawing's code page, or of Latin-1 in a UTF-8 drawing.
void AppendByteChar(uint8_t byte, TCodePage codePage, std::string& result) {
    if (codePage == TCodePage::cpUtf8)
        AppendUtf8(result, byte);
    else
        result += ToUtf8(std::string_view(reinterpret_cast<const char*>(&byte), 1), codePage);
}

} // namespace

std::string DecodeUnicodeEscapes(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();)
        if (text[i] != '\\' || !TakeUnicodeEscape(text, i, result)) result += text[i++];
    return result;
}

std::string DecodeText(std::string_view text, TCodePage codePage) {
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\\' && TakeUnicodeEscape(text, i, result)) continue;
        if (text.compare(i, 2, "%%") != 0) {
            result += text[i++];
            continue;
        }
        i += 2;
        if (i >= text.size()) break;
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            uint64_t n = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                n = n * 10 + uint64_t(text[i++] - '0');
                if (n > uint64_t(INT32_MAX))
                    throw EConvertError("Слишком большой код символа в тексте");
            }
            AppendByteChar(uint8_t(n % 256), codePage, result);
            continue;
        }
        ++i;
        switch (c) {
        case 'c':
        case 'C':
            result += 'd';
            break;
        // The signs themselves, not bytes: 0xB0 and 0xB1 are other letters in 866.
        case 'd':
        case 'D':
            result += "°";
            break;
        case 'p':
        case 'P':
            result += "±";
            break;
        case 'o':
        case 'O':
        case 'u':
        case 'U':
            break;
        default:
            result += c;
        }
    }
    return result;
}

namespace {

// Codes whose argument runs up to a ';'.
constexpr std::string_view kMTextArgumentCodes = "fFHWQTACcp";
// Switches without an argument.
constexpr std::string_view kMTextSwitches = "LlOoKk";

// Skips the argument of a code from `i` up to and past its ';' (to the end
// when none follows); the argument without the ';'.
std::string_view TakeArgument(std::string_view text, size_t& i) {
    const size_t end = text.find(';', i);
    const std::string_view argument = text.substr(i, end == std::string_view::npos ? end : end - i);
    i = end == std::string_view::npos ? text.size() : end + 1;
    return argument;
}

// One code after a backslash at text[i]: what it stands for in the plain text
// (appended), or false when it is not a formatting code.
bool TakeMTextCode(std::string_view text, size_t& i, std::string& plain) {
    if (i + 1 >= text.size()) return false;
    const char c = text[i + 1];
    if (c == 'P' || c == 'X' || c == 'N') {
        plain += '\n';
    } else if (c == '~') {
        plain += ' ';
    } else if (c == '\\' || c == '{' || c == '}') {
        plain += c;
    } else if (c == 'S') {
        i += 2;
        for (const char f : TakeArgument(text, i))
            plain += f == '^' || f == '#' ? '/' : f;
        return true;
    } else if (kMTextArgumentCodes.find(c) != std::string_view::npos) {
        i += 2;
        TakeArgument(text, i);
        return true;
    } else if (kMTextSwitches.find(c) == std::string_view::npos) {
        return false;
    }
    i += 2;
    return true;
}

} // namespace

std::string MTextPlain(std::string_view text, TCodePage codePage) {
    std::string plain, literal;
    const auto flush = [&] {
        plain += DecodeText(literal, codePage);
        literal.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '{' || c == '}') {
            ++i;
        } else if (c == '^' && i + 1 < text.size() && (text[i + 1] == 'J' || text[i + 1] == 'I')) {
            literal += text[i + 1] == 'J' ? '\n' : '\t';
            i += 2;
        } else if (c == '\\') {
            flush();
            if (!TakeMTextCode(text, i, plain)) {
                literal += text.substr(i, 2);
                i += std::min<size_t>(2, text.size() - i);
            }
        } else {
            literal += c;
            ++i;
        }
    }
    flush();
    return plain;
}
