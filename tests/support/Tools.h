// Other programs a test calls: sox, espeak-ng, the compilers, cmake.
#pragma once

#include "support/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

// Skips the test, saying why, where a program it needs is missing.
#define REQUIRE_TOOL(name)                                                                         \
    do {                                                                                           \
        if (!::quavel::test::HaveTool(name))                                                       \
            GTEST_SKIP() << name " is not installed (scripts/install-deps installs it with make test)"; \
    } while (false)

namespace quavel::test {

// The command's exit code, its output and errors on the test's output.
inline int Shell(const std::string& command)
{
    const int status = std::system((command + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The command with its output and errors in log, shown when the command fails.
inline ::testing::AssertionResult Shell(const std::string& command, const std::string& log)
{
    if (std::system(("(" + command + ") > '" + log + "' 2>&1").c_str()) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << command << "\n" << ReadFile(log);
}

// The command's status from std::system, its output and errors thrown away.
inline int Quiet(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

inline bool HaveTool(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The bytes of .text (flash) of an AVR program, by avr-size; -1 when it cannot say.
inline long AvrTextSize(const std::string& elf)
{
    const std::string out = elf + ".size";
    if (Shell("avr-size -A " + elf + " > " + out) != 0)
        return -1;
    std::ifstream in(out);
    for (std::string section, line; std::getline(in, line);) {
        std::istringstream fields(line);
        long size = 0;
        if (fields >> section >> size && section == ".text")
            return size;
    }
    return -1;
}

}  // namespace quavel::test
