// info over hostile files and a standard output that does not take what it writes: what it cannot
// trust is said to be unknown, never stated as a number, and a failed write is a failure.
#include "support/CliRun.h"
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace quavel::test {
namespace {

// ---- values info cannot trust ----

// An Ogg Vorbis file cut short: libsndfile opens it but does not know its length.
std::string CutOgg(const CScratchDir& dir)
{
    const std::string whole = dir.Path("whole.ogg");
    if (RunTool({"sox", "-n", "-r", "44100", "-c", "1", whole, "synth", "3", "sine", "440"}) != 0)
        return {};
    const std::string bytes = ReadFile(whole);
    return dir.Write("cut.ogg", Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));
}

std::function<std::string(const CScratchDir&)> WavAtRate(std::uint32_t rate)
{
    return [rate](const CScratchDir& dir) {
        return dir.Write("rate.wav", CWavBuilder().Fmt(1, rate, 8).Data(Bytes(100, 0x80)).Build());
    };
}

struct CTrustCase {
    const char* name;
    std::function<std::string(const CScratchDir&)> make;
    std::vector<std::string> args;      // after "info FILE"
    std::vector<std::string> lines;     // whole lines the text holds
    std::vector<std::string> nowhere;   // what neither the text nor the JSON holds
    std::vector<std::string> nulls;     // JSON keys that are null
    bool bBytes;                        // whether the JSON has its "bytes"
};

void PrintTo(const CTrustCase& c, std::ostream* os)
{
    *os << c.name;
}

class InfoTrust : public ::testing::TestWithParam<CTrustCase> {};

TEST_P(InfoTrust, StatesOnlyWhatItKnows)
{
    const CTrustCase& c = GetParam();
    REQUIRE_TOOL("sox");
    CScratchDir dir;
    const std::string in = c.make(dir);
    ASSERT_FALSE(in.empty());
    std::vector<std::string> args = {"info", in};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CRun text = RunCli(args);
    args.push_back("--json");
    const CRun json = RunCli(args);
    ASSERT_EQ(text.code, 0) << text.err;
    ASSERT_EQ(json.code, 0) << json.err;
    for (const std::string& line : c.lines)
        EXPECT_NE(("\n" + text.out).find("\n" + line + "\n"), std::string::npos) << line << " in\n" << text.out;
    for (const std::string& word : c.nowhere) {
        EXPECT_EQ(text.out.find(word), std::string::npos) << word << " in\n" << text.out;
        EXPECT_EQ(json.out.find(word), std::string::npos) << word << " in\n" << json.out;
    }
    const auto j = nlohmann::json::parse(json.out);
    for (const std::string& key : c.nulls) {
        ASSERT_TRUE(j.contains(key)) << key;
        EXPECT_TRUE(j[key].is_null()) << key << ": " << j[key];
    }
    EXPECT_EQ(j.contains("bytes"), c.bBytes) << json.out;
}

const std::vector<std::string> kRateUnknown = {"Sample per sec: unknown", "Length: unknown"};

INSTANTIATE_TEST_SUITE_P(
    Hostile, InfoTrust,
    ::testing::Values(
        CTrustCase{"cut_ogg", CutOgg, {"--exact"}, {"Length: unknown", "Frames: unknown", "Records: none (exact, 8000 Hz)"},
                   {"922337203685477", "filtered conversion converts it", "Bytes u8"}, {"length_sec", "frames", "records"}, false},
        CTrustCase{"cut_ogg_hq", CutOgg, {"--hq"}, {"Frames: unknown", "Records: unknown (filtered, 8000 Hz)"},
                   {"922337203685477", "Bytes u8"}, {"length_sec", "frames", "records"}, false},
        // 2^32 - 1 reads as -1 in the reader's signed rate; libsndfile refuses every rate here.
        CTrustCase{"rate_ffffffff", WavAtRate(0xFFFFFFFFu), {"--exact"}, kRateUnknown,
                   {"-1 Hz", "--rate -", "filtered conversion converts it", "Length: -"}, {"sample_rate", "length_sec"}, false},
        CTrustCase{"rate_2_to_31", WavAtRate(0x80000000u), {"--exact"}, kRateUnknown,
                   {"-2147483648", "filtered conversion converts it"}, {"sample_rate", "length_sec"}, false},
        CTrustCase{"rate_4e9", WavAtRate(4000000000u), {"--exact"}, kRateUnknown, {"-294967296", "filtered conversion converts it"},
                   {"sample_rate", "length_sec"}, false},
        CTrustCase{"rate_0", WavAtRate(0), {"--exact"}, {"Sample per sec: unknown", "Exact conversion: no: its sample rate is 0"},
                   {"--rate 0", "filtered conversion converts it"}, {"sample_rate", "length_sec"}, false},
        // The largest rate is one; libsndfile reads the file, so the filtered conversion is offered.
        CTrustCase{"rate_2_to_31_less_1", WavAtRate(0x7FFFFFFFu), {"--exact"},
                   {"Sample per sec: 2147483647 Hz", "Frames: 100"}, {"unknown"}, {"records"}, true}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- whether a sound fits a budget, without converting it ----

struct CBudgetCase {
    const char* name;
    std::vector<std::string> args;  // after "info FILE"
    int nCode;
    std::string strLine;  // the Budget line, or the usage message; empty: no budget is said
    double dPercent;      // the JSON's percent
};

void PrintTo(const CBudgetCase& c, std::ostream* os)
{
    *os << c.name;
}

class InfoBudget : public ::testing::TestWithParam<CBudgetCase> {};

// 1.25 s of stereo 16-bit at 8000 Hz: 10,000 bytes of u8, 5,000 of ima4. What info says agrees with
// what convert does with the same options: it writes what fits and refuses the rest with the same
// advice.
TEST_P(InfoBudget, SaysWhetherTheSoundFitsAsConvertWould)
{
    const CBudgetCase& c = GetParam();
    CScratchDir dir;
    std::vector<std::int16_t> samples(20000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<int>(i % 100) * 300 - 15000);
    const std::string in = dir.Write("tone.wav", StereoWav(8000, samples));
    std::vector<std::string> args = {"info", in};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CRun text = RunCli(args);
    args.push_back("--json");
    const CRun json = RunCli(args);
    ASSERT_EQ(text.code, c.nCode) << text.err;
    ASSERT_EQ(json.code, c.nCode) << json.err;
    if (c.nCode != 0) {
        EXPECT_EQ(text.err.rfind("quavel-cli: " + c.strLine + "\n", 0), 0u) << text.err;
        EXPECT_EQ(text.out, "");
        return;
    }
    const auto j = nlohmann::json::parse(json.out);
    if (c.strLine.empty()) {
        EXPECT_EQ(text.out.find("Budget"), std::string::npos) << text.out;
        EXPECT_FALSE(j.contains("budget")) << json.out;
        return;
    }
    EXPECT_NE(text.out.find("\n" + c.strLine + "\n"), std::string::npos) << text.out;
    const bool fits = c.strLine.rfind("Budget: fits", 0) == 0;
    const auto& b = j["budget"];
    EXPECT_EQ(b["fits"], fits) << json.out;
    EXPECT_EQ(b["percent"], c.dPercent) << json.out;
    EXPECT_EQ(b["data_bytes"], j["records"]) << json.out;

    std::vector<std::string> convert = {"convert", in, dir.Path("out.txt")};
    convert.insert(convert.end(), c.args.begin(), c.args.end());
    const CRun converted = RunCli(convert);
    EXPECT_EQ(converted.code, fits ? 0 : 1) << converted.err;
    if (fits)
        return;
    const std::string said = "quavel-cli: " + in + ": ";
    ASSERT_EQ(converted.err.rfind(said, 0), 0u) << converted.err;
    EXPECT_EQ(c.strLine, "Budget: does not fit: " + converted.err.substr(said.size(), converted.err.size() - said.size() - 1));
    const std::string advice = c.strLine.substr(c.strLine.rfind("bytes: ") + 7);
    EXPECT_EQ(b["advice"], advice) << json.out;
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, InfoBudget,
    ::testing::Values(
        CBudgetCase{"none", {}, 0, "", 0},
        CBudgetCase{"half", {"--budget", "20000"}, 0, "Budget: fits (10,000 of 20,000 bytes, 50.0 %)", 50.0},
        CBudgetCase{"whole", {"--budget", "10000"}, 0, "Budget: fits (10,000 of 10,000 bytes, 100.0 %)", 100.0},
        CBudgetCase{"third_rounded_down", {"--budget", "30000"}, 0, "Budget: fits (10,000 of 30,000 bytes, 33.3 %)", 33.3},
        CBudgetCase{"reserve_0", {"--board", "uno", "--reserve", "0"}, 0, "Budget: fits (10,000 of 32,256 bytes, 31.0 %)", 31.0},
        CBudgetCase{"one_byte_over", {"--budget", "9999"}, 0,
                    "Budget: does not fit: 1.2 s at 8000 Hz, u8: 10,000 bytes; the budget is 9,999 bytes: ima4 fits "
                    "(5,000), or u8 at 7000 Hz",
                    100.0},
        CBudgetCase{"attiny85", {"--board", "attiny85"}, 0,
                    "Budget: does not fit: 1.2 s at 8000 Hz, u8: 10,000 bytes; the ATtiny85's budget is 7,168 bytes: "
                    "ima4 fits (5,000), or u8 at 5000 Hz",
                    139.5},
        CBudgetCase{"attiny85_ima4", {"--board", "attiny85", "--hq", "--sample-format", "ima4"}, 0,
                    "Budget: fits (5,000 of 7,168 bytes, 69.7 %)", 69.7},
        CBudgetCase{"nothing_fits", {"--budget", "100"}, 0,
                    "Budget: does not fit: 1.2 s at 8000 Hz, u8: 10,000 bytes; the budget is 100 bytes: nothing fits, "
                    "not even ima4 at 1000 Hz",
                    10000.0},
        CBudgetCase{"board_and_budget", {"--board", "uno", "--budget", "1K"}, 2,
                    "--budget and --board both set a budget: give one", 0},
        CBudgetCase{"reserve_alone", {"--reserve", "1K"}, 2,
                    "--reserve is what a --board keeps for the program: give --board too", 0},
        CBudgetCase{"board_unknown", {"--board", "uno3"}, 2, "--board takes uno, nano, attiny85, mega2560, pico, esp32, not 'uno3'", 0}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quavel::test
