/*
 * Runs the programs a test needs through posix_spawnp, sending their standard streams to files by
 * spawn file actions, and waits for each to exit. Also finds programs in PATH, names the null
 * device, picks the scratch folder and sets the environment. There is no Wine on this side, so
 * UnderWine is always false.
 */
#include "support/Process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quavel::test {

int Spawn(const std::vector<std::string>& argv, const CStreams& streams)
{
    if (argv.empty())
        return 127;
    // posix_spawnp takes char* const[], hence the const_cast; the pointers stay valid while argv
    // lives, and the list must end in nullptr.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!streams.strIn.empty())
        ::posix_spawn_file_actions_addopen(&actions, 0, streams.strIn.c_str(), O_RDONLY, 0);
    if (!streams.strOut.empty())
        ::posix_spawn_file_actions_addopen(&actions, 1, streams.strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in order, so stdout is already open when fd 2 is made a copy of it; both
    // then share one open file and one offset, rather than a second open truncating it and writing
    // over it.
    if (!streams.strErr.empty() && streams.strErr == streams.strOut)
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else if (!streams.strErr.empty())
        ::posix_spawn_file_actions_addopen(&actions, 2, streams.strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return 127;
    int status = 0;
    // A wait cut short by a signal is tried again; any other failure gives 255.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return 255;
    // A child ended by a signal has no exit code, so it counts as 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

bool FoundInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // A name holding a slash is checked where it stands and not looked up in PATH.
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0;
    std::string dirs = path ? path : "/usr/bin:/bin";
    // "<=" lets a trailing colon yield one last, empty entry.
    for (std::size_t from = 0; from <= dirs.size();) {
        std::size_t to = dirs.find(':', from);
        if (to == std::string::npos)
            to = dirs.size();
        // An empty PATH entry means the current folder: "/usr/bin::/bin" tries "/usr/bin", ".",
        // then "/bin".
        const std::string dir = to > from ? dirs.substr(from, to - from) : ".";
        if (::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

const char* NullDevice()
{
    return "/dev/null";
}

bool UnderWine()
{
    return false;
}

std::string ScratchRoot()
{
    return std::filesystem::temp_directory_path().string();
}

void SetEnv(const char* name, const char* value)
{
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

}  // namespace quavel::test
