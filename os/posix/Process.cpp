#include "os/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quavel::os {
namespace {

void (*g_pfnRemove)() = nullptr;

void RemoveAndRaise(int sig)
{
    const int savedErrno = errno;
    if (g_pfnRemove)
        g_pfnRemove();
    // The default action, delivered when the handler returns (the signal is blocked until then),
    // so that a shell sees the status it expects (128 + the signal).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = savedErrno;
}

}  // namespace

std::vector<std::string> StartProcess(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

const char* TempFolderSetting()
{
    return "TMPDIR";
}

void OnInterrupt(void (*remove)())
{
    static const bool installed = [remove] {
        g_pfnRemove = remove;
        const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
        struct sigaction sa {};
        sa.sa_handler = RemoveAndRaise;
        ::sigemptyset(&sa.sa_mask);
        // One handler at a time: a second signal waits until the first has removed the files.
        for (int sig : signals)
            ::sigaddset(&sa.sa_mask, sig);
        for (int sig : signals) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
                ::sigaction(sig, &sa, nullptr);
        }
        return true;
    }();
    (void)installed;
}

void RemoveNow(const char* path)
{
    ::unlink(path);
}

void IgnoreFileSizeLimit()
{
    static const bool done = [] {
        struct sigaction old {};
        if (sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
            std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)done;
}

void WaitForever()
{
    for (;;)
        ::pause();
}

void QuietCStderr()
{
#if defined(__EMSCRIPTEN__)
    // The module's C library holds stderr as a constant: it cannot be pointed elsewhere, and
    // the page's worker receives the decoders' notes with the rest of standard error.
#else
    // Held above descriptor 2: a closed standard output must stay closed, and its writes fail,
    // not vanish.
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const int high = fd > 2 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (high != fd)
        ::close(fd);
    if (std::FILE* null = high >= 0 ? ::fdopen(high, "w") : nullptr)
        stderr = null;
    else if (high >= 0)
        ::close(high);
#endif
}

}  // namespace quavel::os
