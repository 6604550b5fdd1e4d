// Costs of the geometry core on large inputs: the point-in-contour test, which
// must be linear in the number of edges and allocate nothing once warm;
// clipping; edge intersection; splitting a ring that passes its points twice.
#include "TmLib/Complex.h"
#include "TmLib/GeomCmd.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

// Every allocation of the process is counted, so a benchmark can show that
// its loop allocates nothing.
namespace {
long long gAllocations = 0;
}

// GCC cannot see that these pair up with the operator new above.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using std::numbers::pi;

// A closed, wavy ring of n edges around the origin: straight, or half arcs.
void MakeRing(TContour& c, int n, bool halfArcs) {
    c.Clear();
    c.BeginUpdate();
    for (int i = 0; i < n; ++i) {
        const double a = 2 * pi * i / n;
        const double r = 1000 * (1 + 0.05 * std::sin(7 * a));
        const TDPoint p(r * std::cos(a), r * std::sin(a));
        if (i == 0)
            c.AddMoveTo(p);
        else if (halfArcs)
            c.AddArcTo(p, -1);
        else
            c.AddLineTo(p);
    }
    if (halfArcs)
        c.AddCloseByArc(-1);
    else
        c.AddCloseByLine();
    c.EndUpdate();
}

void ContainsPointBench(benchmark::State& state, bool halfArcs) {
    TContour c;
    MakeRing(c, int(state.range(0)), halfArcs);
    const TDPoint probes[] = {TDPoint(10, 20), TDPoint(900, 3), TDPoint(2000, 0)};
    for (const TDPoint& p : probes)
        benchmark::DoNotOptimize(c.ContainsPoint(p)); // warm-up
    const long long before = gAllocations;
    size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.ContainsPoint(probes[k++ % 3]));
    const long long allocations = gAllocations - before;
    state.counters["allocs_per_call"] = double(allocations) / double(state.iterations());
    if (allocations != 0) state.SkipWithError("ContainsPoint allocated after warm-up");
    state.SetComplexityN(state.range(0));
}

void ContainsPointStraight(benchmark::State& state) {
    ContainsPointBench(state, false);
}
void ContainsPointHalfArcs(benchmark::State& state) {
    ContainsPointBench(state, true);
}

BENCHMARK(ContainsPointStraight)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN);
BENCHMARK(ContainsPointHalfArcs)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN);

// The 10 000-edge ring clipped by a rectangle that cuts it in half.
void MakeClippingHalf(benchmark::State& state) {
    TContour c;
    MakeRing(c, 10000, state.range(0) != 0);
    TDRect bounds;
    c.GetBounds(bounds);
    const TDRect clip = DRect(bounds.x1 - 1, bounds.y1 - 1, 0, bounds.y2 + 1);
    for (auto _ : state) {
        ClippingContour.Assign(&c);
        MakeClipping(clip, bounds);
        benchmark::DoNotOptimize(ClippingContour.GetCommandCount());
    }
}
BENCHMARK(MakeClippingHalf)->Arg(0)->Arg(1)->ArgName("halfArcs")->Unit(benchmark::kMicrosecond);

// A batch of random segment and arc pairs.
void IntersectConnectsBatch(benchmark::State& state) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> coord(-100, 100), conv(-1.5, 1.5);
    std::vector<std::pair<TGConnectFull, TGConnectFull>> pairs;
    const auto edge = [&](int kind) {
        TGConnectFull e;
        e.Pt1 = TDPoint(coord(rng), coord(rng));
        e.Pt2 = TDPoint(coord(rng), coord(rng));
        if (kind) {
            e.ConnectType = gctArc;
            e.Arc.Convexity = conv(rng);
        }
        return e;
    };
    dMinZone = 1e-9;
    while (pairs.size() < 10000) {
        const int k = int(pairs.size());
        pairs.emplace_back(edge(k % 2), edge(k / 2 % 2));
        TDPoint p;
        try {
            IntersectConnects(pairs.back().first, pairs.back().second, p);
        } catch (const Exception&) {
            pairs.pop_back(); // a pair too close for the tolerance: not a timing case
        }
    }
    long long found = 0;
    for (auto _ : state) {
        for (const auto& [a, b] : pairs) {
            TDPoint p;
            found += IntersectConnects(a, b, p);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pairs.size()));
    state.counters["hit_ratio"] = double(found) / double(state.iterations() * pairs.size());
}
BENCHMARK(IntersectConnectsBatch)->Unit(benchmark::kMicrosecond);

// A chain of diamonds: out along the top through points (i, 0), back along
// the bottom through the same points, so each inner point is visited twice.
void SplitContourToShapesChain(benchmark::State& state) {
    const int n = int(state.range(0));
    TContour c;
    c.BeginUpdate();
    c.AddMoveTo(TDPoint(0, 0));
    for (int i = 0; i < n; ++i) {
        c.AddLineTo(TDPoint(i + 0.5, 1));
        c.AddLineTo(TDPoint(i + 1, 0));
    }
    for (int i = n - 1; i >= 0; --i) {
        c.AddLineTo(TDPoint(i + 0.5, -1));
        if (i > 0) c.AddLineTo(TDPoint(i, 0));
    }
    c.AddCloseByLine();
    c.EndUpdate();
    size_t rings = 0;
    for (auto _ : state) {
        TContourList shapes;
        SplitContourToShapes(c, shapes);
        rings = shapes.size();
    }
    state.counters["rings"] = double(rings);
}
BENCHMARK(SplitContourToShapesChain)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
