#include "output/codecs/Bytes.h"

#include "output/Player.h"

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

}  // namespace

std::unique_ptr<ISampleEncoder> CByteCodec::NewEncoder(const CImaSearch&) const
{
    return std::make_unique<CByteEncoder>(m_nFlip);
}

std::unique_ptr<ISampleDecoder> CByteCodec::NewDecoder(CCodecState) const
{
    return std::make_unique<CByteDecoder>(m_nFlip);
}

// The player reads the byte as unsigned: s8's with its sign bit turned.
std::string CByteCodec::PlayerNext() const
{
    return PlayerNextByte(m_nFlip == 0x80 ? "" : " ^ 0x80u");
}

}  // namespace quavel::codecs
