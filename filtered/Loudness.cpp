/*
 * Measures integrated loudness from a stream of samples. Add runs each sample through the shelf
 * and the high-pass and sums the squares per 100 ms hop. EndHop forms each 400 ms block from the
 * last four hops and files it in an energy histogram. Integrated reads the histogram through both
 * gates and can be called at any point.
 */
#include "filtered/Loudness.h"

#include "base/Maths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quavel {
namespace {

constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;
// At 100 bins per LU, kBins covers 100 LU, from -70 up to +30 LUFS.
constexpr double kBinsPerLu = 100.0;
// Up to +30 LUFS: a float source may go well past full scale; anything louder shares the top bin.
constexpr std::size_t kBins = 100 * 100;
// The offset of BS.1770's loudness from 10 log10 of the weighted mean square.
constexpr double kOffset = -0.691;

double ToLufs(double meanSquare)
{
    // A mean square of 1, full scale, gives -0.691 LUFS.
    return kOffset + 10.0 * Log10(meanSquare);
}

}  // namespace

// The K-weighting's two sections at any rate: their analogue prototypes, which at 48 kHz give
// the coefficients of BS.1770's table, taken through the bilinear transform.
CLoudnessMeter::CLoudnessMeter(std::int32_t rate)
    : m_nHop(static_cast<std::size_t>(std::max(rate / 10, 1))), m_blockCounts(kBins, 0), m_blockEnergy(kBins, 0.0)
{
    // m_nHop is 100 ms, 4800 samples at 48000 Hz, and at least 1 so that a hop always ends.
    const double fs = rate;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        // The prewarped term of the bilinear transform keeps the shelf's corner at its frequency
        // at every rate.
        const double k = Tan(std::numbers::pi * f0 / fs);
        const double vh = Pow(10.0, gainDb / 20.0);
        const double vb = Pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        m_shelf.b0 = (vh + vb * k / q + k * k) / a0;
        m_shelf.b1 = 2.0 * (k * k - vh) / a0;
        m_shelf.b2 = (vh - vb * k / q + k * k) / a0;
        m_shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        m_shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = Tan(std::numbers::pi * f0 / fs);
        const double a0 = 1.0 + k / q + k * k;
        // The numerator stays 1, -2, 1 at every rate, as in the standard's table; only the poles
        // follow the rate.
        m_highPass.b0 = 1.0;
        m_highPass.b1 = -2.0;
        m_highPass.b2 = 1.0;
        m_highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        m_highPass.a2 = (1.0 - k / q + k * k) / a0;
    }
}

void CLoudnessMeter::Add(const float* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Each section keeps its state across calls, so blocks of any size give the same result.
        const double y = m_highPass.Run(m_shelf.Run(samples[i]));
        m_dHopSum += y * y;
        if (++m_nInHop == m_nHop)
            EndHop();
    }
}

void CLoudnessMeter::EndHop()
{
    m_dAllSum += m_dHopSum;
    m_nAll += m_nInHop;
    // Only from the fourth hop on do four hops make a whole 400 ms block; consecutive blocks share
    // three hops.
    if (++m_nHopsDone >= 4) {
        const double z = (m_dHops[0] + m_dHops[1] + m_dHops[2] + m_dHopSum) / (4.0 * static_cast<double>(m_nHop));
        const double lufs = z > 0 ? ToLufs(z) : -std::numeric_limits<double>::infinity();
        if (lufs > kAbsoluteGate) {
            // A block of -23 LUFS lands in bin (-23 + 70) * 100 = 4700, and blocks at or above +30
            // LUFS share bin 9999.
            const double bin = std::min((lufs - kAbsoluteGate) * kBinsPerLu, static_cast<double>(kBins - 1));
            const auto at = static_cast<std::size_t>(bin);
            ++m_blockCounts[at];
            m_blockEnergy[at] += z;
        }
    }
    // Shifted only after the block is filed, so the history always ends with the hop just
    // finished.
    m_dHops[0] = m_dHops[1];
    m_dHops[1] = m_dHops[2];
    m_dHops[2] = m_dHopSum;
    m_dHopSum = 0;
    m_nInHop = 0;
}

double CLoudnessMeter::Integrated() const
{
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    // With no whole block, the mean square of every sample, the unfinished hop included, is
    // measured as one block.
    if (m_nHopsDone < 4) {
        const std::uint64_t n = m_nAll + m_nInHop;
        const double z = n > 0 ? (m_dAllSum + m_dHopSum) / static_cast<double>(n) : 0.0;
        return z > 0 && ToLufs(z) > kAbsoluteGate ? ToLufs(z) : kNone;
    }
    // Once blocks exist, an unfinished hop at the end is not counted.
    double energy = 0;
    std::uint64_t blocks = 0;
    for (std::size_t i = 0; i < kBins; ++i) {
        energy += m_blockEnergy[i];
        blocks += m_blockCounts[i];
    }
    if (blocks == 0)
        return kNone;
    // The relative gate, as a mean square: 10 LU under the blocks over the absolute gate.
    const double gate = energy / static_cast<double>(blocks) * Pow(10.0, kRelativeGate / 10.0);
    double kept = 0;
    std::uint64_t keptBlocks = 0;
    // Example: blocks averaging 0.01 give a gate of 0.001, and only bins whose mean energy exceeds
    // it are summed again.
    for (std::size_t i = 0; i < kBins; ++i)
        if (m_blockCounts[i] > 0 && m_blockEnergy[i] / static_cast<double>(m_blockCounts[i]) > gate) {
            kept += m_blockEnergy[i];
            keptBlocks += m_blockCounts[i];
        }
    return keptBlocks > 0 ? ToLufs(kept / static_cast<double>(keptBlocks)) : kNone;
}

}  // namespace quavel
