// One encoder and one decoder over every sample format, so a caller streams blocks through them
// without knowing which format it writes: each takes its format's codec from the format's row
// (output/SampleFormat.h, output/codecs/). The compressed formats' own arithmetic is in their
// codec headers, included here for the callers that use it directly.
#pragma once

#include "output/SampleFormat.h"
#include "output/codecs/ICodec.h"
#include "output/codecs/Ima4.h"
#include "output/codecs/Ulaw.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quavel {

// The one rule that takes a 16-bit sample to unsigned 8-bit, here and in the headers' player: the
// high byte with its sign bit flipped, (s + 32768) >> 8. It truncates, so u8 bytes taken to 16 bits
// as (u - 128) * 256 come back unchanged.
constexpr std::uint8_t U8FromS16(std::int16_t sample)
{
    return static_cast<std::uint8_t>((static_cast<std::uint16_t>(sample) >> 8) ^ 0x80);
}

// Any sample format's bytes from 16-bit samples, streaming. u8 and s8 take the high byte (U8FromS16
// for u8): the filtered pipeline's quantiser hands them its 8-bit steps times 256.
class CSampleEncoder {
public:
    explicit CSampleEncoder(ESampleFormat format, CImaSearch search = {});
    void Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out)
    {
        m_pEncoder->Encode(samples, count, out);
    }
    void Finish(std::vector<std::uint8_t>& out) { m_pEncoder->Finish(out); }
    // Where the decoder starts, settled before the first byte is out (ima4: the step index, 0
    // unless the search may choose it).
    CCodecState Start() const { return m_pEncoder->Start(); }
    std::uint8_t ImaStartIndex() const { return Start().nIndex; }

private:
    std::unique_ptr<ISampleEncoder> m_pEncoder;
};

// Any sample format's bytes back to 16-bit samples, streaming: what a board plays, for the preview.
// u8 and s8 come back as (u - 128) * 256; a byte split between two blocks is kept for the next.
class CSampleDecoder {
public:
    // Stops after samples samples (the pad nibble of an odd ima4 sound is not one), starting where
    // the encoder said (CSampleEncoder::Start).
    CSampleDecoder(ESampleFormat format, std::uint64_t samples, CCodecState start = {});
    // ima4: the step index the sound starts at, where its encoder chose one; before the first byte.
    void StartAt(std::uint8_t imaIndex);
    // Appends the samples of these bytes to out.
    void Decode(const std::uint8_t* bytes, std::size_t count, std::vector<std::int16_t>& out)
    {
        m_pDecoder->Decode(bytes, count, m_nLeft, out);
    }
    // The decoder's state after the last sample taken.
    CCodecState State() const { return m_pDecoder->State(); }
    // The samples still to come before it stops.
    std::uint64_t Left() const { return m_nLeft; }

private:
    const ICodec* m_pCodec;
    std::unique_ptr<ISampleDecoder> m_pDecoder;
    std::uint64_t m_nLeft;
};

}  // namespace quavel
