#pragma once
// The "terrim dxf" verbs: look into DXF drawings before importing them.

#include "Host/Cli/VerbRunner.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// "dxf info", "dxf import" and "dxf schemes".
std::vector<TVerb> DxfVerbs();

// "dxf info": the scan pass over the files as one run, then the drawing model
// printed; with `import` also the import pass of each file into a counting
// client. Each part of the output is printed when the pass behind it is
// done. The passes report to `progress` and end when it is stopped: then the
// verb prints nothing of the stopped pass, says so on `err` naming the file
// and the stage, and returns 1.
int RunDxfInfo(const std::vector<std::filesystem::path>& files, bool import, bool oem,
               std::ostream& out, std::ostream& err, TProgress& progress);
