#pragma once
// An ESRI shapefile: the main file (.shp) read by our own stream reader, its
// index (.shx) for the record count, and the dBASE table (.dbf) read through
// shapelib. Every count and index of a record is checked against the
// record's content length before anything is allocated for it. The records
// run as far as the header says or, where it says less, as far as the index
// and the file hold them.
//
// Main file header (100 bytes):
//
//   offset size field
//        0    4 file code 9994     int32 big-endian
//       24    4 file length        int32 big-endian, 16-bit words
//       28    4 version            int32 little-endian (not used)
//       32    4 shape type         int32 little-endian
//       36   32 XMin YMin XMax YMax doubles little-endian
//       68   32 Z and M ranges     (not read)
//
// Record: number (int32 BE), content length (int32 BE, 16-bit words), then the
// content: shape type (int32 LE) and the shape.
//
//   1 Point       X, Y
//   3 PolyLine    box (4 doubles), NumParts, NumPoints, Parts[NumParts], Points
//   5 Polygon     as PolyLine
//   8 MultiPoint  box, NumPoints, Points
//
// The Z types (11, 13, 15, 18) and the M types (21, 23, 25, 28) lay out X and
// Y as the type ten or twenty below them does, then the Z range and values
// and the M range and values (M optional in the Z types). The map is planar:
// only X and Y are read, and the record length alone finds the next record.
//
// Text of the table is read in the code page the .cpg file beside it names,
// else the one the dBASE language driver byte names, else 1251.

#include "Sdk/M2Records.h"
#include "Platform/CodePages.h"
#include "TmLib/AffineMatrix.h"
#include "TmLib/Geomet.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::int32_t kShapeFileCode = 9994;
inline constexpr std::int64_t kShapeHeaderSize = 100;

enum class TShapeType : std::int32_t {
    stNull = 0,
    stPoint = 1,
    stPolyLine = 3,
    stPolygon = 5,
    stMultiPoint = 8,
    stPointZ = 11,
    stPolyLineZ = 13,
    stPolygonZ = 15,
    stMultiPointZ = 18,
    stPointM = 21,
    stPolyLineM = 23,
    stPolygonM = 25,
    stMultiPointM = 28,
};

// The 2-D type whose X and Y a record of `type` holds: Point for PointZ and
// PointM, and so on; none for the null shape, MultiPatch and unknown types.
std::optional<TShapeType> PlanarShapeType(std::int32_t type);
// Whether a record of `type` carries Z or M values beside its X and Y.
bool CarriesZOrM(std::int32_t type);

struct TShapeHeader {
    std::int32_t FileCode = 0;
    std::int32_t FileLength = 0; // 16-bit words
    std::int32_t Version = 0;
    std::int32_t ShapeType = 0;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};

// Raises Exception "Неизвестный код файла" for any code but 9994 big-endian,
// and EInOutError for a stream shorter than the header.
TShapeHeader ReadShapeHeader(std::istream& main);

// The last record the index lists, as the main file holds it: its record
// number, and where it ends (bytes). Both 0 when the index has no record (100
// bytes or less) or its last offset lies outside the main file; End 0 too when
// the record runs past the main file's end.
struct TLastRecord {
    std::int32_t Number = 0;
    std::int64_t End = 0;
};
TLastRecord ReadLastRecord(std::istream& index, std::istream& main);

// One record of the main file. `Parts` holds the points of each part; it is
// empty for a record that gives no contour, and `Message` then says why.
struct TShapeRecord {
    std::int32_t Number = 0;
    std::int32_t ContentLength = 0; // 16-bit words
    std::int32_t ShapeType = 0;
    std::vector<std::vector<TDPoint>> Parts;
    std::string Message;

    bool Readable() const { return Message.empty(); }
};

// Reads the record at the stream's position, `position` (kept by the caller:
// asking the stream costs a system call a record), and leaves both at the
// next record (record start + 8 + 2 * content length). A stream ending inside
// the record, or a content length below 2 (which cannot hold the shape type),
// raises EInOutError. `end` is where the records end (bytes).
TShapeRecord ReadShapeRecord(std::istream& main, std::int64_t& position, std::int64_t end);

// The contour of a readable record, each point mapped by `matrix`: a move per
// part's first point, lines to the rest; a polygon ring is closed by a
// close-by-line command, after a line to its last point when that point does
// not repeat the first. Each point of a multipoint is a move of its own.
std::vector<TM2ContourCommand> RecordCommands(const TShapeRecord& record,
                                              const TAffineMatrix& matrix);

// Where the code page of the table's text came from.
enum class TCodePageSource { csOverride, csCpgFile, csLanguageDriver, csDefault };

struct TShapeEncoding {
    TCodePage CodePage = kAnsiCodePage;
    TCodePageSource Source = TCodePageSource::csDefault;
    std::string Detail; // the .cpg text or the driver byte, for the user
};

// The code page a name written in a .cpg file or given by the user means:
// "1251", "CP1251", "windows-1251", "ANSI 1251", "UTF-8", "866", ...; none
// for a code page we do not read.
std::optional<TCodePage> CodePageFromName(std::string_view name);
// The code page a dBASE language driver byte names, where it is one of ours.
std::optional<TCodePage> CodePageFromLanguageDriver(std::uint8_t driver);
// "code page 1251 (.cpg \"CP1251\")" and the like.
std::string EncodingDescription(const TShapeEncoding& encoding);

// A field of the table and the host type text it is imported as; empty
// HostType for a field that is not imported (memo, binary, unknown kinds).
struct TShapeField {
    std::string Name;     // as in the file, converted to UTF-8
    std::string HostName; // safe for the table statement; "ID" and "SIMID" renamed
    char NativeType = 0;  // the dBASE letter: C, N, F, D, L, ...
    int Width = 0;
    int Decimals = 0;
    std::string HostType; // "CHAR(20)", "INTEGER", "FLOAT", "DATE", "BOOLEAN"
};

// The name a field takes in the host table: '"' and control characters become
// "_", and the host's key field names "ID" and "SIMID" (in any case) gain "_".
std::string HostFieldName(std::string_view name);

// OLE date (days since 1899-12-30) of a dBASE date "YYYYMMDD"; none when the
// text is not a valid date.
std::optional<double> OleDateOf(std::string_view text);

class TShapeFile {
public:
    // Opens the .shp and the .shx and .dbf beside it (same name, either case
    // of extension); raises when one is missing or the main file is not a
    // shapefile. `encoding` overrides the table's code page.
    explicit TShapeFile(const std::filesystem::path& path,
                        std::optional<TCodePage> encoding = std::nullopt);
    ~TShapeFile();
    TShapeFile(const TShapeFile&) = delete;
    TShapeFile& operator=(const TShapeFile&) = delete;

    const std::filesystem::path& FileName() const { return FFileName; }
    const TShapeHeader& Header() const { return FHeader; }
    std::uintmax_t FileSize() const { return FFileSize; }
    std::int32_t RecordCount() const { return FRecordCount; }
    const std::vector<TShapeField>& Fields() const { return FFields; }
    int FieldCount() const { return int(FFields.size()); }
    int RowCount() const;
    const TShapeEncoding& Encoding() const { return FEncoding; }
    // What the user should know when the header's file length disagrees with
    // the records the index and the file hold; empty when it agrees.
    const std::string& HeaderWarning() const { return FHeaderWarning; }

    // Back to the first record.
    void Rewind();
    // False after the last record; see ReadShapeRecord for errors.
    bool NextRecord(TShapeRecord& record);

    // The value of field `field` in row `row` (0-based, in record order) as a
    // cell of its host type; VT_NULL for a missing value or row. Text lives in
    // `text` until it is next used.
    TM2Variant Value(int row, int field, std::string& text) const;

private:
    void OpenTable(const std::filesystem::path& dbf, std::optional<TCodePage> encoding);
    void FindRecordsEnd(std::int64_t lastRecordEnd);

    std::filesystem::path FFileName;
    std::ifstream FMain;
    TShapeHeader FHeader;
    std::uintmax_t FFileSize = 0;
    std::int64_t FRecordsEnd = 0; // bytes, inside the file
    std::string FHeaderWarning;
    std::int64_t FPosition = 0; // of FMain
    std::int32_t FRecordCount = 0;
    std::vector<TShapeField> FFields;
    TShapeEncoding FEncoding;
    struct TDbf;
    std::unique_ptr<TDbf> FDbf;
};

// The file beside `path` with `extension` (".shx"), trying the lower and the
// upper case; the lower-case name when neither exists.
std::filesystem::path FileBeside(const std::filesystem::path& path, const std::string& extension);
