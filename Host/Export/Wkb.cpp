/*
 * Encodes a feature geometry as little-endian ISO WKB and wraps it in the GeoPackage geometry
 * header. EncodeWkb rejects arcs when curves are off, then picks the outer type from which kinds
 * of parts are present and how many of each. An anonymous-namespace encoder appends the bytes and
 * records each type it writes in the TWkb result, nested members included. Curved paths become
 * CompoundCurves of LineString and CircularString runs. GeoPackageGeometry puts the header and
 * envelope in front of bytes that EncodeWkb has already produced.
 */
#include "Host/Export/Wkb.h"

#include "Platform/Exceptions.h"

#include <algorithm>
#include <bit>

namespace {

// Written before every geometry, and also as bit 0 of the GeoPackage flags; every number below is
// written low byte first to agree with it.
constexpr std::uint8_t kLittleEndian = 1;
// Envelope code 1 in flag bits 1-3: four doubles follow the srs_id.
constexpr std::uint8_t kEnvelopeXY = 1 << 1;

// Low byte first whatever the host order, e.g. 9 becomes 09 00 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// bit_cast keeps the double's exact bits, so a coordinate reads back unchanged.
void PutF64(std::vector<std::uint8_t>& out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// WKB stores counts as 32-bit unsigned integers.
void PutCount(std::vector<std::uint8_t>& out, std::size_t count) {
    PutU32(out, static_cast<std::uint32_t>(count));
}

// An edge counts as an arc only when Arcs reaches its index and holds a value; a shorter or empty
// Arcs leaves the remaining edges straight.
bool IsArc(const TPath& path, std::size_t edge) {
    return edge < path.Arcs.size() && path.Arcs[edge].has_value();
}

// Writes through references into one TWkb, so it must not outlive that result; every geometry,
// member or not, starts with Header, which also records its type.
class TEncoder {
public:
    TEncoder(TWkb& result, bool curves)
        : FOut(result.Bytes), FTypes(result.Types), FCurves(curves) {}

    void Header(TWkbType type) {
        FOut.push_back(kLittleEndian);
        PutU32(FOut, static_cast<std::uint32_t>(type));
        // Members are recorded too, e.g. a MultiPoint of two points adds MultiPoint and Point.
        FTypes.insert(type);
    }

    void Point(const TPathPoint& p) {
        Header(TWkbType::wtPoint);
        Coordinates(p);
    }

    // Straight output is used unless arcs are kept and this path has one.
    bool Curved(const TPath& path) const { return FCurves && path.HasArcs(); }

    bool Curved(const TPolygon& polygon) const {
        return Curved(polygon.Exterior) ||
               std::any_of(polygon.Holes.begin(), polygon.Holes.end(),
                           [this](const TPath& hole) { return Curved(hole); });
    }

    // A LineString, or a CompoundCurve when the path has arcs to keep.
    void Path(const TPath& path) {
        if (!Curved(path)) {
            Header(TWkbType::wtLineString);
            PointList(path.Points);
            return;
        }
        // Runs are counted from changes of edge kind, e.g. edges straight, arc, arc, straight make
        // 3 runs: a LineString of 2 points, a CircularString of 5 and a LineString of 2.
        const std::size_t edges = path.Points.size() - 1;
        std::size_t runs = 1;
        for (std::size_t i = 1; i < edges; ++i)
            runs += IsArc(path, i) != IsArc(path, i - 1);
        Header(TWkbType::wtCompoundCurve);
        PutCount(FOut, runs);
        // Each run writes every point but its last, then Points[end] ends it; the next run starts
        // from that same point.
        for (std::size_t begin = 0; begin < edges;) {
            const bool arcs = IsArc(path, begin);
            std::size_t end = begin + 1;
            while (end < edges && IsArc(path, end) == arcs)
                ++end;
            if (arcs) {
                Header(TWkbType::wtCircularString);
                // Start and middle for each arc edge, plus the run's final end point.
                PutCount(FOut, 2 * (end - begin) + 1);
                for (std::size_t i = begin; i < end; ++i) {
                    Coordinates(path.Points[i]);
                    Coordinates(path.Middle(i));
                }
            } else {
                Header(TWkbType::wtLineString);
                PutCount(FOut, end - begin + 1);
                for (std::size_t i = begin; i < end; ++i)
                    Coordinates(path.Points[i]);
            }
            Coordinates(path.Points[end]);
            begin = end;
        }
    }

    // A Polygon, or a CurvePolygon (whose rings are whole geometries) when a
    // ring has arcs to keep.
    void Polygon(const TPolygon& polygon) {
        // Decided once per polygon: if any ring is curved, every ring, straight ones included, is
        // written as a whole geometry with its own header, while plain Polygon rings are bare
        // point lists.
        const bool curved = Curved(polygon);
        Header(curved ? TWkbType::wtCurvePolygon : TWkbType::wtPolygon);
        PutCount(FOut, 1 + polygon.Holes.size());
        const auto ring = [&](const TPath& path) {
            if (curved)
                Path(path);
            else
                PointList(path.Points);
        };
        ring(polygon.Exterior);
        for (const TPath& hole : polygon.Holes)
            ring(hole);
    }

    // Only the header and count; the caller must then write exactly `count` members.
    void Collection(TWkbType type, std::size_t count) {
        Header(type);
        PutCount(FOut, count);
    }

private:
    void Coordinates(const TPathPoint& p) {
        PutF64(FOut, p.X);
        PutF64(FOut, p.Y);
    }

    void PointList(const std::vector<TPathPoint>& points) {
        PutCount(FOut, points.size());
        for (const TPathPoint& p : points)
            Coordinates(p);
    }

    std::vector<std::uint8_t>& FOut;
    std::set<TWkbType>& FTypes;
    bool FCurves;
};

} // namespace

std::string_view WkbTypeName(TWkbType type) {
    switch (type) {
    case TWkbType::wtPoint:
        return "POINT";
    case TWkbType::wtLineString:
        return "LINESTRING";
    case TWkbType::wtPolygon:
        return "POLYGON";
    case TWkbType::wtMultiPoint:
        return "MULTIPOINT";
    case TWkbType::wtMultiLineString:
        return "MULTILINESTRING";
    case TWkbType::wtMultiPolygon:
        return "MULTIPOLYGON";
    case TWkbType::wtGeometryCollection:
        return "GEOMETRYCOLLECTION";
    case TWkbType::wtCircularString:
        return "CIRCULARSTRING";
    case TWkbType::wtCompoundCurve:
        return "COMPOUNDCURVE";
    case TWkbType::wtCurvePolygon:
        return "CURVEPOLYGON";
    case TWkbType::wtMultiCurve:
        return "MULTICURVE";
    case TWkbType::wtMultiSurface:
        return "MULTISURFACE";
    }
    // Reached only for a value outside the enumerators.
    return "GEOMETRY";
}

TWkb EncodeWkb(const TFeatureGeometry& geometry, bool curves) {
    // Checked before anything is encoded, so a refused geometry leaves no partial bytes.
    if (!curves && geometry.HasArcs())
        throw Exception("геометрия с дугами не спрямлена, а дуги не сохраняются");
    TWkb result;
    TEncoder encoder(result, curves);
    const auto& points = geometry.Points;
    const auto& lines = geometry.Lines;
    const auto& polygons = geometry.Polygons;
    // Counts the non-empty lists; 0 (an empty geometry) and 2 or 3 fall to the GeometryCollection
    // branch, which writes zero members for an empty one.
    const int kinds = !points.empty() + !lines.empty() + !polygons.empty();
    if (kinds == 1 && points.size() == 1) {
        encoder.Point(points.front());
    } else if (kinds == 1 && !points.empty()) {
        encoder.Collection(TWkbType::wtMultiPoint, points.size());
        for (const TPathPoint& p : points)
            encoder.Point(p);
    } else if (kinds == 1 && lines.size() == 1) {
        encoder.Path(lines.front());
    } else if (kinds == 1 && !lines.empty()) {
        // The outer type depends on whether any member is curved; each member still picks its own
        // type, so a MultiCurve may hold plain LineStrings.
        const bool curved = std::any_of(lines.begin(), lines.end(),
                                        [&](const TPath& l) { return encoder.Curved(l); });
        encoder.Collection(curved ? TWkbType::wtMultiCurve : TWkbType::wtMultiLineString,
                           lines.size());
        for (const TPath& line : lines)
            encoder.Path(line);
    } else if (kinds == 1 && polygons.size() == 1) {
        encoder.Polygon(polygons.front());
    } else if (kinds == 1) {
        const bool curved = std::any_of(polygons.begin(), polygons.end(),
                                        [&](const TPolygon& p) { return encoder.Curved(p); });
        encoder.Collection(curved ? TWkbType::wtMultiSurface : TWkbType::wtMultiPolygon,
                           polygons.size());
        for (const TPolygon& polygon : polygons)
            encoder.Polygon(polygon);
    } else {
        // Members go in the order points, lines, polygons.
        encoder.Collection(TWkbType::wtGeometryCollection,
                           points.size() + lines.size() + polygons.size());
        for (const TPathPoint& p : points)
            encoder.Point(p);
        for (const TPath& line : lines)
            encoder.Path(line);
        for (const TPolygon& polygon : polygons)
            encoder.Polygon(polygon);
    }
    return result;
}

std::vector<std::uint8_t> GeoPackageGeometry(const TBounds& envelope, std::int32_t srsId,
                                             const std::vector<std::uint8_t>& wkb) {
    std::vector<std::uint8_t> blob{'G', 'P', 0, kLittleEndian | kEnvelopeXY};
    // 40 bytes: the 8-byte header with srs_id and the 32-byte envelope.
    blob.reserve(40 + wkb.size());
    PutU32(blob, static_cast<std::uint32_t>(srsId));
    // Order X1, X2, Y1, Y2, as envelope code 1 lays it out.
    for (double v : {envelope.X1, envelope.X2, envelope.Y1, envelope.Y2})
        PutF64(blob, v);
    blob.insert(blob.end(), wkb.begin(), wkb.end());
    return blob;
}
