#pragma once
// The "terrim mif" verbs: look into a MIF/MID pair before importing it.

#include "TmLib/Progress.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

inline constexpr const char* kMifUsage =
    "  terrim mif info FILE.mif [--oem]   header, objects by type, styles, extent, MID rows\n"
    "                                     (--oem: the text is in the DOS code page)\n"
    "  terrim mif import DB FILE.mif [--no-semantic] [--oem] [--approx N] [--transform \"<...>\"]\n"
    "                    [--map NAME|ID] [--table NAME]\n"
    "                                     every style a new style of a new layer of a new map\n"
    "                                     (or of --map), the MID columns a new table of each\n"
    "                                     layer (named --table); arcs and ellipses in N\n"
    "                                     segments a turn (100); the territory grown to hold\n"
    "                                     the objects\n";

// The arguments after "mif"; the exit status (0 done, 1 a bad or unreadable
// file, a failed or stopped import, 2 a usage mistake or an import that could
// not start). Failures are reported on `err`.
int RunMifCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Runs the scan pass over the MIF file and the MID file beside it (same name,
// extension .mid or .MID) and prints what it found. The pass shows its
// progress on `err` when that is a terminal; Ctrl+C stops it (status 1).
int ShowMif(const std::filesystem::path& mifPath, bool oem, std::ostream& out, std::ostream& err);

// "mif import" with its arguments parsed, reporting to `progress` and ending
// at its stop.
int RunMifImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 TProgress& progress);
