/*
 * Converts a mono float stream from one sample rate to another through libsoxr, and cuts or pads a
 * stream to an exact sample count. Each stage's Flow hands its output to a downstream IBlockSink,
 * and Drain pushes out what remains once input has ended, so every block goes through Flow before
 * a single Drain. With equal rates the resampler handle stays null and blocks pass through
 * unchanged. ResampledCount predicts the length a rate change yields.
 */
#include "pipeline/Resample.h"

#include "pipeline/SoundLibs.h"

#include <soxr.h>

#include <algorithm>
#include <iterator>
#include <limits>

namespace quavel {

CResampleStage::~CResampleStage()
{
    if (m_pSoxr)
        SoundLibs().soxr_delete(m_pSoxr);
}

bool CResampleStage::Create(double inRate, double outRate, std::string& strError)
{
    // Equal rates leave m_pSoxr null, which makes Flow a pass-through and Drain a no-op.
    if (inRate == outRate)
        return true;
    if (!LoadSoundLibs(strError))
        return false;
    const soxr_io_spec_t io = SoundLibs().soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = SoundLibs().soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = SoundLibs().soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    m_pSoxr = SoundLibs().soxr_create(inRate, outRate, 1, &error, &io, &quality, &runtime);
    if (!m_pSoxr || error) {
        strError = error ? error : "libsoxr could not be set up";
        return false;
    }
    m_out.resize(kBlockSamples);
    return true;
}

bool CResampleStage::Flow(const float* in, std::size_t count, IBlockSink<float>& next)
{
    if (!m_pSoxr)
        return count == 0 || next.Put(in, count);
    // libsoxr takes what its output room allows; the rest is offered again.
    while (count > 0) {
        std::size_t used = 0, made = 0;
        if (SoundLibs().soxr_process(m_pSoxr, in, count, &used, m_out.data(), m_out.size(), &made) != nullptr) {
            // m_bFailed is set only when libsoxr itself fails, not when the sink refuses a block.
            m_bFailed = true;
            return false;
        }
        if (made > 0 && !next.Put(m_out.data(), made))
            return false;
        in += used;
        count -= used;
    }
    return true;
}

bool CResampleStage::Drain(IBlockSink<float>& next)
{
    if (!m_pSoxr)
        return true;
    for (;;) {
        std::size_t made = 0;
        // Null input of length zero asks libsoxr to flush its buffered tail; the loop repeats
        // until a call yields nothing.
        if (SoundLibs().soxr_process(m_pSoxr, nullptr, 0, nullptr, m_out.data(), m_out.size(), &made) != nullptr) {
            m_bFailed = true;
            return false;
        }
        if (made == 0)
            return true;
        if (!next.Put(m_out.data(), made))
            return false;
    }
}

bool CLengthStage::Flow(const float* in, std::size_t count, IBlockSink<float>& next)
{
    // Input beyond the target is dropped without failing. Example: target 1000, 900 passed, a
    // 256-sample block forwards only 100.
    const std::uint64_t room = m_nCount - m_nPassed;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
    m_nPassed += n;
    return n == 0 || next.Put(in, n);
}

bool CLengthStage::Drain(IBlockSink<float>& next)
{
    static const float silence[1024] = {};
    while (m_nPassed < m_nCount) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(std::size(silence), m_nCount - m_nPassed));
        m_nPassed += n;
        if (!next.Put(silence, n))
            return false;
    }
    return true;
}

std::uint64_t ResampledCount(std::uint64_t frames, std::int32_t inRate, std::int32_t outRate)
{
    if (inRate == outRate || inRate < 1 || outRate < 1)
        return frames;
    const auto in = static_cast<std::uint64_t>(inRate);
    const auto out = static_cast<std::uint64_t>(outRate);
    // frames * out / in, rounded, without the product overflowing: the remainder times out stays
    // under 2^51.
    const std::uint64_t whole = frames / in;
    // Past half the uint64 range the result is capped. Example: 100 frames from 44100 to 48000
    // gives whole 0, then (4800000 + 22050) / 44100 = 109.
    if (whole > std::numeric_limits<std::uint64_t>::max() / 2 / out)
        return std::numeric_limits<std::uint64_t>::max() / 2;
    return whole * out + ((frames % in) * out + in / 2) / in;
}

}  // namespace quavel
