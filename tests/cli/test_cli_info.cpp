// info over hostile files and a standard output that does not take what it writes: what it cannot
// trust is said to be unknown, never stated as a number, and a failed write is a failure.
#include "support/CliRun.h"
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace quavel::test {
namespace {

// ---- values info cannot trust ----

// An Ogg Vorbis file cut short: libsndfile opens it but does not know its length.
std::string CutOgg(const CScratchDir& dir)
{
    const std::string whole = dir.Path("whole.ogg");
    if (Shell("sox -n -r 44100 -c 1 '" + whole + "' synth 3 sine 440") != 0)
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

// ---- a standard output that does not take what info writes ----

struct CWriteCase {
    const char* name;
    bool bJson;
    bool bClosed;  // standard output closed; otherwise /dev/full
};

void PrintTo(const CWriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class InfoWrite : public ::testing::TestWithParam<CWriteCase> {};

TEST_P(InfoWrite, FailsWithAMessageWhenStandardOutputDoesNotTakeIt)
{
    const CWriteCase& c = GetParam();
    CScratchDir dir;
    const std::string in = dir.Write("in.wav", CWavBuilder().Fmt(1, 8000, 8).Data({1, 2, 3}).Build());
    const std::string said = dir.Path("said.txt");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int errFd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int outFd = c.bClosed ? -1 : ::open("/dev/full", O_WRONLY);
        if (errFd < 0 || ::dup2(errFd, 2) < 0 || (c.bClosed ? ::close(1) : ::dup2(outFd, 1)) < 0)
            ::_exit(101);
        ::execl(QUAVEL_CLI, QUAVEL_CLI, "info", in.c_str(), c.bJson ? "--json" : "--rate", c.bJson ? "--hq" : "8000",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string message = "quavel-cli: " + in + ": writing the information to standard output failed (" +
                                (c.bClosed ? "Bad file descriptor" : "No space left on device") + ")\n";
    EXPECT_EQ(ReadFile(said), message);
}

INSTANTIATE_TEST_SUITE_P(Failing, InfoWrite,
                         ::testing::Values(CWriteCase{"text_to_dev_full", false, false},
                                           CWriteCase{"json_to_dev_full", true, false},
                                           CWriteCase{"text_to_closed", false, true},
                                           CWriteCase{"json_to_closed", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quavel::test
