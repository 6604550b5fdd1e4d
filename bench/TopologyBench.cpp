// The topology net and the contour simplification beside GEOS doing the same
// work on the same input made of chords (arcs cut at 0.05 map units):
// noding N random polygons of 20 to 200 vertices, a quarter of their edges
// arcs, spread so that each overlaps a few neighbours (N = 1 000, 10 000 and
// 81 000; GEOSNode on the collection of their rings), and simplifying 10 000
// self-intersecting polygons (GEOSMakeValid on each). Reported: seconds of
// ours and of GEOS (`geos_s`, `x_geos` ours over GEOS's), edges of the net,
// and how far each raised the resident memory (`growth_MB`, `geos_growth_MB`).

#include "Geometry/SpatialOperations.h"

#include "bench/FileBenchSupport.h"

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kChord = 0.05;

// A polygon round a random centre; a self-intersecting one has a few of its
// vertices swapped.
Contours::TContour RandomPolygon(std::mt19937& random, double side, bool simple) {
    std::uniform_real_distribution<double> centre(0, side), radius(20, 60), bulge(-0.4, 0.4),
        unit(0, 1);
    std::uniform_int_distribution<int> count(20, 200);
    const double cx = centre(random), cy = centre(random), r = radius(random);
    const int n = count(random);
    Contours::TContour contour;
    Contours::TContourPart& part = contour.AddPart();
    std::vector<TDPoint> points;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * (i + 0.5 * unit(random)) / n;
        const double d = r * (0.6 + 0.4 * unit(random));
        points.push_back(DPoint(cx + d * std::cos(a), cy + d * std::sin(a)));
    }
    for (int swaps = simple ? 0 : 3; swaps > 0; --swaps)
        std::swap(points[random() % points.size()], points[random() % points.size()]);
    for (const TDPoint& p : points)
        part.Add(p, unit(random) < 0.25 ? bulge(random) / n * 8 : 0);
    part.Closed = true;
    return contour;
}

GEOSGeometry* Ring(GEOSContextHandle_t h, const Contours::TContourPart& part, bool asPolygon) {
    const std::vector<TDPoint> points = part.Chords(kChord);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(points.size()), 2);
    for (unsigned i = 0; i < points.size(); ++i)
        GEOSCoordSeq_setXY_r(h, seq, i, points[i].x, points[i].y);
    return asPolygon ? GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0)
                     : GEOSGeom_createLineString_r(h, seq);
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TopoNetNode(benchmark::State& state) {
    const int n = int(state.range(0));
    std::mt19937 random(81000);
    // About 4 polygons' worth of area around each one.
    const double side = std::sqrt(double(n)) * 80;
    std::vector<Contours::TContour> polygons;
    for (int i = 0; i < n; ++i)
        polygons.push_back(RandomPolygon(random, side, true));
    double ours = 0, growth = 0;
    std::size_t edges = 0;
    for (auto _ : state) {
        const double held = FileBench::ResetPeakMemory();
        TProgress progress;
        const auto start = std::chrono::steady_clock::now();
        {
            TTopoNet net(progress, 1e-8, tfClosedParts);
            net.BeginUpdate();
            for (const Contours::TContour& polygon : polygons)
                net.AddContour(polygon);
            net.EndUpdate();
            edges = net.EdgeCount();
        }
        ours = Seconds(start);
        growth = FileBench::PeakGrowthMegabytes(held);
    }
    const GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> lines;
    for (const Contours::TContour& polygon : polygons)
        lines.push_back(Ring(h, polygon.Parts(0), false));
    GEOSGeometry* collection = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(),
                                                           unsigned(lines.size()));
    const double held = FileBench::ResetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    GEOSGeometry* noded = GEOSNode_r(h, collection);
    const double geos = Seconds(start);
    const double geosGrowth = FileBench::PeakGrowthMegabytes(held);
    GEOSGeom_destroy_r(h, noded);
    GEOSGeom_destroy_r(h, collection);
    GEOS_finish_r(h);
    state.counters["edges"] = double(edges);
    state.counters["seconds"] = ours;
    state.counters["geos_s"] = geos;
    state.counters["x_geos"] = geos > 0 ? ours / geos : 0;
    state.counters["growth_MB"] = growth;
    state.counters["geos_growth_MB"] = geosGrowth;
}

void BM_SimplifyPolygons(benchmark::State& state) {
    const int n = int(state.range(0));
    std::mt19937 random(10000);
    std::vector<Contours::TContour> polygons;
    for (int i = 0; i < n; ++i)
        polygons.push_back(RandomPolygon(random, 0, false));
    double ours = 0;
    for (auto _ : state) {
        TProgress progress;
        TSpatialOperations operations(progress, 1e-8);
        const auto start = std::chrono::steady_clock::now();
        for (const Contours::TContour& polygon : polygons) {
            Contours::TContour rings;
            operations.Simplify(polygon, rings);
            benchmark::DoNotOptimize(rings.PartCount());
        }
        ours = Seconds(start);
    }
    const GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> inputs;
    for (const Contours::TContour& polygon : polygons)
        inputs.push_back(Ring(h, polygon.Parts(0), true));
    const auto start = std::chrono::steady_clock::now();
    for (GEOSGeometry* input : inputs)
        GEOSGeom_destroy_r(h, GEOSMakeValid_r(h, input));
    const double geos = Seconds(start);
    for (GEOSGeometry* input : inputs)
        GEOSGeom_destroy_r(h, input);
    GEOS_finish_r(h);
    state.counters["seconds"] = ours;
    state.counters["geos_s"] = geos;
    state.counters["x_geos"] = geos > 0 ? ours / geos : 0;
}

BENCHMARK(BM_TopoNetNode)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(81000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_SimplifyPolygons)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
