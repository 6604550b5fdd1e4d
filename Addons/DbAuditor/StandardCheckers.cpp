// The built-in checkers, in the order of the list of checks and of a run.
#include "Addons/DbAuditor/SemDataStructureChecker.h"
#include "Addons/DbAuditor/SpatialObjectCheckers.h"

void RegisterStandardCheckers(TTerrimDbCheck& registry) {
    registry.Register(std::make_unique<TSemDataStructureChecker>());
    registry.Register(std::make_unique<TSpatialObjectsChecker>());
}
