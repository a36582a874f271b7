// The runner the tests start their tools through: every argument arrives as it was given, the
// streams go where they are sent, and the exit code is the program's.
#include "support/Tools.h"

#include <gtest/gtest.h>

namespace quavel::test {
namespace {

// sh prints each argument it receives between brackets; blanks, quotes, backslashes, an empty
// argument and other scripts arrive untouched, never split or expanded by a shell.
TEST(Runner, EveryArgumentArrivesAsItWasGiven)
{
    REQUIRE_TOOL("sh");
    const std::vector<std::string> args = {
        "plain", "two words", "", "a\"quote", "back\\slash\\", "\\\"", "$HOME", "*", "a;b|c>d", "Grüße 音声", "tab\there"};
    CScratchDir dir;
    const std::string out = dir.Path("out");
    ASSERT_EQ(RunTool(Args({{"sh", "-c", "printf '[%s]' \"$@\"", "sh"}, args}), {.strOut = out}), 0);
    std::string expected;
    for (const std::string& a : args)
        expected += "[" + a + "]";
    EXPECT_EQ(ReadFile(out), expected);
}

TEST(Runner, StreamsGoWhereTheyAreSentAndTheCodeIsTheProgramsOwn)
{
    REQUIRE_TOOL("sh");
    CScratchDir dir;
    const std::string in = dir.Write("in", Bytes{'a', '\r', '\n', 0x1a, 'b'});
    const std::string out = dir.Path("out"), err = dir.Path("err"), both = dir.Path("both");
    const char* const script = "cat; echo said >&2; exit 3";
    EXPECT_EQ(Quiet({"sh", "-c", script}, {.strIn = in, .strOut = out, .strErr = err}), 3);
    EXPECT_EQ(ReadFile(out), ReadFile(in));  // bytes, no text mode
    EXPECT_EQ(ReadFile(err), "said\n");
    EXPECT_EQ(Quiet({"sh", "-c", script}, {.strIn = in, .strOut = both, .strErr = both}), 3);
    EXPECT_EQ(ReadFile(both), ReadFile(in) + "said\n");

    EXPECT_EQ(Quiet({"no-such-program-here"}), 127);
    EXPECT_FALSE(HaveTool("no-such-program-here"));
    const ::testing::AssertionResult failed = Succeeds({"sh", "-c", "echo why; exit 1"}, dir.Path("log"));
    EXPECT_FALSE(failed);
    EXPECT_NE(std::string(failed.message()).find("why"), std::string::npos) << failed.message();
}

}  // namespace
}  // namespace quavel::test
