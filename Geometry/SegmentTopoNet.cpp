/*
 * Lays arcs of one circle onto stretches that tile [0, 2 pi] and reads back where they overlap or
 * meet end to end. AddArc turns each arc into a counter-clockwise range, splitting it at the seam,
 * and Lay raises the counts of the stretches under it. Overlaps joins the count-2 stretches
 * through TIntervalBuilder; TouchingAngles looks for neighbouring count-1 stretches.
 */
#include "Geometry/SegmentTopoNet.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr size_t kMaxResults = 2;

// fmod keeps the sign of its argument, so a negative remainder is shifted up by a full turn: -pi/2
// gives 3 pi/2.
double IntoFullTurn(double angle) {
    angle = std::fmod(angle, kTwoPi);
    return angle < 0 ? angle + kTwoPi : angle;
}

} // namespace

void TIntervalBuilder::Add(const TInterval& piece) {
    // With tolerance 1e-6, a run [1, 2] and a piece [2.0000001, 3] become [1, 3].
    if (!FRuns.empty() && piece.Lo - FRuns.back().Hi < FTolerance)
        FRuns.back().Hi = std::max(FRuns.back().Hi, piece.Hi);
    else
        FRuns.push_back(piece);
}

void TIntervalBuilder::CloseSeam() {
    if (FRuns.size() < 2) return;
    // Runs [0, 0.5] and [6, 2 pi] become one run [6, 0.5 + 2 pi].
    if (FRuns.front().Lo > FTolerance || FRuns.back().Hi < kTwoPi - FTolerance) return;
    FRuns.front().Hi += kTwoPi;
    FRuns.front().Lo = FRuns.back().Lo;
    FRuns.pop_back();
}

TSegmentTopoNet::TSegmentTopoNet(double angleTolerance)
    : FTolerance(angleTolerance), FStretches{TInterval{0, kTwoPi, 0}} {}

void TSegmentTopoNet::AddArc(double startAngle, double sweep) {
    if (std::fabs(sweep) < FTolerance) return;
    // A negative sweep runs clockwise, so its counter-clockwise range starts at its far end: start
    // 1, sweep -0.5 gives [0.5, 1].
    const double lo = IntoFullTurn(sweep > 0 ? startAngle : startAngle + sweep);
    double hi = IntoFullTurn(lo + std::fabs(sweep));
    if (hi == 0) hi = kTwoPi; // an end exactly at the seam closes the range
    // The seam is one angle: an end just below 2 pi lies at 0 as well.
    const auto atSeam = [this](double a) { return a <= FTolerance || a >= kTwoPi - FTolerance; };
    FArcAtSeam = FArcAtSeam || atSeam(lo) || atSeam(hi);
    // The arc crosses the seam: lo 6 with sweep 0.6 gives hi of about 0.317, laid as [6, 2 pi] and
    // [0, 0.317].
    if (hi < lo) {
        Lay(lo, kTwoPi);
        Lay(0, hi);
    } else {
        Lay(lo, hi);
    }
}

// Walks the stretches from the first one holding lo, raising the count of the
// part under [lo, hi] by one. Cuts closer than the tolerance to a stretch's
// own ends move onto them, so the stretches keep tiling the range.
void TSegmentTopoNet::Lay(double lo, double hi) {
    auto it = std::find_if(FStretches.begin(), FStretches.end(), [&](const TInterval& s) {
        return (s.Lo <= lo && lo <= s.Hi) || std::fabs(s.Lo - lo) <= FTolerance;
    });
    while (it != FStretches.end()) {
        const TInterval s = *it;
        double a = std::max(lo, s.Lo), b = std::min(hi, s.Hi);
        if (a - s.Lo < FTolerance) a = s.Lo;
        if (s.Hi - b < FTolerance) b = s.Hi;
        // The number of list entries that now stand for s, so the iterator steps past all of them.
        ptrdiff_t pieces = 1;
        if (b - a >= FTolerance) {
            std::vector<TInterval> parts;
            if (a > s.Lo) parts.push_back(TInterval{s.Lo, a, s.Count});
            parts.push_back(TInterval{a, b, s.Count + 1});
            if (b < s.Hi) parts.push_back(TInterval{b, s.Hi, s.Count});
            it = FStretches.erase(it);
            it = FStretches.insert(it, parts.begin(), parts.end());
            pieces = std::ssize(parts);
        }
        if (hi <= s.Hi + FTolerance) return;
        lo = s.Hi;
        it += pieces;
    }
}

std::vector<TInterval> TSegmentTopoNet::Overlaps() const {
    TIntervalBuilder runs(FTolerance);
    for (const TInterval& s : FStretches)
        if (s.Count == 2) runs.Add(s);
    runs.CloseSeam();
    std::vector<TInterval> result = runs.Runs();
    if (result.size() > kMaxResults) result.resize(kMaxResults);
    return result;
}

std::vector<double> TSegmentTopoNet::TouchingAngles() const {
    std::vector<double> angles;
    // The boundary at 0 = 2 pi only comes from how the range is cut, so it counts as a meeting
    // point only when some arc ends there.
    if (FArcAtSeam && FStretches.front().Count == 1 && FStretches.back().Count == 1)
        angles.push_back(0);
    for (size_t i = 1; i < FStretches.size(); ++i)
        if (FStretches[i - 1].Count == 1 && FStretches[i].Count == 1)
            angles.push_back(FStretches[i].Lo);
    if (angles.size() > kMaxResults) angles.resize(kMaxResults);
    return angles;
}
