// The blocks of the filtered conversion's first stages, which are sized to the sound: the decoder
// hands a short sound on in one block and a long one in whole blocks, and libsoxr gives the same
// samples however its input and its output room are split, so the output never depends on those
// sizes.
#include "filtered/Conversion.h"
#include "filtered/Decode.h"
#include "filtered/SndfileSource.h"
#include "filtered/Resample.h"
#include "support/BlockCollect.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace quavel::test {
namespace {

// A tone under noise from a fixed seed: a signal every filter tap sees something of.
std::vector<float> Signal(std::size_t count)
{
    std::vector<float> s(count);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        s[i] = 0.5f * std::sin(0.05f * static_cast<float>(i)) + 0.3f * noise;
    }
    return s;
}

std::vector<float> Resampled(double inRate, double outRate, const std::vector<float>& in, std::size_t block)
{
    CResampleStage resample;
    std::string error;
    EXPECT_TRUE(resample.Create(inRate, outRate, error)) << error;
    CCollect<float> out;
    for (std::size_t at = 0; at < in.size(); at += block)
        EXPECT_TRUE(resample.Flow(in.data() + at, std::min(block, in.size() - at), out));
    EXPECT_TRUE(resample.Drain(out));
    return out.got;
}

TEST(ResampleStage, TheSamplesDoNotDependOnTheBlocksGiven)
{
    const double rates[][2] = {{44100, 8000}, {8000, 44100}, {1000, 384000}, {384000, 1000}, {22050, 22051}};
    const std::vector<float> in = Signal(5000);
    for (const auto& rate : rates) {
        SCOPED_TRACE(::testing::Message() << rate[0] << " to " << rate[1]);
        const std::vector<float> whole = Resampled(rate[0], rate[1], in, in.size());
        ASSERT_NEAR(static_cast<double>(whole.size()), static_cast<double>(in.size()) * rate[1] / rate[0], 2.0);
        for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, kBlockSamples}) {
            const std::vector<float> split = Resampled(rate[0], rate[1], in, block);
            ASSERT_EQ(split.size(), whole.size()) << block;
            EXPECT_EQ(std::memcmp(split.data(), whole.data(), whole.size() * sizeof(float)), 0) << block;
        }
    }
}

// 1 Hz to 384000 Hz, the widest the conversion's rates make, is the widest libsoxr is asked
// for, either way; a step past it is refused before libsoxr is.
TEST(ResampleStage, TheWidestRatioResamplesAndOnePastItIsRefused)
{
    const struct {
        double in, out;
        bool taken;
    } cases[] = {
        {1, 384000, true}, {384000, 1, true}, {2, 768000, true},
        {1, 384001, false}, {384001, 1, false}, {1, 1e12, false}, {0, 8000, false},
    };
    const std::vector<float> in = Signal(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in << " to " << c.out);
        CResampleStage resample;
        std::string error;
        ASSERT_EQ(resample.Create(c.in, c.out, error), c.taken) << error;
        if (!c.taken) {
            EXPECT_EQ(error, "libsoxr takes rates at most 384000 times apart");
            continue;
        }
        const std::vector<float> whole = Resampled(c.in, c.out, in, in.size());
        EXPECT_NEAR(static_cast<double>(whole.size()), static_cast<double>(in.size()) * c.out / c.in, 2.0);
        const std::vector<float> split = Resampled(c.in, c.out, in, 1);
        ASSERT_EQ(split.size(), whole.size());
        if (!whole.empty())  // 4 samples at 384000 Hz make none at 1 Hz: nothing to compare
            EXPECT_EQ(std::memcmp(split.data(), whole.data(), whole.size() * sizeof(float)), 0);
    }
}

// Given a long sound at the widest ratio all at once, libsoxr's drain crashed (a copy of a
// negative size) once some two and a half billion samples were owed: 1 Hz to 384000 Hz from
// 6,750 frames. Fed no more than its output room takes, it makes every one of them.
TEST(ResampleStage, BillionsOfSamplesOwedAtTheWidestRatioAreAllMade)
{
    struct CCount final : IBlockSink<float> {
        bool Put(const float*, std::size_t count) override
        {
            n += count;
            return true;
        }
        std::uint64_t n = 0;
    } out;
    const std::vector<float> in = Signal(7000);
    CResampleStage resample;
    std::string error;
    ASSERT_TRUE(resample.Create(1, 384000, error)) << error;
    ASSERT_TRUE(resample.Flow(in.data(), in.size(), out));
    ASSERT_TRUE(resample.Drain(out));
    EXPECT_NEAR(static_cast<double>(out.n), 7000.0 * 384000, 2.0);
}

// The blocks the decoder hands on: a short sound whole in one, however many channels it has;
// from a block's worth of frames on, blocks of about kBlockSamples samples. Told to stop at the
// first block, it hands on no other and says it was stopped.
TEST(DecodeBlocks, AShortSoundInOneBlockALongOneInWholeBlocks)
{
    for (const std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{3}, std::uint16_t{6}}) {
        const std::size_t whole = kBlockSamples / channels;
        for (std::size_t frames : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, whole - 1, whole,
                                   2 * whole + 5}) {
            SCOPED_TRACE(::testing::Message() << channels << " channels, " << frames << " frames");
            const Bytes wav = CWavBuilder().Fmt(channels, 8000, 16).Data(Bytes(frames * channels * 2, 0)).Build();
            CSndfileSource source;
            std::string error;
            ASSERT_TRUE(source.OpenMemory(wav.data(), wav.size(), error)) << error;
            std::vector<std::size_t> expected(frames / whole, whole);
            if (frames % whole != 0)
                expected.push_back(frames % whole);
            for (bool stop : {false, true}) {
                ASSERT_TRUE(source.Reopen(error)) << error;
                CFilteredConversion conversion(source, CFilteredOptions{}, {});
                std::vector<std::size_t> blocks;
                const auto take = [&](const float*, std::size_t count) {
                    blocks.push_back(count);
                    return !stop;
                };
                std::uint64_t decoded = 0;
                const CStep r = conversion.Decode(take, decoded);
                if (stop && frames > 0) {
                    EXPECT_EQ(r.eResult, EExportResult::Cancelled);
                    EXPECT_EQ(blocks, std::vector<std::size_t>{expected[0]});
                } else {
                    EXPECT_TRUE(r.Ok());
                    EXPECT_EQ(decoded, frames);
                    EXPECT_EQ(blocks, expected);
                }
            }
        }
    }
}

}  // namespace
}  // namespace quavel::test
