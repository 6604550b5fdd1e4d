#pragma once
// The statistics of one scheme item, one scheme layer or the total of a
// marked object, and how they add up.

#include "Addons/Explicator/ExplParams.h"

#include <string>
#include <vector>

struct TExplStat {
    std::string RowName{};
    double Square = 0;       // square map units
    int ObjectCount = 0;     // objects with a positive area inside the marked object
    int ErrorCount = 0;
    std::string ErrorIDs{};  // the ids of the objects that failed, joined by ";"
    std::string ErrorText{}; // the message of the last failure
    int CandidateCount = 0;  // objects found by the bounding rectangle
    double Elapsed = 0;      // a fraction of a day
};

// Adds B into A: the counts, areas and times are summed, A keeps its name
// and its error text unless that is empty, B's error ids follow A's.
void MergeStat(TExplStat& a, const TExplStat& b);

// "H:mm:ss" of a fraction of a day.
std::string ElapsedText(double days);

// The report row of the statistics of a marked object: name, area, objects,
// errors, error text, candidates, time, the marked object's id, error ids.
std::vector<std::string> StatRow(const TExplStat& stat, const TExplParams& params,
                                 const std::string& objectID);
