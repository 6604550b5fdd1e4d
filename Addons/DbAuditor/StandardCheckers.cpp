// The built-in checkers, in the order of the list of checks and of a run.
#include "Addons/DbAuditor/SemDataStructureChecker.h"

void RegisterStandardCheckers(TTerrimDbCheck& registry) {
    registry.Register(std::make_unique<TSemDataStructureChecker>());
}
