/*
 * Derives the read-out figures of a loaded WAV for a target format: its length in seconds, the
 * predicted output size, and the highest target rate it allows. MakeReadout turns the header
 * fields and these derived numbers into the strings and values of one read-out.
 */
#include "exact/Arithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quavel {
namespace {

// trunc toward zero of a double into 64 bits; 0 where that has no defined value.
std::int64_t TruncOrZero(double v)
{
    // 9223372036854775808.0 is 2^63, the first double past the int64 range, so NaN, infinities and
    // out-of-range values, whose cast would be undefined, become 0.
    if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
        return 0;
    return static_cast<std::int64_t>(v);
}

}  // namespace

double SourceLength(const CWaveFile& wf)
{
    if (wf.m_nChannels == 0 || wf.m_nSamplesPerSec == 0 || wf.m_nBitsPerSample == 0)
        return 0.0;
    // For example, 1764000 data bytes of stereo 16-bit audio at 44100 Hz give 1764000 / 2 / 44100
    // / 2 = 10 seconds.
    double d = static_cast<double>(wf.m_dwSize);
    // The header's rate is 32 bits unsigned, whatever the member's type makes of it.
    return d / static_cast<double>(wf.m_nChannels) / static_cast<double>(static_cast<std::uint32_t>(wf.m_nSamplesPerSec)) /
           (wf.m_nBitsPerSample * 0.125);
}

std::int64_t OutputSize(const CWaveFile& wf, std::int32_t tc, std::int32_t tb, std::int32_t tr)
{
    if (tc == 0 || tb == 0 || tr == 0)
        return 0;
    // Integer division: a mono source with tc = 2 gives 0, the quotient below becomes infinite,
    // and TruncOrZero turns it into 0.
    std::int64_t channelFactor = std::int64_t{wf.m_nChannels} / tc;
    // For example, D = 1764000 of stereo 16-bit 44100 Hz to 1/8/8000: 1764000 / 2 / 2 / 5.5125 =
    // 80000 bytes.
    double n = static_cast<double>(wf.m_dwSize) / static_cast<double>(channelFactor) /
               (static_cast<double>(wf.m_nBitsPerSample) / static_cast<double>(tb)) /
               (static_cast<double>(wf.m_nSamplesPerSec) / static_cast<double>(tr));
    return TruncOrZero(n);
}

std::int64_t OutputSize(const CWaveFile& wf, const TargetFormat& target)
{
    return OutputSize(wf, target.m_nTargetChannels, target.m_nTargetBits, target.m_nTargetRate);
}

CRateRange TargetRateRange(const CWaveFile* wf)
{
    CRateRange range;
    // At least 1, so a zero rate, or one read as negative, still leaves a usable maximum.
    if (wf)
        range.nMax = std::max<std::int32_t>(1, wf->m_nSamplesPerSec);
    return range;
}

CReadout MakeReadout(const CWaveFile& wf, const TargetFormat& target)
{
    char buf[64];
    CReadout r;
    // Shown as unsigned, so a rate past the int32 range is not shown as negative.
    r.strSampleRate = std::to_string(static_cast<std::uint32_t>(wf.m_nSamplesPerSec));
    r.strChannels = std::to_string(wf.m_nChannels);
    r.strBits = std::to_string(wf.m_nBitsPerSample);
    r.strDataSize = std::to_string(wf.m_dwSize);
    std::snprintf(buf, sizeof buf, "%3.2f", SourceLength(wf));
    r.strLength = buf;
    r.dLength = InHundredths(SourceLength(wf));
    r.nOutputSize = OutputSize(wf, target);
    r.strOutputSize = std::to_string(r.nOutputSize);
    r.strPeriod = std::to_string(SamplePeriod(target.m_nTargetRate));
    return r;
}

}  // namespace quavel
