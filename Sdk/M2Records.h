#pragma once
// The records that cross the add-on API by value.
//
// Records without pointers keep the host's byte layout exactly: packed, little
// endian, IEEE doubles (some at odd offsets), strings as a length byte and at
// most n-1 characters of code page 1251 in a field of n bytes. Each is followed
// by static_asserts on its size and on the offset of every field; those asserts
// are the layout table.
//
// Records holding pointers (TM2CreateTableAttrs, TM2Variant, TM2TableData,
// TM2ObjectData) cannot keep the host's 32-bit layout. They keep its field
// order with natural alignment for x86-64; the layout of each is drawn beside
// it and checked the same way. Text behind those pointers is zero-terminated
// UTF-8.

#include "Sdk/M2Constants.h"
#include "Platform/CodePages.h"
#include "Platform/Com.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// A 4-byte boolean: 0 is false, anything else true (the add-ons write -1).
using BOOL = std::int32_t;

// A window handle at the boundary, opaque here so that this header needs no
// toolkit: in the desktop host a QWidget* of the host's Qt (the add-ons link
// the same Qt), 0 when the host runs without windows.
using TM2WindowHandle = std::uintptr_t;

// A position in device pixels of a map view.
struct TPoint {
    std::int32_t X;
    std::int32_t Y;
};
static_assert(sizeof(TPoint) == 8 && offsetof(TPoint, X) == 0 && offsetof(TPoint, Y) == 4);

// The id of an area, map, layer, style, table or map object: at most 15
// characters, opaque to the add-ons. The empty id means none.
using TM2ID = TFixedString<16>;
inline constexpr TM2ID kNoID{};

inline TM2ID M2ID(std::string_view utf8) {
    TM2ID id{};
    id.Set(utf8);
    return id;
}
inline bool IsNoID(const TM2ID& id) {
    return id.Length() == 0;
}
// Compares the characters only: bytes past the length may be anything in a
// record filled by someone else.
inline bool SameID(const TM2ID& a, const TM2ID& b) {
    const std::uint8_t length = a.Length();
    if (length != b.Length()) return false;
    for (std::uint8_t i = 1; i <= length; ++i)
        if (a.Bytes[i] != b.Bytes[i]) return false;
    return true;
}

// A text of at most 255 characters: error texts, parameter values, painter
// text templates.
using TM2Text = TFixedString<256>;

#pragma pack(push, 1)

// ---- Add-on attributes ---------------------------------------------------------

struct TM2AddOnAttrs {
    CLSID ClsID;
    TFixedString<32> Name;
    TFixedString<64> Hint;
    std::int32_t Options; // handed to the host unchanged
    std::int32_t SDKVersion;
};
static_assert(sizeof(TM2AddOnAttrs) == 120);
static_assert(offsetof(TM2AddOnAttrs, ClsID) == 0 && offsetof(TM2AddOnAttrs, Name) == 16 &&
              offsetof(TM2AddOnAttrs, Hint) == 48 && offsetof(TM2AddOnAttrs, Options) == 112 &&
              offsetof(TM2AddOnAttrs, SDKVersion) == 116);

// ---- Geometry ------------------------------------------------------------------

// Map units (metres).
struct TM2Point {
    double X;
    double Y;
};
static_assert(sizeof(TM2Point) == 16);
static_assert(offsetof(TM2Point, X) == 0 && offsetof(TM2Point, Y) == 8);

struct TM2Rect {
    double X1;
    double Y1;
    double X2;
    double Y2;
};
static_assert(sizeof(TM2Rect) == 32);
static_assert(offsetof(TM2Rect, X1) == 0 && offsetof(TM2Rect, Y1) == 8 &&
              offsetof(TM2Rect, X2) == 16 && offsetof(TM2Rect, Y2) == 24);

// One command of a contour. Each MoveTo starts a part; an arc is given by its
// end point and its convexity C = tan(sweep / 4), positive counter-clockwise.
// The arguments overlap from offset 4; which of them count depends on the
// command type, so read them through Point() and Convexity().
struct TM2ContourCommand {
    struct TArc {
        TM2Point Point;
        double Convexity;
    };
    // The largest member comes first, so that `TM2ContourCommand{}` zeroes
    // every byte.
    union TArguments {
        TArc Arc;         // kcmArcTo
        TM2Point Point;   // kcmMoveTo, kcmLineTo
        double Convexity; // kcmCloseByArc
    };

    TM2CommandType CommandType;
    TArguments Arguments;

    static TM2ContourCommand MoveTo(TM2Point point) { return WithPoint(kcmMoveTo, point); }
    static TM2ContourCommand LineTo(TM2Point point) { return WithPoint(kcmLineTo, point); }
    static TM2ContourCommand ArcTo(TM2Point point, double convexity) {
        TM2ContourCommand command = WithPoint(kcmArcTo, point);
        command.Arguments.Arc.Convexity = convexity;
        return command;
    }
    static TM2ContourCommand CloseByLine() {
        TM2ContourCommand command{};
        command.CommandType = kcmCloseByLine;
        return command;
    }
    static TM2ContourCommand CloseByArc(double convexity) {
        TM2ContourCommand command{};
        command.CommandType = kcmCloseByArc;
        command.Arguments.Convexity = convexity;
        return command;
    }

    bool HasPoint() const {
        return CommandType == kcmMoveTo || CommandType == kcmLineTo || CommandType == kcmArcTo;
    }
    // The end point; (0, 0) for a closing command.
    TM2Point Point() const { return HasPoint() ? Arguments.Point : TM2Point{0, 0}; }
    // The arc's convexity; 0 (straight) for every other command.
    double Convexity() const {
        if (CommandType == kcmArcTo) return Arguments.Arc.Convexity;
        if (CommandType == kcmCloseByArc) return Arguments.Convexity;
        return 0;
    }

private:
    static TM2ContourCommand WithPoint(TM2CommandType type, TM2Point point) {
        TM2ContourCommand command{};
        command.CommandType = type;
        command.Arguments.Arc.Point = point;
        return command;
    }
};
static_assert(sizeof(TM2ContourCommand) == 28);
static_assert(offsetof(TM2ContourCommand, CommandType) == 0 &&
              offsetof(TM2ContourCommand, Arguments.Point) == 4 &&
              offsetof(TM2ContourCommand, Arguments.Arc.Point) == 4 &&
              offsetof(TM2ContourCommand, Arguments.Arc.Convexity) == 20 &&
              offsetof(TM2ContourCommand, Arguments.Convexity) == 4);

// ---- Commands of an add-on -----------------------------------------------------

struct TM2MacroAttrs {
    std::int32_t Command; // passed back to i_ExecuteMacro
    TFixedString<32> Name;
    TFixedString<64> Hint;
    TFixedString<64> MenuPath; // levels separated by "\", "&" before the accelerator
    std::int32_t MenuShortCut;
    TFixedString<32> ToolbarName;
    TFixedString<32> ToolbarGroup;
    // A bitmap number of the add-on's own choosing, not a handle: the host
    // only hands it back to IM2AddOn.i_GetBitmap. 0 for none.
    std::int32_t Bitmap;
};
static_assert(sizeof(TM2MacroAttrs) == 236);
static_assert(offsetof(TM2MacroAttrs, Command) == 0 && offsetof(TM2MacroAttrs, Name) == 4 &&
              offsetof(TM2MacroAttrs, Hint) == 36 && offsetof(TM2MacroAttrs, MenuPath) == 100 &&
              offsetof(TM2MacroAttrs, MenuShortCut) == 164 &&
              offsetof(TM2MacroAttrs, ToolbarName) == 168 &&
              offsetof(TM2MacroAttrs, ToolbarGroup) == 200 &&
              offsetof(TM2MacroAttrs, Bitmap) == 232);

// An entry of an editor's context menu. A separator is Command 0 with the
// text "-".
struct TM2ContextMacroAttrs {
    std::int32_t Command;
    TFixedString<32> Name;
    TFixedString<64> Hint;
    TFixedString<64> Path;
    std::int32_t ShortCut;
    std::int32_t State; // 0 enabled, 1 disabled
};
static_assert(sizeof(TM2ContextMacroAttrs) == 172);
static_assert(offsetof(TM2ContextMacroAttrs, Command) == 0 &&
              offsetof(TM2ContextMacroAttrs, Name) == 4 &&
              offsetof(TM2ContextMacroAttrs, Hint) == 36 &&
              offsetof(TM2ContextMacroAttrs, Path) == 100 &&
              offsetof(TM2ContextMacroAttrs, ShortCut) == 164 &&
              offsetof(TM2ContextMacroAttrs, State) == 168);

// ---- Database records ----------------------------------------------------------

struct TM2StyleAttrs {
    TFixedString<64> Name;
    std::int32_t Flags; // ksf... bits
    std::int32_t CreationFlags;
    std::int32_t BeginCreationType;
    BOOL BeginOrtho;
    std::int32_t EndCreationType;
    BOOL EndOrtho;
    std::int32_t MinPoints;
    std::int32_t MaxPoints; // 0: no limit
    std::int32_t Reserved;
};
static_assert(sizeof(TM2StyleAttrs) == 100);
static_assert(offsetof(TM2StyleAttrs, Name) == 0 && offsetof(TM2StyleAttrs, Flags) == 64 &&
              offsetof(TM2StyleAttrs, CreationFlags) == 68 &&
              offsetof(TM2StyleAttrs, BeginCreationType) == 72 &&
              offsetof(TM2StyleAttrs, BeginOrtho) == 76 &&
              offsetof(TM2StyleAttrs, EndCreationType) == 80 &&
              offsetof(TM2StyleAttrs, EndOrtho) == 84 && offsetof(TM2StyleAttrs, MinPoints) == 88 &&
              offsetof(TM2StyleAttrs, MaxPoints) == 92 && offsetof(TM2StyleAttrs, Reserved) == 96);

// VisibleMin and VisibleMax are scale denominators, in either order; both 0
// means every scale.
struct TM2LayerAttrs {
    TM2ID MapID;
    TFixedString<128> Name;
    double VisibleMin;
    double VisibleMax;
};
static_assert(sizeof(TM2LayerAttrs) == 160);
static_assert(offsetof(TM2LayerAttrs, MapID) == 0 && offsetof(TM2LayerAttrs, Name) == 16 &&
              offsetof(TM2LayerAttrs, VisibleMin) == 144 &&
              offsetof(TM2LayerAttrs, VisibleMax) == 152);

struct TM2MapAttrs {
    TM2ID AreaID;
    TFixedString<64> Name;
    TM2MapType MapType;
    double VisibleMin;
    double VisibleMax;
};
static_assert(sizeof(TM2MapAttrs) == 100);
static_assert(offsetof(TM2MapAttrs, AreaID) == 0 && offsetof(TM2MapAttrs, Name) == 16 &&
              offsetof(TM2MapAttrs, MapType) == 80 && offsetof(TM2MapAttrs, VisibleMin) == 84 &&
              offsetof(TM2MapAttrs, VisibleMax) == 92);

struct TM2AreaAttrs {
    TFixedString<64> Name;
    TM2Rect Bounds; // the territory
    double NorthAngle;
};
static_assert(sizeof(TM2AreaAttrs) == 104);
static_assert(offsetof(TM2AreaAttrs, Name) == 0 && offsetof(TM2AreaAttrs, Bounds) == 64 &&
              offsetof(TM2AreaAttrs, NorthAngle) == 96);

struct TM2ProjectAttrs {
    TFixedString<128> Name;
    TM2ID AreaID;
};
static_assert(sizeof(TM2ProjectAttrs) == 144);
static_assert(offsetof(TM2ProjectAttrs, Name) == 0 && offsetof(TM2ProjectAttrs, AreaID) == 128);

struct TM2UserAttrs {
    TFixedString<64> Name;
};
static_assert(sizeof(TM2UserAttrs) == 64 && offsetof(TM2UserAttrs, Name) == 0);

struct TM2TableAttrs {
    BOOL OneToOne;
    TFixedString<64> UserTableName; // the name shown to the user
    TFixedString<64> TableName;     // the name of the table in the database
};
static_assert(sizeof(TM2TableAttrs) == 132);
static_assert(offsetof(TM2TableAttrs, OneToOne) == 0 &&
              offsetof(TM2TableAttrs, UserTableName) == 4 &&
              offsetof(TM2TableAttrs, TableName) == 68);

// ---- Painters ------------------------------------------------------------------

// Colours are 0x00BBGGRR.
struct TM2Pen {
    TM2PenStyle Style;
    double WidthInMM;
    double ForZoomScale;
    std::int32_t Color;
};
static_assert(sizeof(TM2Pen) == 24);
static_assert(offsetof(TM2Pen, Style) == 0 && offsetof(TM2Pen, WidthInMM) == 4 &&
              offsetof(TM2Pen, ForZoomScale) == 12 && offsetof(TM2Pen, Color) == 20);

struct TM2Brush {
    TM2BrushStyle Style;
    std::int32_t BackColor;
    std::int32_t HatchColor;
    BOOL HollowBack;
};
static_assert(sizeof(TM2Brush) == 16);
static_assert(offsetof(TM2Brush, Style) == 0 && offsetof(TM2Brush, BackColor) == 4 &&
              offsetof(TM2Brush, HatchColor) == 8 && offsetof(TM2Brush, HollowBack) == 12);

struct TM2Font {
    TFixedString<64> Name;
    std::int32_t Style; // kfs... bits
    std::int32_t Color;
    std::int32_t Size; // points
    double ForZoomScale;
    TM2FontPitch Pitch;
    std::int32_t CharSet;
};
static_assert(sizeof(TM2Font) == 92);
static_assert(offsetof(TM2Font, Name) == 0 && offsetof(TM2Font, Style) == 64 &&
              offsetof(TM2Font, Color) == 68 && offsetof(TM2Font, Size) == 72 &&
              offsetof(TM2Font, ForZoomScale) == 76 && offsetof(TM2Font, Pitch) == 84 &&
              offsetof(TM2Font, CharSet) == 88);

// One way of drawing a style. PainterType selects the part from offset 88;
// Simple(), Text() and Symbol() give that part.
struct TM2PainterAttrs {
    struct TSimple {
        TM2Pen Pen;
        TM2Brush Brush;
        std::int32_t Reserved;
    };
    struct TText {
        TM2Text Text; // a template with {table.field} references
        TM2Font Font;
        std::int32_t Reserved;
    };
    struct TSymbol {
        TM2SymbolPlacement PaintMethod;
        double Scale;
        double StepValue;
        std::int32_t StepCount;
        std::int32_t Reserved;
    };
    // The largest part comes first, so that `TM2PainterAttrs{}` zeroes every
    // byte.
    union TVariant {
        TText Text;
        TSimple Simple;
        TSymbol Symbol;
    };

    TFixedString<64> Name;
    double VisibleMin;
    double VisibleMax;
    std::int32_t Reserved;
    TM2PainterType PainterType;
    TVariant Variant;

    TSimple& Simple() { return Variant.Simple; }
    const TSimple& Simple() const { return Variant.Simple; }
    TText& Text() { return Variant.Text; }
    const TText& Text() const { return Variant.Text; }
    TSymbol& Symbol() { return Variant.Symbol; }
    const TSymbol& Symbol() const { return Variant.Symbol; }
};
static_assert(sizeof(TM2PainterAttrs) == 440);
static_assert(offsetof(TM2PainterAttrs, Name) == 0 && offsetof(TM2PainterAttrs, VisibleMin) == 64 &&
              offsetof(TM2PainterAttrs, VisibleMax) == 72 &&
              offsetof(TM2PainterAttrs, Reserved) == 80 &&
              offsetof(TM2PainterAttrs, PainterType) == 84 &&
              offsetof(TM2PainterAttrs, Variant) == 88);
static_assert(offsetof(TM2PainterAttrs, Variant.Simple.Pen) == 88 &&
              offsetof(TM2PainterAttrs, Variant.Simple.Brush) == 112 &&
              offsetof(TM2PainterAttrs, Variant.Simple.Reserved) == 128);
static_assert(offsetof(TM2PainterAttrs, Variant.Text.Text) == 88 &&
              offsetof(TM2PainterAttrs, Variant.Text.Font) == 344 &&
              offsetof(TM2PainterAttrs, Variant.Text.Reserved) == 436);
static_assert(offsetof(TM2PainterAttrs, Variant.Symbol.PaintMethod) == 88 &&
              offsetof(TM2PainterAttrs, Variant.Symbol.Scale) == 92 &&
              offsetof(TM2PainterAttrs, Variant.Symbol.StepValue) == 100 &&
              offsetof(TM2PainterAttrs, Variant.Symbol.StepCount) == 108 &&
              offsetof(TM2PainterAttrs, Variant.Symbol.Reserved) == 112);

// ---- Topology (declared by the host; no call uses them) ------------------------

struct TM2TopoLink {
    struct TSource {
        std::int32_t Shape;
        std::int32_t P1;
        std::int32_t P2;
    };
    struct TTarget {
        TM2ID ID;
        std::int32_t Shape;
        std::int32_t P1;
        std::int32_t P2;
    };
    TSource Source;
    TTarget Target;
};
static_assert(sizeof(TM2TopoLink) == 40);
static_assert(offsetof(TM2TopoLink, Source.Shape) == 0 && offsetof(TM2TopoLink, Source.P1) == 4 &&
              offsetof(TM2TopoLink, Source.P2) == 8 && offsetof(TM2TopoLink, Target.ID) == 12 &&
              offsetof(TM2TopoLink, Target.Shape) == 28 && offsetof(TM2TopoLink, Target.P1) == 32 &&
              offsetof(TM2TopoLink, Target.P2) == 36);

struct TM2IDPair {
    TM2ID idFrom;
    TM2ID idTo;
};
static_assert(sizeof(TM2IDPair) == 32);
static_assert(offsetof(TM2IDPair, idFrom) == 0 && offsetof(TM2IDPair, idTo) == 16);

#pragma pack(pop)

// ---- Records with pointers (our 64-bit layouts) --------------------------------

// The argument of IM2GISDatabase.i_AddTable.
//
//   offset size field
//        0    4 OneToOne       BOOL
//        4   64 UserTableName  length byte + 63 characters
//       68    4 (padding)
//       72    8 TableDef       -> zero-terminated UTF-8: CREATE TABLE "name" (...)
//   size 80
struct TM2CreateTableAttrs {
    BOOL OneToOne;
    TFixedString<64> UserTableName;
    const char* TableDef;
};
static_assert(sizeof(TM2CreateTableAttrs) == 80);
static_assert(offsetof(TM2CreateTableAttrs, OneToOne) == 0 &&
              offsetof(TM2CreateTableAttrs, UserTableName) == 4 &&
              offsetof(TM2CreateTableAttrs, TableDef) == 72);

// The type codes of TM2Variant.vt: the OLE VARTYPE numbers.
enum TM2VarType : std::int32_t {
    VT_EMPTY = 0,
    VT_NULL = 1, // a missing value: a null cell
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8, // text in strVal
    VT_ERROR = 10,
    VT_BOOL = 11,
};

// Currency is a 64-bit integer holding the amount times 10 000.
inline constexpr std::int64_t kCurrencyScale = 10000;

// One cell of semantic data.
//
//   offset size field
//        0    4 vt       TM2VarType
//        4    4 (padding)
//        8    8 the value: iVal int16, lVal int32, dblVal double,
//                 dateVal double (OLE date: days since 1899-12-30),
//                 cyVal int64 (amount * kCurrencyScale),
//                 strVal -> zero-terminated UTF-8, scode int32, boolVal BOOL
//   size 16
//
// strVal belongs to whoever filled the cell: text an add-on hands in stays the
// add-on's and the host copies it; text the host hands out stays the host's.
struct TM2Variant {
    TM2VarType vt;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        double dblVal;
        double dateVal;
        std::int64_t cyVal;
        const char* strVal;
        HRESULT scode;
        BOOL boolVal;
    };
};
static_assert(sizeof(TM2Variant) == 16);
static_assert(offsetof(TM2Variant, vt) == 0 && offsetof(TM2Variant, lVal) == 8 &&
              offsetof(TM2Variant, dblVal) == 8 && offsetof(TM2Variant, cyVal) == 8 &&
              offsetof(TM2Variant, strVal) == 8);

// The rows of one object in one semantic table. FieldNames holds FieldCount
// text cells; Data holds ElemCount cells, row after row, FieldCount to a row
// (one row: ElemCount == FieldCount).
//
//   offset size field
//        0   16 TableID     TM2ID
//       16    8 FieldNames  -> TM2Variant[FieldCount]
//       24    4 FieldCount  int32
//       28    4 (padding)
//       32    8 Data        -> TM2Variant[ElemCount]
//       40    4 ElemCount   int32
//       44    4 (padding)
//   size 48
struct TM2TableData {
    TM2ID TableID;
    const TM2Variant* FieldNames;
    std::int32_t FieldCount;
    const TM2Variant* Data;
    std::int32_t ElemCount;
};
static_assert(sizeof(TM2TableData) == 48);
static_assert(offsetof(TM2TableData, TableID) == 0 && offsetof(TM2TableData, FieldNames) == 16 &&
              offsetof(TM2TableData, FieldCount) == 24 && offsetof(TM2TableData, Data) == 32 &&
              offsetof(TM2TableData, ElemCount) == 40);

// The semantic data of one object, one entry per table.
//
//   offset size field
//        0    8 Data   -> TM2TableData[Count]
//        8    4 Count  int32
//       12    4 (padding)
//   size 16
struct TM2ObjectData {
    const TM2TableData* Data;
    std::int32_t Count;
};
static_assert(sizeof(TM2ObjectData) == 16);
static_assert(offsetof(TM2ObjectData, Data) == 0 && offsetof(TM2ObjectData, Count) == 8);

// Every record is copied as raw bytes across the boundary.
static_assert(
    std::is_trivially_copyable_v<TM2AddOnAttrs> &&
    std::is_trivially_copyable_v<TM2ContourCommand> &&
    std::is_trivially_copyable_v<TM2MacroAttrs> &&
    std::is_trivially_copyable_v<TM2ContextMacroAttrs> &&
    std::is_trivially_copyable_v<TM2StyleAttrs> && std::is_trivially_copyable_v<TM2LayerAttrs> &&
    std::is_trivially_copyable_v<TM2MapAttrs> && std::is_trivially_copyable_v<TM2AreaAttrs> &&
    std::is_trivially_copyable_v<TM2ProjectAttrs> && std::is_trivially_copyable_v<TM2UserAttrs> &&
    std::is_trivially_copyable_v<TM2TableAttrs> && std::is_trivially_copyable_v<TM2PainterAttrs> &&
    std::is_trivially_copyable_v<TM2TopoLink> && std::is_trivially_copyable_v<TM2IDPair> &&
    std::is_trivially_copyable_v<TM2CreateTableAttrs> && std::is_trivially_copyable_v<TM2Variant> &&
    std::is_trivially_copyable_v<TM2TableData> && std::is_trivially_copyable_v<TM2ObjectData>);
