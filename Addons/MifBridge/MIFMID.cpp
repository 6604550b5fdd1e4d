/*
 * Reads a MapInfo MIF file, and optionally the MID file beside it, into a header and then one
 * object at a time. The constructors call Open, which reads the header up to DATA and settles one
 * code page for both files. Each ReadObject call then parses a keyword line, the geometry, and
 * clause lines (PEN, BRUSH and the like), computes the extent, and takes the matching MID row. A
 * body ends only when a line starting with an object keyword is read. That line is kept in
 * FPending as the next object's header, and FBodyEnded stops further body reads until the next
 * object or collection part begins.
 */
#include "Addons/MifBridge/MIFMID.h"

#include "Platform/CodePages.h"

#include <algorithm>

namespace {

// MapInfo tables hold at most a few hundred columns; a header that declares
// more is damaged, and each column costs a record and a value per row.
constexpr int32_t kMaxColumns = 4096;

// Every parse failure is an EParserError; Open turns the ones raised while the header is read into
// EMIFHeaderError carrying the MIF line number.
[[noreturn]] void Fail(const std::string& message) {
    throw EParserError(message);
}

[[noreturn]] void ObjectEndsEarly() {
    Fail("Неожиданный конец описания объекта");
}

// Folds only ASCII a to z to upper case, so "left" equals "LEFT", while any other byte must match
// exactly.
bool SameAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
           });
}

// The object keyword a line starts with, if any.
std::optional<TMIFObjectType> ObjectKeyword(std::string_view line, std::string_view& rest) {
    // Point lines start with a digit or a sign; skip the keyword tests for them.
    if (line.empty()) return std::nullopt;
    // Clearing bit 0x20 turns ASCII lower case into upper case; a digit, a minus sign or any other
    // first letter fails here, which spares the full keyword search for point lines.
    switch (line[0] & ~0x20) { // ASCII upper case
    case 'M':
    case 'C':
    case 'N':
    case 'P':
    case 'L':
    case 'A':
    case 'R':
    case 'E':
    case 'T':
        break;
    default:
        return std::nullopt;
    }
    // Keywords are tried in type order and the first match wins; its index becomes the type, and
    // rest gets what MatchKeyword leaves after it.
    for (int type = 0; type < kMIFObjectTypeCount; ++type)
        if (MatchKeyword(line, kMIFObjectKeywords[size_t(type)], rest)) return TMIFObjectType(type);
    return std::nullopt;
}

// The first word of a line, as written: what a message names.
std::string FirstWord(std::string_view line) {
    // Stops at a blank, '(' or ',', so "Pen(1,2,3)" is named as "Pen".
    const auto end = std::find_if(line.begin(), line.end(),
                                  [](char c) { return IsBlank(c) || c == '(' || c == ','; });
    return std::string(line.begin(), end);
}

// Strips the outer parentheses and splits on commas: "(1,2,0)" gives the items "1", "2" and "0".
void ParseList(std::string_view rest, std::vector<std::string>& items) {
    SplitAll(StripEnclosing(rest, '(', ')'), ",", items);
}

std::string QuotedName(std::string_view text) {
    return StripEnclosing(text, '"', '"');
}

// The values of a tag enclosed in double quotes, as in CHARSET "WindowsCyrillic".
std::string QuotedTag(std::string_view rest, const char* tag) {
    // At least three characters are needed, two quotes and something between them, so an empty
    // quoted value such as "" is refused.
    if (rest.size() < 3 || rest.front() != '"' || rest.back() != '"')
        Fail(std::string("Неправильный тэг ") + tag);
    return std::string(rest.substr(1, rest.size() - 2));
}

// Some writers spell the TAB delimiter as backslash and t.
std::string DecodeDelimiter(std::string text) {
    // Each two-character backslash-t becomes one TAB; the search goes on from at + 1 because the
    // text has shrunk by one there.
    for (size_t at = text.find("\\t"); at != std::string::npos; at = text.find("\\t", at + 1))
        text.replace(at, 2, 1, '\t');
    return text;
}

// Appends to the list, so "1,3" adds 1 and 3 after whatever an earlier line put there.
void ReadIntegers(std::string_view rest, std::vector<int32_t>& list) {
    std::vector<std::string> items;
    SplitAll(rest, ",", items);
    for (const std::string& item : items)
        list.push_back(StrToInt(item));
}

// One bit per object type, so a uint16_t mask can hold only types numbered below 16.
constexpr uint16_t TypeBit(TMIFObjectType type) {
    return uint16_t(1u << type);
}

// Must stay in the order of kClauses: ParseClause turns the index of the matching entry straight
// into a TClause.
enum TClause {
    clSymbol,
    clPen,
    clBrush,
    clFont,
    clSpacing,
    clJustify,
    clAngle,
    clLabelLine,
    clSmooth,
    clCenter
};

struct TClauseDesc {
    std::string_view Keyword;
    // Mask of TypeBit values for the object types that accept the clause; a clause on any other
    // type is reported as unknown.
    uint16_t AllowedFor;
};

// In the order they are tested.
constexpr TClauseDesc kClauses[] = {
    {"SYMBOL", TypeBit(motPoint) | TypeBit(motMultipoint)},
    {"PEN", TypeBit(motLine) | TypeBit(motPline) | TypeBit(motArc) | TypeBit(motRect) |
                TypeBit(motRoundRect) | TypeBit(motEllipse) | TypeBit(motRegion)},
    {"BRUSH", TypeBit(motRect) | TypeBit(motRoundRect) | TypeBit(motEllipse) | TypeBit(motRegion)},
    {"FONT", TypeBit(motText)},
    {"SPACING", TypeBit(motText)},
    {"JUSTIFY", TypeBit(motText)},
    {"ANGLE", TypeBit(motText)},
    {"LABEL LINE", TypeBit(motText)},
    {"SMOOTH", TypeBit(motPline)},
    {"CENTER", TypeBit(motRegion)},
};

// PEN takes exactly three integers, stored in the order of TMIFPen's fields.
TMIFPen ParsePen(std::string_view rest, std::vector<std::string>& items) {
    ParseList(rest, items);
    if (items.size() != 3) Fail("Неправильный тэг PEN");
    return TMIFPen{StrToInt(items[0]), StrToInt(items[1]), StrToInt(items[2])};
}

TMIFBrush ParseBrush(std::string_view rest, std::vector<std::string>& items) {
    ParseList(rest, items);
    // Two or three integers; a third one is the back color, and without it BackColor stays 0 and
    // HasBackColor is false.
    if (items.size() != 2 && items.size() != 3) Fail("Неправильный тэг BRUSH");
    TMIFBrush brush{StrToInt(items[0]), StrToInt(items[1]), items.size() == 3, 0};
    if (brush.HasBackColor) brush.BackColor = StrToInt(items[2]);
    return brush;
}

TMIFFont ParseFont(std::string_view rest, std::vector<std::string>& items) {
    ParseList(rest, items);
    // A quoted font name, then style, size and fore color, and optionally a back color as the
    // fifth item.
    if (items.size() != 4 && items.size() != 5) Fail("Неправильный тэг FONT");
    TMIFFont font;
    font.Name = QuotedName(items[0]);
    font.Style = StrToInt(items[1]);
    font.Size = StrToInt(items[2]);
    font.ForeColor = StrToInt(items[3]);
    font.HasBackColor = items.size() == 5;
    if (font.HasBackColor) font.BackColor = StrToInt(items[4]);
    return font;
}

TMIFSymbol ParseSymbol(std::string_view rest, std::vector<std::string>& items) {
    ParseList(rest, items);
    TMIFSymbol symbol;
    // The item count chooses the variant: 3 gives Variant 0 (shape, color, size), 6 gives Variant
    // 1 with a font name, style and rotation, and 4 gives Variant 2 with a file name and a custom
    // style.
    switch (items.size()) {
    case 3:
        symbol.Variant = 0;
        symbol.Shape = StrToInt(items[0]);
        symbol.Color = StrToInt(items[1]);
        symbol.Size = StrToInt(items[2]);
        break;
    case 4:
        symbol.Variant = 2;
        symbol.FileName = QuotedName(items[0]);
        symbol.Color = StrToInt(items[1]);
        symbol.Size = StrToInt(items[2]);
        symbol.CustomStyle = StrToInt(items[3]);
        break;
    case 6:
        symbol.Variant = 1;
        symbol.Shape = StrToInt(items[0]);
        symbol.Color = StrToInt(items[1]);
        symbol.Size = StrToInt(items[2]);
        symbol.FontName = QuotedName(items[3]);
        symbol.FontStyle = StrToInt(items[4]);
        symbol.Rotation = StrToRealAnySep(items[5]);
        break;
    default:
        Fail("Неправильный тэг SYMBOL");
    }
    return symbol;
}

// The index of the matching word becomes the enum value, so each words array must follow its
// enum's order: "center" for JUSTIFY gives 1. The whole of rest must match, and any trailing text
// fails.
template <class TEnum, size_t N>
TEnum WholeWordValue(std::string_view rest, const std::string_view (&words)[N],
                     const char* clause) {
    for (size_t i = 0; i < N; ++i)
        if (SameAscii(rest, words[i])) return TEnum(i);
    Fail(std::string("Неправильное значение свойства ") + clause + ": " + std::string(rest));
}

// Replaces whatever data the slot held with a new T and returns it, so the caller fills the object
// in place after it is stored.
template <class T>
T& NewData(std::unique_ptr<TMifObjectData>& slot) {
    auto data = std::make_unique<T>();
    T& result = *data;
    slot = std::move(data);
    return result;
}

} // namespace

// ------------------------------------------------------------------ styles

bool TMIFBrush::operator==(const TMIFBrush& b) const {
    // BackColor counts only when present, so two brushes without one compare equal whatever is
    // left in that field.
    return Pattern == b.Pattern && ForeColor == b.ForeColor && HasBackColor == b.HasBackColor &&
           (!HasBackColor || BackColor == b.BackColor);
}

bool TMIFSymbol::operator==(const TMIFSymbol& s) const {
    if (Variant != s.Variant) return false;
    // Only the fields the variant uses are compared; the default branch covers Variant 2.
    switch (Variant) {
    case 0:
        return Shape == s.Shape && Color == s.Color && Size == s.Size;
    case 1:
        return Shape == s.Shape && Color == s.Color && Size == s.Size && FontName == s.FontName &&
               FontStyle == s.FontStyle && Rotation == s.Rotation;
    default:
        return FileName == s.FileName && Color == s.Color && Size == s.Size &&
               CustomStyle == s.CustomStyle;
    }
}

bool TMIFFont::operator==(const TMIFFont& f) const {
    return Name == f.Name && Style == f.Style && Size == f.Size && ForeColor == f.ForeColor &&
           HasBackColor == f.HasBackColor && (!HasBackColor || BackColor == f.BackColor);
}

TMIFGeometryKind GeometryKind(TMIFObjectType type) {
    // Indexed by the TMIFObjectType value, so the entries must follow the enum order.
    static constexpr TMIFGeometryKind kinds[kMIFObjectTypeCount] = {
        mgkNone,      mgkPoint,     mgkLinear,    mgkLinear, mgkLinear, mgkPolygonal,
        mgkPolygonal, mgkPolygonal, mgkPolygonal, mgkText,   mgkPoint,  mgkMixed};
    return kinds[type];
}

bool TMIFObjectProps::Matches(const TMIFObjectProps& other) const {
    // Objects whose geometry kinds agree and whose styles are equal share one entry, even when
    // their exact types differ.
    return GeometryKind(ObjectType) == GeometryKind(other.ObjectType) && Props == other.Props;
}

// Linear search, returning the index of the first matching entry, or else the index of a newly
// appended copy; the stored type is that of the first object seen.
int TMIFPropsList::FindOrAdd(const TMIFObjectProps& props) {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Matches(props)) return int(i);
    FItems.push_back(TMIFObjectProps{props.ObjectType, props.Props});
    return int(FItems.size()) - 1;
}

// ------------------------------------------------------------------ extents

void TMifObjectPointData::ComputeExtent() {
    HasExtent = true;
    Extent.AssignPoints(Point, Point);
}

void TMifObjectTwoPointData::ComputeExtent() {
    HasExtent = true;
    Extent.AssignPoints(P1, P2);
}

void TMifObjectSectionsData::ComputeExtent() {
    // The first point seeds the extent and the others widen it; sections without points leave
    // HasExtent false.
    HasExtent = false;
    for (const TMIFSection& section : Sections)
        for (const TDPoint& p : section) {
            if (!HasExtent)
                Extent.AssignPoints(p, p);
            else
                Extent.Expand(p);
            HasExtent = true;
        }
}

void TMifObjectMultipointData::ComputeExtent() {
    HasExtent = !Points.empty();
    if (!HasExtent) return;
    // Seeding with the first point lets the loop expand by every point, the first one included, at
    // no harm.
    Extent.AssignPoints(Points[0], Points[0]);
    for (const TDPoint& p : Points)
        Extent.Expand(p);
}

void TMifObjectCollectionData::ComputeExtent() {
    // Each part's extent is computed first, then united; parts without points are skipped, and a
    // collection made only of such parts has no extent.
    HasExtent = false;
    for (const TMIFCollectionPart& part : Parts) {
        part.Data->ComputeExtent();
        if (!part.Data->HasExtent) continue;
        if (HasExtent)
            DRectUnionWith(Extent, part.Data->Extent);
        else
            Extent = part.Data->Extent;
        HasExtent = true;
    }
}

// ------------------------------------------------------------------ parser

namespace {

// The bytes of a stream from where it stands; 0 for one that cannot seek.
int64_t StreamSize(std::istream& stream) {
    const std::streampos start = stream.tellg();
    // tellg yields -1 when the stream cannot tell its place; clear drops the failure flags so
    // later reads still work.
    if (start < 0 || !stream.seekg(0, std::ios::end)) {
        stream.clear();
        return 0;
    }
    const std::streampos end = stream.tellg();
    // Returns to the starting place so that parsing begins where the caller left the stream.
    stream.seekg(start);
    return end < start ? 0 : int64_t(end);
}

// "Neutral" says the text is in no code page at all; most writers mean the
// one they were run in, which on Linux is UTF-8.
bool NamesNoCodePage(std::string_view charset) {
    return charset.empty() || SameText(charset, "Neutral");
}

// The verdict `before` on the code page, added to by the bytes the reader
// holds from `from` on (DetectCodePage); the reader is left where it stood. A
// stream that cannot tell its size cannot go back, and adds nothing.
std::optional<TCodePage> TellCodePage(TTextReader& reader, int64_t from,
                                      std::optional<TCodePage> before) {
    if (reader.Size() == 0) return before;
    const int64_t at = reader.Position();
    reader.Seek(from);
    std::string_view line;
    try {
        // Each line refines the previous verdict; reading stops when the verdict is kAnsiCodePage
        // or the lines run out.
        while (before != kAnsiCodePage && reader.ReadRawLineView(line))
            before = DetectCodePage(line, before);
    } catch (const EParserError&) {
        // A line too long to be text: the reading proper refuses it.
    }
    // Restores the reader's place, since the header is still being read from that point.
    reader.Seek(at);
    return before;
}

// The code page of both files: the one CHARSET names, or, when it names none,
// the one the bytes of both tell (the MIF file's from `mifStart` on), 1251
// for plain ASCII. The DOS switch overrides either, so nothing is told then.
void ChooseCodePage(TMIFInfo& header, TStringFile& mif, TStringFile* mid, int64_t mifStart) {
    // A named CHARSET wins, and one CodePageOfCharset does not know falls back to kAnsiCodePage.
    // Without a name, the MIF verdict is handed on to the MID file's bytes, which can refine it;
    // under the OEM switch, CodePage keeps the value Reset gave it.
    if (!NamesNoCodePage(header.Charset)) {
        header.CodePage = CodePageOfCharset(header.Charset).value_or(kAnsiCodePage);
    } else if (!header.OemOverride) {
        std::optional<TCodePage> told = TellCodePage(mif.Reader(), mifStart, std::nullopt);
        if (mid) told = TellCodePage(mid->Reader(), mid->Reader().Position(), told);
        header.CodePage = told.value_or(kAnsiCodePage);
    }
    // Set on both files even when nothing was chosen, so the MIF and MID text always decode alike.
    mif.SetCodePage(header.CodePage);
    if (mid) mid->SetCodePage(header.CodePage);
}

} // namespace

TMIFMIDParser::TMIFMIDParser(const std::filesystem::path& mifPath, bool oemToAnsi,
                             TColumnNameHook columnNameHook, TMIFInfo& header,
                             const std::filesystem::path& midPath)
    : FHeader(header), FColumnNameHook(std::move(columnNameHook)) {
    // A failed size query gives 0 rather than an exception; an empty midPath means no MID file,
    // and objects then get no values.
    FMif = std::make_unique<TStringFile>(mifPath, kBufferSize);
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(mifPath, unknown);
    FMifSize = unknown ? 0 : int64_t(size);
    if (!midPath.empty()) FMid = std::make_unique<TStringFile>(midPath, kBufferSize);
    Open(oemToAnsi);
}

TMIFMIDParser::TMIFMIDParser(std::istream& mif, std::istream* mid, bool oemToAnsi,
                             TColumnNameHook columnNameHook, TMIFInfo& header)
    : FHeader(header), FColumnNameHook(std::move(columnNameHook)) {
    // Measured before TStringFile starts reading the stream.
    FMifSize = StreamSize(mif);
    FMif = std::make_unique<TStringFile>(mif, kBufferSize);
    if (mid) FMid = std::make_unique<TStringFile>(*mid, kBufferSize);
    Open(oemToAnsi);
}

TMIFMIDParser::~TMIFMIDParser() = default;

void TMIFMIDParser::Open(bool oemToAnsi) {
    // The OEM switch is recorded and set on both files before the header is read, so that the
    // header text is already converted.
    FHeader.OemOverride = oemToAnsi;
    FMif->SetOemConversion(oemToAnsi);
    if (FMid) FMid->SetOemConversion(oemToAnsi);
    // Cleared so that the first ReadObject reads a fresh line instead of one left over from an
    // earlier parse.
    FPending.clear();
    try {
        ReadHeader();
    } catch (const std::exception& e) {
        // Any failure, not only a parse error, is reported with the MIF line it was met on.
        throw EMIFHeaderError(e.what(), FMif->LineNumber());
    }
}

int64_t TMIFMIDParser::MifPosition() const {
    return FMif ? FMif->Reader().Position() : 0;
}

int TMIFMIDParser::MifLineNumber() const {
    return FMif ? FMif->LineNumber() : 0;
}

int TMIFMIDParser::MidLineNumber() const {
    return FMid ? FMid->LineNumber() : 0;
}

bool TMIFMIDParser::NextLine(std::string_view& line) {
    // Lines that are empty after trimming are skipped; at the end, line is left empty and false is
    // returned.
    while (FMif->ReadLineView(line)) {
        line = TrimBlanks(line);
        if (!line.empty()) return true;
    }
    line = {};
    return false;
}

void TMIFMIDParser::ReadHeader() {
    const bool oem = FHeader.OemOverride;
    // Reset would clear the OEM switch Open has just set, so it is saved and put back.
    FHeader.Reset();
    FHeader.OemOverride = oem;
    const int64_t start = FMif->Reader().Position();
    // Column names and everything after them are text: by the first of them
    // the code page is settled, CHARSET or not. Telling it moves the reader,
    // so it comes after the last use of the current line.
    bool chosen = false;
    const auto choose = [&] {
        ChooseCodePage(FHeader, *FMif, FMid.get(), start);
        chosen = true;
    };
    std::string_view line, rest;
    // VERSION must head the first non-blank line; everything after the keyword is kept as the
    // version.
    if (!NextLine(line) || !MatchKeyword(line, "VERSION", rest)) Fail("Не найден тэг VERSION");
    FHeader.Version = rest;
    // Header keywords may come in any order; a line matching none of them is passed over without
    // complaint.
    while (NextLine(line)) {
        if (MatchKeyword(line, "CHARSET", rest)) {
            FHeader.Charset = QuotedTag(rest, "CHARSET");
            choose();
        } else if (MatchKeyword(line, "DELIMITER", rest)) {
            FHeader.Delimiter = DecodeDelimiter(QuotedTag(rest, "DELIMITER"));
        } else if (MatchKeyword(line, "UNIQUE", rest)) {
            ReadIntegers(rest, FHeader.Unique);
        } else if (MatchKeyword(line, "INDEX", rest)) {
            ReadIntegers(rest, FHeader.Index);
        } else if (MatchKeyword(line, "COORDSYS", rest)) {
            FHeader.CoordSys = rest;
        } else if (MatchKeyword(line, "TRANSFORM", rest)) {
            std::vector<std::string> items;
            SplitAll(rest, ",", items);
            if (items.size() != 4) Fail("Неправильный тэг TRANSFORM");
            for (size_t i = 0; i < 4; ++i)
                FHeader.Transform[i] = StrToRealAnySep(items[i]);
            // A zero multiplier would put every object on one line.
            if (FHeader.Transform[0] == 0 || FHeader.Transform[1] == 0)
                Fail("Неправильный тэг TRANSFORM: множитель равен 0");
            FHeader.HasTransform = true;
        } else if (MatchKeyword(line, "COLUMNS", rest)) {
            // The count is read from rest before choose moves the reader; a negative count reads
            // no columns.
            const int32_t count = StrToInt(rest);
            if (!chosen) choose();
            if (count > kMaxColumns)
                Fail("Слишком много табличных полей: " + std::to_string(count));
            // Each of the next count non-blank lines is one column; "COLUMNS 2" reads two, and
            // running out of lines first fails.
            for (int32_t i = 0; i < count; ++i) {
                if (!NextLine(line)) Fail("Не найдена секция DATA");
                ParseColumn(line);
            }
        } else if (MatchKeyword(line, "DATA", rest)) {
            // DATA ends the header; the code page is settled here if neither CHARSET nor COLUMNS
            // came before it.
            if (!chosen) choose();
            return;
        }
    }
    Fail("Не найдена секция DATA");
}

void TMIFMIDParser::ParseColumn(std::string_view line) {
    // Any run of blanks, TABs among them, separates the name from the type.
    const size_t blank = size_t(std::find_if(line.begin(), line.end(), IsBlank) - line.begin());
    const std::string name(line.substr(0, blank));
    const std::string_view typeText = TrimBlanks(line.substr(blank));
    std::string keyword, params, rest;
    // "Char(20)" becomes the keyword "CHAR" and the params "20)"; the closing parenthesis is split
    // off below.
    SplitFirst(Utf8UpperCase(typeText), "(", keyword, params);
    const std::string where = "Ошибка при описании табличного поля \"" + name + "\". ";
    const auto desc =
        std::find_if(kMIFColumnTypes.begin(), kMIFColumnTypes.end(),
                     [&](const TMIFColumnTypeDesc& d) { return d.Keyword == keyword; });
    if (desc == kMIFColumnTypes.end()) Fail(where + "Неизвестный тип \"" + keyword + "\"");

    TMIFColumnInfo column;
    column.Name = FColumnNameHook ? FColumnNameHook(name) : name;
    // The column type is the position of its entry in kMIFColumnTypes, so that table must follow
    // TMIFColumnType's order.
    column.Type = TMIFColumnType(desc - kMIFColumnTypes.begin());
    if (desc->HasWidth && desc->HasDecimals) {
        std::string width, tail, decimals;
        // "10,2)" gives a width of "10", then decimals of "2" and an empty rest.
        SplitFirst(params, ",", width, tail);
        SplitFirst(tail, ")", decimals, rest);
        column.Width = StrToInt(width);
        column.Decimals = StrToInt(decimals);
    } else if (desc->HasWidth) {
        std::string width;
        SplitFirst(params, ")", width, rest);
        column.Width = StrToInt(width);
    } else {
        // A type with neither width nor decimals takes the whole of params as leftover text, so
        // anything in parentheses after it fails below.
        rest = params;
    }
    if (!rest.empty()) Fail(where + "Лишние данные");
    FHeader.Columns.push_back(std::move(column));
}

// A point of the file where the header's TRANSFORM puts it.
TDPoint TMIFMIDParser::ReadCoord(std::string_view text, std::string_view& rest) const {
    TDPoint p = ReadPoint(text, rest);
    if (FHeader.HasTransform) {
        const std::array<double, 4>& t = FHeader.Transform;
        // With TRANSFORM 2,2,100,0, the point (1, 1) becomes (1 * 2 + 100, 1 * 2 + 0) = (102, 2).
        p = TDPoint(p.x * t[0] + t[2], p.y * t[1] + t[3]);
    }
    return p;
}

bool TMIFMIDParser::NextBodyLine() {
    // Once a body has ended, it stays ended until ReadObject or ReadCollection starts the next
    // one.
    if (FBodyEnded) return false;
    std::string_view rest;
    if (NextLine(FLine) && !ObjectKeyword(FLine, rest)) return true;
    // The next object's header line (or nothing at the end) closes the body.
    FPending.assign(FLine);
    FLine = {};
    FBodyEnded = true;
    return false;
}

std::string_view TMIFMIDParser::RequireBodyLine() {
    // For a line the geometry requires: a keyword line or the end of the file in its place fails.
    if (!NextBodyLine()) ObjectEndsEarly();
    return FLine;
}

bool TMIFMIDParser::ReadObject(TMIFObject& object) {
    object.ObjectType = motNone;
    object.Props = TMIFPropSet();
    object.Data.reset();
    // FPending holds the keyword line the previous body read ahead; it is empty only before the
    // first object or once the file has run out.
    if (FPending.empty()) {
        std::string_view line;
        if (!NextLine(line)) return false;
        FPending.assign(line);
    }

    std::string header;
    // Moving the line into a local string keeps rest, which points into it, valid while the body's
    // read-ahead refills FPending.
    header.swap(FPending);
    std::string_view rest;
    const std::optional<TMIFObjectType> type = ObjectKeyword(header, rest);
    if (!type) Fail("Ожидается объект: неизвестное ключевое слово \"" + FirstWord(header) + "\"");
    object.ObjectType = *type;
    FBodyEnded = false;

    ReadBody(object, object.Data, rest);
    // Computed after the clauses, so a collection's parts are complete by then.
    object.Data->ComputeExtent();
    if (FMid) {
        // One MID row is read for each object, which keeps the two files in step.
        ReadMidRow(object);
    } else {
        object.Values.clear();
        object.RowFit = mrfFits;
        object.MidLine = 0;
    }
    return true;
}

// The geometry after the keyword, then the clauses up to the next keyword.
void TMIFMIDParser::ReadBody(TMIFObjectProps& props, std::unique_ptr<TMifObjectData>& data,
                             std::string_view rest) {
    // For a collection the parts take every clause line, and their last part ends the body, so
    // this loop finds nothing left.
    ParseGeometry(props.ObjectType, rest, data);
    while (NextBodyLine())
        ParseClause(props, *data, FLine);
}

void TMIFMIDParser::ParseGeometry(TMIFObjectType type, std::string_view rest,
                                  std::unique_ptr<TMifObjectData>& slot) {
    // rest is consumed in place: each ReadCoord leaves it just past the point it read.
    const auto twoPoints = [&](TMifObjectTwoPointData& data) {
        data.P1 = ReadCoord(rest, rest);
        data.P2 = ReadCoord(rest, rest);
    };
    // A value that may stand on the header line or alone on the next one.
    const auto restOrNextLine = [&]() -> std::string_view {
        // RequireBodyLine returns FLine, which the next read replaces, so each caller parses the
        // value before reading on.
        return rest.empty() ? RequireBodyLine() : rest;
    };
    switch (type) {
    case motNone:
        NewData<TMifObjectNoneData>(slot);
        break;
    case motPoint:
        NewData<TMifObjectPointData>(slot).Point = ReadCoord(rest, rest);
        break;
    case motLine:
        twoPoints(NewData<TMifObjectLineData>(slot));
        break;
    case motRect:
        twoPoints(NewData<TMifObjectRectData>(slot));
        break;
    case motEllipse:
        twoPoints(NewData<TMifObjectEllipseData>(slot));
        break;
    case motArc: {
        auto& data = NewData<TMifObjectArcData>(slot);
        twoPoints(data);
        std::string_view angles = restOrNextLine();
        data.StartAngle = ReadReal(angles, angles);
        data.EndAngle = ReadReal(angles, angles);
        break;
    }
    case motRoundRect: {
        auto& data = NewData<TMifObjectRoundRectData>(slot);
        twoPoints(data);
        std::string_view rounding = restOrNextLine();
        data.Rounding = ReadReal(rounding, rounding);
        break;
    }
    case motRegion:
        // Only the leading section count is read; the rest of the header line is not checked.
        ReadSections(NewData<TMifObjectRegionData>(slot), ReadInteger(rest, rest));
        break;
    case motPline: {
        auto& data = NewData<TMifObjectPolylineData>(slot);
        std::string_view count;
        // "PLINE MULTIPLE n" is followed by n sections, each with its own point count, while a
        // plain PLINE has one section.
        if (MatchKeyword(rest, "MULTIPLE", count)) {
            ReadSections(data, ReadInteger(count, count));
            break;
        }
        const int32_t points = ReadPointCount(rest);
        data.Sections.emplace_back();
        ReadSection(data.Sections.back(), points);
        break;
    }
    case motMultipoint: {
        auto& data = NewData<TMifObjectMultipointData>(slot);
        ReadSection(data.Points, ReadPointCount(rest));
        break;
    }
    case motCollection:
        ReadCollection(NewData<TMifObjectCollectionData>(slot), ReadInteger(rest, rest));
        break;
    case motText: {
        auto& data = NewData<TMifObjectTextData>(slot);
        // "\n" stands for a line break here as in MID values.
        data.Text =
            DecodeMidValue(CollapseDoubled(StripEnclosing(restOrNextLine(), '"', '"'), '"'));
        // The text's box, two corner points, must stand on the line after the text.
        std::string_view box = RequireBodyLine();
        data.P1 = ReadCoord(box, box);
        data.P2 = ReadCoord(box, box);
        break;
    }
    }
}

// The point count on the header line, or alone on the next one.
int32_t TMIFMIDParser::ReadPointCount(std::string_view rest) {
    // Trailing text after a count alone on its own line fails; after a count on the header line it
    // is ignored.
    const bool countAlone = rest.empty() && NextBodyLine();
    if (countAlone) rest = FLine;
    std::string_view after;
    const int32_t points = ReadInteger(rest, after);
    if (countAlone && !after.empty()) Fail("Ошибка при считывании числа");
    return points;
}

void TMIFMIDParser::ReadSections(TMifObjectSectionsData& data, int32_t count) {
    // Never sized by the counts: each section and point must be there to be stored.
    for (int32_t i = 0; i < count; ++i) {
        std::string_view rest = RequireBodyLine();
        // Each section opens with its point count on a line of its own: "REGION 2", then "4" and
        // four point lines, then "3" and three more.
        const int32_t points = ReadInteger(rest, rest);
        data.Sections.emplace_back();
        ReadSection(data.Sections.back(), points);
    }
}

void TMIFMIDParser::ReadSection(TMIFSection& section, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        std::string_view rest = RequireBodyLine();
        // One point per line; whatever follows the point on its line is not checked.
        section.push_back(ReadCoord(rest, rest));
    }
}

// Each part is an object of its own keyword with its own clauses; as with
// points, a part must be there to be stored, whatever the count says.
void TMIFMIDParser::ReadCollection(TMifObjectCollectionData& data, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // A part has to begin at once with its keyword line, so a non-keyword line here fails, and
        // an empty FPending means the file ended.
        if (NextBodyLine()) Fail("Ожидается часть коллекции: \"" + std::string(FLine) + "\"");
        if (FPending.empty()) ObjectEndsEarly();
        std::string header;
        header.swap(FPending);
        std::string_view rest;
        const std::optional<TMIFObjectType> type = ObjectKeyword(header, rest);
        // A line with no keyword leaves type empty, which also fails this test, so *type is only
        // read for the three part types.
        if (type != motRegion && type != motPline && type != motMultipoint)
            Fail("Ожидается часть коллекции (REGION, PLINE или MULTIPOINT): \"" + header + "\"");
        // Reopens the body that the part's keyword line closed; the part's own body then reads
        // ahead the next part or object into FPending.
        FBodyEnded = false;
        TMIFCollectionPart& part = data.Parts.emplace_back();
        part.ObjectType = *type;
        ReadBody(part, part.Data, rest);
    }
}

void TMIFMIDParser::ParseClause(TMIFObjectProps& object, TMifObjectData& data,
                                std::string_view line) {
    std::string_view rest;
    int clause = 0;
    // The first entry that both allows the object's type and matches the line wins; past the end,
    // the switch matches nothing and the line fails as unknown. "BRUSH (2,16777215,0)" on a line
    // object fails this way, because BRUSH's mask lacks motLine.
    for (; clause < int(std::size(kClauses)); ++clause)
        if ((kClauses[clause].AllowedFor & TypeBit(object.ObjectType)) &&
            MatchKeyword(line, kClauses[clause].Keyword, rest))
            break;
    TMIFPropSet& props = object.Props;
    switch (TClause(clause)) {
    case clSymbol:
        props.Symbol = ParseSymbol(rest, FItems);
        return;
    case clPen:
        props.Pen = ParsePen(rest, FItems);
        return;
    case clBrush:
        props.Brush = ParseBrush(rest, FItems);
        return;
    case clFont:
        props.Font = ParseFont(rest, FItems);
        return;
    case clSpacing: {
        static constexpr std::string_view words[] = {"1.0", "1.5", "2.0"};
        props.Spacing = WholeWordValue<TMIFSpacing>(rest, words, "SPACING");
        return;
    }
    case clJustify: {
        static constexpr std::string_view words[] = {"LEFT", "CENTER", "RIGHT"};
        props.Justify = WholeWordValue<TMIFJustify>(rest, words, "JUSTIFY");
        return;
    }
    case clAngle: {
        // ANGLE is accepted only for motText, and ParseGeometry creates that type's data as
        // TMifObjectTextData, so the cast depends on the AllowedFor masks matching ParseGeometry.
        auto& text = static_cast<TMifObjectTextData&>(data);
        text.Angle = ReadReal(rest, rest);
        text.HasAngle = true;
        return;
    }
    case clLabelLine: {
        auto& text = static_cast<TMifObjectTextData&>(data);
        std::string_view point;
        // SIMPLE or ARROW must come first, then the point the label line goes to.
        if (MatchKeyword(rest, "SIMPLE", point))
            props.LabelLine = mllSimple;
        else if (MatchKeyword(rest, "ARROW", point))
            props.LabelLine = mllArrow;
        else
            Fail("Неправильное значение свойства LABEL LINE: " + std::string(rest));
        text.LabelLinePoint = ReadCoord(point, point);
        text.HasLabelLine = true;
        return;
    }
    case clSmooth:
        // SMOOTH takes no value; anything after it is ignored.
        static_cast<TMifObjectPolylineData&>(data).Smooth = true;
        return;
    case clCenter: {
        auto& region = static_cast<TMifObjectRegionData&>(data);
        region.Center = ReadCoord(rest, rest);
        region.HasCenter = true;
        return;
    }
    }
    Fail("Неизвестное свойство объекта \"" + std::string(line) + "\"");
}

void TMIFMIDParser::ReadMidRow(TMIFObject& object) {
    const std::string& delimiter = FHeader.Delimiter;
    // A blank delimiter (TAB) must survive the trims, or an empty value would
    // vanish and the values after it would move one column to the left.
    std::string keep;
    // For a TAB delimiter, keep holds the TAB, so "a<TAB><TAB>c" still gives three values, "a", ""
    // and "c".
    for (const char c : delimiter)
        if (IsBlank(c)) keep += c;

    // Recorded before the read, so it reflects the MID reader's count at the point this object's
    // row begins.
    object.MidLine = FMid->LineNumber();
    std::string_view row;
    const bool present = FMid->ReadLineView(row);
    if (!present) row = {};
    std::string text(TrimBlanks(row, keep)), value, tail;
    object.Values.resize(FHeader.Columns.size());
    // A line holds at least one value, and one more after each delimiter.
    bool more = true;
    size_t given = 0;
    for (std::string& target : object.Values) {
        // Columns past the last delimiter are cleared, not left with a previous object's values.
        if (!more) {
            target.clear();
            continue;
        }
        ++given;
        if (!text.empty() && text[0] == '"') {
            more = ReadQuotedValue(text, delimiter, value, tail, keep);
            // The quoted reader has already made each doubled quote one.
            value = DeflateString(value);
        } else {
            more = SplitFirst(text, delimiter, value, tail, keep);
        }
        target = DecodeMidValue(value);
        text.swap(tail);
    }
    if (!present)
        object.RowFit = mrfMissing;
    else if (given < object.Values.size())
        object.RowFit = mrfShort;
    else if (object.Values.empty() ? !text.empty() : more)
        object.RowFit = mrfLong;
    else
        object.RowFit = mrfFits;
}

std::string DecodeMidValue(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // Only the two-character backslash-n is decoded, into a carriage return: "a\nb" becomes
        // "a", CR, "b". Any other backslash is kept as it is.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            result += '\r';
            ++i;
        } else {
            result += value[i];
        }
    }
    return result;
}

std::optional<TCodePage> CodePageOfCharset(std::string_view charset) {
    struct TName {
        std::string_view Charset;
        TCodePage CodePage;
    };
    // Several names lead to one page, such as the three DOS Cyrillic spellings for 866; a name not
    // listed gives nullopt.
    static constexpr TName kNames[] = {
        {"WindowsCyrillic", TCodePage::cp1251}, {"WindowsLatin1", TCodePage::cp1252},
        {"WindowsLatin2", TCodePage::cp1250},   {"CodePage866", TCodePage::cp866},
        {"CyrillicDOS", TCodePage::cp866},      {"DOSCyrillic", TCodePage::cp866},
        {"UTF-8", TCodePage::cpUtf8},           {"UTF8", TCodePage::cpUtf8},
    };
    for (const TName& name : kNames)
        if (SameText(name.Charset, charset)) return name.CodePage;
    return std::nullopt;
}

std::string EncodingDescription(const TMIFInfo& header) {
    // The OEM switch overrides CHARSET, so it is described first.
    if (header.OemOverride) return "--oem: code page 866";
    const std::string page = header.CodePage == TCodePage::cpUtf8
                                 ? "UTF-8"
                                 : "code page " + std::to_string(static_cast<int>(header.CodePage));
    if (header.Charset.empty()) return "no CHARSET: " + page + " (by the files' bytes)";
    if (NamesNoCodePage(header.Charset))
        return "CHARSET \"" + header.Charset + "\": " + page + " (by the files' bytes)";
    const bool known = CodePageOfCharset(header.Charset).has_value();
    // An unknown CHARSET is reported with the fallback page ChooseCodePage used for it.
    return "CHARSET \"" + header.Charset + "\"" + (known ? ": " : " (not one we know): ") + page;
}
