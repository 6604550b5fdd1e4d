#pragma once
// The group reader: groups one after the other through the buffered line
// reader, their values turned into UTF-8 in the drawing's code page, with a
// seek to a group read earlier (the first entity of a block, the entities).

#include "Addons/DxfBridge/DxfGroups.h"
#include "Addons/DxfBridge/DxfInsertStack.h"
#include "Addons/DxfBridge/DxfText.h"
#include "TmLib/Parsers.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <string_view>
#include <utility>

// Reads groups through the buffered line reader. The code page of values
// follows the drawing's header (1251 until one is read) and the user's
// OemToAnsi, see ChooseDxfEncoding.
class TDxfReader : public TTextReader {
public:
    TDxfReader(std::istream& stream, uint16_t bufferSize);

    void Next();
    // Next, inline in the loops that read every group of a drawing.
    inline void NextGroup();
    bool IsCode(int32_t code) const { return FCode == code; }
    bool IsGroup(int32_t code, std::string_view value) const {
        return FCode == code && FValue == value;
    }
    bool SkipToCode(int32_t code);
    bool SkipToGroup(int32_t code, std::string_view value);
    bool Consume(int32_t code, std::string_view value);
    // The current group is (0, "EOF") or the stream had no more group.
    bool AtEof() const { return FEnded || IsGroup(0, "EOF"); }
    // The stream had no more group: the file ends without (0, "EOF").
    bool Ended() const { return FEnded; }
    void SeekGroup(const TDxfPosition& position);

    int32_t Code() const { return FCode; }
    // Valid until the next group is read.
    std::string_view Value() const { return FValue; }
    int64_t Line() const { return FGroupPosition.Line; }
    // The last line read: the current group's, or the file's last once it ended.
    int64_t LastLine() const { return FEnded ? FGroupPosition.Line - 1 : FGroupPosition.Line; }
    const TDxfPosition& GroupPosition() const { return FGroupPosition; }

    void SetOemToAnsi(bool value);
    bool OemToAnsi() const { return FOemToAnsi; }
    // $ACADVER and $DWGCODEPAGE of the drawing being read (empty: not given).
    void SetDrawingCodePage(std::string_view acadVer, std::string_view dwgCodePage);
    // The choice in effect for the values read from now on.
    const TDxfEncoding& Encoding() const { return FEncoding; }
    // The code page in which %%nnn of texts is taken: the values' own, except
    // that DOS text converted with OemToAnsi counts as ANSI.
    TCodePage TextCodePage() const;

    TDxfInsertStack& InsertStack() { return FInsertStack; }

    // The name warnings give the file (empty: not named, a stream in memory).
    void SetFileName(std::string name) { FFileName = std::move(name); }
    const std::string& FileName() const { return FFileName; }

private:
    // Inline in DxfReader.cpp, its only user: it runs twice for every group.
    inline bool ReadDxfLine(std::string_view& line);
    inline bool TakeCodeInPlace();
    inline bool TakeValueInPlace();
    // The value line the general way.
    void ReadValueLine();
    // The code line the general way; false when the file has no more group.
    bool ReadCodeLine();
    void ConvertValue();
    void ChooseEncoding();
    void End();

    int32_t FCode = 0;
    // Into the reader's buffer, or into FText when the value had to be converted.
    std::string_view FValue;
    std::string FText;
    bool FOemToAnsi = false;
    std::string FAcadVer, FDwgCodePage;
    TDxfEncoding FEncoding;
    TDxfPosition FGroupPosition;
    int64_t FNextLine = 1;
    bool FEnded = false;
    TDxfInsertStack FInsertStack;
    std::string FFileName;
};

// Reads the entities of one kind that follow the current entity (VERTEX after
// POLYLINE, ATTRIB after INSERT) up to SEQEND.
void ReadSequence(TDxfReader& reader, std::string_view name, TDxfGroupListList& list);

// A code line as writers put it (spaces, at most nine digits, blanks, its
// break) read where it lies in one walk, instead of finding its break,
// trimming it and parsing it: it is half the lines of a drawing. Any other
// line, or one too near the end of the buffer, takes the general way.
inline bool TDxfReader::TakeCodeInPlace() {
    constexpr size_t kSpan = 16; // the longest line taken, its break and the byte after it
    const std::string_view buffered = Buffered();
    if (buffered.size() < kSpan) return false;
    const char* p = buffered.data();
    const char* const end = p + kSpan - 2;
    while (p != end && *p == ' ')
        ++p;
    const char* const digits = p;
    int64_t n = 0; // fourteen digits at most: no overflow
    for (; p != end && uint8_t(*p - '0') <= 9; ++p)
        n = n * 10 + (*p - '0');
    if (p == digits || p - digits > 9) return false;
    while (p != end && IsBlank(*p) && *p != '\r' && *p != '\n')
        ++p;
    if (p == end || (*p != '\r' && *p != '\n')) return false;
    // CR LF and LF CR are one break, as for every line.
    const char brk = *p++;
    if (*p != brk && (*p == '\r' || *p == '\n')) ++p;
    Skip(size_t(p - buffered.data()));
    FCode = int32_t(n);
    ++FNextLine;
    return true;
}

// A value line found, trimmed and tested for ConvertValue in one walk over
// its words, where it lies in the buffer; false (nothing read) when its break
// or the byte after it is not in the buffer.
inline bool TDxfReader::TakeValueInPlace() {
    if constexpr (std::endian::native != std::endian::little) return false;
    constexpr uint64_t kEvery = 0x0101010101010101;
    // The lowest flagged byte of a word is exactly its first zero byte; the
    // ones below it are exact too (a borrow only climbs).
    constexpr auto zeroBytes = [](uint64_t w) { return (w - kEvery) & ~w & (kEvery * 0x80); };
    const std::string_view buffered = Buffered();
    const char* const start = buffered.data();
    const char* const end = start + buffered.size();
    uint64_t flags = 0;
    for (const char* p = start; end - p > 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t breaks = zeroBytes(w ^ (kEvery * '\r')) | zeroBytes(w ^ (kEvery * '\n'));
        // A byte above ASCII, or a backslash: a zero byte of w xor backslashes.
        const uint64_t marks = w | zeroBytes(w ^ (kEvery * '\\'));
        if (breaks == 0) {
            flags |= marks;
            continue;
        }
        const int before = std::countr_zero(breaks) / 8;
        flags |= marks & ((uint64_t(1) << (8 * before)) - 1);
        const char* const brk = p + before;
        const char* next = brk + 1;
        if (*next != *brk && (*next == '\r' || *next == '\n')) ++next;
        Skip(size_t(next - start));
        ++FNextLine;
        FValue = TrimBlanks(std::string_view(start, size_t(brk - start)));
        if ((flags & (kEvery * 0x80)) != 0) ConvertValue();
        return true;
    }
    return false;
}

inline void TDxfReader::NextGroup() {
    FGroupPosition = {Position(), FNextLine};
    // Only the first line may start with a byte order mark.
    if ((FGroupPosition.Offset == 0 || !TakeCodeInPlace()) && !ReadCodeLine()) return End();
    if (!TakeValueInPlace()) ReadValueLine();
}
