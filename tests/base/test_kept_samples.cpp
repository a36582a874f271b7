// The store of kept samples across its chunk boundaries: appended in odd blocks, a short store's
// first chunk grown, written by index after a reservation, and dropped whole once the limit is
// passed.
#include "base/KeptSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace quavel::test {
namespace {

constexpr std::size_t kChunk16 = kKeptChunkBytes / 2;  // 16-bit samples a chunk

std::vector<std::int16_t> Ramp(std::size_t count)
{
    std::vector<std::int16_t> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = static_cast<std::int16_t>(i * 7919);
    return v;
}

std::vector<std::int16_t> Replayed(const CKeptSamples<std::int16_t>& kept, std::vector<std::size_t>* sizes = nullptr)
{
    std::vector<std::int16_t> out;
    kept.Replay([&](const std::int16_t* s, std::size_t n) {
        out.insert(out.end(), s, s + n);
        if (sizes)
            sizes->push_back(n);
        return true;
    });
    return out;
}

TEST(KeptSamples, AppendedAcrossChunksComeBackInOrder)
{
    // Blocks that end one short of a chunk, on it, and one past it.
    const std::vector<std::int16_t> all = Ramp(2 * kChunk16 + 5);
    for (std::size_t block : {kChunk16 - 1, kChunk16, kChunk16 + 1, std::size_t{1000}}) {
        SCOPED_TRACE(block);
        CKeptSamples<std::int16_t> kept(all.size(), EKeptPages::Huge);
        for (std::size_t at = 0; at < all.size(); at += block)
            ASSERT_TRUE(kept.Add(all.data() + at, std::min(block, all.size() - at)));
        EXPECT_TRUE(kept.Kept());
        EXPECT_EQ(kept.Count(), all.size());
        std::vector<std::size_t> sizes;
        EXPECT_EQ(Replayed(kept, &sizes), all);
        EXPECT_EQ(sizes, (std::vector<std::size_t>{kChunk16, kChunk16, 5}));
        std::size_t run = 10;
        EXPECT_EQ(*kept.At(kChunk16, run), all[kChunk16]);
        EXPECT_EQ(run, 10u);
    }
}

// A short sound's first chunk is as large as the count expected, or starts small, and doubles, its
// samples copied, until it is whole: stores that end inside it, on a doubling and one past, with
// no count expected, the right one and too few, come back whole in one piece.
TEST(KeptSamples, AShortStoreGrowsWithoutLosingASample)
{
    constexpr std::size_t kFirst16 = kKeptFirstBytes / 2;
    for (std::size_t total : {std::size_t{1}, kFirst16, kFirst16 + 1, 4 * kFirst16 + 3, kChunk16}) {
        const std::vector<std::int16_t> all = Ramp(total);
        for (std::size_t expected : {std::size_t{0}, total, total / 3})
            for (std::size_t block : {std::size_t{7}, kFirst16 - 1, total}) {
                SCOPED_TRACE(::testing::Message() << total << " samples (" << expected << " expected) in blocks of "
                                                  << block);
                CKeptSamples<std::int16_t> kept(total, EKeptPages::Huge);
                kept.Expect(expected);
                for (std::size_t at = 0; at < all.size(); at += block)
                    ASSERT_TRUE(kept.Add(all.data() + at, std::min(block, all.size() - at)));
                std::vector<std::size_t> sizes;
                EXPECT_EQ(Replayed(kept, &sizes), all);
                EXPECT_EQ(sizes, std::vector<std::size_t>{total});
            }
    }
}

TEST(KeptSamples, PastTheLimitNothingIsKept)
{
    const std::vector<std::int16_t> all = Ramp(100);
    CKeptSamples<std::int16_t> kept(99, EKeptPages::Small);
    ASSERT_TRUE(kept.Add(all.data(), 60));
    EXPECT_FALSE(kept.Add(all.data() + 60, 40));
    EXPECT_FALSE(kept.Kept());
    EXPECT_FALSE(kept.Add(all.data(), 1));  // and nothing later either
    EXPECT_TRUE(Replayed(kept).empty());
}

// The exact conversion reserves its room first and fills it from two threads, each from its own
// start, a run at a time: a run ends at its chunk's end, and a start inside a chunk and a run up
// to a chunk's end land where they are read back.
TEST(KeptSamples, ReservedRoomIsFilledAndReadInRuns)
{
    const std::size_t limit = 2 * kChunk16 + 3;
    CKeptSamples<std::int16_t> kept(limit, EKeptPages::Small);
    ASSERT_TRUE(kept.Reserve(limit));
    const std::vector<std::int16_t> all = Ramp(limit);
    std::vector<std::size_t> runs;
    for (const auto& [from, to] : {std::pair{kChunk16 + 2, limit}, std::pair{std::size_t{0}, kChunk16 + 2}})
        for (std::size_t i = from; i < to;) {
            std::size_t run = to - i;
            std::copy(all.begin() + static_cast<std::ptrdiff_t>(i), all.begin() + static_cast<std::ptrdiff_t>(i + run),
                      kept.At(i, run));
            runs.push_back(run);
            i += run;
        }
    EXPECT_EQ(runs, (std::vector<std::size_t>{kChunk16 - 2, 3, kChunk16, 2}));
    for (std::size_t i = 0; i < limit;) {
        std::size_t run = limit - i;
        const std::int16_t* s = static_cast<const CKeptSamples<std::int16_t>&>(kept).At(i, run);
        ASSERT_TRUE(std::equal(s, s + run, all.begin() + static_cast<std::ptrdiff_t>(i))) << i;
        i += run;
    }
}

}  // namespace
}  // namespace quavel::test
