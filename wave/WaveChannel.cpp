#include "wave/WaveChannel.h"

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
    const std::uint64_t frames = wf.m_dwSize / frameBytes;
    const double scale = std::ldexp(1.0, -(bits - 1));

    constexpr std::size_t kFrames = 16384;
    std::vector<std::uint8_t> raw(kFrames * frameBytes);
    std::vector<float> samples(kFrames);
    for (std::uint64_t done = 0; done < frames;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kFrames, frames - done));
        if (wf.ReadRange(done * frameBytes, raw.data(), n * frameBytes) != n * frameBytes)
            return false;
        for (std::size_t f = 0; f < n; ++f) {
            const std::uint8_t* p = raw.data() + f * frameBytes + static_cast<std::size_t>(channel) * width;
            if (bits == 8) {
                samples[f] = static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
                continue;
            }
            // Little-endian, sign taken from the top byte.
            std::uint32_t u = 0;
            for (std::size_t b = 0; b < width; ++b)
                u |= static_cast<std::uint32_t>(p[b]) << (8 * b);
            std::int64_t v = u;
            if (p[width - 1] & 0x80)
                v -= std::int64_t{1} << (8 * width);
            samples[f] = static_cast<float>(static_cast<double>(v) * scale);
        }
        if (!block(samples.data(), n))
            return false;
        done += n;
    }
    return true;
}

}  // namespace quavel
