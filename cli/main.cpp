#include "cli/Cli.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    // The decoders under libsndfile print their own notes on a damaged file (libmpg123's
    // "Note: Illegal Audio-MPEG-Header" and "Warning:" lines) to the C library's stderr, and
    // libsndfile has no way to pass on mpg123's quiet flag. That stream is sent to /dev/null
    // here, once, before any thread runs, so no thread ever sees it change; std::cerr, which
    // carries every Quavel message, took the stream on descriptor 2 when it was set up and keeps it.
    // The sanitizers write to descriptor 2 themselves and are not touched.
    if (std::FILE* null = std::fopen("/dev/null", "w"))
        stderr = null;
    return quavel::cli::run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), std::cout, std::cerr);
}
