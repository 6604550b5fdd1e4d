#pragma once
// A feature's geometry as other GIS programs read it: well-known binary
// (ISO WKB, little-endian, x and y only) and the GeoPackage binary around it.
//
// The WKB type follows what the geometry holds:
//
//   one point              Point (1)            several points   MultiPoint (4)
//   one line               LineString (2)       several lines    MultiLineString (5)
//   one polygon            Polygon (3)          several polygons MultiPolygon (6)
//   a mix of kinds         GeometryCollection (7), one member per point, line, polygon
//
// With arcs kept, a path that has an arc is a CompoundCurve (9) of
// LineString runs and CircularString (8) runs (start, the arc's middle, end;
// consecutive arcs share their ends), a polygon with such a ring a
// CurvePolygon (10), several lines a MultiCurve (11) and several polygons a
// MultiSurface (12) once one of them is curved. A path without arcs stays a
// LineString. An empty geometry is an empty GeometryCollection.
//
// GeoPackage binary (OGC GeoPackage 1.2, little-endian):
//
//   bytes  0-1   "GP"
//   byte   2     version: 0
//   byte   3     flags: bit 0 byte order (1: little-endian),
//                       bits 1-3 envelope (1: minx, maxx, miny, maxy)
//   bytes  4-7   srs_id, int32
//   bytes  8-39  envelope, 4 doubles
//   bytes 40-    WKB

#include "Host/Export/FeatureGeometry.h"

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

enum class TWkbType : std::uint32_t {
    wtPoint = 1,
    wtLineString = 2,
    wtPolygon = 3,
    wtMultiPoint = 4,
    wtMultiLineString = 5,
    wtMultiPolygon = 6,
    wtGeometryCollection = 7,
    wtCircularString = 8,
    wtCompoundCurve = 9,
    wtCurvePolygon = 10,
    wtMultiCurve = 11,
    wtMultiSurface = 12,
};

// The type's name as GeoPackage writes it: "POINT", "COMPOUNDCURVE", ...
std::string_view WkbTypeName(TWkbType type);

struct TWkb {
    std::vector<std::uint8_t> Bytes;
    std::set<TWkbType> Types; // every type written, the members' included
};

// Arcs are kept when `curves` is set; without it the geometry must have none
// (it is linearised beforehand), else Exception is raised.
TWkb EncodeWkb(const TFeatureGeometry& geometry, bool curves);

// The GeoPackage geometry blob: the header with the envelope, then `wkb`.
std::vector<std::uint8_t> GeoPackageGeometry(const TBounds& envelope, std::int32_t srsId,
                                             const std::vector<std::uint8_t>& wkb);
