#pragma once
// The "terrim dxf" verbs: look into DXF drawings before importing them.

#include "Addons/DxfBridge/DxfCurves.h"
#include "TmLib/Progress.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

inline constexpr const char* kDxfUsage =
    "  terrim dxf info FILE.dxf... [--import] [--oem] [--tolerance T]\n"
    "                                     version, text encoding, extents, layers with\n"
    "                                     their styles and attributes (the files read as\n"
    "                                     one import run); --import: objects, shapes and\n"
    "                                     bounds the import makes; --oem: the text of\n"
    "                                     drawings before AC1021 is in the DOS code page;\n"
    "                                     --tolerance: how far the arcs drawn for ellipses,\n"
    "                                     splines and unequally scaled arcs may stray from\n"
    "                                     the curve, in drawing units (default 0.001)\n"
    "  terrim dxf import DB FILE.dxf|BATCH.xml... [--scheme NAME] [--save-scheme NAME]\n"
    "                    [--transform \"<T(...)S(...)R(...)>\"] [--sizes-scale N] [--oem]\n"
    "                                     the drawings into the database as the wizard's\n"
    "                                     \"Готово\" does: with no scheme a new map named\n"
    "                                     after the first file, a layer per DXF layer, new\n"
    "                                     styles and a table per layer with attributes;\n"
    "                                     --scheme applies a saved scheme, --save-scheme\n"
    "                                     keeps the mapping the run ended with (naming\n"
    "                                     what it made) under a name; N above 0\n"
    "  terrim dxf schemes DB              the import schemes saved in the database\n";

// The arguments after "dxf"; the exit status (0 done, 1 a bad or unreadable
// file, 2 a usage mistake). Failures are reported on `err`.
int RunDxfCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// "dxf info": the scan pass over the files as one run, then the drawing model
// printed; with `import` also the import pass of each file into a counting
// client. Each part of the output is printed when the pass behind it is
// done. The passes report to `progress` and end when it is stopped: then the
// verb prints nothing of the stopped pass, says so on `err` naming the file
// and the stage, and returns 1.
int RunDxfInfo(const std::vector<std::filesystem::path>& files, bool import, bool oem,
               std::ostream& out, std::ostream& err, TProgress& progress,
               double tolerance = kDxfCurveTolerance);
