#pragma once
// Constants of the add-on API. The add-ons were written against a host that
// fixes only some of these numbers; those are marked "fixed" and must never
// change. Every other value is our own choice, made once here.
//
// Groups that are one value at a time are unscoped enumerations over int32,
// so that they fit the int32 fields of the records and still give interface
// parameters a type; groups of bits are plain int32 constants.

#include <cstdint>
#include <string_view>

// The version an add-on reports in TM2AddOnAttrs.SDKVersion (fixed).
inline constexpr std::int32_t kM2SDKVersion = 260;

// ---- Contours ----------------------------------------------------------------

// TM2ContourCommand.CommandType (fixed). A closing command carries no point:
// its edge ends at the start of the current part.
enum TM2CommandType : std::int32_t {
    kcmMoveTo = 1,
    kcmLineTo = 2,
    kcmArcTo = 3,
    kcmCloseByLine = 4,
    kcmCloseByArc = 5,
};

// Contour command codes; chosen to agree with the record's command types.
enum TM2CommandCode : std::int32_t { kccMove = 1, kccLine = 2, kccArc = 3 };

// IM2GeometryLib.i_ContourOperation (kcoOr and kcoAnd fixed).
enum TM2ContourOperation : std::int32_t { kcoOr = 0, kcoAnd = 1, kcoSub = 2, kcoXor = 3 };

enum TM2ContourRelation : std::int32_t {
    kcrNone = 0,
    kcrContains = 1,
    kcrIntersects = 2,
    kcrTouches = 3,
};

// ---- Database objects --------------------------------------------------------

enum TM2ObjectKind : std::int32_t {
    kndProject = 0,
    kndMap = 1,
    kndLayer = 2,
    kndMapObject = 3,
    kndShape = 4,
};

// TM2MapAttrs.MapType (fixed: the add-ons create vector maps with 3 and skip 2
// as raster). Automation numbers map types differently; it reports a kmtVect
// map as 2.
enum TM2MapType : std::int32_t { kmtRaster = 2, kmtVect = 3 };

// Semantic table links (fixed: automation's link type reports these numbers).
enum TM2TableLink : std::int32_t { kltOneToOne = 0, kltOneToMany = 1 };

// TM2StyleAttrs.Flags (ksfDefineGeometry fixed as bit 0: shapes of the style
// define the object's geometry).
inline constexpr std::int32_t ksfDefineGeometry = 0x1;
inline constexpr std::int32_t ksfExcludeFromCreateObjectMenu = 0x2;
inline constexpr std::int32_t ksfExcludeFromAddShapeMenu = 0x4;
inline constexpr std::int32_t ksfExcludeFromChangeStyleMenu = 0x8;

// ---- Painters ----------------------------------------------------------------

// TM2PainterAttrs.PainterType (fixed); selects the record's variant part.
enum TM2PainterType : std::int32_t { kptSimple = 0, kptText = 1, kptSymbol = 2 };

// TM2Pen.Style: GDI numbering (fixed).
enum TM2PenStyle : std::int32_t {
    kpsSolid = 0,
    kpsDash = 1,
    kpsDot = 2,
    kpsDashDot = 3,
    kpsDashDotDot = 4,
    kpsClear = 5,
    kpsInsideFrame = 6,
};

// TM2Brush.Style: GDI numbering (fixed).
enum TM2BrushStyle : std::int32_t {
    kbsSolid = 0,
    kbsClear = 1,
    kbsHorizontal = 2,
    kbsVertical = 3,
    kbsFDiagonal = 4,
    kbsBDiagonal = 5,
    kbsCross = 6,
    kbsDiagCross = 7,
};

// TM2Font.Style bits (fixed).
inline constexpr std::int32_t kfsPlane = 0x0;
inline constexpr std::int32_t kfsBold = 0x1;
inline constexpr std::int32_t kfsItalic = 0x2;
inline constexpr std::int32_t kfsUnderline = 0x4;
inline constexpr std::int32_t kfsStrikeOut = 0x8;

// TM2Font.Pitch (kfpVariable and kfpFixed fixed; note they are not GDI's).
enum TM2FontPitch : std::int32_t { kfpDefault = 0, kfpVariable = 1, kfpFixed = 2 };

// TM2PainterAttrs symbol variant, PaintMethod (fixed: the export wizard lists
// the methods 0..8 in this order).
enum TM2SymbolPlacement : std::int32_t {
    kspSingle = 0,      // a symbol at every vertex
    kspOutline = 1,     // repeated along the line
    kspFill = 2,        // repeated inside the area
    kspVertexIn = 3,    // at each vertex, facing the incoming edge
    kspVertexOut = 4,   // at each vertex, facing the outgoing edge
    kspVertexFirst = 5, // at the first vertex of each part
    kspVertexLast = 6,  // at the last vertex of each part
    kspRect = 7,        // fitted into the bounding rectangle
    kspArrow = 8,       // along the line, keeping proportions
};

// ---- Map view and editors ----------------------------------------------------

// Editor mouse buttons (kmbLeft fixed as 0).
enum TM2MouseButton : std::int32_t { kmbLeft = 0, kmbRight = 1, kmbMiddle = 2 };

// Editor shift states: bits of the `shift` argument; the button bits say
// which buttons are held down.
using TM2ShiftState = std::int32_t;
inline constexpr TM2ShiftState kssShift = 0x01;
inline constexpr TM2ShiftState kssAlt = 0x02;
inline constexpr TM2ShiftState kssCtrl = 0x04;
inline constexpr TM2ShiftState kssLeft = 0x08;
inline constexpr TM2ShiftState kssRight = 0x10;
inline constexpr TM2ShiftState kssMiddle = 0x20;
inline constexpr TM2ShiftState kssDouble = 0x40;

// Editor option bits (i_GetEditorOptions), this host's choice. The view's
// newest editor is its active one; what its options leave out the view does
// itself (an editor answering 0 leaves the view to select and navigate).
// Whatever the options, every installed editor is painted (i_Paint) after the
// map on every repaint, oldest first.
inline constexpr std::int32_t keoMouse = 0x0004;    // mouse down, move and up; right-click menu
inline constexpr std::int32_t keoKeyboard = 0x0010; // key down and up; Esc also calls i_Cancel
inline constexpr std::int32_t keoTimer = 0x0200;    // i_Timer every kEditorTimerMs
inline constexpr std::int32_t keoDragging = 0x1000; // i_HideDragging and i_ShowDragging around each move
// Milliseconds between two i_Timer calls.
inline constexpr std::int32_t kEditorTimerMs = 100;

// i_Notification codes sent to an editor.
enum TM2EditorNotification : std::int32_t {
    kenActivate = 1,    // it became the active editor (installed, or the one above it removed)
    kenDeactivate = 2,  // another editor was installed above it
    kenViewChanged = 3, // the view was zoomed, panned, resized or fitted
};

// Editor key codes (i_KeyDown, i_KeyUp): Windows virtual-key numbers. Letters
// and digits are their upper-case ASCII codes; keys without a number here are
// not passed on.
inline constexpr std::uint16_t kvkBack = 8;
inline constexpr std::uint16_t kvkTab = 9;
inline constexpr std::uint16_t kvkReturn = 13;
inline constexpr std::uint16_t kvkShift = 16;
inline constexpr std::uint16_t kvkControl = 17;
inline constexpr std::uint16_t kvkMenu = 18; // Alt
inline constexpr std::uint16_t kvkEscape = 27;
inline constexpr std::uint16_t kvkSpace = 32;
inline constexpr std::uint16_t kvkPrior = 33;
inline constexpr std::uint16_t kvkNext = 34;
inline constexpr std::uint16_t kvkEnd = 35;
inline constexpr std::uint16_t kvkHome = 36;
inline constexpr std::uint16_t kvkLeft = 37;
inline constexpr std::uint16_t kvkUp = 38;
inline constexpr std::uint16_t kvkRight = 39;
inline constexpr std::uint16_t kvkDown = 40;
inline constexpr std::uint16_t kvkInsert = 45;
inline constexpr std::uint16_t kvkDelete = 46;
inline constexpr std::uint16_t kvkF1 = 112; // F1..F24 follow on

enum TM2HandleStyle : std::int32_t { khsNormal = 0, khsHollow = 1, khsSelected = 2 };

// IM2AddOn.i_Notify events and the parameter key that carries the object id
// in both (fixed).
inline constexpr std::int32_t kadvSelect = 16;
inline constexpr std::int32_t kadvUnselect = 32;
inline constexpr std::int32_t kparObjectID = 4;

// ---- Host services -----------------------------------------------------------

// IM2Preferences scopes (kprUser fixed as 1: the user profile's scope).
enum TM2PreferenceScope : std::int32_t {
    kprGlobal = 0,
    kprUser = 1,
    kprProject = 2,
    kprUserProject = 3,
};

enum TM2ProgressPhase : std::int32_t { kcpBegin = 0, kcpProcess = 1, kcpEnd = 2 };

// Registry branches of the host's add-on list, under HKEY_LOCAL_MACHINE
// (AddOns and AppliedAddOns fixed; an applied add-on adds its sub-key).
inline constexpr std::string_view kregAddOns = "\\Software\\Corvale\\GIS\\AddOns";
inline constexpr std::string_view kregPlugIns = "\\Software\\Corvale\\GIS\\PlugIns";
inline constexpr std::string_view kregAppliedAddOns = "\\Software\\Corvale\\GIS\\AppliedAddOns";
inline constexpr std::string_view kregAppliedPlugIns = "\\Software\\Corvale\\GIS\\AppliedPlugIns";
