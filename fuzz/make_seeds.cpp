// Writes the fuzzer's seed corpus: small WAV files of every layout the reader knows and of the
// ways a header goes wrong, built with the tests' own builder. Usage: quavel_fuzz_seeds FOLDER
#include "support/WavBuilder.h"

#include <cstdio>
#include <utility>

using namespace quavel::test;

namespace {

Bytes Ramp(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return b;
}

Bytes Cut(Bytes b, std::size_t keep)
{
    b.resize(std::min(keep, b.size()));
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::vector<std::pair<const char*, Bytes>> seeds = {
        {"mono8_8000", CWavBuilder().Fmt(1, 8000, 8).Data(Ramp(64)).Build()},
        {"mono8_22050", CWavBuilder().Fmt(1, 22050, 8).Data(Ramp(33)).Build()},
        {"stereo16_44100", CWavBuilder().Fmt(2, 44100, 16).Data(Ramp(400)).Build()},
        {"stereo16_8000", StereoWav(8000, {100, -100, 32767, -32768, 5, 6, -1, 1})},
        {"stereo16_4000", StereoWav(4000, {1000, 0, 2000, 0, -3000})},
        {"stereo16_rate1", StereoWav(1, {1, 2, 3, 4})},
        {"stereo16_rate0", StereoWav(0, {1, 2, 3, 4})},
        {"stereo16_rate_max", StereoWav(0xFFFFFFFFu, {1, 2, 3, 4})},
        {"stereo16_rate_2g", CWavBuilder().Fmt(2, 0x7FFFFFFFu, 16).Data(Ramp(64)).Build()},
        {"mono16", CWavBuilder().Fmt(1, 16000, 16).Data(Ramp(40)).Build()},
        {"stereo8", CWavBuilder().Fmt(2, 8000, 8).Data(Ramp(40)).Build()},
        {"zero_channels", CWavBuilder().Fmt(0, 8000, 16).Data(Ramp(8)).Build()},
        {"zero_bits", CWavBuilder().Fmt(2, 8000, 0).Data(Ramp(8)).Build()},
        {"fmt18", CWavBuilder().Fmt(1, 8000, 8, 18).Data(Ramp(5)).Build()},
        {"fmt40", CWavBuilder().Fmt(2, 48000, 16, 40, 0xFFFE).Data(Ramp(16)).Build()},
        {"fmt_odd", CWavBuilder().Fmt(1, 8000, 8, 17).Data(Ramp(3)).Build()},
        {"fmt_short", CWavBuilder().Fmt(1, 8000, 8, 8).Data(Ramp(3)).Build()},
        {"list_between", CWavBuilder().Fmt(2, 44100, 16).Chunk("LIST", Bytes(26, 'x')).Data(Ramp(16)).Build()},
        {"junk_odd", CWavBuilder().Fmt(1, 8000, 8).Chunk("junk", Bytes(5, 'j')).Data(Ramp(9)).Build()},
        {"data_ffffffff", CWavBuilder().Fmt(1, 8000, 8).ChunkDeclared("data", 0xFFFFFFFFu, Ramp(3), false).Build()},
        {"stereo_data_ffffffff", CWavBuilder().Fmt(2, 44100, 16).ChunkDeclared("data", 0xFFFFFFFFu, Ramp(12), false).Build()},
        {"chunk_past_end", CWavBuilder().Fmt(1, 8000, 8).ChunkDeclared("LIST", 0xFFFFFFF0u, {1, 2}).Data({3}).Build()},
        {"riff_past_end", [] {
             Bytes b = CWavBuilder().Fmt(1, 8000, 8).Data(Ramp(4)).Build();
             b[4] = b[5] = b[6] = b[7] = 0xFF;
             return b;
         }()},
        {"riff_too_small", [] {
             Bytes b = CWavBuilder().Fmt(1, 8000, 8).Data(Ramp(4)).Build();
             b[4] = 4;
             b[5] = b[6] = b[7] = 0;
             return b;
         }()},
        {"data_before_fmt", CWavBuilder().Data(Ramp(2)).Fmt(1, 8000, 8).Build()},
        {"missing_data", CWavBuilder().Fmt(2, 44100, 16).Build()},
        {"data_cut", Cut(CWavBuilder().Fmt(1, 8000, 8).Data(Ramp(40)).Build(), 50)},
        {"header_cut", Cut(CWavBuilder().Fmt(1, 8000, 8).Data(Ramp(40)).Build(), 30)},
        {"not_wave", CWavBuilder().Fmt(1, 8000, 8).Data(Ramp(4)).Build("AVI ")},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : seeds) {
        const std::string path = std::string(argv[1]) + "/" + name + ".wav";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "quavel_fuzz_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
