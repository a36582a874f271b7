// The filtered conversion's float samples to the output format: quantised to integers with
// dither, then encoded into the format's bytes.
#pragma once

#include "output/Codec.h"
#include "output/SampleFormat.h"
#include "filtered/Pipeline.h"
#include "filtered/Stage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quavel {

// The largest magnitude a sample may have, in the format's steps (LSB), before quantising: full
// scale less the dither's reach, so that dither and rounding never go past the range.
double QuantiseHeadroom(ESampleFormat format, EDither dither);
// The steps of full scale (1.0): 128 for 8 bits, 32768 for 16.
double FullScaleSteps(ESampleFormat format);

// Float samples (already scaled to steps) to integers: TPDF dither of one step's reach either way
// from a fixed-seed generator, then rounding to nearest. A sample under half a step (digital
// silence, and the resampler's faint ringing into it) gets no dither and so rounds to exactly 0:
// dither never adds hiss where the input is silent. Every sample draws its dither all the same,
// so the noise never depends on where the silence lies. Out come 16-bit samples, as the encoder
// takes them: an 8-bit step is 256 of them.
class CQuantiseStage final : public IStage<float, std::int16_t> {
public:
    // Quantised as the format's row says: ulaw and ima4 as s16 (their coder takes 16-bit samples).
    CQuantiseStage(ESampleFormat format, EDither dither)
        : m_eFormat(FormatInfo(format).eQuantisedAs), m_eDither(dither)
    {
    }
    bool Flow(const float* in, std::size_t count, IBlockSink<std::int16_t>& next) override;

private:
    std::uint32_t NextRandom();
    // count samples (at most kBlockSamples) into m_out.
    void Quantise(const float* in, std::size_t count);

    ESampleFormat m_eFormat;
    EDither m_eDither;
    std::uint64_t m_nState = 0x853c49e6748fea9bull;  // PCG32, the same seed on every run
    std::vector<std::int16_t> m_out;
};

// Quantised samples to the format's bytes through the streaming encoder (output/Codec.h), which
// for ima4 holds a few samples back until the drain. Over a whole sound it gives BytesForSamples
// bytes. onStart, where given, hears where the decoder starts once the encoder has settled it,
// before the first byte goes on (at the drain where there is none); false from it stops the chain.
class CEncodeStage final : public IStage<std::int16_t, std::uint8_t> {
public:
    using StartFn = std::function<bool(CCodecState start)>;
    explicit CEncodeStage(ESampleFormat format, CImaSearch search = {}, StartFn onStart = {})
        : m_encoder(format, search), m_pfnStart(std::move(onStart))
    {
    }
    // Hands on the bytes complete so far, even none.
    bool Flow(const std::int16_t* in, std::size_t count, IBlockSink<std::uint8_t>& next) override;
    bool Drain(IBlockSink<std::uint8_t>& next) override;

private:
    bool Hand(IBlockSink<std::uint8_t>& next);
    bool Started();

    CSampleEncoder m_encoder;
    StartFn m_pfnStart;
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace quavel
