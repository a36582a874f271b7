// Writes the fuzzers' seed corpus: in FOLDER/wav small WAV files of every layout the reader
// knows and of the ways a header goes wrong, built with the tests' own builder (the seeds of
// both targets); in FOLDER/sound the other containers and codings libsndfile reads, and loops
// in a file's own instrument chunk, written by libsndfile (the filtered conversion's).
// Usage: quavel_fuzz_seeds FOLDER
#include "support/WavBuilder.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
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

bool WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "quavel_fuzz_seeds: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// A sound for the filtered conversion: silence, a falling tone, silence (so that trimming has
// ends to cut), in one of libsndfile's formats, with a loop in the instrument chunk where asked.
struct CSoundSeed {
    const char* name;
    int format;
    int channels;
    int rate;
    bool bLoop = false;
};

bool WriteSound(const std::string& path, const CSoundSeed& seed)
{
    constexpr sf_count_t kFrames = 1200;
    SF_INFO info{};
    info.samplerate = seed.rate;
    info.channels = seed.channels;
    info.format = seed.format;
    if (!sf_format_check(&info)) {
        std::fprintf(stderr, "quavel_fuzz_seeds: this libsndfile does not write %s; left out\n", seed.name);
        return true;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "quavel_fuzz_seeds: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    if (seed.bLoop) {
        SF_INSTRUMENT instrument{};
        instrument.basenote = 60;
        instrument.velocity_hi = 127;
        instrument.key_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = 300;
        instrument.loops[0].end = 900;
        instrument.loops[0].count = 0;
        sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    }
    std::vector<float> frames(static_cast<std::size_t>(kFrames * seed.channels));
    for (sf_count_t f = 200; f < kFrames - 200; ++f)
        for (int c = 0; c < seed.channels; ++c)
            frames[static_cast<std::size_t>(f * seed.channels + c)] =
                0.6f * static_cast<float>(std::sin(2 * std::numbers::pi * static_cast<double>(f) * (0.1 - 0.00006 * static_cast<double>(f)) + c));
    const bool ok = sf_writef_float(file, frames.data(), kFrames) == kFrames;
    return sf_close(file) == 0 && ok;
}

// Float samples as a float WAV's data: a faint tone of the given peak, with value written over
// every seventh sample where it is not 0 (NaN, an infinity, a huge or a denormal value).
Bytes FloatData(int channels, float peak, float value)
{
    std::vector<float> v(static_cast<std::size_t>(600 * channels));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = i % 7 == 3 && value != 0 ? value : peak * static_cast<float>(std::sin(0.2 * static_cast<double>(i)));
    Bytes b(v.size() * sizeof(float));
    std::memcpy(b.data(), v.data(), b.size());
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
        // 3000 frames at 1000 Hz stepped to 96000 Hz: more records than one block of the
        // conversion's bytes and of the text.
        {"stereo16_1000", CWavBuilder().Fmt(2, 1000, 16).Data(Ramp(12000)).Build()},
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
    const std::string wav = std::string(argv[1]) + "/wav", sound = std::string(argv[1]) + "/sound";
    std::error_code ec;
    std::filesystem::create_directories(wav, ec);
    std::filesystem::create_directories(sound, ec);
    for (const auto& [name, bytes] : seeds)
        if (!WriteBytes(wav + "/" + name + ".wav", bytes))
            return 1;
    // Float WAVs of values no sound holds, and of sounds too faint for a float's gain: the
    // filtered conversion refuses the first, and writes the second as silence or normalised.
    const std::vector<std::pair<const char*, Bytes>> floats = {
        {"float_nan", CWavBuilder().Fmt(1, 8000, 32, 16, 3).Data(FloatData(1, 0.5f, std::nanf(""))).Build()},
        {"float_inf_stereo", CWavBuilder().Fmt(2, 44100, 32, 16, 3).Data(FloatData(2, 0.5f, INFINITY)).Build()},
        {"float_minus_inf", CWavBuilder().Fmt(1, 22050, 32, 16, 3).Data(FloatData(1, 0.5f, -INFINITY)).Build()},
        {"float_huge", CWavBuilder().Fmt(1, 8000, 32, 16, 3).Data(FloatData(1, 0.5f, 3e38f)).Build()},
        {"float_denormal", CWavBuilder().Fmt(1, 8000, 32, 16, 3).Data(FloatData(1, 1e-40f, 0)).Build()},
        {"float_faint_normal", CWavBuilder().Fmt(1, 16000, 32, 16, 3).Data(FloatData(1, 1e-37f, 0)).Build()},
        {"float_faint_mixed", CWavBuilder().Fmt(2, 8000, 32, 16, 3).Data(FloatData(2, 1e-38f, 2e-45f)).Build()},
    };
    for (const auto& [name, bytes] : floats)
        if (!WriteBytes(sound + "/" + name + ".wav", bytes))
            return 1;

    const CSoundSeed sounds[] = {
        {"flac16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050},
        {"flac24_stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 44100},
        {"aiff16_loop.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 11025, true},
        {"wav16_loop.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, true},
        {"wav24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 96000},
        {"wav_float_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000},
        {"wavex_double.wav", SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE, 3, 16000},
        {"wav_ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 8000},
        {"wav_msadpcm_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 16000},
        {"wav_gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 8000},
        {"au_ulaw.au", SF_FORMAT_AU | SF_FORMAT_ULAW, 1, 8000},
        {"caf_alaw.caf", SF_FORMAT_CAF | SF_FORMAT_ALAW, 1, 8000},
        {"w64_u8.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_U8, 1, 1000},
        {"rf64_32.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_32, 2, 32000},
        {"voc_u8.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_U8, 1, 11025},
        {"ircam16.sf", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16, 1, 22050},
        {"nist16.wav", SF_FORMAT_NIST | SF_FORMAT_PCM_16, 1, 16000},
        {"svx8.iff", SF_FORMAT_SVX | SF_FORMAT_PCM_S8, 1, 8000},
        {"ogg_vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050},
        {"ogg_opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000},
        {"mp3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100},
    };
    for (const CSoundSeed& seed : sounds)
        if (!WriteSound(sound + "/" + seed.name, seed))
            return 1;
    return 0;
}
