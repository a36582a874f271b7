/*
 * Checks that MakeSoundReadout turns decoder facts into readout strings, and that
 * FilteredRateRange stops steps at its ends.
 */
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
    EXPECT_EQ(r.strBits, "24");
    // 120000 frames times 2 channels times 3 bytes gives 720000; the file size passed in, 123456,
    // is not shown here.
    EXPECT_EQ(r.strDataSize, "720000");
    // 120000 frames at 48000 Hz last 2.50 seconds.
    EXPECT_EQ(r.strLength, "2.50");
    EXPECT_EQ(r.strOutputSize, "");
    // 1000000 / 16000 is 62.5, truncated to 62.
    EXPECT_EQ(r.strPeriod, "62");
    // No width: no bits, and the file's size.
    const CSoundInfo vorbis{.strFormat = "OGG, Vorbis", .nSampleRate = 44100, .nChannels = 1, .nBits = 0, .nFrames = 44100};
    EXPECT_EQ(MakeSoundReadout(vorbis, 5000, 8000).strBits, "");
    EXPECT_EQ(MakeSoundReadout(vorbis, 5000, 8000).strDataSize, "5000");
    // Nothing known: no division by zero.
    EXPECT_EQ(MakeSoundReadout(CSoundInfo{}, 0, 8000).strLength, "0.00");
}

TEST(SoundReadout, RatesSpanThePipelinesRange)
{
    const CRateRange range = FilteredRateRange();
    EXPECT_EQ(range.Step(kFilteredMinRate, -1), kFilteredMinRate);
    EXPECT_EQ(range.Step(kFilteredMaxRate, 1), kFilteredMaxRate);
    EXPECT_FALSE(range.Allows(kFilteredMinRate - 1));
    // The filtered range reaches above 96000.
    EXPECT_TRUE(range.Allows(96001));
}

}  // namespace
}  // namespace quavel::test
