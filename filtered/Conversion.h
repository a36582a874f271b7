// One filtered conversion of one source, in two passes: the first learns the peak and where the
// sound starts and ends (normalising and trimming need the whole resampled signal before the
// first byte), the second writes. Each pass is one chain of stages assembled from the options
// (Conversion.cpp says which); the first keeps the resampled signal where it fits
// (base/KeptSamples.h), so that the second replays it instead of decoding and resampling again.
#pragma once

#include "base/Fault.h"

#include "base/KeptSamples.h"
#include "output/SampleSink.h"
#include "filtered/Decode.h"
#include "filtered/Limiter.h"
#include "filtered/Loudness.h"
#include "filtered/Pipeline.h"
#include "filtered/Resample.h"
#include "filtered/Shape.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quavel {

// The outcome of a step that can fail: the result to return, its message already shown.
struct CStep {
    EExportResult eResult = EExportResult::Written;
    bool Ok() const { return eResult == EExportResult::Written; }
};

// The failure, its fault reported.
CStep Fail(EExportResult result, EFault fault, const std::string& detail = {}, const std::string& detail2 = {});

// The resampled signal as the first pass keeps it.
using CKeptSignal = CKeptSamples<float>;

class CByteBlocks;

class CFilteredConversion {
public:
    CFilteredConversion(ISoundSource& source, const CFilteredOptions& options, const ExportProgress& progress)
        : m_source(source), m_options(options), m_progress(progress)
    {
    }

    // The source's rate and the target checked. Shows the message.
    CStep Check() const;

    // The first pass: the facts of the resampled signal, and the signal itself into kept where
    // it fits (nullptr: nothing is kept).
    CStep Learn(CKeptSignal* kept);

    std::uint64_t SampleCount() const { return m_shape.nEnd - m_shape.nBegin; }
    // The level planned by Learn and, after Write, what the limiter did.
    const CLevelReport& Level() const { return m_level; }
    CSoundLayout Layout() const;

    // The second pass, into the sink, which it begins with the stream's header.
    CStep Write(const CKeptSignal& kept, ISampleSink& sink);

    // Every mono sample of the source, before resampling, to next, decoded a few blocks ahead on
    // a thread of its own.
    CStep Decode(const std::function<bool(const float* samples, std::size_t count)>& next, std::uint64_t& frames);

private:
    float TrimLevel() const;
    CStep NotFinite(std::uint64_t frame) const;
    bool EndsEarly() const;
    CStep CreateResampler(CResampleStage& resample) const;
    // Every block decoded through chain (its first stage the resampler); out, where the chain
    // ends in the output, tells a failed write from a cancel. The chain is not drained.
    CStep FlowDecoded(CStageChain& chain, const CResampleStage& resample, const CByteBlocks* out,
                      std::uint64_t& frames);
    CStep Replay(const CKeptSignal& kept, CStageChain& chain, const CByteBlocks& out);
    void Plan(const CSignalFacts& facts);
    double Gain(float resampledPeak) const;
    void PlanLevel(double peakGain);
    CStep PlanLoop();
    bool Progress(std::uint64_t frames);

    ISoundSource& m_source;
    const CFilteredOptions m_options;  // a copy: callers may hand a temporary
    ExportProgress m_progress;  // a copy: callers may hand a temporary
    std::uint64_t m_nFrames = 0;
    std::uint64_t m_nLength = 0;
    std::uint64_t m_nDone = 0;
    float m_fSourcePeak = 0;  // of the mono signal before resampling
    CShapeParams m_shape;
    std::unique_ptr<CLoudnessMeter> m_pMeter;  // with ELevel::Loudness
    CLimiterParams m_limiter;
    CLevelReport m_level;
    bool m_bLoop = false;
    std::uint64_t m_nLoopStart = 0, m_nLoopEnd = 0;
};

}  // namespace quavel
