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
    "  terrim check DB [--layers NAME|ID...] [--checks semantic] [--repair] [--log FILE]\n"
    "              [--new-log] [--report FILE.csv|FILE.json]\n"
    "                                     runs the checkers (all by default) over the layers\n"
    "                                     (all by default); prints the errors by type and the\n"
    "                                     statistics; --repair repairs and checks again; the\n"
    "                                     log is appended to (--new-log starts it afresh);\n"
    "                                     --report writes every error with its repair;\n"
    "                                     status 0 when no error remains, 1 when some do\n";

// The verb; its status is 0 when no error is left, 1 when some are or the
// run was stopped.
const TVerb& CheckVerb();

// The verb over the arguments after "check", with its progress and stop given.
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             TProgress& progress);
