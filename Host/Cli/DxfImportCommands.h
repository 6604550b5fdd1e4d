#pragma once
// "terrim dxf import" and "terrim dxf schemes": the DXF import run of the
// add-on's wizard, headless, into a GIS database through the host
// interfaces, and the import schemes kept in a database.

#include "TmLib/Progress.h"

#include <ostream>
#include <string>
#include <vector>

// The arguments after "dxf" (args[0] is "import"); the exit status: 0 every
// object imported, 1 some refused, the run stopped or ended by a failure
// (what was stored stays), 2 a run that could not start.
int RunDxfImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 TProgress& progress);

// The arguments after "dxf" (args[0] is "schemes").
int RunDxfSchemes(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
