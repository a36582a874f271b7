#include "convert/Readout.h"

#include <gtest/gtest.h>

namespace quavel::test {
namespace {

TEST(SoundReadout, ShowsWhatTheDecoderReports)
{
    const CSoundInfo info{.strFormat = "FLAC, 24-bit", .nSampleRate = 48000, .nChannels = 2, .nBits = 24, .nFrames = 120000};
    const CReadout r = MakeSoundReadout(info, 123456, 16000);
    EXPECT_EQ(r.strSampleRate, "48000");
    EXPECT_EQ(r.strChannels, "2");
    EXPECT_EQ(r.strBits, "FLAC, 24-bit");
    EXPECT_EQ(r.strDataSize, "123456");
    EXPECT_EQ(r.strLength, "2.50");
    EXPECT_EQ(r.strOutputSize, "");
    EXPECT_EQ(r.strPeriod, "62");
    // Nothing known: no division by zero.
    EXPECT_EQ(MakeSoundReadout(CSoundInfo{}, 0, 8000).strLength, "0.00");
}

TEST(SoundReadout, RatesSpanThePipelinesRange)
{
    const CRateRange range = HqRateRange();
    EXPECT_EQ(range.Step(kHqMinRate, -1), kHqMinRate);
    EXPECT_EQ(range.Step(kHqMaxRate, 1), kHqMaxRate);
    EXPECT_FALSE(range.Allows(kHqMinRate - 1));
    EXPECT_TRUE(range.Allows(96001));
}

}  // namespace
}  // namespace quavel::test
