// u8 and s8, the formats whose byte is the high byte of the 16-bit sample: with its sign bit
// turned for u8 (U8FromS16, the exact conversion's only format) and kept for s8. One codec makes
// both, with their flip; each has its row.
#include "output/Player.h"
#include "output/codecs/ICodec.h"
#include "output/codecs/Rows.h"

namespace quavel::codecs {
namespace {

class CByteEncoder final : public ISampleEncoder {
public:
    explicit CByteEncoder(std::uint8_t flip) : m_nFlip(flip) {}
    void Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out) override
    {
        // The room made once: this is the filtered conversion's every byte.
        const std::size_t at = out.size();
        out.resize(at + count);
        std::uint8_t* const p = out.data() + at;
        for (std::size_t i = 0; i < count; ++i)
            p[i] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(samples[i]) >> 8) ^ m_nFlip);
    }

private:
    std::uint8_t m_nFlip;
};

class CByteDecoder final : public ISampleDecoder {
public:
    // The byte made unsigned, u, is the sample (u - 128) * 256.
    explicit CByteDecoder(std::uint8_t flip) : m_nToUnsigned(static_cast<std::uint8_t>(flip ^ 0x80)) {}
    void Decode(const std::uint8_t* bytes, std::size_t count, std::uint64_t& left,
                std::vector<std::int16_t>& out) override
    {
        for (std::size_t i = 0; i < count && left > 0; ++i, --left)
            out.push_back(static_cast<std::int16_t>(((bytes[i] ^ m_nToUnsigned) - 128) * 256));
    }

private:
    std::uint8_t m_nToUnsigned;
};

class CByteCodec final : public ICodec {
public:
    // flip: what XOR takes the signed high byte to the format's byte (0x80 for u8, 0 for s8).
    explicit constexpr CByteCodec(std::uint8_t flip) : m_nFlip(flip) {}
    std::unique_ptr<ISampleEncoder> NewEncoder(const CImaSearch&) const override
    {
        return std::make_unique<CByteEncoder>(m_nFlip);
    }
    std::unique_ptr<ISampleDecoder> NewDecoder(CCodecState) const override
    {
        return std::make_unique<CByteDecoder>(m_nFlip);
    }
    // The player reads the byte as unsigned: s8's with its sign bit turned.
    std::string PlayerNext() const override { return PlayerNextByte(m_nFlip == 0x80 ? "" : " ^ 0x80u"); }

private:
    std::uint8_t m_nFlip;
};

constinit const CByteCodec kU8Codec{0x80};
constinit const CByteCodec kS8Codec{0x00};

}  // namespace

// u8: unsigned 8-bit, silence 0x80, a record a sample.
const CSampleFormatInfo kU8Row = {ESampleFormat::U8, "u8", "unsigned 8-bit", "unsigned 8-bit", "uint8_t", false, 8,
                                  false, ESampleFormat::U8, 128, 0x80, 8, false, 2, &kU8Codec};

// s8: two's complement 8-bit, silence 0x00, a record a sample; the header's array is int8_t values.
const CSampleFormatInfo kS8Row = {ESampleFormat::S8, "s8", "two's complement 8-bit", "signed 8-bit", "int8_t", true, 8,
                                  false, ESampleFormat::S8, 128, 0x00, 8, false, 0, &kS8Codec};

}  // namespace quavel::codecs
