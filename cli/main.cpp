#include "cli/Cli.h"

#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The decoders under libsndfile print their own notes on a damaged file (libmpg123's "Note:
// Illegal Audio-MPEG-Header" and "Warning:" lines) to the C library's stderr, and libsndfile has
// no way to pass on mpg123's quiet flag. That stream is sent to /dev/null, once, before any
// thread runs, so no thread ever sees it change; std::cerr, which carries every Quavel message,
// took the stream on descriptor 2 when it was set up and keeps it. The sanitizers write to
// descriptor 2 themselves and are not touched. /dev/null is held above descriptor 2: a closed
// standard output must stay closed, and its writes fail, not vanish.
void QuietDecoders()
{
#if defined(__EMSCRIPTEN__)
    // The module's C library holds stderr as a constant: it cannot be pointed elsewhere, and
    // the page's worker receives the decoders' notes with the rest of standard error.
#else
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

}  // namespace

int main(int argc, char** argv)
{
    QuietDecoders();
    return quavel::cli::run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), std::cout, std::cerr);
}
