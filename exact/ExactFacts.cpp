/*
 * Fills the C header's facts for a WAV converted to a target rate: the source's base name, its
 * format and its count of whole frames.
 */
#include "exact/Export.h"
#include "output/BaseName.h"


namespace quavel {

CCArrayFormat CArrayFormatFor(const CWaveFile& wf, std::int32_t targetRate, const std::string& name)
{
    CCArrayFormat f;
    f.strName = name;
    f.strSource = BaseName(wf.Path());
    f.nSourceRate = wf.m_nSamplesPerSec;
    f.nSourceChannels = wf.m_nChannels;
    f.nSourceBits = wf.m_nBitsPerSample;
    // Bits are rounded up to whole bytes: 2 channels of 12 bits make 2 * 2 = 4 bytes per frame. A
    // zero channel or bit count gives 0 frames rather than a division by zero.
    const std::int64_t frameBytes = std::int64_t{wf.m_nChannels} * ((wf.m_nBitsPerSample + 7) / 8);
    f.nSourceSamples = frameBytes > 0 ? wf.m_dwSize / static_cast<std::uint64_t>(frameBytes) : 0;
    f.nTargetRate = targetRate;
    return f;
}

}  // namespace quavel
