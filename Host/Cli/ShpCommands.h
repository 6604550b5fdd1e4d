#pragma once
// The "terrim shp" verbs: look into a shapefile, and import it into a GIS
// database through the host interfaces, as the add-on does.

#include "TmLib/Progress.h"

#include <ostream>
#include <string>
#include <vector>

inline constexpr const char* kShpUsage =
    "  terrim shp info FILE.shp [--encoding CP]\n"
    "                                     size, records, shape type, bounds, the dBASE fields\n"
    "                                     and the code page of their text (and why)\n"
    "  terrim shp import DB FILE.shp [--style NAME|ID] [--transform \"<...>\"] [--quiet-records]\n"
    "                    [--encoding CP]\n"
    "                                     every record an object of the style, the table its\n"
    "                                     layer's new semantic table; with no --style a new\n"
    "                                     map, layer and style named after the file;\n"
    "                                     --encoding: 1251, 1252, 1250, 866 or UTF-8, over the\n"
    "                                     .cpg file and the dBASE language driver\n";

// The arguments after "shp"; the exit status (0 done, 1 a bad file, a failed
// or stopped import, 2 a usage mistake). Failures are reported on `err`.
int RunShpCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// "shp import" with its arguments parsed, reporting to `progress` and ending
// at its stop.
int RunShpImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 TProgress& progress);
