#include "cli/Cli.h"

#include <iostream>

int main(int argc, char** argv)
{
    return quavel::cli::run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), std::cout, std::cerr);
}
