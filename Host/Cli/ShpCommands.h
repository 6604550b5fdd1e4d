#pragma once
// The "terrim shp" verbs: look into a shapefile, and import it into a GIS
// database through the host interfaces, as the add-on does.

#include "Host/Cli/VerbRunner.h"

#include <vector>

std::vector<TVerb> ShpVerbs();

// "shp import" over the arguments after "shp" (args[0] is "import"), reporting to `progress`
// and ending at its stop.
int RunShpImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 TProgress& progress);
