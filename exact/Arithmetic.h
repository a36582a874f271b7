// The target format and the numbers derived from it. Results are truncated, so the order of
// evaluation decides the last digit: every formula is evaluated strictly left to right.
#pragma once

#include "wave/WaveFile.h"

#include <cstdint>
#include <string>

namespace quavel {

// The output is always one channel of unsigned 8-bit samples; only the rate is chosen.
struct TargetFormat {
    std::int32_t m_nTargetChannels = 1;
    std::int32_t m_nTargetBits = 8;
    std::int32_t m_nTargetRate = 8000;
};

inline constexpr std::int32_t kDefaultTargetRate = 8000;
inline constexpr std::int32_t kMaxTargetRateBeforeLoad = 96000;

// Seconds of audio: D / C / R / (B * 0.125). 0 when the format has no channel, rate or bits.
double SourceLength(const CWaveFile& wf);

// Output bytes: trunc(D / (C div Tc) / (B / Tb) / (R / Tr)), kept in 64 bits so that no size
// wraps. 0 where the formula has no finite value (a zero channel, bit count or rate).
std::int64_t OutputSize(const CWaveFile& wf, std::int32_t tc, std::int32_t tb, std::int32_t tr);
std::int64_t OutputSize(const CWaveFile& wf, const TargetFormat& target);

// Microseconds per output sample: 1000000 div Tr; 0 for a rate below 1.
std::int32_t SamplePeriod(std::int32_t tr);

// The target rates a loaded file allows: 1 up to its own rate, and always 8000 (the rate every
// load starts at, even above a slower source's rate). A source rate below 1 allows 1 and 8000.
struct CRateRange {
    std::int32_t nMin = 1;
    std::int32_t nMax = kMaxTargetRateBeforeLoad;
    bool Allows(std::int64_t rate) const
    {
        return (rate >= nMin && rate <= nMax) || rate == kDefaultTargetRate;
    }
    // One step of the rate control: moves by delta and stays inside the range, never wraps. A
    // value outside the range (8000 above a slow source) comes back to the nearest end.
    std::int32_t Step(std::int32_t current, std::int64_t delta) const;
};
CRateRange TargetRateRange(const CWaveFile* wf);

// The read-out as the window and the command line show it.
struct CReadout {
    std::string strSampleRate;  // "%d"
    std::string strChannels;
    std::string strBits;
    std::string strDataSize;    // unsigned: a size of 2^31 or more is not shown negative
    std::string strLength;      // "%3.2f"
    std::string strOutputSize;
    std::string strPeriod;
    // The same as numbers, for JSON: the length as its text shows it (in hundredths).
    double dLength = 0;
    std::int64_t nOutputSize = 0;
};

// seconds rounded to hundredths as "%3.2f" rounds them, so that a length given as a number is
// the very length shown as text.
double InHundredths(double seconds);
CReadout MakeReadout(const CWaveFile& wf, const TargetFormat& target);

}  // namespace quavel
