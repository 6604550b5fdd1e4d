#pragma once
// Two arcs of one circle compared on the circle's angle range. The cyclic
// range [0, 2 pi) is kept as an ordered list of stretches that tile it, each
// counting the arcs that cover it; laying an arc splits the stretches under it.
// Stretches where both arcs lie are their overlaps, a count-1 stretch directly
// followed by another count-1 stretch is a point where two arcs meet end to end.
//
// Angles are radians from the common centre, counter-clockwise. Every angle
// comparison is made at the angle tolerance given at creation (a length
// tolerance divided by the radius): no stretch shorter than it is ever made,
// so boundaries closer than the tolerance are one boundary.

#include <vector>

// A piece of the angle range, Lo < Hi, and how many arcs cover it. An overlap
// that runs across angle 0 has Hi above 2 pi.
struct TInterval {
    double Lo = 0;
    double Hi = 0;
    int Count = 0;
};

// Joins pieces added in increasing angle into runs: a piece that starts closer
// than the tolerance to the end of the last run extends it (a run keeps the count
// of its first piece).
class TIntervalBuilder {
public:
    explicit TIntervalBuilder(double tolerance) : FTolerance(tolerance) {}

    void Add(const TInterval& piece);
    // Joins the last run to the first when the first starts at 0 and the last
    // ends at 2 pi: one run across the seam, kept in the first one's place.
    void CloseSeam();
    const std::vector<TInterval>& Runs() const { return FRuns; }

private:
    double FTolerance;
    std::vector<TInterval> FRuns;
};

class TSegmentTopoNet {
public:
    // One stretch [0, 2 pi] covered by no arc.
    explicit TSegmentTopoNet(double angleTolerance);

    // Lays the arc from startAngle over the signed sweep; an arc shorter than
    // the tolerance is not laid.
    void AddArc(double startAngle, double sweep);

    // The overlaps of two arcs (stretches of count 2, neighbours joined, joined
    // across the seam), at most the first two.
    std::vector<TInterval> Overlaps() const;
    // Angles where two arcs meet end to end, at most the first two.
    std::vector<double> TouchingAngles() const;

    const std::vector<TInterval>& Stretches() const { return FStretches; }

private:
    void Lay(double lo, double hi);

    double FTolerance;
    std::vector<TInterval> FStretches;
    // Some arc started or ended at the seam (angle 0 = 2 pi).
    bool FArcAtSeam = false;
};
