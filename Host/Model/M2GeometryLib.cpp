#include "Host/Model/M2GeometryLib.h"

#include "Host/Model/M2Shapes.h"
#include "TmLib/Geomet.h"

#include <geos_c.h>

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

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

// One GEOS context per call. GEOS answers a failure with a null result (or a
// zero status) and hands its own text to the context's error handler; the
// context keeps that text so the error we raise can carry it after ours.
class TGeos {
public:
    TGeos() : FHandle(GEOS_init_r()) {
        if (!FHandle) throw EHostError("библиотека геометрии не запускается");
        GEOSContext_setErrorMessageHandler_r(FHandle.get(), &TGeos::KeepMessage, this);
    }
    // The handler holds this object's address.
    TGeos(const TGeos&) = delete;
    TGeos& operator=(const TGeos&) = delete;

    GEOSContextHandle_t operator*() const { return FHandle.get(); }

    // EHostError with our message, followed by GEOS's own when it gave one.
    [[noreturn]] void Fail(const std::string& message) const {
        if (FMessage.empty()) throw EHostError(message);
        throw EHostError(message + " (GEOS: " + FMessage + ")");
    }
    void Check(bool succeeded, const char* message) const {
        if (!succeeded) Fail(message);
    }

private:
    static void KeepMessage(const char* text, void* self) noexcept {
        try {
            static_cast<const TGeos*>(self)->FMessage = text ? text : "";
        } catch (...) {
            // Out of memory for the text: the error is raised without it.
        }
    }

    struct TFinish {
        void operator()(GEOSContextHandle_t handle) const { GEOS_finish_r(handle); }
    };
    std::unique_ptr<std::remove_pointer_t<GEOSContextHandle_t>, TFinish> FHandle;
    // Written by the handler from inside GEOS calls made on a const context.
    mutable std::string FMessage;
};

struct TGeometryDeleter {
    GEOSContextHandle_t Handle;
    void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(Handle, g); }
};
using TGeometry = std::unique_ptr<GEOSGeometry, TGeometryDeleter>;

struct TSequenceDeleter {
    GEOSContextHandle_t Handle;
    void operator()(GEOSCoordSequence* s) const { GEOSCoordSeq_destroy_r(Handle, s); }
};
using TSequence = std::unique_ptr<GEOSCoordSequence, TSequenceDeleter>;

// Owns what a GEOS call made from the moment it returns.
TGeometry Own(const TGeos& geos, GEOSGeometry* g, const char* message) {
    geos.Check(g != nullptr, message);
    return TGeometry(g, TGeometryDeleter{*geos});
}

constexpr const char* kNotBuilt = "геометрия контура не строится";

TSequence Sequence(const TGeos& geos, const std::vector<TM2Point>& points, bool close) {
    const unsigned size = static_cast<unsigned>(points.size() + (close ? 1 : 0));
    TSequence sequence(GEOSCoordSeq_create_r(*geos, size, 2), TSequenceDeleter{*geos});
    geos.Check(sequence != nullptr, kNotBuilt);
    for (unsigned i = 0; i < size; ++i) {
        const TM2Point& p = points[i % points.size()];
        geos.Check(GEOSCoordSeq_setXY_r(*geos, sequence.get(), i, p.X, p.Y) != 0, kNotBuilt);
    }
    return sequence;
}

// GEOS takes the sequence over.
TGeometry Ring(const TGeos& geos, const std::vector<TM2Point>& points) {
    return Own(geos, GEOSGeom_createLinearRing_r(*geos, Sequence(geos, points, true).release()),
               kNotBuilt);
}

// Closed parts as area with the even-odd rule: a ring inside another is a
// hole. Rings of fewer than three points enclose nothing. A self-crossing
// ring is first made valid, so a bow-tie encloses both its loops.
TGeometry Area(const TGeos& geos, const std::vector<TFlatPart>& parts) {
    TGeometry area = Own(geos, GEOSGeom_createEmptyPolygon_r(*geos), kNotBuilt);
    for (const TFlatPart& part : parts) {
        if (!part.Closed || part.Points.size() < 3) continue;
        // The polygon takes the ring over.
        const TGeometry ring = Own(
            geos, GEOSGeom_createPolygon_r(*geos, Ring(geos, part.Points).release(), nullptr, 0),
            kNotBuilt);
        const TGeometry valid = Own(geos, GEOSMakeValid_r(*geos, ring.get()), kNotBuilt);
        area = Own(geos, GEOSSymDifference_r(*geos, area.get(), valid.get()), kNotBuilt);
    }
    return area;
}

TGeometry Lines(const TGeos& geos, const std::vector<TFlatPart>& parts) {
    std::vector<TGeometry> lines;
    for (const TFlatPart& part : parts)
        if (!part.Closed && part.Points.size() >= 2)
            lines.push_back(Own(
                geos,
                GEOSGeom_createLineString_r(*geos, Sequence(geos, part.Points, false).release()),
                kNotBuilt));
    // The collection takes the lines over; nothing may throw between the
    // releases and the call.
    std::vector<GEOSGeometry*> released(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        released[i] = lines[i].release();
    return Own(geos,
               GEOSGeom_createCollection_r(*geos, GEOS_MULTILINESTRING, released.data(),
                                           static_cast<unsigned>(released.size())),
               kNotBuilt);
}

constexpr const char* kNotRead = "результат геометрической операции не читается";

void AddRing(std::vector<TM2ContourCommand>& commands, const TGeos& geos,
             const GEOSGeometry* ring) {
    geos.Check(ring != nullptr, kNotRead);
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(*geos, ring);
    unsigned size = 0;
    geos.Check(sequence && GEOSCoordSeq_getSize_r(*geos, sequence, &size), kNotRead);
    // The last point of a GEOS ring repeats the first; the close stands for it.
    for (unsigned i = 0; i + 1 < size; ++i) {
        double x = 0, y = 0;
        geos.Check(GEOSCoordSeq_getXY_r(*geos, sequence, i, &x, &y), kNotRead);
        commands.push_back(i == 0 ? TM2ContourCommand::MoveTo({x, y})
                                  : TM2ContourCommand::LineTo({x, y}));
    }
    if (size > 1) commands.push_back(TM2ContourCommand::CloseByLine());
}

// The polygons of a result as rings; lines and points left by an operation
// enclose nothing and are dropped. An empty result gives no commands.
std::vector<TM2ContourCommand> ToCommands(const TGeos& geos, const GEOSGeometry* area) {
    std::vector<TM2ContourCommand> commands;
    const int count = GEOSGetNumGeometries_r(*geos, area);
    geos.Check(count >= 0, kNotRead);
    for (int g = 0; g < count; ++g) {
        const GEOSGeometry* polygon = GEOSGetGeometryN_r(*geos, area, g);
        geos.Check(polygon != nullptr, kNotRead);
        if (GEOSGeomTypeId_r(*geos, polygon) != GEOS_POLYGON || GEOSisEmpty_r(*geos, polygon))
            continue;
        AddRing(commands, geos, GEOSGetExteriorRing_r(*geos, polygon));
        const int holes = GEOSGetNumInteriorRings_r(*geos, polygon);
        geos.Check(holes >= 0, kNotRead);
        for (int h = 0; h < holes; ++h)
            AddRing(commands, geos, GEOSGetInteriorRingN_r(*geos, polygon, h));
    }
    return commands;
}

// The flattened parts of a contour. GEOS does not guard against NaN (a
// buffer of it crashes), so a coordinate that is not a finite number is
// refused here.
std::vector<TFlatPart> FlatParts(IM2Contour* contour) {
    std::vector<TFlatPart> parts = FlattenContour(ReadCommands(Out(contour)), kArcTolerance);
    for (const TFlatPart& part : parts)
        for (const TM2Point& p : part.Points)
            if (!std::isfinite(p.X) || !std::isfinite(p.Y))
                throw EHostError("координата контура не является конечным числом");
    return parts;
}

using TOverlay = GEOSGeometry* (*)(GEOSContextHandle_t, const GEOSGeometry*, const GEOSGeometry*);

struct TOverlayKind {
    TOverlay Run;
    const char* Failure;
};

TOverlayKind OverlayOf(TM2ContourOperation operation) {
    switch (operation) {
    case kcoOr:
        return {GEOSUnion_r, "объединение контуров не выполнено"};
    case kcoAnd:
        return {GEOSIntersection_r, "пересечение контуров не выполнено"};
    case kcoSub:
        return {GEOSDifference_r, "вычитание контуров не выполнено"};
    case kcoXor:
        return {GEOSSymDifference_r, "симметрическая разность контуров не выполнена"};
    }
    throw EHostError("неизвестная операция над контурами: " +
                     std::to_string(static_cast<int>(operation)));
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
        const TGeometry shape = Area(geos, FlatParts(contour));
        double value = 0;
        geos.Check(GEOSArea_r(*geos, shape.get(), &value) != 0, "площадь не вычисляется");
        Out(area) = value;
    });
}

HRESULT TGeometryLibImpl::i_ContourOperation(IM2Contour* target, IM2Contour* operand,
                                             TM2ContourOperation operation) {
    return Session().Call("IM2GeometryLib.ContourOperation", [&] {
        const TOverlayKind overlay = OverlayOf(operation);
        const TGeos geos;
        const TGeometry a = Area(geos, FlatParts(target));
        const TGeometry b = Area(geos, FlatParts(operand));
        const TGeometry result = Own(geos, overlay.Run(*geos, a.get(), b.get()), overlay.Failure);
        Replace(*target, ToCommands(geos, result.get()));
    });
}

// A negative radius erodes: areas shrink, and open parts, having no inside,
// give nothing.
HRESULT TGeometryLibImpl::i_BuildBufferZone(IM2Contour* contour, double radius) {
    return Session().Call("IM2GeometryLib.BuildBufferZone", [&] {
        if (!std::isfinite(radius))
            throw EHostError("радиус буферной зоны не является конечным числом");
        const TGeos geos;
        const std::vector<TFlatPart> parts = FlatParts(contour);
        constexpr const char* kFailure = "буферная зона не построена";
        const TGeometry area =
            Own(geos, GEOSBuffer_r(*geos, Area(geos, parts).get(), radius, kBufferQuadrantSegments),
                kFailure);
        const TGeometry lines = Own(
            geos, GEOSBuffer_r(*geos, Lines(geos, parts).get(), radius, kBufferQuadrantSegments),
            kFailure);
        const TGeometry zone = Own(geos, GEOSUnion_r(*geos, area.get(), lines.get()), kFailure);
        Replace(*contour, ToCommands(geos, zone.get()));
    });
}
