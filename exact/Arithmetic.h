// The target format and the numbers derived from it, and the read-out and the rates they fill
// (base/Readout.h). Results are truncated, so the order of evaluation decides the last digit:
// every formula is evaluated strictly left to right.
#pragma once

#include "base/Readout.h"
#include "wave/WaveFile.h"

#include <cstdint>

namespace quavel {

// The output is always one channel of unsigned 8-bit samples; only the rate is chosen.
struct TargetFormat {
    std::int32_t m_nTargetChannels = 1;
    std::int32_t m_nTargetBits = 8;
    std::int32_t m_nTargetRate = 8000;
};

// Seconds of audio: D / C / R / (B * 0.125). 0 when the format has no channel, rate or bits.
double SourceLength(const CWaveFile& wf);

// Output bytes: trunc(D / (C div Tc) / (B / Tb) / (R / Tr)), kept in 64 bits so that no size
// wraps. 0 where the formula has no finite value (a zero channel, bit count or rate).
std::int64_t OutputSize(const CWaveFile& wf, std::int32_t tc, std::int32_t tb, std::int32_t tr);
std::int64_t OutputSize(const CWaveFile& wf, const TargetFormat& target);

// The target rates a loaded file allows, as CRateRange says; none loaded: 1 to 96000.
CRateRange TargetRateRange(const CWaveFile* wf);

// The read-out of a loaded file for the target.
CReadout MakeReadout(const CWaveFile& wf, const TargetFormat& target);

}  // namespace quavel
