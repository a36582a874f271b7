// The level table of `make bench`: speech (espeak-ng, with a quiet passage and a stretch of faint
// ambience between stretches of digital silence), music-like chords (sox synth) and quiet
// material (sparse plucks) taken to 8000 Hz u8 by the filtered conversion as it is, with
// --loudness and with --limit 6. Each is measured against the same sound unquantised at the
// same gain and through the same limiter (tests/support/LevelMeasure.h): SNR full band and 300-3400 Hz, segmental SNR, the
// share of audible samples the limiter turned down (by 0.1 dB or more, and by more than 3 dB),
// the loudness reached, and the bytes not 0x80 in the digital silence at the ends.
//   quavel-bench-level WORK_DIR
#include "support/LevelMeasure.h"
#include "support/Tones.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace quavel;
using namespace quavel::test;

namespace {

struct CMaterial {
    const char* pszName;
    std::string strCommand;  // makes WORK_DIR/<name>.wav
    double dSilence = 0;     // seconds of digital silence at each end
};

int Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Bytes not 0x80 in [from, to) seconds.
std::size_t NotSilent(const Bytes& b, double from, double to)
{
    std::size_t n = 0;
    for (auto i = static_cast<std::size_t>(from * 8000); i < std::min(b.size(), static_cast<std::size_t>(to * 8000)); ++i)
        n += b[i] != 0x80 ? 1 : 0;
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: quavel-bench-level WORK_DIR\n");
        return 2;
    }
    const std::string d = std::string(argv[1]) + "/";
    const std::string text = "The quick brown fox jumps over the lazy dog. A small speaker wants a steady level.";
    const CMaterial materials[] = {
        // 0.5 s silence, speech, 1 s of ambience at -60 dBFS, the speech again 20 dB down, silence.
        {"speech",
         "espeak-ng -w " + d + "say.wav '" + text + "' && sox " + d + "say.wav -r 44100 " + d + "say44.wav && " +
             "sox -n -r 44100 -c 1 " + d + "amb.wav synth 1 pinknoise vol 0.001 && sox " + d + "say44.wav " + d +
             "quiet.wav vol 0.1 && sox " + d + "say44.wav " + d + "amb.wav " + d + "quiet.wav " + d +
             "body.wav && sox " + d + "body.wav " + d + "speech.wav pad 0.5 0.5",
         0.5},
        {"chords",
         "sox -n -r 44100 -c 1 " + d + "c1.wav synth 1.5 sawtooth 130.8 sawtooth 164.8 sawtooth 196 sine 523.3 "
         "remix - lowpass 3000 fade 0.01 1.5 0.3 && sox -n -r 44100 -c 1 " + d + "c2.wav synth 1.5 sawtooth 110 "
         "sawtooth 138.6 sawtooth 164.8 sine 440 remix - lowpass 3000 fade 0.01 1.5 0.3 && sox " + d + "c1.wav " +
             d + "c2.wav " + d + "c1.wav " + d + "chords.wav",
         0},
        {"plucks",
         "sox -n -r 44100 -c 1 " + d + "p1.wav synth 1 pluck C4 vol 0.5 && sox -n -r 44100 -c 1 " + d +
             "p2.wav synth 1 pluck G3 vol 0.3 && sox " + d + "p1.wav " + d + "p2.wav " + d + "p1.wav " + d +
             "p2.wav " + d + "plucks.wav",
         0},
    };
    struct CMode {
        const char* pszName;
        ELevel eLevel;
        double dDb;
    } modes[] = {{"plain (the default)", ELevel::Peak, 0},
                 {"--loudness (-13 LUFS)", ELevel::Loudness, kDefaultLoudnessLufs},
                 {"--limit 6", ELevel::Limit, 6}};
    std::printf("| material | level | SNR | SNR 300-3400 Hz | segmental SNR | limited | by > 3 dB | loudness | "
                "gain | silence bytes not 0x80 |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const CMaterial& m : materials) {
        if (Run(m.strCommand) != 0) {
            std::fprintf(stderr, "bench: making %s failed (espeak-ng and sox are needed)\n", m.pszName);
            return 1;
        }
        const std::string path = d + m.pszName + ".wav";
        const CLevelRun reference = RunReference(path, CFilteredOptions{});
        for (const CMode& mode : modes) {
            CFilteredOptions options;
            options.eLevel = mode.eLevel;
            options.dLoudnessLufs = mode.dDb;
            options.dLimitDb = mode.dDb;
            const CLevelRun run = RunLevel(path, options);
            if (!run.bWritten || !reference.bWritten) {
                std::fprintf(stderr, "bench: converting %s failed\n", m.pszName);
                return 1;
            }
            std::vector<double> ref = ReferenceAtGain(reference, run.level.dGainDb);
            if (mode.eLevel != ELevel::Peak)
                ref = Limited(ref, options);
            const CLevelFigures f = MeasureLevel(Steps(run.bytes, ESampleFormat::U8), ref, 8000);
            const double audible = static_cast<double>(std::max<std::uint64_t>(run.level.nAudible, 1));
            const double seconds = static_cast<double>(run.bytes.size()) / 8000;
            std::string silence = "-";
            if (m.dSilence > 0)
                silence = std::to_string(NotSilent(run.bytes, 0, m.dSilence) +
                                         NotSilent(run.bytes, seconds - m.dSilence, seconds)) +
                          " of " + std::to_string(static_cast<int>(2 * m.dSilence * 8000));
            std::printf("| %s | %s | %.2f dB | %.2f dB | %.2f dB | %.1f %% | %.2f %% | %.1f LUFS | %+.1f dB | %s |\n",
                        m.pszName, mode.pszName, f.dSnr, f.dSnrBand, f.dSegSnr,
                        100.0 * static_cast<double>(run.level.nLimited) / audible,
                        100.0 * static_cast<double>(run.level.nLimitedDeep) / audible, f.dLufs, run.level.dGainDb,
                        silence.c_str());
        }
    }
    return 0;
}
