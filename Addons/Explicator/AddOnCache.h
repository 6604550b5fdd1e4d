#pragma once
// The base of the explication's caches: entries keyed by a host id (cut to
// its 15 characters), read from the database once per run. Every run starts
// by emptying them, so that a renamed layer or a changed style is seen.

#include "AddonLib/M2Addon.h"

#include <string>

class TAddOnCache {
public:
    explicit TAddOnCache(TM2GISDatabase database) : FDatabase(std::move(database)) {}
    virtual ~TAddOnCache();
    TAddOnCache(const TAddOnCache&) = delete;
    TAddOnCache& operator=(const TAddOnCache&) = delete;

    virtual void ResetCache() = 0;

protected:
    static std::string Key(const TM2ID& id) { return id.Get(); }

    TM2GISDatabase FDatabase;
};
