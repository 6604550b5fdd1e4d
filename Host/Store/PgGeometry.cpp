#include "Host/Store/PgGeometry.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <vector>

namespace {

struct TVertex {
    double X = 0, Y = 0;
};

// One piece of a part's path: a straight run of vertices, or a run of arcs
// given as the points of a circular string (start, middle, end, middle, ...).
struct TRun {
    bool Arc = false;
    std::vector<TVertex> Points;
};

struct TPart {
    std::vector<TRun> Runs;
    bool Closed = false;
};

std::string Number(double value) {
    char text[32];
    // The shortest text that reads back to the same double.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string Points(const std::vector<TVertex>& points) {
    std::string text = "(";
    for (std::size_t i = 0; i < points.size(); ++i)
        text += (i ? ", " : "") + Number(points[i].X) + " " + Number(points[i].Y);
    return text + ")";
}

TVertex ArcMiddle(const TVertex& a, const TVertex& b, double convexity) {
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    return {(a.X + b.X) / 2 + convexity * dy / 2, (a.Y + b.Y) / 2 - convexity * dx / 2};
}

// Parts as ShapesBounds walks them: a shape starts at the origin, and a
// command after a close goes on from the part's start, as a new part.
class TPartBuilder {
public:
    void NewShape() {
        Finish();
        FStart = FLast = {};
    }
    void MoveTo(const TVertex& v) {
        Finish();
        FPart = TPart{{TRun{false, {v}}}, false};
        FStart = FLast = v;
    }
    void LineTo(const TVertex& v) {
        Run(false).Points.push_back(v);
        FLast = v;
    }
    void ArcTo(const TVertex& v, double convexity) {
        TRun& run = Run(true);
        run.Points.push_back(ArcMiddle(FLast, v, convexity));
        run.Points.push_back(v);
        FLast = v;
    }
    void Close(bool byArc, double convexity) {
        if (byArc)
            ArcTo(FStart, convexity);
        else
            LineTo(FStart);
        FPart->Closed = true;
        FLast = FStart;
    }
    std::vector<TPart> Parts() {
        Finish();
        return std::move(FParts);
    }

private:
    // The run the next piece joins: a new one when the kind changes, which
    // starts where the last ended.
    TRun& Run(bool arc) {
        if (!FPart || FPart->Closed) MoveTo(FLast);
        TRun& last = FPart->Runs.back();
        if (last.Arc == arc || last.Points.size() == 1) {
            last.Arc = arc;
            return last;
        }
        return FPart->Runs.emplace_back(TRun{arc, {FLast}});
    }
    void Finish() {
        if (FPart) FParts.push_back(std::move(*FPart));
        FPart.reset();
    }

    std::optional<TPart> FPart;
    std::vector<TPart> FParts;
    TVertex FStart, FLast;
};

std::size_t PointCount(const TPart& part) {
    std::size_t count = 1;
    for (const TRun& run : part.Runs)
        count += run.Points.size() - 1;
    return count;
}

// The part's path: a plain point list when it is one straight run, else a
// compound curve of its runs.
std::string Curve(const TPart& part, bool bare) {
    if (part.Runs.size() == 1 && !part.Runs[0].Arc)
        return (bare ? "" : "LINESTRING ") + Points(part.Runs[0].Points);
    std::string text = "COMPOUNDCURVE (";
    for (std::size_t i = 0; i < part.Runs.size(); ++i)
        text += std::string(i ? ", " : "") + (part.Runs[i].Arc ? "CIRCULARSTRING " : "") +
                Points(part.Runs[i].Points);
    return text + ")";
}

std::string PartText(const TPart& part) {
    if (part.Runs.size() == 1 && part.Runs[0].Points.size() == 1)
        return "POINT " + Points(part.Runs[0].Points);
    // A ring needs four points; a smaller closed part is a line to PostGIS.
    if (part.Closed && PointCount(part) >= 4) {
        const bool straight = part.Runs.size() == 1 && !part.Runs[0].Arc;
        return straight ? "POLYGON (" + Curve(part, true) + ")"
                        : "CURVEPOLYGON (" + Curve(part, false) + ")";
    }
    return Curve(part, false);
}

std::vector<TPart> PartsOf(const TStoredShapes& shapes) {
    TPartBuilder builder;
    for (const TStoredShape& shape : shapes) {
        builder.NewShape();
        for (const TStoredCommand& c : shape.Commands) {
            switch (c.Type) {
            case TStoredCommandType::scMoveTo:
                builder.MoveTo({c.X, c.Y});
                break;
            case TStoredCommandType::scLineTo:
                builder.LineTo({c.X, c.Y});
                break;
            case TStoredCommandType::scArcTo:
                builder.ArcTo({c.X, c.Y}, c.Convexity);
                break;
            case TStoredCommandType::scCloseByLine:
                builder.Close(false, 0);
                break;
            case TStoredCommandType::scCloseByArc:
                builder.Close(true, c.Convexity);
                break;
            }
        }
    }
    return builder.Parts();
}

// ---- Well-known binary, in hex: what the server reads fastest -----------------

// Geometry type codes of ISO well-known binary.
enum TWkbType : std::uint32_t {
    wkbPoint = 1,
    wkbLineString = 2,
    wkbPolygon = 3,
    wkbCollection = 7,
    wkbCircularString = 8,
    wkbCompoundCurve = 9,
    wkbCurvePolygon = 10,
};

class THexWkb {
public:
    void Header(TWkbType type) {
        Byte(1); // little-endian
        Word(type);
    }
    void Word(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void Vertex(const TVertex& v) {
        Real(v.X);
        Real(v.Y);
    }
    void Points(const std::vector<TVertex>& points) {
        Word(static_cast<std::uint32_t>(points.size()));
        for (const TVertex& v : points)
            Vertex(v);
    }
    std::string Text() && { return std::move(FText); }

private:
    void Byte(std::uint8_t b) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        FText += kHex[b >> 4];
        FText += kHex[b & 15];
    }
    void Real(double value) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    std::string FText;
};

void CurveWkb(THexWkb& out, const TPart& part) {
    if (part.Runs.size() == 1 && !part.Runs[0].Arc) {
        out.Header(wkbLineString);
        out.Points(part.Runs[0].Points);
        return;
    }
    out.Header(wkbCompoundCurve);
    out.Word(static_cast<std::uint32_t>(part.Runs.size()));
    for (const TRun& run : part.Runs) {
        out.Header(run.Arc ? wkbCircularString : wkbLineString);
        out.Points(run.Points);
    }
}

// As PartText, in binary.
void PartWkb(THexWkb& out, const TPart& part) {
    if (part.Runs.size() == 1 && part.Runs[0].Points.size() == 1) {
        out.Header(wkbPoint);
        out.Vertex(part.Runs[0].Points[0]);
        return;
    }
    if (part.Closed && PointCount(part) >= 4) {
        const bool straight = part.Runs.size() == 1 && !part.Runs[0].Arc;
        out.Header(straight ? wkbPolygon : wkbCurvePolygon);
        out.Word(1);
        if (straight)
            out.Points(part.Runs[0].Points);
        else
            CurveWkb(out, part);
        return;
    }
    CurveWkb(out, part);
}

} // namespace

std::optional<std::string> PostGisText(const TStoredShapes& shapes) {
    const std::vector<TPart> parts = PartsOf(shapes);
    if (parts.empty()) return std::nullopt;
    if (parts.size() == 1) return PartText(parts[0]);
    std::string text = "GEOMETRYCOLLECTION (";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? ", " : "") + PartText(parts[i]);
    return text + ")";
}

std::optional<std::string> PostGisHexWkb(const TStoredShapes& shapes) {
    const std::vector<TPart> parts = PartsOf(shapes);
    if (parts.empty()) return std::nullopt;
    THexWkb out;
    if (parts.size() > 1) {
        out.Header(wkbCollection);
        out.Word(static_cast<std::uint32_t>(parts.size()));
    }
    for (const TPart& part : parts)
        PartWkb(out, part);
    return std::move(out).Text();
}
