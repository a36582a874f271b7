// s16: two's complement 16-bit little-endian, two records a sample, low byte first; the header's
// array is int16_t values.
#include "output/codecs/Stateless.h"
#include "output/codecs/Rows.h"

namespace quavel::codecs {
namespace {

class CS16Encoder final : public ISampleEncoder {
public:
    void Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out) override
    {
        const std::size_t at = out.size();
        out.resize(at + 2 * count);
        std::uint8_t* const p = out.data() + at;
        for (std::size_t i = 0; i < count; ++i) {
            const auto bits = static_cast<std::uint16_t>(samples[i]);
            p[2 * i] = static_cast<std::uint8_t>(bits & 0xFF);
            p[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
        }
    }
};

class CS16Decoder final : public ISampleDecoder {
public:
    void Decode(const std::uint8_t* bytes, std::size_t count, std::uint64_t& left,
                std::vector<std::int16_t>& out) override
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (m_bHalf && left > 0) {
                out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(m_nLowByte | (bytes[i] << 8))));
                --left;
            }
            m_nLowByte = bytes[i];
            m_bHalf = !m_bHalf;
        }
    }

private:
    std::uint8_t m_nLowByte = 0;  // of a sample whose high byte is in the next block
    bool m_bHalf = false;
};

// The array holds int16_t values (read as a word from flash on AVR).
constexpr std::string_view kNext = R"(
static inline QUAVEL_UNUSED int16_t NAME_next_s16(NAME_state* st)
{
    if (st->pos >= NAME_LENGTH) return 0;
    return (int16_t)READW(NAME + st->pos++);
}
)";

constinit const CStatelessCodec<CS16Encoder, CS16Decoder> kCodec{kNext};

}  // namespace

const CSampleFormatInfo kS16Row = {ESampleFormat::S16, "s16", "16-bit little-endian, two records a sample",
                                   "signed 16-bit", "int16_t", true, 16, false, ESampleFormat::S16, 32768, 0x00, 16,
                                   false, 0, &kCodec};

}  // namespace quavel::codecs
