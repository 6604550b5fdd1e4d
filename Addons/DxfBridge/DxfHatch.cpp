#include "Addons/DxfBridge/DxfHatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>

namespace {

// Edge types (group 72 of an edge path).
enum TEdgeType : int32_t { etLine = 1, etArc = 2, etEllipse = 3, etSpline = 4 };

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// The groups of one HATCH in order, from a place on.
class TCursor {
public:
    TCursor(const TDxfGroupList& groups, int at) : FGroups(groups), FAt(at) {}
    // The code `ahead` groups on, -1 past the end.
    int32_t Code(int ahead = 0) const {
        const int i = FAt + ahead;
        return i < FGroups.Count() ? FGroups.Item(i).Code : -1;
    }
    const TDxfGroup& Take() { return FGroups.Item(FAt++); }
    void Skip() { ++FAt; }

private:
    const TDxfGroupList& FGroups;
    int FAt;
};

// The values of one edge by code, in their order.
class TEdgeValues {
public:
    void Clear() {
        for (auto& [code, values] : FByCode)
            values.clear();
    }
    void Add(const TDxfGroup& g) {
        if (g.Code == 73 || g.Code == 94)
            FByCode[g.Code].push_back(IntegerOf(g));
        else if (g.Code != 74 && g.Code != 95 && g.Code != 96 && g.Code != 97)
            FByCode[g.Code].push_back(FloatOf(g)); // the counts are not needed
    }
    const std::vector<double>& All(int32_t code) { return FByCode[code]; }
    double First(int32_t code, double def) {
        const std::vector<double>& values = All(code);
        return values.empty() ? def : values.front();
    }
    TDPoint Point(int32_t base) { return TDPoint(First(base + 10, 0), First(base + 20, 0)); }
    std::vector<TDPoint> Points(int32_t base) {
        const std::vector<double>&xs = All(base + 10), &ys = All(base + 20);
        std::vector<TDPoint> points;
        for (size_t k = 0; k < std::min(xs.size(), ys.size()); ++k)
            points.emplace_back(xs[k], ys[k]);
        return points;
    }
    std::optional<TDPoint> Direction(int32_t base) {
        if (All(base + 10).empty()) return std::nullopt;
        return Point(base);
    }

private:
    std::unordered_map<int32_t, std::vector<double>> FByCode;
};

// Whether the cursor's group belongs to the edge of `type` being read. A
// spline's 97 (its number of fit points) is told from the path's 97 (its
// number of source objects, followed by their 330 handles, or by the next
// path or the end of the paths) by what follows it.
bool InEdge(const TCursor& c, int32_t type, bool fitCountRead) {
    switch (c.Code()) {
    case 10:
    case 20:
    case 11:
    case 21:
    case 40:
    case 50:
    case 51:
    case 73:
        return true;
    case 12:
    case 22:
    case 13:
    case 23:
    case 42:
    case 74:
    case 94:
    case 95:
    case 96:
        return type == etSpline;
    case 97: {
        const int32_t next = c.Code(1);
        return type == etSpline && !fitCountRead &&
               (next == 11 || next == 12 || next == 13 || next == 72 || next == 97);
    }
    default:
        return false;
    }
}

// An arc from its stored angles in degrees: counter-clockwise from start to
// end, or, for a clockwise edge, clockwise from -start to -end. Ends a whole
// turn or more apart make a whole circle; equal ends no arc.
bool SetArc(double start, double end, bool counterClockwise, TDxfHatchEdge& edge) {
    const double raw = end - start;
    double sweep = std::fmod(raw, 360.0);
    if (sweep < 0) sweep += 360;
    if (sweep == 0 && raw != 0) sweep = 360;
    if (!(sweep > 0) || !std::isfinite(start)) return false;
    edge.Start = Radians(counterClockwise ? start : -start);
    edge.Sweep = Radians(counterClockwise ? sweep : -sweep);
    return true;
}

bool MakeEdge(int32_t type, TEdgeValues& v, TDxfHatchEdge& edge) {
    switch (type) {
    case etLine:
        edge.Kind = TDxfHatchEdgeKind::hkLine;
        edge.From = v.Point(0);
        edge.To = v.Point(1);
        return true;
    case etArc:
        edge.Kind = TDxfHatchEdgeKind::hkArc;
        edge.Center = v.Point(0);
        edge.Radius = v.First(40, 0);
        edge.Major = TDPoint(edge.Radius, 0);
        return edge.Radius > 0 && std::isfinite(edge.Radius) &&
               SetArc(v.First(50, 0), v.First(51, 360), v.First(73, 1) != 0, edge);
    case etEllipse:
        edge.Kind = TDxfHatchEdgeKind::hkEllipse;
        edge.Center = v.Point(0);
        edge.Major = v.Point(1);
        edge.Ratio = v.First(40, 1);
        return (edge.Major.x != 0 || edge.Major.y != 0) && std::isfinite(edge.Ratio) &&
               SetArc(v.First(50, 0), v.First(51, 360), v.First(73, 1) != 0, edge);
    case etSpline:
        edge.Kind = TDxfHatchEdgeKind::hkSpline;
        edge.Spline = {int(v.First(94, 3)), v.All(40),      v.All(42),     v.Points(0),
                       v.Points(1),         v.Direction(2), v.Direction(3)};
        return true;
    default:
        return false;
    }
}

// Groups 72 (bulges present) and 73 (closed), which a hatch's area does not
// need, and 93, the number of vertices; then the vertices, a bulge (42)
// belonging to the vertex before it.
void ReadPolylinePath(TCursor& c, TDxfHatchPath& path) {
    int32_t declared = 0;
    for (int32_t code = c.Code(); code == 72 || code == 73 || code == 93; code = c.Code()) {
        const TDxfGroup& g = c.Take();
        if (code == 93) declared = IntegerOf(g);
    }
    size_t ys = 0;
    for (;;) {
        const int32_t code = c.Code();
        if (code == 10 && int64_t(path.Vertices.size()) < declared)
            path.Vertices.push_back({TDPoint(FloatOf(c.Take()), 0), 0});
        else if (code == 20 && ys < path.Vertices.size())
            path.Vertices[ys++].Point.y = FloatOf(c.Take());
        else if (code == 42 && !path.Vertices.empty())
            path.Vertices.back().Bulge = FloatOf(c.Take());
        else
            return;
    }
}

// Group 93, the number of edges; then each edge from its type (72) on.
void ReadEdgePath(TCursor& c, TDxfHatchPath& path, TEdgeValues& values) {
    const int32_t declared = c.Code() == 93 ? IntegerOf(c.Take()) : 0;
    for (int32_t read = 0; c.Code() == 72 && read < declared; ++read) {
        const int32_t type = IntegerOf(c.Take());
        values.Clear();
        bool fitCountRead = false;
        while (InEdge(c, type, fitCountRead)) {
            const TDxfGroup& g = c.Take();
            fitCountRead = fitCountRead || g.Code == 97;
            values.Add(g);
        }
        TDxfHatchEdge edge;
        if (MakeEdge(type, values, edge)) path.Edges.push_back(std::move(edge));
    }
}

} // namespace

void ReadHatchPaths(const TDxfGroupList& groups, std::vector<TDxfHatchPath>& paths) {
    paths.clear();
    const int at = groups.IndexOf(91);
    if (at < 0) return;
    const int32_t declared = IntegerOf(groups.Item(at));
    TCursor c(groups, at + 1);
    TEdgeValues values;
    while (int64_t(paths.size()) < declared) {
        // Past the source objects (97 and 330 handles) of the path before; 75
        // (the hatch style) follows the last path.
        while (c.Code() != 92 && c.Code() != 75 && c.Code() != -1)
            c.Skip();
        if (c.Code() != 92) return;
        TDxfHatchPath& path = paths.emplace_back();
        path.Flags = IntegerOf(c.Take());
        if (path.Flags & kDxfHatchPolylinePath)
            ReadPolylinePath(c, path);
        else
            ReadEdgePath(c, path, values);
    }
}
