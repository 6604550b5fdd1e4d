#pragma once
// The geometry of one map object as the store keeps it: a list of shapes,
// each a style and the contour commands of the add-on API. Arcs stay arcs:
// an arc command keeps its end point and convexity (tan of a quarter of the
// sweep), exactly as handed in.
//
// Stored form (one blob per object, little-endian):
//
//   u32 shape count
//   per shape:  i64 style key | u32 command count | commands
//   per command: u8 type, then
//       1 MoveTo, 2 LineTo   f64 x, f64 y
//       3 ArcTo              f64 x, f64 y, f64 convexity
//       4 CloseByLine        -
//       5 CloseByArc         f64 convexity

#include "Host/Store/StoreIds.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TStoredCommandType : std::uint8_t {
    scMoveTo = 1,
    scLineTo = 2,
    scArcTo = 3,
    scCloseByLine = 4,
    scCloseByArc = 5,
};

struct TStoredCommand {
    TStoredCommandType Type = TStoredCommandType::scMoveTo;
    double X = 0;
    double Y = 0;
    double Convexity = 0;

    friend bool operator==(const TStoredCommand&, const TStoredCommand&) = default;
};

struct TStoredShape {
    TKey StyleKey = 0;
    std::vector<TStoredCommand> Commands;

    friend bool operator==(const TStoredShape&, const TStoredShape&) = default;
};

using TStoredShapes = std::vector<TStoredShape>;

struct TBounds {
    double X1 = 0;
    double Y1 = 0;
    double X2 = 0;
    double Y2 = 0;

    friend bool operator==(const TBounds&, const TBounds&) = default;
};

// The box around both; `b` alone when there is no `a`.
TBounds Union(const std::optional<TBounds>& a, const TBounds& b);

bool IsValidCommandType(int type);

std::vector<std::uint8_t> EncodeShapes(const TStoredShapes& shapes);
// Raises Exception for a blob that is cut short, too long or holds an unknown
// command type (a damaged file).
TStoredShapes DecodeShapes(const std::uint8_t* bytes, std::size_t size);

// Where the first coordinate or convexity that is not a finite number lies
// ("фигура 1, команда 3: X = nan"); nothing when every value is finite. The
// store refuses such geometry: NaN fails every comparison of the spatial
// index and drawing.
std::optional<std::string> FirstNonFinite(const TStoredShapes& shapes);

// Bounds of every point of every shape; arcs are bounded by their full
// bulge, so the box holds the whole curve. Nothing when there is no point.
std::optional<TBounds> ShapesBounds(const TStoredShapes& shapes);
