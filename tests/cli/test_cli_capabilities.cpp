// quavel-cli capabilities: the JSON the page reads, checked against what the other commands do
// with the same boards, formats and options, so that the list cannot say one thing and the
// checks another.
#include "support/CliRun.h"
#include "support/Files.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iomanip>
#include <map>
#include <sstream>

namespace quavel::test {
namespace {

// Runs `capabilities --json`, requires exit 0 and nothing on standard error, and parses standard
// output; a reply that is not JSON makes the parse throw and fails the calling test.
nlohmann::json Capabilities()
{
    const CRun run = RunCli({"capabilities", "--json"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return nlohmann::json::parse(run.out);
}

TEST(Capabilities, ListsEveryBoardWithItsBudgetAndTheSketchThatCommandWrites)
{
    const nlohmann::json j = Capabilities();
    EXPECT_EQ(j.at("version"), 1);
    std::vector<std::string> names;
    for (const auto& b : j.at("boards")) {
        names.push_back(b.at("name"));
        // The budget must be flash less reserve. For example, the uno's flash of 32256 and budget
        // of 28160 pin its reserve at 4096.
        EXPECT_EQ(b.at("budget").get<std::uint64_t>(), b.at("flash").get<std::uint64_t>() - b.at("reserve").get<std::uint64_t>())
            << b;
        // A board far pointers must reach into is one whose arrays are in flash.
        EXPECT_TRUE(!b.at("far_parts").get<bool>() || b.at("progmem").get<bool>()) << b;
        // sketch --board takes exactly the boards the list gives a sketch, with its pin.
        // (A folder that cannot be made stops it after the board is taken.)
        const CRun sketch = RunCli({"sketch", "in.wav", "--board", b.at("name"), "-o", "/nonexistent-quavel/play"});
        // The output folder cannot be created, so every run fails, but only after the board is
        // accepted. The refusal text therefore shows up only for a board that `sketch` will not
        // take.
        const bool made = sketch.err.find("sketch writes a program for --board") == std::string::npos;
        // A board is refused by `sketch` exactly when its "sketch" entry is null.
        EXPECT_EQ(made, !b.at("sketch").is_null()) << b << sketch.err;
        // Pin and sketch are null together, so a board with a sketch always names its pin.
        EXPECT_EQ(b.at("pin").is_null(), b.at("sketch").is_null()) << b;
    }
    // The order is fixed, and the indexes below depend on it: 0 is uno, 2 is attiny85, 3 is
    // mega2560 and 4 is pico.
    EXPECT_EQ(names, (std::vector<std::string>{"uno", "nano", "attiny85", "mega2560", "pico", "esp32"}));
    // docs/firmware.md's figures.
    const auto& uno = j.at("boards").at(0);
    EXPECT_EQ(uno.at("flash"), 32256);
    EXPECT_EQ(uno.at("budget"), 28160);
    EXPECT_EQ(uno.at("mcu"), "ATmega328P");
    EXPECT_EQ(uno.at("sketch"), "arduino");
    EXPECT_EQ(uno.at("pin"), "11");
    EXPECT_EQ(j.at("boards").at(2).at("sketch"), "avr-c");
    EXPECT_EQ(j.at("boards").at(3).at("pin"), "10");
    EXPECT_EQ(j.at("boards").at(3).at("far_parts"), true);
    EXPECT_EQ(j.at("boards").at(4).at("progmem"), false);
}

TEST(Capabilities, ListsTheSampleFormatsInTheirOrderAndWhichTheExactConversionWrites)
{
    const nlohmann::json j = Capabilities();
    std::vector<std::string> names;
    std::vector<int> bits;
    std::vector<std::string> exact;
    for (const auto& f : j.at("sample_formats")) {
        names.push_back(f.at("name"));
        bits.push_back(f.at("bits_per_sample"));
        EXPECT_FALSE(f.at("help").get<std::string>().empty()) << f;
        if (f.at("exact"))
            exact.push_back(f.at("name"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"u8", "s8", "s16", "ulaw", "ima4"}));
    EXPECT_EQ(bits, (std::vector<int>{8, 8, 16, 8, 4}));
    // Of the five formats, only u8 may be marked exact.
    EXPECT_EQ(exact, (std::vector<std::string>{"u8"}));
}

// What an option is given with, V standing for its value: a convert command line on which the
// option's range check is the only one that can refuse V.
const std::map<std::string, std::vector<std::string>> kProbes = {
    {"rate", {"--rate", "V"}},
    {"exact", {"--exact"}},
    {"channel", {"--channel", "V"}},
    {"dither", {"--dither", "V"}},
    {"no-normalize", {"--no-normalize"}},
    {"trim-silence", {"--trim-silence=V"}},
    {"fade", {"--fade", "V"}},
    {"loudness", {"--loudness=V"}},
    {"limit", {"--limit", "V"}},
    {"limit-release", {"--limit", "1", "--limit-release", "V"}},
    {"sample-format", {"--sample-format", "V"}},
    {"ima-trellis", {"--sample-format", "ima4", "--ima-trellis", "V"}},
    {"loop", {"--loop", "V:1000"}},
    {"per-line", {"--per-line", "V"}},
    {"jobs", {"-j", "V"}},
    {"budget", {"--budget", "V"}},
    {"board", {"--board", "V"}},
    {"reserve", {"--board", "uno", "--reserve", "V"}},
};

// The exit status of convert with the option at value: 2 is a usage error, the option refused.
int ConvertWith(const CScratchDir& dir, const std::string& option, const std::string& value)
{
    // Every probe starts from the same C-array conversion, so only the probed option can change
    // whether the command line is accepted.
    std::vector<std::string> args = {"convert", dir.Path("in.wav"), dir.Path("out.h"), "--c-array"};
    // Each piece is copied by value, so replacing the placeholder leaves kProbes untouched.
    for (std::string a : kProbes.at(option)) {
        // Only the first capital V is replaced; the option texts are lower case. For example, with
        // value 5, "--trim-silence=V" becomes "--trim-silence=5" and "V:1000" becomes "5:1000".
        // Flag probes have no V, so their value is ignored.
        if (const auto at = a.find('V'); at != std::string::npos)
            a.replace(at, 1, value);
        args.push_back(a);
    }
    return RunCli(args).code;
}

std::string Text(double value)
{
    std::ostringstream s;
    // Seventeen significant digits carry a double through text unchanged. Whole numbers print
    // without a point, so 3600000 stays "3600000" and 0 - 1 prints "-1".
    s << std::setprecision(17) << value;
    return s.str();
}

TEST(Capabilities, OptionLimitsAreTheOnesTheCommandLineChecks)
{
    CScratchDir dir;
    Bytes samples;
    // The input is 400 mono 16-bit samples at 8000 Hz, a ramp that repeats every 20 samples and
    // rises from 0 to 28500.
    for (int i = 0; i < 400; ++i)
        PutU16(samples, static_cast<std::uint32_t>((i % 20) * 1500));
    dir.Write("in.wav", CWavBuilder().Fmt(1, 8000, 16).Data(samples).Build());
    const nlohmann::json j = Capabilities();
    for (const auto& o : j.at("options")) {
        const std::string name = o.at("name");
        SCOPED_TRACE(name);
        EXPECT_EQ(o.at("option"), "--" + name);
        // This stops the test before kProbes.at could throw on an option that has no probe.
        ASSERT_TRUE(kProbes.count(name)) << "no probe for " << name;
        // Each option is one of three kinds: a list of choices, a numeric range starting at
        // "lowest", or a flag.
        if (o.contains("choices")) {
            for (const auto& choice : o.at("choices"))
                EXPECT_NE(ConvertWith(dir, name, choice), 2) << choice;
            // "zzz" is taken to be outside every choice list, so it must be refused as a usage
            // error.
            EXPECT_EQ(ConvertWith(dir, name, "zzz"), 2);
            if (!o.at("default").is_null()) {
                const auto& choices = o.at("choices");
                EXPECT_NE(std::find(choices.begin(), choices.end(), o.at("default")), choices.end());
            }
        } else if (o.contains("lowest")) {
            const double lowest = o.at("lowest");
            // The step past "highest" is 1 when both limits are integers, and 0.5 otherwise. For
            // example, a highest of 3600000 is probed with 3600001. The step below "lowest" is
            // always 1.
            const bool whole = o.at("lowest").is_number_integer() && (o.at("highest").is_null() || o.at("highest").is_number_integer());
            EXPECT_NE(ConvertWith(dir, name, Text(lowest)), 2);
            EXPECT_EQ(ConvertWith(dir, name, Text(lowest - 1)), 2);
            if (!o.at("highest").is_null()) {
                const double highest = o.at("highest");
                EXPECT_NE(ConvertWith(dir, name, Text(highest)), 2);
                EXPECT_EQ(ConvertWith(dir, name, Text(highest + (whole ? 1 : 0.5))), 2);
            }
            if (!o.at("default").is_null()) {
                // The default is checked against lowest here; against highest it is checked only
                // by being accepted.
                EXPECT_GE(o.at("default").get<double>(), lowest);
                EXPECT_NE(ConvertWith(dir, name, Text(o.at("default"))), 2);
            }
            EXPECT_TRUE(o.at("unit").is_string());
        } else {
            // A flag has no value: its default must be false, and giving it alone must be
            // accepted.
            EXPECT_EQ(o.at("default"), false);
            EXPECT_NE(ConvertWith(dir, name, ""), 2);
        }
    }
}

TEST(Capabilities, SaysTheSameInWordsAndTakesNoFiles)
{
    const CRun text = RunCli({"capabilities"});
    EXPECT_EQ(text.code, 0) << text.err;
    const nlohmann::json j = Capabilities();
    for (const auto& b : j.at("boards"))
        EXPECT_NE(text.out.find("  " + b.at("name").get<std::string>() + ": "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("--fade: 0 to 3600000 ms"), std::string::npos) << text.out;
    // A file name after "--" must still be refused, with exit status 2 and the message about
    // files.
    const CRun file = RunCli({"capabilities", "--", "in.wav"});
    EXPECT_EQ(file.code, 2);
    EXPECT_NE(file.err.find("capabilities takes no files"), std::string::npos) << file.err;
}

}  // namespace
}  // namespace quavel::test
