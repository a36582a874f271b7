// Names meet the compilers: every name a header may be given is refused or builds with gcc, g++ and
// avr-gcc, every name made from a file name builds (in an Arduino sketch too), a bank refuses
// sounds whose names would meet, and the table of predefined names holds what the installed
// compilers and Arduino core define.
#include "support/CliRun.h"
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include "output/Boards.h"
#include "output/CName.h"
#include "output/HeaderNames.h"
#include "output/Player.h"
#include "output/PredefinedNames.h"
#include "output/Sketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

namespace quavel::test {
namespace {

// 800 samples of a ramp, mono 8-bit at 8000 Hz, with a smpl chunk's loop over frames [100, 500]
// where looped.
Bytes Sound(bool looped = false)
{
    Bytes data(800);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    CWavBuilder wav;
    wav.Fmt(1, 8000, 8);
    if (looped) {
        Bytes smpl(60, 0);
        const auto put = [&](std::size_t at, std::uint8_t lo, std::uint8_t hi) {
            smpl[at] = lo;
            smpl[at + 1] = hi;
        };
        put(8, 0x24, 0xF4);  // 125,000 ns a sample
        put(12, 60, 0);      // middle C
        put(28, 1, 0);       // one loop
        put(44, 100, 0);
        put(48, 0xF4, 1);    // 500
        wav.Chunk("smpl", smpl);
    }
    return wav.Data(data).Build();
}

// Every compiler the headers must build with; the ones not installed are left out with a note.
std::vector<std::vector<std::string>> Compilers()
{
    const std::vector<std::string> warnings = {"-Wall", "-Wextra", "-Werror", "-pedantic", "-fsyntax-only"};
    std::vector<std::vector<std::string>> compilers = {Args({{QUAVEL_C_COMPILER}, warnings}),
                                                       Args({{QUAVEL_CXX_COMPILER, "-x", "c++"}, warnings})};
    if (HaveTool("avr-gcc")) {
        for (const std::string mcu : {"atmega328p", "atmega2560"}) {
            compilers.push_back(Args({{"avr-gcc", "-mmcu=" + mcu, "-Os"}, warnings}));
            compilers.push_back(Args({{"avr-gcc", "-mmcu=" + mcu, "-Os", "-x", "c++"}, warnings}));
        }
    } else {
        std::cout << "[  SKIPPED ] avr-gcc is not installed: the headers are built for the desktop only\n";
    }
    return compilers;
}

// A program that includes each header and plays its sound, built by every compiler.
void ExpectBuilds(const CScratchDir& dir, const std::vector<std::pair<std::string, std::string>>& headers, bool loop)
{
    std::string text;
    for (const auto& [header, name] : headers)
        text += "#include \"" + header + "\"\n";
    text += "int main(void)\n{\n    int total = 0;\n";
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::string& n = headers[i].second;
        const std::string q = "q" + std::to_string(i);
        text += "    {\n        " + n + "_state " + q + ";\n        " + n + "_begin(&" + q + ");\n";
        if (loop)
            text += "        " + n + "_loop(&" + q + ");\n";
        text += "        total += " + n + "_next_u8(&" + q + ") + " + n + "_RATE + (int)" + n + "_LENGTH;\n    }\n";
    }
    std::ofstream(dir.Path("main.c")) << text << "    return total == 0;\n}\n";
    for (const std::vector<std::string>& compiler : Compilers())
        EXPECT_TRUE(Succeeds(Args({compiler, {"-I" + dir.Root().string(), dir.Path("main.c")}}), dir.Path("log")));
}

// The words of the player's text: each is refused as a name or builds.
std::vector<std::string> PlayerWords()
{
    std::string text = PlayerText("snd", ESampleFormat::Ima4, true) + PlayerText("snd", ESampleFormat::Ulaw, true) +
                       PlayerText("snd", ESampleFormat::U8, false) + LoopText("snd", ESampleFormat::Ima4);
    std::set<std::string> words;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i;
        while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
            ++j;
        if (j > i && !std::isdigit(static_cast<unsigned char>(text[i])) && text.compare(i, 3, "snd") != 0)
            words.insert(text.substr(i, j - i));
        i = std::max(j, i + 1);
    }
    return {words.begin(), words.end()};
}

TEST(HeaderNames, EveryNameIsRefusedOrBuildsAndEveryMadeNameBuilds)
{
    CScratchDir dir;
    const std::string in = dir.Write("in.wav", Sound());
    std::vector<std::string> names = {"linux", "unix", "i386", "std", "posix", "std1", "AVR", "SREG", "PORTB", "SP",
                                      "OCR2A", "RAMEND", "TIMER1_COMPA_vect", "memcpy_P", "QUAVEL_UNUSED",
                                      "QUAVEL_FLASH", "QUAVEL_FLASH_BYTE", "QUAVEL_PLAYER_COMMON", "quavel_u8_from_s16",
                                      "quavel_ima_step", "QUAVEL_beep_H", "st", "b", "beep", "sound", "index"};
    for (const std::string& word : PlayerWords())
        if (std::find(names.begin(), names.end(), word) == names.end())
            names.push_back(word);
    for (const char* format : {"u8", "s16", "ima4"}) {
        SCOPED_TRACE(format);
        CScratchDir headers;
        std::vector<std::pair<std::string, std::string>> built;
        for (const std::string& name : names) {
            const std::string h = "h" + std::to_string(built.size()) + ".h";
            const std::vector<std::string> common = {"--hq", "--progmem", "--sample-format", format, "--loop", "0.01:0.05"};
            std::vector<std::string> args = {"convert", in, headers.Path(h), "--c-array", name};
            args.insert(args.end(), common.begin(), common.end());
            const CRun given = RunCli(args);
            if (!CNameProblem(name).empty()) {
                EXPECT_EQ(given.code, 2) << name;
                EXPECT_NE(given.err.find(CNameProblem(name)), std::string::npos) << given.err;
                // Made from the header's file name, the name goes its own way; in a folder of
                // their own, such headers hide no system header (stdint.h) from the others.
                std::filesystem::create_directories(headers.Path("made"));
                const std::string made = "made/" + name + ".h";
                args = {"convert", in, headers.Path(made), "--c-array"};
                args.insert(args.end(), common.begin(), common.end());
                ASSERT_EQ(RunCli(args).code, 0) << name;
                built.emplace_back(made, CNameFromFileName(made));
            } else {
                ASSERT_EQ(given.code, 0) << name << ": " << given.err;
                built.emplace_back(h, name);
            }
        }
        ExpectBuilds(headers, built, true);
    }
}

TEST(HeaderNames, NoNameIsMadeThatACompilerOrIncludeDefines)
{
    std::vector<std::string_view> all(CompilerMacroNames().begin(), CompilerMacroNames().end());
    all.insert(all.end(), IncludedHeaderNames().begin(), IncludedHeaderNames().end());
    all.insert(all.end(), ArduinoCoreNames().begin(), ArduinoCoreNames().end());
    all.insert(all.end(), SharedHeaderNames().begin(), SharedHeaderNames().end());
    for (std::string_view name : all) {
        EXPECT_NE(CNameProblem(std::string(name)), "") << name;
        const std::string made = CNameFromFileName(std::string(name) + ".wav");
        EXPECT_EQ(CNameProblem(made), "") << name << " -> " << made;
    }
    EXPECT_TRUE(std::is_sorted(CompilerMacroNames().begin(), CompilerMacroNames().end()));
    EXPECT_TRUE(std::is_sorted(IncludedHeaderNames().begin(), IncludedHeaderNames().end()));
    EXPECT_TRUE(std::is_sorted(ArduinoCoreNames().begin(), ArduinoCoreNames().end()));
}

// scripts/c-names run again here finds no name the table lacks (a table made by older compilers
// may hold more).
TEST(HeaderNames, TableHoldsWhatTheInstalledCompilersDefine)
{
    REQUIRE_TOOL("avr-gcc");
    CScratchDir dir;
    ASSERT_TRUE(Succeeds({"sh", QUAVEL_C_NAMES_SCRIPT}, dir.Path("log"), {.strOut = dir.Path("names.cpp")}));
    std::istringstream text(ReadFile(dir.Path("names.cpp")));
    std::size_t found = 0;
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("    \"", 0) != 0)
            continue;
        std::istringstream items(line);
        for (std::string item; items >> item; ++found) {
            const std::string name = item.substr(1, item.find('"', 1) - 1);
            EXPECT_TRUE(IsCompilerMacro(name) || IsIncludedHeaderName(name) || IsArduinoCoreName(name))
                << name << ": run scripts/c-names";
        }
    }
    EXPECT_GT(found, 1000u);
}

// The Arduino AVR core a sketch is built against: Debian's arduino-core-avr, or ARDUINO_AVR's folder.
std::string ArduinoCore()
{
    const char* folder = std::getenv("ARDUINO_AVR");
    return folder != nullptr ? folder : "/usr/share/arduino/hardware/arduino/avr";
}

// Sounds named after what <Arduino.h> declares, each header played in one sketch that also calls
// what it would hide, built as the Arduino build compiles a sketch for an Uno and a Mega 2560.
TEST(HeaderNames, MadeNamesBuildInAnArduinoSketch)
{
    const std::string core = ArduinoCore();
    if (!std::filesystem::exists(core + "/cores/arduino/Arduino.h"))
        GTEST_SKIP() << "no Arduino AVR core at " << core << " (apt-get install arduino-core-avr)";
    REQUIRE_TOOL("avr-g++");
    const std::pair<const char*, const char*> sounds[] = {
        {"tone.wav", "u8"}, {"Serial.wav", "s8"}, {"HIGH.wav", "s16"}, {"A0.wav", "ulaw"}, {"stdin.wav", "ima4"},
        {"abs.wav", "u8"}, {"loop.wav", "s16"}, {"String.wav", "ima4"}, {"A15.wav", "u8"}, {"LED_BUILTIN.wav", "u8"},
    };
    CScratchDir dir;
    std::filesystem::create_directories(dir.Path("made"));
    std::string text = "#include <Arduino.h>\n";
    std::string play;
    for (std::size_t i = 0; i < std::size(sounds); ++i) {
        const auto& [file, format] = sounds[i];
        // Each header is named after its sound (the names are made from the header's file name),
        // in a folder of its own, where it hides none of the core's headers.
        const std::string h = "made/" + std::filesystem::path(file).replace_extension(".h").string();
        const std::string n = CNameFromFileName(file), q = "q" + std::to_string(i);
        const CRun r = RunCli({"convert", dir.Write(file, Sound()), dir.Path(h), "--c-array", "--hq", "--progmem",
                               "--sample-format", format, "--loop", "0.01:0.05"});
        ASSERT_EQ(r.code, 0) << file << ": " << r.err;
        text += "#include \"" + h + "\"\n";
        play += "    " + n + "_state " + q + ";\n    " + n + "_begin(&" + q + ");\n    " + n + "_loop(&" + q +
                ");\n    analogWrite(9, " + n + "_next_u8(&" + q + ") + " + n + "_RATE + (int)" + n + "_LENGTH);\n";
    }
    std::ofstream(dir.Path("sketch.cpp"))
        << text << "\nvoid setup()\n{\n    Serial.begin(9600);\n    Serial.print(String(abs(-1)));\n    pinMode(LED_BUILTIN, OUTPUT);\n"
        << "    digitalWrite(LED_BUILTIN, HIGH);\n    tone(8, analogRead(A0));\n    fputc(getc(stdin), stdout);\n}\n\n"
        << "void loop()\n{\n" << play << "}\n";
    // platform.txt's recipe for a sketch, its warnings all on and fatal.
    const std::vector<std::string> flags = {
        "-c", "-Os", "-Wall", "-Wextra", "-Werror", "-std=gnu++11", "-fpermissive", "-fno-exceptions", "-ffunction-sections",
        "-fdata-sections", "-fno-threadsafe-statics", "-DF_CPU=16000000L", "-DARDUINO=10819", "-DARDUINO_ARCH_AVR",
        "-I" + core + "/cores/arduino", "-I" + dir.Root().string(), dir.Path("sketch.cpp"), "-o", dir.Path("sketch.o")};
    const std::vector<std::vector<std::string>> boards = {
        {"-mmcu=atmega328p", "-DARDUINO_AVR_UNO", "-I" + core + "/variants/standard"},
        {"-mmcu=atmega2560", "-DARDUINO_AVR_MEGA2560", "-I" + core + "/variants/mega"}};
    for (const std::vector<std::string>& board : boards)
        EXPECT_TRUE(Succeeds(Args({{"avr-g++"}, board, flags}), dir.Path("log")));
}

struct CNamingCase {
    std::string strInput;   // a file of the scratch folder, or "-": standard input
    std::string strOutput;  // the same; "DIR/": a batch into the folder DIR
    std::vector<std::string> options;
    std::string strWritten;  // the file a batch writes
    std::string strName;     // what the header's names are made from; empty: hex text, no header
};

// A header's names come from the header's own file where OUTPUT is one, from the input otherwise;
// --c-array NAME wins, and --board on an AVR makes OUTPUT.h the header.
TEST(HeaderNames, AHeaderIsNamedAfterItsFileOrElseItsInput)
{
    const CNamingCase cases[] = {
        {"voice48k.wav", "voice.h", {"--c-array"}, "", "voice"},
        {"voice48k.wav", "voice.h", {"--c-array", "--hq"}, "", "voice"},
        {"voice48k.wav", "2 Voice.h", {"--c-array"}, "", "wav_2_Voice"},
        {"voice48k.wav", "voice.h", {"--c-array", "chime"}, "", "chime"},
        {"voice48k.wav", "voice.txt", {"--c-array"}, "", "voice48k"},
        {"voice48k.wav", "-", {"--c-array"}, "", "voice48k"},
        {"-", "voice.h", {"--c-array"}, "", "voice"},
        {"-", "voice.txt", {"--c-array"}, "", "voice"},
        {"-", "-", {"--c-array"}, "", "sound"},
        {"voice48k.wav", "DIR/", {"--c-array"}, "DIR/voice48k.h", "voice48k"},
        {"voice48k.wav", "voice.h", {"--board", "uno"}, "", "voice"},
        {"voice48k.wav", "voice.h", {"--board", "attiny85", "--hq", "--loop", "0.01:0.05"}, "", "voice"},
        {"voice48k.wav", "voice.h", {"--board", "esp32"}, "", "voice"},
        {"voice48k.wav", "voice.h", {"--rate", "8000"}, "", "voice"},
        {"voice48k.wav", "voice.txt", {"--board", "uno"}, "", ""},
        {"voice48k.wav", "-", {"--board", "mega2560"}, "", ""},
        {"voice48k.wav", "DIR/", {"--board", "nano"}, "DIR/voice48k.txt", ""},
        {"voice48k.wav", "DIR/", {"--board", "nano", "--c-array"}, "DIR/voice48k.h", "voice48k"},
    };
    const Bytes sound = Sound();
    for (const CNamingCase& c : cases) {
        CScratchDir dir;
        std::vector<std::string> args = {"convert", c.strInput == "-" ? "-" : dir.Write(c.strInput, sound),
                                         c.strOutput == "-" ? "-" : dir.Path(c.strOutput)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.strInput + " " + c.strOutput + " " + c.options.back());
        std::istringstream in(std::string(sound.begin(), sound.end()));
        std::ostringstream out, err;
        ASSERT_EQ(cli::run(args, in, out, err), 0) << err.str();
        const std::string written = c.strOutput == "-"   ? out.str()
                                    : c.strWritten.empty() ? ReadFile(dir.Path(c.strOutput))
                                                           : ReadFile(dir.Path(c.strWritten));
        if (c.strName.empty()) {
            EXPECT_EQ(written.rfind("0x", 0), 0u) << written.substr(0, 80);
            continue;
        }
        EXPECT_NE(written.find("\n#define " + c.strName + "_RATE 8000\n"), std::string::npos) << written.substr(0, 400);
        // An AVR board keeps the array in flash.
        const auto board = std::find(args.begin(), args.end(), "--board");
        const bool avr = board != args.end() && *std::next(board) != "esp32";
        EXPECT_EQ(written.find(" PROGMEM = {") != std::string::npos, avr);
    }
}

struct CBankCase {
    std::vector<std::string> files;  // a '+' in front: the file has a loop of its own
    std::vector<std::string> options;
    std::string strRefusal;          // DIR stands for the files' folder; empty: the bank is written, and builds
};

TEST(HeaderNames, BankRefusesSoundsWhoseNamesWouldMeet)
{
    const CBankCase cases[] = {
        {{"kick.wav", "kick_loop.wav"}, {"--loop", "0.01:0.05"},
         "DIR/kick.wav and DIR/kick_loop.wav would both declare 'kick_loop' in the header; rename one of the files"},
        {{"+kick.wav", "kick_loop.wav"}, {}, "would both declare 'kick_loop'"},
        {{"kick.wav", "kick_loop.wav"}, {}, ""},
        {{"a.wav", "a_state.wav"}, {}, "DIR/a.wav and DIR/a_state.wav would both declare 'a_state'"},
        {{"a.wav", "a_begin.wav"}, {}, "would both declare 'a_begin'"},
        {{"a.wav", "a_LENGTH.wav"}, {}, "would both declare 'a_LENGTH'"},
        {{"a.wav", "a_next_u8.wav"}, {"--sample-format", "s16"}, "would both declare 'a_next_u8'"},
        {{"a.wav", "a_LOOP_PRED.wav"}, {"--sample-format", "ima4", "--loop", "0.01:0.05"}, "would both declare 'a_LOOP_PRED'"},
        {{"a.wav", "a_LOOP_PRED.wav"}, {"--sample-format", "u8", "--loop", "0.01:0.05"}, ""},
        {{"beep.wav", "state.wav"}, {}, "DIR/state.wav and the bank 'sfx' would both declare 'sfx_state' in the header; rename "
                                        "the file or give the bank another name with --name"},
        {{"sounds.wav", "beep.wav"}, {}, "would both declare 'sfx_sounds'"},
        {{"beep.wav", "BANK_sfx.wav"}, {}, "would both declare 'QUAVEL_BANK_sfx_H'"},
        {{"sfx.wav", "beep.wav"}, {}, "would meet the bank's own names"},
        {{"linux.wav", "b.wav", "st.wav", "PORTB.wav"}, {"--sample-format", "ima4", "--loop", "0.01:0.05"}, ""},
    };
    for (const CBankCase& c : cases) {
        CScratchDir dir;
        std::vector<std::string> args = {"bank", dir.Path("sfx.h")};
        std::vector<std::pair<std::string, std::string>> sounds;
        for (const std::string& f : c.files) {
            const bool looped = f[0] == '+';
            args.push_back(dir.Write(f.substr(looped ? 1 : 0), Sound(looped)));
            sounds.emplace_back("sfx.h", CNameFromFileName(args.back()));
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CRun r = RunCli(args);
        SCOPED_TRACE(args[2] + " " + args[3]);
        if (!c.strRefusal.empty()) {
            EXPECT_EQ(r.code, 2) << r.err;
            std::string refusal = c.strRefusal;
            for (std::size_t at; (at = refusal.find("DIR")) != std::string::npos;)
                refusal.replace(at, 3, dir.Root().string());
            EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir.Path("sfx.h")));
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.err;
        // The bank's own names and the first sound's, played through the table and alone.
        std::ofstream(dir.Path("main.c")) << "#include \"sfx.h\"\nint main(void)\n{\n    sfx_state st;\n"
                                          << "    " << sounds[0].second << "_state one;\n    sfx_begin(&st, sfx_"
                                          << sounds.back().second << ");\n    " << sounds[0].second
                                          << "_begin(&one);\n    return sfx_next_u8(&st) + " << sounds[0].second
                                          << "_next_u8(&one) + sfx_COUNT;\n}\n";
        for (const std::vector<std::string>& compiler : Compilers())
            EXPECT_TRUE(Succeeds(Args({compiler, {dir.Path("main.c")}}), dir.Path("log")));
    }
}

// The sketch templates' own identifiers are names no sound can take, so a sound's header never
// meets them: each one is refused as a header's name (a keyword, a name of the compilers, of
// avr-libc or of the Arduino core, a quavel_ name), avr-libc's own with a leading '_' (which no
// name made from a file has), and none is a name the header of a sound called quavel or QUAVEL
// declares.
TEST(HeaderNames, SketchTemplatesOwnNamesMeetNoSound)
{
    std::set<std::string> headers;
    for (const char* name : {"quavel", "QUAVEL"})
        for (const std::string& id : AnySoundHeaderNames(name))
            headers.insert(id);
    for (const std::string& id : SharedHeaderNames())
        headers.insert(id);
    std::size_t checked = 0;
    for (const CBoard* board : BoardsBySketch()) {
        if (!board->pSketch)
            continue;
        for (bool bank : {false, true})
            for (const CSketchFile& f : SketchFiles(board->pszOption, "Qv9folder", "Qv9sound", bank, "Qv9first")) {
                if (f.strName == "Makefile")
                    continue;
                std::string text;  // the C text without its comments and #include lines
                for (std::size_t i = 0; i < f.strText.size(); ++i) {
                    if (f.strText.compare(i, 2, "//") == 0 || f.strText.compare(i, 8, "#include") == 0)
                        i = f.strText.find('\n', i);
                    else if (f.strText.compare(i, 2, "/*") == 0)
                        i = f.strText.find("*/", i) + 1;
                    else
                        text += f.strText[i];
                    if (i == std::string::npos)
                        break;
                }
                for (std::size_t i = 0; i < text.size();) {
                    const auto idChar = [&](std::size_t at) { return std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'; };
                    if (!idChar(i)) {
                        ++i;
                        continue;
                    }
                    std::size_t j = i;
                    while (j < text.size() && idChar(j))
                        ++j;
                    const std::string id = text.substr(i, j - i);
                    // A directive, and a member (.rate), are no names a sound's could meet.
                    const char before = i > 0 ? text[i - 1] : ' ';
                    i = j;
                    if (std::isdigit(static_cast<unsigned char>(id[0])) || id.find("Qv9") != std::string::npos ||
                        before == '#' || before == '.' || before == '>')
                        continue;
                    ++checked;
                    EXPECT_TRUE(!CNameProblem(id).empty() || id[0] == '_') << f.strName << " of " << board->pszOption
                                                                            << ": a sound could be named '" << id << "'";
                    EXPECT_EQ(headers.count(id), 0u) << f.strName << " of " << board->pszOption << ": '" << id
                                                     << "' is a header's name too";
                }
            }
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace quavel::test
