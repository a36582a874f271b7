#include "support/CliRun.h"
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include "cli/Cli.h"
#include "convert/Conversion.h"
#include "os/Path.h"
#include "output/Budget.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <system_error>

namespace quavel::test {
namespace {

class Cli : public ::testing::Test {
protected:
    CScratchDir dir;
    std::string stereo = dir.Write("ten.wav", TenSecondStereo());
    std::string mono = dir.Write("mono.wav", CWavBuilder().Fmt(1, 8000, 8).Data({0x00, 0x7f, 0x80, 0xff}).Build());
};

TEST_F(Cli, InfoShowsTheReadOut)
{
    CRun r = RunCli({"info", stereo, "--exact"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The window's read-out, then what the command line adds.
    EXPECT_EQ(r.out.rfind("Sample per sec: 44100 Hz\nChannel: 2\nBit per sample: 16\nSize: 1764000 Bytes\n"
                          "Length: 10.00 Sec\nOutput size: 80000 Bytes\nSample duration: 125 MicroSec\nFormat: ", 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find("\nFrames: 441000\nExact conversion: yes\nRecords: 80000 (exact, 8000 Hz)\n"), std::string::npos) << r.out;
    r = RunCli({"info", "--rate", "16000", stereo, "--exact"});
    EXPECT_NE(r.out.find("Output size: 160000 Bytes\nSample duration: 62 MicroSec\n"), std::string::npos);
    // Records is what convert writes, where the window's arithmetic says one less.
    const std::string odd = dir.Write("odd.wav", StereoWav(44100, std::vector<std::int16_t>(2 * 4410, 5)));
    r = RunCli({"info", odd, "--exact"});
    EXPECT_NE(r.out.find("Output size: 800 Bytes"), std::string::npos);
    EXPECT_NE(r.out.find("Records: 801 "), std::string::npos);
    EXPECT_EQ(RunCli({"convert", odd, "-", "--exact"}).out.size(), 801u * 5 + 1);
    // The bytes each sample format would take, in the filtered conversion's count: 4416 frames
    // make 801 samples, the last ima4 byte half used.
    const std::string longer = dir.Write("longer.wav", StereoWav(44100, std::vector<std::int16_t>(2 * 4416, 5)));
    r = RunCli({"info", longer, "--exact"});
    EXPECT_NE(r.out.find("\nBytes u8/ulaw/ima4: 801 / 801 / 401 (filtered, 8000 Hz)\n"), std::string::npos) << r.out;
    const auto j = nlohmann::json::parse(RunCli({"info", longer, "--json", "--sample-format", "ima4"}).out);
    EXPECT_EQ(j["records"], 401);
    EXPECT_EQ(j["bytes"], nlohmann::json::parse(R"({"u8": 801, "ulaw": 801, "ima4": 401})"));
}

TEST_F(Cli, ConvertWritesWhatSaveWrites)
{
    const std::string out8k = dir.Path("a.txt"), out16k = dir.Path("b.txt");
    EXPECT_EQ(RunCli({"convert", stereo, out8k, "--exact"}).code, 0);
    EXPECT_EQ(RunCli({"convert", stereo, out16k, "--rate=16000", "--exact"}).code, 0);
    EXPECT_EQ(std::filesystem::file_size(out8k), 400001u);
    EXPECT_EQ(std::filesystem::file_size(out16k), 800006u);

    CRun r = RunCli({"convert", mono, "-", "--exact"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string("0x00,0x7f,0x80,0xff,\0", 21));
}

TEST_F(Cli, FailuresNameTheFileSayWhatToDoAndWriteNothing)
{
    const std::string out = dir.Path("out.txt");
    struct {
        std::string input;
        std::vector<std::string> more;
        std::string said;  // after "quavel-cli: INPUT: "
    } cases[] = {
        {mono, {"--rate", "4000"},
         "Error num channel: mono 8-bit at 8000 Hz is copied only at its own rate (--rate 8000); without --exact the filtered conversion converts any format"},
        // A rate past the largest int32: no --rate can match it.
        {dir.Write("m4e9.wav", CWavBuilder().Fmt(1, 4000000000u, 8).Data({0x80}).Build()), {},
         "Error num channel: its sample rate (4000000000 Hz) is beyond the largest rate (2147483647 Hz); without --exact the filtered conversion converts any format"},
        {dir.Write("m16.wav", CWavBuilder().Fmt(1, 22050, 16).Data({0, 0}).Build()), {},
         "Error num channel: mono 16-bit is not taken by the exact conversion (stereo 16-bit, or mono 8-bit at the "
         "target rate); without --exact the filtered conversion converts any format"},
        // 8-bit mono at the target rate, but µ-law: copying it would write noise.
        {dir.Write("ulaw.wav", CWavBuilder().Fmt(1, 8000, 8, 18, 7).Data({0xff, 0x7f}).Build()), {},
         "Error num channel: its samples are \u00b5-law, not PCM; without --exact the filtered conversion converts any format"},
        {dir.Write("short-ext.wav", CWavBuilder().Fmt(1, 8000, 8, 18, 0xFFFE).Data({0x80}).Build()), {},
         "Error num channel: its extensible format chunk is too short to say how the samples are coded; without --exact the filtered conversion converts any format"},
        {dir.Path("missing.wav"), {}, "WAVE\u30d5\u30a1\u30a4\u30eb\u304c\u958b\u3051\u307e\u305b\u3093\u3067\u3057\u305f\u3002: there is no such file; check the name and the folder"},
        {dir.Write("x.flac", Bytes{'f', 'L', 'a', 'C', 0, 0, 0, 34}), {},
         "CWaveFile Error!: not a RIFF/WAVE file (it starts with 'fLaC')"},
        {dir.Write("nodata.wav", CWavBuilder().Fmt(2, 44100, 16).Build()), {},
         "CWaveFile Error!: the WAVE file has no 'data' chunk"},
        {dir.Path(""), {}, "WAVE\u30d5\u30a1\u30a4\u30eb\u304c\u958b\u3051\u307e\u305b\u3093\u3067\u3057\u305f\u3002: it is a folder, not a file"},
        // A rate outside what the file takes depends on the file: a failure, saying what it takes and why.
        {mono, {"--rate", "11025"},
         "--rate 11025 is outside what this file allows: only its own rate, 8000 Hz, because mono 8-bit is copied as it is; "
         "without --exact the filtered conversion converts it at that rate"},
        {stereo, {"--rate", "44101"},
         "--rate 44101 is outside what this file allows: 1 to 44100 Hz (stereo 16-bit is stepped down from its own rate), "
         "or 8000; without --exact the filtered conversion converts it at that rate"},
        {dir.Write("m16-22k.wav", CWavBuilder().Fmt(1, 22050, 16).Data({0, 0}).Build()), {"--rate", "44100"},
         "--rate 44100 is outside what this file allows: no rate, because mono 16-bit is not taken by the exact "
         "conversion (stereo 16-bit, or mono 8-bit at the target rate); without --exact the filtered conversion converts it at that rate"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"convert", c.input, out, "--exact"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        CRun r = RunCli(args);
        EXPECT_EQ(r.code, 1) << c.input;
        EXPECT_EQ(r.err, "quavel-cli: " + c.input + ": " + c.said + "\n");
        EXPECT_FALSE(std::filesystem::exists(out)) << c.input;
    }
    // info and a batch say the same of a rate the file does not take.
    const std::string slowRate = "--rate 44101 is outside what this file allows: 1 to 44100 Hz";
    CRun r = RunCli({"info", stereo, "--rate", "44101", "--exact"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("quavel-cli: " + stereo + ": " + slowRate, 0), 0u) << r.err;
    r = RunCli({"convert", stereo, "-o", dir.Path("batch"), "--rate", "44101", "--exact"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("quavel-cli: " + stereo + ": " + slowRate, 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("batch/ten.txt")));

    r = RunCli({"convert", stereo, dir.Path("no/folder/out.txt"), "--exact"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("quavel-cli: " + stereo + ": GENE01000007 ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(": cannot write the output: the folder '" + dir.Path("no/folder") + "' does not exist\n"),
              std::string::npos) << r.err;
}

// The filtered conversion's refusals in the exact conversion's manner: what is wrong with the
// file and what to do, the same for convert and info, and in the window's box after the name.
TEST_F(Cli, FilteredFailuresNameTheFileSayWhatToDoAndWriteNothing)
{
    const std::string out = dir.Path("out.txt");
    const std::string formats = "WAV, RF64, W64, AIFF, AU, CAF, FLAC, Ogg Vorbis, Opus, MP3, ...";
    const struct {
        std::string input;
        std::string why;  // after "quavel-cli: INPUT: cannot be read: "; in the window after "INPUT: "
    } cases[] = {
        {dir.Path("missing.wav"), "there is no such file; check the name and the folder"},
        {dir.Path(""), "it is a folder, not a file"},
        {dir.Write("empty.wav", Bytes{}), "the file is empty"},
        {dir.Write("tune.mid", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}),
         "not a sound file libsndfile reads (it starts with 'MThd'): " + formats},
        {dir.Write("clip.avi", Bytes{'R', 'I', 'F', 'F', 36, 0, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T'}),
         "not a sound file libsndfile reads (it starts with 'RIFF$\\x00\\x00\\x00AVI '): " + formats},
        {dir.Write("noise.bin", Bytes{0x00, 0xff, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}),
         "not a sound file libsndfile reads (it starts with '\\x00\\xffab'): " + formats},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string said = "quavel-cli: " + c.input + ": cannot be read: " + c.why + "\n";
        CRun r = RunCli({"convert", "--hq", c.input, out});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, said);
        EXPECT_FALSE(std::filesystem::exists(out));
        r = RunCli({"info", "--hq", c.input});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, said);
        EXPECT_EQ(r.out, "");

        CMessageRecorder messages;
        EXPECT_FALSE(OpenConversion(EMode::Filtered, c.input)->Opened());
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].strText, c.input + ": " + c.why);
    }
}

TEST_F(Cli, UsageErrorsSayWhatIsWrongInOneLine)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no command given: info, convert, bank or sketch"},
        {{"frobnicate"}, "unknown command 'frobnicate' (info, convert, bank or sketch)"},
        {{"info"}, "info takes one INPUT"},
        {{"convert", stereo}, "convert takes INPUT and OUTPUT"},
        {{"convert", stereo, mono, "x.txt"}, "several inputs need a folder to write to: -o DIR"},
        {{"info", stereo, "--rate"}, "--rate needs a value: a whole number of hertz"},
        {{"info", stereo, "--rate", "8k"}, "--rate takes a whole number of hertz, not '8k'"},
        {{"info", stereo, "--rate", "99999999999999999999"}, "--rate takes a whole number of hertz, not '99999999999999999999'"},
        {{"info", stereo, "--rate", "0", "--exact"}, "--rate takes 1 Hz or more, not 0"},
        {{"convert", stereo, "x.txt", "--rate", "0", "--exact"}, "--rate takes 1 Hz or more, not 0"},
        {{"info", stereo, "--loud"}, "unknown option '--loud'"},
        {{"convert", mono, "x.h", "--c-array", "my-sound"}, "--c-array: 'my-sound' is not a C identifier (letters, digits and '_', not starting with a digit)"},
        {{"convert", mono, "x.h", "--c-array", "NULL"}, "--c-array: 'NULL' is already defined by the header's includes or the program (main, NULL, uint8_t, ...)"},
        {{"convert", mono, "x.h", "--c-array", "_Snd"}, "--c-array: '_Snd' is reserved to the compiler (a leading '_' and a capital, or '__')"},
        {{"convert", mono, "x.h", "--c-array=int"}, "--c-array: 'int' is a keyword of C or C++"},
        {{"convert", mono, "x.h", "--c-array", ""}, "--c-array: the name is empty"},
        {{"convert", mono, "x.h", "--c-array=my-sound"}, "--c-array: 'my-sound' is not a C identifier (letters, digits and '_', not starting with a digit)"},
        {{"convert", mono, "x.txt", "--progmem"}, "--progmem and --per-line go with --c-array"},
        {{"convert", stereo, dir.Path("x.txt"), "--loop", "0:1"}, "--loop marks the loop in a C header: add --c-array"},
        {{"convert", stereo, "-o", dir.Path(""), "--loop", "0:1"}, "--loop marks the loop in a C header: add --c-array"},
        {{"convert", mono, "x.h", "--c-array", "--per-line", "0"}, "--per-line takes a whole number from 1 to 4096, not '0'"},
        {{"convert", mono, "x.h", "--c-array", "--per-line", "4097"}, "--per-line takes a whole number from 1 to 4096, not '4097'"},
        {{"convert", stereo, "x.txt", "--preview", "x.txt"}, "--preview needs a file of its own, not the output"},
        {{"convert", stereo, "-o", dir.Path("no/such")}, "the output folder '" + dir.Path("no/such") + "' cannot be made: '" + dir.Path("no") + "' does not exist"},
        {{"convert", stereo, "-o", dir.Path(""), "-j", "0"}, "--jobs takes a whole number from 1 up, not '0'"},
        {{"convert", stereo, mono, "-o", dir.Path(""), "--c-array=snd"}, "--c-array NAME names one array; with several inputs the names are made from the file names"},
        {{"convert", stereo, "-o", dir.Path(""), "--preview", "p.wav"}, "--preview writes one file: it takes one input and one OUTPUT"},
        {{"convert", stereo, "x.txt", "--hq", "--rate", "999"}, "--rate takes 1000 to 384000 Hz, not 999 (--exact steps a stereo 16-bit WAV down to 1 Hz)"},
        {{"convert", stereo, "x.txt", "--channel", "centre"}, "--channel takes left, right or mix, not 'centre'"},
        {{"convert", stereo, "x.txt", "--dither", "shaped"}, "--dither takes tpdf or none, not 'shaped'"},
        {{"convert", stereo, "x.txt", "--trim-silence=6"}, "--trim-silence takes a level in dBFS from -200 to 0 (--trim-silence=-50), not '6'"},
        {{"convert", stereo, "x.txt", "--fade", "-5"}, "--fade takes milliseconds (0 or more), not '-5'"},
        {{"convert", stereo, "x.txt", "--sample-format", "u4"}, "--sample-format takes u8, s8, s16, ulaw or ima4, not 'u4'"},
        {{"convert", stereo, "x.txt", "--sample-format", "ima4", "--ima-trellis", "257"}, "--ima-trellis takes a whole number from 0 to 256, not '257'"},
        {{"convert", stereo, "x.txt", "--sample-format", "ima4", "--ima-trellis", "-1"}, "--ima-trellis takes a whole number from 0 to 256, not '-1'"},
        {{"convert", stereo, "x.txt", "--ima-trellis", "8"}, "--ima-trellis goes with --sample-format ima4"},
        {{"convert", stereo, "x.txt", "--loop", "1.5"}, "--loop takes START:END in seconds with 0 <= START < END (--loop 0.25:1.5), not '1.5'"},
        {{"convert", stereo, "x.txt", "--loop", "1.5:0.25"}, "--loop takes START:END in seconds with 0 <= START < END (--loop 0.25:1.5), not '1.5:0.25'"},
        {{"convert", stereo, "x.txt", "--loop", "a:b"}, "--loop takes START:END in seconds with 0 <= START < END (--loop 0.25:1.5), not 'a:b'"},
        // Past the rounding to the sample: what is asked for would be dropped.
        {{"convert", stereo, "x.h", "--c-array", "--loop", "0.99995:1"}, "--loop 0.99995:1 rounds to no sample at 8000 Hz (its start and end fall on one): give a longer loop"},
        {{"convert", stereo, "x.h", "--c-array", "--loop", "0.9999375:1"}, "--loop 0.9999375:1 rounds to no sample at 8000 Hz (its start and end fall on one): give a longer loop"},
        {{"convert", stereo, "x.h", "--c-array", "--loop", "1e-9:2e-9"}, "--loop 1e-9:2e-9 rounds to no sample at 8000 Hz (its start and end fall on one): give a longer loop"},
        {{"convert", stereo, "x.h", "--c-array", "--loop", "0.5:0.50001", "--rate", "48000"}, "--loop 0.5:0.50001 rounds to no sample at 48000 Hz (its start and end fall on one): give a longer loop"},
        {{"convert", stereo, "x.txt", "--fade", "0.0624"}, "--fade 0.0624 rounds to no sample at 8000 Hz: give a longer fade, or --fade 0 for none"},
        {{"convert", stereo, "x.txt", "--fade", "0.01", "--rate", "48000"}, "--fade 0.01 rounds to no sample at 48000 Hz: give a longer fade, or --fade 0 for none"},
        {{"convert", stereo, "x.txt", "--loudness=-80"}, "--loudness takes a level in LUFS from -70 to 0 (--loudness -16), not '-80'"},
        {{"convert", stereo, "x.txt", "--loudness=loud"}, "--loudness takes a level in LUFS from -70 to 0 (--loudness -16), not 'loud'"},
        {{"convert", stereo, "x.txt", "--limit", "30"}, "--limit takes a gain in dB from 0 to 24, not '30'"},
        {{"convert", stereo, "x.txt", "--limit"}, "--limit needs a value: a gain in dB"},
        {{"convert", stereo, "x.txt", "--loudness", "--limit", "3"}, "--loudness and --limit both set the level: give one"},
        {{"convert", stereo, "x.txt", "--limit-release", "30"}, "--limit-release sets the limiter of --loudness or --limit: give one of them too"},
        {{"convert", stereo, "x.txt", "--limit", "3", "--limit-release", "0"}, "--limit-release takes milliseconds from 1 to 5000, not '0'"},
    };
    for (const auto& [args, problem] : cases) {
        CRun r = RunCli(args);
        EXPECT_EQ(r.code, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(r.err, "quavel-cli: " + problem + "\nRun 'quavel-cli --help' for more.\n") << ::testing::PrintToString(args);
    }
    // The first loop and fade that keep a sample at their rate.
    for (const std::vector<std::string>& kept :
         {std::vector<std::string>{"--c-array", "--loop", "0.999937:1"}, {"--c-array", "--loop", "0.99995:1", "--rate", "16000"},
          {"--fade", "0.0625"}, {"--fade", "0"}, {"--fade", "0.0105", "--rate", "48000"}}) {
        std::vector<std::string> args = {"convert", stereo, dir.Path("kept.h")};
        args.insert(args.end(), kept.begin(), kept.end());
        const CRun r = RunCli(args);
        EXPECT_EQ(r.code, 0) << ::testing::PrintToString(args) << r.err;
    }
    // 8000 is always allowed, even above a slower file's own rate.
    std::string slow = dir.Write("slow.wav", StereoWav(4000, {1, 2}));
    EXPECT_EQ(RunCli({"info", slow, "--rate", "8000", "--exact"}).code, 0);
    EXPECT_EQ(RunCli({"info", slow, "--rate", "4001", "--exact"}).code, 1);
}

TEST_F(Cli, NeverWritesOverAnInput)
{
    const std::string before = ReadFile(stereo);
    std::filesystem::create_hard_link(stereo, dir.Path("hard.wav"));
    const std::string dotted = dir.Path("./ten.wav");
    std::vector<std::vector<std::string>> cases = {
        {"convert", stereo, stereo},
        {"convert", stereo, dir.Path("hard.wav")},
        {"convert", stereo, dotted},
        {"convert", stereo, dir.Path("x.txt"), "--preview", dir.Path("hard.wav")},
        {"convert", stereo, dir.Path("x.txt"), "--hq", "--preview", dotted},
    };
    // Windows lets only an administrator or developer mode make a symbolic link, and Wine 8 makes
    // none (CreateSymbolicLinkW is not implemented there): the link's cases need one.
    std::error_code linkError;
    std::filesystem::create_symlink(stereo, dir.Path("soft.txt"), linkError);
    if (!linkError) {
        cases.push_back({"convert", stereo, dir.Path("soft.txt")});
        cases.push_back({"convert", dir.Path("soft.txt"), mono, "-o", dir.Path("")});  // the batch output soft.txt is this input
    } else {
        std::cout << "no symbolic link could be made (" << linkError.message() << "): its cases are left out\n";
    }
    for (const auto& args : cases) {
        CRun r = RunCli(args);
        EXPECT_EQ(r.code, 2) << ::testing::PrintToString(args) << r.err;
        EXPECT_NE(r.err.find(": it would be lost; choose another name\n"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(stereo), before) << ::testing::PrintToString(args);
        EXPECT_FALSE(std::filesystem::exists(dir.Path("x.txt")));
    }
}

// "convert beep.wav chime.wav" meant as a batch would replace the sound chime.wav with text.
TEST_F(Cli, NeverReplacesASoundUnlessForced)
{
    using namespace std::string_literals;
    const auto file = [](const std::string& head) { return head + std::string(20, '\x01'); };
    const std::vector<std::string> sounds = {
        file("RIFF\x24\0\0\0WAVE"s), file("RF64\xff\xff\xff\xffWAVE"s), file("FORM\0\0\0\x10" "AIFF"s),
        file("FORM\0\0\0\x10" "AIFC"s), file("fLaC"), file("OggS"), file("ID3\x04"), file("\xff\xfb\x90"),
        file("\xff\xe3"), file("caff"), file(".snd"),
    };
    const auto put = [](const std::string& path, const std::string& bytes) { WriteBytes(path, bytes.data(), bytes.size()); };
    const std::string chime = dir.Path("chime.wav");
    for (const std::string& sound : sounds) {
        put(chime, sound);
        CRun r = RunCli({"convert", mono, chime, "--exact"});
        EXPECT_EQ(r.code, 2) << sound;
        EXPECT_EQ(r.err, "quavel-cli: " + chime + " is a sound file; converting would replace it with text (did you "
                         "mean -o DIR for several inputs? --force replaces it)\nRun 'quavel-cli --help' for more.\n");
        EXPECT_EQ(ReadFile(chime), sound);
    }
    // The text of an earlier run, or anything else that only looks near a sound, is replaced.
    for (const std::string& other : {file("0x80,"), file("RIFF\x24\0\0\0AVI "s), file("\xff\x1f"), std::string("RIF")}) {
        put(chime, other);
        EXPECT_EQ(RunCli({"convert", mono, chime, "--exact"}).code, 0) << other;
        EXPECT_EQ(ReadFile(chime), std::string("0x00,0x7f,0x80,0xff,\0", 21));
    }
    put(chime, sounds[0]);
    EXPECT_EQ(RunCli({"convert", mono, chime, "--force", "--exact"}).code, 0);
    EXPECT_EQ(ReadFile(chime), std::string("0x00,0x7f,0x80,0xff,\0", 21));
    // A batch's own names too.
    const std::string made = dir.Path("out/mono.txt");
    std::filesystem::create_directory(dir.Path("out"));
    put(made, sounds[4]);
    CRun r = RunCli({"convert", mono, stereo, "-o", dir.Path("out")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "quavel-cli: " + made + " is a sound file; converting would replace it with text (--force replaces "
                     "it)\nRun 'quavel-cli --help' for more.\n");
    EXPECT_EQ(ReadFile(made), sounds[4]);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out/ten.txt")));
    EXPECT_EQ(RunCli({"convert", mono, stereo, "-o", dir.Path("out"), "--force", "--exact"}).code, 0);
    EXPECT_EQ(ReadFile(made), std::string("0x00,0x7f,0x80,0xff,\0", 21));
}

TEST_F(Cli, QuietUnlessAskedAndReadsStandardInput)
{
    const std::string a = dir.Path("a.txt"), b = dir.Path("b.txt");
    CRun r = RunCli({"convert", stereo, a, "--exact"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out + r.err, "");
    r = RunCli({"convert", stereo, a, "-v", "--exact"});
    EXPECT_EQ(r.err, stereo + " -> " + a + ": 80000 records, 8000 Hz, 10.00 s\n");

    std::istringstream in(ReadFile(stereo));
    std::ostringstream out, err;
    EXPECT_EQ(cli::run({"convert", "-", b, "--exact"}, in, out, err), 0) << err.str();
    EXPECT_EQ(ReadFile(b), ReadFile(a));
    // Nothing of the spooled copy is left behind.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        EXPECT_EQ(e.path().filename().string().rfind("quavel-stdin-", 0), std::string::npos);
}

// --progress: a whole line at each tenth on standard error, ending at 100 % for a file written and
// never for one refused; the output the same as without it. --progress-json says the same as one
// JSON object a line, for the page's worker to read: several conversions at once never mix two
// lines, and the messages stay plain text.
struct CProgressCase {
    const char* pszOption;
    std::function<std::string(const std::string& input, int percent)> line;
    // A progress line read back as (input, percent); false for any other line.
    std::function<bool(const std::string& line, std::string& input, int& percent)> read;
};

const CProgressCase kProgressCases[] = {
    {"--progress", [](const std::string& input, int p) { return input + ": " + std::to_string(p) + " % converted"; },
     [](const std::string& line, std::string& input, int& percent) {
         if (line.size() <= 12 || line.compare(line.size() - 12, 12, " % converted") != 0)
             return false;
         const auto at = line.rfind(": ");
         input = line.substr(0, at);
         percent = std::stoi(line.substr(at + 2));
         return true;
     }},
    {"--progress-json",
     [](const std::string& input, int p) {
         return "{\"progress\":" + std::to_string(p) + ",\"file\":\"" + input + "\"}";
     },
     [](const std::string& line, std::string& input, int& percent) {
         if (line.empty() || line.front() != '{')
             return false;
         const auto j = nlohmann::json::parse(line);
         EXPECT_EQ(j.size(), 2u) << line;
         input = j.at("file").get<std::string>();
         percent = j.at("progress").get<int>();
         return true;
     }},
};

TEST_F(Cli, ProgressSaysEachTenthAndChangesNoOutput)
{
    const std::string a = dir.Path("a.txt");
    ASSERT_EQ(RunCli({"convert", stereo, a}).code, 0);
    const std::string broken = dir.Write("broken.wav", Bytes{'R', 'I', 'F', 'F'});
    for (const CProgressCase& c : kProgressCases) {
        SCOPED_TRACE(c.pszOption);
        const std::string b = dir.Path("b.txt");
        CRun r = RunCli({"convert", stereo, b, c.pszOption});
        EXPECT_EQ(r.code, 0) << r.err;
        std::string tenths;
        for (int p = 10; p <= 100; p += 10)
            tenths += c.line(stereo, p) + "\n";
        EXPECT_EQ(r.err, tenths);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(b), ReadFile(a));

        const std::string out = dir.Path(std::string("out") + c.pszOption);
        std::filesystem::create_directory(out);
        r = RunCli({"convert", stereo, broken, mono, "-o", out, "-j", "3", c.pszOption});
        EXPECT_EQ(r.code, 1);
        std::istringstream lines(r.err);
        std::map<std::string, int> reached;
        std::string last;
        for (std::string line; std::getline(lines, line);) {
            std::string input;
            int percent = 0;
            if (!c.read(line, input, percent)) {
                last = line;
                continue;
            }
            EXPECT_EQ(percent, reached[input] + 10) << line;  // each tenth once, in order
            reached[input] = percent;
        }
        EXPECT_EQ(reached[stereo], 100);
        EXPECT_EQ(reached[mono], 100);
        EXPECT_EQ(reached.count(broken), 0u) << r.err;
        EXPECT_NE(r.err.find("1 of 3 files failed"), std::string::npos) << r.err;
        EXPECT_EQ(last, "quavel-cli: 1 of 3 files failed");
    }
}

TEST_F(Cli, CArrayHeaderAndPreview)
{
    const std::string header = dir.Path("snd.h"), preview = dir.Path("snd.wav");
    CRun r = RunCli({"convert", mono, header, "--c-array", "snd", "--progmem", "--per-line", "3", "--preview", preview, "--exact"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(header),
              "/* Generated by quavel-cli 1.0.0.1 from mono.wav; do not edit.\n"
              " * Source: 8000 Hz, 1 channel(s), 8 bits, 4 samples per channel.\n"
              " * Output: 8000 Hz, 1 channel, unsigned 8-bit, 4 samples.\n"
              " */\n"
              "#ifndef QUAVEL_snd_H\n#define QUAVEL_snd_H\n\n"
              "#include <stdint.h>\n#ifdef __AVR__\n#include <avr/pgmspace.h>\n#endif\n\n"
              "#define snd_RATE 8000\n#define snd_LENGTH 4\n\n"
              "#ifdef __GNUC__\n__attribute__((unused))\n#endif\n"
              "#ifdef __AVR__\nstatic const uint8_t snd[snd_LENGTH] PROGMEM = {\n#else\n"
              "static const uint8_t snd[snd_LENGTH] = {\n#endif\n"
              "    0x00, 0x7f, 0x80,\n    0xff,\n};\n\n#endif\n");
    EXPECT_EQ(ReadFile(preview).substr(44), std::string("\x00\x7f\x80\xff", 4));

    // Without a NAME the array is named after the input; standard output works as for the text.
    r = RunCli({"convert", "--c-array", mono, "-", "--exact"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("static const uint8_t mono[mono_LENGTH] = {\n    0x00, 0x7f, 0x80, 0xff,\n};"), std::string::npos);
}

TEST_F(Cli, BatchConvertsEveryFileAndNamesTheOnesThatFail)
{
    std::filesystem::create_directory(dir.Path("in"));
    std::filesystem::create_directory(dir.Path("out"));
    const std::vector<std::string> inputs = {
        stereo, mono,
        dir.Write("in/bad.wav", CWavBuilder().Fmt(1, 8000, 16).Data({0, 0}).Build()),
        dir.Write("in/broken.wav", Bytes{'R', 'I', 'F', 'F'}),
        dir.Write("in/2 tone.wav", StereoWav(16000, {100, 0, -100, 0, 3000, 0})),
    };
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    for (const char* more : {"-o", "", "-j", "3", "--exact"})
        args.push_back(*more ? more : dir.Path("out"));
    CRun r = RunCli(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("quavel-cli: " + inputs[2] + ": Error num channel: mono 16-bit is not taken"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("quavel-cli: " + inputs[3] + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 of 5 files failed"), std::string::npos);
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("out")))
        written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"2 tone.txt", "mono.txt", "ten.txt"}));
    for (const auto& [input, name] : {std::pair{stereo, "ten"}, std::pair{mono, "mono"}, std::pair{inputs[4], "2 tone"}}) {
        CRun single = RunCli({"convert", input, "-", "--exact"});
        EXPECT_EQ(ReadFile(dir.Path("out/") + name + ".txt"), single.out) << name;
    }

    // Headers named after their files; one input and a folder as OUTPUT is a batch too.
    EXPECT_EQ(RunCli({"convert", inputs[4], dir.Path("out/"), "--c-array", "--exact"}).code, 0);
    EXPECT_NE(ReadFile(dir.Path("out/2 tone.h")).find("static const uint8_t wav_2_tone[wav_2_tone_LENGTH]"), std::string::npos);

    // Two inputs of one name would write one file: the second is refused, not mixed in.
    std::filesystem::create_directory(dir.Path("b"));
    const std::string twin = dir.Write("b/mono.wav", CWavBuilder().Fmt(1, 8000, 8).Data({1}).Build());
    r = RunCli({"convert", mono, twin, "-o", dir.Path("out"), "--exact"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(twin + ": " + dir.Path("out/mono.txt") + " is already the output of " + mono), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir.Path("out/mono.txt")), RunCli({"convert", mono, "-", "--exact"}).out);
}

// A successful batch prints nothing, as one conversion does; -v lists what it wrote.
TEST_F(Cli, BatchListsItsFilesOnlyWithVerbose)
{
    const std::string out = dir.Path("quiet");
    CRun r = RunCli({"convert", stereo, mono, "-o", out, "-j", "1", "--exact"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    r = RunCli({"convert", stereo, mono, "-o", out, "-j", "1", "--exact", "--force", "-v"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, stereo + " -> " + out + "/ten.txt\n" + mono + " -> " + out + "/mono.txt\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Cli, InfoAsJson)
{
    // A name with what JSON escapes, where the system takes one: Windows refuses quotes, tabs and
    // bytes that are no UTF-8 in a name, and '\\' separates there.
    const bool bOddNames = !os::IsSeparator('\\');
    const std::string odd = dir.Write(bOddNames ? "a \"b\"\\c\td\xff.wav" : "a b \xc3\xbc.wav", TenSecondStereo());
    CRun r = RunCli({"info", odd, "--json", "--rate", "16000", "--exact"});
    EXPECT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    // the broken byte as U+FFFD
    EXPECT_EQ(j["path"], dir.Path("") + (bOddNames ? "a \"b\"\\c\td\xef\xbf\xbd.wav" : "a b \xc3\xbc.wav"));
    EXPECT_EQ(j["sample_rate"], 44100);
    EXPECT_EQ(j["channels"], 2);
    EXPECT_EQ(j["bits_per_sample"], 16);
    EXPECT_EQ(j["data_size"], 1764000);
    EXPECT_EQ(j["length_sec"], 10.0);
    EXPECT_EQ(j["target_rate"], 16000);
    EXPECT_EQ(j["output_size"], 160000);
    EXPECT_EQ(j["sample_period_us"], 62);
    EXPECT_EQ(j["frames"], 441000);
    EXPECT_EQ(j["exact_conversion"], true);
    EXPECT_TRUE(j["exact_reason"].is_null());
    EXPECT_EQ(j["records"], 160001);  // what convert writes at 16000 Hz
    EXPECT_TRUE(j["format"].is_string());

    const auto m = nlohmann::json::parse(RunCli({"info", dir.Write("m16.wav", CWavBuilder().Fmt(1, 8000, 16).Data({0, 0}).Build()), "--json", "--exact"}).out);
    EXPECT_EQ(m["exact_conversion"], false);
    EXPECT_EQ(m["exact_reason"], "mono 16-bit is not taken by the exact conversion (stereo 16-bit, or mono 8-bit at the target rate)");
    EXPECT_TRUE(m["records"].is_null());
}

TEST_F(Cli, HelpAndVersion)
{
    CRun r = RunCli({"--help"});
    EXPECT_EQ(r.code, 0);
    // Every option of both commands, with its default.
    for (const char* option : {"quavel-cli convert INPUT.wav OUTPUT.txt", "--json", "--rate HZ=8000", "--c-array [NAME]",
                               "--per-line N=16", "--preview FILE", "-o,--output-dir DIR", "-j,--jobs N", "--hq", "--exact",
                               "--channel left|right|mix=mix", "--dither tpdf|none=tpdf", "--no-normalize",
                               "--trim-silence [=DB]=-60", "--fade MS=0", "--sample-format u8|s8|s16|ulaw|ima4=u8", "--ima-trellis N=32", "--loop START:END", "-v,--verbose", "--force"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    r = RunCli({"convert", "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--per-line N=16"), std::string::npos);
    EXPECT_EQ(r.out.find("--json"), std::string::npos);
    r = RunCli({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "quavel-cli 1.0.0.1\n");
}

}  // namespace
}  // namespace quavel::test

namespace quavel::test {
namespace {

// The budget's figures are the bytes that are written: one byte less refuses with them, and
// nothing is written; exactly enough writes them.
TEST_F(Cli, BudgetRefusesWithTheFiguresOfWhatWouldBeWritten)
{
    const std::string out = dir.Path("out.txt");
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"--exact"}, {"--hq"}, {"--hq", "--sample-format", "s16"}}) {
        std::vector<std::string> args = {"convert", stereo, out};
        args.insert(args.end(), mode.begin(), mode.end());
        ASSERT_EQ(RunCli(args).code, 0);
        const std::uint64_t bytes = (std::filesystem::file_size(out) - 1) / 5;
        std::filesystem::remove(out);

        args.insert(args.end(), {"--budget", std::to_string(bytes - 1)});
        CRun r = RunCli(args);
        EXPECT_EQ(r.code, 1) << r.err;
        const std::string format = mode.size() > 1 ? "s16" : "u8";
        EXPECT_EQ(r.err.rfind("quavel-cli: " + stereo + ": 10.0 s at 8000 Hz, " + format + ": " + WithThousands(bytes) +
                                  " bytes; the budget is " + WithThousands(bytes - 1) + " bytes: ", 0),
                  0u)
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        args.back() = std::to_string(bytes);
        EXPECT_EQ(RunCli(args).code, 0);
        EXPECT_EQ(std::filesystem::file_size(out), bytes * 5 + 1);
        std::filesystem::remove(out);
    }
    CRun r = RunCli({"convert", stereo, out, "--board", "attiny85"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("u8: 80,000 bytes; the ATtiny85's budget is 7,168 bytes: "), std::string::npos) << r.err;
    // An AVR board's array stays in flash: without PROGMEM it would be copied into RAM.
    for (const auto& [board, progmem] : {std::pair{"mega2560", true}, {"esp32", false}}) {
        const std::string header = dir.Path(std::string(board) + ".h");
        ASSERT_EQ(RunCli({"convert", stereo, header, "--c-array", "--board", board, "--reserve", "0"}).code, 0) << board;
        const std::string text = ReadFile(header);
        const bool flash = text.find(" PROGMEM = {") != std::string::npos || text.find(" QUAVEL_PART_FLASH = {") != std::string::npos;
        EXPECT_EQ(flash, progmem) << board;
    }
    // The reserve kept for the program is the board's own unless --reserve sets another.
    r = RunCli({"convert", stereo, out, "--board", "attiny85", "--reserve", "0"});
    EXPECT_NE(r.err.find("the ATtiny85's budget is 8,192 bytes: "), std::string::npos) << r.err;
    r = RunCli({"convert", stereo, out, "--board", "uno", "--reserve", "2K"});
    EXPECT_NE(r.err.find("the Uno's budget is 30,208 bytes: "), std::string::npos) << r.err;
    const std::pair<std::vector<std::string>, std::string> usage[] = {
        {{"convert", stereo, out, "--board", "uno3"}, "--board takes uno, "},
        {{"convert", stereo, out, "--budget", "12Q"}, "--budget 12Q: not a number of bytes"},
        {{"convert", stereo, out, "--budget", "1K", "--board", "uno"}, "--budget and --board both set a budget: give one"},
        {{"convert", stereo, out, "--reserve", "1K"}, "--reserve is what a --board keeps for the program: give --board too"},
        {{"convert", stereo, out, "--board", "uno", "--reserve", "x"}, "--reserve x: not a number of bytes"},
        {{"convert", stereo, out, "--board", "attiny85", "--reserve", "8K"},
         "--reserve 8K leaves nothing of the ATtiny85's 8,192 bytes of flash for the sound"},
    };
    for (const auto& [args, problem] : usage) {
        CRun u = RunCli(args);
        EXPECT_EQ(u.code, 2);
        EXPECT_EQ(u.err.rfind("quavel-cli: " + problem, 0), 0u) << u.err;
    }
}

}  // namespace
}  // namespace quavel::test

namespace quavel::test {
namespace {

// A program that plays every sound of the bank in sounds.h by number: each byte and a '|' after
// each sound; it returns result.
std::string BankPlayer(const std::string& result)
{
    return "#include <stdio.h>\n#include \"sounds.h\"\n"
           "int main(void)\n{\n    sounds_state st;\n    unsigned i, n;\n"
           "    for (i = 0; i < sounds_COUNT; ++i) {\n        sounds_begin(&st, (uint8_t)i);\n"
           "        for (n = 0; n < sounds_sounds[i].length; ++n)\n"
           "            printf(\"%u,\", (unsigned)sounds_next_u8(&st));\n        printf(\"|\");\n    }\n"
           "    return " + result + ";\n}\n";
}

// A bank holds each sound as if converted alone: played through the bank's table by number, every
// sound gives the samples of its own --hq preview. Built as C and as C++.
TEST_F(Cli, BankPlaysEachSoundByNumberAsConvertedAlone)
{
    const std::vector<std::string> inputs = {
        stereo, dir.Write("2 beep.wav", StereoWav(22050, std::vector<std::int16_t>(2 * 2205, 9000))),
        dir.Write("Ü.wav", CWavBuilder().Fmt(1, 16000, 16).Data(Samples16(std::vector<std::int16_t>(1600, -3000))).Build())};
    const std::string header = dir.Path("sounds.h");
    std::vector<std::string> args = {"bank", header};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"--sample-format", "ima4", "--rate", "11025"});
    CRun r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;

    std::string expected;
    for (const std::string& in : inputs) {
        const std::string preview = dir.Path("p.wav");
        // Alone into a header of its own, whose ima4 decoder starts where the bank's does.
        ASSERT_EQ(RunCli({"convert", in, dir.Path("x.h"), "--sample-format", "ima4", "--rate", "11025", "--preview", preview}).code, 0);
        const std::string wav = ReadFile(preview).substr(44);  // 16-bit samples
        for (std::size_t i = 0; i + 1 < wav.size(); i += 2)
            expected += std::to_string(static_cast<unsigned>(static_cast<std::uint8_t>(wav[i + 1]) ^ 0x80u)) + ",";
        expected += "|";
    }
    std::ofstream(dir.Path("main.c")) << BankPlayer("sounds_ten == 0 && sounds_wav_2_beep == 1 && sounds_U == 2 ? 0 : 1");
    const std::string d = dir.Root().string() + "/";
    const std::vector<std::vector<std::string>> compilers = {{QUAVEL_C_COMPILER, "-std=c99"}, {QUAVEL_CXX_COMPILER, "-x", "c++"}};
    for (const std::vector<std::string>& compiler : compilers) {
        ASSERT_EQ(RunTool(Args({compiler, {"-Wall", "-Wextra", "-Werror", "-pedantic", "-o", d + "play", d + "main.c"}})), 0) << compiler[0];
        ASSERT_EQ(RunTool({d + "play"}, {.strOut = d + "played"}), 0) << compiler[0];
        EXPECT_EQ(ReadFile(d + "played"), expected) << compiler[0];
    }

    // A bank never writes over one of its sounds, and writes nothing when a sound fails.
    r = RunCli({"bank", dir.Path("b.h"), stereo, dir.Path("missing.wav")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("quavel-cli: " + dir.Path("missing.wav") + ": cannot be read: ", 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("b.h")));
    EXPECT_EQ(RunCli({"bank", stereo, mono}).code, 2);
    EXPECT_EQ(RunCli({"bank", dir.Path("ten.h"), stereo, "--name", "ten"}).code, 2);
}

}  // namespace
}  // namespace quavel::test

namespace quavel::test {
namespace {

// Without --exact a file the exact conversion refuses is converted; --exact refuses it and
// writes nothing. --hq is the default by another name.
TEST_F(Cli, TheFilteredConversionIsTheDefaultAndExactIsAskedFor)
{
    if (!HaveTool("sox"))
        GTEST_SKIP() << "sox makes the FLAC; install it (make test installs it)";
    const std::string flac = dir.Path("tone.flac");
    ASSERT_EQ(Quiet({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", flac, "synth", "0.1", "sine", "440"}), 0)
        << "sox makes the FLAC";
    const struct {
        std::string input;
        const char* exactSays;  // after "quavel-cli: INPUT: " with --exact
    } cases[] = {
        {dir.Write("m16.wav", CWavBuilder().Fmt(1, 22050, 16).Data(Samples16(std::vector<std::int16_t>(2205, 4000))).Build()),
         "Error num channel: mono 16-bit is not taken by the exact conversion"},
        {flac, "CWaveFile Error!: not a RIFF/WAVE file (it starts with 'fLaC'); without --exact the filtered conversion "
               "converts it (FLAC, 16-bit"},
    };
    const std::string out = dir.Path("out.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        CRun r = RunCli({"convert", c.input, out});
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string filtered = ReadFile(out);
        EXPECT_EQ(filtered.size() % 5, 1u);
        EXPECT_GT(filtered.size(), 5u * 700);  // 0.1 s at 8000 Hz
        EXPECT_EQ(RunCli({"convert", c.input, "-", "--hq"}).out, filtered);
        std::filesystem::remove(out);
        r = RunCli({"convert", c.input, out, "--exact"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.rfind("quavel-cli: " + c.input + ": " + c.exactSays, 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A file both take: each conversion's own bytes, --hq the default's.
    const std::string byDefault = RunCli({"convert", stereo, "-"}).out;
    EXPECT_EQ(RunCli({"convert", stereo, "-", "--hq"}).out, byDefault);
    EXPECT_NE(RunCli({"convert", stereo, "-", "--exact"}).out, byDefault);
    // The rates follow the mode: the filtered conversion's 1000 Hz and up, the exact one's steps.
    EXPECT_EQ(RunCli({"convert", stereo, "-", "--rate", "500"}).code, 2);
    EXPECT_EQ(RunCli({"convert", stereo, "-", "--rate", "500", "--exact"}).code, 0);
    EXPECT_EQ(RunCli({"convert", stereo, "-", "--rate", "96000"}).code, 0);
    EXPECT_EQ(RunCli({"convert", stereo, "-", "--rate", "96000", "--exact"}).code, 1);
}

// Each option only the filtered conversion has, given with --exact, is a usage error naming both,
// in every command, before anything is read or written.
TEST_F(Cli, ExactWithAFilteredOptionIsAUsageErrorNamingBoth)
{
    const std::pair<std::vector<std::string>, std::string> options[] = {
        {{"--hq"}, "--hq: they ask for two different conversions"},
        {{"--channel", "left"}, "--channel: the exact conversion takes the left channel"},
        {{"--dither", "none"}, "--dither: the exact conversion does not dither"},
        {{"--no-normalize"}, "--no-normalize: the exact conversion normalises a stereo 16-bit file and copies a mono 8-bit one"},
        {{"--trim-silence"}, "--trim-silence: the exact conversion keeps every sample"},
        {{"--trim-silence=-50"}, "--trim-silence: the exact conversion keeps every sample"},
        {{"--fade", "5"}, "--fade: the exact conversion does not fade"},
        {{"--sample-format", "u8"}, "--sample-format: the exact conversion writes only u8"},
        {{"--loop", "0:1"}, "--loop: the exact conversion's header has no loop"},
        {{"--ima-trellis", "8"}, "--ima-trellis: the exact conversion writes only u8"},
        {{"--loudness"}, "--loudness: the exact conversion does not change the level"},
        {{"--loudness", "-20"}, "--loudness: the exact conversion does not change the level"},
        {{"--limit", "6"}, "--limit: the exact conversion does not change the level"},
        {{"--limit-release", "30"}, "--limit-release: the exact conversion has no limiter"},
    };
    const std::string header = dir.Path("out.h");
    const std::vector<std::string> commands[] = {
        {"convert", stereo, header, "--c-array"}, {"info", stereo}, {"bank", header, stereo}};
    for (const auto& [option, said] : options)
        for (const auto& command : commands) {
            std::vector<std::string> args = command;
            args.push_back("--exact");
            args.insert(args.end(), option.begin(), option.end());
            CRun r = RunCli(args);
            EXPECT_EQ(r.code, 2) << ::testing::PrintToString(args);
            EXPECT_EQ(r.err, "quavel-cli: --exact and " + said + "; drop one\nRun 'quavel-cli --help' for more.\n");
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(std::filesystem::exists(header));
        }
}

// info says which conversion convert will use, in the text and in the JSON.
TEST_F(Cli, InfoNamesTheMode)
{
    const std::string m16 = dir.Write("m16.wav", CWavBuilder().Fmt(1, 8000, 16).Data(Samples16({100, -100, 200})).Build());
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> lines;
        const char* mode;
    } cases[] = {
        {{"info", stereo}, {"Records: 80000 (filtered, 8000 Hz)", "Mode: filtered (the default)"}, "filtered"},
        {{"info", stereo, "--hq"}, {"Mode: filtered (the default)"}, "filtered"},
        {{"info", stereo, "--exact"}, {"Records: 80000 (exact, 8000 Hz)", "Mode: exact (--exact)"}, "exact"},
        // The default converts what the exact conversion refuses: no hint to give.
        {{"info", m16}, {"Exact conversion: no: mono 16-bit is not taken by the exact conversion (stereo 16-bit, or mono "
                         "8-bit at the target rate)", "Records: 3 (filtered, 8000 Hz)"}, "filtered"},
        {{"info", m16, "--exact"}, {"Exact conversion: no: mono 16-bit is not taken by the exact conversion (stereo 16-bit, "
                                    "or mono 8-bit at the target rate); without --exact the filtered conversion converts it",
                                    "Records: none (exact, 8000 Hz)", "Bytes u8/ulaw/ima4: 3 / 3 / 2 (filtered, 8000 Hz)"},
         "exact"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CRun r = RunCli(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        for (const std::string& line : c.lines)
            EXPECT_NE(("\n" + r.out).find("\n" + line + "\n"), std::string::npos) << line << " in\n" << r.out;
        std::vector<std::string> json = c.args;
        json.push_back("--json");
        EXPECT_EQ(nlohmann::json::parse(RunCli(json).out)["mode"], c.mode);
    }
}

// info tells the loudness measured and the gain only where --loudness or --limit asks, in the
// text and in the JSON, as the conversion finds them; convert then writes that level.
TEST_F(Cli, InfoTellsTheLevelOnlyWhenAskedAndConvertWritesIt)
{
    // The left channel: the right is its inverse, and their mix silence.
    CFilteredOptions filtered;
    filtered.eLevel = ELevel::Limit;
    filtered.eChannel = EChannelChoice::Left;
    CLevelReport plain;
    std::string error;
    ASSERT_TRUE(FilteredLevel(stereo, filtered, plain, error)) << error;
    const struct {
        std::vector<std::string> args;
        const char* line;
        double dTarget, dLimit, dGain;  // NAN: null
    } cases[] = {
        {{"--loudness"}, "(--loudness -13 LUFS)", -13, NAN, -13 - plain.dLoudnessLufs},
        {{"--loudness", "-20.5"}, "(--loudness -20.5 LUFS)", -20.5, NAN, -20.5 - plain.dLoudnessLufs},
        {{"--loudness=-30"}, "(--loudness -30 LUFS)", -30, NAN, -30 - plain.dLoudnessLufs},
        {{"--limit", "6", "--limit-release", "60"}, "(--limit 6 dB)", NAN, 6, plain.dGainDb + 6},
    };
    const auto nullOr = [](double v) { return std::isnan(v) ? nlohmann::json(nullptr) : nlohmann::json(v); };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"info", stereo, "--channel", "left"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CRun r = RunCli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        char line[128];
        std::snprintf(line, sizeof line, "Loudness: %.1f LUFS, gain %+.1f dB %s\n", plain.dLoudnessLufs, c.dGain, c.line);
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
        args.push_back("--json");
        const nlohmann::json j = nlohmann::json::parse(RunCli(args).out)["loudness"];
        EXPECT_EQ(j["target_lufs"], nullOr(c.dTarget));
        EXPECT_EQ(j["limit_db"], nullOr(c.dLimit));
        EXPECT_DOUBLE_EQ(j["measured_lufs"].get<double>(), plain.dLoudnessLufs);
        EXPECT_NEAR(j["gain_db"].get<double>(), c.dGain, 1e-9);
    }
    EXPECT_EQ(RunCli({"info", stereo}).out.find("Loudness"), std::string::npos);
    EXPECT_FALSE(nlohmann::json::parse(RunCli({"info", stereo, "--json"}).out).contains("loudness"));

    const std::string plainOut = dir.Path("plain.txt"), loudOut = dir.Path("loud.txt");
    ASSERT_EQ(RunCli({"convert", stereo, plainOut, "--channel", "left"}).code, 0);
    ASSERT_EQ(RunCli({"convert", stereo, loudOut, "--channel", "left", "--limit", "6"}).code, 0);
    EXPECT_EQ(std::filesystem::file_size(loudOut), std::filesystem::file_size(plainOut));
    EXPECT_NE(ReadFile(loudOut), ReadFile(plainOut));
}

// bank --exact holds each sound's exact bytes, played through the table by number; a sound the
// exact conversion refuses, or a rate one sound does not take, writes nothing.
TEST_F(Cli, ExactBankHoldsEachSoundsExactBytes)
{
    const std::string beep = dir.Write("beep.wav", StereoWav(22050, {100, 0, -3000, 5, 20000, 0, 7, 7, -32768, 0}));
    const std::string header = dir.Path("sounds.h");
    CRun r = RunCli({"bank", header, stereo, mono, beep, "--exact", "--progmem"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string expected;
    for (const std::string& in : {stereo, mono, beep}) {
        const std::string text = RunCli({"convert", in, "-", "--exact"}).out;
        for (std::size_t i = 0; i + 5 <= text.size(); i += 5)
            expected += std::to_string(std::stoul(text.substr(i + 2, 2), nullptr, 16)) + ",";
        expected += "|";
    }
    std::ofstream(dir.Path("main.c")) << BankPlayer("0");
    const std::string d = dir.Root().string() + "/";
    ASSERT_EQ(RunTool({QUAVEL_C_COMPILER, "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", "-o", d + "play", d + "main.c"}), 0);
    ASSERT_EQ(RunTool({d + "play"}, {.strOut = d + "played"}), 0);
    EXPECT_EQ(ReadFile(d + "played"), expected);

    std::filesystem::remove(header);
    const std::string m16 = dir.Write("m16.wav", CWavBuilder().Fmt(1, 8000, 16).Data({0, 0}).Build());
    const std::pair<std::vector<std::string>, std::string> refusals[] = {
        {{"bank", header, stereo, m16, "--exact"},
         m16 + ": Error num channel: mono 16-bit is not taken by the exact conversion (stereo 16-bit, or mono 8-bit at the "
               "target rate); without --exact the filtered conversion converts any format\n"},
        {{"bank", header, stereo, mono, "--exact", "--rate", "11025"},
         mono + ": --rate 11025 is outside what this file allows: only its own rate, 8000 Hz, because mono 8-bit is "
                "copied as it is; without --exact the filtered conversion converts it at that rate\n"},
        {{"bank", header, stereo, dir.Path("missing.wav"), "--exact"},
         dir.Path("missing.wav") + ": WAVE\u30d5\u30a1\u30a4\u30eb\u304c\u958b\u3051\u307e\u305b\u3093\u3067\u3057\u305f"
                                   "\u3002: there is no such file; check the name and the folder\n"},
    };
    for (const auto& [args, said] : refusals) {
        r = RunCli(args);
        EXPECT_EQ(r.code, 1) << ::testing::PrintToString(args);
        EXPECT_EQ(r.err, "quavel-cli: " + said);
        EXPECT_FALSE(std::filesystem::exists(header));
    }
    // Without --exact the bank converts the sound the exact conversion refuses.
    EXPECT_EQ(RunCli({"bank", header, stereo, m16}).code, 0);
}

}  // namespace
}  // namespace quavel::test
