// The 8-bit formats' one codec: the sample is the high byte of its 16-bit value, with the sign bit
// turned for u8 (U8FromS16) and kept for s8. U8.cpp and S8.cpp each make one with their flip.
#pragma once

#include "output/codecs/ICodec.h"

namespace quavel::codecs {

class CByteCodec final : public ICodec {
public:
    // flip: what XOR takes the signed high byte to the format's byte (0x80 for u8, 0 for s8).
    explicit constexpr CByteCodec(std::uint8_t flip) : m_nFlip(flip) {}
    std::unique_ptr<ISampleEncoder> NewEncoder(const CImaSearch& search) const override;
    std::unique_ptr<ISampleDecoder> NewDecoder(CCodecState start) const override;
    std::string PlayerNext() const override;

private:
    std::uint8_t m_nFlip;
};

}  // namespace quavel::codecs
