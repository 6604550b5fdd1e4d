#pragma once
// The "terrim mif" verbs: look into a MIF/MID pair before importing it, and
// import it. Both show their progress on the terminal and stop at Ctrl+C
// (status 1).

#include "Host/Cli/VerbRunner.h"

#include <vector>

std::vector<TVerb> MifVerbs();
