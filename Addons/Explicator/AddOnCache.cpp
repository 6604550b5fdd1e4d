#include "Addons/Explicator/AddOnCache.h"

// Defined here so that the class has one home for its virtual table.
TAddOnCache::~TAddOnCache() = default;
