#pragma once
// Reads a MapInfo interchange pair: the MIF file (header and graphic objects)
// and, when there is one, the MID file (one row of attribute values per
// object), one object at a time. Importers run it twice over the same files:
// once to scan (counts, distinct styles, extent) and once to import; neither
// pass holds more than the current object.
//
// Only the subset below is read: the object keywords of TMIFObjectType and
// the clauses of their styles. CHARSET chooses the code page of both files
// (when it names none, or "Neutral", their bytes do: UTF-8 or 1251);
// TRANSFORM is applied to every coordinate read; COORDSYS is kept in the
// header record for the caller.
//
// Errors are EParserError (or EConvertError from a number conversion) with
// the format's own messages; the parser stops at the first one, and the caller
// adds the file names and MifLineNumber / MidLineNumber.

#include "TmLib/Geomet.h"
#include "TmLib/Parsers.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ------------------------------------------------------------------ header

enum TMIFColumnType { mctChar, mctInteger, mctSmallInt, mctDecimal, mctFloat, mctDate, mctLogical };

struct TMIFColumnTypeDesc {
    std::string_view Keyword;
    bool HasWidth;
    bool HasDecimals;
    std::string_view Caption; // the type name users see
};

inline constexpr std::array<TMIFColumnTypeDesc, 7> kMIFColumnTypes = {{
    {"CHAR", true, false, "Строка"},
    {"INTEGER", false, false, "Целое"},
    {"SMALLINT", false, false, "Малое целое"},
    {"DECIMAL", true, true, "Десятичное"},
    {"FLOAT", false, false, "Вещественный"},
    {"DATE", false, false, "Дата"},
    {"LOGICAL", false, false, "Логический"},
}};

struct TMIFColumnInfo {
    std::string Name;
    TMIFColumnType Type = mctChar;
    int Width = 0;    // 0 when the type has none
    int Decimals = 0; // 0 when the type has none
};

using TMIFColumnInfoList = std::vector<TMIFColumnInfo>;

struct TMIFInfo {
    std::string Version;
    std::string Charset; // without its quotes
    // What the text of both files is read in: chosen by CHARSET (1251 for one
    // we do not know); for none or "Neutral", UTF-8 when the bytes of both
    // files are valid UTF-8 beyond ASCII, else 1251. The user's DOS switch
    // overrides it.
    TCodePage CodePage = kAnsiCodePage;
    bool OemOverride = false;
    std::string Delimiter{"\t"}; // may be longer than one character
    std::vector<int32_t> Unique;
    std::vector<int32_t> Index;
    std::string CoordSys; // the rest of its line, as written
    // Multipliers x, y and displacements x, y: a point is read as
    // (x * Transform[0] + Transform[2], y * Transform[1] + Transform[3]).
    std::array<double, 4> Transform{};
    bool HasTransform = false;
    TMIFColumnInfoList Columns;

    void Reset() { *this = TMIFInfo(); }
};

// The code page a CHARSET names: "WindowsCyrillic" 1251, "WindowsLatin1"
// 1252, "WindowsLatin2" 1250, the DOS Cyrillic names 866, "UTF-8" UTF-8; any
// other name, "Neutral" among them, nothing.
std::optional<TCodePage> CodePageOfCharset(std::string_view charset);

// How the text of a file was read, for people: "CHARSET \"UTF-8\": UTF-8".
std::string EncodingDescription(const TMIFInfo& header);

// ------------------------------------------------------------------ styles

// Colors are 0xRRGGBB as written in the file.
struct TMIFPen {
    int32_t Width = 0;
    int32_t Pattern = 0;
    int32_t Color = 0;
    bool operator==(const TMIFPen&) const = default;
};

struct TMIFBrush {
    int32_t Pattern = 0;
    int32_t ForeColor = 0;
    bool HasBackColor = false;
    int32_t BackColor = 0; // meaningful only with HasBackColor
    bool operator==(const TMIFBrush& b) const;
};

// Variant 0: shape, color, size. 1, a font symbol: shape, color, size, font
// name, font style, rotation. 2, a picture: file name, color, size, custom style.
struct TMIFSymbol {
    int Variant = 0;
    int32_t Shape = 0;
    int32_t Color = 0;
    int32_t Size = 0;
    std::string FontName;
    int32_t FontStyle = 0;
    double Rotation = 0;
    std::string FileName;
    int32_t CustomStyle = 0;
    // Only the fields of the variant count.
    bool operator==(const TMIFSymbol& s) const;
};

struct TMIFFont {
    std::string Name;
    int32_t Style = 0;
    int32_t Size = 0;
    int32_t ForeColor = 0;
    bool HasBackColor = false;
    int32_t BackColor = 0; // meaningful only with HasBackColor
    bool operator==(const TMIFFont& f) const;
};

enum TMIFSpacing : uint8_t { mspSingle, mspOneAndHalf, mspDouble }; // "1.0", "1.5", "2.0"
enum TMIFJustify : uint8_t { mjLeft, mjCenter, mjRight };
enum TMIFLabelLine : uint8_t { mllSimple, mllArrow };

// The style of an object: each member present or absent. Two sets are equal
// when each member is absent in both or present in both and equal; name
// comparisons are case-sensitive and reals exact.
struct TMIFPropSet {
    std::optional<TMIFPen> Pen;
    std::optional<TMIFBrush> Brush;
    std::optional<TMIFSymbol> Symbol;
    std::optional<TMIFFont> Font;
    std::optional<TMIFSpacing> Spacing;
    std::optional<TMIFJustify> Justify;
    std::optional<TMIFLabelLine> LabelLine;

    bool operator==(const TMIFPropSet&) const = default;
};

// ------------------------------------------------------------------ objects

// In the order the keywords are tested.
enum TMIFObjectType : uint8_t {
    motNone,
    motPoint,
    motLine,
    motPline,
    motArc,
    motRect,
    motRoundRect,
    motEllipse,
    motRegion,
    motText,
    motMultipoint, // MapInfo 6.5 and later
    motCollection  // a Region, a Pline and a Multipoint as one object
};
inline constexpr int kMIFObjectTypeCount = 12;
inline constexpr std::array<std::string_view, kMIFObjectTypeCount> kMIFObjectKeywords = {
    "NONE",      "POINT",   "LINE",   "PLINE", "ARC",        "RECT",
    "ROUNDRECT", "ELLIPSE", "REGION", "TEXT",  "MULTIPOINT", "COLLECTION"};

// What an import groups by: objects of one kind and equal styles share a style.
// A collection has no kind of its own: each of its parts has one, and a style.
enum TMIFGeometryKind : uint8_t { mgkNone, mgkPoint, mgkLinear, mgkPolygonal, mgkText, mgkMixed };
TMIFGeometryKind GeometryKind(TMIFObjectType type);

struct TMIFObjectProps {
    TMIFObjectType ObjectType = motNone;
    TMIFPropSet Props;

    // Same geometry kind and equal styles; the types may differ (PLINE, ARC).
    bool Matches(const TMIFObjectProps& other) const;
};

// Distinct styles in the order first met.
class TMIFPropsList {
public:
    // The index of the first entry matching the props, appending a copy when
    // none does.
    int FindOrAdd(const TMIFObjectProps& props);
    int Count() const { return int(FItems.size()); }
    const TMIFObjectProps& Items(int index) const { return FItems.at(size_t(index)); }

private:
    std::vector<TMIFObjectProps> FItems;
};

// Geometry. Coordinates are as read from the file.
class TMifObjectData {
public:
    virtual ~TMifObjectData() = default;
    virtual void ComputeExtent() = 0;

    bool HasExtent = false;
    TDRect Extent;
};

class TMifObjectNoneData : public TMifObjectData {
public:
    void ComputeExtent() override { HasExtent = false; }
};

class TMifObjectPointData : public TMifObjectData {
public:
    void ComputeExtent() override;
    TDPoint Point;
};

// Two corners: the extent is their normalised rectangle.
class TMifObjectTwoPointData : public TMifObjectData {
public:
    void ComputeExtent() override;
    TDPoint P1;
    TDPoint P2;
};

class TMifObjectLineData : public TMifObjectTwoPointData {};

class TMifObjectArcData : public TMifObjectTwoPointData {
public:
    double StartAngle = 0; // degrees
    double EndAngle = 0;
};

class TMifObjectRectData : public TMifObjectTwoPointData {};

class TMifObjectRoundRectData : public TMifObjectTwoPointData {
public:
    double Rounding = 0;
};

class TMifObjectEllipseData : public TMifObjectTwoPointData {};

// P1 and P2 are the corners of the text box; the angle and the label line do
// not count in the extent.
class TMifObjectTextData : public TMifObjectTwoPointData {
public:
    std::string Text;
    bool HasAngle = false;
    double Angle = 0; // degrees
    bool HasLabelLine = false;
    TDPoint LabelLinePoint;
};

using TMIFSection = std::vector<TDPoint>;

// The bounding rectangle of every point of every section; none without sections.
class TMifObjectSectionsData : public TMifObjectData {
public:
    void ComputeExtent() override;
    std::vector<TMIFSection> Sections;
};

class TMifObjectPolylineData : public TMifObjectSectionsData {
public:
    bool Smooth = false;
};

class TMifObjectRegionData : public TMifObjectSectionsData {
public:
    bool HasCenter = false;
    TDPoint Center;
};

// The bounding rectangle of the points; none without points.
class TMifObjectMultipointData : public TMifObjectData {
public:
    void ComputeExtent() override;
    std::vector<TDPoint> Points;
};

// One part of a collection: a Region, a Pline or a Multipoint with its own clauses.
struct TMIFCollectionPart : TMIFObjectProps {
    std::unique_ptr<TMifObjectData> Data;
};

// The union of the extents of the parts; none when no part has one.
class TMifObjectCollectionData : public TMifObjectData {
public:
    void ComputeExtent() override;
    std::vector<TMIFCollectionPart> Parts;
};

// How an object's MID row matched the columns: fewer values (the rest are
// empty), more (they are dropped), or no row at all (the MID file ended).
enum TMIDRowFit : uint8_t { mrfFits, mrfShort, mrfLong, mrfMissing };

// One object: its type and style, its geometry and its MID values in column order.
class TMIFObject : public TMIFObjectProps {
public:
    std::unique_ptr<TMifObjectData> Data;
    std::vector<std::string> Values;
    // Without a MID file the row fits and its line is 0; a missing row has the
    // number the next line would have.
    TMIDRowFit RowFit = mrfFits;
    int MidLine = 0;

    template <class T>
    const T& DataAs() const {
        return dynamic_cast<const T&>(*Data);
    }
};

// The styles an import gives an object: its own, or for a collection the
// type and clauses of each part.
template <class TVisit>
void ForEachStyle(const TMIFObject& object, TVisit&& visit) {
    if (object.ObjectType != motCollection) {
        visit(static_cast<const TMIFObjectProps&>(object));
        return;
    }
    for (const TMIFCollectionPart& part : object.DataAs<TMifObjectCollectionData>().Parts)
        visit(static_cast<const TMIFObjectProps&>(part));
}

// ------------------------------------------------------------------ parser

// A header that cannot be read: the parser is never built, so the error
// carries the MIF line counter itself. The message is the format's own.
class EMIFHeaderError : public EParserError {
public:
    EMIFHeaderError(const std::string& message, int mifLine)
        : EParserError(message), MifLine(mifLine) {}
    int MifLine;
};

class TMIFMIDParser {
public:
    using TColumnNameHook = std::function<std::string(const std::string&)>;

    static constexpr uint16_t kBufferSize = 36864;

    // Opens the files and reads the MIF header into `header` (owned by the
    // caller, reset first). midPath may be empty: then objects have no values.
    // With oemToAnsi both files are read from the DOS code page. A file that
    // cannot be opened raises EInOutError, a bad header EMIFHeaderError.
    TMIFMIDParser(const std::filesystem::path& mifPath, bool oemToAnsi,
                  TColumnNameHook columnNameHook, TMIFInfo& header,
                  const std::filesystem::path& midPath = {});
    // The same over streams the caller owns; mid may be null.
    TMIFMIDParser(std::istream& mif, std::istream* mid, bool oemToAnsi,
                  TColumnNameHook columnNameHook, TMIFInfo& header);
    ~TMIFMIDParser();

    // The next object into `object` (whatever it held is replaced), with its
    // MID row when there is a MID file. False at the end of the MIF file.
    bool ReadObject(TMIFObject& object);

    // The number of the next line to be read; 0 for a file that is not open.
    int MifLineNumber() const;
    int MidLineNumber() const;
    // Bytes of the MIF file read so far, and its size (0 when the stream
    // cannot tell): how far a pass over the objects has got.
    int64_t MifPosition() const;
    int64_t MifSize() const { return FMifSize; }

private:
    void Open(bool oemToAnsi);
    void ReadHeader();
    void ParseColumn(std::string_view line);
    bool NextLine(std::string_view& line);
    TDPoint ReadCoord(std::string_view text, std::string_view& rest) const;
    bool NextBodyLine();
    std::string_view RequireBodyLine();
    void ReadBody(TMIFObjectProps& props, std::unique_ptr<TMifObjectData>& data,
                  std::string_view rest);
    void ParseGeometry(TMIFObjectType type, std::string_view rest,
                       std::unique_ptr<TMifObjectData>& slot);
    int32_t ReadPointCount(std::string_view rest);
    void ReadSections(TMifObjectSectionsData& data, int32_t count);
    void ReadSection(TMIFSection& section, int32_t count);
    void ReadCollection(TMifObjectCollectionData& data, int32_t count);
    void ParseClause(TMIFObjectProps& object, TMifObjectData& data, std::string_view line);
    void ReadMidRow(TMIFObject& object);

    std::unique_ptr<TStringFile> FMif;
    int64_t FMifSize = 0;
    std::unique_ptr<TStringFile> FMid;
    TMIFInfo& FHeader;
    TColumnNameHook FColumnNameHook;
    std::string FPending;            // the header line of the next object, read ahead
    std::string_view FLine;          // the current body line, valid until the next read
    bool FBodyEnded = false;         // the current object's body has met its end
    std::vector<std::string> FItems; // the pieces of a clause's list
};

// The MID value of a column, or the string of a text object: "\n" in the file
// stands for a line break (CR).
std::string DecodeMidValue(std::string_view value);
