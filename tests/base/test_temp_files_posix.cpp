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

}  // namespace
}  // namespace quavel::test
