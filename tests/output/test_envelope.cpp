/*
 * Tests the envelope layer: decoding raw sample bytes to floats, reading one channel of an
 * in-memory WAV through a callback that can stop the read, and CEnvelope's per-column min and max,
 * built either straight from samples or through CEnvelopeBuilder, which keeps whole samples only
 * up to a limit. Each column test recomputes the expected min and max by a plain scan and compares
 * them exactly.
 */
#include "support/WavBuilder.h"

#include "output/Envelope.h"
#include "wave/WaveChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quavel::test {
namespace {

TEST(Envelope, DecodesEachFormatToTheValueTheBoardPlays)
{
    // U8 is offset by 128 (0x00 is -1, 0xff is 127/128, 0x7f is -1/128), while S8 reads the same
    // bytes as two's complement (0x80 is -1, 0x7f is 127/128).
    const Bytes bytes{0x00, 0x80, 0xff, 0x7f};
    EXPECT_EQ(DecodeSamples(bytes.data(), 4, ESampleFormat::U8), (std::vector<float>{-1.0f, 0.0f, 127 / 128.0f, -1 / 128.0f}));
    EXPECT_EQ(DecodeSamples(bytes.data(), 4, ESampleFormat::S8), (std::vector<float>{0.0f, -1.0f, -1 / 128.0f, 127 / 128.0f}));
    // Low byte first; the odd byte at the end is no sample.
    EXPECT_EQ(DecodeSamples(bytes.data(), 4, ESampleFormat::S16), (std::vector<float>{-32768 / 32768.0f, 32767 / 32768.0f}));
    // With three bytes only 0x00, 0x80 forms a sample: 0x8000 is -32768, so -1.
    EXPECT_EQ(DecodeSamples(bytes.data(), 3, ESampleFormat::S16), (std::vector<float>{-1.0f}));
}

// Appends every block the callback receives; ok, when given, receives ReadWaveChannel's result.
std::vector<float> ChannelOf(const Bytes& wav, int channel, bool* ok = nullptr)
{
    CWaveFile wf;
    EXPECT_EQ(OpenMemory(wf, wav), 0);
    std::vector<float> out;
    const bool read = ReadWaveChannel(wf, channel, [&out](const float* s, std::size_t n) {
        out.insert(out.end(), s, s + n);
        return true;
    });
    if (ok)
        *ok = read;
    return out;
}

TEST(Envelope, ReadsOneChannelOfEachSampleSize)
{
    // 8-bit WAV data is unsigned: 0xc0 is 192, and (192 - 128) / 128 gives 0.5.
    EXPECT_EQ(ChannelOf(CWavBuilder().Fmt(1, 8000, 8).Data({0x00, 0x80, 0xc0}).Build(), 0),
              (std::vector<float>{-1.0f, 0.0f, 0.5f}));
    // Frames interleave, so channel 0 gets -32768 and 16384, and channel 1 gets 1 and -2.
    const Bytes stereo = StereoWav(8000, {-32768, 1, 16384, -2});
    EXPECT_EQ(ChannelOf(stereo, 0), (std::vector<float>{-1.0f, 0.5f}));
    EXPECT_EQ(ChannelOf(stereo, 1), (std::vector<float>{1 / 32768.0f, -2 / 32768.0f}));
    // 24-bit: 0x400000 is half scale, 0xc00000 minus half.
    EXPECT_EQ(ChannelOf(CWavBuilder().Fmt(1, 8000, 24).Data({0x00, 0x00, 0x40, 0x00, 0x00, 0xc0}).Build(), 0),
              (std::vector<float>{0.5f, -0.5f}));

    bool ok = true;
    // A 12-bit sample size is refused, as is channel 2 of a two-channel file below.
    ChannelOf(CWavBuilder().Fmt(1, 8000, 12).Data({1, 2}).Build(), 0, &ok);
    EXPECT_FALSE(ok);
    ChannelOf(stereo, 2, &ok);
    EXPECT_FALSE(ok);
}

TEST(Envelope, ReadingStopsWhenTheBlockSaysSo)
{
    CWaveFile wf;
    ASSERT_EQ(OpenMemory(wf, CWavBuilder().Fmt(1, 8000, 8).Data(Bytes(100000, 0x80)).Build()), 0);
    int blocks = 0;
    // The callback returns false on its second block; the count of 2 shows that no block follows a
    // refusal.
    EXPECT_FALSE(ReadWaveChannel(wf, 0, [&blocks](const float*, std::size_t) { return ++blocks < 2; }));
    EXPECT_EQ(blocks, 2);
}

// Min and max per column, compared with a plain scan of the same span, at zooms on both sides of
// the kept blocks and with starts that fall inside blocks.
TEST(Envelope, ColumnsAgreeWithAPlainScan)
{
    std::vector<float> s(10000);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
    const CEnvelope env(s);
    for (double per : {0.25, 1.0, 3.5, 255.0, 256.0, 700.3, 5000.0}) {
        // A start of -10 puts the first columns before sample 0, and 13.7 starts inside a sample.
        for (double first : {-10.0, 0.0, 13.7, 4000.0}) {
            const auto cols = env.Columns(first, per, 12);
            for (std::size_t c = 0; c < cols.size(); ++c) {
                const auto begin = static_cast<long long>(std::floor(first + static_cast<double>(c) * per));
                // Each column spans at least one sample, so at 0.25 per column, four columns share
                // one sample.
                const auto end = std::max(begin + 1, static_cast<long long>(std::floor(first + static_cast<double>(c + 1) * per)));
                float lo = 2, hi = -2;
                for (long long i = std::max(begin, 0LL); i < std::min<long long>(end, 10000); ++i) {
                    lo = std::min(lo, s[static_cast<std::size_t>(i)]);
                    hi = std::max(hi, s[static_cast<std::size_t>(i)]);
                }
                SCOPED_TRACE(testing::Message() << "per " << per << " first " << first << " column " << c);
                // A column with no sample in [0, 10000) leaves lo at 2 above hi at -2, which marks
                // it empty.
                EXPECT_EQ(cols[c].bEmpty, lo > hi);
                if (!cols[c].bEmpty) {
                    EXPECT_EQ(cols[c].fMin, lo);
                    EXPECT_EQ(cols[c].fMax, hi);
                }
            }
        }
    }
}

// Fed in uneven blocks, the builder keeps every sample up to its limit and runs beyond it, never
// more values than the limit; a column then shows exactly the runs its samples fall in.
TEST(Envelope, TheBuilderKeepsABoundedShapeOfALongSound)
{
    for (std::size_t size : {std::size_t{10}, std::size_t{63}, std::size_t{64}, std::size_t{1000}, std::size_t{100003}}) {
        SCOPED_TRACE(testing::Message() << size << " samples");
        std::vector<float> s(size);
        for (std::size_t i = 0; i < size; ++i)
            s[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
        CEnvelopeBuilder builder(64);
        for (std::size_t at = 0; at < size; at += 7)
            builder.Add(s.data() + at, std::min<std::size_t>(7, size - at));
        const CEnvelope env = builder.Finish();
        EXPECT_EQ(env.Size(), size);
        // Exact only below the 64-sample limit, so 63 samples stay exact and 64 do not.
        EXPECT_EQ(env.Exact(), size < 64);
        // At most the 64 kept floats plus a min and a max for each kBlock samples.
        EXPECT_LE(env.KeptBytes(), 64 * sizeof(float) + size / CEnvelope::kBlock * 2 * sizeof(float));
        const std::size_t span = env.Span();
        for (double per : {0.5, 3.0, 100.0, 9999.0}) {
            const auto cols = env.Columns(0.0, per, 12);
            for (std::size_t c = 0; c < cols.size(); ++c) {
                const auto begin = static_cast<std::size_t>(std::floor(static_cast<double>(c) * per));
                const auto end = std::max(begin + 1, static_cast<std::size_t>(std::floor(static_cast<double>(c + 1) * per)));
                if (begin >= size) {
                    EXPECT_TRUE(cols[c].bEmpty);
                    continue;
                }
                float lo = 2, hi = -2;
                // The expected range widens to whole runs of span: with span 256, a column over
                // 300 to 303 scans 256 to 512, clipped to size.
                for (std::size_t i = begin / span * span; i < std::min(size, (std::min(end, size) + span - 1) / span * span); ++i) {
                    lo = std::min(lo, s[i]);
                    hi = std::max(hi, s[i]);
                }
                EXPECT_EQ(cols[c].fMin, lo) << "per " << per << " column " << c;
                EXPECT_EQ(cols[c].fMax, hi) << "per " << per << " column " << c;
            }
        }
    }
}

TEST(Envelope, HighZoomShowsEachSampleAsAStep)
{
    const CEnvelope env({-1.0f, 1.0f});
    // At 0.25 per column, columns 0 to 3 show sample 0 and 4 to 7 show sample 1, while column 8
    // begins at 2, past the end, so it is empty.
    const auto cols = env.Columns(0.0, 0.25, 9);
    for (std::size_t c = 0; c < 8; ++c) {
        EXPECT_EQ(cols[c].fMin, c < 4 ? -1.0f : 1.0f);
        EXPECT_EQ(cols[c].fMax, cols[c].fMin);
    }
    EXPECT_TRUE(cols[8].bEmpty);
}

}  // namespace
}  // namespace quavel::test
