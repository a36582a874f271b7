#include "filtered/Quantise.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quavel {
namespace {

constexpr std::int32_t kSixteenBitSteps = 32768;

}  // namespace

double FullScaleSteps(ESampleFormat format)
{
    return FormatInfo(format).nFullScaleSteps;
}

double QuantiseHeadroom(ESampleFormat format, EDither dither)
{
    // The positive side is one step shorter (127, 32767); the dither reaches one step further.
    return FullScaleSteps(format) - 1.0 - (dither == EDither::Tpdf ? 1.0 : 0.0);
}

std::uint32_t CQuantiseStage::NextRandom()
{
    const std::uint64_t old = m_nState;
    m_nState = old * 6364136223846793005ull + 1442695040888963407ull;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rot = static_cast<std::uint32_t>(old >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

bool CQuantiseStage::Flow(const float* in, std::size_t count, IBlockSink<std::int16_t>& next)
{
    // A replayed chunk of the kept signal is large: handed on in blocks, so that what comes
    // after keeps to a block's memory.
    for (std::size_t done = 0; done < count; done += kBlockSamples) {
        const std::size_t n = std::min(count - done, kBlockSamples);
        Quantise(in + done, n);
        if (!next.Put(m_out.data(), n))
            return false;
    }
    return true;
}

void CQuantiseStage::Quantise(const float* in, std::size_t count)
{
    m_out.resize(std::max(m_out.size(), count));
    std::int16_t* const out = m_out.data();
    // The range of the quantised format: its positive side one step shorter. The encoder takes
    // 16-bit samples, so an 8-bit step is 256 of them: q goes to the high byte.
    const std::int32_t steps = FormatInfo(m_eFormat).nFullScaleSteps;
    const float top = static_cast<float>(steps - 1);
    const float bottom = static_cast<float>(-steps);
    const std::int32_t toSixteenBits = kSixteenBitSteps / steps;
    constexpr float kUnit = 1.0f / 16777216.0f;  // 24 random bits to [0, 1)
    for (std::size_t i = 0; i < count; ++i) {
        const float d = static_cast<float>(NextRandom() >> 8) * kUnit - static_cast<float>(NextRandom() >> 8) * kUnit;
        float v = in[i];
        // Written so that a NaN, which no comparison holds for, is silence too: the clamp below
        // would hand it on, and its conversion to int is undefined.
        if (!(std::fabs(v) >= 0.5f))
            v = 0.0f;
        else if (m_eDither == EDither::Tpdf)
            v += d;
        // The headroom keeps v inside the range; the clamp only guards the conversion to int
        // (an infinity ends at the range's edge).
        // Adding and taking away 1.5 * 2^23 rounds to nearest (ties to even) in the default
        // rounding mode, the same everywhere, without a call into libm.
        constexpr float kRound = 12582912.0f;
        const float rounded = (std::clamp(v, bottom, top) + kRound) - kRound;
        out[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(rounded) * toSixteenBits);
    }
}

bool CEncodeStage::Flow(const std::int16_t* in, std::size_t count, IBlockSink<std::uint8_t>& next)
{
    m_bytes.clear();
    m_encoder.Encode(in, count, m_bytes);
    return Hand(next);
}

bool CEncodeStage::Drain(IBlockSink<std::uint8_t>& next)
{
    m_bytes.clear();
    m_encoder.Finish(m_bytes);
    // A sound of no bytes is begun all the same.
    return m_bytes.empty() ? Started() : Hand(next);
}

bool CEncodeStage::Started()
{
    return !m_pfnStart || std::exchange(m_pfnStart, {})(m_encoder.Start());
}

bool CEncodeStage::Hand(IBlockSink<std::uint8_t>& next)
{
    if (!m_bytes.empty() && !Started())
        return false;
    return next.Put(m_bytes.data(), m_bytes.size());
}

}  // namespace quavel
