/*
 * Reads an ESRI shapefile set: the main file's records through std streams, the index only to find
 * where the last record ends, and the dBASE table through shapelib with custom file hooks. The
 * constructor reads the header, bounds the record area by header, index and file size, opens the
 * table and settles its code page, then rewinds. After that, NextRecord yields records in file
 * order until that bound. Each record's content becomes planar parts or an explanatory Message,
 * RecordCommands turns parts into contour commands, and Value converts one table cell to a
 * variant.
 */
#include "Addons/ShapeLoader/ShapeFile.h"

#include "Platform/OleDate.h"

#include <shapefil.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Offset of the language driver byte in a dBASE header.
constexpr std::streamoff kLanguageDriverOffset = 29;
// The fixed part of a PolyLine/Polygon content: type, box, NumParts, NumPoints.
constexpr std::int64_t kPolyFixedBytes = 44;
// The fixed part of a MultiPoint content: type, box, NumPoints.
constexpr std::int64_t kMultiPointFixedBytes = 40;
// One point: two little-endian doubles, x then y.
constexpr std::int64_t kPointBytes = 16;
// dBASE numbers of up to 9 digits always fit a 32-bit integer.
constexpr int kIntegerDigits = 9;

// Most significant byte first; the header's file code and length, and each record's number and
// length, are stored this way.
std::int32_t BigEndian(const unsigned char* p) {
    return std::int32_t(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                        std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]));
}

// Least significant byte first, as used for shape types, counts and part indices.
std::int32_t LittleEndian(const unsigned char* p) {
    return std::int32_t(std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]));
}

// Builds the 64-bit pattern from p[7] down to p[0], so p[0] ends lowest, then reinterprets the
// bits as a double; the result does not depend on the host's byte order.
double LittleDouble(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    return std::bit_cast<double>(bits);
}

[[noreturn]] void RaiseReadError() {
    throw EInOutError("Ошибка чтения: файл кончился внутри записи");
}

// Throws unless all size bytes arrive, so a caller never parses a half-filled buffer.
void ReadExactly(std::istream& stream, unsigned char* buffer, std::streamsize size) {
    stream.read(reinterpret_cast<char*>(buffer), size);
    if (stream.gcount() != size) RaiseReadError();
}

// Clears error flags first so the seek works after an earlier failed read; the stream is left at
// its end, so callers must seek again, and a failed tellg (-1) gives 0.
std::int64_t StreamSize(std::istream& stream) {
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::int64_t size = stream.tellg();
    return size < 0 ? 0 : size;
}

// ContentLength counts 16-bit words including the 2-word shape type, so 10 words are reported as
// (10 - 2) * 2 = 16 bytes.
std::string RecordMessage(const TShapeRecord& r, const char* what) {
    return "Объект №" + std::to_string(r.Number) + " длиной " +
           std::to_string((std::int64_t(r.ContentLength) - 2) * 2) + "байт - " + what;
}

// Points from `p` on; the caller has checked that `count` of them are there.
std::vector<TDPoint> ReadPoints(const unsigned char* p, std::int64_t count) {
    std::vector<TDPoint> points;
    points.reserve(std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i, p += kPointBytes)
        points.emplace_back(LittleDouble(p), LittleDouble(p + 8));
    return points;
}

// PolyLine and Polygon: counts and part indices must agree with the content
// and with each other, else the record is unreadable.
void ParsePoly(TShapeRecord& r, const std::vector<unsigned char>& c) {
    const std::int64_t size = std::int64_t(c.size());
    if (size < kPolyFixedBytes) {
        r.Message = RecordMessage(r, "неверная длина записи");
        return;
    }
    // NumParts at 36 and NumPoints at 40 follow the 4-byte type and the 32-byte bounding box.
    const std::int64_t numParts = LittleEndian(&c[36]);
    const std::int64_t numPoints = LittleEndian(&c[40]);
    // The sum is formed in 64 bits so large counts cannot overflow; e.g. 2 parts and 5 points need
    // 44 + 8 + 80 = 132 bytes.
    if (numParts < 1 || numPoints < 1 ||
        kPolyFixedBytes + 4 * numParts + kPointBytes * numPoints > size) {
        r.Message = RecordMessage(r, "неверное число частей или точек");
        return;
    }
    std::vector<std::int64_t> starts(static_cast<std::size_t>(numParts));
    for (std::int64_t k = 0; k < numParts; ++k)
        starts[std::size_t(k)] = LittleEndian(&c[std::size_t(kPolyFixedBytes + 4 * k)]);
    // Parts must start at point 0, never go backwards and start before the last point; equal
    // starts are allowed and give empty parts, which the loop below skips.
    const bool ordered =
        starts[0] == 0 && std::is_sorted(starts.begin(), starts.end()) && starts.back() < numPoints;
    if (!ordered) {
        r.Message = RecordMessage(r, "неверные номера точек частей");
        return;
    }
    const std::vector<TDPoint> points =
        ReadPoints(&c[std::size_t(kPolyFixedBytes + 4 * numParts)], numPoints);
    for (std::int64_t k = 0; k < numParts; ++k) {
        // Each part runs to the next part's start, the last one to numPoints; e.g. starts {0, 3}
        // with 5 points give points [0, 3) and [3, 5).
        const std::int64_t last = k + 1 < numParts ? starts[std::size_t(k + 1)] : numPoints;
        if (last > starts[std::size_t(k)])
            r.Parts.emplace_back(points.begin() + starts[std::size_t(k)], points.begin() + last);
    }
}

// Sets either Parts or Message, not both. Z and M variants are read by their planar layout, since
// their x and y data sit where the planar type keeps them; the values after them are ignored.
void ParseContent(TShapeRecord& r, const std::vector<unsigned char>& c) {
    const std::int64_t size = std::int64_t(c.size());
    if (TShapeType(r.ShapeType) == TShapeType::stNull) {
        r.Message = RecordMessage(r, "пустая запись");
        return;
    }
    // Null was handled above, so mapping unknown codes to stNull sends them to the default branch.
    switch (PlanarShapeType(r.ShapeType).value_or(TShapeType::stNull)) {
    case TShapeType::stPoint:
        if (size < 4 + kPointBytes)
            r.Message = RecordMessage(r, "неверная длина записи");
        else
            r.Parts.push_back(ReadPoints(&c[4], 1));
        return;
    case TShapeType::stMultiPoint: {
        // -1 marks content too short to hold NumPoints, so it fails the same check as a zero
        // count.
        const std::int64_t n = size >= kMultiPointFixedBytes ? LittleEndian(&c[36]) : -1;
        if (n < 1 || kMultiPointFixedBytes + kPointBytes * n > size)
            r.Message = RecordMessage(r, "неверное число точек");
        else
            r.Parts.push_back(ReadPoints(&c[std::size_t(kMultiPointFixedBytes)], n));
        return;
    }
    case TShapeType::stPolyLine:
    case TShapeType::stPolygon:
        ParsePoly(r, c);
        return;
    default:
        r.Message =
            RecordMessage(r, ("не опознан тип(" + std::to_string(r.ShapeType) + ")").c_str());
    }
}

TM2Point Mapped(const TAffineMatrix& matrix, const TDPoint& p) {
    const TDPoint q = matrix.TransformPoint(p);
    return {q.x, q.y};
}

// Trims spaces only, not tabs or line ends; text of nothing but spaces gives an empty string.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string UpperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Numbers with decimals or more than kIntegerDigits digits become FLOAT, e.g. N(9,0) is INTEGER
// and N(10,0) FLOAT; CHAR width is at least 1; unknown letters give empty, and Value then returns
// null for such fields.
std::string HostTypeOf(char type, int width, int decimals) {
    switch (type) {
    case 'C':
        return "CHAR(" + std::to_string(std::max(width, 1)) + ")";
    case 'N':
        return decimals == 0 && width <= kIntegerDigits ? "INTEGER" : "FLOAT";
    case 'F':
        return "FLOAT";
    case 'D':
        return "DATE";
    case 'L':
        return "BOOLEAN";
    default:
        return {};
    }
}

// nullopt when the .dbf cannot be opened or is too short to hold the byte.
std::optional<std::uint8_t> LanguageDriver(const std::filesystem::path& dbf) {
    std::ifstream stream(dbf, std::ios::binary);
    stream.seekg(kLanguageDriverOffset);
    char byte = 0;
    if (!stream.get(byte)) return std::nullopt;
    return std::uint8_t(byte);
}

// First line of the .cpg beside the shapefile, cut at the first CR or tab and trimmed; an empty
// .cpg gives an empty string, and nullopt means no .cpg could be opened.
std::optional<std::string> CpgText(const std::filesystem::path& shp) {
    const std::filesystem::path cpg = FileBeside(shp, ".cpg");
    std::ifstream stream(cpg, std::ios::binary);
    if (!stream) return std::nullopt;
    std::string text;
    std::getline(stream, text);
    return Trimmed(text.substr(0, text.find_first_of("\r\t")));
}

} // namespace

// Folds Z and M variants onto their planar type; Null and unrecognised codes give nullopt.
std::optional<TShapeType> PlanarShapeType(std::int32_t type) {
    switch (TShapeType(type)) {
    case TShapeType::stPoint:
    case TShapeType::stPointZ:
    case TShapeType::stPointM:
        return TShapeType::stPoint;
    case TShapeType::stPolyLine:
    case TShapeType::stPolyLineZ:
    case TShapeType::stPolyLineM:
        return TShapeType::stPolyLine;
    case TShapeType::stPolygon:
    case TShapeType::stPolygonZ:
    case TShapeType::stPolygonM:
        return TShapeType::stPolygon;
    case TShapeType::stMultiPoint:
    case TShapeType::stMultiPointZ:
    case TShapeType::stMultiPointM:
        return TShapeType::stMultiPoint;
    default:
        return std::nullopt;
    }
}

// True only for Z and M variants, whose codes differ from the planar code they fold to.
bool CarriesZOrM(std::int32_t type) {
    const std::optional<TShapeType> planar = PlanarShapeType(type);
    return planar && std::int32_t(*planar) != type;
}

// The file code is checked once 4 bytes have arrived, so a short foreign file reports a wrong code
// rather than a short read; FileLength is kept in 16-bit words.
TShapeHeader ReadShapeHeader(std::istream& main) {
    std::array<unsigned char, kShapeHeaderSize> b{};
    main.read(reinterpret_cast<char*>(b.data()), kShapeHeaderSize);
    if (main.gcount() >= 4 && BigEndian(&b[0]) != kShapeFileCode)
        throw Exception("Неизвестный код файла");
    if (main.gcount() != kShapeHeaderSize) RaiseReadError();
    TShapeHeader h;
    h.FileCode = BigEndian(&b[0]);
    h.FileLength = BigEndian(&b[24]);
    h.Version = LittleEndian(&b[28]);
    h.ShapeType = LittleEndian(&b[32]);
    h.XMin = LittleDouble(&b[36]);
    h.YMin = LittleDouble(&b[44]);
    h.XMax = LittleDouble(&b[52]);
    h.YMax = LittleDouble(&b[60]);
    return h;
}

// The last 8-byte index entry gives the last record's offset in 16-bit words; the record header
// found there gives its number and, with its length, where it ends. Any inconsistency returns an
// empty result instead of throwing. Both streams are left moved.
TLastRecord ReadLastRecord(std::istream& index, std::istream& main) {
    const std::int64_t indexSize = StreamSize(index);
    const std::int64_t mainSize = StreamSize(main);
    if (indexSize <= kShapeHeaderSize) return {};
    unsigned char b[8];
    index.seekg(indexSize - 8);
    index.read(reinterpret_cast<char*>(b), 4);
    if (index.gcount() != 4) return {};
    // e.g. a stored 50 means byte 100.
    const std::int64_t offset = std::int64_t(BigEndian(b)) * 2;
    if (offset < kShapeHeaderSize || offset + 8 > mainSize) return {};
    main.clear();
    main.seekg(offset);
    main.read(reinterpret_cast<char*>(b), 8);
    if (main.gcount() != 8) return {};
    const std::int64_t end = offset + 8 + std::int64_t(BigEndian(b + 4)) * 2;
    // A negative number becomes 0; End stays 0 unless the length is positive and the record ends
    // inside the file, e.g. offset 100 and length 10 words end at 100 + 8 + 20 = 128.
    return {std::max(BigEndian(b), 0), end > offset + 8 && end <= mainSize ? end : 0};
}

// position must match where main stands; it moves past the record only on success. Bad content
// does not throw: it leaves a Message for the caller.
TShapeRecord ReadShapeRecord(std::istream& main, std::int64_t& position, std::int64_t end) {
    const std::int64_t start = position;
    unsigned char head[8];
    ReadExactly(main, head, 8);
    TShapeRecord r;
    r.Number = BigEndian(head);
    r.ContentLength = BigEndian(head + 4);
    // A length that cannot hold the shape type would move the reader backwards
    // or nowhere.
    if (r.ContentLength < 2)
        throw EInOutError("Ошибка чтения: запись №" + std::to_string(r.Number) +
                          " с длиной содержимого " + std::to_string(r.ContentLength));
    const std::int64_t bytes = std::int64_t(r.ContentLength) * 2;
    // Checked before allocating, so a damaged length cannot demand a buffer larger than the record
    // area.
    if (start + 8 + bytes > end) RaiseReadError();
    std::vector<unsigned char> content(static_cast<std::size_t>(bytes));
    ReadExactly(main, content.data(), bytes);
    position = start + 8 + bytes;
    // ContentLength >= 2 guarantees the 4 type bytes exist.
    r.ShapeType = LittleEndian(content.data());
    ParseContent(r, content);
    return r;
}

// Each multipoint point becomes a lone MoveTo; other parts give a MoveTo, then a LineTo per
// further point, and polygon parts end with CloseByLine, dropping a last point that repeats the
// first. E.g. a 5-point ring closed on itself gives MoveTo, 3 LineTo, CloseByLine. Records with a
// Message have no parts and give no commands.
std::vector<TM2ContourCommand> RecordCommands(const TShapeRecord& record,
                                              const TAffineMatrix& matrix) {
    using C = TM2ContourCommand;
    std::vector<C> commands;
    const std::optional<TShapeType> type = PlanarShapeType(record.ShapeType);
    const bool multiPoint = type == TShapeType::stMultiPoint;
    const bool polygon = type == TShapeType::stPolygon;
    for (const std::vector<TDPoint>& part : record.Parts) {
        if (multiPoint) {
            for (const TDPoint& p : part)
                commands.push_back(C::MoveTo(Mapped(matrix, p)));
            continue;
        }
        // front() is safe because parsing never stores an empty part.
        commands.push_back(C::MoveTo(Mapped(matrix, part.front())));
        if (part.size() == 1) continue;
        const bool closes =
            polygon && part.back().x == part.front().x && part.back().y == part.front().y;
        const std::size_t lines = closes ? part.size() - 1 : part.size();
        for (std::size_t i = 1; i < lines; ++i)
            commands.push_back(C::LineTo(Mapped(matrix, part[i])));
        if (polygon) commands.push_back(C::CloseByLine());
    }
    return commands;
}

// UTF-8 is matched by name; otherwise only the digits are compared, so "CP1251", "ANSI 1251" and
// "1251" all give 1251, while "12510" matches nothing.
std::optional<TCodePage> CodePageFromName(std::string_view name) {
    const std::string upper = UpperAscii(Trimmed(name));
    if (upper == "UTF-8" || upper == "UTF8" || upper == "65001") return TCodePage::cpUtf8;
    std::string digits;
    for (const char c : upper)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    for (const TCodePage cp :
         {TCodePage::cp1250, TCodePage::cp1251, TCodePage::cp1252, TCodePage::cp866})
        if (digits == std::to_string(int(cp))) return cp;
    return std::nullopt;
}

// Unlisted driver bytes give nullopt so the caller falls back to the default.
std::optional<TCodePage> CodePageFromLanguageDriver(std::uint8_t driver) {
    switch (driver) {
    case 0x03: // Windows ANSI
    case 0x58: // Western European ANSI
    case 0x59: // Spanish ANSI
        return TCodePage::cp1252;
    case 0x26: // Russian OEM
    case 0x65: // Russian MS-DOS
        return TCodePage::cp866;
    case 0xC8:
        return TCodePage::cp1250;
    case 0xC9:
        return TCodePage::cp1251;
    default:
        return std::nullopt;
    }
}

// The default branch also covers the fallback, whose Detail may explain why a .cpg was not used.
std::string EncodingDescription(const TShapeEncoding& e) {
    const std::string page =
        e.CodePage == TCodePage::cpUtf8 ? "UTF-8" : "code page " + std::to_string(int(e.CodePage));
    switch (e.Source) {
    case TCodePageSource::csOverride:
        return page + " (--encoding)";
    case TCodePageSource::csCpgFile:
        return page + " (.cpg \"" + e.Detail + "\")";
    case TCodePageSource::csLanguageDriver:
        return page + " (dBASE language driver " + e.Detail + ")";
    default:
        return page + " (the default" + (e.Detail.empty() ? "" : "; " + e.Detail) + ")";
    }
}

// Quotes and control characters become underscores, and a name SameText matches to ID or SIMID
// gets an underscore appended, e.g. ID becomes ID_.
std::string HostFieldName(std::string_view name) {
    std::string result(name);
    for (char& c : result)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    if (SameText(result, "ID") || SameText(result, "SIMID")) result += "_";
    return result;
}

// Only exactly eight digits after trimming are read, as year, month and day; anything else gives
// nullopt, which Value leaves as null.
std::optional<double> OleDateOf(std::string_view text) {
    const std::string t = Trimmed(text);
    if (t.size() != 8 || !std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(c); }))
        return std::nullopt;
    return OleDate(std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)), std::stoi(t.substr(6, 2)));
}

// The uppercase extension is used only when it exists and the lowercase one does not, so for a
// missing file the lowercase path comes back and opening it fails.
std::filesystem::path FileBeside(const std::filesystem::path& path, const std::string& extension) {
    std::filesystem::path lower = path, upper = path;
    lower.replace_extension(extension);
    upper.replace_extension(UpperAscii(extension));
    if (!std::filesystem::exists(lower) && std::filesystem::exists(upper)) return upper;
    return lower;
}

// ---- The table's file ----------------------------------------------------------

namespace {

// shapelib seeks before every record it reads, and a seek of a stdio stream is
// a system call even to where the stream stands: one per record of a table
// read in order. This stream knows where it stands and skips those.
struct TTableStream {
    std::FILE* File;
    // Mirrors the FILE's offset so that seeks to it can be skipped.
    SAOffset Position;
};

TTableStream& Stream(SAFile file) {
    return *reinterpret_cast<TTableStream*>(file);
}

SAFile TableOpen(const char* name, const char* access) {
    std::FILE* file = std::fopen(name, access);
    return file ? reinterpret_cast<SAFile>(new TTableStream{file, 0}) : nullptr;
}

SAOffset TableRead(void* bytes, SAOffset size, SAOffset count, SAFile file) {
    TTableStream& s = Stream(file);
    const std::size_t read = std::fread(bytes, size, count, s.File);
    // A short read may stop inside an item: ask the stream.
    s.Position = read == count ? s.Position + size * count : SAOffset(std::ftell(s.File));
    return read;
}

SAOffset TableWrite(void*, SAOffset, SAOffset, SAFile) {
    return 0; // opened for reading only
}

SAOffset TableSeek(SAFile file, SAOffset offset, int whence) {
    TTableStream& s = Stream(file);
    // Only an absolute seek to the known position is skipped; any other seek goes through, and the
    // position is re-read from the stream even when it fails.
    if (whence == SEEK_SET && offset == s.Position) return 0;
    const int failed = std::fseek(s.File, long(offset), whence);
    s.Position = SAOffset(std::ftell(s.File));
    return SAOffset(failed);
}

SAOffset TableTell(SAFile file) {
    return Stream(file).Position;
}

int TableFlush(SAFile file) {
    return std::fflush(Stream(file).File);
}

// Also frees the wrapper allocated by TableOpen.
int TableClose(SAFile file) {
    const int result = std::fclose(Stream(file).File);
    delete &Stream(file);
    return result;
}

// Replaces shapelib's default file hooks with these read-only ones; returns null when the table
// cannot be opened.
DBFHandle OpenTableFile(const std::filesystem::path& dbf) {
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = TableOpen;
    hooks.FRead = TableRead;
    hooks.FWrite = TableWrite;
    hooks.FSeek = TableSeek;
    hooks.FTell = TableTell;
    hooks.FFlush = TableFlush;
    hooks.FClose = TableClose;
    return DBFOpenLL(dbf.c_str(), "rb", &hooks);
}

} // namespace

// ---- TShapeFile ---------------------------------------------------------------

struct TShapeFile::TDbf {
    // Owns the shapelib handle, so it is closed with the TShapeFile, also when the constructor
    // throws after OpenTable.
    DBFHandle Handle = nullptr;
    ~TDbf() {
        if (Handle) DBFClose(Handle);
    }
};

TShapeFile::TShapeFile(const std::filesystem::path& path, std::optional<TCodePage> encoding)
    : FFileName(path), FDbf(std::make_unique<TDbf>()) {
    FMain.open(path, std::ios::binary);
    if (!FMain)
        throw EInOutError("Не удалось открыть файл \"" + path.string() +
                          "\": " + std::strerror(errno));
    FHeader = ReadShapeHeader(FMain);
    // StreamSize leaves FMain at its end; Rewind below brings it back, after ReadLastRecord has
    // moved it too.
    FFileSize = std::uintmax_t(StreamSize(FMain));
    const std::filesystem::path shx = FileBeside(path, ".shx");
    std::ifstream index(shx, std::ios::binary);
    if (!index)
        throw EInOutError("Не удалось открыть файл \"" + shx.string() +
                          "\": " + std::strerror(errno));
    const TLastRecord last = ReadLastRecord(index, FMain);
    FRecordCount = last.Number;
    FindRecordsEnd(last.End);
    OpenTable(FileBeside(path, ".dbf"), encoding);
    Rewind();
}

TShapeFile::~TShapeFile() = default;

// Code page precedence: explicit override, then a .cpg naming a known code page, then a known
// language driver; otherwise FEncoding keeps its defaults and Detail notes an unusable .cpg. It
// must be settled before the loop, which converts field names with it.
void TShapeFile::OpenTable(const std::filesystem::path& dbf, std::optional<TCodePage> encoding) {
    FDbf->Handle = OpenTableFile(dbf);
    if (!FDbf->Handle) throw EInOutError("Не удалось открыть таблицу \"" + dbf.string() + "\"");
    const std::optional<std::string> cpg = CpgText(FFileName);
    const std::optional<std::uint8_t> driver = LanguageDriver(dbf);
    if (encoding) {
        FEncoding = {*encoding, TCodePageSource::csOverride, ""};
    } else if (cpg && CodePageFromName(*cpg)) {
        FEncoding = {*CodePageFromName(*cpg), TCodePageSource::csCpgFile, *cpg};
    } else if (driver && CodePageFromLanguageDriver(*driver)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", *driver);
        FEncoding = {*CodePageFromLanguageDriver(*driver), TCodePageSource::csLanguageDriver, hex};
    } else {
        FEncoding.Detail = cpg ? ".cpg \"" + *cpg + "\" is not a code page we read" : "";
    }
    for (int i = 0; i < DBFGetFieldCount(FDbf->Handle); ++i) {
        // Zero-filled so the name is terminated whatever shapelib writes.
        char name[XBASE_FLDNAME_LEN_READ + 1]{};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(FDbf->Handle, i, name, &width, &decimals);
        TShapeField f;
        f.Name = ToUtf8(name, FEncoding.CodePage);
        f.HostName = HostFieldName(f.Name);
        f.NativeType = DBFGetNativeFieldType(FDbf->Handle, i);
        f.Width = width;
        f.Decimals = decimals;
        f.HostType = HostTypeOf(f.NativeType, width, decimals);
        FFields.push_back(std::move(f));
    }
}

// A header that says less than the index and the file hold would drop the
// records after it (other readers go by the index); no reading goes past the
// file's end.
void TShapeFile::FindRecordsEnd(std::int64_t lastRecordEnd) {
    // Lengths in words become bytes; e.g. a header of 500 words (1000 bytes), a last record ending
    // at 1200 and a 1200-byte file give 1200 and a warning; an End of 0 from a bad index leaves
    // the header value, capped at the file size.
    const std::int64_t header = std::int64_t(FHeader.FileLength) * 2;
    FRecordsEnd = std::min(std::max(header, lastRecordEnd), std::int64_t(FFileSize));
    if (FRecordsEnd != header)
        FHeaderWarning = "Длина файла в заголовке (" + std::to_string(header) +
                         " байт) расходится с индексом и файлом: записи читаются до " +
                         std::to_string(FRecordsEnd) + " байт";
}

int TShapeFile::RowCount() const {
    return DBFGetRecordCount(FDbf->Handle);
}

// Places reading at the first record, just after the header.
void TShapeFile::Rewind() {
    FMain.clear();
    FMain.seekg(kShapeHeaderSize);
    FPosition = kShapeHeaderSize;
}

// clear() lets reading resume after an earlier end of stream; a damaged record throws from
// ReadShapeRecord with FPosition unchanged.
bool TShapeFile::NextRecord(TShapeRecord& record) {
    FMain.clear();
    if (FPosition >= FRecordsEnd) return false;
    record = ReadShapeRecord(FMain, FPosition, FRecordsEnd);
    return true;
}

// Returns VT_NULL for out-of-range cells, null attributes, unreadable dates, booleans other than
// T, Y, F or N, and fields of unknown type. strVal points into text, so a string variant is valid
// only while the caller's text lives unchanged.
TM2Variant TShapeFile::Value(int row, int field, std::string& text) const {
    TM2Variant v{};
    v.vt = VT_NULL;
    DBFHandle h = FDbf->Handle;
    if (row < 0 || row >= RowCount() || field < 0 || field >= FieldCount() ||
        DBFIsAttributeNULL(h, row, field))
        return v;
    const TShapeField& f = FFields[std::size_t(field)];
    const std::string raw = Trimmed(DBFReadStringAttribute(h, row, field));
    if (f.HostType == "INTEGER") {
        v.vt = VT_I4, v.lVal = DBFReadIntegerAttribute(h, row, field);
    } else if (f.HostType == "FLOAT") {
        v.vt = VT_R8, v.dblVal = DBFReadDoubleAttribute(h, row, field);
    } else if (f.HostType == "DATE") {
        if (const std::optional<double> date = OleDateOf(raw)) v.vt = VT_DATE, v.dateVal = *date;
    } else if (f.HostType == "BOOLEAN") {
        // '?' makes an empty value match neither set, so it stays null.
        const char c = raw.empty() ? '?' : char(std::toupper(raw[0]));
        if (c == 'T' || c == 'Y') v.vt = VT_BOOL, v.boolVal = -1;
        if (c == 'F' || c == 'N') v.vt = VT_BOOL, v.boolVal = 0;
    } else if (!f.HostType.empty()) {
        text = ToUtf8(raw, FEncoding.CodePage);
        v.vt = VT_BSTR, v.strVal = text.c_str();
    }
    return v;
}
