#include "convert/Readout.h"

#include <cstdio>
#include <string>

namespace quavel {

CReadout MakeSoundReadout(const CSoundInfo& info, std::uint64_t fileBytes, std::int32_t targetRate)
{
    CReadout r;
    r.strSampleRate = std::to_string(info.nSampleRate);
    r.strChannels = std::to_string(info.nChannels);
    // The bits field holds a number in either mode; the coding's name is the panel's to show.
    r.strBits = info.nBits > 0 ? std::to_string(info.nBits) : std::string();
    // The samples' bytes, as a WAV's data chunk holds them, where the coding has a width.
    const std::uint64_t width = static_cast<std::uint64_t>(info.nBits + 7) / 8;
    r.strDataSize = std::to_string(info.nBits > 0 && info.nChannels > 0
                                       ? info.nFrames * static_cast<std::uint64_t>(info.nChannels) * width
                                       : fileBytes);
    char length[64];
    const double seconds = info.nSampleRate > 0 ? static_cast<double>(info.nFrames) / info.nSampleRate : 0.0;
    std::snprintf(length, sizeof length, "%3.2f", seconds);
    r.strLength = length;
    r.dLength = InHundredths(seconds);
    r.strPeriod = std::to_string(SamplePeriod(targetRate));
    return r;
}

std::string SecondsText(std::uint64_t samples, std::int32_t rate)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", rate > 0 ? static_cast<double>(samples) / rate : 0.0);
    return text;
}

CRateRange FilteredRateRange()
{
    return CRateRange{kFilteredMinRate, kFilteredMaxRate, ERateBasis::Resampled};
}

}  // namespace quavel
