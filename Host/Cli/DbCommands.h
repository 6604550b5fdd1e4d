#pragma once
// The "terrim db" verbs: create a database, show what it holds, check it.

#include "Host/Cli/VerbRunner.h"

#include <vector>

// The verbs "db create", "db demo", "db info", "db check" (status 1 when a
// problem is found) and "db find".
std::vector<TVerb> DbVerbs();
