// quavel-cli: the command line over the core. main() is a thin call of run().
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quavel::cli {

enum : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// args without the program name; in is what INPUT '-' reads.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
// The same with standard input.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace quavel::cli
