/*
 * Answers, per style id, whether the style's flags include ksfDefineGeometry. The style is read
 * from the database once per key, and the answer is kept until ResetCache.
 */
#include "Addons/Explicator/StyleCache.h"

bool TStyleCache::DefinesGeometry(const TM2ID& styleID) {
    const std::string key = Key(styleID);
    if (const auto found = FDefinesGeometry.find(key); found != FDefinesGeometry.end())
        return found->second;
    const bool defines = (FDatabase.GetStyle(styleID).GetAttrs().Flags & ksfDefineGeometry) != 0;
    return FDefinesGeometry.emplace(key, defines).first->second;
}
