// A look-ahead peak limiter: the gain each sample needs to stay under the ceiling is held at its
// lowest over the look-ahead, eased back up with an exponential release, then averaged over the
// look-ahead again, so that the gain falls in a smooth ramp of look-ahead length that reaches
// its floor exactly where the loud sample comes and never lets one past the ceiling. The
// samples are delayed by the look-ahead less one; the drain gives the last of them.
//
// The peak limited is the samples' own: the bytes are the samples the board's DAC or PWM puts
// out, one value at a time, so no sample over the ceiling means no clipping anywhere.
#pragma once

#include "output/SampleFormat.h"
#include "filtered/Pipeline.h"
#include "filtered/Stage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavel {

struct CLimiterParams {
    bool bOn = false;  // off: the blocks pass as they are
    float fCeiling = 1;  // the largest magnitude let out, in the samples' own units
    std::size_t nLookAhead = 1;  // samples, at least 1
    double dReleaseSamples = 1;  // the release's time constant
    // A sample is silence, and comes out as 0, where it and every sample within the look-ahead
    // either side are under this. The quantiser's own gate goes by each sample alone: raised
    // over the source's level, it would pass ambience the gain lifted, and silence the quiet
    // samples of every zero crossing.
    float fSilence = 0;
};

// What the limiter did: of the samples not silence, how many it turned down by 0.1 dB or more,
// and by more than 3 dB.
struct CLimiterCounts {
    std::uint64_t nAudible = 0;
    std::uint64_t nLimited = 0;
    std::uint64_t nLimitedDeep = 0;
};

// The limiter the filtered conversion runs for these options: a look-ahead of 3 ms, the
// options' release, and the ceiling where dither and rounding still stay in the format's range
// (QuantiseHeadroom: 126 steps in u8 with TPDF, one step under the positive full scale).
CLimiterParams LimiterFor(const CFilteredOptions& options);

class CLimiterStage final : public IStage<float> {
public:
    explicit CLimiterStage(const CLimiterParams& params);
    bool Flow(const float* in, std::size_t count, IBlockSink<float>& next) override;
    bool Drain(IBlockSink<float>& next) override;
    const CLimiterCounts& Counts() const { return m_counts; }

private:
    // One sample in (silence past the end when !real); the sample the look-ahead back, where
    // there is one, out into m_out.
    void Step(float x, bool real);
    // The largest |sample| of [at - 2 * look-ahead + 2, at], a taken.
    float Loudest(std::uint64_t at, float a);

    CLimiterParams m_params;
    double m_dRelease;  // the share of the way back up to the held gain each sample goes
    std::uint64_t m_nIn = 0;  // samples taken, past the end included
    std::uint64_t m_nReal = 0;  // samples taken of the sound
    // The look-ahead's samples and the running minimum of their gains (a monotonic queue).
    std::vector<float> m_delay;
    std::vector<std::uint64_t> m_minAt;
    std::vector<double> m_minGain;
    std::size_t m_nMinHead = 0, m_nMinSize = 0;
    // The running maximum of |sample| over the look-ahead either side (a monotonic queue).
    std::vector<std::uint64_t> m_maxAt;
    std::vector<float> m_maxLevel;
    std::size_t m_nMaxHead = 0, m_nMaxSize = 0;
    double m_dHeld = 1;  // the minimum after the release
    std::vector<double> m_recent;  // the last nLookAhead held gains, for their average
    double m_dRecentSum = 0;
    std::vector<float> m_out;
    CLimiterCounts m_counts;
};

}  // namespace quavel
