#include "Host/Model/M2GeometryLib.h"

#include "Host/Model/M2Shapes.h"

#include <geos_c.h>

#include "TmLib/Geomet.h"

#include <cmath>
#include <memory>

namespace {

// However small the tolerance against the radius, one arc never becomes more
// segments than this.
constexpr int kMaxArcSegments = 4096;
// Segments per quarter circle of a buffer's round ends and corners.
constexpr int kBufferQuadrantSegments = 16;

// ---- Arcs to segments ---------------------------------------------------------

void AddArcPoints(std::vector<TM2Point>& points, TM2Point from, TM2Point to, double c,
                  double tolerance) {
    TArcGeometry arc;
    if (GetArcGeometry(TDPoint(from.X, from.Y), TDPoint(to.X, to.Y), c, arc)) {
        // A segment of angle a strays radius * (1 - cos(a / 2)) = 2 radius
        // sin^2(a / 4) from the arc; the sine form keeps a step for arcs far
        // flatter than the tolerance, where 1 - ratio would round to 1.
        const double ratio = std::min(tolerance / arc.Radius, 1.0);
        const double step = 4 * std::asin(std::sqrt(ratio / 2));
        const int segments =
            step > 0 ? std::min(kMaxArcSegments,
                                static_cast<int>(std::ceil(std::fabs(arc.Sweep) / step)))
                     : kMaxArcSegments;
        for (int i = 1; i < segments; ++i) {
            const double angle = arc.StartAngle + arc.Sweep * i / segments;
            points.push_back(
                {arc.Center.x + arc.Radius * std::cos(angle), arc.Center.y + arc.Radius * std::sin(angle)});
        }
    }
    points.push_back(to);
}

// ---- GEOS ---------------------------------------------------------------------

class TGeos {
public:
    TGeos() : FHandle(GEOS_init_r()) {}
    ~TGeos() { GEOS_finish_r(FHandle); }
    TGeos(const TGeos&) = delete;
    TGeos& operator=(const TGeos&) = delete;
    GEOSContextHandle_t operator*() const { return FHandle; }

private:
    GEOSContextHandle_t FHandle;
};

struct TGeometryDeleter {
    GEOSContextHandle_t Handle;
    void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(Handle, g); }
};
using TGeometry = std::unique_ptr<GEOSGeometry, TGeometryDeleter>;

TGeometry Own(const TGeos& geos, GEOSGeometry* g) {
    if (!g) throw EHostError("геометрическая операция не выполнена");
    return TGeometry(g, TGeometryDeleter{*geos});
}

GEOSCoordSequence* Sequence(const TGeos& geos, const std::vector<TM2Point>& points, bool close) {
    const unsigned size = static_cast<unsigned>(points.size() + (close ? 1 : 0));
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(*geos, size, 2);
    for (unsigned i = 0; i < size; ++i) {
        const TM2Point& p = points[i % points.size()];
        GEOSCoordSeq_setXY_r(*geos, sequence, i, p.X, p.Y);
    }
    return sequence;
}

// Closed parts as area with the even-odd rule: a ring inside another is a
// hole. Rings of fewer than three points enclose nothing.
TGeometry Area(const TGeos& geos, const std::vector<TFlatPart>& parts) {
    TGeometry area = Own(geos, GEOSGeom_createEmptyPolygon_r(*geos));
    for (const TFlatPart& part : parts) {
        if (!part.Closed || part.Points.size() < 3) continue;
        GEOSGeometry* shell = GEOSGeom_createLinearRing_r(*geos, Sequence(geos, part.Points, true));
        TGeometry ring = Own(geos, GEOSGeom_createPolygon_r(*geos, shell, nullptr, 0));
        TGeometry valid = Own(geos, GEOSMakeValid_r(*geos, ring.get()));
        area = Own(geos, GEOSSymDifference_r(*geos, area.get(), valid.get()));
    }
    return area;
}

TGeometry Lines(const TGeos& geos, const std::vector<TFlatPart>& parts) {
    std::vector<GEOSGeometry*> lines;
    for (const TFlatPart& part : parts)
        if (!part.Closed && part.Points.size() >= 2)
            lines.push_back(GEOSGeom_createLineString_r(*geos, Sequence(geos, part.Points, false)));
    return Own(geos, GEOSGeom_createCollection_r(*geos, GEOS_MULTILINESTRING, lines.data(),
                                                 static_cast<unsigned>(lines.size())));
}

void AddRing(std::vector<TM2ContourCommand>& commands, const TGeos& geos,
             const GEOSGeometry* ring) {
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(*geos, ring);
    unsigned size = 0;
    GEOSCoordSeq_getSize_r(*geos, sequence, &size);
    // The last point of a GEOS ring repeats the first; the close stands for it.
    for (unsigned i = 0; i + 1 < size; ++i) {
        double x = 0, y = 0;
        GEOSCoordSeq_getXY_r(*geos, sequence, i, &x, &y);
        commands.push_back(i == 0 ? TM2ContourCommand::MoveTo({x, y})
                                  : TM2ContourCommand::LineTo({x, y}));
    }
    if (size > 1) commands.push_back(TM2ContourCommand::CloseByLine());
}

std::vector<TM2ContourCommand> ToCommands(const TGeos& geos, const GEOSGeometry* area) {
    std::vector<TM2ContourCommand> commands;
    const int count = GEOSGetNumGeometries_r(*geos, area);
    for (int g = 0; g < count; ++g) {
        const GEOSGeometry* polygon = GEOSGetGeometryN_r(*geos, area, g);
        if (GEOSGeomTypeId_r(*geos, polygon) != GEOS_POLYGON || GEOSisEmpty_r(*geos, polygon))
            continue;
        AddRing(commands, geos, GEOSGetExteriorRing_r(*geos, polygon));
        for (int h = 0; h < GEOSGetNumInteriorRings_r(*geos, polygon); ++h)
            AddRing(commands, geos, GEOSGetInteriorRingN_r(*geos, polygon, h));
    }
    return commands;
}

// Puts the result into the caller's contour through its own interface.
void Replace(IM2Contour& contour, const std::vector<TM2ContourCommand>& commands) {
    if (FAILED(contour.i_Clear())) throw EHostError("контур не очищается");
    for (const TM2ContourCommand& command : commands)
        if (FAILED(contour.i_AddCommand(command))) throw EHostError("контур не принимает команду");
}

} // namespace

std::vector<TFlatPart> FlattenContour(const std::vector<TM2ContourCommand>& commands,
                                      double tolerance) {
    std::vector<TFlatPart> parts;
    TM2Point last{0, 0};
    for (const TM2ContourCommand& c : commands) {
        if (c.CommandType == kcmMoveTo || parts.empty() || parts.back().Closed) {
            // After a close, drawing goes on from the closed part's start.
            const TM2Point start = c.CommandType == kcmMoveTo ? c.Point()
                                   : parts.empty()            ? last
                                                              : parts.back().Points.front();
            parts.push_back({{start}, false});
            last = start;
            if (c.CommandType == kcmMoveTo) continue;
        }
        TFlatPart& part = parts.back();
        switch (c.CommandType) {
        case kcmLineTo:
            part.Points.push_back(c.Point());
            break;
        case kcmArcTo:
            AddArcPoints(part.Points, last, c.Point(), c.Convexity(), tolerance);
            break;
        case kcmCloseByArc:
            AddArcPoints(part.Points, last, part.Points.front(), c.Convexity(), tolerance);
            part.Points.pop_back();
            part.Closed = true;
            break;
        case kcmCloseByLine:
            part.Closed = true;
            break;
        default:
            break;
        }
        last = part.Closed ? part.Points.front() : part.Points.back();
    }
    return parts;
}

HRESULT TGeometryLibImpl::i_CalcContourSquare(IM2Contour* contour, double* area) {
    return Session().Call("IM2GeometryLib.CalcContourSquare", [&] {
        const TGeos geos;
        const TGeometry shape =
            Area(geos, FlattenContour(ReadCommands(Out(contour)), kArcTolerance));
        double value = 0;
        if (!GEOSArea_r(*geos, shape.get(), &value)) throw EHostError("площадь не вычисляется");
        Out(area) = value;
    });
}

HRESULT TGeometryLibImpl::i_ContourOperation(IM2Contour* target, IM2Contour* operand,
                                             TM2ContourOperation operation) {
    return Session().Call("IM2GeometryLib.ContourOperation", [&] {
        const TGeos geos;
        const TGeometry a = Area(geos, FlattenContour(ReadCommands(Out(target)), kArcTolerance));
        const TGeometry b = Area(geos, FlattenContour(ReadCommands(Out(operand)), kArcTolerance));
        GEOSGeometry* result = nullptr;
        switch (operation) {
        case kcoOr:
            result = GEOSUnion_r(*geos, a.get(), b.get());
            break;
        case kcoAnd:
            result = GEOSIntersection_r(*geos, a.get(), b.get());
            break;
        case kcoSub:
            result = GEOSDifference_r(*geos, a.get(), b.get());
            break;
        case kcoXor:
            result = GEOSSymDifference_r(*geos, a.get(), b.get());
            break;
        default:
            throw EHostError("неизвестная операция над контурами");
        }
        Replace(*target, ToCommands(geos, Own(geos, result).get()));
    });
}

HRESULT TGeometryLibImpl::i_BuildBufferZone(IM2Contour* contour, double radius) {
    return Session().Call("IM2GeometryLib.BuildBufferZone", [&] {
        const TGeos geos;
        const std::vector<TFlatPart> parts =
            FlattenContour(ReadCommands(Out(contour)), kArcTolerance);
        const TGeometry area = Own(
            geos, GEOSBuffer_r(*geos, Area(geos, parts).get(), radius, kBufferQuadrantSegments));
        const TGeometry lines = Own(geos, GEOSBuffer_r(*geos, Lines(geos, parts).get(),
                                                       std::fabs(radius), kBufferQuadrantSegments));
        Replace(*contour,
                ToCommands(geos, Own(geos, GEOSUnion_r(*geos, area.get(), lines.get())).get()));
    });
}
