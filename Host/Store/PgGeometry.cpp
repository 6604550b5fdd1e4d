#include "Host/Store/PgGeometry.h"

#include <charconv>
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

} // namespace

std::optional<std::string> PostGisText(const TStoredShapes& shapes) {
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
    const std::vector<TPart> parts = builder.Parts();
    if (parts.empty()) return std::nullopt;
    if (parts.size() == 1) return PartText(parts[0]);
    std::string text = "GEOMETRYCOLLECTION (";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? ", " : "") + PartText(parts[i]);
    return text + ")";
}
