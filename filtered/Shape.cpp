#include "filtered/Shape.h"

#include "base/Maths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quavel {

bool CAnalyser::Flow(const float* in, std::size_t count, IBlockSink<float>& next)
{
    float peak = m_facts.fPeak;
    for (std::size_t i = 0; i < count; ++i) {
        const float a = std::fabs(in[i]);
        peak = std::max(peak, a);
        if (a >= m_fTrimLevel) {
            const std::uint64_t at = m_facts.nCount + i;
            if (!m_bLoudSeen)
                m_facts.nFirstLoud = at;
            m_bLoudSeen = true;
            m_facts.nLastLoud = at;
        }
    }
    m_facts.fPeak = peak;
    m_facts.nCount += count;
    return next.Put(in, count);
}

float CShapeStage::FadeGain(std::uint64_t index) const
{
    const std::uint64_t fromStart = index - m_params.nBegin;
    const std::uint64_t fromEnd = m_params.nEnd - 1 - index;
    const std::uint64_t nearest = std::min(fromStart, fromEnd);
    if (nearest >= m_params.nFadeSamples)
        return 1.0f;
    // A raised cosine: no corner where the fade starts or ends.
    const double x = (static_cast<double>(nearest) + 0.5) / static_cast<double>(m_params.nFadeSamples);
    return static_cast<float>(0.5 - 0.5 * Cos(std::numbers::pi * x));
}

bool CShapeStage::Flow(const float* in, std::size_t count, IBlockSink<float>& next)
{
    const std::uint64_t first = std::max(m_nIndex, m_params.nBegin);
    const std::uint64_t last = std::min(m_nIndex + count, m_params.nEnd);
    const std::uint64_t start = m_nIndex;
    m_nIndex += count;
    if (first >= last)
        return true;
    const auto n = static_cast<std::size_t>(last - first);
    m_out.resize(std::max(m_out.size(), n));
    const float* src = in + (first - start);
    const bool fading = m_params.nFadeSamples > 0 && (first < m_params.nBegin + m_params.nFadeSamples ||
                                                      last + m_params.nFadeSamples > m_params.nEnd);
    if (m_params.dGain <= std::numeric_limits<float>::max())
        Scale(src, static_cast<float>(m_params.dGain), fading, first, n);
    else
        Scale(src, m_params.dGain, fading, first, n);
    if (m_params.nSeamSamples > 0)
        Seam(first, m_out.data(), n);
    return next.Put(m_out.data(), n);
}

// In float where the gain fits one, as it does for every sound but the faintest; in double past
// the largest float. Either way a sample is at most the peak the gain was made from, so the
// product is within the quantiser's headroom.
template <typename T>
void CShapeStage::Scale(const float* src, T gain, bool fading, std::uint64_t first, std::size_t count)
{
    if (fading)
        for (std::size_t i = 0; i < count; ++i)
            m_out[i] = static_cast<float>(static_cast<T>(src[i]) * gain * static_cast<T>(FadeGain(first + i)));
    else
        for (std::size_t i = 0; i < count; ++i)
            m_out[i] = static_cast<float>(static_cast<T>(src[i]) * gain);
}

void CShapeStage::Seam(std::uint64_t first, float* out, std::size_t count)
{
    const std::uint64_t f = m_params.nSeamSamples;
    const std::uint64_t endFrom = m_params.nSeamEnd - f;
    const std::uint64_t startFrom = endFrom - m_params.nSeamShift;
    m_seam.resize(static_cast<std::size_t>(f));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = first + i;
        if (at >= startFrom && at < startFrom + f) {
            m_seam[static_cast<std::size_t>(at - startFrom)] = out[i];
        } else if (at >= endFrom && at < endFrom + f) {
            // From all the loop's own end to all what comes before its start, on a raised cosine.
            const std::uint64_t k = at - endFrom;
            const double x = (static_cast<double>(k) + 1.0) / static_cast<double>(f);
            const auto w = static_cast<float>(0.5 - 0.5 * Cos(std::numbers::pi * x));
            out[i] = out[i] * (1.0f - w) + m_seam[static_cast<std::size_t>(k)] * w;
        }
    }
}

}  // namespace quavel
