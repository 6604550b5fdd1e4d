#include "Addons/DxfBridge/DxfReader.h"

#include <cstring>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

} // namespace

TDxfReader::TDxfReader(std::istream& stream, uint16_t bufferSize)
    : TTextReader(stream, bufferSize) {}

[[gnu::always_inline]] inline bool TDxfReader::ReadDxfLine(std::string_view& line) {
    try {
        if (!ReadRawLineView(line)) return false;
    } catch (const EParserError& e) {
        throw EDxfError(e.what(), FNextLine);
    }
    ++FNextLine;
    return true;
}

void TDxfReader::SetOemToAnsi(bool value) {
    FOemToAnsi = value;
    ChooseEncoding();
}

void TDxfReader::SetDrawingCodePage(std::string_view acadVer, std::string_view dwgCodePage) {
    FAcadVer = acadVer;
    FDwgCodePage = dwgCodePage;
    ChooseEncoding();
}

void TDxfReader::ChooseEncoding() {
    FEncoding = ChooseDxfEncoding(FAcadVer, FDwgCodePage, FOemToAnsi);
}

TCodePage TDxfReader::TextCodePage() const {
    return FEncoding.Source == TDxfEncodingSource::esOem ? kAnsiCodePage : FEncoding.CodePage;
}

// The one place where the file's bytes become UTF-8 (DecodeText aside, which
// takes the same code page). \U+XXXX is how a drawing carries a character its
// code page lacks, in names as much as in texts, so every value loses it here.
// An ASCII value without escapes, nearly every one, stays where it was read
// and does not come here.
void TDxfReader::ConvertValue() {
    std::string text = ToUtf8(FValue, FEncoding.CodePage);
    FText = text.find('\\') != std::string::npos ? DecodeUnicodeEscapes(text) : std::move(text);
    FValue = FText;
}

void TDxfReader::End() {
    FEnded = true;
    FCode = 0;
    FValue = {};
}

namespace {

// Plain digits, as writers put codes, need no more; signs take the long way.
bool ParseCode(std::string_view text, int32_t& code) {
    constexpr size_t kSafeDigits = 9; // no overflow
    if (text.empty() || text.size() > kSafeDigits) return TryStrToInt(text, code);
    int32_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return TryStrToInt(text, code);
        n = n * 10 + (c - '0');
    }
    code = n;
    return true;
}

// Whether a value has a byte above ASCII or a backslash, for ConvertValue.
// Eight bytes at a time, as it runs for every group.
bool NeedsConversion(std::string_view text) {
    constexpr uint64_t kEvery = 0x0101010101010101;
    const char* p = text.data();
    const char* const end = p + text.size();
    uint64_t flags = 0;
    const auto word = [&](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        // A backslash is a zero byte of b; the test of a word for a zero byte
        // is exact when no byte of it is above ASCII, and else w tells anyway.
        const uint64_t b = w ^ (kEvery * '\\');
        flags |= w | ((b - kEvery) & ~b);
    };
    if (text.size() >= 8) {
        for (; end - p > 8; p += 8)
            word(p);
        word(end - 8); // the last bytes, some of them again
    } else {
        for (; p != end; ++p)
            flags |= (*p & 0x80) || *p == '\\' ? 0x80 : 0;
    }
    return (flags & (kEvery * 0x80)) != 0;
}

} // namespace

void TDxfReader::Next() {
    NextGroup();
}

void TDxfReader::ReadValueLine() {
    std::string_view line;
    if (!ReadDxfLine(line)) line = {};
    FValue = TrimBlanks(line);
    if (NeedsConversion(FValue)) ConvertValue();
}

bool TDxfReader::ReadCodeLine() {
    std::string_view line;
    if (!ReadDxfLine(line)) return false;
    // Some writers start a UTF-8 file with a byte order mark.
    if (FGroupPosition.Offset == 0 && line.starts_with(kUtf8Bom))
        line.remove_prefix(kUtf8Bom.size());
    const std::string_view code = TrimBlanks(line);
    if (!ParseCode(code, FCode)) {
        // Blanks after the last group are no group.
        if (code.empty() && Eof()) return false;
        if (FGroupPosition.Offset == 0 && code.starts_with("AutoCAD Binary DXF"))
            throw EDxfError("Двоичный DXF не поддерживается: сохраните чертёж в текстовом DXF",
                            FGroupPosition.Line);
        throw EDxfError("Код группы \"" + DxfShown(code) + "\" не является целым числом",
                        FGroupPosition.Line);
    }
    return true;
}

bool TDxfReader::SkipToCode(int32_t code) {
    while (!IsCode(code) && !AtEof())
        Next();
    return !AtEof();
}

bool TDxfReader::SkipToGroup(int32_t code, std::string_view value) {
    while (!IsGroup(code, value) && !AtEof())
        Next();
    return !AtEof();
}

bool TDxfReader::Consume(int32_t code, std::string_view value) {
    if (!IsGroup(code, value)) return false;
    Next();
    return true;
}

void TDxfReader::SeekGroup(const TDxfPosition& position) {
    if (position == FGroupPosition && !FEnded) return;
    Seek(position.Offset);
    FNextLine = position.Line;
    FEnded = false;
    Next();
}

void ReadSequence(TDxfReader& reader, std::string_view name, TDxfGroupListList& list) {
    list.Clear();
    if (!reader.IsGroup(0, name)) return;
    while (!reader.IsGroup(0, "SEQEND") && !reader.AtEof()) {
        if (reader.IsGroup(0, name)) {
            reader.Next();
            list.Add().ReadGroups(reader, {0});
        } else {
            reader.Next();
        }
    }
    reader.Consume(0, "SEQEND");
    reader.SkipToCode(0);
}
