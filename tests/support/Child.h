// Running a piece of a test in a child process: to set a file-size limit or drop root's rights
// without touching the test process.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// Runs the program argv[0] with its standard output on /dev/full, or closed (bClosed), and its
// standard error into errPath. Its exit code; 255 when it did not exit normally, 101 when the
// child could not set its outputs up.
inline int RunWithFailingOutput(const std::vector<std::string>& argv, bool bClosed, const std::string& errPath)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return InChild([&] {
        const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int outFd = bClosed ? -1 : ::open("/dev/full", O_WRONLY);
        if (errFd < 0 || ::dup2(errFd, 2) < 0 || (bClosed ? ::close(1) : ::dup2(outFd, 1)) < 0)
            return 101;
        ::execv(args[0], args.data());
        return 127;
    });
}

}  // namespace quavel::test
