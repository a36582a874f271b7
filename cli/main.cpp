#include "cli/Cli.h"
#include "os/Process.h"

#include <iostream>

int main(int argc, char** argv)
{
    // The decoders under libsndfile print their own notes on a damaged file (libmpg123's "Note:
    // Illegal Audio-MPEG-Header" and "Warning:" lines) to the C library's stderr, and libsndfile
    // has no way to pass on mpg123's quiet flag. That stream is sent to the null device, once,
    // before any thread runs, so no thread ever sees it change; std::cerr, which carries every
    // Quavel message, took the stream on descriptor 2 when it was set up and keeps it. The
    // sanitizers write to descriptor 2 themselves and are not touched.
    std::vector<std::string> args = quavel::os::StartProcess(argc, argv);
    quavel::os::QuietCStderr();
    return quavel::cli::run(args, std::cout, std::cerr);
}
