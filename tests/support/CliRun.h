// Runs quavel-cli in-process and keeps what it said.
#pragma once

#include "cli/Cli.h"

#include <sstream>
#include <string>
#include <vector>

namespace quavel::test {

struct CRun {
    int code;
    std::string out, err;
};

inline CRun RunCli(std::vector<std::string> args)
{
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace quavel::test
