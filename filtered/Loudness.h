// Integrated loudness of one channel as ITU-R BS.1770-4 measures it: K-weighting (a high shelf
// and a high-pass), the mean square over blocks of 400 ms that start every 100 ms, an absolute
// gate at -70 LUFS and a relative gate 10 LU under the loudness of the blocks the first kept.
// The blocks are kept as a histogram of 0.01 LU bins holding their summed energy, so memory does
// not grow with the sound's length; only the bin that holds the relative gate is taken whole
// or not at all, which moves the result by less than 0.01 LU.
#pragma once

#include "filtered/Stage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavel {

class CLoudnessMeter {
public:
    explicit CLoudnessMeter(std::int32_t rate);
    void Add(const float* samples, std::size_t count);
    // In LUFS (dB of full scale, 1.0); -infinity where no block passes the absolute gate. A
    // sound shorter than one block is measured as one block of its own length.
    double Integrated() const;

private:
    // One second-order section, in direct form II transposed.
    struct CBiquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
        double Run(double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    void EndHop();

    CBiquad m_shelf, m_highPass;
    std::size_t m_nHop;          // samples in 100 ms
    std::size_t m_nInHop = 0;
    double m_dHopSum = 0;
    double m_dHops[3] = {};      // the sums of the three hops before this one, oldest first
    std::size_t m_nHopsDone = 0;
    double m_dAllSum = 0;        // of every weighted sample: a sound shorter than one block
    std::uint64_t m_nAll = 0;
    std::vector<std::uint64_t> m_blockCounts;  // the histogram's bins from -70 LUFS up
    std::vector<double> m_blockEnergy;
};

// Measures what passes through it, unchanged; with no meter it only passes the blocks on.
class CLoudnessStage final : public IStage<float> {
public:
    explicit CLoudnessStage(CLoudnessMeter* meter) : m_pMeter(meter) {}
    bool Flow(const float* in, std::size_t count, IBlockSink<float>& next) override
    {
        if (m_pMeter)
            m_pMeter->Add(in, count);
        return next.Put(in, count);
    }

private:
    CLoudnessMeter* m_pMeter;
};

}  // namespace quavel
