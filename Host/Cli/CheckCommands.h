#pragma once
// "terrim check": the check master's run without its window. The chosen
// checkers run over the chosen layers as the window runs them; with
// --repair each error gets its default repair (the first one its type
// offers when no default is set) and the objects that were wrong are
// checked again.

#include "Host/Cli/VerbRunner.h"

#include <ostream>
#include <string>
#include <vector>

inline constexpr const char* kCheckUsage =
    "  terrim check DB [--layers NAME|ID...] [--checks semantic,spatial] [--tolerance T]\n"
    "              [--repair] [--action TYPE=ACTION]... [--log FILE] [--new-log]\n"
    "              [--report FILE.csv|FILE.json]\n"
    "                                     runs the checkers (all by default) over the layers\n"
    "                                     (all by default); prints the errors by type and the\n"
    "                                     statistics; --tolerance: how close two consecutive\n"
    "                                     points may come (0.1 by default); --repair repairs\n"
    "                                     (the first repair of each type, or --action's) and\n"
    "                                     checks again; the log is appended to (--new-log\n"
    "                                     starts it afresh); --report writes every error with\n"
    "                                     its repair and, for geometry, its shape and place;\n"
    "                                     status 0 when no error remains, 1 when some do\n";

// The verb; its status is 0 when no error is left, 1 when some are or the
// run was stopped.
const TVerb& CheckVerb();

// The verb over the arguments after "check", with its progress and stop given.
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             TProgress& progress);
