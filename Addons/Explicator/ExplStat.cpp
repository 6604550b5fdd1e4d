/*
 * Adds statistics together and turns them into the text cells of one report row.
 */
#include "Addons/Explicator/ExplStat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void MergeStat(TExplStat& a, const TExplStat& b) {
    a.Square += b.Square;
    a.ObjectCount += b.ObjectCount;
    a.ErrorCount += b.ErrorCount;
    a.CandidateCount += b.CandidateCount;
    a.Elapsed += b.Elapsed;
    if (a.ErrorText.empty()) a.ErrorText = b.ErrorText;
    // Error ids keep their order across merges: "a" merged with "b;c" gives "a;b;c"; an empty side
    // adds no separator.
    if (!b.ErrorIDs.empty()) a.ErrorIDs += (a.ErrorIDs.empty() ? "" : ";") + b.ErrorIDs;
}

std::string ElapsedText(double days) {
    constexpr double kSecondsPerDay = 86400;
    // Negative times count as 0, and hours are not wrapped at a day: 0.5 gives "12:00:00", 1.5
    // gives "36:00:00".
    const long long seconds = std::llround(std::max(0.0, days) * kSecondsPerDay);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

std::vector<std::string> StatRow(const TExplStat& stat, const TExplParams& params,
                                 const std::string& objectID) {
    return {stat.RowName,
            RoundText(stat.Square, params.SquarePrecision),
            std::to_string(stat.ObjectCount),
            std::to_string(stat.ErrorCount),
            stat.ErrorText,
            std::to_string(stat.CandidateCount),
            ElapsedText(stat.Elapsed),
            objectID,
            stat.ErrorIDs};
}
