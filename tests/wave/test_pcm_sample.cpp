#include "support/WavBuilder.h"

#include "wave/PcmSample.h"
#include "wave/WaveChannel.h"
#include "wave/WaveFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace quavel::test {
namespace {

struct CPcmCase {
    int bits;
    Bytes bytes;  // low byte first
    std::int32_t value;
};

// The ends of every width, and a sign that only the top byte carries.
TEST(PcmSample, DecodesEachWidthLowByteFirstWithItsSign)
{
    const CPcmCase cases[] = {
        {8, {0x00}, -128},
        {8, {0x80}, 0},
        {8, {0xff}, 127},
        {16, {0x00, 0x80}, -32768},
        {16, {0xff, 0x7f}, 32767},
        {16, {0xff, 0xff}, -1},
        {16, {0x34, 0x12}, 0x1234},
        {24, {0x00, 0x00, 0x80}, -8388608},
        {24, {0xff, 0xff, 0x7f}, 8388607},
        {24, {0xfe, 0xff, 0xff}, -2},
        {24, {0x56, 0x34, 0x12}, 0x123456},
        {32, {0x00, 0x00, 0x00, 0x80}, std::numeric_limits<std::int32_t>::min()},
        {32, {0xff, 0xff, 0xff, 0x7f}, std::numeric_limits<std::int32_t>::max()},
        {32, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {32, {0xff, 0xff, 0xff, 0xff}, -1},
    };
    for (const CPcmCase& c : cases)
        EXPECT_EQ(DecodePcm(c.bytes.data(), c.bits), c.value) << c.bits << "-bit, first byte " << int{c.bytes[0]};
}

// The conversion reads 16-bit samples straight into place: whatever the machine's byte order,
// they end as the values the file's bytes say.
TEST(PcmSample, SixteenBitSamplesReadIntoPlaceAreTheFilesValues)
{
    const Bytes raw{0x34, 0x12, 0xcd, 0xab, 0x00, 0x80};
    std::int16_t samples[3];
    std::memcpy(samples, raw.data(), raw.size());
    Pcm16FromLittleEndian(samples, 3);
    EXPECT_EQ(samples[0], 0x1234);
    EXPECT_EQ(samples[1], static_cast<std::int16_t>(0xabcd));
    EXPECT_EQ(samples[2], -32768);
}

// The 32-bit samples are the only ones a float cannot hold exactly: rounded, never wrapped.
TEST(PcmSample, ThirtyTwoBitChannelRoundsToFloat)
{
    CWaveFile wf;
    ASSERT_EQ(OpenMemory(wf, CWavBuilder()
                                 .Fmt(1, 8000, 32)
                                 .Data({0x00, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0x7f, 0x00, 0x01, 0x00, 0x00})
                                 .Build()),
              0);
    std::vector<float> out;
    ASSERT_TRUE(ReadWaveChannel(wf, 0, [&out](const float* s, std::size_t n) {
        out.insert(out.end(), s, s + n);
        return true;
    }));
    EXPECT_EQ(out, (std::vector<float>{-1.0f, 1.0f, 0x1p-23f}));
}

}  // namespace
}  // namespace quavel::test
