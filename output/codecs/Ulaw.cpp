// ulaw: G.711 mu-law, a record a sample, quantised as s16 and heard as the 16-bit samples it
// decodes to. G.711 codes magnitudes inverted: 0xFF is +0.
#include "output/codecs/Ulaw.h"

#include "output/codecs/Stateless.h"
#include "output/codecs/Rows.h"

#include <algorithm>

namespace quavel {
namespace {

// G.711's bias, and the largest magnitude that still has room for it in 15 bits.
constexpr int kMulawBias = 0x84;
constexpr int kMulawClip = 32635;

}  // namespace

std::uint8_t MulawFromLinear(std::int16_t sample)
{
    int magnitude = sample;
    int sign = 0;
    if (magnitude < 0) {
        magnitude = -magnitude;
        sign = 0x80;
    }
    magnitude = std::min(magnitude, kMulawClip) + kMulawBias;
    // The segment is the place of the highest set bit among bits 7 to 14.
    int exponent = 7;
    while (exponent > 0 && (magnitude & (0x80 << exponent)) == 0)
        --exponent;
    const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::int16_t LinearFromMulaw(std::uint8_t code)
{
    const int u = ~code & 0xFF;
    const int exponent = (u >> 4) & 0x07;
    const int magnitude = ((((u & 0x0F) << 3) + kMulawBias) << exponent) - kMulawBias;
    return static_cast<std::int16_t>((u & 0x80) ? -magnitude : magnitude);
}

namespace codecs {
namespace {

class CUlawEncoder final : public ISampleEncoder {
public:
    void Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out) override
    {
        const std::size_t at = out.size();
        out.resize(at + count);
        std::uint8_t* const p = out.data() + at;
        for (std::size_t i = 0; i < count; ++i)
            p[i] = MulawFromLinear(samples[i]);
    }
};

class CUlawDecoder final : public ISampleDecoder {
public:
    void Decode(const std::uint8_t* bytes, std::size_t count, std::uint64_t& left,
                std::vector<std::int16_t>& out) override
    {
        for (std::size_t i = 0; i < count && left > 0; ++i, --left)
            out.push_back(LinearFromMulaw(bytes[i]));
    }
};

// The segment's mantissa with the bias, shifted by the segment. The largest magnitude,
// (0x0F << 3 | 0x84) << 7, is 32256: it fits a 16-bit int.
constexpr std::string_view kShared = R"(
#ifndef QUAVEL_PLAYER_ULAW
#define QUAVEL_PLAYER_ULAW
static inline QUAVEL_UNUSED int16_t quavel_ulaw_s16(uint8_t code)
{
    uint8_t u = (uint8_t)~code;
    int16_t m = (int16_t)(((uint16_t)(((u & 0x0Fu) << 3) + 0x84u) << ((u >> 4) & 7u)) - 0x84u);
    return (u & 0x80u) ? (int16_t)-m : m;
}
#endif
)";

constexpr std::string_view kNext = R"(
static inline QUAVEL_UNUSED int16_t NAME_next_s16(NAME_state* st)
{
    if (st->pos >= NAME_LENGTH) return 0;
    return quavel_ulaw_s16(READ(NAME + st->pos++));
}
)";

constinit const CStatelessCodec<CUlawEncoder, CUlawDecoder> kCodec{kNext, kShared};

}  // namespace

const CSampleFormatInfo kUlawRow = {ESampleFormat::Ulaw, "ulaw", "G.711 mu-law, a byte a sample",
                                    "G.711 mu-law 8-bit", "uint8_t", false, 8, true, ESampleFormat::S16, 32768, 0xFF,
                                    16, false, 1, &kCodec};

}  // namespace codecs
}  // namespace quavel
