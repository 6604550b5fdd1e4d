#include "Addons/DxfBridge/ACAD13.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Tolerance of the extrusion test of points: components compare within this.
constexpr double kExtrusionPointTolerance = 1e-10;
// The default floating comparison (relative, and at least as absolute).
constexpr double kFloatTolerance = 1e-12;
constexpr double kPi = 3.1415926535897932385;
// Text style keys compare field names up to this many characters.
constexpr size_t kFieldNameKeyLength = 255;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool SameValue(double a, double b) {
    const double eps =
        std::max(kFloatTolerance, kFloatTolerance * std::max(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= eps;
}

bool IsMinusZ(double x, double y, double z, double tolerance) {
    return std::fabs(x) <= tolerance && std::fabs(y) <= tolerance && std::fabs(z + 1) <= tolerance;
}

bool IsMinusZDefault(const std::array<double, 3>& e) {
    return SameValue(e[0], 0) && SameValue(e[1], 0) && SameValue(e[2], -1);
}

std::string Key(std::string_view name) {
    // Names are looked up several times per entity, and nearly all are ASCII.
    if (std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; }))
        return Utf8UpperCase(name);
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return key;
}

std::string LineSuffix(int64_t line) {
    return line > 0 ? " (строка " + std::to_string(line) + ")" : std::string();
}

// A piece of a damaged line for a message: ASCII only, and short.
std::string Shown(std::string_view text) {
    std::string result;
    for (const char c : text.substr(0, 32))
        result += (c & 0x80) || static_cast<unsigned char>(c) < 32 ? '?' : c;
    if (text.size() > 32) result += "...";
    return result;
}

bool ParseInt32(std::string_view text, int32_t& value) {
    text = TrimBlanks(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

namespace {

// Apart from FloatOf, whose plain decimals then need no stack frame for the
// message.
[[gnu::noinline]] double OtherFloatOf(const TDxfGroup& g) {
    double value = 0;
    if (!TryStrToRealAnySep(g.Value, value))
        throw EDxfError("Значение \"" + Shown(g.Value) + "\" группы " + std::to_string(g.Code) +
                            " не является числом",
                        g.Line);
    return value;
}

} // namespace

// A group's value as a number; the error names the group's line.
double FloatOf(const TDxfGroup& g) {
    double value = 0;
    if (TryPlainDecimal(g.Value, value)) return value;
    return OtherFloatOf(g);
}

EDxfError::EDxfError(const std::string& message, int64_t line)
    : EConvertError(message + LineSuffix(line)), Line(line) {}

// ---------------------------------------------------------------- groups

int TDxfGroupList::IndexOf(int32_t code, int n) const {
    if (!MayHave(code)) return -1;
    for (int i = 0; i < FCount; ++i)
        if (FItems[size_t(i)].Code == code && n-- == 0) return i;
    return -1;
}

int TDxfGroupList::CountOf(int32_t code) const {
    if (!MayHave(code)) return 0;
    int count = 0;
    for (int i = 0; i < FCount; ++i)
        count += FItems[size_t(i)].Code == code;
    return count;
}

std::string TDxfGroupList::GetString(int32_t code, std::string_view def, int n) const {
    const int i = IndexOf(code, n);
    return std::string(i < 0 ? def : std::string_view(FItems[size_t(i)].Value));
}

int32_t TDxfGroupList::GetInteger(int32_t code, int32_t def, int n) const {
    const int i = IndexOf(code, n);
    if (i < 0) return def;
    const TDxfGroup& g = FItems[size_t(i)];
    int32_t value = 0;
    if (!ParseInt32(g.Value, value))
        throw EDxfError("Значение \"" + Shown(g.Value) + "\" группы " + std::to_string(code) +
                            " не является целым числом",
                        g.Line);
    return value;
}

int32_t TDxfGroupList::GetColor(int32_t code, int32_t def) const {
    const int32_t c = GetInteger(code, def, 0);
    return c == INT32_MIN ? INT32_MAX : std::abs(c);
}

double TDxfGroupList::GetFloat(int32_t code, int n, double def) const {
    const int i = IndexOf(code, n);
    if (i < 0) return def;
    return FloatOf(FItems[size_t(i)]);
}

TDPoint TDxfGroupList::GetPoint(int32_t base, int n, bool ocs) const {
    const TDPoint p(GetFloat(base + 10, n, 0), GetFloat(base + 20, n, 0));
    return ocs ? OcsPoint(p) : p;
}

bool TDxfGroupList::OcsFlipped() const {
    return IsMinusZ(GetFloat(210, 0, 0), GetFloat(220, 0, 0), GetFloat(230, 0, 0),
                    kExtrusionPointTolerance);
}

TDPoint TDxfGroupList::OcsPoint(const TDPoint& p) const {
    return OcsFlipped() ? TDPoint(-p.x, p.y) : p;
}

double TDxfGroupList::OcsAngle(double angle) const {
    const std::array<double, 3> e{GetFloat(210, 0, 0), GetFloat(220, 0, 0), GetFloat(230, 0, 0)};
    return IsMinusZDefault(e) ? -angle : angle;
}

TDxfGroupList& TDxfGroupList::operator=(const TDxfGroupList& other) {
    if (this != &other) Assign(&other);
    return *this;
}

std::string_view TDxfGroupList::Store(std::string_view value) {
    if (FUsed + value.size() > FText.size()) return StoreGrown(value);
    char* at = FText.data() + FUsed;
    if (!value.empty()) std::memcpy(at, value.data(), value.size());
    FUsed += value.size();
    return std::string_view(at, value.size());
}

std::string_view TDxfGroupList::StoreGrown(std::string_view value) {
    // The values move to a larger text; `value` may be one of them.
    constexpr size_t kFirstSize = 256;
    std::string grown(std::max({kFirstSize, 2 * FText.size(), FUsed + value.size()}), '\0');
    std::memcpy(grown.data(), FText.data(), FUsed);
    if (!value.empty()) std::memcpy(grown.data() + FUsed, value.data(), value.size());
    for (int i = 0; i < FCount; ++i) {
        std::string_view& v = FItems[size_t(i)].Value;
        v = std::string_view(grown.data() + (v.data() - FText.data()), v.size());
    }
    FText.swap(grown);
    const std::string_view stored(FText.data() + FUsed, value.size());
    FUsed += value.size();
    return stored;
}

void TDxfGroupList::Add(int32_t code, std::string_view value, int64_t line) {
    const std::string_view stored = Store(value);
    if (size_t(FCount) == FItems.size()) FItems.emplace_back();
    TDxfGroup& g = FItems[size_t(FCount++)];
    g.Code = code;
    g.Line = line;
    g.Value = stored;
    if (code >= 0 && code < kCodeBits) FCodes[size_t(code) / 64] |= uint64_t(1) << (code % 64);
}

void TDxfGroupList::Assign(const TDxfGroupList* other) {
    if (other == this) return;
    Clear();
    if (!other) return;
    for (int i = 0; i < other->FCount; ++i) {
        const TDxfGroup& g = other->FItems[size_t(i)];
        Add(g.Code, g.Value, g.Line);
    }
}

void TDxfGroupList::Merge(const TDxfGroupList& overlay) {
    if (overlay.FCount == 0) return;
    const int32_t first = overlay.FItems[0].Code;
    int firstSeen = 0;
    for (int i = 0; i < overlay.FCount; ++i) {
        const TDxfGroup& g = overlay.FItems[size_t(i)];
        const int at = IndexOf(g.Code, g.Code == first ? firstSeen++ : 0);
        if (at >= 0)
            FItems[size_t(at)].Value = Store(g.Value);
        else
            Add(g.Code, g.Value, g.Line);
    }
}

void TDxfGroupList::ReadGroups(TDxfReader& reader, std::initializer_list<int32_t> stopCodes) {
    while (!reader.AtEof() &&
           std::find(stopCodes.begin(), stopCodes.end(), reader.Code()) == stopCodes.end()) {
        Add(reader.Code(), reader.Value(), reader.Line());
        reader.Next();
    }
}

TDxfGroupList& TDxfGroupListList::Add() {
    if (size_t(FCount) == FItems.size()) FItems.push_back(std::make_unique<TDxfGroupList>());
    TDxfGroupList& list = *FItems[size_t(FCount++)];
    list.Clear();
    return list;
}

// ---------------------------------------------------------------- encodings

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
    acadVer = TrimBlanks(acadVer);
    if (acadVer.size() < 3 || (acadVer[0] != 'A' && acadVer[0] != 'a') ||
        (acadVer[1] != 'C' && acadVer[1] != 'c'))
        return 0;
    int number = 0;
    const auto [end, ec] =
        std::from_chars(acadVer.data() + 2, acadVer.data() + acadVer.size(), number);
    return ec == std::errc() && end == acadVer.data() + acadVer.size() ? number : 0;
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

// ---------------------------------------------------------------- reader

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

// TrimBlanks without its exceptions, for the two lines of every group.
std::string_view Trimmed(std::string_view text) {
    size_t from = 0, to = text.size();
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

// Plain digits, as writers put codes, need no more; signs take the long way.
bool ParseCode(std::string_view text, int32_t& code) {
    constexpr size_t kSafeDigits = 9; // no overflow
    if (text.empty() || text.size() > kSafeDigits) return ParseInt32(text, code);
    int32_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return ParseInt32(text, code);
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
    FGroupPosition = {Position(), FNextLine};
    std::string_view line;
    if (!ReadDxfLine(line)) return End();
    // Some writers start a UTF-8 file with a byte order mark.
    if (FGroupPosition.Offset == 0 && line.starts_with(kUtf8Bom))
        line.remove_prefix(kUtf8Bom.size());
    const std::string_view code = Trimmed(line);
    if (!ParseCode(code, FCode)) {
        // Blanks after the last group are no group.
        if (code.empty() && Eof()) return End();
        if (FGroupPosition.Offset == 0 && code.starts_with("AutoCAD Binary DXF"))
            throw EDxfError("Двоичный DXF не поддерживается: сохраните чертёж в текстовом DXF",
                            FGroupPosition.Line);
        throw EDxfError("Код группы \"" + Shown(code) + "\" не является целым числом",
                        FGroupPosition.Line);
    }
    if (!ReadDxfLine(line)) line = {};
    FValue = Trimmed(line);
    if (NeedsConversion(FValue)) ConvertValue();
    if (OnGroup) OnGroup(*this, OnGroupData);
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

// ---------------------------------------------------------------- texts

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendCodePoint(uint32_t cp, std::string& s) {
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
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
    AppendCodePoint(ch, result);
    return true;
}

// The character of byte %%nnn, as the producers of the file meant it: a byte
// of the drawing's code page, or of Latin-1 in a UTF-8 drawing.
void AppendByteChar(uint8_t byte, TCodePage codePage, std::string& result) {
    if (codePage == TCodePage::cpUtf8)
        AppendCodePoint(byte, result);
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

constexpr uint32_t kAciPalette[256] = {
    0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0x000000, 0x4C4C4C,
    0xA5A5A5, 0xFF0000, 0xFF7F7F, 0xA50000, 0xA55252, 0x7F0000, 0x7F3F3F, 0x4C0000, 0x4C2626,
    0x260000, 0x261313, 0xFF3F00, 0xFF9F7F, 0xA52900, 0xA56752, 0x7F1F00, 0x7F4F3F, 0x4C1300,
    0x4C2F26, 0x260900, 0x261713, 0xFF7F00, 0xFFBF7F, 0xA55200, 0xA57C52, 0x7F3F00, 0x7F5F3F,
    0x4C2600, 0x4C3926, 0x261300, 0x261C13, 0xFFBF00, 0xFFDF7F, 0xA57C00, 0xA59152, 0x7F5F00,
    0x7F6F3F, 0x4C3900, 0x4C4226, 0x261C00, 0x262113, 0xFFFF00, 0xFFFF7F, 0xA5A500, 0xA5A552,
    0x7F7F00, 0x7F7F3F, 0x4C4C00, 0x4C4C26, 0x262600, 0x262613, 0xBFFF00, 0xDFFF7F, 0x7CA500,
    0x91A552, 0x5F7F00, 0x6F7F3F, 0x394C00, 0x424C26, 0x1C2600, 0x212613, 0x7FFF00, 0xBFFF7F,
    0x52A500, 0x7CA552, 0x3F7F00, 0x5F7F3F, 0x264C00, 0x394C26, 0x132600, 0x1C2613, 0x3FFF00,
    0x9FFF7F, 0x29A500, 0x67A552, 0x1F7F00, 0x4F7F3F, 0x134C00, 0x2F4C26, 0x092600, 0x172613,
    0x00FF00, 0x7FFF7F, 0x00A500, 0x52A552, 0x007F00, 0x3F7F3F, 0x004C00, 0x264C26, 0x002600,
    0x132613, 0x00FF3F, 0x7FFF9F, 0x00A529, 0x52A567, 0x007F1F, 0x3F7F4F, 0x004C13, 0x264C2F,
    0x002609, 0x132617, 0x00FF7F, 0x7FFFBF, 0x00A552, 0x52A57C, 0x007F3F, 0x3F7F5F, 0x004C26,
    0x264C39, 0x002613, 0x13261C, 0x00FFBF, 0x7FFFDF, 0x00A57C, 0x52A591, 0x007F5F, 0x3F7F6F,
    0x004C39, 0x264C42, 0x00261C, 0x132621, 0x00FFFF, 0x7FFFFF, 0x00A5A5, 0x52A5A5, 0x007F7F,
    0x3F7F7F, 0x004C4C, 0x264C4C, 0x002626, 0x132626, 0x00BFFF, 0x7FDFFF, 0x007CA5, 0x5291A5,
    0x005F7F, 0x3F6F7F, 0x00394C, 0x26424C, 0x001C26, 0x132126, 0x007FFF, 0x7FBFFF, 0x0052A5,
    0x527CA5, 0x003F7F, 0x3F5F7F, 0x00264C, 0x26394C, 0x001326, 0x131C26, 0x003FFF, 0x7F9FFF,
    0x0029A5, 0x5267A5, 0x001F7F, 0x3F4F7F, 0x00134C, 0x262F4C, 0x000926, 0x131726, 0x0000FF,
    0x7F7FFF, 0x0000A5, 0x5252A5, 0x00007F, 0x3F3F7F, 0x00004C, 0x26264C, 0x000026, 0x131326,
    0x3F00FF, 0x9F7FFF, 0x2900A5, 0x6752A5, 0x1F007F, 0x4F3F7F, 0x13004C, 0x2F264C, 0x090026,
    0x171326, 0x7F00FF, 0xBF7FFF, 0x5200A5, 0x7C52A5, 0x3F007F, 0x5F3F7F, 0x26004C, 0x39264C,
    0x130026, 0x1C1326, 0xBF00FF, 0xDF7FFF, 0x7C00A5, 0x9152A5, 0x5F007F, 0x6F3F7F, 0x39004C,
    0x42264C, 0x1C0026, 0x211326, 0xFF00FF, 0xFF7FFF, 0xA500A5, 0xA552A5, 0x7F007F, 0x7F3F7F,
    0x4C004C, 0x4C264C, 0x260026, 0x261326, 0xFF00BF, 0xFF7FDF, 0xA5007C, 0xA55291, 0x7F005F,
    0x7F3F6F, 0x4C0039, 0x4C2642, 0x26001C, 0x261321, 0xFF007F, 0xFF7FBF, 0xA50052, 0xA5527C,
    0x7F003F, 0x7F3F5F, 0x4C0026, 0x4C2639, 0x260013, 0x26131C, 0xFF003F, 0xFF7F9F, 0xA50029,
    0xA55267, 0x7F001F, 0x7F3F4F, 0x4C0013, 0x4C262F, 0x260009, 0x261317, 0x545454, 0x767676,
    0x989898, 0xBABABA, 0xDCDCDC, 0xFFFFFF,
};

} // namespace

uint32_t AciToRgb(int32_t color) {
    return kAciPalette[size_t(std::abs(int64_t(color)) % 256)];
}

// ---------------------------------------------------------------- insert stack

TDxfInsertStack::TDxfInsertStack() {
    FRoot.Matrix.Identity();
}

const TDxfInsertStackItem& TDxfInsertStack::Top() const {
    return FItems.empty() ? FRoot : FItems.back();
}

bool TDxfInsertStack::Expanding(const std::string& blockKey) const {
    return std::any_of(FItems.begin(), FItems.end(),
                       [&](const TDxfInsertStackItem& item) { return item.BlockKey == blockKey; });
}

void TDxfInsertStack::Push(const TDxfGroupList& insert, const TDxfFile& file,
                           const std::string& blockKey) {
    const TDxfInsertStackItem& top = Top();
    const bool wasEmpty = FItems.empty();
    TDxfInsertStackItem item;
    item.EntityColor = insert.GetColor(62, 0);
    item.EntityLinetype = insert.GetString(6, "BYBLOCK");
    const TDxfTable* layers = file.FindTable("LAYER");
    const TDxfGroupList* layer = layers ? layers->FindEntry(insert.GetString(8, "")) : nullptr;
    item.LayerColor = layer ? layer->GetColor(62, 256) : 256;
    item.LayerLinetype = layer ? layer->GetString(6, "BYLAYER") : "BYLAYER";
    if (item.LayerColor == 256) item.LayerColor = top.LayerColor;
    if (item.LayerLinetype == "BYLAYER") item.LayerLinetype = top.LayerLinetype;
    if (item.EntityColor == 256)
        item.EntityColor = item.LayerColor;
    else if (item.EntityColor == 0)
        item.EntityColor = wasEmpty ? item.LayerColor : top.EntityColor;
    if (item.EntityLinetype == "BYLAYER")
        item.EntityLinetype = item.LayerLinetype;
    else if (item.EntityLinetype == "BYBLOCK")
        item.EntityLinetype = wasEmpty ? item.LayerLinetype : top.EntityLinetype;
    item.Extrusion = {insert.GetFloat(210, 0, 0), insert.GetFloat(220, 0, 0),
                      insert.GetFloat(230, 0, 1)};
    item.Matrix.Identity();
    item.Matrix.Scale(insert.GetFloat(41, 0, 1), insert.GetFloat(42, 0, 1));
    item.Matrix.Rotate(insert.GetFloat(50, 0, 0) * kPi / 180);
    const TDPoint at = insert.GetPoint(0, 0, false);
    item.Matrix.Translate(at.x, at.y);
    item.BlockKey = blockKey;
    item.ExtrusionMinusZ = IsMinusZDefault(item.Extrusion);
    item.Flips = item.Matrix.Mirrored() != item.ExtrusionMinusZ;
    item.Mirrored = top.Mirrored != item.Flips;
    FItems.push_back(std::move(item));
}

void TDxfInsertStack::Pop() {
    if (FItems.empty()) throw Exception("Стек вставок пуст");
    FItems.pop_back();
    if (FItems.empty()) TextCounter = 0;
}

TDPoint TDxfInsertStack::MapFrom(size_t levels, TDPoint p) const {
    for (size_t i = levels; i-- > 0;) {
        const TDxfInsertStackItem& item = FItems[i];
        p = item.Matrix.TransformPoint(p);
        if (item.ExtrusionMinusZ) p.x = -p.x;
    }
    return TDPoint(p.x - UcsOrigin.x, p.y - UcsOrigin.y);
}

TDPoint TDxfInsertStack::ToWorld(const TDPoint& p) const {
    return MapFrom(FItems.size(), p);
}

TDPoint TDxfInsertStack::ToParentWorld(const TDPoint& p) const {
    return MapFrom(FItems.empty() ? 0 : FItems.size() - 1, p);
}

std::string TDxfInsertStack::NextTextFieldName() {
    std::string name = TextCounter == 0 ? "DXF_TEXT" : "DXF_TEXT_" + std::to_string(TextCounter);
    if (!FItems.empty()) ++TextCounter;
    return name;
}

// ---------------------------------------------------------------- style refs

TDxfTableItemRef::TDxfTableItemRef(TDxfStyleKind kind, const TDxfGroupList* entry,
                                   const TDxfStyleKey& key)
    : Kind(kind), Entry(entry), Key(key) {}

bool TDxfTableItemRef::SameKey(const TDxfStyleKey& key) const {
    switch (Kind) {
    case TDxfStyleKind::skLine:
        return Key.Color == key.Color && Key.Size == key.Size;
    case TDxfStyleKind::skText:
        return Key.Color == key.Color && Key.Size == key.Size && Key.Italic == key.Italic &&
               SameText(Utf8Left(Key.FieldName, kFieldNameKeyLength),
                        Utf8Left(key.FieldName, kFieldNameKeyLength));
    default:
        return true;
    }
}

std::string TDxfTableItemRef::Name() const {
    return Entry->GetString(2, kDxfNoName);
}

TDxfTableItemRef* TDxfTableItemRefList::Find(const TDxfGroupList* entry,
                                             const TDxfStyleKey& key) const {
    const auto [from, to] = FByEntry.equal_range(entry);
    for (auto it = from; it != to; ++it)
        if (it->second->SameKey(key)) return it->second;
    return nullptr;
}

TDxfTableItemRef& TDxfTableItemRefList::Add(std::unique_ptr<TDxfTableItemRef> ref) {
    TDxfTableItemRef& added = *ref;
    FItems.push_back(std::move(ref));
    FByEntry.emplace(added.Entry, &added);
    return added;
}

void TDxfTableItemRefList::Clear() {
    FByEntry.clear();
    FItems.clear();
}

TDxfLayerStyle& TDxfLayerStyleList::FindOrAdd(const std::string& name, const TDxfStyleKey& key) {
    const TDxfGroupList* entry = FTable.FindEntry(name);
    if (!entry) {
        TDxfGroupList& created = FTable.AddEntry();
        created.Add(2, name);
        FTable.IndexLast();
        entry = &created;
    }
    TDxfTableItemRef* ref = FRefs.Find(entry, key);
    if (!ref) ref = &FRefs.Add(std::make_unique<TDxfTableItemRef>(FKind, entry, key));
    ++ref->UseCount;
    if (const auto it = FByRef.find(ref); it != FByRef.end()) return *it->second;
    const int sameEntry = int(std::count_if(FItems.begin(), FItems.end(), [&](const auto& style) {
        return style->Ref->Entry == entry;
    }));
    auto style = std::make_unique<TDxfLayerStyle>();
    style->Name = ref->Name() + (sameEntry > 0 ? "_" + std::to_string(sameEntry) : "");
    style->Ref = ref;
    TDxfLayerStyle& added = *style;
    FItems.push_back(std::move(style));
    FByRef.emplace(ref, &added);
    return added;
}

TDxfLayerStyle* TDxfLayerStyleList::Find(const std::string& name, const TDxfStyleKey& key) const {
    const TDxfGroupList* entry = FTable.FindEntry(name);
    const TDxfTableItemRef* ref = entry ? FRefs.Find(entry, key) : nullptr;
    const auto it = ref ? FByRef.find(ref) : FByRef.end();
    return it == FByRef.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- attributes

namespace {

// Fixed-width decimal field of `digits` digits (1 or 2 allowed when min is 1).
bool ReadNumber(std::string_view& text, int minDigits, int maxDigits, int& value) {
    int n = 0;
    value = 0;
    while (n < maxDigits && size_t(n) < text.size() && text[size_t(n)] >= '0' &&
           text[size_t(n)] <= '9')
        value = value * 10 + (text[size_t(n++)] - '0');
    if (n < minDigits) return false;
    text.remove_prefix(size_t(n));
    return true;
}

bool ReadChar(std::string_view& text, std::string_view allowed) {
    if (text.empty() || allowed.find(text[0]) == std::string_view::npos) return false;
    text.remove_prefix(1);
    return true;
}

bool ValidDate(int year, int month, int day) {
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

// Dates as they come from any locale: 2024-03-31, 31.03.2024, 31/03/2024, 31-03-24.
bool ReadDate(std::string_view& text) {
    std::string_view t = text;
    int a = 0, b = 0, c = 0;
    if (ReadNumber(t, 4, 4, a) && ReadChar(t, "-./") && ReadNumber(t, 1, 2, b) &&
        ReadChar(t, "-./") && ReadNumber(t, 1, 2, c) && ValidDate(a, b, c)) {
        text = t;
        return true;
    }
    t = text;
    if (ReadNumber(t, 1, 2, a) && ReadChar(t, "-./") && ReadNumber(t, 1, 2, b) &&
        ReadChar(t, "-./") && ReadNumber(t, 2, 4, c) && ValidDate(c < 100 ? 2000 + c : c, b, a)) {
        text = t;
        return true;
    }
    return false;
}

// 9:05, 09:05:30.
bool ReadTime(std::string_view& text) {
    std::string_view t = text;
    int h = 0, m = 0, s = 0;
    if (!ReadNumber(t, 1, 2, h) || !ReadChar(t, ":") || !ReadNumber(t, 2, 2, m)) return false;
    if (ReadChar(t, ":") && !ReadNumber(t, 2, 2, s)) return false;
    if (h > 23 || m > 59 || s > 59) return false;
    text = t;
    return true;
}

bool IsDateOnly(std::string_view text) {
    return ReadDate(text) && text.empty();
}

bool IsTimeOnly(std::string_view text) {
    return ReadTime(text) && text.empty();
}

bool IsDateTime(std::string_view text) {
    if (!ReadDate(text) || !ReadChar(text, " T")) return false;
    text = TrimBlanks(text);
    return ReadTime(text) && text.empty();
}

bool IsBooleanText(std::string_view value) {
    static constexpr std::string_view kWords[] = {"T", "TRUE", "F", "FALSE",  "Y", "YES",
                                                  "N", "NO",   "И", "ИСТИНА", "Л", "ЛОЖЬ",
                                                  "Д", "ДА",   "Н", "НЕТ"};
    const std::string upper = Utf8UpperCase(value);
    return std::find(std::begin(kWords), std::end(kWords), upper) != std::end(kWords);
}

} // namespace

void TDxfAttrDef::Narrow(std::string_view value) {
    if (value.empty()) return;
    int32_t i = 0;
    double d = 0;
    if (!IsBooleanText(value)) Types &= uint8_t(~atBoolean);
    if (!TryStrToInt(value, i)) Types &= uint8_t(~atInteger);
    if (!TryStrToRealAnySep(value, d)) Types &= uint8_t(~atFloat);
    const std::string_view trimmed = TrimBlanks(value);
    if (!IsDateOnly(trimmed)) Types &= uint8_t(~atDate);
    if (!IsTimeOnly(trimmed)) Types &= uint8_t(~atTime);
    if (!IsDateTime(trimmed)) Types &= uint8_t(~atDateTime);
}

std::string TDxfAttrDef::SqlType() const {
    if (Size == 0) return "CHAR(10)";
    static constexpr std::pair<uint8_t, const char*> kOrder[] = {
        {atBoolean, "BOOLEAN"},   {atDate, "DATE"},       {atTime, "TIME"},
        {atDateTime, "DATETIME"}, {atInteger, "INTEGER"}, {atFloat, "FLOAT"}};
    for (const auto& [bit, name] : kOrder)
        if (Types & bit) return name;
    return "CHAR(" + std::to_string(Size + 1) + ")";
}

// ---------------------------------------------------------------- layer refs

TDxfLayerRef::TDxfLayerRef(TDxfFile& file, const TDxfGroupList* layerEntry,
                           const std::string& name) {
    if (layerEntry)
        Groups.Assign(layerEntry);
    else
        Groups.Add(2, name);
    static constexpr std::pair<TDxfStyleKind, const char*> kTables[] = {
        {TDxfStyleKind::skLine, "LTYPE"},
        {TDxfStyleKind::skText, "STYLE"},
        {TDxfStyleKind::skShape, "$TERRIM_SHAPE_STYLE"},
        {TDxfStyleKind::skMLine, "$TERRIM_MLINE_STYLE"}};
    for (const auto& [kind, table] : kTables)
        FStyles[size_t(kind)] =
            std::make_unique<TDxfLayerStyleList>(file.Table(table), file.Refs(kind), kind);
}

TDxfAttrDef* TDxfLayerRef::FindAttrDef(const std::string& name) const {
    const auto it = FByName.find(Key(name));
    return it == FByName.end() ? nullptr : it->second;
}

TDxfAttrDef& TDxfLayerRef::RegisterAttrDef(const std::string& name, const std::string& value,
                                           const TDxfGroupList* groups) {
    TDxfAttrDef* def = FindAttrDef(name);
    if (!def) {
        auto created = std::make_unique<TDxfAttrDef>();
        created->Name = name;
        created->Caption = name;
        if (groups) {
            created->Caption = groups->GetString(3, name);
            created->DefaultValue = groups->GetString(1, "");
            created->Groups.Assign(groups);
        }
        def = created.get();
        FAttrDefs.push_back(std::move(created));
        FByName.emplace(Key(name), def);
    }
    def->Narrow(value);
    def->Size = std::max(def->Size, int(Utf8Length(value)));
    return *def;
}

TDxfAttrDef& TDxfLayerRef::RegisterAttrValue(const std::string& name, const std::string& value) {
    TDxfAttrDef& def = RegisterAttrDef(name, value, nullptr);
    ++def.UseCount;
    return def;
}

TDxfLayerRef* TDxfLayerRefList::FindLayerRef(const std::string& name) const {
    const auto it = FByName.find(Key(name));
    return it == FByName.end() ? nullptr : it->second;
}

TDxfLayerRef& TDxfLayerRefList::Add(const std::string& name, std::unique_ptr<TDxfLayerRef> ref) {
    TDxfLayerRef& added = *ref;
    FByName.emplace(Key(name), &added);
    FItems.push_back(std::move(ref));
    return added;
}

void TDxfLayerRefList::Clear() {
    FByName.clear();
    FItems.clear();
}

// ---------------------------------------------------------------- import objects

void TDxfImportObject::Clear() {
    for (size_t i = 0; i < FPoolUsed; ++i)
        FPool[i]->Clear();
    FPoolUsed = 0;
    Shapes.clear();
    Attrs.clear();
    LayerRef = nullptr;
}

TContour& TDxfImportObject::AddShape(TDxfLayerStyle& style) {
    if (FPoolUsed == FPool.size()) FPool.push_back(std::make_unique<TContour>());
    TContour* contour = FPool[FPoolUsed++].get();
    Shapes.push_back({contour, &style});
    return *contour;
}

void TDxfImportObject::AddValue(const std::string& name, const std::string& value) {
    if (value.empty() || !LayerRef) return;
    const TDxfAttrDef* def = LayerRef->FindAttrDef(name);
    if (!def) return;
    for (TDxfImportAttr& attr : Attrs)
        if (attr.Def == def) {
            attr.Value = value;
            return;
        }
    Attrs.push_back({def, value});
}

// ---------------------------------------------------------------- tables

TDxfGroupList* TDxfTable::FindEntry(const std::string& name) const {
    const auto it = FIndex.find(Key(name));
    return it == FIndex.end() ? nullptr : it->second;
}

TDxfGroupList& TDxfTable::AddEntry() {
    FEntries.push_back(std::make_unique<TDxfGroupList>());
    return *FEntries.back();
}

void TDxfTable::IndexLast() {
    TDxfGroupList* entry = FEntries.back().get();
    FIndex.emplace(Key(entry->GetString(2, kDxfNoName)), entry);
}

void TDxfTable::Clear() {
    Header.Clear();
    FIndex.clear();
    FEntries.clear();
}

// ---------------------------------------------------------------- sections

void TDxfSection::Read(TDxfReader& reader, TDxfFile& /*file*/) {
    reader.SkipToGroup(0, "ENDSEC");
    reader.Consume(0, "ENDSEC");
}

void TDxfHeaderSection::ReadVariables(TDxfReader& reader, TDxfGroupListMap& items) {
    TDxfGroupList ignored;
    while (!reader.IsCode(0) && !reader.AtEof()) {
        if (!reader.IsCode(9)) {
            reader.Next();
            continue;
        }
        auto& slot = items[Key(reader.Value())];
        // The first definition of a variable wins, as with table entries.
        TDxfGroupList* list = &ignored;
        if (!slot) {
            slot = std::make_unique<TDxfGroupList>();
            list = slot.get();
        }
        reader.Next();
        list->Clear();
        list->ReadGroups(reader, {9, 0});
    }
}

void TDxfHeaderSection::Read(TDxfReader& reader, TDxfFile& file) {
    const TDxfPosition start = reader.GroupPosition();
    const TCodePage readIn = reader.Encoding().CodePage;
    TDxfGroupListMap own;
    ReadVariables(reader, own);
    const auto value = [&](const char* name, int32_t code) {
        const auto it = own.find(name);
        return it == own.end() ? std::string() : it->second->GetString(code, "");
    };
    reader.SetDrawingCodePage(value("$ACADVER", 1), value("$DWGCODEPAGE", 3));
    // The header's own texts are in the code page it names: a short second read.
    if (reader.Encoding().CodePage != readIn) {
        reader.SeekGroup(start);
        own.clear();
        ReadVariables(reader, own);
    }
    Items.merge(own); // what an earlier header defined stays
    TDxfSection::Read(reader, file);
}

namespace {

constexpr const char* kFixedTables[] = {"APPID",
                                        "DIMSTYLE",
                                        "LAYER",
                                        "LTYPE",
                                        "STYLE",
                                        "UCS",
                                        "VIEW",
                                        "VPORT",
                                        "BLOCK_RECORD",
                                        "$TERRIM_SHAPE_STYLE",
                                        "$TERRIM_MLINE_STYLE"};

bool IsFixedTable(const std::string& key) {
    return std::find(std::begin(kFixedTables), std::end(kFixedTables), key) !=
           std::end(kFixedTables);
}

} // namespace

TDxfTablesSection::TDxfTablesSection() {
    for (const char* name : kFixedTables)
        FTables.emplace(name, std::make_unique<TDxfTable>());
}

TDxfTable& TDxfTablesSection::Table(const std::string& name) {
    auto& slot = FTables[Key(name)];
    if (!slot) slot = std::make_unique<TDxfTable>();
    return *slot;
}

const TDxfTable* TDxfTablesSection::FindTable(const std::string& name) const {
    const auto it = FTables.find(name);
    return it != FTables.end() ? it->second.get() : nullptr;
}

void TDxfTablesSection::Clear() {
    for (auto it = FTables.begin(); it != FTables.end();)
        if (IsFixedTable(it->first)) {
            it->second->Clear();
            ++it;
        } else {
            it = FTables.erase(it);
        }
}

void TDxfTablesSection::Read(TDxfReader& reader, TDxfFile& file) {
    while (!reader.IsGroup(0, "ENDSEC") && !reader.AtEof()) {
        if (reader.IsGroup(0, "TABLE"))
            ReadTable(reader);
        else
            reader.Next();
    }
    TDxfSection::Read(reader, file);
}

void TDxfTablesSection::ReadTable(TDxfReader& reader) {
    reader.Next();
    TDxfGroupList header;
    header.ReadGroups(reader, {0});
    TDxfTable& table = Table(header.GetString(2, kDxfNoName));
    table.Header.Assign(&header);
    // A table cut before its ENDTAB must not swallow the sections after it.
    while (!reader.IsGroup(0, "ENDTAB") && !reader.IsGroup(0, "ENDSEC") && !reader.AtEof()) {
        reader.Next();
        table.AddEntry().ReadGroups(reader, {0});
        table.IndexLast();
    }
    reader.Consume(0, "ENDTAB");
}

void TDxfBlocksSection::Read(TDxfReader& reader, TDxfFile& file) {
    while (!reader.IsGroup(0, "ENDSEC") && !reader.AtEof()) {
        if (!reader.IsGroup(0, "BLOCK")) {
            reader.Next();
            continue;
        }
        reader.Next();
        auto block = std::make_unique<TDxfBlock>();
        block->Header.ReadGroups(reader, {0});
        block->EntityPosition = reader.GroupPosition();
        reader.SkipToGroup(0, "ENDBLK");
        reader.Consume(0, "ENDBLK");
        auto& slot = Blocks[Key(block->Header.GetString(2, kDxfNoName))];
        if (!slot) slot = std::move(block);
    }
    TDxfSection::Read(reader, file);
}

void TDxfEntitiesSection::Clear() {
    EntitiesPosition = {};
    EntityCount = 0;
    LayerRefs.Clear();
}

namespace {

// Reads the entities up to the group (0, `end`): for each, its type and groups
// land in `type` and `groups`, and `entity` gets the line it starts on. Stray
// groups before an entity are stepped over.
template <class F>
void ReadEntities(TDxfReader& reader, std::string_view end, std::string& type,
                  TDxfGroupList& groups, F&& entity) {
    while (!reader.IsGroup(0, end) && !reader.AtEof()) {
        if (!reader.IsCode(0)) {
            reader.Next();
            continue;
        }
        type.assign(reader.Value());
        const int64_t line = reader.Line();
        reader.Next();
        groups.Clear();
        groups.ReadGroups(reader, {0});
        entity(line);
    }
}

} // namespace

void TDxfEntitiesSection::Read(TDxfReader& reader, TDxfFile& file) {
    EntitiesPosition = reader.GroupPosition();
    TDxfGroupList groups;
    std::string type;
    ReadEntities(reader, "ENDSEC", type, groups, [&](int64_t line) {
        if (file.ScanTopLevel(reader, type, line, groups)) ++EntityCount;
    });
    TDxfSection::Read(reader, file);
}

// ---------------------------------------------------------------- passes

namespace {

bool AsciiSameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
               return up(x) == up(y);
           });
}

bool Visible(const TDxfGroupList& groups) {
    return (groups.GetInteger(70, 0) & 1) == 0;
}

double Radians(double degrees) {
    return degrees * kPi / 180;
}

} // namespace

// What both passes share: the layer of the current top-level entity, the
// styles entities resolve to, and the walk through inserted blocks. Each
// nesting level has its own group list and sequence, reused from entity to
// entity.
struct TDxfFile::TPass {
    TPass(TDxfFile& file, TDxfReader& reader)
        : File(file), Reader(reader), Stack(reader.InsertStack()), Layers(file.Table("LAYER")) {}
    virtual ~TPass() = default;

    // One entity, top-level or inside a block; attribs are the ATTRIBs of the
    // INSERT whose block is being read. True when the entity is handled.
    virtual bool Entity(const std::string& type, int64_t line, const TDxfGroupList& groups,
                        const TDxfGroupListList& attribs) = 0;
    virtual void Warn(const std::string& message) = 0;

    void StartTopLevel(TDxfLayerRef& layer) {
        Layer = &layer;
        BlockEntities = 0;
        CapReported = false;
    }

    bool Expand(const TDxfGroupList& insert, int64_t line, const TDxfGroupListList& attribs);
    bool MayExpand(const std::string& name, int64_t line);
    bool ReadBlock(const TDxfGroupListList& attribs);

    TDxfGroupListList& AttribsAt(int depth) { return *Grow(FAttribs, depth); }

    const TDxfGroupList* LayerEntry(const TDxfGroupList& groups) const {
        return Layers.FindEntry(groups.GetString(8, ""));
    }
    int32_t ResolveColor(const TDxfGroupList& groups) const;
    std::string ResolveLinetype(const TDxfGroupList& groups) const;
    TDxfLayerStyle& LineStyle(const TDxfGroupList& groups) {
        return Layer->Styles(TDxfStyleKind::skLine)
            .FindOrAdd(ResolveLinetype(groups),
                       {ResolveColor(groups), groups.GetFloat(48, 0, 0), false, {}});
    }
    TDxfLayerStyle& TextStyle(const TDxfGroupList& groups, const std::string& field) {
        TDxfStyleKey key{ResolveColor(groups), groups.GetFloat(40, 0, 1),
                         groups.GetFloat(51, 0, 0) != 0, field};
        return Layer->Styles(TDxfStyleKind::skText).FindOrAdd(groups.GetString(7, "STANDARD"), key);
    }
    TDxfLayerStyle& NamedStyle(TDxfStyleKind kind, const std::string& name) {
        return Layer->Styles(kind).FindOrAdd(name, {});
    }
    // A copy of an ATTDEF with the matching ATTRIB of the sequence over it.
    const TDxfGroupList& MergedAttDef(const TDxfGroupList& attdef, const TDxfGroupListList& attribs,
                                      const TDxfGroupList*& matched);
    std::string Decoded(const TDxfGroupList& groups) const;

    TDxfFile& File;
    TDxfReader& Reader;
    TDxfInsertStack& Stack;
    TDxfTable& Layers;
    TDxfLayerRef* Layer = nullptr;
    int64_t BlockEntities = 0;
    bool CapReported = false;
    TDxfGroupListList NoAttribs;

private:
    template <class T>
    static T* Grow(std::vector<std::unique_ptr<T>>& pool, int depth) {
        while (pool.size() <= size_t(depth))
            pool.push_back(std::make_unique<T>());
        return pool[size_t(depth)].get();
    }

    std::vector<std::unique_ptr<TDxfGroupList>> FGroups;
    std::vector<std::unique_ptr<TDxfGroupListList>> FAttribs;
    std::vector<std::unique_ptr<std::string>> FTypes;
    TDxfGroupList FMerged;
};

int32_t TDxfFile::TPass::ResolveColor(const TDxfGroupList& groups) const {
    const int32_t c = groups.GetColor(62, 256);
    if (c == 0) return Stack.Top().EntityColor;
    if (c != 256) return c;
    const TDxfGroupList* layer = LayerEntry(groups);
    const int32_t layerColor = layer ? layer->GetColor(62, 256) : 256;
    return layerColor == 256 ? Stack.Top().LayerColor : layerColor;
}

std::string TDxfFile::TPass::ResolveLinetype(const TDxfGroupList& groups) const {
    std::string l = groups.GetString(6, "BYLAYER");
    if (!AsciiSameText(l, "BYLAYER")) return l;
    const TDxfGroupList* layer = LayerEntry(groups);
    if (layer) l = layer->GetString(6, "BYLAYER");
    return AsciiSameText(l, "BYLAYER") ? Stack.Top().LayerLinetype : l;
}

const TDxfGroupList& TDxfFile::TPass::MergedAttDef(const TDxfGroupList& attdef,
                                                   const TDxfGroupListList& attribs,
                                                   const TDxfGroupList*& matched) {
    FMerged.Assign(&attdef);
    matched = nullptr;
    const std::string tag = attdef.GetString(2, "");
    for (int i = 0; i < attribs.Count() && !matched; ++i)
        if (SameText(attribs.Item(i).GetString(2, ""), tag)) {
            matched = &attribs.Item(i);
            FMerged.Merge(*matched);
        }
    return FMerged;
}

std::string TDxfFile::TPass::Decoded(const TDxfGroupList& groups) const {
    try {
        return DecodeText(groups.GetString(1, ""), Reader.TextCodePage());
    } catch (const EDxfError&) {
        throw;
    } catch (const EConvertError& e) {
        const int at = groups.IndexOf(1);
        throw EDxfError(e.what(), at < 0 ? 0 : groups.Item(at).Line);
    }
}

bool TDxfFile::TPass::MayExpand(const std::string& name, int64_t line) {
    if (Stack.Expanding(Key(name))) {
        Warn("Блок \"" + name + "\" вставляет сам себя: вставка пропущена" + LineSuffix(line));
        return false;
    }
    if (Stack.Depth() >= kDxfMaxInsertDepth) {
        Warn("Вложенность блоков больше " + std::to_string(kDxfMaxInsertDepth) +
             ": вставка блока \"" + name + "\" пропущена" + LineSuffix(line));
        return false;
    }
    if (BlockEntities >= kDxfMaxBlockEntities) {
        if (!CapReported)
            Warn("В объекте больше " + std::to_string(kDxfMaxBlockEntities) +
                 " элементов блоков: остальные вставки пропущены" + LineSuffix(line));
        CapReported = true;
        return false;
    }
    return true;
}

bool TDxfFile::TPass::Expand(const TDxfGroupList& insert, int64_t line,
                             const TDxfGroupListList& attribs) {
    const std::string name = insert.GetString(2, kDxfNoName);
    const TDxfBlock* block = File.FindBlock(name);
    if (!block || !MayExpand(name, line)) return false;
    const TDxfPosition back = Reader.GroupPosition();
    Reader.SeekGroup(block->EntityPosition);
    Stack.Push(insert, File, Key(name));
    bool handled = false;
    try {
        handled = ReadBlock(attribs);
    } catch (...) {
        Stack.Pop();
        Reader.SeekGroup(back);
        throw;
    }
    Stack.Pop();
    Reader.SeekGroup(back);
    return handled;
}

bool TDxfFile::TPass::ReadBlock(const TDxfGroupListList& attribs) {
    const int depth = Stack.Depth();
    TDxfGroupList& groups = *Grow(FGroups, depth);
    std::string& type = *Grow(FTypes, depth);
    bool handled = false;
    ReadEntities(Reader, "ENDBLK", type, groups, [&](int64_t line) {
        ++BlockEntities;
        handled = Entity(type, line, groups, attribs) || handled;
    });
    Reader.Consume(0, "ENDBLK");
    return handled;
}

// ------------------------------------------------------------ the scan pass

namespace {

bool IsLineEntity(const std::string& type) {
    static constexpr std::string_view kTypes[] = {"ARC",      "CIRCLE",     "ELLIPSE", "LINE",
                                                  "POLYLINE", "LWPOLYLINE", "REGION",  "3DFACE",
                                                  "TRACE",    "SOLID"};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

} // namespace

struct TDxfFile::TScanPass : TDxfFile::TPass {
    using TPass::TPass;

    bool Entity(const std::string& type, int64_t line, const TDxfGroupList& groups,
                const TDxfGroupListList& attribs) override;
    void Warn(const std::string& message) override {
        // A hostile drawing may repeat a fault endlessly: keep the first ones.
        constexpr size_t kMaxWarnings = 100;
        if (File.FScanWarnings.size() < kMaxWarnings) File.FScanWarnings.push_back(message);
    }

    bool Insert(int64_t line, const TDxfGroupList& groups);
    void Attrib(const TDxfGroupList& groups);
    void AttDef(const TDxfGroupList& groups, const TDxfGroupListList& attribs);
};

bool TDxfFile::TScanPass::Entity(const std::string& type, int64_t line, const TDxfGroupList& groups,
                                 const TDxfGroupListList& attribs) {
    if (type == "INSERT") return Insert(line, groups);
    if (type == "ATTRIB") {
        Attrib(groups);
    } else if (type == "ATTDEF") {
        AttDef(groups, attribs);
    } else if (type == "SHAPE") {
        const std::string name = groups.GetString(2, "");
        NamedStyle(TDxfStyleKind::skShape, name);
        Layer->RegisterAttrValue("DXF_SHAPE_NAME", name);
    } else if (type == "POINT") {
        NamedStyle(TDxfStyleKind::skShape, "Point");
    } else if (type == "MLINE") {
        NamedStyle(TDxfStyleKind::skMLine, groups.GetString(2, ""));
    } else if (IsLineEntity(type)) {
        LineStyle(groups);
        // The vertices belong to the polyline: both passes step over them.
        if (type == "POLYLINE") ReadSequence(Reader, "VERTEX", AttribsAt(Stack.Depth()));
    } else if (type == "TEXT" || type == "MTEXT") {
        const std::string field = Stack.NextTextFieldName();
        Layer->RegisterAttrValue(field, Decoded(groups));
        TextStyle(groups, field);
    } else {
        return false;
    }
    return true;
}

bool TDxfFile::TScanPass::Insert(int64_t line, const TDxfGroupList& groups) {
    TDxfGroupListList& attribs = AttribsAt(Stack.Depth());
    ReadSequence(Reader, "ATTRIB", attribs);
    const bool handled = Expand(groups, line, attribs);
    Layer->RegisterAttrValue("DXF_BLOCK_NAME", groups.GetString(2, ""));
    return handled;
}

void TDxfFile::TScanPass::Attrib(const TDxfGroupList& groups) {
    const std::string tag = groups.GetString(2, "");
    const std::string value = groups.GetString(1, "");
    TDxfGroupList merged;
    merged.Assign(&Layer->RegisterAttrDef(tag, value, nullptr).Groups);
    merged.Merge(groups);
    Layer->RegisterAttrValue(tag, value);
    if (Visible(merged)) TextStyle(groups, groups.GetString(2, "DXF_TEXT"));
}

void TDxfFile::TScanPass::AttDef(const TDxfGroupList& groups, const TDxfGroupListList& attribs) {
    Layer->RegisterAttrDef(groups.GetString(2, ""), groups.GetString(1, ""), &groups);
    if (!Visible(groups)) return;
    const TDxfGroupList* matched = nullptr;
    const TDxfGroupList& merged = MergedAttDef(groups, attribs, matched);
    if (Visible(merged)) TextStyle(merged, merged.GetString(2, "DXF_TEXT"));
}

// ---------------------------------------------------------- the import pass

struct TDxfFile::TImportPass : TDxfFile::TPass {
    TImportPass(TDxfFile& file, TDxfReader& reader, TDxfImportClient& client)
        : TPass(file, reader), Client(client) {}

    void TopLevel(const std::string& type, int64_t line, const TDxfGroupList& groups);
    bool Entity(const std::string& type, int64_t line, const TDxfGroupList& groups,
                const TDxfGroupListList& attribs) override;
    void Warn(const std::string& message) override { Client.ErrorFound(message); }

    TDPoint World(const TDPoint& p) const { return Stack.ToWorld(p); }
    void Insert(int64_t line, const TDxfGroupList& groups);
    void Polyline(const TDxfGroupList& groups);
    void LwPolyline(const TDxfGroupList& groups);
    void Arc(const TDxfGroupList& groups);
    void Circle(const TDxfGroupList& groups);
    // Points at the bases (10/20 is base 0, 11/21 base 1 ...) joined by lines.
    void Corners(const TDxfGroupList& groups, std::initializer_list<int32_t> bases, bool ocs,
                 bool closed);
    void SinglePoint(const TDxfGroupList& groups, TDxfStyleKind kind, const std::string& name);
    void MLine(const TDxfGroupList& groups);
    void Text(const TDxfGroupList& groups);
    void AttDef(const TDxfGroupList& groups, const TDxfGroupListList& attribs);
    void Baseline(const TDxfGroupList& groups, TDxfLayerStyle& style, bool parent);
    // Vertices given with their bulges, through the drawing's reflections.
    void AddPolyline(TDxfLayerStyle& style, bool closed);

    struct TVertex {
        TDPoint Point;
        double Bulge = 0;
        bool Flipped = false; // went through a (0, 0, -1) OCS
    };

    TDxfImportClient& Client;
    TDxfImportObject Object;
    std::vector<TVertex> Vertices;
};

void TDxfFile::TImportPass::TopLevel(const std::string& type, int64_t line,
                                     const TDxfGroupList& groups) {
    Object.Clear();
    TDxfLayerRef& layer = File.LayerRefFor(groups);
    Object.LayerRef = &layer;
    StartTopLevel(layer);
    for (int i = 0; i < layer.AttrDefCount(); ++i)
        if (!layer.AttrDef(i).DefaultValue.empty())
            Object.Attrs.push_back({&layer.AttrDef(i), layer.AttrDef(i).DefaultValue});
    Entity(type, line, groups, NoAttribs);
    if (!Object.Shapes.empty()) Client.ObjectRead(Reader, Object);
}

bool TDxfFile::TImportPass::Entity(const std::string& type, int64_t line,
                                   const TDxfGroupList& groups, const TDxfGroupListList& attribs) {
    if (type == "INSERT")
        Insert(line, groups);
    else if (type == "POLYLINE")
        Polyline(groups);
    else if (type == "LWPOLYLINE")
        LwPolyline(groups);
    else if (type == "ARC")
        Arc(groups);
    else if (type == "CIRCLE")
        Circle(groups);
    else if (type == "LINE")
        Corners(groups, {0, 1}, false, false);
    else if (type == "TRACE" || type == "SOLID")
        Corners(groups, {0, 1, 3, 2}, true, true);
    else if (type == "3DFACE")
        Corners(groups, {0, 1, 2, 3}, false, true);
    else if (type == "POINT")
        SinglePoint(groups, TDxfStyleKind::skShape, "Point");
    else if (type == "SHAPE") {
        SinglePoint(groups, TDxfStyleKind::skShape, groups.GetString(2, ""));
        Object.AddValue("DXF_SHAPE_NAME", groups.GetString(2, kDxfNoName));
    } else if (type == "MLINE")
        MLine(groups);
    else if (type == "TEXT")
        Text(groups);
    else if (type == "ATTDEF")
        AttDef(groups, attribs);
    else if (type == "MTEXT")
        // Not drawn, but it took a field name in the scan: keep the names in step.
        Stack.NextTextFieldName();
    return true;
}

void TDxfFile::TImportPass::Insert(int64_t line, const TDxfGroupList& groups) {
    TDxfGroupListList& attribs = AttribsAt(Stack.Depth());
    ReadSequence(Reader, "ATTRIB", attribs);
    for (int i = 0; i < attribs.Count(); ++i)
        Object.AddValue(attribs.Item(i).GetString(2, ""), attribs.Item(i).GetString(1, ""));
    Object.AddValue("DXF_BLOCK_NAME", groups.GetString(2, kDxfNoName));
    Expand(groups, line, attribs);
}

void TDxfFile::TImportPass::AddPolyline(TDxfLayerStyle& style, bool closed) {
    TContour& contour = Object.AddShape(style);
    const bool mirrored = Stack.Mirrored();
    const auto bulge = [&](const TVertex& v) { return mirrored != v.Flipped ? -v.Bulge : v.Bulge; };
    contour.AddMoveTo(Vertices[0].Point);
    for (size_t k = 1; k < Vertices.size(); ++k) {
        const double b = bulge(Vertices[k - 1]);
        if (b != 0)
            contour.AddArcTo(Vertices[k].Point, b);
        else
            contour.AddLineTo(Vertices[k].Point);
    }
    if (!closed) return;
    const double b = bulge(Vertices.back());
    if (b != 0)
        contour.AddCloseByArc(b);
    else
        contour.AddCloseByLine();
}

void TDxfFile::TImportPass::Polyline(const TDxfGroupList& groups) {
    TDxfGroupListList& vertices = AttribsAt(Stack.Depth());
    ReadSequence(Reader, "VERTEX", vertices);
    const bool flipped = groups.OcsFlipped();
    Vertices.clear();
    for (int i = 0; i < vertices.Count(); ++i) {
        const TDxfGroupList& v = vertices.Item(i);
        const int32_t flags = v.GetInteger(70, 0);
        if (flags & 16) continue; // spline frame point
        TDPoint p = v.GetPoint(0, 0, false);
        const bool ocs = (flags & (32 | 64)) == 0;
        if (ocs && flipped) p.x = -p.x;
        Vertices.push_back({World(p), v.GetFloat(42, 0, 0), ocs && flipped});
    }
    if (Vertices.empty()) return;
    AddPolyline(LineStyle(groups), (groups.GetInteger(70, 0) & 1) != 0);
}

void TDxfFile::TImportPass::LwPolyline(const TDxfGroupList& groups) {
    const int32_t declared = groups.GetInteger(90, 0);
    if (declared <= 0) return;
    // One walk over the groups: the declared count is believed only as far as
    // vertices are present, and a bulge (42) belongs to the vertex before it.
    const bool flipped = groups.OcsFlipped();
    Vertices.clear();
    size_t ys = 0;
    for (int i = 0; i < groups.Count(); ++i) {
        const TDxfGroup& g = groups.Item(i);
        if (g.Code == 10 && Vertices.size() < size_t(declared))
            Vertices.push_back({TDPoint(FloatOf(g), 0), 0, flipped});
        else if (g.Code == 20 && ys < Vertices.size())
            Vertices[ys++].Point.y = FloatOf(g);
        else if (g.Code == 42 && !Vertices.empty())
            Vertices.back().Bulge = FloatOf(g);
    }
    if (Vertices.empty()) return;
    for (TVertex& v : Vertices)
        v.Point = World(TDPoint(flipped ? -v.Point.x : v.Point.x, v.Point.y));
    AddPolyline(LineStyle(groups), (groups.GetInteger(70, 0) & 1) != 0);
}

void TDxfFile::TImportPass::Arc(const TDxfGroupList& groups) {
    const TDPoint c = groups.GetPoint(0, 0, false);
    const double r = groups.GetFloat(40, 0, 0);
    const double a1 = Radians(groups.GetFloat(50, 0, 0));
    const double a2 = Radians(groups.GetFloat(51, 0, 0));
    const TDPoint p1(c.x + r * std::cos(a1), c.y + r * std::sin(a1));
    const TDPoint p2(c.x + r * std::cos(a2), c.y + r * std::sin(a2));
    if (p1.IsEqual(p2)) return;
    const TDPoint m = GetArcPoint2(p1, c, p2, false);
    const TDPoint w1 = World(groups.OcsPoint(p1));
    const TDPoint wm = World(groups.OcsPoint(m));
    const TDPoint w2 = World(groups.OcsPoint(p2));
    TContour& contour = Object.AddShape(LineStyle(groups));
    contour.AddMoveTo(w1);
    double k = 0;
    if (GetConvexity(w1, wm, w2, k))
        contour.AddArcTo(w2, k);
    else
        contour.AddLineTo(w2);
}

void TDxfFile::TImportPass::Circle(const TDxfGroupList& groups) {
    const TDPoint c = groups.GetPoint(0, 0, false);
    const double r = groups.GetFloat(40, 0, 0);
    TContour& contour = Object.AddShape(LineStyle(groups));
    contour.AddMoveTo(World(groups.OcsPoint(TDPoint(c.x - r, c.y))));
    contour.AddArcTo(World(groups.OcsPoint(TDPoint(c.x + r, c.y))), 1);
    contour.AddCloseByArc(1);
}

void TDxfFile::TImportPass::Corners(const TDxfGroupList& groups,
                                    std::initializer_list<int32_t> bases, bool ocs, bool closed) {
    TContour& contour = Object.AddShape(LineStyle(groups));
    for (const int32_t base : bases) {
        const TDPoint p = World(groups.GetPoint(base, 0, ocs));
        if (base == *bases.begin())
            contour.AddMoveTo(p);
        else
            contour.AddLineTo(p);
    }
    if (closed) contour.AddCloseByLine();
}

void TDxfFile::TImportPass::SinglePoint(const TDxfGroupList& groups, TDxfStyleKind kind,
                                        const std::string& name) {
    TContour& contour = Object.AddShape(NamedStyle(kind, name));
    contour.AddMoveTo(World(groups.GetPoint(0, 0, false)));
}

void TDxfFile::TImportPass::MLine(const TDxfGroupList& groups) {
    TContour& contour =
        Object.AddShape(NamedStyle(TDxfStyleKind::skMLine, groups.GetString(2, "")));
    contour.AddMoveTo(World(groups.GetPoint(0, 0, false)));
    int k = 0;
    for (int i = 0; i < groups.Count(); ++i)
        if (groups.Item(i).Code == 11) contour.AddLineTo(World(groups.GetPoint(1, k++, false)));
}

void TDxfFile::TImportPass::Baseline(const TDxfGroupList& groups, TDxfLayerStyle& style,
                                     bool parent) {
    const TDPoint b = groups.GetPoint(0, 0, true);
    const double angle = groups.OcsAngle(Radians(groups.GetFloat(50, 0, 0)));
    const double h = style.Ref->Key.Size;
    const TDPoint e(b.x + h * std::cos(angle), b.y + h * std::sin(angle));
    TContour& contour = Object.AddShape(style);
    contour.AddMoveTo(parent ? Stack.ToParentWorld(b) : World(b));
    contour.AddLineTo(parent ? Stack.ToParentWorld(e) : World(e));
}

void TDxfFile::TImportPass::Text(const TDxfGroupList& groups) {
    const std::string field = Stack.NextTextFieldName();
    Baseline(groups, TextStyle(groups, field), false);
    Object.AddValue(field, Decoded(groups));
}

void TDxfFile::TImportPass::AttDef(const TDxfGroupList& groups, const TDxfGroupListList& attribs) {
    const TDxfGroupList* matched = nullptr;
    const TDxfGroupList& merged = MergedAttDef(groups, attribs, matched);
    if (!Visible(merged)) return;
    // An ATTRIB's own position is already in the coordinates of the block's parent.
    const bool parent = matched && matched->IndexOf(10) >= 0;
    Baseline(merged, TextStyle(merged, merged.GetString(2, "DXF_TEXT")), parent);
}

// ---------------------------------------------------------------- file

TDxfFile::TDxfFile() {
    auto header = std::make_unique<TDxfHeaderSection>();
    auto tables = std::make_unique<TDxfTablesSection>();
    auto blocks = std::make_unique<TDxfBlocksSection>();
    auto entities = std::make_unique<TDxfEntitiesSection>();
    FHeader = header.get();
    FTables = tables.get();
    FBlocks = blocks.get();
    FEntities = entities.get();
    FSections.emplace("HEADER", std::move(header));
    FSections.emplace("TABLES", std::move(tables));
    FSections.emplace("BLOCKS", std::move(blocks));
    FSections.emplace("ENTITIES", std::move(entities));
}

TDxfFile::~TDxfFile() {
    // Layer refs point into the tables and the ref lists: they go first.
    FEntities->Clear();
}

bool TDxfFile::IsFixedSection(const std::string& name) {
    return name == "HEADER" || name == "TABLES" || name == "BLOCKS" || name == "ENTITIES";
}

void TDxfFile::Clear() {
    FEntities->Clear();
    for (TDxfTableItemRefList& refs : FRefs)
        refs.Clear();
    for (auto it = FSections.begin(); it != FSections.end();)
        if (IsFixedSection(it->first)) {
            it->second->Clear();
            ++it;
        } else {
            it = FSections.erase(it);
        }
    FScanWarnings.clear();
    FLastLayerName.clear();
    FLastLayerRef = nullptr;
    Extents = Limits = TDRect();
}

void TDxfFile::ClearBlocks() {
    FBlocks->Clear();
}

TDxfSection& TDxfFile::Section(const std::string& name) {
    auto& slot = FSections[name];
    if (!slot) slot = std::make_unique<TDxfSection>();
    return *slot;
}

void TDxfFile::Read(TDxfReader& reader) {
    TScanPass scan(*this, reader);
    FScan = &scan;
    // The default until the header names another; a drawing without a header
    // keeps it.
    reader.SetDrawingCodePage("", "");
    try {
        reader.Next();
        while (!reader.AtEof()) {
            if (!reader.IsGroup(0, "SECTION")) {
                reader.Next();
                continue;
            }
            reader.Next();
            if (!reader.SkipToCode(2)) break;
            TDxfSection& section = Section(std::string(reader.Value()));
            reader.Next();
            section.Read(reader, *this);
            if (&section == FHeader) reader.InsertStack().UcsOrigin = UcsOrigin();
        }
    } catch (...) {
        FScan = nullptr;
        throw;
    }
    FScan = nullptr;
    SetRectangles();
}

TDPoint TDxfFile::HeaderPoint(const std::string& name) const {
    const TDxfGroupList* v = HeaderVariable(name);
    return v ? v->GetPoint(0, 0, false) : TDPoint(0, 0);
}

TDPoint TDxfFile::UcsOrigin() const {
    return HeaderPoint("$UCSORG");
}

void TDxfFile::ApplyEncoding(TDxfReader& reader) const {
    const auto value = [&](const char* name, int32_t code) {
        const TDxfGroupList* v = HeaderVariable(name);
        return v ? v->GetString(code, "") : std::string();
    };
    reader.SetDrawingCodePage(value("$ACADVER", 1), value("$DWGCODEPAGE", 3));
}

void TDxfFile::SetRectangles() {
    const auto rect = [&](const char* from, const char* to) {
        const TDPoint a = HeaderPoint(from), b = HeaderPoint(to);
        return DRect(a.x, a.y, b.x, b.y);
    };
    Extents = rect("$EXTMIN", "$EXTMAX");
    Limits = rect("$LIMMIN", "$LIMMAX");
}

bool TDxfFile::ScanTopLevel(TDxfReader& reader, const std::string& type, int64_t line,
                            const TDxfGroupList& groups) {
    (void)reader;
    FScan->StartTopLevel(LayerRefFor(groups));
    return FScan->Entity(type, line, groups, FScan->NoAttribs);
}

void TDxfFile::Import(TDxfReader& reader, int32_t endCode, TDxfImportClient& client,
                      std::string_view endValue) {
    TImportPass pass(*this, reader, client);
    // Whatever reader the scan used, both passes read the same names.
    ApplyEncoding(reader);
    reader.InsertStack().UcsOrigin = UcsOrigin();
    TDxfGroupList groups;
    std::string type;
    while (!client.Terminated && !reader.IsGroup(endCode, endValue) && !reader.AtEof()) {
        if (!reader.IsCode(0)) {
            reader.Next();
            continue;
        }
        type.assign(reader.Value());
        const int64_t line = reader.Line();
        reader.Next();
        groups.Clear();
        groups.ReadGroups(reader, {0});
        pass.TopLevel(type, line, groups);
    }
}

const TDxfBlock* TDxfFile::FindBlock(const std::string& name) const {
    const auto it = FBlocks->Blocks.find(Key(name));
    return it == FBlocks->Blocks.end() ? nullptr : it->second.get();
}

const TDxfGroupList* TDxfFile::HeaderVariable(const std::string& name) const {
    const auto it = FHeader->Items.find(Key(name));
    return it == FHeader->Items.end() ? nullptr : it->second.get();
}

TDxfLayerRef& TDxfFile::LayerRefFor(const TDxfGroupList& groups) {
    const int at = groups.IndexOf(8);
    const std::string_view name = at < 0 ? std::string_view(kDxfNoName) : groups.Item(at).Value;
    // Entities come in runs on one layer: spare the case-folded lookup.
    if (FLastLayerRef && name == FLastLayerName) return *FLastLayerRef;
    const std::string text(name);
    TDxfLayerRef* ref = FEntities->LayerRefs.FindLayerRef(text);
    if (!ref)
        ref = &FEntities->LayerRefs.Add(
            text, std::make_unique<TDxfLayerRef>(*this, Table("LAYER").FindEntry(text), text));
    FLastLayerName = text;
    FLastLayerRef = ref;
    return *ref;
}
