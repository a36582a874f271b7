// The filtered conversion's headers and previews in every sample format: each header, made by the
// pipeline from a short voice, compiled by gcc and g++ under -Werror and played over the whole
// sound (and round its loop) against the preview WAV; the AVR build and the ima4 player's size
// there; loop points from a smpl chunk and by hand; ulaw's and ima4's quality figures.
#include "support/Tones.h"
#include "support/Tools.h"

#include "output/CArray.h"
#include "output/Codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <regex>
#include <sstream>

namespace quavel::test {
namespace {

// A short voice to convert: espeak-ng's (22050 Hz mono), else a second of a gliding tone.
std::string Voice(const CScratchDir& dir)
{
    const std::string path = dir.Path("voice.wav");
    if (HaveTool("espeak-ng") && RunTool({"espeak-ng", "-w", path, "Play it again."}) == 0)
        return path;
    std::vector<std::int16_t> s(2 * 22050);
    for (std::size_t i = 0; i < s.size(); i += 2)
        s[i] = s[i + 1] = static_cast<std::int16_t>(std::lround(9000 * std::sin(double(i) * double(i) / 2e6)));
    return dir.Write("voice.wav", StereoWav(22050, s));
}

// The header and the preview WAV of one conversion, through the sinks the command line uses.
bool Make(const std::string& input, const CFilteredOptions& options, bool progmem, const CScratchDir& dir)
{
    CSoundInfo info;
    std::string error;
    if (!ProbeSound(input, info, error))
        return false;
    CCArrayFormat format = FilteredArrayFormat(info, input, options, "snd");
    format.bProgmem = progmem;
    COutputFile header, wav;
    if (!header.OpenFile(dir.Path("snd.h")) || !wav.OpenFile(dir.Path("preview.wav")))
        return false;
    CCArraySink array(header, format);
    CPreviewWavSink preview(wav, options.nTargetRate);
    CTeeSink both(array, preview);
    return ConvertFiltered(input, options, both) == EExportResult::Written;
}

// The preview's samples as 16 bits: 16-bit WAVs as they are, 8-bit ones as (u - 128) * 256.
std::vector<std::int16_t> PreviewSamples(const std::string& path)
{
    const std::string w = ReadFile(path);
    std::vector<std::int16_t> s;
    if (w.size() < 44)
        return s;
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(w[i]); };
    const bool wide = at(34) == 16;
    const std::size_t size = at(40) | at(41) << 8 | at(42) << 16 | std::size_t{at(43)} << 24;
    for (std::size_t i = 44; i + (wide ? 1 : 0) < 44 + size; i += wide ? 2 : 1)
        s.push_back(wide ? static_cast<std::int16_t>(static_cast<std::uint16_t>(at(i) | at(i + 1) << 8))
                         : static_cast<std::int16_t>((at(i) - 128) * 256));
    return s;
}

std::uint64_t Define(const std::string& header, const std::string& name)
{
    std::smatch m;
    if (!std::regex_search(header, m, std::regex("#define " + name + " (\\d+)\n")))
        return ~std::uint64_t{0};
    return std::stoull(m[1]);
}

// next_u8 and next_s16 over the whole sound, then next_s16 round the loop where there is one.
constexpr const char* kMain = R"(#include <stdio.h>
#include "snd.h"
int main(void)
{
    snd_state st;
    unsigned long i;
    snd_begin(&st);
    for (i = 0; i < snd_LENGTH; ++i)
        printf("%d ", snd_next_u8(&st));
    printf("\n");
    snd_begin(&st);
    for (i = 0; i < snd_LENGTH; ++i)
        printf("%d ", snd_next_s16(&st));
    printf("\n");
#ifdef snd_LOOP_END
    snd_begin(&st);
    for (i = 0; i < snd_LOOP_END + (snd_LOOP_END - snd_LOOP_START); ++i) {
        snd_loop(&st);
        printf("%d ", snd_next_s16(&st));
    }
    printf("\n");
#endif
    return 0;
}
)";

struct PlayerCase {
    ESampleFormat format;
    bool progmem;
    bool loop;
    bool loudStart = false;  // a tone at full scale from its first sample, no fade
};

// A second of 440 Hz at 22050 Hz that starts a quarter of a period in, at its peak.
std::string LoudStart(const CScratchDir& dir)
{
    std::vector<std::int16_t> s(2 * 22050);
    for (std::size_t i = 0; i < s.size(); i += 2)
        s[i] = s[i + 1] = static_cast<std::int16_t>(std::lround(20000 * std::cos(2 * std::numbers::pi * 440 * double(i / 2) / 22050)));
    return dir.Write("loud.wav", StereoWav(22050, s));
}

class FilteredPlayer : public ::testing::TestWithParam<PlayerCase> {};

TEST_P(FilteredPlayer, HeaderPlaysThePreviewOnTheDesktopAndBuildsForAvr)
{
    const PlayerCase& c = GetParam();
    CScratchDir dir;
    CFilteredOptions options;
    options.eFormat = c.format;
    options.dFadeMs = c.loudStart ? 0 : 5;
    options.bLoop = c.loop;
    options.dLoopStart = 0.2;
    options.dLoopEnd = 0.45;
    ASSERT_TRUE(Make(c.loudStart ? LoudStart(dir) : Voice(dir), options, c.progmem, dir));
    const std::string header = ReadFile(dir.Path("snd.h"));
    const auto preview = PreviewSamples(dir.Path("preview.wav"));
    ASSERT_EQ(Define(header, "snd_LENGTH"), preview.size());
    ASSERT_EQ(Define(header, "snd_BYTES"), BytesForSamples(c.format, preview.size()));
    ASSERT_EQ(Define(header, "snd_RATE"), 8000u);
    // The ima4 decoder starts at the step the encoder chose: from the smallest, a sound loud at once.
    if (c.format == ESampleFormat::Ima4) {
        EXPECT_LT(Define(header, "snd_IMA_INDEX"), std::uint64_t{kImaStepCount});
        if (c.loudStart) {
            EXPECT_GT(Define(header, "snd_IMA_INDEX"), 40u);
        }
    }

    std::string expected;
    for (std::int16_t s : preview)
        expected += std::to_string(U8FromS16(s)) + " ";
    expected += "\n";
    for (std::int16_t s : preview)
        expected += std::to_string(s) + " ";
    expected += "\n";
    if (c.loop) {
        ASSERT_EQ(Define(header, "snd_LOOP_START"), 1600u);
        ASSERT_EQ(Define(header, "snd_LOOP_END"), 3600u);
        for (std::size_t i = 0; i < 3600 + 2000; ++i)
            expected += std::to_string(preview[i < 3600 ? i : i - 2000]) + " ";
        expected += "\n";
    }

    std::ofstream(dir.Path("main.c")) << kMain;
    const std::string d = dir.Path("");
    const std::vector<std::string> strict = {"-Wall", "-Wextra", "-Werror", "-pedantic", "-o"};
    ASSERT_EQ(RunTool(Args({{QUAVEL_C_COMPILER, "-std=c99"}, strict, {d + "c", d + "main.c"}})), 0);
    ASSERT_EQ(RunTool(Args({{QUAVEL_CXX_COMPILER, "-std=c++17", "-x", "c++"}, strict, {d + "cxx", d + "main.c"}})), 0);
    for (const char* program : {"c", "cxx"}) {
        ASSERT_EQ(RunTool({d + program}, {.strOut = d + program + ".out"}), 0) << program;
        EXPECT_TRUE(ReadFile(d + program + ".out") == expected) << program;
    }

    // A sound of seconds fits an ATmega328P's flash, not its 2 KiB of RAM.
    if (!c.progmem)
        return;
    if (!HaveTool("avr-gcc") || !HaveTool("avr-size")) {
        GTEST_SKIP() << "avr-gcc is not installed (gcc-avr and avr-libc): the AVR build is not checked";
    }
    // The player's size: the same header read straight from flash, and played.
    const std::vector<std::string> avr = {"avr-gcc", "-mmcu=atmega328p", "-Os", "-Wall", "-Werror", "-o"};
    std::ofstream(d + "base.c") << "#include \"snd.h\"\nvolatile uint8_t out;\nint main(void)\n{\n    uint16_t i;\n"
                                   "    for (i = 0; i < snd_BYTES; ++i)\n        out = QUAVEL_FLASH_BYTE(&snd[i]);\n"
                                   "    return 0;\n}\n";
    std::ofstream(d + "play.c") << "#include \"snd.h\"\nvolatile uint8_t out;\nint main(void)\n{\n    snd_state st;\n"
                                   "    uint16_t i;\n    snd_begin(&st);\n    for (i = 0; i < snd_LENGTH; ++i)\n"
                                   "        out = snd_next_u8(&st);\n    return 0;\n}\n";
    ASSERT_EQ(RunTool(Args({avr, {d + "base.elf", d + "base.c"}})), 0);
    ASSERT_EQ(RunTool(Args({avr, {d + "play.elf", d + "play.c"}})), 0);
    const long table = c.format == ESampleFormat::Ima4 ? 2 * kImaStepCount : 0;
    const long code = AvrTextSize(d + "play.elf") - AvrTextSize(d + "base.elf") - table;
    std::printf("ATmega328P, -Os, --hq header: the %s player takes %ld bytes of code (+%ld of table)\n",
                SampleFormatName(c.format), code, table);
    if (c.format == ESampleFormat::Ima4) {
        EXPECT_LT(code, 300);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, FilteredPlayer,
                         ::testing::Values(PlayerCase{ESampleFormat::U8, true, true}, PlayerCase{ESampleFormat::S8, true, true},
                                           PlayerCase{ESampleFormat::S16, true, false},
                                           PlayerCase{ESampleFormat::Ulaw, true, true},
                                           PlayerCase{ESampleFormat::Ima4, true, true},
                                           PlayerCase{ESampleFormat::Ima4, false, false},
                                           PlayerCase{ESampleFormat::Ima4, false, false, true}),
                         [](const auto& test) {
                             return std::string(SampleFormatName(test.param.format)) + (test.param.progmem ? "_progmem" : "") +
                                    (test.param.loop ? "_loop" : "") + (test.param.loudStart ? "_loud_start" : "");
                         });

// A mono 16-bit WAV at 16000 Hz: lead frames of silence, then a 1 kHz tone to the end, and a smpl
// chunk whose first loop is frames [start, end] (the chunk counts its end inclusive).
Bytes LoopedWav(std::size_t lead, std::size_t frames, std::uint32_t start, std::uint32_t end)
{
    Bytes data;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<std::uint16_t>(
            i < lead ? 0 : std::lround(16000 * std::sin(2 * std::numbers::pi * 1000 * double(i) / 16000)));
        data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    Bytes smpl(60, 0);
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int b = 0; b < 4; ++b)
            smpl[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
    };
    put(8, 62500);  // the sample period in ns
    put(12, 60);    // middle C
    put(28, 1);     // one loop
    put(44, start);
    put(48, end);
    return CWavBuilder().Fmt(1, 16000, 16).Chunk("smpl", smpl).Data(data).Build();
}

TEST(FilteredLoop, FileLoopCarriedToTheRateMovedByTrimAndOverriddenByHand)
{
    CScratchDir dir;
    const std::string plain = dir.Write("plain.wav", LoopedWav(0, 16000, 4000, 11999));
    const std::string led = dir.Write("led.wav", LoopedWav(4000, 20000, 8000, 15999));
    struct {
        const char* label;
        std::string input;
        bool trim;
        bool byHand;
        std::uint64_t start, end;  // expected, in samples at 8000 Hz
    } cases[] = {
        {"the file's loop", plain, false, false, 2000, 6000},
        {"by hand over the file's", plain, false, true, 800, 2400},
        {"the file's loop after trimming", led, true, false, 2000, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CFilteredOptions options;
        options.bTrimSilence = c.trim;
        options.bLoop = c.byHand;
        options.dLoopStart = 0.1;
        options.dLoopEnd = 0.3;
        ASSERT_TRUE(Make(c.input, options, false, dir));
        const std::string header = ReadFile(dir.Path("snd.h"));
        const std::uint64_t start = Define(header, "snd_LOOP_START"), end = Define(header, "snd_LOOP_END");
        if (c.trim) {
            // Trimming cuts the 2000 samples of silence but for the filter's ringing into them (a
            // few ms): the loop moves by what was cut.
            EXPECT_GE(start, c.start);
            EXPECT_LE(start, c.start + 16);
            EXPECT_EQ(end - start, c.end - c.start);
            EXPECT_NEAR(double(Define(header, "snd_LENGTH")), 6000.0 + double(start), 1.0);
        } else {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
        }
    }
    // A loop past the end is refused and nothing is written.
    CFilteredOptions options;
    options.bLoop = true;
    options.dLoopStart = 0.5;
    options.dLoopEnd = 1.5;
    CMemorySink sink;
    EXPECT_EQ(ConvertFiltered(plain, options, sink), EExportResult::Refused);
}

// With a fade, the sample before the loop's end is the one before its start, so the jump from
// LOOP_END - 1 to LOOP_START is a step of the sound itself; without one, a 1 kHz tone cut at a
// third of a period jumps.
TEST(FilteredLoop, FadeMakesTheSeamContinuous)
{
    CScratchDir dir;
    const std::string input = dir.Write("tone.wav", ToneWav({1000, -6, 1}));
    for (double fade : {0.0, 10.0}) {
        CFilteredOptions options;
        options.eFormat = ESampleFormat::S16;
        options.eDither = EDither::None;
        options.dFadeMs = fade;
        options.bLoop = true;
        options.dLoopStart = 0.25;
        options.dLoopEnd = 0.5 + 1.0 / 3000;
        ASSERT_TRUE(Make(input, options, false, dir));
        const auto s = PreviewSamples(dir.Path("preview.wav"));
        const std::size_t start = 2000, end = 4003;
        if (fade > 0)
            EXPECT_EQ(s[end - 1], s[start - 1]);
        else
            EXPECT_GT(std::abs(s[end - 1] - s[start - 1]), 8000);
    }
}

// SNR in dB of got against the reference, over the reference's length.
double Snr(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& got)
{
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < reference.size() && i < got.size(); ++i) {
        signal += double(reference[i]) * reference[i];
        noise += (double(got[i]) - reference[i]) * (double(got[i]) - reference[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

// The decoded sound of format against the same conversion's s16 output (the same dither draws, so
// the difference is the coder's alone).
double CodedSnr(const Bytes& file, ESampleFormat format, CImaSearch search = {})
{
    CFilteredOptions options;
    options.eFormat = ESampleFormat::S16;
    const CConverted wide = Convert(file, options);
    options.eFormat = format;
    options.imaSearch = search;
    const CConverted coded = Convert(file, options);
    EXPECT_EQ(wide.eResult, EExportResult::Written);
    EXPECT_EQ(coded.eResult, EExportResult::Written);
    const std::vector<std::int16_t> reference = SamplesOf16(wide.bytes);
    std::vector<std::int16_t> decoded;
    CSampleDecoder decoder(format, reference.size());
    decoder.Decode(coded.bytes.data(), coded.bytes.size(), decoded);
    EXPECT_EQ(decoded.size(), reference.size());
    return Snr(reference, decoded);
}

TEST(FilteredQuality, Ima4OnSpeechAndUlawOnAToneReachTheirTargets)
{
    const double ulaw = CodedSnr(ToneWav({1000, -6, 1}), ESampleFormat::Ulaw);
    std::printf("ulaw, 1 kHz at -6 dBFS, 44.1 kHz to 8000 Hz: SNR %.2f dB against s16\n", ulaw);
    EXPECT_GE(ulaw, 35.0);

    REQUIRE_TOOL("espeak-ng");
    REQUIRE_TOOL("sox");
    CScratchDir dir;
    ASSERT_EQ(RunTool({"espeak-ng", "-w", dir.Path("speech.wav"), "The quick brown fox jumps over the lazy dog. Sixteen bits of speech in four."}),
              0);
    ASSERT_EQ(RunTool({"sox", "-D", dir.Path("speech.wav"), dir.Path("speech44.wav"), "rate", "-v", "44100"}), 0);
    const std::string text = ReadFile(dir.Path("speech44.wav"));
    const Bytes speech(text.begin(), text.end());
    const double trellis = CodedSnr(speech, ESampleFormat::Ima4);
    const double plain = CodedSnr(speech, ESampleFormat::Ima4, {1, 0});
    std::printf("ima4, speech 44.1 kHz to 8000 Hz: SNR %.2f dB trellis (the default), %.2f dB plain, against s16\n",
                trellis, plain);
    EXPECT_GE(trellis, 20.0);
    EXPECT_GT(trellis, plain);
}

}  // namespace
}  // namespace quavel::test
