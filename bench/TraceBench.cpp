// The tracing engine's boolean operations and buffer zones beside GEOS doing
// the same work on the same input made of chords (arcs cut to a sagitta of
// 0.001 map units):
// - uniting N star polygons of 8 to 20 vertices, one in ten with arcs,
//   scattered in clusters so that they overlap (N = 1 000 and 10 000): the
//   engine's fold of one contour after another into a growing result
//   (`seconds`, up to 2 000 only), UniteAll: bottom-up through a quad tree,
//   each sector's contours and its children's unions united in one
//   arrangement and handed up (`tree_s`), and GEOSUnaryUnion of the
//   polygons (`geos_s`);
// - the buffer zones of N polylines of 100 to 1 000 vertices (N = 100 and
//   1 000) with Complex_BufferZone (`seconds`) and GEOSBuffer with 8 segments
//   a quarter circle (`geos_s`).
// Ratios `x_geos` and `tree_x_geos` are ours over GEOS's; `area` and
// `geos_area` show that both sides built the same thing.

#include "Addons/Trace/ComplexAlg.h"
#include "Addons/Trace/GeoAlgOpGraph.h"
#include "Addons/Trace/tests/GeosContours.h"

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSagitta = 0.001;
// The union epsilon the buffer zone uses.
constexpr double kEpsilon = 0.0001;

using TContours = std::vector<std::unique_ptr<TContour>>;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<TDPoint> Linear(const TContour& part) {
    return GeosContours::Points(part, GeosContours::BySagitta(kSagitta));
}

using GeosContours::Sequence;

// Star rings around cluster centres: about 20 a cluster, each reaching 1 to 3
// from its own centre, the centres within 2.5 of the cluster's.
TContours Stars(int n) {
    std::mt19937 rng{unsigned(n)};
    const int clusters = std::max(1, n / 20);
    const double side = std::sqrt(double(clusters)) * 12;
    std::uniform_real_distribution<double> place(0, side), unit(0, 1), bulge(-0.2, 0.2);
    std::normal_distribution<double> spread(0, 2.5);
    std::uniform_int_distribution<int> count(8, 20), tenth(0, 9), third(0, 2);
    std::vector<TDPoint> centres;
    for (int i = 0; i < clusters; ++i)
        centres.push_back(DPoint(place(rng), place(rng)));
    TContours stars;
    for (int i = 0; i < n; ++i) {
        const TDPoint& cc = centres[size_t(i % clusters)];
        const double cx = cc.x + spread(rng), cy = cc.y + spread(rng);
        const int k = count(rng);
        const bool arcs = tenth(rng) == 0;
        auto c = std::make_unique<TContour>();
        for (int j = 0; j < k; ++j) {
            const double a = 2 * kPi * (j + 0.7 * unit(rng)) / k, r = 1 + 2 * unit(rng);
            const TDPoint p(cx + r * std::cos(a), cy + r * std::sin(a));
            if (j == 0)
                c->AddMoveTo(p);
            else if (arcs && third(rng) == 0)
                c->AddArcTo(p, bulge(rng));
            else
                c->AddLineTo(p);
        }
        c->AddCloseByLine();
        stars.push_back(std::move(c));
    }
    return stars;
}

// The union of the contours, made bottom-up by the engine.
void TreeUnion(const TContours& contours, TContour& result) {
    std::vector<const TContour*> all;
    for (const auto& c : contours)
        all.push_back(c.get());
    UniteAll(all, kEpsilon, result);
}

GEOSGeometry* Polygon(GEOSContextHandle_t h, const TContour& c) {
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, Sequence(h, Linear(c))),
                                    nullptr, 0);
}

void BM_UnitePolygons(benchmark::State& state) {
    const GEOSContextHandle_t h = GEOS_init_r();
    // A star whose arc crosses a neighbouring side is no polygon for GEOS:
    // both sides get only the simple ones.
    TContours stars;
    std::vector<GEOSGeometry*> polygons;
    for (auto& c : Stars(int(state.range(0)))) {
        GEOSGeometry* g = Polygon(h, *c);
        if (GEOSisValid_r(h, g) != 1) {
            GEOSGeom_destroy_r(h, g);
            continue;
        }
        polygons.push_back(g);
        stars.push_back(std::move(c));
    }
    const bool withFold = state.range(1) != 0;
    double fold = 0, tree = 0, foldArea = 0, treeArea = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (withFold) {
            TGUnionGraphBig graph(gboOR, kEpsilon, true);
            for (const auto& c : stars)
                graph.AddContour(*c);
            fold = Seconds(start);
            foldArea = EvenOddArea(graph.Result());
        }

        start = std::chrono::steady_clock::now();
        TContour united;
        TreeUnion(stars, united);
        tree = Seconds(start);
        treeArea = EvenOddArea(united);
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polygons.data(),
                                                    unsigned(polygons.size()));
    const auto start = std::chrono::steady_clock::now();
    GEOSGeometry* united = GEOSUnaryUnion_r(h, all);
    const double geos = Seconds(start);
    double geosArea = -1;
    if (united) GEOSArea_r(h, united, &geosArea);
    if (united) GEOSGeom_destroy_r(h, united);
    GEOSGeom_destroy_r(h, all);
    GEOS_finish_r(h);
    state.counters["seconds"] = fold;
    state.counters["tree_s"] = tree;
    state.counters["geos_s"] = geos;
    state.counters["x_geos"] = geos > 0 ? fold / geos : 0;
    state.counters["tree_x_geos"] = geos > 0 ? tree / geos : 0;
    state.counters["area"] = foldArea;
    state.counters["tree_area"] = treeArea;
    state.counters["geos_area"] = geosArea;
    state.counters["polygons"] = double(stars.size());
}

// Random walks of 100 to 1 000 vertices, steps of 0.5 to 2, one edge in ten
// an arc of small convexity.
TContours Polylines(int n) {
    std::mt19937 rng{unsigned(n) + 7};
    std::uniform_int_distribution<int> count(100, 1000);
    TContours lines;
    for (int i = 0; i < n; ++i) {
        const int vertices = count(rng);
        lines.push_back(
            GeosContours::RandomWalk(rng, vertices, std::uniform_real_distribution<double>(0.5, 2),
                                     std::uniform_real_distribution<double>(-1.2, 1.2),
                                     std::uniform_real_distribution<double>(-0.2, 0.2), 10));
    }
    return lines;
}

void BM_BufferPolylines(benchmark::State& state) {
    const double width = 0.8;
    const TContours lines = Polylines(int(state.range(0)));
    double ours = 0, area = 0;
    for (auto _ : state) {
        area = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& c : lines) {
            TContour zone;
            Complex_BufferZone(*c, zone, width);
            area += EvenOddArea(zone);
        }
        ours = Seconds(start);
    }
    const GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> inputs;
    for (const auto& c : lines)
        inputs.push_back(GEOSGeom_createLineString_r(h, Sequence(h, Linear(*c))));
    double geosArea = 0;
    const auto start = std::chrono::steady_clock::now();
    for (GEOSGeometry* input : inputs) {
        GEOSGeometry* zone = GEOSBuffer_r(h, input, width, 8);
        double a = 0;
        GEOSArea_r(h, zone, &a);
        geosArea += a;
        GEOSGeom_destroy_r(h, zone);
    }
    const double geos = Seconds(start);
    for (GEOSGeometry* input : inputs)
        GEOSGeom_destroy_r(h, input);
    GEOS_finish_r(h);
    state.counters["seconds"] = ours;
    state.counters["geos_s"] = geos;
    state.counters["x_geos"] = geos > 0 ? ours / geos : 0;
    state.counters["area"] = area;
    state.counters["geos_area"] = geosArea;
}

// The second argument: whether the fold runs too. It grows about with the
// square of the count or faster (1 000: 6.4 s, 2 000: 21 s), so the full
// size runs UniteAll and GEOS only.
BENCHMARK(BM_UnitePolygons)
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_BufferPolylines)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
