#pragma once
// The "terrim addons" verbs: enter add-on libraries into the host's registry,
// list what the host would load, take libraries out again.

#include <ostream>
#include <string>
#include <vector>

inline constexpr const char* kAddonsUsage =
    "  terrim addons register [--sub-key KEY] [--inactive] LIB...\n"
    "                           COM registration and the host's add-on list\n"
    "  terrim addons list [--sub-key KEY] [--db FILE]\n"
    "                           loads every active add-on: attributes and commands\n"
    "  terrim addons unregister LIB...\n"
    "                           the libraries' classes and add-on list entries go\n";

// The arguments after "addons"; the exit status (0 done, 1 failed, 2 a usage
// mistake). Failures are reported on `err`.
int RunAddonsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
