#pragma once
// The "terrim" command: headless runs of the host and the add-ons' engines.
// RunTerrim takes the arguments after the program name and returns the exit
// status: 0 done, 1 failed (the message on `err`), 2 a usage mistake.

#include <ostream>
#include <string>
#include <vector>

int RunTerrim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
