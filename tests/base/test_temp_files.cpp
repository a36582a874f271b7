// The files a signal removes: a process of its own registers files, is stopped by a signal, and
// leaves behind only what it released.
#include "base/TempFiles.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace quavel::test {
namespace {

class SignalRemoves : public ::testing::TestWithParam<int> {};

TEST_P(SignalRemoves, TheRegisteredFilesAndEndsTheProcessByTheSignal)
{
    const int sig = GetParam();
    CScratchDir dir;
    const std::string held = dir.Write("held.tmp", Bytes{1}), released = dir.Write("released.tmp", Bytes{2});
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(sig, SIG_DFL);
        RemoveTempFilesOnSignals();
        RegisterTempFile(held.c_str());
        ReleaseTempFile(RegisterTempFile(released.c_str()));
        ::raise(sig);
        ::_exit(0);  // the signal did not end the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"released.tmp"});
}

INSTANTIATE_TEST_SUITE_P(Each, SignalRemoves, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE));

// A signal the process was told to ignore (nohup, a background job) stays ignored.
TEST(SignalRemoves, LeavesAnIgnoredSignalIgnored)
{
    CScratchDir dir;
    const std::string held = dir.Write("held.tmp", Bytes{1});
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGHUP, SIG_IGN);
        RemoveTempFilesOnSignals();
        const int slot = RegisterTempFile(held.c_str());
        ::raise(SIGHUP);
        ReleaseTempFile(slot);
        ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"held.tmp"});
}


// A spool holds what it is given up to its bound, and not a byte past it: the bytes that would
// pass it are refused whole, and the file reads back as written through its path.
TEST(TempSpool, HoldsUpToItsBoundAndReadsBackThroughItsPath)
{
    CScratchDir tmp;
    const CScopedEnv env("TMPDIR", tmp.Root().string());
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
        const CScopedEnv env("TMPDIR", folder);
        CTempSpool spool;
        std::string problem;
        EXPECT_FALSE(spool.Open("quavel-test", problem));
        EXPECT_EQ(problem.rfind("cannot make a temporary file in " + folder + " (", 0), 0u) << problem;
        EXPECT_NE(problem.find("; set TMPDIR to a folder that can be written"), std::string::npos) << problem;
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"file"});
}

}  // namespace
}  // namespace quavel::test
