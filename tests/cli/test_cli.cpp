#include "support/WavBuilder.h"

#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quavel::test {
namespace {

struct CRun {
    int code;
    std::string out, err;
};

CRun RunCli(std::vector<std::string> args)
{
    std::ostringstream out, err;
    int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

class Cli : public ::testing::Test {
protected:
    CScratchDir dir;
    std::string stereo = dir.Write("ten.wav", TenSecondStereo());
    std::string mono = dir.Write("mono.wav", CWavBuilder().Fmt(1, 8000, 8).Data({0x00, 0x7f, 0x80, 0xff}).Build());
};

TEST_F(Cli, InfoShowsTheReadOut)
{
    CRun r = RunCli({"info", stereo});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Sample per sec: 44100 Hz\nChannel: 2\nBit per sample: 16\nSize: 1764000 Bytes\n"
              "Length: 10.00 Sec\nOutput size: 80000 Bytes\nSample duration: 125 MicroSec\n");
    r = RunCli({"info", "--rate", "16000", stereo});
    EXPECT_NE(r.out.find("Output size: 160000 Bytes\nSample duration: 62 MicroSec\n"), std::string::npos);
}

TEST_F(Cli, ConvertWritesWhatSaveWrites)
{
    const std::string out8k = dir.Path("a.txt"), out16k = dir.Path("b.txt");
    EXPECT_EQ(RunCli({"convert", stereo, out8k}).code, 0);
    EXPECT_EQ(RunCli({"convert", stereo, out16k, "--rate=16000"}).code, 0);
    EXPECT_EQ(std::filesystem::file_size(out8k), 400001u);
    EXPECT_EQ(std::filesystem::file_size(out16k), 800006u);

    CRun r = RunCli({"convert", mono, "-"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string("0x00,0x7f,0x80,0xff,\0", 21));
}

TEST_F(Cli, FailuresExitWithOneAndWriteNothing)
{
    const std::string out = dir.Path("out.txt");
    CRun r = RunCli({"convert", mono, out, "--rate", "4000"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Error num channel\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    r = RunCli({"convert", dir.Path("missing.wav"), out});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "WAVEファイルが開けませんでした。\n");

    r = RunCli({"convert", stereo, dir.Path("no/folder/out.txt")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("GENE01000007 ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(Cli, UsageErrorsExitWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"info"},
        {"convert", stereo},
        {"info", stereo, "--rate"},
        {"info", stereo, "--rate", "8k"},
        {"info", stereo, "--rate", "0"},
        {"info", stereo, "--rate", "44101"},
        {"info", stereo, "--rate", "99999999999999999999"},
        {"info", stereo, "--loud"},
    };
    for (const auto& args : cases) {
        CRun r = RunCli(args);
        EXPECT_EQ(r.code, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Usage:"), std::string::npos);
    }
    CRun r = RunCli({"info", stereo, "--rate", "44101"});
    EXPECT_NE(r.err.find("1 to 44100 Hz, or 8000"), std::string::npos);
    // 8000 is always allowed, even above a slower file's own rate.
    std::string slow = dir.Write("slow.wav", StereoWav(4000, {1, 2}));
    EXPECT_EQ(RunCli({"info", slow, "--rate", "8000"}).code, 0);
    EXPECT_EQ(RunCli({"info", slow, "--rate", "4001"}).code, 2);
}

TEST_F(Cli, HelpAndVersion)
{
    CRun r = RunCli({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("quavel-cli convert INPUT.wav OUTPUT.txt"), std::string::npos);
    r = RunCli({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "quavel-cli 1.0.0.1\n");
}

}  // namespace
}  // namespace quavel::test
