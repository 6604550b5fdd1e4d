#pragma once
// The line reader and the small tokenizer under the MIF/MID parser and the
// text and survey importers.
//
// Files hold single-byte text (code page 1251 unless the user asks for the DOS
// code page 866); everything a reader hands out is UTF-8. The conversion lives
// in one place, TTextReader::ConvertLine, so that a reader can follow the code
// page a file names once it knows it.
//
// Numbers are read with either "." or "," as the decimal separator, whatever
// the process locale: files come from machines with both conventions.

#include "Platform/CodePages.h"
#include "Platform/Exceptions.h"
#include "TmLib/Geomet.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Text that does not have the form a reader expects; the message is the
// system's own and the caller adds file and line.
class EParserError : public Exception {
public:
    using Exception::Exception;
};

// A line longer than this is damage, not data: no format we read comes near it,
// and the limit keeps a file without line breaks from filling the memory.
inline constexpr size_t kMaxLineLength = 1 << 20;

// Reads lines from a stream (not owned) through a buffer of its own.
//
// A line break is CR, LF, CR LF or LF CR: two different break characters in a
// row are one break, two equal ones are two. A line may span buffer refills.
class TTextReader {
public:
    TTextReader(std::istream& stream, uint16_t bufferSize);
    virtual ~TTextReader() = default;
    TTextReader(const TTextReader&) = delete;
    TTextReader& operator=(const TTextReader&) = delete;

    // The next line without its break, as UTF-8; false (and an empty line) when
    // nothing remains. A line over kMaxLineLength raises EParserError.
    bool ReadLine(std::string& line);
    // The same as ReadLine without a copy where it can: the view points into
    // the buffer (or into a line of the reader's own) and holds until the next
    // read or Seek.
    bool ReadLineView(std::string_view& line);
    // The same bytes as in the file, for readers that choose the code page late.
    bool ReadRawLine(std::string& line);
    // ReadRawLine as a view, valid as long as one from ReadLineView.
    bool ReadRawLineView(std::string_view& line) {
        return TakeInPlace(line, 0) || ReadRawLineCopy(line);
    }
    bool Eof();

    // The size of the stream in bytes (its end position); 0 when the stream
    // cannot tell, as a pipe cannot.
    int64_t Size() const { return FSize; }
    // The stream position of the next unread byte.
    int64_t Position() const { return FStreamPos - (FEnd - FCurrent); }
    // Reads from `position` on. The stream moves when it must: a place inside
    // the buffer, or the one before the last Seek, needs no reading.
    void Seek(int64_t position);

    // Lines come from the DOS code page (866) instead of the file's code page.
    void SetOemConversion(bool value) { FOemConversion = value; }
    bool OemConversion() const { return FOemConversion; }
    // The code page of the file when OEM conversion is off (1251 by default).
    void SetCodePage(TCodePage value) { FCodePage = value; }
    TCodePage CodePage() const { return FCodePage; }

protected:
    // Bytes of the file to UTF-8, in place.
    void ConvertLine(std::string& line) const;
    // The unread bytes of the buffer, for a reader that takes its most common
    // lines apart where they lie; Skip(n) then consumes n of them.
    std::string_view Buffered() const { return {FCurrent, size_t(FEnd - FCurrent)}; }
    void Skip(size_t n) { FCurrent += n; }

private:
    bool FillBuffer();
    bool SeekInBuffer(int64_t position);
    void Append(std::string& line, const char* from, const char* to);

    std::istream& FStream;
    std::unique_ptr<char[]> FBuffer;
    size_t FBufferSize;
    const char* FCurrent;
    const char* FEnd;
    int64_t FStreamPos = 0; // of the byte at FEnd
    int64_t FStreamAt = 0;  // where the stream is: FStreamPos unless a Seek left it
    int64_t FSize = 0;
    // The buffer before the last Seek that left it, with its FEnd and FStreamPos.
    std::unique_ptr<char[]> FSpare;
    const char* FSpareEnd = nullptr;
    int64_t FSparePos = 0;
    static constexpr uint64_t kEveryByte = 0x0101010101010101;

    // The first CR or LF in [p, end), or end; `seen` gathers the bits of the
    // bytes before it. Eight bytes at a time where it can: most lines of the
    // big files are short numbers, and this runs for every one.
    static const char* FindLineBreak(const char* p, const char* end, uint64_t& seen) {
        // The lowest flagged byte of a word is exactly its first zero byte.
        constexpr auto zeroBytes = [](uint64_t w) {
            return (w - kEveryByte) & ~w & (kEveryByte * 0x80);
        };
        if constexpr (std::endian::native == std::endian::little) {
            for (; end - p >= 8; p += 8) {
                uint64_t w;
                std::memcpy(&w, p, 8);
                const uint64_t breaks =
                    zeroBytes(w ^ (kEveryByte * '\r')) | zeroBytes(w ^ (kEveryByte * '\n'));
                if (breaks != 0) {
                    const int before = std::countr_zero(breaks) / 8;
                    seen |= w & ((uint64_t(1) << (8 * before)) - 1);
                    return p + before;
                }
                seen |= w;
            }
        }
        for (; p != end && *p != '\r' && *p != '\n'; ++p)
            seen |= uint8_t(*p);
        return p;
    }

    // Whether the line starts at FCurrent, holds no byte of `mask` and has its
    // break and the byte after it (which may pair with it) in the buffer: then
    // it is taken in place. Inline, as it runs for every line of a big file.
    bool TakeInPlace(std::string_view& line, char mask) {
        uint64_t seen = 0;
        const char* p = FindLineBreak(FCurrent, FEnd, seen);
        if (p == FEnd || p + 1 == FEnd || (seen & (kEveryByte * uint8_t(mask))) != 0) return false;
        line = std::string_view(FCurrent, size_t(p - FCurrent));
        FCurrent = p + 1;
        if (*FCurrent != *p && (*FCurrent == '\r' || *FCurrent == '\n')) ++FCurrent;
        return true;
    }
    bool ReadRawLineCopy(std::string_view& line);

    std::string FLine; // a line ReadLineView could not leave in the buffer
    bool FOemConversion = false;
    TCodePage FCodePage = kAnsiCodePage;
};

// A text file read line by line with a counter of the next line to be read
// (1 before the first line). Opens the file itself, or reads a stream it does
// not own.
class TStringFile {
public:
    // A file that cannot be opened raises EInOutError naming the path.
    TStringFile(const std::filesystem::path& path, uint16_t bufferSize);
    TStringFile(std::istream& stream, uint16_t bufferSize);

    bool ReadLine(std::string& line);
    // See TTextReader::ReadLineView.
    bool ReadLineView(std::string_view& line);
    bool Eof() { return FReader.Eof(); }
    void SetOemConversion(bool value) { FReader.SetOemConversion(value); }
    void SetCodePage(TCodePage value) { FReader.SetCodePage(value); }
    int LineNumber() const { return FLineNumber; }
    TTextReader& Reader() { return FReader; }

private:
    std::unique_ptr<std::ifstream> FFile;
    TTextReader FReader;
    int FLineNumber = 1;
};

// Blanks are the characters with codes 0..32, as the files' producers see them.
inline bool IsBlank(char ch) {
    return static_cast<unsigned char>(ch) <= 32;
}
// Blanks off both ends, except the characters of `keep`: when values are
// separated by a TAB, trimming the TAB away would merge an empty value into
// the next one.
std::string_view TrimBlanks(std::string_view text, std::string_view keep);
// Inline, as the readers trim both lines of every group of a big file.
inline std::string_view TrimBlanks(std::string_view text) {
    size_t from = 0, to = text.size();
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

// Head and tail around the first occurrence of the separator, both trimmed
// (sparing `keep`); without one, head is the trimmed text and tail is empty.
// True when the separator was there.
bool SplitFirst(std::string_view text, std::string_view separator, std::string& head,
                std::string& tail, std::string_view keep = {});
// Every trimmed piece between separators, the last one included: an empty
// text gives one empty piece.
void SplitAll(std::string_view text, std::string_view separator, std::vector<std::string>& list);
// A case-insensitive prefix test of the trimmed line; rest is the trimmed text
// after the keyword. Keywords are ASCII.
bool MatchKeyword(std::string_view line, std::string_view keyword, std::string_view& rest);
bool MatchKeyword(std::string_view line, std::string_view keyword);
// The text between `open` and `close` that enclose the trimmed text.
std::string StripEnclosing(std::string_view text, char open, char close);
// The trimmed text without its first and last character.
std::string DeflateString(std::string_view text);
// Each pair of adjacent `ch` becomes one, scanning left to right.
std::string CollapseDoubled(std::string_view text, char ch);
// A double-quoted value at the start of the trimmed text (a doubled quote
// inside stands for one), returned with one pair of quotes around it; tail is
// what follows the separator after the closing quote. True when a separator
// followed (a value, if only an empty one, comes after it).
bool ReadQuotedValue(std::string_view text, std::string_view separator, std::string& value,
                     std::string& tail, std::string_view keep = {});

// An optional "-", digits and at most one "." or ",": the plain decimals most
// numbers of every file are. Exact (Clinger's fast path: an integer below 2^53
// divided by an exact power of ten is correctly rounded); false for any other
// text, and for more than 18 digits or 22 decimals, which TryStrToRealAnySep
// then reads.
inline bool TryPlainDecimal(std::string_view text, double& value) {
    // Static: a local array would be copied onto the stack at every call.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr uint64_t kExactMantissa = uint64_t(1) << 53;
    constexpr int kMaxDigits = 18;
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    p += negative;
    // Nineteen digits cannot overflow the mantissa: a longer text has too
    // many digits or separators anyway.
    if (p == end || end - p > kMaxDigits + 1) return false;
    const auto digits = [&](uint64_t& n) {
        const char* from = p;
        for (; p != end && uint8_t(*p - '0') <= 9; ++p)
            n = n * 10 + uint64_t(*p - '0');
        return int(p - from);
    };
    uint64_t mantissa = 0;
    int count = digits(mantissa), decimals = 0;
    if (p != end) {
        if (*p != '.' && *p != ',') return false;
        ++p;
        decimals = digits(mantissa);
        if (p != end) return false;
        count += decimals;
    }
    if (count == 0 || count > kMaxDigits || mantissa > kExactMantissa) return false;
    value = double(mantissa) / kPowersOfTen[decimals];
    if (negative) value = -value;
    return true;
}

// A real number with "." or "," as the decimal separator, surrounding blanks
// allowed; anything else (including infinities and NaN) raises EConvertError.
double StrToRealAnySep(std::string_view text);
bool TryStrToRealAnySep(std::string_view text, double& value);
// A 32-bit integer with an optional sign, surrounding blanks allowed.
int32_t StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, int32_t& value);

// A scan over one string. Pos is 1-based; Token is the last token taken.
struct TStrScan {
    std::string_view Text;
    size_t Pos = 1;
    std::string_view Token;

    void Init(std::string_view text);
    void SkipBlanks();
    // Decimal digits, no sign.
    bool ScanInteger();
    // Sign, digits, "." or ",", digits, exponent; only a token that converts
    // counts, and then Value holds it.
    bool ScanReal();
    std::string_view Rest();

    double Value = 0;
    int32_t IntValue = 0;
};

// The number at the start of the text; rest is what follows it after blanks.
double ReadReal(std::string_view text, std::string_view& rest);
int32_t ReadInteger(std::string_view text, std::string_view& rest);
// Two reals: x, then y.
TDPoint ReadPoint(std::string_view text, std::string_view& rest);
