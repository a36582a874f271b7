// The IMA ADPCM table of `make bench`: speech (espeak-ng), plucked and sawtooth chords (sox synth)
// and quiet speech (-30 dBFS, not normalised) taken to 8000 Hz by quavel-cli, coded as ima4 by each
// of its encoders and by ffmpeg's adpcm_ima_wav -trellis 8, and decoded by the standard decoder
// (ImaDecodeNibble; ffmpeg's blocks from the state each block's header gives). The reference is
// the same conversion's s16 output: the same dither draws, so every difference is the coder's.
// Figures: SNR over the whole band, SNR of the 300-3400 Hz band (both signals through the same
// band-pass), segmental SNR (20 ms frames, each clamped to -10..35 dB, frames more than 40 dB
// under the loudest left out), and the encoder's time for a minute of sound at 8000 Hz (wall, and
// in brackets CPU).
//   quavel-bench-ima QUAVEL_CLI WORK_DIR
#include "HexBytes.h"

#include "output/Codec.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <string>
#include <vector>

using namespace quavel;
using namespace quavel::test;

namespace {

constexpr std::size_t kMinute = 60 * 8000;

using Samples = std::vector<std::int16_t>;

int Run(const std::string& command)
{
    const int r = std::system(command.c_str());
    if (r != 0)
        std::fprintf(stderr, "bench: %s failed\n", command.c_str());
    return r;
}

double SnrDb(double signal, double noise)
{
    return 10 * std::log10(std::max(signal, 1e-9) / std::max(noise, 1e-9));
}

// Blackman-windowed sinc band-pass, 300 to 3400 Hz at 8000 Hz.
std::vector<double> BandPass(const std::vector<double>& x)
{
    constexpr int kHalf = 100;
    std::vector<double> h(2 * kHalf + 1);
    for (int i = -kHalf; i <= kHalf; ++i) {
        auto lowPass = [i](double f) { return i == 0 ? 2 * f : std::sin(2 * std::numbers::pi * f * i) / (std::numbers::pi * i); };
        const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * i / kHalf) + 0.08 * std::cos(2 * std::numbers::pi * i / kHalf);
        h[static_cast<std::size_t>(i + kHalf)] = (lowPass(3400.0 / 8000) - lowPass(300.0 / 8000)) * w;
    }
    std::vector<double> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        double acc = 0;
        for (std::size_t k = 0; k < h.size(); ++k)
            if (n + kHalf >= k && n + kHalf - k < x.size())
                acc += h[k] * x[n + kHalf - k];
        y[n] = acc;
    }
    return y;
}

struct CFigures {
    double dSnr = 0, dBandSnr = 0, dSegSnr = 0;
};

CFigures Measure(const Samples& reference, const Samples& got)
{
    CFigures f;
    std::vector<double> x(reference.begin(), reference.end()), y(reference.size(), 0.0);
    std::copy_n(got.begin(), std::min(got.size(), y.size()), y.begin());
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        signal += x[i] * x[i];
        noise += (y[i] - x[i]) * (y[i] - x[i]);
    }
    f.dSnr = SnrDb(signal, noise);
    const std::vector<double> bx = BandPass(x), by = BandPass(y);
    signal = noise = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        signal += bx[i] * bx[i];
        noise += (by[i] - bx[i]) * (by[i] - bx[i]);
    }
    f.dBandSnr = SnrDb(signal, noise);
    constexpr std::size_t kFrame = 160;
    std::vector<std::pair<double, double>> frames;
    double loudest = 0;
    for (std::size_t at = 0; at + kFrame <= x.size(); at += kFrame) {
        double s = 0, n = 0;
        for (std::size_t i = at; i < at + kFrame; ++i) {
            s += x[i] * x[i];
            n += (y[i] - x[i]) * (y[i] - x[i]);
        }
        frames.emplace_back(s, n);
        loudest = std::max(loudest, s);
    }
    double sum = 0;
    std::size_t counted = 0;
    for (const auto& [s, n] : frames) {
        if (s < loudest * 1e-4)
            continue;
        sum += std::clamp(SnrDb(s, n), -10.0, 35.0);
        ++counted;
    }
    f.dSegSnr = counted ? sum / double(counted) : 0;
    return f;
}

Samples Decode(const Bytes& bytes, std::size_t count)
{
    std::vector<std::int16_t> out;
    CSampleDecoder(ESampleFormat::Ima4, count).Decode(bytes.data(), bytes.size(), out);
    return out;
}

Bytes Encode(const Samples& samples, CImaSearch search)
{
    CSampleEncoder encoder(ESampleFormat::Ima4, search);
    Bytes bytes;
    encoder.Encode(samples.data(), samples.size(), bytes);
    encoder.Finish(bytes);
    return bytes;
}

// What the start a header announces changes: the decoder set to it before the first nibble.
Samples DecodeFrom(const Bytes& bytes, std::size_t count, std::uint8_t start)
{
    Samples out;
    CImaState state;
    state.nIndex = start;
    for (std::size_t i = 0; out.size() < count && i < 2 * bytes.size(); ++i)
        out.push_back(ImaDecodeNibble(state, static_cast<std::uint8_t>((bytes[i / 2] >> (4 * (i % 2))) & 0x0F)));
    return out;
}

std::uint32_t U32(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// A mono IMA ADPCM WAV's blocks decoded by the standard decoder: each block's header gives the
// first sample and the step index, then its nibbles follow, the first in the low one.
Samples DecodeImaWav(const Bytes& wav, std::size_t count)
{
    Samples out;
    std::size_t align = 0;
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::uint32_t size = U32(wav, at + 4);
        const std::string id(wav.begin() + static_cast<std::ptrdiff_t>(at), wav.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        if (id == "fmt ")
            align = wav[at + 8 + 12] | (wav[at + 8 + 13] << 8);
        if (id == "data" && align > 4) {
            for (std::size_t b = at + 8; b + align <= at + 8 + size && b + align <= wav.size(); b += align) {
                CImaState state{static_cast<std::int16_t>(wav[b] | (wav[b + 1] << 8)), wav[b + 2]};
                out.push_back(state.nPredictor);
                for (std::size_t i = 4; i < align; ++i)
                    for (int half = 0; half < 2; ++half)
                        out.push_back(ImaDecodeNibble(state, static_cast<std::uint8_t>((wav[b + i] >> (4 * half)) & 0x0F)));
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    out.resize(std::min(out.size(), count));
    return out;
}

struct CTime {
    double dWall = 0, dCpu = 0;
};

// The time the encoder takes for a minute of these samples (repeated to a minute), the best of
// three: wall time, and the process's CPU time, which other work on a shared machine inflates less.
CTime MinuteTime(const Samples& samples, CImaSearch search)
{
    Samples minute(kMinute);
    for (std::size_t i = 0; i < kMinute; ++i)
        minute[i] = samples[i % samples.size()];
    CTime best{1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::clock_t c0 = std::clock();
        const Bytes bytes = Encode(minute, search);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        best.dWall = std::min(best.dWall, took.count());
        best.dCpu = std::min(best.dCpu, static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
        if (bytes.size() != kMinute / 2)
            return {};
    }
    return best;
}

}  // namespace

namespace {

struct CMaterial {
    const char* pszLabel;
    const char* pszStem;
    const char* pszMake;     // the command that makes STEM.wav in the work folder (%s: the folder)
    const char* pszOptions;  // quavel-cli's options besides the format
};

const CMaterial kMaterials[] = {
    {"speech", "speech",
     "espeak-ng -w %sspeech.wav 'The quick brown fox jumps over the lazy dog. Sixteen bits of speech "
     "in four, on a pin of a small board, played through a speaker the size of a coin.'",
     ""},
    {"music", "music",
     "sox -n -r 44100 -c 3 %sc1.wav synth 1.5 pluck C3 pluck E4 pluck G4 fade 0 1.5 0.3 && "
     "sox -n -r 44100 -c 3 %sc2.wav synth 1.5 sawtooth 220 sawtooth 277.2 sawtooth 329.6 fade 0.02 1.5 0.3 && "
     "sox -n -r 44100 -c 3 %sc3.wav synth 1.5 pluck F3 pluck A4 pluck C5 fade 0 1.5 0.3 && "
     "sox %sc1.wav %sc2.wav %sc3.wav -c 1 %smusic.wav remix - gain -n -1",
     ""},
    {"quiet speech", "quiet", "sox %sspeech.wav %squiet.wav gain -n -30", " --no-normalize"},
};

struct CEncoder {
    std::string strLabel;
    CImaSearch search;
};

std::string Fill(std::string text, const std::string& dir)
{
    for (std::size_t at; (at = text.find("%s")) != std::string::npos;)
        text.replace(at, 2, dir);
    return text;
}

// The conversion's s16 samples of a material, and whether quavel-cli's own ima4 bytes (the
// default encoder) are what the default search gives here.
bool Reference(const std::string& cli, const std::string& dir, const CMaterial& m, Samples& samples)
{
    const std::string in = dir + m.pszStem + ".wav";
    if (Run("'" + cli + "' convert " + in + " " + dir + "ref.txt --sample-format s16" + m.pszOptions + " >/dev/null") != 0 ||
        Run("'" + cli + "' convert " + in + " " + dir + "ima.txt --sample-format ima4" + m.pszOptions + " >/dev/null") != 0)
        return false;
    const Bytes b = ReadBytes(dir + "ref.txt", true);
    samples.clear();
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8))));
    if (ReadBytes(dir + "ima.txt", true) != Encode(samples, {})) {
        std::fprintf(stderr, "bench: quavel-cli's ima4 bytes are not the default encoder's\n");
        return false;
    }
    return !samples.empty();
}

// ffmpeg's trellis over the same samples, in blocks of this many bytes.
bool Ffmpeg(const std::string& dir, const Samples& samples, int block, Samples& decoded)
{
    WriteBytes(dir + "ref.raw", samples.data(), 2 * samples.size());
    const std::string out = dir + "ff.wav";
    if (Run("ffmpeg -nostdin -y -loglevel error -f s16le -ar 8000 -ac 1 -i " + dir + "ref.raw -c:a adpcm_ima_wav -trellis 8 -block_size " +
            std::to_string(block) + " " + out) != 0)
        return false;
    decoded = DecodeImaWav(ReadBytes(out, false), samples.size());
    return decoded.size() == samples.size();
}

void PrintRow(const std::string& label, const std::vector<CFigures>& figures, CTime time)
{
    std::printf("| %s |", label.c_str());
    for (const CFigures& f : figures)
        std::printf(" %.2f | %.2f | %.2f |", f.dSnr, f.dBandSnr, f.dSegSnr);
    if (time.dWall > 0)
        std::printf(" %.3f s (%.3f) |\n", time.dWall, time.dCpu);
    else
        std::printf(" |\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: quavel-bench-ima QUAVEL_CLI WORK_DIR\n");
        return 2;
    }
    const std::string cli = argv[1], dir = std::string(argv[2]) + "/";
    std::vector<Samples> material;
    for (const CMaterial& m : kMaterials) {
        Samples s;
        if (Run(Fill(m.pszMake, dir)) != 0 || !Reference(cli, dir, m, s))
            return 1;
        material.push_back(std::move(s));
    }
    std::vector<CEncoder> encoders = {{"plain (bit by bit)", {1, 0}}, {"look-ahead 3 x 5 (the former default)", {3, 2}}};
    for (int states : {4, 8, 16, 32, 64, 128})
        encoders.push_back({"trellis, " + std::to_string(states) + " states" + (states == CImaSearch{}.nStates ? " (default)" : ""),
                            {0, 2, states}});
    std::printf("| encoder | speech SNR | 300-3400 Hz | segmental | music SNR | 300-3400 Hz | segmental | quiet SNR | "
                "300-3400 Hz | segmental | encoding a minute (CPU) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const CEncoder& e : encoders) {
        std::vector<CFigures> figures;
        for (const Samples& s : material)
            figures.push_back(Measure(s, Decode(Encode(s, e.search), s.size())));
        PrintRow(e.strLabel, figures, MinuteTime(material[0], e.search));
    }
    // The header's own start: the trellis picks the step index the decoder begins with.
    CImaSearch chosen;
    chosen.bChooseStart = true;
    std::vector<CFigures> figures;
    for (const Samples& s : material) {
        CSampleEncoder encoder(ESampleFormat::Ima4, chosen);
        Bytes bytes;
        encoder.Encode(s.data(), s.size(), bytes);
        encoder.Finish(bytes);
        figures.push_back(Measure(s, DecodeFrom(bytes, s.size(), encoder.ImaStartIndex())));
    }
    PrintRow("trellis (default), start index chosen (C header)", figures, MinuteTime(material[0], chosen));
    for (int block : {1024, 4096}) {
        figures.clear();
        for (const Samples& s : material) {
            Samples decoded;
            if (!Ffmpeg(dir, s, block, decoded))
                return 1;
            figures.push_back(Measure(s, decoded));
        }
        PrintRow("ffmpeg adpcm_ima_wav -trellis 8, " + std::to_string(block) + "-byte blocks", figures, {});
    }
    return 0;
}
