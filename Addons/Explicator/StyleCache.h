#pragma once
// Whether a style defines its objects' geometry, by style id: only the
// shapes of such styles make an object's outline.

#include "Addons/Explicator/AddOnCache.h"

#include <map>

class TStyleCache : public TAddOnCache {
public:
    using TAddOnCache::TAddOnCache;

    void ResetCache() override { FDefinesGeometry.clear(); }
    bool DefinesGeometry(const TM2ID& styleID);

private:
    std::map<std::string, bool> FDefinesGeometry;
};
