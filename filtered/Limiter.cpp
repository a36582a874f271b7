/*
 * Builds the limiter's parameters from the options, then limits one sample at a time. Step keeps
 * two monotonic queues: the lowest gain needed over the last look-ahead, and the loudest level
 * over about twice that. It eases the minimum back up, averages it, and emits the sample delayed
 * by the look-ahead less one. Flow feeds the sound in blocks, and Drain must come last, feeding
 * silence so the last delayed samples come out.
 */
#include "filtered/Limiter.h"

#include "filtered/Quantise.h"
#include "base/Maths.h"

#include <algorithm>
#include <cmath>

namespace quavel {
namespace {

const double kLimitedGain = Pow(10.0, -0.1 / 20.0);
const double kDeepGain = Pow(10.0, -3.0 / 20.0);
constexpr double kLookAheadSeconds = 0.003;

}  // namespace

CLimiterParams LimiterFor(const CFilteredOptions& options)
{
    const double rate = options.nTargetRate;
    CLimiterParams p;
    p.bOn = true;
    p.fCeiling = static_cast<float>(QuantiseHeadroom(options.eFormat, options.eDither));
    // Rounded to the nearest sample and at least one: at 48000 Hz, 0.003 * 48000 + 0.5 = 144.5, so
    // 144 samples.
    p.nLookAhead = std::max<std::size_t>(static_cast<std::size_t>(kLookAheadSeconds * rate + 0.5), 1);
    // From milliseconds to samples: a 50 ms release at 48000 Hz gives 2400.
    p.dReleaseSamples = options.dReleaseMs * rate / 1000.0;
    return p;
}

CLimiterStage::CLimiterStage(const CLimiterParams& params)
    : m_params(params), m_dRelease(1.0 - Exp(-1.0 / std::max(params.dReleaseSamples, 1e-9)))
{
    // Raised to one before the buffers are sized, since every index below is taken modulo the
    // look-ahead.
    m_params.nLookAhead = std::max<std::size_t>(m_params.nLookAhead, 1);
    if (!m_params.bOn)
        return;
    const std::size_t n = m_params.nLookAhead;
    m_delay.assign(n, 0.0f);
    m_minAt.assign(n, 0);
    m_minGain.assign(n, 1.0);
    // The loudest-level queue spans both sides of the delayed sample, so it holds twice the
    // look-ahead.
    m_maxAt.assign(2 * n, 0);
    m_maxLevel.assign(2 * n, 0.0f);
    m_recent.assign(n, 1.0);
    // Every held gain starts at 1, so the sum starts at the look-ahead's length and the first
    // samples pass unchanged unless a loud one is near.
    m_dRecentSum = static_cast<double>(n);
    m_out.reserve(kBlockSamples);
}

bool CLimiterStage::Flow(const float* in, std::size_t count, IBlockSink<float>& next)
{
    if (!m_params.bOn)
        return next.Put(in, count);
    // Cut to kBlockSamples, so m_out, reserved to that size, does not grow with the caller's
    // blocks.
    for (std::size_t done = 0; done < count; done += kBlockSamples) {
        const std::size_t n = std::min(count - done, kBlockSamples);
        m_out.clear();
        for (std::size_t i = 0; i < n; ++i)
            Step(in[done + i], true);
        if (!m_out.empty() && !next.Put(m_out.data(), m_out.size()))
            return false;
    }
    return true;
}

bool CLimiterStage::Drain(IBlockSink<float>& next)
{
    if (!m_params.bOn)
        return true;
    m_out.clear();
    // nLookAhead - 1 silent steps bring the last real sample out of the delay; the padding itself
    // gives nothing, since its output index is past m_nReal.
    for (std::size_t i = 1; i < m_params.nLookAhead; ++i)
        Step(0.0f, false);
    return m_out.empty() || next.Put(m_out.data(), m_out.size());
}

void CLimiterStage::Step(float x, bool real)
{
    const std::size_t size = m_params.nLookAhead;
    const std::uint64_t at = m_nIn++;
    if (real)
        ++m_nReal;
    const double a = std::fabs(static_cast<double>(x));
    // The gain that brings this sample to the ceiling: with a ceiling of 0.9, a sample of 1.8
    // needs 0.5. A NaN fails the comparison and needs 1.
    const double need = a > m_params.fCeiling ? m_params.fCeiling / a : 1.0;
    m_delay[static_cast<std::size_t>(at % size)] = x;
    // Written so that a NaN, which no comparison holds for, counts as silence.
    const float loudest = Loudest(at, std::fabs(x) >= 0.0f ? std::fabs(x) : 0.0f);

    // The lowest gain needed over the look-ahead's samples [at - size + 1, at].
    if (m_nMinSize > 0 && m_minAt[m_nMinHead] + size <= at) {
        // The front leaves once it is size samples old; each call adds one entry, so at most one
        // can expire.
        m_nMinHead = (m_nMinHead + 1) % size;
        --m_nMinSize;
    }
    // Entries no lower than the new need can never be the minimum again, which leaves the lowest
    // gain of the window at the front.
    while (m_nMinSize > 0 && m_minGain[(m_nMinHead + m_nMinSize - 1) % size] >= need)
        --m_nMinSize;
    const std::size_t tail = (m_nMinHead + m_nMinSize) % size;
    m_minAt[tail] = at;
    m_minGain[tail] = need;
    ++m_nMinSize;
    const double lowest = m_minGain[m_nMinHead];
    // Falls at once to a lower gain, so no loud sample is missed, and rises only m_dRelease of the
    // gap per sample: with a release of 2400 samples, about 0.04 %.
    m_dHeld = lowest <= m_dHeld ? lowest : m_dHeld + (lowest - m_dHeld) * m_dRelease;

    const auto slot = static_cast<std::size_t>(at % size);
    m_dRecentSum += m_dHeld - m_recent[slot];
    m_recent[slot] = m_dHeld;
    if (slot + 1 == size) {
        // Summed afresh once a round, so that rounding never builds up.
        m_dRecentSum = 0;
        for (double g : m_recent)
            m_dRecentSum += g;
    }
    // Nothing comes out until the delay holds size samples.
    if (at + 1 < size)
        return;
    // The sample size - 1 back: every held gain averaged here covers it, so their mean is at
    // most the gain it needs.
    const std::uint64_t outAt = at + 1 - size;
    if (outAt >= m_nReal)
        return;
    const float y = m_delay[static_cast<std::size_t>((at + 1) % size)];
    // With fSilence 0 nothing is gated, since loudest is never negative.
    if (!(loudest >= m_params.fSilence)) {
        m_out.push_back(0.0f);
        return;
    }
    // Capped at 1, because the running sum may round a hair above size.
    const double gain = std::min(m_dRecentSum / static_cast<double>(size), 1.0);
    // Clamped as well, so rounding in the averaged gain never lets a sample past the ceiling.
    const double limited = std::clamp(static_cast<double>(y) * gain, -static_cast<double>(m_params.fCeiling),
                                      static_cast<double>(m_params.fCeiling));
    m_out.push_back(static_cast<float>(limited));
    ++m_counts.nAudible;
    m_counts.nLimited += gain < kLimitedGain ? 1 : 0;
    m_counts.nLimitedDeep += gain < kDeepGain ? 1 : 0;
}

float CLimiterStage::Loudest(std::uint64_t at, float a)
{
    const std::size_t size = m_maxAt.size();
    // The front leaves once it is 2 * size - 1 samples old, one entry per call.
    if (m_nMaxSize > 0 && m_maxAt[m_nMaxHead] + size - 1 <= at) {
        m_nMaxHead = (m_nMaxHead + 1) % size;
        --m_nMaxSize;
    }
    // Levels no larger than the new one drop from the back, which leaves the largest at the front.
    while (m_nMaxSize > 0 && m_maxLevel[(m_nMaxHead + m_nMaxSize - 1) % size] <= a)
        --m_nMaxSize;
    const std::size_t tail = (m_nMaxHead + m_nMaxSize) % size;
    m_maxAt[tail] = at;
    m_maxLevel[tail] = a;
    ++m_nMaxSize;
    return m_maxLevel[m_nMaxHead];
}

}  // namespace quavel
