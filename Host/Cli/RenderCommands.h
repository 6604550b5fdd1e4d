#pragma once
// "terrim render": a map of a database drawn into a PNG image, without a
// display.

#include <ostream>
#include <string>
#include <vector>

inline constexpr const char* kRenderUsage =
    "  terrim render DB OUT.png [--map NAME] [--size WxH] [--bounds X1 Y1 X2 Y2] [--dpi N]\n"
    "                           the map (default: the project's active map, fitted to its\n"
    "                           objects, 1024x768, 96 dpi) drawn into a PNG image\n";

// The arguments after "render"; the exit status (0 done, 1 failed, 2 a usage
// mistake). Failures are reported on `err`.
int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
