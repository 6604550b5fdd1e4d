#include "Host/Cli/Terrim.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    // A file grown past the size limit (ulimit -f) is a write that fails, which
    // the verb reports and takes back, not a signal that ends the process
    // half-way through.
    std::signal(SIGXFSZ, SIG_IGN);
    return RunTerrim(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
