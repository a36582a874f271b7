// The stages of the filtered conversion. Each takes a block of float samples and hands on what
// it makes of it to the next (a function), and gives what it still holds at the end (Drain).
// No stage knows its neighbours; Pipeline.cpp assembles the chain from the options. Blocks are
// of a fixed size, so memory never grows with the file.
#pragma once

#include "output/Codec.h"
#include "output/SampleFormat.h"
#include "pipeline/Pipeline.h"

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct soxr;

namespace quavel {

// Where a stage hands its output: false stops the chain (a write failed, the work was cancelled).
using SampleBlockFn = std::function<bool(const float* samples, std::size_t count)>;

// Interleaved frames are read in blocks of about this many samples, whatever the channel count.
inline constexpr std::size_t kBlockSamples = 1u << 16;

// ---- decode ----

// A file, or bytes in memory, as libsndfile reads it: interleaved float frames, full scale 1.0.
class CSoundSource {
public:
    CSoundSource() = default;
    ~CSoundSource();
    CSoundSource(const CSoundSource&) = delete;
    CSoundSource& operator=(const CSoundSource&) = delete;

    // false with strError holding libsndfile's reason.
    bool OpenFile(const std::string& path, std::string& strError);
    bool OpenMemory(const std::uint8_t* data, std::size_t size, std::string& strError);
    // Opens the same source again at its start.
    bool Reopen(std::string& strError);

    const SF_INFO& Info() const { return m_info; }
    CSoundInfo Describe() const;
    // Whether the frame count libsndfile declares is exact (an MP3's is an estimate).
    bool FramesExact() const;
    // Whether the samples are integers at heart, whose decode is always finite and in range.
    bool IntegerSamples() const;
    // The first loop of the file's instrument (a WAV's smpl chunk), in frames of the source:
    // [start, end), end one past the loop's last frame as libsndfile gives it. false: none.
    bool FirstLoop(std::uint64_t& start, std::uint64_t& end) const;

    // Up to frames interleaved frames into out; fewer only at the end. -1 on a decoding error,
    // with strError set.
    std::int64_t Read(float* out, std::int64_t frames, std::string& strError);

    // The memory read position; public for libsndfile's virtual I/O callbacks.
    struct CMemory {
        const std::uint8_t* pData = nullptr;
        sf_count_t nSize = 0;
        sf_count_t nPos = 0;
    };

private:
    void Close();

    SNDFILE* m_pFile = nullptr;
    SF_INFO m_info{};
    std::string m_strPath;
    CMemory m_memory;
    bool m_bMemory = false;
};

// ---- channel ----

// Interleaved frames to one channel: the average of all, channel 1, or channel 2 (channel 1 of a
// mono file); the peak of what it gives on the way. With bSanitize (float samples from a file,
// which may hold anything), a sample that is not a finite number becomes silence and a level
// far past full scale is bounded, so no later arithmetic overflows; decoders of integer
// samples cannot give such values and skip the check.
class CChannelStage {
public:
    CChannelStage(std::int32_t channels, EChannelChoice choice, bool bSanitize)
        : m_nChannels(channels), m_eChoice(choice), m_bSanitize(bSanitize)
    {
    }
    // frames interleaved frames in, frames mono samples out.
    void Run(const float* in, std::size_t frames, float* out);
    float Peak() const { return m_fPeak; }

private:
    std::int32_t m_nChannels;
    EChannelChoice m_eChoice;
    bool m_bSanitize;
    float m_fPeak = 0;
    std::vector<float> m_clean;
};

// ---- resample ----

// libsoxr at its high quality recipe, one thread (its output must not depend on the machine).
// A source already at the target rate passes through untouched.
class CResampleStage {
public:
    CResampleStage() = default;
    ~CResampleStage();
    CResampleStage(const CResampleStage&) = delete;
    CResampleStage& operator=(const CResampleStage&) = delete;

    bool Create(double inRate, double outRate, std::string& strError);
    bool Flow(const float* in, std::size_t count, const SampleBlockFn& next);
    bool Drain(const SampleBlockFn& next);

private:
    soxr* m_pSoxr = nullptr;
    std::vector<float> m_out;
};

// The resampled stream cut or padded with silence to exactly count samples: the length that
// frames * target / source rounds to, known before any work, whatever the filter's edges do.
class CLengthStage {
public:
    explicit CLengthStage(std::uint64_t count) : m_nCount(count) {}
    bool Flow(const float* in, std::size_t count, const SampleBlockFn& next);
    bool Drain(const SampleBlockFn& next);

private:
    std::uint64_t m_nCount;
    std::uint64_t m_nPassed = 0;
};

// The samples a source of frames frames at inRate makes at outRate.
std::uint64_t ResampledCount(std::uint64_t frames, std::int32_t inRate, std::int32_t outRate);

// ---- shape ----

// What the first pass learns of the resampled signal.
struct CSignalFacts {
    std::uint64_t nCount = 0;
    float fPeak = 0;               // the largest |sample|
    std::uint64_t nFirstLoud = 0;  // the first and last sample at or above the trim level;
    std::uint64_t nLastLoud = 0;   // nFirstLoud > nLastLoud: none is
};

// Takes the facts, block by block.
class CAnalyser {
public:
    explicit CAnalyser(float trimLevel) : m_fTrimLevel(trimLevel) { m_facts.nFirstLoud = 1; }
    void Run(const float* in, std::size_t count);
    const CSignalFacts& Facts() const { return m_facts; }

private:
    float m_fTrimLevel;
    CSignalFacts m_facts;
    bool m_bLoudSeen = false;
};

// Keeps samples [nBegin, nEnd) of the stream, scaled by fGain and faded in and out over
// nFadeSamples at each end of what is kept.
// With a loop, the nSeamSamples before nSeamEnd (the loop's end) are crossfaded into the same
// number before nSeamEnd - nSeamShift (the loop's start), in stream samples; the loop's own
// samples before its start come first in the stream, so the stage keeps only those.
struct CShapeParams {
    std::uint64_t nBegin = 0;
    std::uint64_t nEnd = 0;
    float fGain = 1;
    std::uint64_t nFadeSamples = 0;
    std::uint64_t nSeamSamples = 0;
    std::uint64_t nSeamEnd = 0;
    std::uint64_t nSeamShift = 0;
};

class CShapeStage {
public:
    explicit CShapeStage(const CShapeParams& params) : m_params(params) {}
    bool Flow(const float* in, std::size_t count, const SampleBlockFn& next);

private:
    float FadeGain(std::uint64_t index) const;

    void Seam(std::uint64_t first, float* out, std::size_t count);

    CShapeParams m_params;
    std::uint64_t m_nIndex = 0;  // of the next sample in
    std::vector<float> m_out;
    std::vector<float> m_seam;  // the shaped samples before the loop's start
};

// ---- quantise and encode ----

// The largest magnitude a sample may have, in the format's steps (LSB), before quantising: full
// scale less the dither's reach, so that dither and rounding never go past the range.
double QuantiseHeadroom(ESampleFormat format, EDither dither);
// The steps of full scale (1.0): 128 for 8 bits, 32768 for 16.
double FullScaleSteps(ESampleFormat format);

// Float samples (already scaled to steps) to integers: TPDF dither of one step's reach either way
// from a fixed-seed generator, then rounding to nearest. A sample under half a step (digital
// silence, and the resampler's faint ringing into it) gets no dither and so rounds to exactly 0:
// dither never adds hiss where the input is silent. Every sample draws its dither all the same,
// so the noise never depends on where the silence lies. Then the bytes of the format.
class CQuantiseStage {
public:
    // ulaw and ima4 are quantised as s16 (their coder takes 16-bit samples).
    CQuantiseStage(ESampleFormat format, EDither dither) : m_eFormat(QuantisedAs(format)), m_eDither(dither) {}
    static ESampleFormat QuantisedAs(ESampleFormat format);
    // count samples in, BytesForSamples(format, count) bytes out.
    void Run(const float* in, std::size_t count, std::uint8_t* out);

private:
    std::uint32_t NextRandom();

    ESampleFormat m_eFormat;
    EDither m_eDither;
    std::uint64_t m_nState = 0x853c49e6748fea9bull;  // PCG32, the same seed on every run
};

// Quantised samples to the format's bytes: the quantiser's own bytes for u8, s8 and s16; for
// ulaw and ima4 its 16-bit samples through the streaming coder (output/Codec.h), which holds a
// few samples back until Finish. Over a whole sound it gives BytesForSamples bytes.
class CEncodeStage {
public:
    CEncodeStage(ESampleFormat format, EDither dither, CImaSearch search = {})
        : m_eFormat(format), m_quantise(format, dither), m_encoder(format, search)
    {
    }
    // Appends the bytes complete so far to out.
    void Run(const float* in, std::size_t count, std::vector<std::uint8_t>& out);
    void Finish(std::vector<std::uint8_t>& out);

private:
    ESampleFormat m_eFormat;
    CQuantiseStage m_quantise;
    CSampleEncoder m_encoder;
    std::vector<std::uint8_t> m_wide;
    std::vector<std::int16_t> m_samples;
};

}  // namespace quavel
