// The spool a stream is kept in: its bound, and the folder TMPDIR names.
#include "base/TempFiles.h"
#include "os/Process.h"
#include "support/Files.h"

#include <gtest/gtest.h>

namespace quavel::test {
namespace {

using namespace std::string_literals;

// A spool holds what it is given up to its bound, and not a byte past it: the bytes that would
// pass it are refused whole, and the file reads back as written through its path.
TEST(TempSpool, HoldsUpToItsBoundAndReadsBackThroughItsPath)
{
    CScratchDir tmp;
    const CScopedEnv env(os::TempFolderSetting(), tmp.Root().string());
    CTempSpool spool(10);
    std::string problem;
    ASSERT_TRUE(spool.Open("quavel-test", problem)) << problem;
    EXPECT_TRUE(spool.Write("0123456", 7, problem));
    EXPECT_TRUE(spool.Write("789", 3, problem));
    EXPECT_FALSE(spool.Write("a", 1, problem));
    EXPECT_TRUE(spool.Full());
    EXPECT_EQ(problem, "");
    EXPECT_EQ(ReadFile(spool.Path()), "0123456789");
}

// A TMPDIR that is missing or names a file is a message naming it, and nothing is made.
TEST(TempSpool, UnusableFolderIsAMessage)
{
    CScratchDir dir;
    const std::string file = dir.Write("file", Bytes{1});
    for (const std::string& folder : {dir.Path("missing"), file}) {
        const CScopedEnv env(os::TempFolderSetting(), folder);
        CTempSpool spool;
        std::string problem;
        EXPECT_FALSE(spool.Open("quavel-test", problem));
        // As the system names it (Windows makes it absolute: "Z:\tmp\...").
        EXPECT_EQ(problem.rfind("cannot make a temporary file in " + os::TempFolder() + " (", 0), 0u) << problem;
        EXPECT_NE(problem.find("; set "s + os::TempFolderSetting() + " to a folder that can be written"), std::string::npos)
            << problem;
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"file"});
}

}  // namespace
}  // namespace quavel::test
