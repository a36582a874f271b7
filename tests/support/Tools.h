// Other programs a test calls: sox, espeak-ng, the compilers, cmake; each run from a list of
// arguments through support/Process.h.
#pragma once

#include "support/Files.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Skips the test, saying why, where a program it needs is missing.
#define REQUIRE_TOOL(name)                                                                         \
    do {                                                                                           \
        if (!::quavel::test::HaveTool(name))                                                       \
            GTEST_SKIP() << name " is not installed (scripts/install-deps installs it with make test)"; \
    } while (false)

namespace quavel::test {

// Argument lists end to end: a command whose options are shared by several.
inline std::vector<std::string> Args(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A table's options written as one line, split at its spaces (none of the options holds one).
inline std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The arguments as one line, for a message.
inline std::string CommandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& a : argv)
        line += (line.empty() ? "" : " ") + (a.find_first_of(" '\"") == std::string::npos ? a : "'" + a + "'");
    return line;
}

// The program's exit code. What it writes to standard output and error, where streams send it
// nowhere else, goes to a log that the test's output shows when the code is not 0.
inline int RunTool(const std::vector<std::string>& argv, CStreams streams = {})
{
    const CScratchDir dir;
    const std::string log = dir.Path("log");
    if (streams.strOut.empty())
        streams.strOut = log;
    if (streams.strErr.empty())
        streams.strErr = log;
    const int code = Spawn(argv, streams);
    if (code != 0)
        std::cout << CommandLine(argv) << ": exit code " << code << "\n" << ReadFile(log);
    return code;
}

// The program's exit code, what it writes to standard output and error (unless streams send it
// to a file) thrown away.
inline int Quiet(const std::vector<std::string>& argv, CStreams streams = {})
{
    if (streams.strOut.empty())
        streams.strOut = NullDevice();
    if (streams.strErr.empty())
        streams.strErr = NullDevice();
    return Spawn(argv, streams);
}

// Success when the program exits with 0; its output and errors (those streams leave) in log,
// shown when it fails.
inline ::testing::AssertionResult Succeeds(const std::vector<std::string>& argv, const std::string& log,
                                           CStreams streams = {})
{
    if (streams.strOut.empty())
        streams.strOut = log;
    if (streams.strErr.empty())
        streams.strErr = log;
    const int code = Spawn(argv, streams);
    if (code == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << CommandLine(argv) << ": exit code " << code << "\n" << ReadFile(log);
}

inline bool HaveTool(const std::string& name)
{
    return FoundInPath(name);
}

// The bytes of .text (flash) of an AVR program, by avr-size; -1 when it cannot say.
inline long AvrTextSize(const std::string& elf)
{
    const std::string out = elf + ".size";
    if (RunTool({"avr-size", "-A", elf}, {.strOut = out}) != 0)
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
