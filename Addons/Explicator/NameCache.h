#pragma once
// A cache of names by id; what a name is, and where it comes from, is the
// derived cache's LoadEntry.

#include "Addons/Explicator/AddOnCache.h"

#include <map>

class TNameCache : public TAddOnCache {
public:
    using TAddOnCache::TAddOnCache;

    void ResetCache() override { FNames.clear(); }
    // The cached name, loaded first when missing.
    const std::string& Name(const TM2ID& id);

protected:
    virtual std::string LoadEntry(const TM2ID& id) = 0;

private:
    std::map<std::string, std::string> FNames;
};
