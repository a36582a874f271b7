// The chain runner alone, over small stages whose output is plain to see: a delay holds samples
// back until its drain (as the resampler and the ima4 encoder do), a stage changes the sample
// type (as the quantiser does), a sink refuses (as a full disk does).
#include "filtered/Stage.h"
#include "support/BlockCollect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace quavel::test {
namespace {

// Hands on each sample once nDelay later ones have come; the drain gives the rest.
class CDelay final : public IStage<float> {
public:
    explicit CDelay(std::size_t delay) : m_nDelay(delay) {}
    bool Flow(const float* in, std::size_t count, IBlockSink<float>& next) override
    {
        m_held.insert(m_held.end(), in, in + count);
        std::vector<float> out;
        while (m_held.size() > m_nDelay) {
            out.push_back(m_held.front());
            m_held.pop_front();
        }
        return out.empty() || next.Put(out.data(), out.size());
    }
    bool Drain(IBlockSink<float>& next) override
    {
        const std::vector<float> out(m_held.begin(), m_held.end());
        m_held.clear();
        return out.empty() || next.Put(out.data(), out.size());
    }

private:
    std::size_t m_nDelay;
    std::deque<float> m_held;
};

// Ten times each sample, as an integer.
class CTenfold final : public IStage<float, std::int32_t> {
public:
    bool Flow(const float* in, std::size_t count, IBlockSink<std::int32_t>& next) override
    {
        std::vector<std::int32_t> out;
        for (std::size_t i = 0; i < count; ++i)
            out.push_back(static_cast<std::int32_t>(in[i] * 10));
        return next.Put(out.data(), out.size());
    }
};

// Blocks of 1..n, the last one short.
bool Feed(CStageChain& chain, int n, std::size_t block)
{
    std::vector<float> all;
    for (int i = 1; i <= n; ++i)
        all.push_back(static_cast<float>(i));
    for (std::size_t at = 0; at < all.size(); at += block)
        if (!chain.Put(all.data() + at, std::min(block, all.size() - at)))
            return false;
    return true;
}

// Draining in order, each drain through the stages after it, gives every sample once, in order;
// drained last to first, or each straight to the end, the first stage's samples would be lost or
// come after the second's.
TEST(StageChain, DrainsInOrderThroughTheStagesAfter)
{
    for (std::size_t block : {std::size_t{1}, std::size_t{4}, std::size_t{64}}) {
        SCOPED_TRACE(block);
        CDelay first(3), second(5);
        CTenfold tenfold;
        CCollect<std::int32_t> end;
        CStageChain chain;
        chain.Start().Then(first).Then(second).Then(tenfold).End(end);
        ASSERT_TRUE(Feed(chain, 20, block));
        EXPECT_EQ(end.got.size(), 12u);  // 8 samples still held
        ASSERT_TRUE(chain.Drain());
        std::vector<std::int32_t> expected;
        for (int i = 1; i <= 20; ++i)
            expected.push_back(10 * i);
        EXPECT_EQ(end.got, expected);
    }
}

// A refusal at the end stops the chain where it happens: in a block, or in the drain.
TEST(StageChain, ARefusalStopsTheChain)
{
    struct {
        std::size_t delay, room;
        bool flowed, drained;
        std::vector<float> got;
    } cases[] = {
        {2, 5, false, false, {1, 2, 3, 4}},  // the third block of three would take the end to 7
        {10, 5, true, false, {}},            // all ten held, refused when drained
        {0, 10, true, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        CDelay delay(c.delay);
        CCollect<float> end(c.room);
        CStageChain chain;
        chain.Start().Then(delay).End(end);
        const bool flowed = Feed(chain, 10, 3);
        EXPECT_EQ(flowed, c.flowed);
        if (flowed) {
            EXPECT_EQ(chain.Drain(), c.drained);
        }
        EXPECT_EQ(end.got, c.got);
    }
}

}  // namespace
}  // namespace quavel::test
