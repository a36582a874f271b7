// A sound's shape for drawing and listening: the output bytes decoded back to sample values, and
// the min/max of any span of samples per pixel column, cheap at every zoom.
#pragma once

#include "output/SampleFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quavel {

// The sample values (-1 to just below 1) that output bytes in a format stand for: what the board
// plays. A trailing odd byte of S16 is no sample and is left out.
std::vector<float> DecodeSamples(const std::uint8_t* bytes, std::size_t count, ESampleFormat format);

struct CEnvelopeColumn {
    float fMin = 0.0f;
    float fMax = 0.0f;
    bool bEmpty = true;  // no sample falls in the column (before the start or past the end)
};

// A sound's shape, cheap to draw at every zoom: the min/max of any span of samples comes from
// min/max kept per block, so that a column spanning millions of samples costs a few thousand
// comparisons. Either every sample is kept (exact: the steps of the samples show at any zoom, and
// they can be played), or, for a long sound, the min/max of each run of Span() samples, so that
// the memory it takes has a bound whatever the sound's length.
class CEnvelope {
public:
    static constexpr std::size_t kBlock = 256;

    CEnvelope() = default;
    // Every sample kept.
    explicit CEnvelope(std::vector<float> samples);

    // The sound's samples, kept or not.
    std::size_t Size() const { return m_nSize; }
    bool Exact() const { return m_nSpan == 1; }
    // Every sample when Exact(), otherwise empty.
    const std::vector<float>& Samples() const { return m_samples; }
    // How many samples each kept min/max stands for: 1 when exact.
    std::size_t Span() const { return m_nSpan; }
    // The memory the kept values take.
    std::size_t KeptBytes() const;

    // columns columns from sample position first, perColumn samples each: column c covers the
    // samples from floor(first + c * perColumn) up to, not including, floor(first + (c + 1) *
    // perColumn), and at least the one it starts in. So neighbouring columns never share a
    // sample, and below one sample a column shows the single value it lies in: the steps of the
    // samples appear at high zoom. Where only runs of Span() samples are kept, a column shows the
    // runs its samples fall in.
    std::vector<CEnvelopeColumn> Columns(double first, double perColumn, std::size_t columns) const;

private:
    friend class CEnvelopeBuilder;
    void MakeBlocks();
    CEnvelopeColumn Range(std::size_t begin, std::size_t end) const;

    std::size_t m_nSize = 0;
    std::size_t m_nSpan = 1;
    std::vector<float> m_samples;  // exact
    std::vector<float> m_runMin;   // bounded: one per run of m_nSpan samples
    std::vector<float> m_runMax;
    std::vector<float> m_blockMin;  // per kBlock kept values
    std::vector<float> m_blockMax;
};

// Builds an envelope from samples handed over a block at a time: every sample while there are at
// most nMaxKept, then min/max of runs that double in length each time their count would pass
// nMaxKept / 2. So it never holds more than about nMaxKept floats.
class CEnvelopeBuilder {
public:
    // 16 MiB: every sample of 93 s at 44.1 kHz; runs of 16 samples for an hour at 8 kHz.
    static constexpr std::size_t kDefaultMaxKept = std::size_t{1} << 22;

    explicit CEnvelopeBuilder(std::size_t nMaxKept = kDefaultMaxKept);
    void Add(const float* samples, std::size_t count);
    CEnvelope Finish();

private:
    void Halve();

    std::size_t m_nMaxKept;
    CEnvelope m_env;
    std::size_t m_nInRun = 0;  // samples in the run being gathered
    float m_fRunMin = 0.0f;
    float m_fRunMax = 0.0f;
};

}  // namespace quavel
