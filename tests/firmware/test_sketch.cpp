// quavel-cli sketch: the folder it writes builds for its board as the Arduino IDE builds it
// (against Debian's Arduino AVR core, compiled once per run into the build tree) or with its own
// Makefile (ATtiny85), and plays on simavr: every value written to the PWM register, one per
// timer interrupt, is the preview's sample, and the writes come at the sound's rate. Then the
// command's refusals, which need no board.
#include "support/CliRun.h"
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include "output/Codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

#include <unistd.h>

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCore = "/usr/share/arduino/hardware/arduino/avr";

struct SketchCase {
    const char* pszName;
    const char* pszBoard;    // --board
    const char* pszMcu;      // avr-gcc's -mmcu and simavr's -m
    const char* pszVariant;  // the core's variants/ folder; null: the ATtiny85's own Makefile
    const char* pszDefine;   // the board's ARDUINO_AVR_ macro
    long nCpu;               // Hz: the Arduino boards' 16 MHz, the Makefile's F_CPU
    unsigned nPwm;           // the PWM register's data address: OCR2A, or the ATtiny85's OCR1A
    const char* pszFormat;
    int nRate;
    std::vector<double> seconds;  // one sound, or a bank's
    char cButtonPort = 0;         // a bank's button: held low for the simulation
    int nButtonBit = 0;
};

void PrintTo(const SketchCase& c, std::ostream* os)
{
    *os << c.pszName;
}

// A sweep from 200 Hz up with a little of a second tone, 44.1 kHz mono: every byte value comes.
Bytes Sweep(double seconds, double offset)
{
    const auto n = static_cast<std::size_t>(seconds * 44100);
    std::vector<std::int16_t> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 44100;
        s[i] = static_cast<std::int16_t>(std::lround(20000 * std::sin(2 * std::numbers::pi * (200 + offset + 300 * t) * t) +
                                                     6000 * std::sin(2 * std::numbers::pi * 1250 * t)));
    }
    return CWavBuilder().Fmt(1, 44100, 16).Data(Samples16(s)).Build();
}

// The 8-bit samples of a preview WAV: its bytes, or the rule's of its 16-bit samples.
std::vector<int> PreviewSamples(const std::string& path)
{
    const std::string wav = ReadFile(path);
    std::vector<int> out;
    const std::size_t fmt = wav.find("fmt "), data = wav.find("data");
    if (fmt == std::string::npos || data == std::string::npos)
        return out;
    const int bits = static_cast<unsigned char>(wav[fmt + 22]);
    const auto* p = reinterpret_cast<const std::uint8_t*>(wav.data()) + data + 8;
    const std::size_t size = wav.size() - data - 8;
    for (std::size_t i = 0; i + (bits == 16 ? 1 : 0) < size; i += bits == 16 ? 2 : 1)
        out.push_back(bits == 16 ? U8FromS16(S16At(p + i)) : p[i]);
    return out;
}

struct CWrite {
    long long nTime;  // simavr's VCD time: 10 ns
    int nValue;
};

std::vector<CWrite> ReadVcd(const std::string& path)
{
    std::ifstream in(path);
    std::vector<CWrite> writes;
    long long time = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 1 && line[0] == '#')
            time = std::stoll(line.substr(1));
        else if (time >= 0 && line.size() > 9 && line[0] == 'b' && line.find('x') == std::string::npos)
            writes.push_back({time, std::stoi(line.substr(1, 8), nullptr, 2)});
    }
    return writes;
}

// simavr's .mmcu section: trace every write to the PWM register into pwm.vcd, and hold a bank's
// button pressed (pulled low from outside).
std::string TraceSource(const SketchCase& c)
{
    const std::string pull = c.cButtonPort ? "const struct value quavel_button __attribute__((section(\".mmcu\"), used)) = {17, "
                                             "sizeof(struct value) - 2, ((uint32_t)'" + std::string(1, c.cButtonPort) +
                                             "' << 16) | (" + std::to_string(1 << c.nButtonBit) + "u << 8)};\n"
                                           : std::string();
    return "#include <stdint.h>\n"
           "struct trace { uint8_t tag, len, mask; uint16_t what; char name[32]; } __attribute__((__packed__));\n"
           "struct text { uint8_t tag, len; char text[12]; } __attribute__((__packed__));\n"
           "struct value { uint8_t tag, len; uint32_t value; } __attribute__((__packed__));\n"
           "const struct trace quavel_trace __attribute__((section(\".mmcu\"), used)) = {14, sizeof(struct trace) - 2, 0xff, " +
           std::to_string(c.nPwm) + ", \"pwm\"};\n"
           "const struct text quavel_vcd __attribute__((section(\".mmcu\"), used)) = {12, sizeof(struct text) - 2, \"pwm.vcd\"};\n"
           "const struct value quavel_period __attribute__((section(\".mmcu\"), used)) = {13, sizeof(struct value) - 2, 100000};\n" +
           pull;
}
const std::vector<std::string> kKeepTrace = {
    "-Wl,--undefined=quavel_trace,--undefined=quavel_vcd,--undefined=quavel_period,--undefined=quavel_button"};

// simavr has no model of the ATtiny85's PLL: its lock bit is set for the simulation.
constexpr const char* kSimulatedPll = R"(#include <avr/io.h>
#undef PLLCSR
static inline volatile uint8_t* quavel_sim_pll(void)
{
    static volatile uint8_t pll;
    pll |= _BV(PLOCK);
    return &pll;
}
#define PLLCSR (*quavel_sim_pll())
)";

std::vector<std::string> Defines(const SketchCase& c)
{
    return {std::string("-mmcu=") + c.pszMcu, "-DF_CPU=16000000L", "-DARDUINO=10819", std::string("-D") + c.pszDefine,
            "-DARDUINO_ARCH_AVR", std::string("-I") + kCore + "/cores/arduino", std::string("-I") + kCore + "/variants/" + c.pszVariant};
}
const std::vector<std::string> kCxxFlags = {"-Os", "-w", "-std=gnu++11", "-fpermissive", "-fno-exceptions", "-ffunction-sections",
                                            "-fdata-sections", "-fno-threadsafe-statics", "-flto"};

// The objects in a folder, in the order of their names.
std::vector<std::string> Objects(const fs::path& dir)
{
    std::vector<std::string> objects;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".o")
            objects.push_back(e.path().string());
    std::sort(objects.begin(), objects.end());
    return objects;
}

// The core's objects for this MCU and variant, built once into the build tree as the IDE builds
// them (WString.cpp wants DECIMAL_DIG, which Debian's avr-libc leaves out in C++11; no sketch
// here uses String). ctest runs boards side by side: each builds in a folder of its own and
// renames it into place, so that no test ever links another's half-written object. Empty when
// the core could not be built.
std::vector<std::string> CoreObjects(const SketchCase& c)
{
    const fs::path dir = fs::path(QUAVEL_SKETCH_CACHE) / (std::string(c.pszMcu) + "-" + c.pszVariant);
    if (!fs::exists(dir)) {
        fs::create_directories(dir.parent_path());
        const fs::path made = dir.string() + "." + std::to_string(std::random_device()());
        std::error_code ec;
        if (!fs::create_directory(made, ec))
            return {};
        std::vector<fs::path> sources;
        for (const auto& e : fs::directory_iterator(fs::path(kCore) / "cores" / "arduino"))
            sources.push_back(e.path());
        std::sort(sources.begin(), sources.end());
        for (const fs::path& f : sources) {
            const std::string object = (made / f.filename()).string() + ".o";
            int code = 0;
            if (f.extension() == ".c")
                code = RunTool(Args({{"avr-gcc", "-c", "-Os", "-w", "-std=gnu11", "-ffunction-sections", "-fdata-sections", "-flto"},
                                 Defines(c), {f.string(), "-o", object}}));
            else if (f.extension() == ".cpp" && f.filename() != "WString.cpp")
                code = RunTool(Args({{"avr-g++", "-c"}, kCxxFlags, Defines(c), {f.string(), "-o", object}}));
            if (code != 0) {
                fs::remove_all(made, ec);
                return {};
            }
        }
        fs::rename(made, dir, ec);
        if (ec)  // another test put its own in place first
            fs::remove_all(made, ec);
    }
    return Objects(dir);
}

// The sketch's folder built for the board, with the trace beside it; the ELF's path, empty when
// a build failed.
std::string Build(const SketchCase& c, const std::string& folder, const std::string& d)
{
    std::ofstream(d + "trace.c") << TraceSource(c);
    if (RunTool({"avr-gcc", "-c", std::string("-mmcu=") + c.pszMcu, "-Os", d + "trace.c", "-o", d + "trace.o"}) != 0)
        return {};
    const std::string elf = d + "sim.elf";
    if (!c.pszVariant) {
        // The Makefile as a user runs it, then the same program with the simulated PLL.
        if (RunTool({"make", "-s", "-C", folder}) != 0 || !fs::exists(folder + "/main.hex"))
            return {};
        std::ofstream(d + "pll.h") << kSimulatedPll;
        const std::vector<std::string> cc = {"avr-gcc", "-mmcu=attiny85", "-DF_CPU=" + std::to_string(c.nCpu) + "UL", "-Os", "-std=c99",
                                             "-Wall", "-Wextra", "-Werror", "-ffunction-sections", "-fdata-sections", "-Wl,--gc-sections"};
        return RunTool(Args({cc, {"-include", d + "pll.h", "-o", elf, folder + "/main.c", d + "trace.o"}, kKeepTrace})) == 0 ? elf : "";
    }
    const std::vector<std::string> core = CoreObjects(c);
    if (core.empty())
        return {};
    const std::string ino = folder + "/" + fs::path(folder).filename().string() + ".ino";
    // The IDE puts #include <Arduino.h> before the sketch and links with LTO, dropping what is unused.
    if (RunTool(Args({{"avr-g++", "-c"}, kCxxFlags, Defines(c), {"-I" + folder, "-include", "Arduino.h", "-x", "c++", ino, "-o", d + "sketch.o"}})) != 0)
        return {};
    return RunTool(Args({{"avr-gcc", "-Os", "-w", "-flto", "-fuse-linker-plugin", "-Wl,--gc-sections", std::string("-mmcu=") + c.pszMcu, "-o",
                      elf, d + "sketch.o", d + "trace.o"},
                     core, {"-lm"}, kKeepTrace})) == 0
               ? elf
               : "";
}

// Runs the ELF on simavr until the PWM register has been written at least count times, or no
// more writes come for some 9 s (a program that hangs).
std::vector<CWrite> Simulate(const SketchCase& c, const std::string& elf, const std::string& d, std::size_t count)
{
    const std::string n = std::to_string(count);
    // simavr in the background, watched by sh, which stops it when enough writes are there.
    Quiet({"sh", "-c",
           "cd \"$1\" && { timeout 600 simavr -m \"$2\" -f \"$3\" \"$4\" >/dev/null 2>&1 & p=$!; last=0; still=0; "
           "while kill -0 $p 2>/dev/null; do k=$(grep -c '^#' pwm.vcd 2>/dev/null); "
           "[ \"${k:-0}\" -gt \"$5\" ] && break; if [ \"${k:-0}\" = $last ]; then still=$((still + 1)); "
           "[ $still -gt 30 ] && break; else still=0; last=${k:-0}; fi; sleep 0.3; done; kill $p 2>/dev/null; wait $p; true; }",
           "sh", d, c.pszMcu, std::to_string(c.nCpu), elf, n});
    return ReadVcd(d + "pwm.vcd");
}

// Flash (.text and .data) and RAM (.data and .bss) of the ELF, as avr-size -A counts them.
std::pair<long, long> Sizes(const std::string& elf)
{
    long flash = 0, ram = 0;
    if (RunTool({"avr-size", "-A", elf}, {.strOut = elf + ".sizes"}) != 0)
        return {flash, ram};
    std::istringstream text(ReadFile(elf + ".sizes"));
    for (std::string line; std::getline(text, line);) {
        std::istringstream fields(line);
        std::string s;
        long size = 0;
        if (!(fields >> s >> size))
            continue;
        flash += s == ".text" || s == ".data" ? size : 0;
        ram += s == ".data" || s == ".bss" ? size : 0;
    }
    return {flash, ram};
}

// Where want starts in got at from or after it; npos when it does not.
std::size_t Find(const std::vector<int>& got, const std::vector<int>& want, std::size_t from)
{
    const auto it = std::search(got.begin() + static_cast<std::ptrdiff_t>(std::min(from, got.size())), got.end(), want.begin(), want.end());
    return it == got.end() ? std::string::npos : static_cast<std::size_t>(it - got.begin());
}

class Sketch : public ::testing::TestWithParam<SketchCase> {};

TEST_P(Sketch, BuildsForItsBoardAndPlaysThePreviewAtTheRate)
{
    const SketchCase& c = GetParam();
    REQUIRE_TOOL("avr-gcc");
    REQUIRE_TOOL("simavr");
    if (c.pszVariant && !fs::exists(std::string(kCore) + "/cores/arduino/Arduino.h"))
        GTEST_SKIP() << "the Arduino AVR core is not installed (arduino-core-avr): the sketch is not built";
    if (!c.pszVariant)
        REQUIRE_TOOL("make");
    CScratchDir dir;
    const std::string d = dir.Root().string() + "/";
    const std::string rate = std::to_string(c.nRate);
    std::vector<std::string> args = {"sketch"};
    std::vector<std::vector<int>> sounds;
    for (std::size_t i = 0; i < c.seconds.size(); ++i) {
        const std::string wav = dir.Write("sound" + std::to_string(i) + ".wav", Sweep(c.seconds[i], 150.0 * double(i)));
        args.push_back(wav);
        // What the board should play: the preview of the same conversion.
        const CRun preview = RunCli({"convert", wav, d + "p.h", "--hq", "--c-array", "--rate", rate, "--sample-format",
                                     c.pszFormat, "--preview", d + "p" + std::to_string(i) + ".wav"});
        ASSERT_EQ(preview.code, 0) << preview.err;
        sounds.push_back(PreviewSamples(d + "p" + std::to_string(i) + ".wav"));
        ASSERT_FALSE(sounds.back().empty());
    }
    const std::string folder = d + "play";
    for (const std::string a : {"--board", c.pszBoard, "-o", folder.c_str(), "--rate", rate.c_str(), "--sample-format", c.pszFormat})
        args.push_back(a);
    const CRun r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;

    const std::string elf = Build(c, folder, d);
    ASSERT_FALSE(elf.empty()) << "the sketch did not build";
    std::size_t total = 0;
    for (const auto& s : sounds)
        total += s.size();
    // A bank waits for its button (simavr reads the pin low: pressed) and 300 ms between sounds.
    const std::size_t wanted = sounds.size() == 1 ? total + 4 : total + sounds.size() * static_cast<std::size_t>(0.35 * c.nRate);
    const std::vector<CWrite> writes = Simulate(c, elf, d, wanted);
    ASSERT_GE(writes.size(), wanted);
    std::vector<int> values;
    for (const CWrite& w : writes)
        values.push_back(w.nValue);

    // The first write is the program's 128 before the timer starts.
    std::size_t at = 1, first = 1;
    if (sounds.size() == 1) {
        const std::vector<int> played(values.begin() + 1, values.begin() + 1 + static_cast<std::ptrdiff_t>(total));
        EXPECT_EQ(played, sounds[0]) << "the PWM values differ from the preview's samples";
        EXPECT_EQ(std::vector<int>(values.begin() + 1 + static_cast<std::ptrdiff_t>(total), values.begin() + 4 + static_cast<std::ptrdiff_t>(total)),
                  std::vector<int>(3, 128)) << "no silence after the sound";
        at = 1 + total;
    } else {
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            const std::size_t found = Find(values, sounds[i], at);
            ASSERT_NE(found, std::string::npos) << "sound " << i << " of the bank is not played whole";
            first = i == 0 ? found : first;
            at = found + sounds[i].size();
        }
    }
    // The rate: the writes' spacing over all of them, against the CPU's clock.
    const double seconds = static_cast<double>(writes[at - 1].nTime - writes[1].nTime) * 1e-8;
    const double measured = static_cast<double>(at - 2) / seconds;
    EXPECT_NEAR(measured, c.nRate, c.nRate * 0.001) << "the interrupts do not come at the sound's rate";

    const auto [flash, ram] = Sizes(elf);
    std::printf("sketch %s: %s, %s at %d Hz: flash %ld bytes, RAM %ld bytes; %zu samples compared; rate %.2f Hz "
                "(nominal %d, %+.3f %%)\n",
                c.pszName, c.pszBoard, c.pszFormat, c.nRate, flash, ram, total, measured, c.nRate,
                100.0 * (measured - c.nRate) / c.nRate);
    RecordProperty("flash", std::to_string(flash));
    RecordProperty("ram", std::to_string(ram));
}

INSTANTIATE_TEST_SUITE_P(
    EveryBoard, Sketch,
    ::testing::Values(
        SketchCase{"uno_u8", "uno", "atmega328p", "standard", "ARDUINO_AVR_UNO", 16000000, 0xB3, "u8", 8000, {0.5}},
        SketchCase{"nano_ulaw", "nano", "atmega328p", "standard", "ARDUINO_AVR_NANO", 16000000, 0xB3, "ulaw", 11025, {0.4}},
        // 80,000 bytes: three parts, the last ones past 64 KiB of flash.
        SketchCase{"mega2560_u8", "mega2560", "atmega2560", "mega", "ARDUINO_AVR_MEGA2560", 16000000, 0xB3, "u8", 16000, {5.0}},
        // 33,600 bytes of ima4: two parts.
        SketchCase{"mega2560_ima4", "mega2560", "atmega2560", "mega", "ARDUINO_AVR_MEGA2560", 16000000, 0xB3, "ima4", 16000, {4.2}},
        // 40,000 bytes of s16: three parts of words.
        SketchCase{"mega2560_s16", "mega2560", "atmega2560", "mega", "ARDUINO_AVR_MEGA2560", 16000000, 0xB3, "s16", 8000, {2.5}},
        SketchCase{"attiny85_ima4", "attiny85", "attiny85", nullptr, nullptr, 8000000, 0x4E, "ima4", 8000, {0.5}},
        SketchCase{"uno_bank_s8", "uno", "atmega328p", "standard", "ARDUINO_AVR_UNO", 16000000, 0xB3, "s8", 8000, {0.15, 0.1}, 'D', 2},
        // Sixteen sounds of 4,480 bytes, shorter than the button's 300 ms (held, it repeats), 71,680
        // together: each one part above the code, the core's pin tables (digitalRead) still within
        // 64 KiB. The button, pin 2, is PE4 on the ATmega2560.
        SketchCase{"mega2560_bank_u8", "mega2560", "atmega2560", "mega", "ARDUINO_AVR_MEGA2560", 16000000, 0xB3, "u8", 16000,
                   std::vector<double>(16, 0.28), 'E', 4},
        SketchCase{"attiny85_bank_u8", "attiny85", "attiny85", nullptr, nullptr, 8000000, 0x4E, "u8", 8000, {0.1, 0.1}, 'B', 2}),
    [](const auto& test) { return std::string(test.param.pszName); });

// The folder: made from the input's name, named as the IDE wants, never over a user's files.
TEST(SketchCommand, WritesAFolderOfItsOwnAndNothingOnFailure)
{
    CScratchDir dir;
    const std::string wav = dir.Write("door bell.wav", Sweep(0.2, 0));
    const std::string d = dir.Root().string() + "/";
    const fs::path before = fs::current_path();
    fs::current_path(dir.Root());
    const CRun made = RunCli({"sketch", wav, "--board", "nano"});
    fs::current_path(before);
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.out, "door_bell: door_bell.h door_bell.ino\n");
    EXPECT_NE(ReadFile(d + "door_bell/door_bell.ino").find("#include \"door_bell.h\""), std::string::npos);
    EXPECT_NE(ReadFile(d + "door_bell/door_bell.h").find("door_bell_next_u8"), std::string::npos);

    // The ATtiny85's program and Makefile; a bank's header is the bank's.
    const std::string other = dir.Write("chime.wav", Sweep(0.1, 300));
    const CRun tiny = RunCli({"sketch", wav, other, "--board", "attiny85", "-o", d + "tiny/"});
    ASSERT_EQ(tiny.code, 0) << tiny.err;
    EXPECT_EQ(tiny.out, d + "tiny: sounds.h main.c Makefile\n");
    EXPECT_NE(ReadFile(d + "tiny/main.c").find("#define QUAVEL_SKETCH_RATE door_bell_RATE"), std::string::npos);
    EXPECT_NE(ReadFile(d + "tiny/Makefile").find("main.elf: main.c sounds.h"), std::string::npos);

    // A folder that holds anything is the user's: refused, then written with --force, the rest kept.
    std::ofstream(d + "door_bell/notes.txt") << "mine";
    std::ofstream(d + "door_bell/door_bell.ino") << "my own sketch";
    const CRun again = RunCli({"sketch", wav, "--board", "uno", "-o", d + "door_bell"});
    EXPECT_EQ(again.code, 2);
    EXPECT_NE(again.err.find("already holds files"), std::string::npos) << again.err;
    EXPECT_EQ(ReadFile(d + "door_bell/door_bell.ino"), "my own sketch");
    const CRun forced = RunCli({"sketch", wav, "--board", "uno", "-o", d + "door_bell", "--force"});
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_NE(ReadFile(d + "door_bell/door_bell.ino").find("Arduino Uno"), std::string::npos);
    EXPECT_EQ(ReadFile(d + "door_bell/notes.txt"), "mine");

    // Over the board's budget: convert's message, and no folder left behind.
    const std::string longer = dir.Write("long.wav", Sweep(5, 0));
    const CRun over = RunCli({"sketch", longer, "--board", "uno", "-o", d + "long"});
    const CRun convert = RunCli({"convert", longer, d + "long.h", "--hq", "--c-array", "--board", "uno"});
    EXPECT_EQ(over.code, 1);
    EXPECT_EQ(over.err, convert.err);
    EXPECT_NE(over.err.find("the Uno's budget is 28,160 bytes"), std::string::npos) << over.err;
    EXPECT_FALSE(fs::exists(d + "long"));
}

struct RefusalCase {
    std::vector<std::string> args;  // after "sketch"; IN is the sound, DIR the scratch folder
    const char* pszSays;
};

TEST(SketchCommand, RefusesWhatCannotMakeASketch)
{
    const RefusalCase cases[] = {
        {{"IN"}, "--board uno, nano, mega2560 or attiny85"},
        {{"IN", "--board", "pico"}, "not 'pico'"},
        {{"IN", "--board", "esp8266"}, "--board takes"},
        {{"-", "--board", "uno"}, "not from standard input"},
        {{"IN", "--board", "uno", "-o", "DIR/my sketch"}, "no name the Arduino IDE opens"},
        {{"IN", "--board", "uno", "-o", "DIR/none/play"}, "does not exist"},
        {{"IN", "--board", "uno", "-o", "DIR/in.wav"}, "is a file, not a folder"},
        {{"IN", "--board", "uno", "--name", "bank"}, "--name names a bank"},
        {{"IN", "IN", "--board", "uno", "--preview", "DIR/p.wav"}, "--preview writes one sound"},
        {{"IN", "--board", "uno", "--c-array"}, "--c-array goes with convert"},
        {{"IN", "--board", "uno", "--exact"}, "a sketch plays the filtered conversion's: drop --exact"},
    };
    for (const RefusalCase& c : cases) {
        CScratchDir dir;
        const std::string wav = dir.Write("in.wav", Sweep(0.1, 0));
        std::vector<std::string> args = {"sketch"};
        for (std::string a : c.args) {
            if (a == "IN")
                a = wav;
            else if (a.rfind("DIR", 0) == 0)
                a = dir.Root().string() + a.substr(3);
            args.push_back(a);
        }
        const CRun r = RunCli(args);
        EXPECT_EQ(r.code, 2) << c.pszSays << ": " << r.err;
        EXPECT_NE(r.err.find(c.pszSays), std::string::npos) << r.err;
        EXPECT_EQ(dir.Entries().size(), 1u) << c.pszSays << ": something was left behind";
    }
}

// Every file the sketch writes is checked as its header is, and a refusal leaves every file as
// it was, --force or not: no input written through a link or as a hard link, no preview that is
// the program, no header written into a folder of its name, no old header lost.
struct FileCase {
    const char* pszName;
    const char* pszBoard;
    const char* pszMake;   // in the sketch's folder DIR: "link NAME", "hard NAME", "dir NAME"
    std::vector<std::string> extra;  // after the command; DIR is the sketch's folder
    const char* pszSays;
};

TEST(SketchCommand, WritesNoFileThatIsNotItsOwnAndLosesNone)
{
    const FileCase cases[] = {
        {"ino_links_to_input", "uno", "link sk.ino", {}, "sk/sk.ino is the input"},
        {"main_c_links_to_input", "attiny85", "link main.c", {}, "sk/main.c is the input"},
        {"ino_is_hard_link_of_input", "uno", "hard sk.ino", {}, "sk/sk.ino is the input"},
        {"header_links_elsewhere", "uno", "other voice.h", {}, "sk/voice.h is a link where the sketch writes its voice.h"},
        {"ino_is_a_folder", "uno", "dir sk.ino", {}, "sk/sk.ino is a folder where the sketch writes its sk.ino"},
        {"header_is_a_folder", "uno", "dir voice.h", {}, "sk/voice.h is a folder where the sketch writes its voice.h"},
        {"preview_is_the_ino", "uno", "", {"--preview", "DIR/sk.ino"}, "--preview DIR/sk.ino is the sketch's own sk.ino"},
        {"preview_is_the_makefile", "attiny85", "", {"--preview", "DIR/Makefile"}, "is the sketch's own Makefile"},
    };
    for (const FileCase& c : cases) {
        CScratchDir dir;
        fs::create_directory(dir.Root() / "in");
        const std::string in = dir.Write("in/voice.wav", Sweep(0.1, 0));
        const std::string sk = dir.Root().string() + "/sk";
        fs::create_directory(sk);
        std::ofstream(sk + "/voice.h") << "OLD";
        const std::string make = c.pszMake;
        const std::string what = make.substr(0, make.find(' ')), name = make.substr(make.find(' ') + 1);
        if (what == "link")
            fs::create_symlink("../in/voice.wav", sk + "/" + name);
        else if (what == "hard")
            fs::create_hard_link(in, sk + "/" + name);
        else if (what == "dir") {
            fs::remove(sk + "/" + name);
            fs::create_directory(sk + "/" + name);
        }
        else if (what == "other") {
            std::ofstream(dir.Root().string() + "/elsewhere.h") << "ELSEWHERE";
            fs::remove(sk + "/voice.h");
            fs::create_symlink("../elsewhere.h", sk + "/voice.h");
        }
        std::vector<std::string> args = {"sketch", in, "--board", c.pszBoard, "-o", sk, "--force"};
        for (std::string a : c.extra)
            args.push_back(a.rfind("DIR", 0) == 0 ? sk + a.substr(3) : a);
        const CRun r = RunCli(args);
        EXPECT_EQ(r.code, 2) << c.pszName << ": " << r.err;
        std::string says = c.pszSays;
        if (says.rfind("--preview DIR", 0) == 0)
            says = "--preview " + sk + says.substr(13);
        else if (says.rfind("sk/", 0) == 0)
            says = dir.Root().string() + "/" + says;
        EXPECT_NE(r.err.find(says), std::string::npos) << c.pszName << ": " << r.err;
        const Bytes sound = Sweep(0.1, 0);
        EXPECT_EQ(ReadFile(in), std::string(sound.begin(), sound.end())) << c.pszName << ": the input changed";
        if (what == "other")
            EXPECT_EQ(ReadFile(dir.Root().string() + "/elsewhere.h"), "ELSEWHERE") << c.pszName;
        else if (name == "voice.h")
            EXPECT_TRUE(fs::is_empty(sk + "/voice.h")) << c.pszName;
        else
            EXPECT_EQ(ReadFile(sk + "/voice.h"), "OLD") << c.pszName << ": the old header is lost";
    }
}

// A failure once the header is written leaves the old one: the header waits for the program.
TEST(SketchCommand, AFailedProgramKeepsTheOldHeader)
{
    CScratchDir dir;
    const std::string in = dir.Write("voice.wav", Sweep(0.1, 0));
    const std::string sk = dir.Root().string() + "/sk";
    fs::create_directories(sk);
    std::ofstream(sk + "/voice.h") << "OLD";
    // A folder that refuses new files once the header is complete: the .ino cannot be made.
    fs::permissions(sk, fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = ::access(sk.c_str(), W_OK) == 0;
    const CRun r = RunCli({"sketch", in, "--board", "uno", "-o", sk, "--force"});
    fs::permissions(sk, fs::perms::owner_all);
    if (root)
        GTEST_SKIP() << "run as root: a folder without write permission takes new files all the same";
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(ReadFile(sk + "/voice.h"), "OLD");
    EXPECT_FALSE(fs::exists(sk + "/sk.ino"));
}

// A name made from a file builds in a sketch: the templates' own names never meet it, and a
// header is never named like one the build looks for.
TEST(SketchCommand, NamesFromFilesBuildInTheSketch)
{
    CScratchDir dir;
    const std::string arduino = dir.Write("Arduino.wav", Sweep(0.1, 0));
    const CRun r = RunCli({"sketch", arduino, "--board", "uno", "-o", dir.Root().string() + "/ar"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, dir.Root().string() + "/ar: wav_Arduino.h ar.ino\n");
    for (const char* name : {"CON", "stdio", "Print"}) {
        const std::string wav = dir.Write("b.wav", Sweep(0.1, 0));
        const CRun bank = RunCli({"sketch", wav, wav, "--board", "uno", "--name", name, "-o", dir.Root().string() + "/b"});
        EXPECT_EQ(bank.code, 2) << name;
        EXPECT_NE(bank.err.find("--name " + std::string(name) + ": " + name + ".h would be"), std::string::npos) << bank.err;
        EXPECT_NE(bank.err.find("choose another name with --name"), std::string::npos) << bank.err;
    }
}

}  // namespace
}  // namespace quavel::test
