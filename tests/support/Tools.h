// Other programs a test calls: sox, espeak-ng, the compilers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <string>
#include <vector>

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

inline bool HaveTool(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A file of raw 16-bit little-endian samples (the machine's order: the tests run on x86 and ARM).
inline std::vector<std::int16_t> ReadRawS16(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::int16_t> s;
    for (char b[2]; in.read(b, 2);)
        s.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[0]) |
                                                                         (static_cast<std::uint8_t>(b[1]) << 8))));
    return s;
}

inline void WriteBytes(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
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
