#pragma once
// The "terrim addons" verbs: enter add-on libraries into the host's registry,
// list what the host would load, take libraries out again.

#include "Host/Cli/VerbRunner.h"

#include <vector>

std::vector<TVerb> AddonVerbs();
