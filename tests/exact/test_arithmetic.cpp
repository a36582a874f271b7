#include "support/WavBuilder.h"

#include "exact/Arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quavel::test {
namespace {

CWaveFile& Format(CWaveFile& wf, std::uint32_t size, int channels, int rate, int bits)
{
    wf.m_dwSize = size;
    wf.m_nChannels = channels;
    wf.m_nSamplesPerSec = rate;
    wf.m_nBitsPerSample = bits;
    return wf;
}

struct CWorked {
    int tr;
    const char* length;
    const char* outputSize;
    const char* period;
};

// The worked values for a 10-second stereo 16-bit file at 44100 Hz (D = 1764000).
TEST(Arithmetic, WorkedTableDigitForDigit)
{
    const CWorked table[] = {
        {8000, "10.00", "80000", "125"},   {11025, "10.00", "110250", "90"}, {16000, "10.00", "160000", "62"},
        {44100, "10.00", "441000", "22"}, {1, "10.00", "10", "1000000"},
    };
    CWaveFile wf;
    Format(wf, 1764000, 2, 44100, 16);
    for (const auto& row : table) {
        SCOPED_TRACE(row.tr);
        TargetFormat t;
        t.m_nTargetRate = row.tr;
        CReadout r = MakeReadout(wf, t);
        EXPECT_EQ(r.strLength, row.length);
        EXPECT_EQ(r.strOutputSize, row.outputSize);
        EXPECT_EQ(r.strPeriod, row.period);
        EXPECT_EQ(r.strSampleRate, "44100");
        EXPECT_EQ(r.strChannels, "2");
        EXPECT_EQ(r.strBits, "16");
        EXPECT_EQ(r.strDataSize, "1764000");
    }
}

TEST(Arithmetic, EvaluationOrderAndTruncation)
{
    CWaveFile wf;
    // Mono 8-bit at the target rate: N = D.
    EXPECT_EQ(OutputSize(Format(wf, 12345, 1, 8000, 8), 1, 8, 8000), 12345);
    // Stereo with Tc = 1: the channel factor is exactly 2.
    EXPECT_EQ(OutputSize(Format(wf, 1000, 2, 8000, 8), 1, 8, 8000), 500);
    // C div Tc is an integer division done first: 3 channels to 2 gives a factor of 1.
    EXPECT_EQ(OutputSize(Format(wf, 1000, 3, 8000, 8), 2, 8, 8000), 1000);
    // A source below the target rate: N exceeds the source's frame count.
    EXPECT_EQ(OutputSize(Format(wf, 4000, 2, 4000, 16), 1, 8, 8000), 2000);
    // One frame at 44100 to 8000 truncates to 0.
    EXPECT_EQ(OutputSize(Format(wf, 4, 2, 44100, 16), 1, 8, 8000), 0);
    EXPECT_EQ(SamplePeriod(16000), 62);
    EXPECT_EQ(SamplePeriod(3), 333333);
    EXPECT_EQ(SamplePeriod(96000), 10);
}

TEST(Arithmetic, SizesAboveTwoToThe31AreShownWithoutWrapping)
{
    CWaveFile wf;
    Format(wf, 3000000000u, 1, 8000, 8);
    TargetFormat t;
    CReadout r = MakeReadout(wf, t);
    EXPECT_EQ(r.strDataSize, "3000000000");
    EXPECT_EQ(r.strOutputSize, "3000000000");
    // 4 GiB of mono 8-bit at 1 Hz stepped to 8000: far beyond 32 bits, still its true value.
    Format(wf, 0xFFFFFFFFu, 1, 1, 8);
    EXPECT_EQ(OutputSize(wf, t), 0xFFFFFFFFLL * 8000);
    // A rate past the largest int32 is the header's number, not a negative one.
    Format(wf, 4000000000u, 1, 0, 8);
    wf.m_nSamplesPerSec = static_cast<std::int32_t>(4000000000u);
    r = MakeReadout(wf, t);
    EXPECT_EQ(r.strSampleRate, "4000000000");
    EXPECT_EQ(r.strLength, "1.00");
}

TEST(Arithmetic, ZeroFormatNeverStopsTheProgram)
{
    // A failed open leaves every value 0; odd files carry a zero channel, rate or bit count.
    const int formats[][3] = {{0, 0, 0}, {0, 44100, 16}, {2, 0, 16}, {2, 44100, 0}};
    for (const auto& f : formats) {
        CWaveFile wf;
        Format(wf, 1000, f[0], f[1], f[2]);
        TargetFormat t;
        CReadout r = MakeReadout(wf, t);
        EXPECT_EQ(r.strLength, "0.00");
        EXPECT_EQ(r.strOutputSize, "0");
        EXPECT_TRUE(std::isfinite(SourceLength(wf)));
    }
    CWaveFile empty;
    EXPECT_EQ(OutputSize(empty, 1, 8, 8000), 0);  // 0 / 0
    EXPECT_EQ(SamplePeriod(0), 0);
    EXPECT_EQ(SamplePeriod(-5), 0);
}

TEST(RateRange, FollowsTheLoadedFileAndNeverWraps)
{
    CWaveFile wf;
    EXPECT_EQ(TargetRateRange(nullptr).nMax, 96000);
    CRateRange r = TargetRateRange(&Format(wf, 0, 2, 44100, 16));
    EXPECT_EQ(r.nMax, 44100);
    EXPECT_EQ(r.Step(8000, 1), 8001);
    EXPECT_EQ(r.Step(1, -1), 1);
    EXPECT_EQ(r.Step(44100, 1), 44100);
    EXPECT_TRUE(r.Allows(1) && r.Allows(44100) && r.Allows(8000));
    EXPECT_FALSE(r.Allows(0) || r.Allows(44101));

    CRateRange slow = TargetRateRange(&Format(wf, 0, 1, 4000, 8));
    EXPECT_TRUE(slow.Allows(8000));   // the rate every load starts at
    EXPECT_FALSE(slow.Allows(4001));
    EXPECT_EQ(slow.Step(8000, -1), 4000);
    CRateRange at8000 = TargetRateRange(&Format(wf, 0, 1, 8000, 8));
    EXPECT_EQ(at8000.Step(8000, 1), 8000);

    CRateRange broken = TargetRateRange(&Format(wf, 0, 2, -1, 16));
    EXPECT_EQ(broken.nMax, 1);
    EXPECT_EQ(broken.Step(8000, -1), 1);
}

}  // namespace
}  // namespace quavel::test
