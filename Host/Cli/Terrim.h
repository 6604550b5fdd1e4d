#pragma once
// The "terrim" command: headless runs of the host and the add-ons' engines.
// RunTerrim takes the arguments after the program name and returns the exit
// status: 0 done, 1 failed or stopped (the message on `err`), 2 could not
// start and wrote nothing (VerbRunner.h).

#include <ostream>
#include <string>
#include <vector>

int RunTerrim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
