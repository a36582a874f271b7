// The shortcut through the conversion's positions must land on the very doubles that one
// addition after another reaches, or records would move or appear and vanish.
#include "exact/Export.h"
#include "exact/PositionWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace quavel::test {
namespace {

struct WalkCase {
    double step;
    std::uint64_t frames;
};

// Walks the same positions one addition at a time and by SkipTo and Visit (in turn), to a row of
// offsets that grow by uneven amounts, and compares the offsets visited, position, end and count
// at every stop.
void ExpectSameWalk(const WalkCase& c, std::uint64_t seed)
{
    SCOPED_TRACE(::testing::Message() << "step " << c.step << " (" << std::hexfloat << c.step << std::defaultfloat
                                      << "), frames " << c.frames);
    CPositionWalk slow(c.step, c.frames), fast(c.step, c.frames);
    std::mt19937_64 random(seed);
    const std::uint64_t end = 4 * c.frames + 8;
    std::uint64_t target = 0, slowCount = 0, fastCount = 0;
    std::vector<std::uint64_t> slowOffsets, fastOffsets;
    for (bool visiting = false; !slow.Ended(); visiting = !visiting) {
        target += std::uniform_int_distribution<std::uint64_t>(0, end / 16 + 16)(random);
        const std::uint64_t most =
            visiting ? std::uniform_int_distribution<std::uint64_t>(0, 300'000)(random) : UINT64_MAX;
        slowOffsets.clear();
        fastOffsets.clear();
        for (; !slow.Ended() && slow.Offset() < target && slowOffsets.size() < most; slow.Advance())
            slowOffsets.push_back(slow.Offset());
        slowCount += slowOffsets.size();
        if (visiting) {
            fastCount += fast.Visit(target, most, [&](std::uint64_t offset) { fastOffsets.push_back(offset); });
            ASSERT_EQ(fastOffsets, slowOffsets) << "to offset " << target;
        } else {
            fastCount += fast.SkipTo(target);
        }
        ASSERT_EQ(fast.Ended(), slow.Ended()) << "at offset " << target;
        ASSERT_EQ(fast.Position(), slow.Position()) << "at offset " << target;
        ASSERT_EQ(fastCount, slowCount) << "at offset " << target;
    }
    CPositionWalk whole(c.step, c.frames);
    EXPECT_EQ(whole.SkipTo(std::numeric_limits<std::uint64_t>::max()), slowCount);
    EXPECT_TRUE(whole.Ended());
}

TEST(PositionWalk, SkipLandsWhereTheAdditionsLand)
{
    // Steps with their lowest bit high up: between 2^13 and 2^14 (and 2^24 and 2^25), every sum
    // is a tie, rounded to even.
    const double tie13 = 1.0 + std::ldexp(1.0, -40);
    const double tie24 = 5.5 + std::ldexp(1.0, -27);
    const WalkCase cases[] = {
        {44100.0 / 8000.0, 600 * 44100},  // the ten-minute file at the default rate
        {44100.0 / 16000.0, 441000},
        {48000.0 / 44100.0, 1'000'003},
        {96000.0 / 7.0, 5'000'000},
        {22050.0 / 11025.0, 100'001},     // exactly 2
        {4000.0 / 8000.0, 77'777},        // below one frame a step
        {1.0 / 8000.0, 3'000},            // the slowest source at 8000 Hz
        {44100.0 / 1.0, 40'000'000},
        {2147483647.0 / 3.0, 4'294'967'295},  // a few huge steps
        {tie13, 3'000'000},
        {tie24, 60'000'000},
        {0.75, 1},
        {5.5125, 0},
    };
    std::uint64_t seed = 1;
    for (const WalkCase& c : cases)
        ExpectSameWalk(c, seed++);

    // Steps of every kind of bit pattern, rates or not.
    std::mt19937_64 random(20261215);
    for (int i = 0; i < 40; ++i) {
        // A random significand with some of its low bits cleared, so that ties fall in reach.
        const int cleared = std::uniform_int_distribution<int>(0, 40)(random);
        const std::uint64_t bits =
            std::uniform_int_distribution<std::uint64_t>(0, (std::uint64_t{1} << 52) - 1)(random) >> cleared << cleared;
        const double step = std::ldexp(1.0 + std::ldexp(static_cast<double>(bits), -52),
                                       std::uniform_int_distribution<int>(-6, 5)(random));
        // Up to some 300,000 positions each.
        const auto frames = std::uniform_int_distribution<std::uint64_t>(
            1, static_cast<std::uint64_t>(300'000 * step) + 1)(random);
        ExpectSameWalk({step, frames}, seed++);
    }
}

TEST(PositionWalk, RecordCountMatchesTheLoopAtEveryRate)
{
    for (std::int32_t target : {1, 7, 8000, 11025, 22050, 31337, 44100}) {
        std::uint64_t records = 0;
        for (CPositionWalk w(44100.0 / target, 4'410'017); !w.Ended(); w.Advance())
            ++records;
        EXPECT_EQ(ConvertedRecordCount(44100, target, 4'410'017), records) << target;
    }
}

}  // namespace
}  // namespace quavel::test
