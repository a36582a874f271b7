// The player text: every sample format's header compiled by gcc (C99) and g++ (C++17) under
// -Wall -Wextra -Werror -pedantic, run over the whole sound and compared with the core's decoder
// and U8FromS16; the same header built for the ATmega328P, and the decoder's size there.
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include "output/CArray.h"
#include "output/Codec.h"
#include "output/Player.h"
#include "output/OutputFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <cstdio>
#include <sstream>

namespace quavel::test {
namespace {

// A sweep with a loud end, an odd number of samples (ima4 ends in its pad nibble).
std::vector<std::int16_t> Sound(std::size_t count)
{
    // Samples before three quarters of the count have an amplitude of 12000, and the rest use full
    // scale. For 301 samples, 301 * 3 / 4 = 225, so samples 225 to 300 are the loud ones. sin(t *
    // t / 4000) is a sweep whose frequency keeps rising.
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i);
        s[i] = static_cast<std::int16_t>(std::lround((i < count * 3 / 4 ? 12000 : 32767) * std::sin(t * t / 4000)));
    }
    return s;
}

std::vector<std::uint8_t> Encoded(ESampleFormat format, const std::vector<std::int16_t>& samples)
{
    // Encode is called first and then Finish, both into the same vector, so any bytes produced on
    // finishing follow the encoded ones.
    CSampleEncoder encoder(format);
    std::vector<std::uint8_t> bytes;
    encoder.Encode(samples.data(), samples.size(), bytes);
    encoder.Finish(bytes);
    return bytes;
}

// What the integrator puts before the player: the macros and the array.
std::string Header(const std::string& name, ESampleFormat format, bool progmem, const std::vector<std::int16_t>& samples)
{
    const std::vector<std::uint8_t> bytes = Encoded(format, samples);
    std::ostringstream h;
    h << "#include <stdint.h>\n";
    if (progmem)
        h << "#ifdef __AVR__\n#include <avr/pgmspace.h>\n#endif\n";
    // The rate is fixed at 8000. LENGTH counts samples and BYTES counts encoded bytes, and these
    // differ for s16 and ima4.
    h << "#define " << name << "_RATE 8000\n#define " << name << "_LENGTH " << samples.size() << "\n#define " << name
      << "_BYTES " << bytes.size() << "\n";
    if (format == ESampleFormat::Ima4)
        h << "#define " << name << "_IMA_INDEX 0\n";
    // The signed formats hold their values, the others their bytes.
    const char* type = format == ESampleFormat::S8 ? "int8_t" : format == ESampleFormat::S16 ? "int16_t" : "uint8_t";
    // S16 holds one element per two bytes. PROGMEM is wrapped in #ifdef __AVR__ so the same header
    // also compiles on the desktop.
    h << "static const " << type << " " << name << "[" << (format == ESampleFormat::S16 ? bytes.size() / 2 : bytes.size()) << "]"
      << (progmem ? "\n#ifdef __AVR__\nPROGMEM\n#endif\n" : "") << " = {";
    for (std::size_t i = 0; i < bytes.size(); i += format == ESampleFormat::S16 ? 2 : 1) {
        // S16At reads a sample from two bytes. For S8, the cast turns a byte such as 0xFF into -1.
        const int value = format == ESampleFormat::S16 ? S16At(&bytes[i])
                          : format == ESampleFormat::S8 ? static_cast<std::int8_t>(bytes[i])
                                                        : int{bytes[i]};
        // In C, -32768 is the negation of 32768, which does not fit a 16-bit int, so the minimum
        // is written as -32767-1 instead.
        h << (i ? "," : "") << (value == -32768 ? std::string("-32767-1") : std::to_string(value));
    }
    h << "};\n" << PlayerText(name, format, progmem);
    return h.str();
}

// What the board should play: the core's decoder, and the rule for 8 bits; then the silence after.
std::string Expected(ESampleFormat format, const std::vector<std::int16_t>& samples)
{
    // The expected text is built as follows. First comes each decoded sample through U8FromS16,
    // then 128 twice for the two calls kMain makes past the end, then a line break. Next come the
    // decoded samples as s16, then 0 for the one call past the end. This matches kMain's loops of
    // LENGTH + 2 and length + 1 calls.
    const std::vector<std::uint8_t> bytes = Encoded(format, samples);
    CSampleDecoder decoder(format, samples.size());
    std::vector<std::int16_t> decoded;
    decoder.Decode(bytes.data(), bytes.size(), decoded);
    std::string out;
    for (std::int16_t s : decoded)
        out += std::to_string(U8FromS16(s)) + " ";
    out += "128 128 \n";
    for (std::int16_t s : decoded)
        out += std::to_string(s) + " ";
    return out + "0\n";
}

// Plays the sound through both functions and the bank of it and a second sound.
constexpr const char* kMain = R"(#include <stdio.h>
#include "snd.h"
int main(void)
{
    snd_state st;
    bank_state b;
    unsigned long i;
    snd_begin(&st);
    for (i = 0; i < snd_LENGTH + 2; ++i)
        printf("%d ", snd_next_u8(&st));
    printf("\n");
    bank_begin(&b, bank_snd);
    for (i = 0; i < bank_sounds[bank_snd].length + 1; ++i)
        printf(i < bank_sounds[bank_snd].length ? "%d " : "%d\n", bank_next_s16(&b));
    bank_begin(&b, bank_COUNT);
    return bank_next_u8(&b) == 128 && bank_sounds[bank_other].rate == 8000 ? 0 : 1;
}
)";

// Both compilers get the same flags, so any warning in the generated text fails the build.
const std::vector<std::string> kStrict = {"-Wall", "-Wextra", "-Werror", "-pedantic"};

struct PlayerCase {
    ESampleFormat format;
    bool progmem;
};

class Player : public ::testing::TestWithParam<PlayerCase> {};

TEST_P(Player, PlaysOnTheDesktopWhatTheCoreDecodes)
{
    const PlayerCase& c = GetParam();
    CScratchDir dir;
    // 301 is odd, so ima4 ends in its pad nibble, and the loud last quarter reaches full scale.
    const auto samples = Sound(301);
    // Two sounds in one header (the shared helpers must appear once), the second in ima4.
    std::string header = Header("snd", c.format, c.progmem, samples) + Header("other", ESampleFormat::Ima4, c.progmem, Sound(5)) +
                         BankText("bank", {"snd", "other"});
    // Each ofstream is a temporary that closes at the end of its statement, so the files are
    // complete before the compiler runs.
    std::ofstream(dir.Path("snd.h")) << header;
    std::ofstream(dir.Path("main.c")) << kMain;
    // A second unit includes the header without using it.
    std::ofstream(dir.Path("other.c")) << "#include \"snd.h\"\nint other_unit;\n";
    const std::string d = dir.Root().string() + "/";
    // Linking both units into one program turns any external definition in the header into a
    // duplicate symbol error.
    const std::vector<std::string> units = {d + "main.c", d + "other.c"};
    ASSERT_EQ(RunTool(Args({{QUAVEL_C_COMPILER, "-std=c99"}, kStrict, {"-o", d + "c"}, units})), 0);
    // -x c++ makes g++ compile the .c files as C++ instead of C.
    ASSERT_EQ(RunTool(Args({{QUAVEL_CXX_COMPILER, "-std=c++17", "-x", "c++"}, kStrict, {"-o", d + "cxx"}, units})), 0);
    const std::string expected = Expected(c.format, samples);
    for (const char* program : {"c", "cxx"}) {
        // The exit code must also be 0, which requires kMain's checks of the bank's end and of the
        // second sound's rate to pass.
        ASSERT_EQ(RunTool({d + program}, {.strOut = d + program + ".out"}), 0) << program;
        EXPECT_EQ(ReadFile(d + program + ".out"), expected) << program;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, Player,
                         ::testing::Values(PlayerCase{ESampleFormat::U8, false}, PlayerCase{ESampleFormat::S8, true},
                                           PlayerCase{ESampleFormat::S16, false}, PlayerCase{ESampleFormat::S16, true},
                                           PlayerCase{ESampleFormat::Ulaw, true}, PlayerCase{ESampleFormat::Ima4, false},
                                           PlayerCase{ESampleFormat::Ima4, true}),
                         [](const auto& test) {
                             // Test names take the format name plus _progmem when flash placement
                             // is on, for example the s16 case with and without it.
                             return std::string(SampleFormatName(test.param.format)) + (test.param.progmem ? "_progmem" : "");
                         });

// The header as the filtered conversion's sink writes it, for a sound of these samples.
std::string SinkHeader(const std::string& name, ESampleFormat format, bool progmem, const std::vector<std::int16_t>& samples)
{
    const std::vector<std::uint8_t> bytes = Encoded(format, samples);
    std::ostringstream text;
    // The sink writes into a stream-backed output file. The text is taken only after Begin, Put,
    // End and Commit, in that order.
    COutputFile out;
    out.OpenStream(text, "header");
    CCArrayFormat f;
    f.strName = name;
    f.bPlayer = true;
    f.bProgmem = progmem;
    f.eFormat = format;
    f.nTargetRate = 8000;
    CCArraySink sink(out, f);
    EXPECT_EQ(sink.Begin(CStreamHeader(bytes.size(), format, CSoundLayout{samples.size(), false, 0, 0})), EExportResult::Written);
    // The && chain skips the later steps once one of them fails.
    EXPECT_TRUE(sink.Put(bytes.data(), bytes.size()) && sink.End() && out.Commit());
    return text.str();
}

struct PartsCase {
    ESampleFormat format;
    bool progmem;
    std::size_t samples;
    int parts;  // of 32,767 bytes (16,383 samples of s16) at most
};

class PlayerInParts : public ::testing::TestWithParam<PartsCase> {};

// More data than one AVR object holds comes in parts; on the desktop, as in flash on a small AVR,
// the player reads them plainly and plays what the core decodes, across every part's seam.
TEST_P(PlayerInParts, PlaysOnTheDesktopWhatTheCoreDecodes)
{
    const PartsCase& c = GetParam();
    CScratchDir dir;
    const auto samples = Sound(c.samples);
    const std::string header = SinkHeader("snd", c.format, c.progmem, samples);
    // The header must define snd_PARTS as the expected count and declare the last part, numbered
    // parts - 1.
    EXPECT_NE(header.find("#define snd_PARTS " + std::to_string(c.parts) + "\n"), std::string::npos);
    EXPECT_NE(header.find(" snd_" + std::to_string(c.parts - 1) + "["), std::string::npos);
    std::ofstream(dir.Path("snd.h")) << header + Header("other", ESampleFormat::Ima4, c.progmem, Sound(5)) +
                                            BankText("bank", {"snd", "other"});
    std::ofstream(dir.Path("main.c")) << kMain;
    const std::string d = dir.Root().string() + "/";
    // Only main.c is built here, unlike the single-array test.
    ASSERT_EQ(RunTool(Args({{QUAVEL_C_COMPILER, "-std=c99"}, kStrict, {"-o", d + "c", d + "main.c"}})), 0);
    ASSERT_EQ(RunTool(Args({{QUAVEL_CXX_COMPILER, "-std=c++17", "-x", "c++"}, kStrict, {"-o", d + "cxx", d + "main.c"}})), 0);
    const std::string expected = Expected(c.format, samples);
    for (const char* program : {"c", "cxx"}) {
        ASSERT_EQ(RunTool({d + program}, {.strOut = d + program + ".out"}), 0) << program;
        // EXPECT_TRUE keeps a failure from printing both very long outputs.
        EXPECT_TRUE(ReadFile(d + program + ".out") == expected) << program << ": the samples differ";
    }
}

// Parts are 32,767 bytes at most. For example, U8 with 70,000 samples needs 3 parts, since 2 *
// 32,767 = 65,534 is less than 70,000. S16 with 16,384 samples is 32,768 bytes, one byte over a
// single part, so it needs 2. S16 with 40,000 samples is 80,000 bytes, which needs 3.
INSTANTIATE_TEST_SUITE_P(EveryFormat, PlayerInParts,
                         ::testing::Values(PartsCase{ESampleFormat::U8, true, 70000, 3}, PartsCase{ESampleFormat::S8, false, 40000, 2},
                                           PartsCase{ESampleFormat::S16, true, 40000, 3}, PartsCase{ESampleFormat::S16, false, 16384, 2},
                                           PartsCase{ESampleFormat::Ulaw, true, 32768, 2}, PartsCase{ESampleFormat::Ima4, false, 140000, 3}),
                         [](const auto& test) {
                             return std::string(SampleFormatName(test.param.format)) + (test.param.progmem ? "_progmem" : "") +
                                    "_" + std::to_string(test.param.parts);
                         });

// A header of one part's bytes or fewer keeps its one array.
TEST(PlayerInParts, OnePartKeepsTheArray)
{
    // 32,767 one-byte samples is exactly the largest single part, so the data stays in one array
    // sized by snd_BYTES.
    const std::string header = SinkHeader("snd", ESampleFormat::U8, true, Sound(32767));
    EXPECT_NE(header.find("static const uint8_t snd[snd_BYTES] PROGMEM = {"), std::string::npos);
    EXPECT_EQ(header.find("snd_PART"), std::string::npos);
    EXPECT_EQ(header.find("QUAVEL_PART"), std::string::npos);
}

TEST(PlayerOnAvr, CompilesForTheAtmega328PAndTheDecodersSizeIsReported)
{
    if (!HaveTool("avr-gcc") || !HaveTool("avr-size")) {
        GTEST_SKIP() << "avr-gcc is not installed (gcc-avr and avr-libc; scripts/install-deps installs them "
                        "with make test): the AVR build of the player is not checked";
    }
    CScratchDir dir;
    const std::string d = dir.Root().string() + "/";
    // The list ends with -o so that the output name given with each build follows it.
    const std::vector<std::string> avr = {"avr-gcc", "-mmcu=atmega328p", "-Os", "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", "-o"};
    // The same skeleton with the array read directly, so the difference is the player.
    std::ofstream(d + "base.c") << Header("snd", ESampleFormat::U8, true, Sound(64))
                                << "volatile uint8_t out;\nint main(void)\n{\n    uint16_t i;\n"
                                   "    for (i = 0; i < snd_BYTES; ++i)\n        out = pgm_read_byte(&snd[i]);\n"
                                   "    return 0;\n}\n";
    ASSERT_EQ(RunTool(Args({avr, {d + "base.elf", d + "base.c"}})), 0);
    // The base program reads the same array without the player. Its code size is subtracted from
    // each player build.
    const long base = AvrTextSize(d + "base.elf");
    for (ESampleFormat f : {ESampleFormat::U8, ESampleFormat::S8, ESampleFormat::S16, ESampleFormat::Ulaw, ESampleFormat::Ima4}) {
        // Formats that take one byte per sample get 64 samples, S16 gets 32, and the others get
        // 128.
        const auto samples = Sound(BytesForSamples(f, 64) == 64 ? 64 : f == ESampleFormat::S16 ? 32 : 128);
        const std::string name = SampleFormatName(f);
        std::ofstream(d + name + ".c") << Header("snd", f, true, samples) + BankText("bank", {"snd"})
                                       << "volatile uint8_t out;\nint main(void)\n{\n    snd_state st;\n    uint16_t i;\n"
                                          "    snd_begin(&st);\n    for (i = 0; i < snd_LENGTH; ++i)\n"
                                          "        out = snd_next_u8(&st);\n    return 0;\n}\n";
        ASSERT_EQ(RunTool(Args({avr, {d + name + ".elf", d + name + ".c"}})), 0) << name;
        const long size = AvrTextSize(d + name + ".elf");
        // The step table is data: 89 words in flash.
        const long table = f == ESampleFormat::Ima4 ? 2 * kImaStepCount : 0;
        // The decoder's own code is the build's size minus the base and, for ima4, minus the step
        // table stored as data.
        std::printf("ATmega328P, -Os: the %s player takes %ld bytes of code (+%ld of table)\n", name.c_str(),
                    size - base - table, table);
        // The size is recorded as a test property as well as printed, so it appears in the test
        // report.
        RecordProperty("avr_player_bytes_" + name, std::to_string(size - base - table));
        if (f == ESampleFormat::Ima4) {
            // Only the ima4 player's size is bounded. The other formats' sizes are reported only.
            EXPECT_LT(size - base - table, 300);
        }
    }
}

// The player run on a simulated ATmega328P (simavr), where int is 16 bits: the sequence of
// next_u8 and of next_s16 as hex through the UART, compared with the core's.
TEST(PlayerOnAvr, PlaysOnTheSimulatedBoardWhatTheCoreDecodes)
{
    if (!HaveTool("avr-gcc") || !HaveTool("simavr")) {
        GTEST_SKIP() << "avr-gcc or simavr is not installed: the player is not run on a simulated ATmega328P";
    }
    CScratchDir dir;
    const std::string d = dir.Root().string() + "/";
    const auto samples = Sound(301);
    for (ESampleFormat f : {ESampleFormat::U8, ESampleFormat::S8, ESampleFormat::S16, ESampleFormat::Ulaw, ESampleFormat::Ima4}) {
        const std::string name = SampleFormatName(f);
        // The program prints 'S', then two hex digits for each next_u8 value, then four digits
        // (high byte first) for each next_s16 value, then 'E'. cli() before sleep_mode() leaves no
        // interrupt that could wake the core, and the timeout bounds the run.
        std::ofstream(d + name + ".c")
            << "#include <avr/io.h>\n#include <avr/interrupt.h>\n#include <avr/sleep.h>\n"
            << Header("snd", f, true, samples)
            << "static void put(uint8_t c) { while (!(UCSR0A & (1 << UDRE0))) {} UDR0 = c; }\n"
               "static void hex(uint8_t v) { put((uint8_t)\"0123456789abcdef\"[v >> 4]); put((uint8_t)\"0123456789abcdef\"[v & 15]); }\n"
               "int main(void)\n{\n    snd_state st;\n    uint16_t i;\n    UCSR0B = 1 << TXEN0;\n    put('S');\n"
               "    snd_begin(&st);\n    for (i = 0; i < snd_LENGTH; ++i) hex(snd_next_u8(&st));\n"
               "    snd_begin(&st);\n    for (i = 0; i < snd_LENGTH; ++i) {\n"
               "        uint16_t v = (uint16_t)snd_next_s16(&st);\n        hex((uint8_t)(v >> 8));\n        hex((uint8_t)v);\n    }\n"
               "    put('E');\n    put('\\n');\n    cli();\n    sleep_mode();\n    return 0;\n}\n";
        ASSERT_EQ(RunTool({"avr-gcc", "-mmcu=atmega328p", "-Os", "-std=c99", "-Wall", "-Wextra", "-Werror", "-o", d + name + ".elf",
                       d + name + ".c"}),
                  0);
        // simavr writes the UART's output to its standard error.
        ASSERT_EQ(RunTool({"timeout", "60", "simavr", "-m", "atmega328p", "-f", "16000000", d + name + ".elf"},
                      {.strOut = NullDevice(), .strErr = d + name + ".out"}),
                  0);
        // The regular expression removes ANSI colour sequences, ESC [ followed by digits and
        // semicolons and ending in m, which may surround the UART text.
        std::string out = std::regex_replace(ReadFile(d + name + ".out"), std::regex("\x1b\\[[0-9;]*m"), "");
        // The hex digits are lowercase, so 'S' and 'E' can never appear inside the data and safely
        // mark where it starts and ends.
        const auto from = out.find('S'), to = out.find('E');
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << out;
        std::string got;
        for (char c : out.substr(from + 1, to - from - 1))
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
                got += c;

        // The core's expected text is read back as numbers. The first samples.size() numbers are
        // the u8 values, each printed as two hex digits.
        std::istringstream expected(Expected(f, samples));
        std::string want;
        char text[8];
        for (std::size_t i = 0; i < samples.size(); ++i) {
            int v = 0;
            expected >> v;
            std::snprintf(text, sizeof text, "%02x", v);
            want += text;
        }
        // These are the two 128 values for the calls past the end, which the board program does
        // not make.
        for (int skip = 0; skip < 2; ++skip) {
            int v = 0;
            expected >> v;
        }
        for (std::size_t i = 0; i < samples.size(); ++i) {
            int v = 0;
            expected >> v;
            // The mask keeps the 16-bit two's complement of the value, matching the board's cast
            // to uint16_t. For example, -2 becomes fffe.
            std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(v) & 0xFFFFu);
            want += text;
        }
        EXPECT_EQ(got, want) << name;
    }
}

}  // namespace
}  // namespace quavel::test
