// The firmware examples of the README and docs/firmware.md as a reader uses them: the quavel-cli command shown before each
// example makes its header from a short sound, and the example compiles against it with the
// board's compiler (avr-gcc for the Arduino sketches, where it is installed) or, for the Pico and
// the ESP32, with this machine's C compiler against declarations of their SDKs' few functions.
#include "support/CliRun.h"
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>

namespace quavel::test {
namespace {

struct CExample {
    std::string strName;
    std::string strCommand;  // the last "$ quavel-cli ..." line before it
    std::string strCode;
};

void ReadExamples(const std::string& page, std::vector<CExample>& examples)
{
    std::ifstream in(std::string(QUAVEL_SOURCE_DIR "/") + page);
    std::string line, command;
    while (std::getline(in, line)) {
        if (line.rfind("$ quavel-cli ", 0) == 0)
            command = line.substr(2);
        const std::string marker = "<!-- example: ";
        if (line.rfind(marker, 0) != 0)
            continue;
        CExample e{line.substr(marker.size(), line.find(" -->") - marker.size()), command, {}};
        std::getline(in, line);  // the fence
        while (std::getline(in, line) && line.rfind("```", 0) != 0)
            e.strCode += line + "\n";
        examples.push_back(e);
    }
}

std::vector<CExample> ReadmeExamples()
{
    std::vector<CExample> examples;
    for (const char* page : {"README.md", "docs/firmware.md"})
        ReadExamples(page, examples);
    return examples;
}

Bytes Tone(double freq, double seconds)
{
    const auto n = static_cast<std::size_t>(seconds * 44100);
    std::vector<std::int16_t> s(2 * n);
    for (std::size_t i = 0; i < n; ++i)
        s[2 * i] = s[2 * i + 1] = static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * freq * double(i) / 44100));
    return StereoWav(44100, s);
}

TEST(Readme, FirmwareExamplesBuildWithTheirHeaders)
{
    const std::vector<CExample> examples = ReadmeExamples();
    ASSERT_EQ(examples.size(), 6u);
    const bool avr = HaveTool("avr-gcc");
    for (const CExample& e : examples) {
        SCOPED_TRACE(e.strName + ": " + e.strCommand);
        CScratchDir dir;
        for (const auto& [name, freq] : {std::pair{"chime.wav", 880.0}, {"beep.wav", 1500.0}, {"voice.wav", 300.0}})
            dir.Write(name, Tone(freq, 0.25));
        // The command as shown, run in the scratch folder.
        std::vector<std::string> args = Words(e.strCommand);
        ASSERT_GE(args.size(), 3u);
        args.erase(args.begin());
        for (std::string& a : args)
            if (a.find('.') != std::string::npos && a[0] != '-')
                a = dir.Path(a);
        CRun r = RunCli(args);
        ASSERT_EQ(r.code, 0) << r.err;

        const bool arduino = e.strName.rfind("arduino", 0) == 0;
        const std::string source = dir.Path(arduino ? "sketch.cpp" : "main.c");
        std::ofstream(source) << e.strCode;
        std::vector<std::string> compile;
        if (arduino) {
            if (!avr) {
                std::cout << "[  SKIPPED ] " << e.strName << ": avr-gcc is not installed (apt-get install gcc-avr avr-libc)\n";
                continue;
            }
            // The Arduino IDE puts #include <Arduino.h> before a sketch.
            compile = {"avr-gcc", "-mmcu=atmega328p", "-DF_CPU=16000000UL", "-Os", "-Wall", "-Wextra", "-Werror", "-x", "c++",
                       "-std=gnu++11", "-include", "Arduino.h"};
        } else {
            compile = {QUAVEL_C_COMPILER, "-std=c11", "-Wall", "-Wextra", "-Werror", "-pedantic"};
        }
        compile = Args({compile, {"-I" QUAVEL_FIRMWARE_STUBS, "-I" + dir.Root().string(), "-c", source, "-o", dir.Path("out.o")}});
        EXPECT_EQ(RunTool(compile), 0) << CommandLine(compile) << "\n" << e.strCode;
    }
}

}  // namespace
}  // namespace quavel::test
