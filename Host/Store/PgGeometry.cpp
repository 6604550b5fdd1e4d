#include "Host/Store/PgGeometry.h"

#include <algorithm>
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
    int Shape = 0; // which shape of the object it belongs to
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
        ++FShape;
    }
    void MoveTo(const TVertex& v) {
        Finish();
        FPart = TPart{{TRun{false, {v}}}, false, FShape};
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
    int FShape = 0;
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

// A ring needs four points; a smaller closed part is a line to PostGIS.
bool IsRing(const TPart& part) {
    return part.Closed && PointCount(part) >= 4;
}

bool Straight(const TPart& part) {
    return part.Runs.size() == 1 && !part.Runs[0].Arc;
}

// Even-odd over the ring's points, an arc by the points it is given by:
// enough to tell which of a shape's rings, which never cross, lie inside
// which.
bool Inside(const TVertex& p, const TPart& ring) {
    bool inside = false;
    for (const TRun& run : ring.Runs)
        for (std::size_t i = 1; i < run.Points.size(); ++i) {
            const TVertex& a = run.Points[i - 1];
            const TVertex& b = run.Points[i];
            if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < a.X + (p.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y))
                inside = !inside;
        }
    return inside;
}

// What becomes one geometry: a part that is no ring, or a polygon, its outer
// ring first and then its holes. Within a shape a ring inside an odd number
// of the shape's other rings is a hole of the innermost of them.
using TPiece = std::vector<const TPart*>;

std::vector<TPiece> Pieces(const std::vector<TPart>& parts) {
    std::vector<int> depth(parts.size(), 0), parent(parts.size(), -1);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!IsRing(parts[i])) continue;
        const TVertex& p = parts[i].Runs[0].Points[0];
        for (std::size_t j = 0; j < parts.size(); ++j)
            if (j != i && parts[j].Shape == parts[i].Shape && IsRing(parts[j]) &&
                Inside(p, parts[j]))
                ++depth[i];
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!IsRing(parts[i]) || depth[i] % 2 == 0) continue;
        const TVertex& p = parts[i].Runs[0].Points[0];
        for (std::size_t j = 0; j < parts.size(); ++j)
            if (parts[j].Shape == parts[i].Shape && IsRing(parts[j]) && depth[j] == depth[i] - 1 &&
                Inside(p, parts[j]))
                parent[i] = static_cast<int>(j);
    }
    std::vector<TPiece> pieces;
    std::vector<int> pieceOf(parts.size(), -1);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parent[i] >= 0) continue;
        pieceOf[i] = static_cast<int>(pieces.size());
        pieces.push_back({&parts[i]});
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parent[i] >= 0)
            pieces[static_cast<std::size_t>(pieceOf[static_cast<std::size_t>(parent[i])])]
                .push_back(&parts[i]);
    return pieces;
}

std::string PieceText(const TPiece& piece) {
    const TPart& first = *piece.front();
    if (first.Runs.size() == 1 && first.Runs[0].Points.size() == 1)
        return "POINT " + Points(first.Runs[0].Points);
    if (!IsRing(first)) return Curve(first, false);
    const bool straight =
        std::all_of(piece.begin(), piece.end(), [](auto* r) { return Straight(*r); });
    std::string rings;
    for (const TPart* ring : piece)
        rings += (rings.empty() ? "" : ", ") + Curve(*ring, true);
    return (straight ? "POLYGON (" : "CURVEPOLYGON (") + rings + ")";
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

// As PieceText, in binary.
void PieceWkb(THexWkb& out, const TPiece& piece) {
    const TPart& first = *piece.front();
    if (first.Runs.size() == 1 && first.Runs[0].Points.size() == 1) {
        out.Header(wkbPoint);
        out.Vertex(first.Runs[0].Points[0]);
        return;
    }
    if (!IsRing(first)) return CurveWkb(out, first);
    const bool straight =
        std::all_of(piece.begin(), piece.end(), [](auto* r) { return Straight(*r); });
    out.Header(straight ? wkbPolygon : wkbCurvePolygon);
    out.Word(static_cast<std::uint32_t>(piece.size()));
    for (const TPart* ring : piece)
        if (straight)
            out.Points(ring->Runs[0].Points);
        else
            CurveWkb(out, *ring);
}

} // namespace

std::optional<std::string> PostGisText(const TStoredShapes& shapes) {
    const std::vector<TPart> parts = PartsOf(shapes);
    const std::vector<TPiece> pieces = Pieces(parts);
    if (pieces.empty()) return std::nullopt;
    if (pieces.size() == 1) return PieceText(pieces[0]);
    std::string text = "GEOMETRYCOLLECTION (";
    for (std::size_t i = 0; i < pieces.size(); ++i)
        text += (i ? ", " : "") + PieceText(pieces[i]);
    return text + ")";
}

std::optional<std::string> PostGisHexWkb(const TStoredShapes& shapes) {
    const std::vector<TPart> parts = PartsOf(shapes);
    const std::vector<TPiece> pieces = Pieces(parts);
    if (pieces.empty()) return std::nullopt;
    THexWkb out;
    if (pieces.size() > 1) {
        out.Header(wkbCollection);
        out.Word(static_cast<std::uint32_t>(pieces.size()));
    }
    for (const TPiece& piece : pieces)
        PieceWkb(out, piece);
    return std::move(out).Text();
}
