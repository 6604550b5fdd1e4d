/*
 * Reads text streams line by line and takes strings and numbers apart. TTextReader fills a fixed
 * buffer from the stream, splits it at CR and LF, and converts lines with non-ASCII bytes to
 * UTF-8. TStringFile wraps the reader with a line counter and, when given a path, with a file of
 * its own. The string helpers trim blanks with IsBlank and report text of the wrong form with
 * EParserError. Numbers try the plain-decimal fast path first and fall back to from_chars with the
 * comma turned into a point; TStrScan walks one string token by token, and ReadReal, ReadInteger
 * and ReadPoint build on it.
 */
#include "TmLib/Parsers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

// ---------------------------------------------------------------- TTextReader

TTextReader::TTextReader(std::istream& stream, uint16_t bufferSize)
    : FStream(stream), FBuffer(new char[std::max<uint16_t>(bufferSize, 1)]),
      FBufferSize(std::max<uint16_t>(bufferSize, 1)), FCurrent(FBuffer.get()), FEnd(FBuffer.get()) {
    // A negative tellg means the stream cannot report positions (a pipe): positions then count
    // from 0 and the size stays 0. Otherwise the size is found by seeking to the end and back, and
    // clear drops any failure state that seek left.
    const std::streamoff start = FStream.tellg();
    FStreamPos = FStreamAt = start < 0 ? 0 : start;
    if (start >= 0) {
        if (FStream.seekg(0, std::ios::end)) FSize = std::max<std::streamoff>(FStream.tellg(), 0);
        FStream.clear();
        FStream.seekg(start);
    }
    FillBuffer();
}

bool TTextReader::FillBuffer() {
    // The buffer is emptied first, so a refill that reads nothing leaves FCurrent == FEnd and Eof
    // reports true.
    FCurrent = FEnd = FBuffer.get();
    if (FStreamAt != FStreamPos) {
        // After a Seek the stream moves only when bytes are needed.
        FStream.clear();
        FStream.seekg(FStreamPos);
        FStreamAt = FStreamPos;
    }
    // A short read sets eofbit, so the refill after it returns false without touching the stream.
    if (!FStream.good()) return false;
    FStream.read(FBuffer.get(), std::streamsize(FBufferSize));
    const std::streamsize got = FStream.gcount();
    FEnd = FBuffer.get() + got;
    // FStreamPos follows the byte after the last one read: 4096 bytes read at 8192 leave it at
    // 12288.
    FStreamPos += got;
    FStreamAt = FStreamPos;
    return got > 0;
}

bool TTextReader::Eof() {
    // Eof may refill the buffer, so it can move the stream; it is true only when the buffer is
    // used up and no more bytes come.
    return FCurrent == FEnd && !FillBuffer();
}

void TTextReader::Append(std::string& line, const char* from, const char* to) {
    // The limit is checked before appending, across every piece of a line that spans refills:
    // 1,048,000 bytes held plus a 1,000-byte piece throws.
    if (line.size() + size_t(to - from) > kMaxLineLength)
        throw EParserError("Слишком длинная строка (больше " + std::to_string(kMaxLineLength) +
                           " байт)");
    line.append(from, to);
}

bool TTextReader::ReadRawLine(std::string& line) {
    line.clear();
    // An empty stream gives false and an empty line; a last line without a break still comes back
    // with true.
    if (Eof()) return false;
    for (;;) {
        const char* p = FCurrent;
        while (p != FEnd && *p != '\r' && *p != '\n')
            ++p;
        Append(line, FCurrent, p);
        if (p != FEnd) {
            const char brk = *p;
            FCurrent = p + 1;
            // CR LF and LF CR are one break; CR CR and LF LF are two.
            if (!Eof() && *FCurrent != brk && (*FCurrent == '\r' || *FCurrent == '\n')) ++FCurrent;
            return true;
        }
        // No break in the buffer: the piece is kept and the line goes on after the refill; if
        // nothing more comes, the piece is the last line.
        FCurrent = FEnd;
        if (!FillBuffer()) return true;
    }
}

bool TTextReader::ReadLineView(std::string_view& line) {
    // An ASCII line is the same in UTF-8.
    if (TakeInPlace(line, char(0x80))) return true;
    if (!ReadLine(FLine)) return false;
    line = FLine;
    return true;
}

// A line the buffer cannot hold in place: across a refill, or at its end.
bool TTextReader::ReadRawLineCopy(std::string_view& line) {
    // FLine is reused, so the view holds only until the next read.
    if (!ReadRawLine(FLine)) return false;
    line = FLine;
    return true;
}

bool TTextReader::ReadLine(std::string& line) {
    if (!ReadRawLine(line)) return false;
    ConvertLine(line);
    return true;
}

void TTextReader::ConvertLine(std::string& line) const {
    // Most lines are plain ASCII, the same in every code page and in UTF-8.
    if (std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; })) return;
    // With OEM conversion on, FCodePage is not used.
    line = ToUtf8(line, FOemConversion ? kOemCodePage : FCodePage);
}

bool TTextReader::SeekInBuffer(int64_t position) {
    // start is the stream position of the buffer's first byte; a target from start up to
    // FStreamPos, the end included, needs no reading. Example: 4096 bytes ending at 8192 give
    // start 4096, and position 5000 puts FCurrent at offset 904.
    const int64_t start = FStreamPos - (FEnd - FBuffer.get());
    if (position < start || position > FStreamPos) return false;
    FCurrent = FBuffer.get() + (position - start);
    return true;
}

void TTextReader::Seek(int64_t position) {
    if (SeekInBuffer(position)) return;
    // The buffer left behind is kept: a reader that goes somewhere and comes
    // back (a drawing reads a block where it is defined) reads nothing again
    // while both places fit the two buffers.
    if (!FSpare) {
        // On the first Seek the spare starts empty, placed at the start of the current buffer.
        FSpare.reset(new char[FBufferSize]);
        FSpareEnd = FSpare.get();
        FSparePos = FStreamPos - (FEnd - FBuffer.get());
    }
    // The current buffer becomes the spare with its end and position, so a later Seek back into it
    // finds its bytes again.
    std::swap(FBuffer, FSpare);
    std::swap(FEnd, FSpareEnd);
    std::swap(FStreamPos, FSparePos);
    if (SeekInBuffer(position)) return;
    // Neither buffer holds the target: the buffer is emptied and FStreamPos set, so FillBuffer
    // sees FStreamAt differ and seeks the stream on the next read.
    FCurrent = FEnd = FBuffer.get();
    FStreamPos = position;
}

// ---------------------------------------------------------------- TStringFile

namespace {

std::istream& OpenFile(std::unique_ptr<std::ifstream>& file, const std::filesystem::path& path) {
    // Binary mode hands CR bytes to the reader untranslated, for its own break handling.
    file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file)
        throw EInOutError("Не удалось открыть файл \"" + path.string() +
                          "\": " + std::strerror(errno));
    return *file;
}

} // namespace

// FFile is declared before FReader, so it exists when OpenFile fills it, and it is destroyed after
// the reader.
TStringFile::TStringFile(const std::filesystem::path& path, uint16_t bufferSize)
    : FReader(OpenFile(FFile, path), bufferSize) {}

TStringFile::TStringFile(std::istream& stream, uint16_t bufferSize) : FReader(stream, bufferSize) {}

bool TStringFile::ReadLineView(std::string_view& line) {
    if (!FReader.ReadLineView(line)) return false;
    // The counter moves only for a line actually read, so it names the next line to read.
    ++FLineNumber;
    return true;
}

bool TStringFile::ReadLine(std::string& line) {
    if (!FReader.ReadLine(line)) return false;
    ++FLineNumber;
    return true;
}

// ---------------------------------------------------------------- strings

namespace {

bool IsTrimmed(char ch, std::string_view keep) {
    // An empty keep trims every blank; otherwise a blank listed in keep stops the trimming.
    return IsBlank(ch) && (keep.empty() || keep.find(ch) == std::string_view::npos);
}

char UpperAscii(char ch) {
    return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
}

} // namespace

std::string_view TrimBlanks(std::string_view text, std::string_view keep) {
    size_t b = 0, e = text.size();
    while (b < e && IsTrimmed(text[b], keep))
        ++b;
    while (e > b && IsTrimmed(text[e - 1], keep))
        --e;
    return text.substr(b, e - b);
}

bool SplitFirst(std::string_view text, std::string_view separator, std::string& head,
                std::string& tail, std::string_view keep) {
    // An empty separator counts as absent: head gets the whole trimmed text.
    const size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
    if (at == std::string_view::npos) {
        head = TrimBlanks(text, keep);
        tail.clear();
        return false;
    }
    head = TrimBlanks(text.substr(0, at), keep);
    tail = TrimBlanks(text.substr(at + separator.size()), keep);
    return true;
}

void SplitAll(std::string_view text, std::string_view separator, std::vector<std::string>& list) {
    list.clear();
    if (separator.empty()) {
        list.emplace_back(TrimBlanks(text));
        return;
    }
    // Each piece ends at the next separator or at the end: "a; b;" with ";" gives "a", "b" and an
    // empty last piece.
    for (;;) {
        const size_t at = text.find(separator);
        list.emplace_back(TrimBlanks(text.substr(0, at)));
        if (at == std::string_view::npos) return;
        text.remove_prefix(at + separator.size());
    }
}

// Only a prefix is compared, so a keyword also matches a longer word that starts with it: "Data"
// matches "DATABASE x" with rest "BASE x".
bool MatchKeyword(std::string_view line, std::string_view keyword, std::string_view& rest) {
    line = TrimBlanks(line);
    keyword = TrimBlanks(keyword);
    if (line.size() < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i)
        if (UpperAscii(line[i]) != UpperAscii(keyword[i])) return false;
    rest = TrimBlanks(line.substr(keyword.size()));
    return true;
}

bool MatchKeyword(std::string_view line, std::string_view keyword) {
    std::string_view rest;
    return MatchKeyword(line, keyword, rest);
}

std::string StripEnclosing(std::string_view text, char open, char close) {
    text = TrimBlanks(text);
    // The text must be at least the two enclosing characters long; a text of just the two gives an
    // empty string.
    if (text.size() < 2) throw EParserError("Строка не заключена в кавычки");
    if (text.front() != open || text.back() != close)
        throw EParserError("Строка не имеет соответсвующей кавычки");
    return std::string(text.substr(1, text.size() - 2));
}

std::string DeflateString(std::string_view text) {
    text = TrimBlanks(text);
    // Unlike StripEnclosing, no character is checked, and a text shorter than two gives an empty
    // string.
    return text.size() < 2 ? std::string() : std::string(text.substr(1, text.size() - 2));
}

std::string CollapseDoubled(std::string_view text, char ch) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        // The second of a pair is skipped: with ' the text a''b gives a'b, and ''' gives ''.
        if (text[i] == ch && i + 1 < text.size() && text[i + 1] == ch) ++i;
    }
    return result;
}

bool ReadQuotedValue(std::string_view text, std::string_view separator, std::string& value,
                     std::string& tail, std::string_view keep) {
    text = TrimBlanks(text, keep);
    if (text.empty() || text[0] != '"')
        throw EParserError("Неправильный формат строки. Не найдены открывающие кавычки.");
    // The value keeps its enclosing quotes. Example: "ab""c",x with separator "," gives value
    // "ab"c", tail x and true.
    value.assign(1, '"');
    size_t i = 1;
    for (;;) {
        const size_t quote = text.find('"', i);
        if (quote == std::string_view::npos)
            throw EParserError("Неправильный формат строки. Не найдены закрывающие кавычки.");
        value.append(text.substr(i, quote - i));
        if (quote + 1 < text.size() && text[quote + 1] == '"') {
            value += '"';
            i = quote + 2;
            continue;
        }
        i = quote + 1;
        break;
    }
    value += '"';
    const std::string_view after = TrimBlanks(text.substr(i), keep);
    // Nothing after the closing quote makes this the last value and returns false; anything else
    // must start with the separator or EParserError is thrown.
    if (after.empty()) {
        tail.clear();
        return false;
    }
    if (separator.empty() || after.substr(0, separator.size()) != separator)
        throw EParserError("Не найден разделитель значений.");
    tail = TrimBlanks(after.substr(separator.size()), keep);
    return true;
}

// ---------------------------------------------------------------- numbers

namespace {

bool IsRealChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '+' || c == '-' || c == 'e' ||
           c == 'E';
}

// Clinger's fast path (see TryPlainDecimal), for TStrScan::ScanReal.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kExactMantissa = uint64_t(1) << 53;
constexpr int kMaxFastDecimals = 22;
constexpr int kMaxFastDigits = 18; // no overflow of the 64-bit mantissa

// A text of real characters only; the first "," is the decimal separator.
bool ParseReal(std::string_view text, double& value) {
    if (TryPlainDecimal(text, value)) return true;
    // Texts longer than 4096 characters are refused before any copy is made.
    if (text.empty() || text.size() > 4096) return false;
    if (text[0] == '+') {
        // from_chars takes a minus but not a plus.
        text.remove_prefix(1);
        // A second sign after the plus, as in "+-1", is refused.
        if (text.empty() || text[0] == '+' || text[0] == '-') return false;
    }
    const size_t comma = text.find(',');
    std::string copy;
    if (comma != std::string_view::npos) {
        copy.assign(text);
        // Only the first comma becomes a point, in a copy; a second separator stops from_chars
        // early and the end check fails.
        copy[comma] = '.';
        text = copy;
    }
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The whole text must be consumed; a value out of range gives an error code and false.
    return ec == std::errc() && end == text.data() + text.size();
}

// Digits, signs, separators and exponents only: from_chars would also take
// "inf" and "nan", which no file of ours means.
bool ConvertReal(std::string_view text, double& value) {
    return std::all_of(text.begin(), text.end(), IsRealChar) && ParseReal(text, value);
}

[[noreturn]] void NotAReal(std::string_view text) {
    throw EConvertError("\"" + std::string(text) + "\" не является вещественным числом");
}

} // namespace

bool TryStrToRealAnySep(std::string_view text, double& value) {
    // A plain decimal, most numbers of every file, needs neither trimming nor
    // the character check.
    return TryPlainDecimal(text, value) || ConvertReal(TrimBlanks(text), value);
}

double StrToRealAnySep(std::string_view text) {
    double value = 0;
    if (!TryStrToRealAnySep(text, value)) NotAReal(text);
    return value;
}

bool TryStrToInt(std::string_view text, int32_t& value) {
    text = TrimBlanks(text);
    // from_chars takes a minus but not a plus, so a plus is dropped here and "+-5" refused.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-') return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An empty text, a value outside 32 bits or trailing characters give false.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

int32_t StrToInt(std::string_view text) {
    int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("\"" + std::string(text) + "\" не является целым числом");
    return value;
}

// ---------------------------------------------------------------- TStrScan

void TStrScan::Init(std::string_view text) {
    Text = text;
    // Pos is 1-based: Pos - 1 indexes Text, and Text.size() + 1 means nothing is left.
    Pos = 1;
    Token = {};
}

void TStrScan::SkipBlanks() {
    while (Pos <= Text.size() && IsBlank(Text[Pos - 1]))
        ++Pos;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool TStrScan::ScanInteger() {
    // Blanks are skipped even when no integer follows, so Pos may move on failure.
    SkipBlanks();
    size_t i = Pos - 1;
    const size_t start = i;
    while (i < Text.size() && IsDigit(Text[i]))
        ++i;
    if (i == start) return false;
    const auto [end, ec] = std::from_chars(Text.data() + start, Text.data() + i, IntValue);
    // An integer too big for 32 bits fails and leaves Pos before it.
    if (ec != std::errc()) return false;
    Token = Text.substr(start, i - start);
    Pos = i + 1;
    return true;
}

bool TStrScan::ScanReal() {
    SkipBlanks();
    size_t i = Pos - 1;
    const size_t start = i;
    const size_t size = Text.size();
    // The digits are accumulated as they are scanned: a plain decimal (most
    // coordinates) then needs no second pass (see TryPlainDecimal).
    uint64_t mantissa = 0;
    int digitCount = 0;
    const auto digits = [&] {
        int n = 0;
        for (; i < size && IsDigit(Text[i]); ++i, ++n)
            mantissa = mantissa * 10 + uint64_t(Text[i] - '0');
        digitCount += n;
        return n;
    };
    const bool negative = i < size && Text[i] == '-';
    if (i < size && (Text[i] == '+' || Text[i] == '-')) ++i;
    digits();
    int decimals = 0;
    if (i < size && (Text[i] == '.' || Text[i] == ',')) {
        ++i;
        decimals = digits();
    }
    // A leading plus or any exponent sends the token to ParseReal.
    bool plain = start < size && Text[start] != '+';
    if (i < size && (Text[i] == 'e' || Text[i] == 'E')) {
        plain = false;
        ++i;
        if (i < size && (Text[i] == '+' || Text[i] == '-')) ++i;
        digits();
    }
    const std::string_view token = Text.substr(start, i - start);
    // digitCount counts integer and decimal digits together. Example: "-12,5" gives mantissa 125,
    // decimals 1 and Value -12.5. More than 18 digits skip this path, so a mantissa that wrapped
    // is never used.
    if (plain && digitCount > 0 && digitCount <= kMaxFastDigits && mantissa <= kExactMantissa &&
        decimals <= kMaxFastDecimals) {
        Value = double(mantissa) / kPowersOfTen[decimals];
        if (negative) Value = -Value;
    } else if (!ParseReal(token, Value)) {
        return false;
    }
    Token = token;
    Pos = i + 1;
    return true;
}

std::string_view TStrScan::Rest() {
    // Rest takes everything left and moves Pos past the end, so the scan is over.
    const std::string_view rest = Pos <= Text.size() ? Text.substr(Pos - 1) : std::string_view();
    Pos = Text.size() + 1;
    return rest;
}

double ReadReal(std::string_view text, std::string_view& rest) {
    TStrScan scan;
    scan.Init(text);
    if (!scan.ScanReal()) throw EParserError("Ошибка при считывании вещественного числа");
    // Blanks after the number are skipped, so rest starts at the next token: "1.5  2" gives 1.5
    // and rest "2".
    scan.SkipBlanks();
    rest = scan.Rest();
    return scan.Value;
}

int32_t ReadInteger(std::string_view text, std::string_view& rest) {
    TStrScan scan;
    scan.Init(text);
    if (!scan.ScanInteger()) throw EParserError("Ошибка при считывании числа");
    scan.SkipBlanks();
    rest = scan.Rest();
    return scan.IntValue;
}

TDPoint ReadPoint(std::string_view text, std::string_view& rest) {
    const double x = ReadReal(text, rest);
    // y is read from what followed x, and rest then moves on to what follows y.
    const double y = ReadReal(rest, rest);
    return TDPoint(x, y);
}
