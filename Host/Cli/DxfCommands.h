#pragma once
// The "terrim dxf" verbs: look into DXF drawings before importing them.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

inline constexpr const char* kDxfUsage =
    "  terrim dxf info FILE.dxf... [--import] [--oem]\n"
    "                                     version, text encoding, extents, layers with\n"
    "                                     their styles and attributes (the files read as\n"
    "                                     one import run); --import: objects, shapes and\n"
    "                                     bounds the import makes; --oem: the text of\n"
    "                                     drawings before AC1021 is in the DOS code page\n";

// The arguments after "dxf"; the exit status (0 done, 1 a bad or unreadable
// file, 2 a usage mistake). Failures are reported on `err`.
int RunDxfCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Runs the scan pass over the files as one run and prints the drawing model;
// with `import` also the import pass of each file into a counting client.
int ShowDxf(const std::vector<std::filesystem::path>& files, bool import, bool oem,
            std::ostream& out);
