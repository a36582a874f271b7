/*
 * Reads one channel in blocks of up to 16384 frames: each block's bytes come through ReadRange,
 * each sample is decoded by DecodePcm and scaled, and the block goes to the callback.
 */
#include "wave/WaveChannel.h"

#include "wave/PcmSample.h"
#include "wave/WaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quavel {

bool ReadWaveChannel(CWaveFile& wf, int channel,
                     const std::function<bool(const float* samples, std::size_t count)>& block)
{
    const int bits = wf.m_nBitsPerSample;
    if (wf.m_nChannels < 1 || channel < 0 || channel >= wf.m_nChannels ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    const std::size_t width = static_cast<std::size_t>(bits / 8);
    const std::size_t frameBytes = width * static_cast<std::size_t>(wf.m_nChannels);
    // A trailing partial frame is dropped: 16-bit stereo has 4-byte frames, so a 10-byte payload
    // gives 2 frames.
    const std::uint64_t frames = wf.m_dwSize / frameBytes;
    // For 16 bits the scale is 2^-15, so -32768 becomes -1.0 and 32767 just under 1.
    const double scale = std::ldexp(1.0, -(bits - 1));

    constexpr std::size_t kFrames = 16384;
    std::vector<std::uint8_t> raw(kFrames * frameBytes);
    std::vector<float> samples(kFrames);
    for (std::uint64_t done = 0; done < frames;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kFrames, frames - done));
        // A short read ends with false, after earlier blocks were already handed on.
        if (wf.ReadRange(done * frameBytes, raw.data(), n * frameBytes) != n * frameBytes)
            return false;
        // The sample times 2^-(bits-1): exact in the double, and in the float up to 24 bits.
        for (std::size_t f = 0; f < n; ++f) {
            const std::uint8_t* p = raw.data() + f * frameBytes + static_cast<std::size_t>(channel) * width;
            samples[f] = static_cast<float>(static_cast<double>(DecodePcm(p, bits)) * scale);
        }
        if (!block(samples.data(), n))
            return false;
        done += n;
    }
    return true;
}

}  // namespace quavel
