// Running a piece of a test in a child process: to set a file-size limit or drop root's rights
// without touching the test process.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace quavel::test {

// The child's exit code is fn's result; 255 when the child did not exit normally.
inline int InChild(const std::function<int()>& fn)
{
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(fn());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Takes nobody's rights where the process has root's; false when they could not be taken.
inline bool BecomeNobody()
{
    return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
}

// Runs fn in a child as nobody, so that permissions mean what they mean to a user; the folder
// is opened to everyone first. 101: the rights could not be dropped.
inline int AsUser(const std::filesystem::path& folder, const std::function<int()>& fn)
{
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    return InChild([&] {
        if (!BecomeNobody())
            return 101;
        return fn();
    });
}

}  // namespace quavel::test
