#pragma once
// Layer names by layer id, for the labels of the report.

#include "Addons/Explicator/NameCache.h"

class TLayerCache : public TNameCache {
public:
    using TNameCache::TNameCache;

protected:
    std::string LoadEntry(const TM2ID& id) override;
};
