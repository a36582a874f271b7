// The level: the loudness meter against known answers and ffmpeg's, the look-ahead limiter on
// signals whose every sample can be worked out, and the conversion's --loudness and --limit on
// short sounds, measured against the same sound unquantised at the same gain.
#include "base/KeptSamples.h"
#include "filtered/Limiter.h"
#include "filtered/Loudness.h"
#include "support/BlockCollect.h"
#include "support/LevelMeasure.h"
#include "support/Tones.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace quavel::test {
namespace {

std::vector<float> Sine(double rate, double freq, double dbfs, double seconds)
{
    std::vector<float> s(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(std::pow(10.0, dbfs / 20) * std::sin(2 * std::numbers::pi * freq * double(i) / rate));
    return s;
}

std::vector<float> Then(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

double Lufs(const std::vector<float>& s, std::int32_t rate)
{
    CLoudnessMeter meter(rate);
    // In uneven blocks: a block's edge must not matter.
    for (std::size_t at = 0; at < s.size(); at += 777)
        meter.Add(s.data() + at, std::min<std::size_t>(777, s.size() - at));
    return meter.Integrated();
}

// Something like speech at 16000 Hz: syllables of a 120 Hz voice (harmonics in cosine phase, so
// that each pitch period is a peak, as a glottal pulse is) under a formant-like tilt, each
// syllable at its own level, between pauses; the same words 20 dB down; digital silence at each
// end.
std::vector<float> SpeechLike(double seconds = 1.6)
{
    constexpr double kRate = 16000;
    std::vector<float> voice;
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (double t = 0; t < seconds;) {
        const double length = 0.12 + 0.002 * (next() % 60), level = 0.3 + 0.7 * (next() % 1000) / 1000.0;
        const double f0 = 100 + next() % 60;
        for (std::size_t i = 0; i < static_cast<std::size_t>(length * kRate); ++i) {
            const double u = double(i) / (length * kRate);
            double v = 0;
            for (int k = 1; k * f0 < 3600; ++k) {
                const double f = k * f0;
                v += std::cos(2 * std::numbers::pi * f * double(i) / kRate) / (1 + std::pow((f - 700) / 400, 2)) / k;
            }
            voice.push_back(static_cast<float>(0.12 * level * std::sin(std::numbers::pi * u) * v));
        }
        const auto pause = static_cast<std::size_t>((0.03 + 0.001 * (next() % 80)) * kRate);
        voice.insert(voice.end(), pause, 0.0f);
        t += length + double(pause) / kRate;
    }
    std::vector<float> quiet(voice);
    for (float& q : quiet)
        q *= 0.1f;
    std::vector<float> silence(static_cast<std::size_t>(0.25 * kRate), 0.0f);
    return Then(Then(Then(Then(silence, voice), quiet), silence), {});
}

Bytes MonoWav(const std::vector<float>& s, std::uint32_t rate)
{
    std::vector<std::int16_t> v;
    for (float x : s)
        v.push_back(static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767)));
    return CWavBuilder().Fmt(1, rate, 16).Data(Samples16(v)).Build();
}

CLevelFigures Figures(const std::string& path, const CFilteredOptions& options, CLevelRun& run)
{
    run = RunLevel(path, options);
    EXPECT_TRUE(run.bWritten);
    std::vector<double> ref = ReferenceAtGain(RunReference(path, options), run.level.dGainDb);
    if (options.eLevel != ELevel::Peak)
        ref = Limited(ref, options);
    return MeasureLevel(Steps(run.bytes, ESampleFormat::U8), ref, options.nTargetRate);
}

}  // namespace

// A 1 kHz sine at 0 dBFS reads -3.01 LUFS in one channel, at any rate; a sound too short for a
// block is one block; silence and sound under -70 LUFS read as none.
TEST(Loudness, SinesReadTheirKnownLoudnessAtEveryRate)
{
    for (const std::int32_t rate : {8000, 11025, 44100, 48000})
        for (const double dbfs : {-6.0, -20.0, -40.0}) {
            EXPECT_NEAR(Lufs(Sine(rate, 1000, dbfs, 2), rate), dbfs - 3.01, 0.05) << rate << " Hz, " << dbfs << " dBFS";
            EXPECT_NEAR(Lufs(Sine(rate, 1000, dbfs, 0.25), rate), dbfs - 3.01, 0.05) << rate << " Hz, short";
        }
    EXPECT_EQ(Lufs(std::vector<float>(16000, 0.0f), 8000), -HUGE_VAL);
    EXPECT_EQ(Lufs(Sine(8000, 1000, -80, 2), 8000), -HUGE_VAL);
    EXPECT_EQ(CLoudnessMeter(8000).Integrated(), -HUGE_VAL);
}

// The gates: silence and a passage 20 dB down leave the loud part's loudness as it is (the few
// blocks over both edges pull it down a little); ungated they would take it down by 3 dB.
TEST(Loudness, GatesLeaveOutSilenceAndQuietPassages)
{
    const std::vector<float> loud = Sine(8000, 1000, -20, 3);
    for (const float quiet : {0.0f, 0.01f}) {
        std::vector<float> after = Sine(8000, 1000, -20, 3);
        for (float& a : after)
            a *= quiet;
        const double lufs = Lufs(Then(loud, after), 8000);
        EXPECT_LT(lufs, -23.01) << quiet;
        EXPECT_GT(lufs, -23.3) << quiet;
    }
}

// ffmpeg's ebur128 filter (libavfilter's own meter, at 48 kHz after its resampler) reads the same
// loudness within 0.1 LU.
TEST(Loudness, AgreesWithFfmpegsEbur128)
{
    REQUIRE_TOOL("ffmpeg");
    CScratchDir dir;
    const struct {
        const char* pszName;
        std::vector<float> samples;
        std::uint32_t rate;
    } cases[] = {
        {"speech", SpeechLike(), 16000},
        {"chord", Then(Sine(8000, 220, -12, 1.5), Sine(8000, 1760, -18, 1.5)), 8000},
        {"quiet", Then(Sine(22050, 3000, -35, 1), Sine(22050, 150, -30, 1)), 22050},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Write(std::string(c.pszName) + ".wav", MonoWav(c.samples, c.rate));
        const std::string log = dir.Path("log");
        ASSERT_TRUE(Succeeds({"ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128", "-f", "null", "-"}, log));
        const std::string said = ReadFile(log);
        const auto at = said.find("I:", said.find("Integrated loudness:"));
        ASSERT_NE(at, std::string::npos) << said;
        const double theirs = std::stod(said.substr(at + 2));
        // Ours over the file as written, its 16-bit samples.
        std::vector<float> read;
        std::string error;
        ASSERT_TRUE(ReadSourceMono(path, EChannelChoice::Mix, [&](const float* s, std::size_t n) {
            read.insert(read.end(), s, s + n);
            return true;
        }, error)) << error;
        EXPECT_NEAR(Lufs(read, static_cast<std::int32_t>(c.rate)), theirs, 0.1) << c.pszName;
    }
}

namespace {

std::vector<float> Limit(const std::vector<float>& in, const CLimiterParams& params, CLimiterCounts* counts = nullptr)
{
    CLimiterStage limiter(params);
    CCollect<float> out;
    EXPECT_TRUE(limiter.Flow(in.data(), in.size(), out));
    EXPECT_TRUE(limiter.Drain(out));
    if (counts)
        *counts = limiter.Counts();
    return out.got;
}

}  // namespace

// One sample twice the ceiling among quiet ones: it comes out at the ceiling exactly, the gain
// falls in a straight ramp over the look-ahead before it and rises back with the release after
// it; every sample comes out, in order; off, the limiter hands the blocks on as they are.
TEST(Limiter, APeakMeetsTheCeilingAfterARampAndTheGainComesBack)
{
    constexpr std::size_t kLook = 8, kAt = 100;
    std::vector<float> in(300, 10.0f);
    in[kAt] = 200.0f;
    const CLimiterParams params{.bOn = true, .fCeiling = 100, .nLookAhead = kLook, .dReleaseSamples = 4};
    CLimiterCounts counts;
    const std::vector<float> out = Limit(in, params, &counts);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_FLOAT_EQ(out[kAt], 100.0f);
    for (std::size_t j = 1; j < kLook; ++j)  // gain ((kLook - j) * 0.5 + j) / kLook
        EXPECT_NEAR(out[kAt - j], 10.0 * (0.5 * double(kLook - j) + double(j)) / kLook, 1e-4) << j;
    for (std::size_t t = 0; t <= kAt - kLook; ++t)
        EXPECT_EQ(out[t], 10.0f) << t;
    EXPECT_LT(out[kAt + 1], 10.0f);
    EXPECT_NEAR(out[kAt + kLook + 60], 10.0f, 1e-4);
    EXPECT_EQ(counts.nAudible, in.size());
    EXPECT_GE(counts.nLimited, 2 * kLook);
    EXPECT_LT(counts.nLimited, 60u);
    EXPECT_EQ(Limit(in, CLimiterParams{}), in);
}

// Loud noise through the limiter: no sample past the ceiling, whatever the look-ahead.
TEST(Limiter, NoSampleEverPassesTheCeiling)
{
    std::vector<float> in(20000);
    std::uint32_t seed = 1;
    for (float& x : in)
        x = static_cast<float>(int((seed = seed * 1664525u + 1013904223u) >> 16) % 2001 - 1000) * 0.5f;
    for (const std::size_t look : {1u, 2u, 24u, 1152u}) {
        const std::vector<float> out = Limit(in, {.bOn = true, .fCeiling = 126, .nLookAhead = look, .dReleaseSamples = 80});
        ASSERT_EQ(out.size(), in.size());
        for (float y : out)
            ASSERT_LE(std::fabs(y), 126.0f) << look;
    }
}

// Silence is decided over the look-ahead either side: ambience under the level comes out as 0,
// a quiet sample between loud ones (a zero crossing) as it is.
TEST(Limiter, SilenceIsDecidedOverTheLookAheadEitherSide)
{
    std::vector<float> in(200, 0.8f);  // ambience, under 1
    for (std::size_t i = 100; i < 150; ++i)
        in[i] = i == 125 ? 0.3f : 20.0f;
    CLimiterCounts counts;
    const std::vector<float> out =
        Limit(in, {.bOn = true, .fCeiling = 100, .nLookAhead = 4, .dReleaseSamples = 4, .fSilence = 1.0f}, &counts);
    for (std::size_t i = 0; i < 97; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(out[97], 0.8f);  // within the look-ahead of the first loud sample
    EXPECT_EQ(out[125], 0.3f);
    for (std::size_t i = 153; i < 200; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(counts.nAudible, 56u);
}

// Speech at 8000 Hz u8 (espeak-ng's, then the same words 20 dB down, between stretches of
// digital silence): the loudness target raises it by over 4 dB of SNR and of segmental SNR over
// the default, turning down under 2 % of its audible samples by more than 3 dB, and its silence
// stays 0x80. --limit 6 does the same with its fixed gain.
TEST(Level, LoudnessRaisesSpeechOverTheDefaultAndSilenceStaysSilence)
{
    REQUIRE_TOOL("espeak-ng");
    REQUIRE_TOOL("sox");
    CScratchDir dir;
    const std::string path = dir.Path("speech.wav"), said = dir.Path("said.wav"), quiet = dir.Path("quiet.wav");
    // The words of `make bench`'s table, where the default target was chosen.
    const std::string log = dir.Path("log");
    ASSERT_TRUE(Succeeds({"espeak-ng", "-w", said, "The quick brown fox jumps over the lazy dog. A small speaker wants a steady level."}, log));
    ASSERT_TRUE(Succeeds({"sox", said, quiet, "vol", "0.1"}, log));
    ASSERT_TRUE(Succeeds({"sox", said, quiet, path, "pad", "0.3", "0.3"}, log));
    CLevelRun plain, loud;
    const CLevelFigures p = Figures(path, CFilteredOptions{}, plain);
    for (const ELevel level : {ELevel::Loudness, ELevel::Limit}) {
        CFilteredOptions options;
        options.eLevel = level;
        options.dLimitDb = 6;
        const CLevelFigures f = Figures(path, options, loud);
        SCOPED_TRACE(level == ELevel::Loudness ? "--loudness" : "--limit 6");
        EXPECT_GE(f.dSnr, p.dSnr + 4);
        EXPECT_GE(f.dSegSnr, p.dSegSnr + 4);
        EXPECT_LE(double(loud.level.nLimitedDeep), 0.02 * double(loud.level.nAudible));
        EXPECT_GT(loud.level.nLimited, 0u);
        ASSERT_EQ(loud.bytes.size(), plain.bytes.size());
        for (std::size_t i = 0; i < 2000; ++i) {
            ASSERT_EQ(loud.bytes[i], 0x80) << i;
            ASSERT_EQ(loud.bytes[loud.bytes.size() - 1 - i], 0x80) << i;
        }
        // The ceiling and the dither's step over it reach 0x01 at the lowest: 0x00 would be a clamp.
        for (std::uint8_t b : loud.bytes)
            ASSERT_GE(b, 0x01);
        if (level == ELevel::Loudness) {
            EXPECT_TRUE(loud.level.bMeasured);
            EXPECT_NEAR(f.dLufs, kDefaultLoudnessLufs, 2.0);
            EXPECT_GT(f.dLufs, p.dLufs + 4);
        }
    }
}

// Ambience under half a step at the level the default gives stays exactly 0x80 however far the
// level raises it; the tone before it is raised by exactly the gain asked for.
TEST(Level, AmbienceTheGainLiftsStaysSilenceAndTheGainIsExact)
{
    constexpr double kRate = 8000;
    std::vector<float> ambience(static_cast<std::size_t>(kRate));
    std::uint32_t seed = 7;
    for (float& a : ambience)  // under 0.4 steps once the peak is at 126
        a = static_cast<float>(int((seed = seed * 1664525u + 1013904223u) >> 16) % 2001 - 1000) * 0.003f / 1000.0f;
    const std::vector<float> sound =
        Then(Then(Sine(kRate, 500, 0, 0.5), Sine(kRate, 500, -20, 1)), ambience);
    CScratchDir dir;
    const std::string path = dir.Write("tone.wav", MonoWav(sound, 8000));
    CFilteredOptions plainOptions;
    const CLevelRun plain = RunLevel(path, plainOptions);
    for (const auto& [level, db] : {std::pair{ELevel::Limit, 12.0}, std::pair{ELevel::Limit, 6.0}, std::pair{ELevel::Loudness, -10.0}}) {
        CFilteredOptions options;
        options.eLevel = level;
        options.dLimitDb = options.dLoudnessLufs = db;
        const CLevelRun run = RunLevel(path, options);
        ASSERT_TRUE(run.bWritten);
        for (std::size_t i = static_cast<std::size_t>(1.52 * kRate); i < run.bytes.size(); ++i)
            ASSERT_EQ(run.bytes[i], 0x80) << i << " with " << db;
        const std::vector<double> a = Steps(plain.bytes, ESampleFormat::U8), b = Steps(run.bytes, ESampleFormat::U8);
        const double ratio = FitSine(b, kRate, 500, 4400, 11600).dAmplitude / FitSine(a, kRate, 500, 4400, 11600).dAmplitude;
        EXPECT_NEAR(20 * std::log10(ratio), run.level.dGainDb - plain.level.dGainDb, 0.05) << db;
        if (level == ELevel::Limit) {
            EXPECT_NEAR(run.level.dGainDb - plain.level.dGainDb, db, 1e-9);
        }
    }
}

// Both passes again or the kept signal replayed: the same bytes; the first pass alone tells the
// loudness and the gain the conversion uses.
TEST(Level, SameBytesEveryRunAndTheFirstPassTellsTheLevel)
{
    CScratchDir dir;
    const std::string path = dir.Write("speech.wav", MonoWav(SpeechLike(0.8), 16000));
    CFilteredOptions options;
    options.eLevel = ELevel::Loudness;
    const CLevelRun first = RunLevel(path, options);
    testing::SetKeptSampleLimit(1000);
    const CLevelRun again = RunLevel(path, options);
    testing::SetKeptSampleLimit(SIZE_MAX);
    EXPECT_EQ(again.bytes, first.bytes);
    CLevelReport level;
    std::string error;
    ASSERT_TRUE(FilteredLevel(path, options, level, error)) << error;
    EXPECT_TRUE(level.bMeasured);
    EXPECT_EQ(level.dLoudnessLufs, first.level.dLoudnessLufs);
    EXPECT_EQ(level.dGainDb, first.level.dGainDb);
    EXPECT_GT(level.dGainDb, 0);
}

}  // namespace quavel::test
