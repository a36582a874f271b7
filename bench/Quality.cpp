// The quality table of `make bench`: 44.1 kHz stereo 16-bit tones at -6 dBFS taken to 8000 Hz
// unsigned 8-bit by quavel-cli --hq, by sox, and by the exact conversion, each measured from the
// bytes it wrote. Figures: the 1 kHz tone's SNR (a sine fitted at its known frequency, and
// everything else counted as noise), the 6 kHz tone's alias at 2 kHz, the second of digital
// silence before and after a tone (how many of its bytes are not 0x80), clipped samples (held at
// 0x00 or 0xff for two samples or more), and the DC of the tone in steps.
//   quavel-bench-quality QUAVEL_CLI WORK_DIR
#include "HexBytes.h"
#include "support/Tones.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace quavel;
using namespace quavel::test;

namespace {

constexpr double kRate = 8000;

struct CFigures {
    double dSnr = 0, dAliasDbfs = 0, dDc = 0;
    std::size_t nNoisySilence = 0, nClipped = 0;
};

CFigures Measure(const Bytes& tone, const Bytes& alias)
{
    CFigures f;
    // The tone: one second of silence, two of sine, one of silence.
    const std::vector<double> x = Steps(tone, ESampleFormat::U8);
    if (x.size() < 4 * 8000 - 10)
        return f;
    const CFit fit = FitSine(x, kRate, 1000, 8000 + 800, 3 * 8000 - 800);
    f.dSnr = fit.SnrDb();
    f.dDc = fit.dDc;
    for (std::size_t i = 0; i < tone.size(); ++i) {
        if ((i < 8000 - 100 || i >= 3 * 8000 + 100) && tone[i] != 0x80)
            ++f.nNoisySilence;
        // Held at an end of the range: two in a row at 0x00 or 0xff (one alone is a peak).
        if (i > 0 && tone[i] == tone[i - 1] && (tone[i] == 0x00 || tone[i] == 0xff))
            ++f.nClipped;
    }
    const std::vector<double> y = Steps(alias, ESampleFormat::U8);
    if (y.size() >= 2 * 8000 - 10) {
        const CFit a = FitSine(y, kRate, 2000, 800, 2 * 8000 - 800);
        f.dAliasDbfs = 20 * std::log10(std::max(a.dAmplitude, 1e-9) / 128.0);
    }
    return f;
}

int Run(const std::string& command)
{
    return std::system(command.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: quavel-bench-quality QUAVEL_CLI WORK_DIR\n");
        return 2;
    }
    const std::string cli = argv[1], dir = std::string(argv[2]) + "/";
    {
        const Bytes tone = ToneWav({.dFreq = 1000, .dSeconds = 2, .dSilenceBefore = 1, .dSilenceAfter = 1});
        const Bytes high = ToneWav({.dFreq = 6000, .dSeconds = 2});
        std::ofstream(dir + "tone.wav", std::ios::binary).write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size()));
        std::ofstream(dir + "high.wav", std::ios::binary).write(reinterpret_cast<const char*>(high.data()), std::streamsize(high.size()));
    }
    struct CPeer {
        const char* name;
        std::string command;  // %s: the input's stem
        bool hexText;
    } peers[] = {
        {"quavel-cli --hq", "'" + cli + "' convert " + dir + "%s.wav " + dir + "%s.hq --hq", true},
        {"sox (its default dither)", "sox " + dir + "%s.wav -t raw -r 8000 -c 1 -b 8 -e unsigned " + dir + "%s.sox", false},
        {"quavel-cli (exact)", "'" + cli + "' convert " + dir + "%s.wav " + dir + "%s.exact --exact", true},
    };
    const char* ext[] = {"hq", "sox", "exact"};
    std::printf("| converter | SNR, 1 kHz at -6 dBFS | alias at 2 kHz of 6 kHz at -6 dBFS | silence bytes not 0x80 | clipped | DC (steps) |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (std::size_t p = 0; p < 3; ++p) {
        for (const char* stem : {"tone", "high"}) {
            std::string command = peers[p].command;
            for (std::size_t at; (at = command.find("%s")) != std::string::npos;)
                command.replace(at, 2, stem);
            if (Run(command) != 0) {
                std::fprintf(stderr, "bench: %s failed\n", command.c_str());
                return 1;
            }
        }
        const CFigures f = Measure(ReadBytes(dir + "tone." + ext[p], peers[p].hexText),
                                   ReadBytes(dir + "high." + ext[p], peers[p].hexText));
        char alias[64];
        if (f.dAliasDbfs < -200)
            std::snprintf(alias, sizeof alias, "none (every byte 0x80)");
        else
            std::snprintf(alias, sizeof alias, "%.1f dBFS", f.dAliasDbfs);
        std::printf("| %s | %.1f dB | %s | %zu of 16000 | %zu | %+.3f |\n", peers[p].name, f.dSnr, alias,
                    f.nNoisySilence, f.nClipped, f.dDc);
    }
    return 0;
}
