#pragma once
// The "terrim mif" verbs: look into a MIF/MID pair before importing it.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

inline constexpr const char* kMifUsage =
    "  terrim mif info FILE.mif [--oem]   header, objects by type, styles, extent, MID rows\n"
    "                                     (--oem: the text is in the DOS code page)\n";

// The arguments after "mif"; the exit status (0 done, 1 a bad or unreadable
// file, 2 a usage mistake). Failures are reported on `err`.
int RunMifCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Runs the scan pass over the MIF file and the MID file beside it (same name,
// extension .mid or .MID) and prints what it found. The pass shows its
// progress on `err` when that is a terminal; Ctrl+C stops it (status 1).
int ShowMif(const std::filesystem::path& mifPath, bool oem, std::ostream& out, std::ostream& err);
