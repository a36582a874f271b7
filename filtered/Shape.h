// The shape of the filtered conversion's sound: what the first pass learns of it, and the
// second's level, ends, fades and loop seam.
#pragma once

#include "filtered/Stage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quavel {

// What the first pass learns of the resampled signal.
struct CSignalFacts {
    std::uint64_t nCount = 0;
    float fPeak = 0;               // the largest |sample|
    std::uint64_t nFirstLoud = 0;  // the first and last sample at or above the trim level;
    std::uint64_t nLastLoud = 0;   // nFirstLoud > nLastLoud: none is
};

// Takes the facts, block by block, and passes the blocks on as they are.
class CAnalyser final : public IStage<float> {
public:
    explicit CAnalyser(float trimLevel) : m_fTrimLevel(trimLevel) { m_facts.nFirstLoud = 1; }
    bool Flow(const float* in, std::size_t count, IBlockSink<float>& next) override;
    const CSignalFacts& Facts() const { return m_facts; }

private:
    float m_fTrimLevel;
    CSignalFacts m_facts;
    bool m_bLoudSeen = false;
};

// Keeps samples [nBegin, nEnd) of the stream, scaled by dGain and faded in and out over
// nFadeSamples at each end of what is kept.
// With a loop, the nSeamSamples before nSeamEnd (the loop's end) are crossfaded into the same
// number before nSeamEnd - nSeamShift (the loop's start), in stream samples; the loop's own
// samples before its start come first in the stream, so the stage keeps only those.
struct CShapeParams {
    std::uint64_t nBegin = 0;
    std::uint64_t nEnd = 0;
    // A double: normalising a faint sound (a peak of 1e-37) takes a gain past the largest float.
    // Finite and at least 0 (0: the sound is silence).
    double dGain = 1;
    std::uint64_t nFadeSamples = 0;
    std::uint64_t nSeamSamples = 0;
    std::uint64_t nSeamEnd = 0;
    std::uint64_t nSeamShift = 0;
};

class CShapeStage final : public IStage<float> {
public:
    explicit CShapeStage(const CShapeParams& params) : m_params(params) {}
    bool Flow(const float* in, std::size_t count, IBlockSink<float>& next) override;

private:
    float FadeGain(std::uint64_t index) const;
    template <typename T>
    void Scale(const float* src, T gain, bool fading, std::uint64_t first, std::size_t count);

    void Seam(std::uint64_t first, float* out, std::size_t count);

    CShapeParams m_params;
    std::uint64_t m_nIndex = 0;  // of the next sample in
    std::vector<float> m_out;
    std::vector<float> m_seam;  // the shaped samples before the loop's start
};

}  // namespace quavel
