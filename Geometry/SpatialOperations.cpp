#include "Geometry/SpatialOperations.h"

#include "Geometry/Geometry.h"
#include "Platform/Exceptions.h"
#include "TmLib/Complex.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// (a - b) taken into [0, 2 pi).
double Turn(double a, double b) {
    const double d = std::fmod(a - b, kTwoPi);
    return d < 0 ? d + kTwoPi : d;
}

// How far apart two directions are, folded into [0, pi].
double Apart(double a, double b) {
    const double d = Turn(a, b);
    return std::min(d, kTwoPi - d);
}

// The edge's leftmost point, and its vertex when it is one of its ends (the
// second on a tie); an arc passing its circle's leftmost point has that.
struct TLeftmost {
    TDPoint Point;
    TTopoVertex* Vertex = nullptr;
};

TLeftmost LeftmostOf(const TTopoEdge& edge) {
    TTopoVertex& end = edge.Vertex2().Point.x <= edge.Vertex1().Point.x ? edge.Vertex2() : edge.Vertex1();
    TArcFrame frame;
    if (!edge.Straight() && edge.Bounds().x1 < end.Point.x &&
        frame.Init(edge.Vertex1().Point, edge.Vertex2().Point, edge.Convexity()))
        return {DPoint(edge.Bounds().x1, frame.Center().y), nullptr};
    return {end.Point, &end};
}

bool EqualWithin(const TDPoint& a, const TDPoint& b, double t) {
    return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t;
}

// A closed part as a contour of the geometry core, for its point test.
std::unique_ptr<TContour> Ring(const Contours::TContourPart& part) {
    auto ring = std::make_unique<TContour>();
    ring->AddMoveTo(part.Point(0));
    for (std::size_t i = 1; i < part.Count(); ++i)
        part.Convexity(i) != 0 ? ring->AddArcTo(part.Point(i), part.Convexity(i))
                               : ring->AddLineTo(part.Point(i));
    part.Convexity(0) != 0 ? ring->AddCloseByArc(part.Convexity(0)) : ring->AddCloseByLine();
    return ring;
}

// A closed part passing a vertex twice is cut there into simple rings, each
// loop between two visits a ring of its own: a ring touching itself is not
// one that GIS readers accept, and the traced walk keeps the area on one
// side all along, so the loops keep the sense of the walk.
void SplitAtRepeatedPoints(const Contours::TContourPart& part, Contours::TContour& rings) {
    struct TStep {
        TDPoint Point;
        double Convexity; // of the edge arriving here
    };
    std::vector<TStep> path;
    const auto visit = [&](const TDPoint& point, double convexity) {
        const auto earlier = std::find_if(path.begin(), path.end(), [&](const TStep& s) {
            return s.Point.x == point.x && s.Point.y == point.y;
        });
        if (earlier == path.end()) {
            path.push_back({point, convexity});
            return;
        }
        Contours::TContourPart& ring = rings.AddPart();
        ring.Add(earlier->Point, convexity);
        for (auto step = earlier + 1; step != path.end(); ++step)
            ring.Add(step->Point, step->Convexity);
        ring.Closed = true;
        path.erase(earlier + 1, path.end());
    };
    for (std::size_t i = 0; i < part.Count(); ++i)
        visit(part.Point(i), i == 0 ? 0 : part.Convexity(i));
    visit(part.Point(0), part.Convexity(0));
}

Contours::TContourPart Reversed(const Contours::TContourPart& part) {
    const std::size_t n = part.Count();
    Contours::TContourPart reversed;
    for (std::size_t k = 0; k < n; ++k)
        reversed.Add(part.Point((n - k) % n), -part.Convexity((n - k + 1) % n));
    reversed.Closed = true;
    return reversed;
}

// A point of the ring that lies on no other ring: the middle of its first
// edge (rings share vertices at most, never an edge).
TDPoint Probe(const Contours::TContourPart& ring) {
    const TDEdge e = ring.Edge(0);
    TArcFrame frame;
    if (IsStraightEdge(e) || !frame.Init(e.P1, e.P2, e.C))
        return DPoint((e.P1.x + e.P2.x) / 2, (e.P1.y + e.P2.y) / 2);
    return frame.ToGlobal(DPoint(0, -frame.HalfChord() * frame.Convexity()));
}

// Outer rings clockwise, holes (inside an odd number of rings) the other way,
// whichever way round the walk found them.
void OrientByNesting(Contours::TContour& rings) {
    std::vector<std::unique_ptr<TContour>> cores;
    for (std::size_t p = 0; p < rings.PartCount(); ++p)
        cores.push_back(rings.Parts(p).Closed ? Ring(rings.Parts(p)) : nullptr);
    for (std::size_t p = 0; p < rings.PartCount(); ++p) {
        if (!cores[p]) continue;
        const TDPoint probe = Probe(rings.Parts(p));
        int depth = 0;
        for (std::size_t q = 0; q < rings.PartCount(); ++q)
            depth += q != p && cores[q] && cores[q]->ContainsPoint(probe) == prInteriorPoint;
        // The core's square is positive for a clockwise ring.
        const bool clockwise = cores[p]->GetSimpleSquare() > 0;
        if (clockwise != (depth % 2 == 0)) rings.Parts(p) = Reversed(rings.Parts(p));
    }
}

} // namespace

// ---- Classification ---------------------------------------------------------

void TNotIgnoreClassificator::Classify() {
    for (std::size_t i = 0; i < FNet.EdgeCount(); ++i) {
        TTopoEdge& edge = FNet.Edges(i);
        bool cancelled = true;
        for (const auto& [contour, bits] : edge.Bits.Entries())
            if ((bits & tbContour) && !(bits & tbParity)) cancelled = false;
        edge.Tag = cancelled ? kTagCancelled : kTagBoundary;
    }
}

void TDeleteAlternate::Check() const {
    int odd = 0;
    for (std::size_t i = 0; i < FNet.VertexCount(); ++i) {
        const TTopoVertex& v = FNet.Vertices(i);
        int boundary = 0;
        for (const TTopoEdge* e : v.Edges)
            boundary += e->Tag == kTagBoundary;
        odd += boundary % 2;
    }
    if (odd % 2 != 0)
        throw Exception("Некорректная топосеть: нарушение топологии(" + std::to_string(odd) + ")");
}

// ---- Tracing ------------------------------------------------------------------

void TAreaContourBuilderByData::Build(Contours::TContour& output) {
    output.Clear();
    std::vector<TTopoEdge*> edges;
    for (std::size_t i = 0; i < FNet.EdgeCount(); ++i)
        edges.push_back(&FNet.Edges(i));
    std::stable_sort(edges.begin(), edges.end(), [](const TTopoEdge* a, const TTopoEdge* b) {
        return LeftmostOf(*a).Point.x < LeftmostOf(*b).Point.x;
    });
    Contours::TContour traced;
    for (TTopoEdge* edge : edges)
        if (edge->Tag == FTarget) Trace(*edge, traced);
    for (std::size_t p = 0; p < traced.PartCount(); ++p)
        if (traced.Parts(p).Closed)
            SplitAtRepeatedPoints(traced.Parts(p), output);
        else
            output.AddPartCopy(traced.Parts(p));
    OrientByNesting(output);
}

void TAreaContourBuilderByData::Trace(TTopoEdge& edge, Contours::TContour& output) {
    int around = 0;
    const TDPoint middle = edge.Middle();
    for (std::size_t p = 0; p < output.PartCount(); ++p)
        if (output.Parts(p).Closed && Ring(output.Parts(p))->ContainsPoint(middle) == prInteriorPoint)
            ++around;
    const bool inside = around % 2 == 1;
    const double reference = inside ? 3 * std::numbers::pi / 2 : std::numbers::pi / 2;
    const TLeftmost left = LeftmostOf(edge);
    const double t = FNet.Tolerance();
    TTopoVertex* start = nullptr;
    TTopoEdge* first = nullptr;
    for (TTopoVertex* end : {&edge.Vertex2(), &edge.Vertex1()})
        if (!start && EqualWithin(left.Point, end->Point, t)) start = end;
    if (start) {
        double best = INFINITY;
        for (TTopoEdge* e : start->Edges)
            if (e->Tag == FTarget && Apart(EdgeDirectionAt(*e, *start), reference) < best) {
                best = Apart(EdgeDirectionAt(*e, *start), reference);
                first = e;
            }
    } else {
        const auto seen = [&](const TTopoVertex& v) {
            return Apart(DirectionAngle(v.Point.x - left.Point.x, v.Point.y - left.Point.y), reference);
        };
        start = seen(edge.Vertex1()) < seen(edge.Vertex2()) ? &edge.Vertex1() : &edge.Vertex2();
        first = &edge;
    }
    if (!first) return;

    Contours::TContourPart& part = output.AddPart();
    TTopoVertex* at = start;
    TTopoEdge* along = first;
    double carried = 0;
    for (;;) {
        along->Tag = kTagTraced;
        part.Add(at->Point, carried);
        const bool forward = &along->Vertex1() == at;
        TTopoVertex& to = OtherEndOf(*along, *at);
        carried = forward ? along->Convexity() : -along->Convexity();
        if (&to == start) {
            part.SetConvexity(0, carried);
            part.Closed = true;
            return;
        }
        TTopoEdge* next = Next(to, *along, inside);
        if (!next) {
            part.Add(to.Point, carried);
            return;
        }
        at = &to;
        along = next;
    }
}

// The edge to leave by: the nearest turn from the way back, clockwise round
// a hole and counter-clockwise round a ring.
TTopoEdge* TAreaContourBuilderByData::Next(const TTopoVertex& at, const TTopoEdge& arrived,
                                           bool inside) const {
    const double back = EdgeDirectionAt(arrived, at);
    TTopoEdge* best = nullptr;
    double smallest = INFINITY;
    for (TTopoEdge* e : at.Edges) {
        if (e->Tag != FTarget) continue;
        const double theta = EdgeDirectionAt(*e, at);
        const double turn = inside ? Turn(back, theta) : Turn(theta, back);
        if (turn < smallest) {
            smallest = turn;
            best = e;
        }
    }
    return best;
}

// ---- The pipeline --------------------------------------------------------------

TAreaOperations::TAreaOperations(TProgress& progress, double tolerance)
    : FProgress(progress), FTolerance(std::max(tolerance, TTopoNet::kMinTolerance)),
      FNet(progress, FTolerance, tfClosedParts) {}

void TAreaOperations::SimplifyArea(const Contours::TContour& closed, Contours::TContour& output) {
    if (FProgress.StopRequested()) return;
    FNet.Clear(FTolerance);
    FNet.AddContour(closed);
    FProgress.Start("Упрощение контура", 0);
    TNotIgnoreClassificator(FNet).Classify();
    if (FProgress.StopRequested()) {
        FProgress.Finish();
        return;
    }
    TDeleteAlternate(FNet).Check();
    FProgress.Step();
    TAreaContourBuilderByData(FNet, kTagBoundary).Build(output);
    FProgress.Finish();
}

TSpatialOperations::TSpatialOperations(TProgress& progress, double tolerance)
    : FArea(progress, tolerance) {}

void TSpatialOperations::Simplify(const Contours::TContour& input, Contours::TContour& output) {
    Contours::TContour closed, open;
    for (std::size_t p = 0; p < input.PartCount(); ++p)
        (input.Parts(p).Closed ? closed : open).AddPartCopy(input.Parts(p));
    FArea.SimplifyArea(closed, output);
    for (std::size_t p = 0; p < open.PartCount(); ++p)
        output.AddPartCopy(open.Parts(p));
}
