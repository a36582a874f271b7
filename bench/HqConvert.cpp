// The filtered conversion alone, for timing and peak memory until the command line offers it:
//   quavel-bench-hq IN OUT.txt [RATE]
// writes IN as hex text at RATE (8000) with the default choices (mix, normalised, TPDF dither, u8).
#include "output/SampleSink.h"
#include "output/TextOutput.h"
#include "pipeline/Pipeline.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: quavel-bench-hq IN OUT.txt [RATE]\n");
        return 2;
    }
    quavel::CHqOptions options;
    if (argc > 3)
        options.nTargetRate = std::atoi(argv[3]);
    quavel::CTextOutput out;
    if (!out.OpenFile(argv[2]))
        return 1;
    quavel::CHexTextSink sink(out);
    return quavel::ConvertHq(argv[1], options, sink) == quavel::EExportResult::Written ? 0 : 1;
}
