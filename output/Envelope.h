// A sound's shape for drawing and listening: the output bytes decoded back to sample values, the
// samples of a WAV as the exact reader reads them, and the min/max of any span of samples per
// pixel column, cheap at every zoom.
#pragma once

#include "output/SampleFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quavel {

class CWaveFile;

// The sample values (-1 to just below 1) that output bytes in a format stand for: what the board
// plays. A trailing odd byte of S16 is no sample and is left out.
std::vector<float> DecodeSamples(const std::uint8_t* bytes, std::size_t count, ESampleFormat format);

// One channel of a loaded WAV's data as values from -1 to 1, handed to block a block at a time:
// unsigned 8-bit, signed 16-, 24- or 32-bit little-endian, the channel's samples in every frame.
// block returns false to stop. false when the format has no such samples (no channels, another
// sample size), when the data cannot be read, or when block stopped.
bool ReadWaveChannel(CWaveFile& wf, int channel,
                     const std::function<bool(const float* samples, std::size_t count)>& block);

struct CEnvelopeColumn {
    float fMin = 0.0f;
    float fMax = 0.0f;
    bool bEmpty = true;  // no sample falls in the column (before the start or past the end)
};

// Samples with their min/max kept per block, so that a column spanning millions of samples
// costs a few thousand comparisons.
class CEnvelope {
public:
    static constexpr std::size_t kBlock = 256;

    CEnvelope() = default;
    explicit CEnvelope(std::vector<float> samples);

    std::size_t Size() const { return m_samples.size(); }
    const std::vector<float>& Samples() const { return m_samples; }

    // columns columns from sample position first, perColumn samples each: column c covers the
    // samples from floor(first + c * perColumn) up to, not including, floor(first + (c + 1) *
    // perColumn), and at least the one it starts in. So neighbouring columns never share a
    // sample, and below one sample a column shows the single value it lies in: the steps of the
    // samples appear at high zoom.
    std::vector<CEnvelopeColumn> Columns(double first, double perColumn, std::size_t columns) const;

private:
    CEnvelopeColumn Span(std::size_t begin, std::size_t end) const;

    std::vector<float> m_samples;
    std::vector<float> m_blockMin;
    std::vector<float> m_blockMax;
};

}  // namespace quavel
