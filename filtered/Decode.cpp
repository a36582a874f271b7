#include "filtered/Decode.h"

#include "base/BlockRing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace quavel {
namespace {

// A sample further than this past full scale (80 dB) is no sound a file means: bounded here, a
// hostile float file's 1e38 can overflow neither the mix nor the filter.
constexpr float kMaxLevel = 1e4f;

}  // namespace

bool CChannelStage::Flow(const float* in, std::size_t count, IBlockSink<float>& next)
{
    const std::size_t frames = count / static_cast<std::size_t>(m_nChannels);
    m_out.resize(std::max(m_out.size(), frames));
    return Mix(in, frames, m_out.data()) && next.Put(m_out.data(), frames);
}

bool CChannelStage::Mix(const float* in, std::size_t frames, float* out)
{
    const auto channels = static_cast<std::size_t>(m_nChannels);
    if (m_bSanitize) {
        // Only a float file's samples come here: checked, and bounded in a copy of their own.
        m_clean.assign(in, in + frames * channels);
        for (std::size_t i = 0; i < m_clean.size(); ++i) {
            if (!std::isfinite(m_clean[i])) {
                m_nNonFiniteFrame = m_nFramesMixed + i / channels;
                return false;
            }
            m_clean[i] = std::clamp(m_clean[i], -kMaxLevel, kMaxLevel);
        }
        in = m_clean.data();
    }
    m_nFramesMixed += frames;
    if (m_eChoice == EChannelChoice::Mix && channels == 2) {
        for (std::size_t f = 0; f < frames; ++f)
            out[f] = (in[2 * f] + in[2 * f + 1]) * 0.5f;
    } else if (m_eChoice == EChannelChoice::Mix && channels > 2) {
        const float scale = 1.0f / static_cast<float>(channels);
        for (std::size_t f = 0; f < frames; ++f) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c)
                sum += in[f * channels + c];
            out[f] = sum * scale;
        }
    } else {
        const std::size_t pick = m_eChoice == EChannelChoice::Right && channels > 1 ? 1 : 0;
        for (std::size_t f = 0; f < frames; ++f)
            out[f] = in[f * channels + pick];
    }
    float peak = m_fPeak;
    for (std::size_t f = 0; f < frames; ++f)
        peak = std::max(peak, std::fabs(out[f]));
    m_fPeak = peak;
    return true;
}

CDecodeAhead::EEnd CDecodeAhead::Run(const std::function<bool(const float* samples, std::size_t count)>& take)
{
    constexpr std::size_t kSlots = 4;
    // A sound that fits in one block gains nothing from being decoded ahead: it is decoded here,
    // in the same reads, into one block. Starting and ending a thread cost more than decoding
    // such a sound under AddressSanitizer, and a coded file's whole block is allocated once, not
    // four times.
    const std::int64_t declared = m_source.DeclaredFrames();
    const bool oneBlock = m_source.FramesExact() && declared >= 0 &&
                          static_cast<std::uint64_t>(declared) <= m_nBlockFrames;
    const std::size_t slotCount = oneBlock ? 1 : kSlots;
    // Left uninitialised: every sample is written before it is read, and a block larger than
    // the sound (a coded file's, whose blocks stay whole) then touches only the pages it uses.
    const std::unique_ptr<float[]> interleaved(
        new (std::nothrow) float[m_nBlockFrames * static_cast<std::size_t>(m_source.Channels())]);
    const std::unique_ptr<float[]> slots(new (std::nothrow) float[slotCount * m_nBlockFrames]);
    if (!interleaved || !slots)
        return EEnd::NoMemory;
    const auto fill = [&](std::size_t block) -> std::size_t {
        const std::int64_t n = m_source.Read(interleaved.get(), static_cast<std::int64_t>(m_nBlockFrames), m_strError);
        if (n <= 0) {
            m_bFailed = n < 0;
            return 0;
        }
        // Mixed straight into the ring's block: this is the busier of the two threads, and a copy
        // more here slowed the whole conversion.
        if (!m_channel.Mix(interleaved.get(), static_cast<std::size_t>(n), slots.get() + block * m_nBlockFrames)) {
            m_bNotFinite = true;
            return 0;
        }
        m_nFrames += static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
    };
    bool bStopped = false;
    CReadAhead ahead(kSlots);
    // Where no thread can be had (the WebAssembly module has none), the sound is decoded here,
    // block by block, into the first slot.
    if (oneBlock || !ahead.Start(fill)) {
        for (std::size_t count = 0; !bStopped && (count = fill(0)) > 0;)
            bStopped = !take(slots.get(), count);
    } else {
        for (std::size_t block = 0, count = 0; !bStopped && ahead.Next(block, count);)
            bStopped = !take(slots.get() + block * m_nBlockFrames, count);
        ahead.Stop();
    }
    if (bStopped)
        return EEnd::Stopped;
    if (m_bNotFinite)
        return EEnd::NotFinite;
    return m_bFailed ? EEnd::ReadFailed : EEnd::Done;
}

}  // namespace quavel
