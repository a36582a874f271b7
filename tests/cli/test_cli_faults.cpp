// The command line over files that are odd, huge or oddly named, and over a disk that fills up:
// each ends in its read-out, its text or its message, with the exit status that says which.
#include "support/CliRun.h"
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include "cli/Cli.h"
#include "cli/Explain.h"
#include "res/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <sstream>

namespace quavel::test {
namespace {

using namespace std::string_literals;

const std::string kKeep = "keep";

// ---- headers whose sizes do not match the file ----

struct CHeaderCase {
    const char* name;
    Bytes wav;
    const char* sizeLine;  // the read-out's size line; nullptr: the file is refused
    std::string text;      // what convert writes at 8000 Hz
};

void PrintTo(const CHeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

Bytes WithRiffSize(Bytes b, std::uint32_t size)
{
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return b;
}

class OddHeader : public ::testing::TestWithParam<CHeaderCase> {};

TEST_P(OddHeader, ReadOutAndTextDescribeTheBytesPresentOrTheFileIsRefused)
{
    const CHeaderCase& c = GetParam();
    CScratchDir dir;
    const std::string in = dir.Write("in.wav", c.wav);
    const std::string out = dir.Write("out.txt", Bytes(kKeep.begin(), kKeep.end()));
    CRun info = RunCli({"info", in, "--exact"});
    CRun convert = RunCli({"convert", in, out, "--exact"});
    if (c.sizeLine) {
        EXPECT_EQ(info.code, 0) << info.err;
        EXPECT_NE(info.out.find(c.sizeLine), std::string::npos) << info.out;
        EXPECT_EQ(convert.code, 0) << convert.err;
        EXPECT_EQ(ReadFile(out), c.text);
    } else {
        EXPECT_EQ(info.code, 1);
        const std::string said = "quavel-cli: " + in + ": " + text::kWaveFileError + ": ";
        EXPECT_EQ(info.err.rfind(said, 0), 0u) << info.err;
        EXPECT_EQ(convert.code, 1);
        EXPECT_EQ(convert.err.rfind(said, 0), 0u) << convert.err;
        EXPECT_EQ(ReadFile(out), kKeep);
    }
    EXPECT_EQ(dir.Entries().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    SizesPastTheEnd, OddHeader,
    ::testing::Values(
        CHeaderCase{"data_declares_ffffffff_in_a_tiny_file",
                    CWavBuilder().Fmt(1, 8000, 8).ChunkDeclared("data", 0xFFFFFFFFu, {10, 20, 30}, false).Build(),
                    "Size: 3 Bytes\nLength: 0.00 Sec\nOutput size: 3 Bytes\n", "0x0a,0x14,0x1e,\0"s},
        CHeaderCase{"stereo_data_declares_ffffffff",
                    CWavBuilder().Fmt(2, 8000, 16).ChunkDeclared("data", 0xFFFFFFFFu, Samples16({0, 0, 16384, 0, 7}), false).Build(),
                    "Size: 10 Bytes\n", "0x80,0x80,\0"s},
        CHeaderCase{"riff_declares_ffffffff",
                    WithRiffSize(CWavBuilder().Fmt(1, 8000, 8).Data({1, 2}).Build(), 0xFFFFFFFFu), "Size: 2 Bytes\n",
                    "0x01,0x02,\0"s},
        CHeaderCase{"riff_declares_past_the_end_by_one",
                    WithRiffSize(CWavBuilder().Fmt(1, 8000, 8).Data({1, 2}).Build(), 39), "Size: 2 Bytes\n",
                    "0x01,0x02,\0"s},
        CHeaderCase{"chunk_before_data_declares_past_the_end",
                    CWavBuilder().Fmt(1, 8000, 8).ChunkDeclared("LIST", 0xFFFFFFF0u, {1, 2}).Data({3}).Build(), nullptr, ""},
        CHeaderCase{"fmt_declares_past_the_end",
                    CWavBuilder().ChunkDeclared("fmt ", 0x7FFFFFFFu, Bytes(16, 1)).Build(), nullptr, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- names with spaces, other scripts, and more than 259 characters ----

TEST(OddPaths, InputAndOutputNamesAreTakenAsTheyAre)
{
    // Windows drops a space that ends a name, so a folder ending in one is POSIX's alone.
    const std::vector<std::vector<std::string>> folders = {
        {os::IsSeparator('\\') ? "with  two spaces" : "with  two spaces "},
        {"音声 データ", "ñandú – Ωμέγα"},
        {std::string(100, 'a') + " ä", std::string(100, 'b') + " 日本", std::string(100, 'c')},
    };
    const Bytes wav = CWavBuilder().Fmt(1, 8000, 8).Data({0x7f, 0x80}).Build();
    for (const auto& parts : folders) {
        CScratchDir dir;
        std::string folder = dir.Root().string();
        for (const auto& part : parts) {
            folder += "/" + part;
            ASSERT_TRUE(std::filesystem::create_directory(os::PathOf(folder))) << folder;
        }
        const std::string in = folder + "/ in put 入力.wav";
        const std::string out = folder + "/out put 出力.txt";
        SCOPED_TRACE(in);
        EXPECT_TRUE(parts.size() < 3 || in.size() > 259);
        WriteBytes(in, wav.data(), wav.size());
        EXPECT_EQ(RunCli({"info", in, "--exact"}).code, 0);
        CRun r = RunCli({"convert", in, out, "--exact"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ReadFile(out), "0x7f,0x80,\0"s);
        r = RunCli({"convert", folder + "/missing 無.wav", folder + "/x.txt", "--exact"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "quavel-cli: " + folder + "/missing 無.wav: " + text::kWaveOpenFailed +
                             ": there is no such file; check the name and the folder\n"s);
        EXPECT_FALSE(std::filesystem::exists(folder + "/x.txt"));
    }
}

// ---- files of more than 2 GiB, sparse so that they take no room ----

TEST(HugeFile, SizesAboveTwoToThe31AreShownAsTheyAre)
{
    CScratchDir dir;
    const std::string mono = SparseWav(dir, "mono.wav", 1, 8000, 8, 3000000000u);
    CRun r = RunCli({"info", mono, "--exact"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Sample per sec: 8000 Hz\nChannel: 1\nBit per sample: 8\nSize: 3000000000 Bytes\n"
                          "Length: 375000.00 Sec\nOutput size: 3000000000 Bytes\nSample duration: 125 MicroSec\n", 0), 0u);
    EXPECT_NE(r.out.find("Records: 3000000000 "), std::string::npos) << r.out;
    const std::string stereo = SparseWav(dir, "stereo.wav", 2, 44100, 16, 0xFFFFFFFCu);
    r = RunCli({"info", stereo, "--exact"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Sample per sec: 44100 Hz\nChannel: 2\nBit per sample: 16\nSize: 4294967292 Bytes\n"
                          "Length: 24347.89 Sec\nOutput size: 194783097 Bytes\nSample duration: 125 MicroSec\n", 0), 0u);
}

// An input that changes while it is read is told in the same words whichever conversion read it.
TEST(CliWords, AChangedInputReadsTheSameInEitherMode)
{
    cli::CExplainContext context;
    context.strInputPath = "in.wav";
    CMessage exact;
    exact.fault = CFault(EFault::WaveReadFailed, "in.wav");
    CMessage filtered;
    filtered.fault = CFault(EFault::SoundChanged);
    context.eMode = EMode::Filtered;
    const std::string said = cli::Explain(filtered, context);
    EXPECT_EQ(said, "the input changed or was cut short while it was read; nothing was written");
    context.eMode = EMode::Exact;
    const std::string exactSaid = cli::Explain(exact, context);
    EXPECT_EQ(exactSaid.substr(exactSaid.size() - said.size()), said);
}

// A damaged MP3's decoder notes ("Note: Illegal Audio-MPEG-Header", "Trying to resync") and a cut
// Ogg's length libsndfile does not know (9223372036854775807) stay out of what quavel-cli says:
// one line of its own each. quavel-cli as a program, for standard error is what it is about.
TEST(CliWords, ADamagedMp3OrACutOggSaysOneLineOfItsOwn)
{
    const std::string ffmpeg = QUAVEL_FFMPEG;
    if (ffmpeg.empty())
        GTEST_SKIP() << "ffmpeg makes the MP3 and the Ogg; install it (make deps)";
    CScratchDir dir;
    const struct {
        const char* name;
        const char* codec;
        bool corrupt;  // else cut to half
        const char* says;
    } cases[] = {
        {"bad.mp3", "libmp3lame", true, "cannot be decoded to its end: "},
        {"cut.ogg", "libvorbis", false, "ends early: only "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string made = dir.Path(std::string("made-") + c.name);
        if (Quiet({ffmpeg, "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", "-c:a", c.codec, made}) != 0)
            GTEST_SKIP() << "this ffmpeg cannot write " << c.name;
        std::string bytes = ReadFile(made);
        if (c.corrupt)
            for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 2000; ++i)
                bytes[i] = static_cast<char>(i * 37);
        else
            bytes.resize(bytes.size() / 2);
        const std::string in = dir.Write(c.name, Bytes(bytes.begin(), bytes.end()));
        const std::string err = dir.Path("err.txt");
        EXPECT_EQ(Spawn({QUAVEL_CLI, "convert", in, dir.Path("out.txt")}, {.strErr = err}), 1);
        const std::string said = ReadFile(err);
        const std::string start = "quavel-cli: " + in + ": " + c.says;
        EXPECT_EQ(said.rfind(start, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.find("9223372036854775807"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace quavel::test
