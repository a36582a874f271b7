/*
 * Each encoder and decoder takes its codec from the format's FormatInfo row.
 */
#include "output/Codec.h"

namespace quavel {

CSampleEncoder::CSampleEncoder(ESampleFormat format, CImaSearch search)
    : m_pEncoder(FormatInfo(format).pCodec->NewEncoder(search))
{
}

// m_pCodec is declared before m_pDecoder, so it is set first and can make the decoder.
CSampleDecoder::CSampleDecoder(ESampleFormat format, std::uint64_t samples, CCodecState start)
    : m_pCodec(FormatInfo(format).pCodec), m_pDecoder(m_pCodec->NewDecoder(start)), m_nLeft(samples)
{
}

void CSampleDecoder::StartAt(std::uint8_t imaIndex)
{
    m_pDecoder = m_pCodec->NewDecoder({0, imaIndex});
}

}  // namespace quavel
