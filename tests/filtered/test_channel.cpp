// The channel stage alone on a few frames whose mono values are worked by hand, through its stage
// shape (Flow, as a chain runs it) and straight into a block (Mix, as the read-ahead thread runs
// it): both must give the same samples and the same peak.
#include "filtered/Decode.h"
#include "support/BlockCollect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quavel::test {
namespace {

TEST(ChannelStage, EachChoiceGivesItsChannelThroughEitherWay)
{
    struct {
        const char* name;
        std::int32_t channels;
        EChannelChoice choice;
        bool sanitize;
        std::vector<float> in;
        std::vector<float> out;
        float peak;
    } cases[] = {
        {"stereo mix", 2, EChannelChoice::Mix, false, {0.5f, -0.25f, 1, 1, -1, 0}, {0.125f, 1, -0.5f}, 1},
        {"stereo left", 2, EChannelChoice::Left, false, {0.5f, -0.25f, 1, 0.75f}, {0.5f, 1}, 1},
        {"stereo right", 2, EChannelChoice::Right, false, {0.5f, -0.25f, 1, 0.75f}, {-0.25f, 0.75f}, 0.75f},
        {"mono right", 1, EChannelChoice::Right, false, {0.5f, -0.75f}, {0.5f, -0.75f}, 0.75f},
        {"three mixed", 3, EChannelChoice::Mix, false, {0.3f, 0.6f, 0.9f, -3, 0, 0}, {0.6f, -1}, 1},
        // A float file's level past 80 dB over full scale is held there.
        {"float file", 2, EChannelChoice::Mix, true, {0, 0.5f, 3e38f, -3e38f, 3e38f, 0}, {0.25f, 0, 5000}, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CChannelStage flowed(c.channels, c.choice, c.sanitize);
        CCollect<float> to;
        ASSERT_TRUE(flowed.Flow(c.in.data(), c.in.size(), to));
        ASSERT_EQ(to.got.size(), c.out.size());
        for (std::size_t i = 0; i < c.out.size(); ++i)
            EXPECT_NEAR(to.got[i], c.out[i], 1e-6f) << i;
        EXPECT_NEAR(flowed.Peak(), c.peak, 1e-6f);
        CChannelStage mixed(c.channels, c.choice, c.sanitize);
        std::vector<float> block(c.out.size());
        ASSERT_TRUE(mixed.Mix(c.in.data(), block.size(), block.data()));
        EXPECT_EQ(block, to.got);
        EXPECT_EQ(mixed.Peak(), flowed.Peak());
    }
}

// A float file's NaN or infinity, in any channel, whichever is chosen, stops the stage, which
// tells the frame counted over every block it has mixed.
TEST(ChannelStage, ANonFiniteSampleStopsTheStageAtItsFrame)
{
    const float inf = INFINITY;
    struct {
        const char* name;
        EChannelChoice choice;
        std::vector<float> second;  // the second block of three stereo frames, after one of three
        std::uint64_t frame;
    } cases[] = {
        {"NaN on the left", EChannelChoice::Mix, {0, 0, NAN, 0, 0, 0}, 4},
        {"infinity on the right, left chosen", EChannelChoice::Left, {0, 0, 0, 0, 0, inf}, 5},
        {"minus infinity first", EChannelChoice::Right, {-inf, 0, NAN, 0, 0, 0}, 3},
    };
    const std::vector<float> first(6, 0.25f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CChannelStage stage(2, c.choice, true);
        std::vector<float> block(3);
        ASSERT_TRUE(stage.Mix(first.data(), 3, block.data()));
        EXPECT_FALSE(stage.Mix(c.second.data(), 3, block.data()));
        EXPECT_EQ(stage.NonFiniteFrame(), c.frame);
        CChannelStage flowed(2, c.choice, true);
        CCollect<float> to;
        EXPECT_FALSE(flowed.Flow(c.second.data(), c.second.size(), to));
        EXPECT_TRUE(to.got.empty());
        EXPECT_EQ(flowed.NonFiniteFrame(), c.frame - 3);
    }
}

}  // namespace
}  // namespace quavel::test
