// The process's memory as the kernel counts it, for the benchmark programs.
#pragma once

#include <fstream>
#include <string>

namespace quavel::bench {

// "VmHWM" (the peak) or "VmRSS" (now) in MiB; -1 where /proc does not say.
inline long MemoryMiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(line.find(':') + 1)) / 1024;
    return -1;
}

}  // namespace quavel::bench
