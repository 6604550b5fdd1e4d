#pragma once
// The "terrim db" verbs: create a database, show what it holds, check it.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

inline constexpr const char* kDbUsage =
    "  terrim db create FILE    a new GIS database: one area, one project\n"
    "  terrim db demo FILE      a new GIS database with a map of parcels, made through the add-on "
    "API\n"
    "  terrim db info FILE      what the database holds, as a tree\n"
    "  terrim db check FILE     SQLite integrity and our own invariants\n"
    "  terrim db find FILE LAYER X1 Y1 X2 Y2 [--enclosed]\n"
    "                           the layer's objects meeting (or inside) the rectangle\n";

// The arguments after "db"; the exit status (0 done, 1 failed or problems
// found, 2 a usage mistake). Failures are reported on `err`.
int RunDbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

int CreateDatabase(const std::filesystem::path& path, std::ostream& out);
int ShowDatabase(const std::filesystem::path& path, std::ostream& out);
// Status 1 when a problem was found.
int CheckDatabase(const std::filesystem::path& path, std::ostream& out);
