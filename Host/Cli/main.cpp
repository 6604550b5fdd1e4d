#include "Host/Cli/Terrim.h"

#include <iostream>

int main(int argc, char** argv) {
    return RunTerrim(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
