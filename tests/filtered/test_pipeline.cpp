// The filtered conversion measured from its bytes: tones of known level and frequency, 44.1 kHz
// stereo 16-bit to 8000 Hz, fitted at their frequency.
#include "support/Tones.h"

#include "base/KeptSamples.h"
#include "output/CArray.h"
#include "output/HexText.h"
#include "filtered/Quantise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quavel::test {
namespace {

constexpr double kRate = 8000;

double DbfsOf(double amplitude, ESampleFormat format)
{
    return 20 * std::log10(amplitude / FullScaleSteps(format));
}

TEST(FilteredQuality, ToneAt1kHzIsCleanCentredAndUnclipped)
{
    const CConverted out = Convert(ToneWav({.dFreq = 1000, .dSeconds = 2}), CFilteredOptions{});
    ASSERT_EQ(out.eResult, EExportResult::Written);
    ASSERT_EQ(out.bytes.size(), 16000u);
    const std::vector<double> x = Steps(out.bytes, ESampleFormat::U8);
    const CFit fit = FitSine(x, kRate, 1000, 800, 15200);
    EXPECT_GE(fit.SnrDb(), 44.0);
    EXPECT_NEAR(fit.dAmplitude, 126, 1.5);  // normalised, the dither's step below full scale
    // The mean over whole periods: the DC the firmware's DAC would see.
    const double dc = std::accumulate(x.begin() + 800, x.begin() + 15200, 0.0) / 14400;
    EXPECT_LT(std::fabs(dc), 0.5);
    // Neither end of the range is held: nothing was clipped.
    for (std::size_t i = 1; i < out.bytes.size(); ++i) {
        const bool extreme = out.bytes[i] == 0x00 || out.bytes[i] == 0xff;
        ASSERT_FALSE(extreme && out.bytes[i - 1] == out.bytes[i]) << i;
        ASSERT_NE(out.bytes[i], 0x00) << i;
    }
}

TEST(FilteredQuality, ToneAbove4kHzLeavesNoAliasAt2kHz)
{
    for (bool normalize : {true, false}) {
        CFilteredOptions options;
        options.bNormalize = normalize;
        const CConverted out = Convert(ToneWav({.dFreq = 6000, .dSeconds = 2}), options);
        ASSERT_EQ(out.eResult, EExportResult::Written);
        const CFit alias = FitSine(Steps(out.bytes, ESampleFormat::U8), kRate, 2000, 800, 15200);
        EXPECT_LE(DbfsOf(alias.dAmplitude, ESampleFormat::U8), -70.0) << normalize;
    }
}

TEST(FilteredQuality, DigitalSilenceAroundAToneStaysExactlySilent)
{
    for (EDither dither : {EDither::Tpdf, EDither::None}) {
        CFilteredOptions options;
        options.eDither = dither;
        const CConverted out =
            Convert(ToneWav({.dFreq = 440, .dSeconds = 1, .dSilenceBefore = 1, .dSilenceAfter = 1}), options);
        ASSERT_EQ(out.bytes.size(), 24000u);
        for (std::size_t i : {std::size_t{0}, std::size_t{16000}})
            for (std::size_t k = i; k < i + 8000; ++k)
                ASSERT_EQ(out.bytes[k], 0x80) << k;
        // ... and the tone is there between them.
        EXPECT_NEAR(FitSine(Steps(out.bytes, ESampleFormat::U8), kRate, 440, 8800, 15200).dAmplitude, 126, 1.5);
    }
}

TEST(FilteredQuality, SameBytesEveryRunWhetherTheSignalIsKeptOrMadeAgain)
{
    const Bytes wav = ToneWav({.dFreq = 1234, .dSeconds = 1, .dSilenceAfter = 0.2});
    const CConverted first = Convert(wav, CFilteredOptions{});
    EXPECT_EQ(Convert(wav, CFilteredOptions{}).bytes, first.bytes);
    testing::SetKeptSampleLimit(1000);  // the second pass decodes and resamples again
    const CConverted again = Convert(wav, CFilteredOptions{});
    testing::SetKeptSampleLimit(SIZE_MAX);
    EXPECT_EQ(again.eResult, EExportResult::Written);
    EXPECT_EQ(again.bytes, first.bytes);
}

// The three formats hold the same signal: s8 the very u8 values, s16 the same sine, finer.
TEST(FilteredQuality, SignedFormatsHoldTheSameSignal)
{
    const Bytes wav = ToneWav({.dFreq = 1000, .dSeconds = 1});
    CFilteredOptions options;
    const CConverted u8 = Convert(wav, options);
    options.eFormat = ESampleFormat::S8;
    const CConverted s8 = Convert(wav, options);
    options.eFormat = ESampleFormat::S16;
    const CConverted s16 = Convert(wav, options);
    ASSERT_EQ(s8.bytes.size(), u8.bytes.size());
    ASSERT_EQ(s16.bytes.size(), 2 * u8.bytes.size());
    for (std::size_t i = 0; i < u8.bytes.size(); ++i)
        ASSERT_EQ(s8.bytes[i], u8.bytes[i] ^ 0x80) << i;
    const std::vector<double> wide = Steps(s16.bytes, ESampleFormat::S16);
    const CFit fit = FitSine(wide, kRate, 1000, 800, 7200);
    // Each normalised to its own headroom: the dither's step under full scale.
    EXPECT_NEAR(fit.dAmplitude, 32766, 3);
    EXPECT_GE(fit.SnrDb(), 85.0);
    const std::vector<double> narrow = Steps(u8.bytes, ESampleFormat::U8);
    for (std::size_t i = 0; i < narrow.size(); ++i)
        ASSERT_NEAR(wide[i] * 126 / 32766, narrow[i], 1.6) << i;
}

// ---- shape ----

TEST(FilteredShape, TrimCutsTheQuietEndsAndTheCountIsKnownBeforehand)
{
    CScratchDir dir;
    const std::string path = dir.Write("t.wav", ToneWav({.dFreq = 500, .dDbfs = -20, .dSeconds = 1,
                                                          .dSilenceBefore = 0.5, .dSilenceAfter = 0.25}));
    struct {
        bool trim;
        double db;
        std::size_t low, high;
    } cases[] = {{false, -60, 14000, 14000}, {true, -60, 7950, 8000}, {true, -10, 0, 0}};
    for (const auto& c : cases) {
        CFilteredOptions options;
        options.bTrimSilence = c.trim;
        options.dTrimDb = c.db;
        CMemorySink sink;
        ASSERT_EQ(ConvertFiltered(path, options, sink), EExportResult::Written);
        EXPECT_GE(sink.Bytes().size(), c.low) << c.db;
        EXPECT_LE(sink.Bytes().size(), c.high) << c.db;
        std::uint64_t count = 0;
        std::string error;
        ASSERT_TRUE(FilteredSampleCount(path, options, count, error)) << error;
        EXPECT_EQ(count, sink.Bytes().size()) << c.trim << c.db;
        if (c.trim && !sink.Bytes().empty()) {
            EXPECT_NE(sink.Bytes().front(), 0x80);
        }
    }
}

TEST(FilteredShape, FadeRisesFromSilenceAndFallsBackToIt)
{
    CFilteredOptions options;
    options.dFadeMs = 100;
    options.eDither = EDither::None;
    const CConverted out = Convert(ToneWav({.dFreq = 1000, .dDbfs = -1, .dSeconds = 1}), options);
    const std::vector<double> x = Steps(out.bytes, ESampleFormat::U8);
    ASSERT_EQ(x.size(), 8000u);
    auto peakOf = [&](std::size_t from, std::size_t count) {
        double p = 0;
        for (std::size_t i = from; i < from + count; ++i)
            p = std::max(p, std::fabs(x[i]));
        return p;
    };
    EXPECT_LE(peakOf(0, 8), 1.0);
    EXPECT_LE(peakOf(8000 - 8, 8), 1.0);
    EXPECT_NEAR(peakOf(400 - 8, 16), 63, 3);  // half way up the raised cosine
    EXPECT_GE(peakOf(800, 400), 125);
}

TEST(FilteredShape, WithoutNormalisingTheLevelStaysAndOnlyAnOverloadIsScaledDown)
{
    CFilteredOptions options;
    options.bNormalize = false;
    const CConverted quiet = Convert(ToneWav({.dFreq = 1000, .dDbfs = -12, .dSeconds = 1}), options);
    EXPECT_NEAR(DbfsOf(FitSine(Steps(quiet.bytes, ESampleFormat::U8), kRate, 1000, 800, 7200).dAmplitude,
                       ESampleFormat::U8), -12, 0.2);
    // A float file at twice full scale: scaled down to just under full scale, not clipped.
    std::vector<float> loud(44100);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = 2.0f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * double(i) / 44100));
    Bytes data(loud.size() * 4);
    std::memcpy(data.data(), loud.data(), data.size());
    const Bytes wav = CWavBuilder().Fmt(1, 44100, 32, 16, 3).Data(data).Build();
    const CConverted scaled = Convert(wav, options);
    ASSERT_EQ(scaled.eResult, EExportResult::Written);
    const CFit fit = FitSine(Steps(scaled.bytes, ESampleFormat::U8), kRate, 1000, 800, 7200);
    EXPECT_NEAR(fit.dAmplitude, 126, 1.5);
    EXPECT_GE(fit.SnrDb(), 44.0);
}

// ---- channels ----

TEST(FilteredChannel, TheChoiceTakesTheVoiceFromWhereItIs)
{
    // The voice on the right only.
    const Bytes wav = ToneWav({.dFreq = 700, .dSeconds = 1, .dLeft = 0, .dRight = 1});
    struct {
        EChannelChoice channel;
        bool voice;
    } cases[] = {{EChannelChoice::Mix, true}, {EChannelChoice::Left, false}, {EChannelChoice::Right, true}};
    for (const auto& c : cases) {
        CFilteredOptions options;
        options.eChannel = c.channel;
        const CConverted out = Convert(wav, options);
        const double amp = FitSine(Steps(out.bytes, ESampleFormat::U8), kRate, 700, 800, 7200).dAmplitude;
        if (c.voice)
            EXPECT_NEAR(amp, 126, 1.5) << int(c.channel);
        else
            EXPECT_EQ(std::count(out.bytes.begin(), out.bytes.end(), 0x80), 8000) << int(c.channel);
    }
    // A mono file's right is its only channel.
    std::vector<std::int16_t> mono(4410);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * 700 * double(i) / 44100));
    CFilteredOptions right;
    right.eChannel = EChannelChoice::Right;
    const CConverted out = Convert(CWavBuilder().Fmt(1, 44100, 16).Data(Samples16(mono)).Build(), right);
    EXPECT_NEAR(FitSine(Steps(out.bytes, ESampleFormat::U8), kRate, 700, 80, 720).dAmplitude, 126, 2);
}

// ---- failures ----

TEST(FilteredErrors, UnreadableFilesSayWhyAndLeaveNothing)
{
    CScratchDir dir;
    const Bytes good = ToneWav({.dSeconds = 0.1});
    Bytes garbage(3000);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);
    struct {
        const char* name;
        bool write;
        Bytes bytes;
        std::int32_t rate;
        const char* says;
    } cases[] = {
        {"missing.wav", false, {}, 8000, "cannot be read: "},
        {"header-cut.wav", true, Bytes(good.begin(), good.begin() + 30), 8000, "cannot be read: "},
        {"garbage.wav", true, garbage, 8000, "cannot be read: "},
        {"empty.wav", true, {}, 8000, "cannot be read: "},
        {"good.wav", true, good, 999, "1000 to 384000 Hz"},
        {"good2.wav", true, good, 384001, "1000 to 384000 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = c.write ? dir.Write(c.name, c.bytes) : dir.Path(c.name);
        const std::string outPath = dir.Path("out.txt");
        CMessageRecorder messages;
        COutputFile out;
        ASSERT_TRUE(out.OpenFile(outPath));
        CHexTextSink sink(out);
        CFilteredOptions options;
        options.nTargetRate = c.rate;
        EXPECT_NE(ConvertFiltered(in, options, sink), EExportResult::Written);
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_NE(messages.Texts().find(c.says), std::string::npos) << messages.Texts();
        EXPECT_EQ(messages.Texts().find(c.name), std::string::npos) << "the caller names the file";
        for (const std::string& entry : dir.Entries())
            EXPECT_EQ(entry.find("out"), std::string::npos) << entry;
    }
}

TEST(FilteredErrors, ProbeAndCountGiveTheReasonWithoutShowingIt)
{
    CMessageRecorder messages;
    CSoundInfo info;
    std::string error;
    EXPECT_FALSE(ProbeSound("/nonexistent/x.wav", info, error));
    EXPECT_FALSE(error.empty());
    std::uint64_t count = 0;
    CScratchDir dir;
    CFilteredOptions options;
    options.nTargetRate = 10;
    EXPECT_FALSE(FilteredSampleCount(dir.Write("a.wav", ToneWav({.dSeconds = 0.1})), options, count, error));
    EXPECT_NE(error.find("1000 to 384000"), std::string::npos) << error;
    EXPECT_TRUE(messages.Messages().empty());
}

// A failed open leaves its reason only in libsndfile's one global error, which every thread's
// open sets: a batch's workers opening sounds and non-sounds at once each read their own
// ("No Error." 3 to 9 times in 10 batches of 24 files at -j 16 before the open held a lock).
TEST(FilteredErrors, EachFailedOpenGivesItsOwnReasonUnderThreads)
{
    CScratchDir dir;
    const std::string sound = dir.Write("a.wav", ToneWav({.dSeconds = 0.01}));
    const std::string text = dir.Write("b.wav", Bytes(64, 'x'));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                CSoundInfo info;
                std::string error;
                if (t % 2 == 0)
                    ProbeSound(sound, info, error);
                else if (ProbeSound(text, info, error) || error.find("No Error") != std::string::npos || error.empty())
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}

// Progress runs over both passes and reaches the whole work; asked to stop, in either pass, the
// conversion leaves nothing.
TEST(FilteredErrors, ProgressCountsBothPassesAndCancelsInEither)
{
    const Bytes wav = ToneWav({.dSeconds = 8});  // 352800 frames: several blocks a pass
    int calls = 0;
    // The second pass from the kept signal, and decoding again.
    for (std::size_t keep : {SIZE_MAX, std::size_t{0}}) {
        testing::SetKeptSampleLimit(keep);
        std::uint64_t last = 0, whole = 0;
        calls = 0;
        CMemorySink sink;
        EXPECT_EQ(ConvertFiltered(wav.data(), wav.size(), CFilteredOptions{}, sink,
                            [&](std::uint64_t done, std::uint64_t total) {
                                EXPECT_GE(done, last);
                                last = done, whole = total, ++calls;
                                return true;
                            }),
                  EExportResult::Written);
        EXPECT_EQ(whole, 2 * 352800u);
        EXPECT_EQ(last, whole);
    }
    for (int stopAt : {1, calls - 1}) {
        int seen = 0;
        CMemorySink stopped;
        EXPECT_EQ(ConvertFiltered(wav.data(), wav.size(), CFilteredOptions{}, stopped,
                            [&](std::uint64_t, std::uint64_t) { return ++seen < stopAt; }),
                  EExportResult::Cancelled);
        EXPECT_TRUE(stopped.Bytes().empty()) << stopAt;
    }
    testing::SetKeptSampleLimit(SIZE_MAX);
}

// A float file's samples as they stand, interleaved.
Bytes FloatWav(std::uint16_t channels, std::uint32_t rate, const std::vector<float>& samples)
{
    Bytes data(samples.size() * 4);
    std::memcpy(data.data(), samples.data(), data.size());
    return CWavBuilder().Fmt(channels, rate, 32, 16, 3).Data(data).Build();
}

// A float file of huge values: a finite, bounded conversion.
TEST(FilteredErrors, HostileFloatSamplesConvertWithoutFault)
{
    const float values[] = {3e38f, -3e38f, 3e38f, -3e38f, 0.5f, -0.25f, 0, 0};
    Bytes data;
    for (int r = 0; r < 200; ++r)
        for (float v : values) {
            std::uint8_t b[4];
            std::memcpy(b, &v, 4);
            data.insert(data.end(), b, b + 4);
        }
    const CConverted out = Convert(CWavBuilder().Fmt(1, 16000, 32, 16, 3).Data(data).Build(), CFilteredOptions{});
    EXPECT_EQ(out.eResult, EExportResult::Written);
    EXPECT_EQ(out.bytes.size(), 800u);
}

// A NaN or an infinity stands for no sound: the conversion is refused, naming the first frame
// that holds one, in any channel and any block, and nothing is written.
TEST(FilteredErrors, NotANumberIsRefusedAtItsFirstFrame)
{
    struct {
        const char* name;
        std::uint16_t channels;
        EChannelChoice choice;
        std::size_t at;  // the sample (interleaved) made bad, and one more 100 frames on
        float value;
        const char* says;
    } cases[] = {
        {"NaN first", 1, EChannelChoice::Mix, 0, std::nanf(""), "at frame 0 (0.000 s)"},
        {"infinity in the first block", 1, EChannelChoice::Mix, 1234, INFINITY, "at frame 1234 (0.077 s)"},
        {"minus infinity in a later block", 1, EChannelChoice::Mix, 100000, -INFINITY, "at frame 100000 (6.250 s)"},
        {"the channel not chosen", 2, EChannelChoice::Left, 2 * 40000 + 1, std::nanf(""), "at frame 40000 (2.500 s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(std::size_t{c.channels} * 160000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5f * static_cast<float>(std::sin(double(i / c.channels) * 0.3));
        samples[c.at] = c.value;
        samples[c.at + 100 * c.channels] = c.value;
        CMessageRecorder messages;
        CFilteredOptions options;
        options.eChannel = c.choice;
        const CConverted out = Convert(FloatWav(c.channels, 16000, samples), options);
        EXPECT_EQ(out.eResult, EExportResult::Refused);
        EXPECT_TRUE(out.bytes.empty());
        EXPECT_EQ(messages.Texts(), std::string("holds a sample that is not a number (NaN or infinite) ") + c.says + "\n");
    }
}

// A sound under the smallest normal float is silence in every format, written as the format's
// exact silence; one just above it, whose gain is past the largest float, is normalised. Before,
// the gain overflowed to infinity: UBSan saw a NaN converted to int and the release build wrote
// a full-scale square wave.
TEST(FilteredShape, AFaintSoundIsSilenceOrNormalisedNeverOverflowed)
{
    struct {
        ESampleFormat format;
        std::uint8_t silence;  // each byte of its silence
    } formats[] = {{ESampleFormat::U8, 0x80}, {ESampleFormat::S8, 0x00}, {ESampleFormat::S16, 0x00},
                   {ESampleFormat::Ulaw, 0xff}, {ESampleFormat::Ima4, 0x00}};
    const auto sine = [](float amplitude) {
        std::vector<float> v(8000);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * double(i) / 8000));
        return v;
    };
    std::vector<float> nyquist(8000);
    for (std::size_t i = 0; i < nyquist.size(); ++i)
        nyquist[i] = i % 2 ? 1e-39f : -1e-39f;
    for (const auto& f : formats) {
        for (bool normalize : {true, false}) {
            SCOPED_TRACE(::testing::Message() << FormatInfo(f.format).pszName << (normalize ? "" : " not normalised"));
            CFilteredOptions options;
            options.bNormalize = normalize;
            options.eFormat = f.format;
            for (const Bytes& wav : {FloatWav(1, 8000, sine(1e-40f)), FloatWav(1, 8000, nyquist)}) {
                const CConverted out = Convert(wav, options);
                ASSERT_EQ(out.eResult, EExportResult::Written);
                ASSERT_EQ(out.bytes.size(), BytesForSamples(f.format, 8000));
                EXPECT_EQ(std::count(out.bytes.begin(), out.bytes.end(), f.silence), std::ptrdiff_t(out.bytes.size()));
            }
        }
    }
    for (float amplitude : {1e-37f, 2e-38f}) {
        SCOPED_TRACE(amplitude);
        const CConverted out = Convert(FloatWav(1, 8000, sine(amplitude)), CFilteredOptions{});
        ASSERT_EQ(out.eResult, EExportResult::Written);
        const CFit fit = FitSine(Steps(out.bytes, ESampleFormat::U8), kRate, 440, 800, 7200);
        EXPECT_NEAR(fit.dAmplitude, 126, 1.5);
        EXPECT_GE(fit.SnrDb(), 40.0);
    }
}

// The input changed while the conversion reads it, in the first pass or (nothing kept) the
// second: written to or cut, it is refused as the exact conversion refuses it, and nothing is
// written; another file moved to its name leaves the file opened, which is converted whole.
TEST(FilteredErrors, AnInputChangedWhileItIsReadIsRefused)
{
    const Bytes wav = ToneWav({.dFreq = 440, .dSeconds = 8});  // several blocks a pass
    const Bytes other = ToneWav({.dFreq = 880, .dSeconds = 8});
    struct {
        const char* name;
        bool keep;      // the first pass keeps the signal: only it reads the file
        int call;       // the progress call that changes it
        std::function<void(const std::string& path, CScratchDir& dir)> change;
        bool written;
    } cases[] = {
        {"rewritten in place", true, 2,
         [&](const std::string& path, CScratchDir&) {
             std::ofstream(path, std::ios::binary | std::ios::in).write(reinterpret_cast<const char*>(other.data()),
                                                                       static_cast<std::streamsize>(other.size()));
         },
         false},
        {"cut short", true, 2, [](const std::string& path, CScratchDir&) { ASSERT_EQ(::truncate(path.c_str(), 100000), 0); },
         false},
        {"grown", true, 2,
         [](const std::string& path, CScratchDir&) { std::ofstream(path, std::ios::binary | std::ios::app) << "tail"; },
         false},
        {"rewritten in the second pass", false, 15,
         [&](const std::string& path, CScratchDir&) {
             std::ofstream(path, std::ios::binary | std::ios::in).write(reinterpret_cast<const char*>(other.data()),
                                                                       static_cast<std::streamsize>(other.size()));
         },
         false},
        {"replaced by another moved to its name", true, 2,
         [&](const std::string& path, CScratchDir& dir) {
             MoveOverOpenFile(dir.Write("other.wav", other), path);
         },
         true},
    };
    const CConverted whole = Convert(wav, CFilteredOptions{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SetKeptSampleLimit(c.keep ? SIZE_MAX : 0);
        CScratchDir dir;
        const std::string path = dir.Write("in.wav", wav);
        ASSERT_TRUE(MakeAnHourOld(path));
        int calls = 0;
        CMessageRecorder messages;
        CMemorySink sink;
        const EExportResult r = ConvertFiltered(path, CFilteredOptions{}, sink, [&](std::uint64_t, std::uint64_t) {
            if (++calls == c.call)
                c.change(path, dir);
            return true;
        });
        if (::testing::Test::IsSkipped())
            return;
        ASSERT_GE(calls, c.call);
        if (c.written) {
            EXPECT_EQ(r, EExportResult::Written);
            EXPECT_EQ(sink.Bytes(), whole.bytes);
            EXPECT_EQ(messages.Texts(), "");
        } else {
            EXPECT_EQ(r, EExportResult::ReadFailed);
            EXPECT_TRUE(sink.Bytes().empty());
            EXPECT_EQ(messages.Texts(), "changed while it was being converted\n");
        }
    }
    testing::SetKeptSampleLimit(SIZE_MAX);
}

// A WAV whose data chunk declares more than the file holds ends early, as a cut file of another
// format does; the sizes a WAV written to a pipe leaves (its length unknown then) declare
// nothing, and it converts whole. Two seconds at 8000 Hz, mono 16-bit.
TEST(FilteredErrors, ACutWavEndsEarlyAndAStreamedOneConverts)
{
    const std::uint32_t kBytes = 2 * 8000 * 2;
    struct {
        const char* name;
        std::uint32_t dataSize;
        std::optional<std::uint32_t> riffSize;  // none: the true one
        std::size_t keptBytes;                  // of the samples
        const char* says;                       // nullptr: written
    } cases[] = {
        {"whole", kBytes, std::nullopt, kBytes, nullptr},
        {"cut to half its bytes", kBytes, std::nullopt, kBytes / 2, "ends early: 8000 of its 16000 frames could be decoded"},
        {"one frame short", kBytes, std::nullopt, kBytes - 2, "ends early: 15999 of its 16000 frames could be decoded"},
        {"an odd size, its last byte missing", kBytes + 1, std::nullopt, kBytes, nullptr},
        {"sox's pipe sizes", 0x7ffff000u, 0x7ffff000u + 36, kBytes, nullptr},
        {"sox's data size alone", 0x7ffff000u, std::nullopt, kBytes, nullptr},
        {"all ones", 0xffffffffu, 0xffffffffu, kBytes, nullptr},
        {"zero", 0, 0, kBytes, nullptr},  // libsndfile reads it as no frames
        {"a placeholder RIFF size over a cut data chunk", kBytes, 0xffffffffu, kBytes / 2, nullptr},
        {"a placeholder data size, cut", 0xffffffffu, std::nullopt, kBytes / 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes samples(c.keptBytes);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::uint8_t>(i * 7);
        Bytes wav = CWavBuilder().Fmt(1, 8000, 16).ChunkDeclared("data", c.dataSize, samples).Build();
        if (c.riffSize)
            std::memcpy(wav.data() + 4, &*c.riffSize, 4);  // little-endian, as the tests run
        CMessageRecorder messages;
        const CConverted r = Convert(wav, CFilteredOptions{});
        if (!c.says) {
            EXPECT_EQ(r.eResult, EExportResult::Written) << messages.Texts();
            if (c.dataSize != 0)
                EXPECT_EQ(r.bytes.size(), c.keptBytes / 2);  // u8 at 8000 Hz: a byte a frame
        } else {
            EXPECT_EQ(r.eResult, EExportResult::ReadFailed);
            EXPECT_TRUE(r.bytes.empty());
            EXPECT_EQ(messages.Texts().rfind(c.says, 0), 0u) << messages.Texts();
        }
    }
}

}  // namespace
}  // namespace quavel::test
