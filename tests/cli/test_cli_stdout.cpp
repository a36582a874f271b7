// A standard output that does not take what quavel-cli writes there (a full disk, a closed
// descriptor) is exit 1 with a message, for the texts it writes besides the conversions: the
// help, the version, the capabilities and the list of files a sketch or a batch wrote. The files
// themselves stay written. And info, whose read-out on such an output fails the same way.
#include "support/Child.h"
#include "support/Files.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

namespace quavel::test {
namespace {

struct CStdoutCase {
    const char* name;
    std::vector<std::string> args;  // "@x": the file x in the test's folder
    const char* pszWhat;            // what the message says was being written; null: nothing was
    std::vector<std::string> made;  // the files the command writes all the same
    bool bClosed;                   // standard output closed; otherwise /dev/full
};

void PrintTo(const CStdoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class StandardOutput : public ::testing::TestWithParam<CStdoutCase> {};

TEST_P(StandardOutput, ThatFailsIsExitOneWithAMessageAndKeepsTheFiles)
{
    const CStdoutCase& c = GetParam();
    CScratchDir dir;
    for (const char* name : {"a.wav", "b.wav"})
        dir.Write(name, CWavBuilder().Fmt(1, 8000, 8).Data(Bytes(800, 0x40)).Build());
    std::vector<std::string> args{QUAVEL_CLI};
    for (const std::string& a : c.args)
        args.push_back(a[0] == '@' ? dir.Path(a.substr(1)) : a);
    const std::string said = dir.Path("said.txt");
    const int code = RunWithFailingOutput(args, c.bClosed, said);
    if (!c.pszWhat) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(ReadFile(said), "");
    } else {
        EXPECT_EQ(code, 1);
        const std::string listing = std::string(c.pszWhat) == "the list of files" ? "; the files themselves are written" : "";
        EXPECT_EQ(ReadFile(said), std::string("quavel-cli: writing ") + c.pszWhat + " to standard output failed (" +
                                      (c.bClosed ? "Bad file descriptor" : "No space left on device") + ")" + listing + "\n");
    }
    for (const std::string& file : c.made)
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path(file))) << file;
}

const std::vector<std::string> kBatch = {"convert", "@a.wav", "@b.wav", "-o", "@out", "-j", "1"};

std::vector<std::string> With(std::vector<std::string> args, const std::string& more)
{
    args.push_back(more);
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Failing, StandardOutput,
    ::testing::Values(
        CStdoutCase{"help_full", {"--help"}, "the help", {}, false},
        CStdoutCase{"help_closed", {"--help"}, "the help", {}, true},
        CStdoutCase{"command_help_full", {"sketch", "--help"}, "the help", {}, false},
        CStdoutCase{"version_full", {"--version"}, "the version", {}, false},
        CStdoutCase{"version_closed", {"--version"}, "the version", {}, true},
        CStdoutCase{"capabilities_full", {"capabilities"}, "the capabilities", {}, false},
        CStdoutCase{"capabilities_json_closed", {"capabilities", "--json"}, "the capabilities", {}, true},
        CStdoutCase{"sketch_full", {"sketch", "@a.wav", "--board", "uno", "-o", "@sk"}, "the list of files",
                    {"sk/a.h", "sk/sk.ino"}, false},
        CStdoutCase{"sketch_closed", {"sketch", "@a.wav", "--board", "attiny85", "-o", "@sk"}, "the list of files",
                    {"sk/a.h", "sk/main.c"}, true},
        CStdoutCase{"batch_verbose_full", With(kBatch, "-v"), "the list of files", {"out/a.txt", "out/b.txt"}, false},
        CStdoutCase{"batch_verbose_closed", With(kBatch, "-v"), "the list of files", {"out/a.txt", "out/b.txt"}, true},
        // Without -v a batch lists nothing, so there is nothing to lose.
        CStdoutCase{"batch_quiet_full", kBatch, nullptr, {"out/a.txt", "out/b.txt"}, false}),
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
    EXPECT_EQ(RunWithFailingOutput({QUAVEL_CLI, "info", in, c.bJson ? "--json" : "--rate", c.bJson ? "--hq" : "8000"},
                                   c.bClosed, said),
              1);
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
