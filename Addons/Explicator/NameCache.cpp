/*
 * Returns the name stored under an id's key, loading and keeping it on the first miss.
 */
#include "Addons/Explicator/NameCache.h"

const std::string& TNameCache::Name(const TM2ID& id) {
    const std::string key = Key(id);
    if (const auto found = FNames.find(key); found != FNames.end()) return found->second;
    // emplace only inserts because the key was just found missing; the returned reference stays
    // valid until ResetCache clears the map.
    return FNames.emplace(key, LoadEntry(id)).first->second;
}
