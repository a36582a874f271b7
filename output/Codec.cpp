#include "output/Codec.h"

#include "output/ImaTrellis.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quavel {
namespace {

// G.711's bias, and the largest magnitude that still has room for it in 15 bits.
constexpr int kMulawBias = 0x84;
constexpr int kMulawClip = 32635;

int Clamp16(std::int32_t v)
{
    return std::clamp<std::int32_t>(v, std::numeric_limits<std::int16_t>::min(),
                                    std::numeric_limits<std::int16_t>::max());
}

std::int64_t Squared(std::int32_t v)
{
    return std::int64_t{v} * v;
}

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

std::int16_t ImaDecodeNibble(CImaState& state, std::uint8_t code)
{
    const int step = kImaStep[state.nIndex];
    // The differences by shifts and additions, not (2m + 1) * step / 8: the truncations of the
    // shifts are the standard's, and a board without a multiplier does the same.
    int diff = step >> 3;
    if (code & 4)
        diff += step;
    if (code & 2)
        diff += step >> 1;
    if (code & 1)
        diff += step >> 2;
    state.nPredictor = static_cast<std::int16_t>(Clamp16(state.nPredictor + ((code & 8) ? -diff : diff)));
    state.nIndex = static_cast<std::uint8_t>(std::clamp(state.nIndex + kImaIndexShift[code & 7], 0, kImaStepCount - 1));
    return state.nPredictor;
}

std::uint8_t ImaEncodeNibble(CImaState& state, std::int16_t sample)
{
    int diff = sample - state.nPredictor;
    std::uint8_t code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    // Bit by bit, each against the part of the step the decoder adds for it.
    int step = kImaStep[state.nIndex];
    for (std::uint8_t bit = 4; bit != 0; bit >>= 1) {
        if (diff >= step) {
            code |= bit;
            diff -= step;
        }
        step >>= 1;
    }
    ImaDecodeNibble(state, code);
    return code;
}

CImaEncoder::CImaEncoder(CImaSearch search) : m_search(search)
{
    m_search.nDepth = std::clamp(m_search.nDepth, 1, kImaMaxDepth);
    m_search.nWidth = std::clamp(m_search.nWidth, 0, 15);
}

void CImaEncoder::Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out)
{
    const auto depth = static_cast<std::size_t>(m_search.nDepth);
    for (std::size_t i = 0; i < count; ++i) {
        m_aPending[m_nPending++] = samples[i];
        if (m_nPending == depth)
            EncodeFront(depth, out);
    }
}

void CImaEncoder::Finish(std::vector<std::uint8_t>& out)
{
    while (m_nPending > 0)
        EncodeFront(m_nPending, out);
    m_packer.Finish(out);
    m_state = {};
}

// The least squared error over the pending samples from .. from + ahead - 1, starting at state,
// and in bestCode the code for the first of them that reaches it. A branch stops as soon as it
// reaches bound, which no better choice can.
std::int64_t CImaEncoder::BestError(const CImaState& state, std::size_t from, std::size_t ahead, std::int64_t bound,
                                    std::uint8_t* bestCode) const
{
    if (ahead == 0)
        return 0;
    const std::int16_t target = m_aPending[from];
    CImaState plain = state;
    const std::uint8_t plainCode = ImaEncodeNibble(plain, target);
    if (bestCode)
        *bestCode = plainCode;
    const int rank = ImaCodeRank(plainCode);
    std::int64_t best = bound;
    // The plain code first, then its neighbours nearest first: the plain code is usually the best,
    // and a low bound early prunes the rest.
    for (int d = 0; d <= 2 * m_search.nWidth; ++d) {
        const int r = rank + ((d & 1) ? (d + 1) / 2 : -(d / 2));
        if (r < 0 || r > 15)
            continue;
        CImaState next = state;
        const std::int64_t err = Squared(target - ImaDecodeNibble(next, ImaCodeOfRank(r)));
        if (err >= best)
            continue;
        const std::int64_t total = err + BestError(next, from + 1, ahead - 1, best - err, nullptr);
        if (total < best) {
            best = total;
            if (bestCode)
                *bestCode = ImaCodeOfRank(r);
        }
    }
    return best;
}

void CImaEncoder::EncodeFront(std::size_t ahead, std::vector<std::uint8_t>& out)
{
    std::uint8_t code = 0;
    BestError(m_state, 0, ahead, std::numeric_limits<std::int64_t>::max(), &code);
    ImaDecodeNibble(m_state, code);
    m_packer.Put(code, out);
    std::memmove(m_aPending.data(), m_aPending.data() + 1, (m_nPending - 1) * sizeof(std::int16_t));
    --m_nPending;
}

CSampleEncoder::CSampleEncoder(ESampleFormat format, CImaSearch search) : m_eFormat(format), m_ima(search)
{
    if (format == ESampleFormat::Ima4 && search.nDepth == 0)
        m_pTrellis = std::make_unique<CImaTrellis>(search.nStates, search.bChooseStart);
}

CSampleEncoder::~CSampleEncoder() = default;

std::uint8_t CSampleEncoder::ImaStartIndex() const
{
    return m_pTrellis ? m_pTrellis->StartIndex() : 0;
}

void CSampleEncoder::Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out)
{
    if (m_pTrellis) {
        m_pTrellis->Encode(samples, count, out);
        return;
    }
    if (m_eFormat == ESampleFormat::Ima4) {
        m_ima.Encode(samples, count, out);
        return;
    }
    // Whole bytes a sample: the room made once (this is the filtered conversion's every byte).
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(BytesForSamples(m_eFormat, count)));
    std::uint8_t* const p = out.data() + at;
    for (std::size_t i = 0; i < count; ++i) {
        const auto bits = static_cast<std::uint16_t>(samples[i]);
        switch (m_eFormat) {
        case ESampleFormat::U8: p[i] = U8FromS16(samples[i]); break;
        case ESampleFormat::S8: p[i] = static_cast<std::uint8_t>(bits >> 8); break;
        case ESampleFormat::S16:
            p[2 * i] = static_cast<std::uint8_t>(bits & 0xFF);
            p[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
            break;
        case ESampleFormat::Ulaw: p[i] = MulawFromLinear(samples[i]); break;
        case ESampleFormat::Ima4: break;
        }
    }
}

void CSampleEncoder::Finish(std::vector<std::uint8_t>& out)
{
    if (m_pTrellis)
        m_pTrellis->Finish(out);
    else if (m_eFormat == ESampleFormat::Ima4)
        m_ima.Finish(out);
}

CSampleDecoder::CSampleDecoder(ESampleFormat format, std::uint64_t samples) : m_eFormat(format), m_nLeft(samples) {}

void CSampleDecoder::Put(std::int16_t sample, std::vector<std::int16_t>& out)
{
    if (m_nLeft == 0)
        return;
    --m_nLeft;
    out.push_back(sample);
}

void CSampleDecoder::Decode(const std::uint8_t* bytes, std::size_t count, std::vector<std::int16_t>& out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        switch (m_eFormat) {
        case ESampleFormat::U8: Put(static_cast<std::int16_t>((b - 128) * 256), out); break;
        case ESampleFormat::S8: Put(static_cast<std::int16_t>(((b ^ 0x80) - 128) * 256), out); break;
        case ESampleFormat::S16:
            if (m_bHalf)
                Put(static_cast<std::int16_t>(static_cast<std::uint16_t>(m_nLowByte | (b << 8))), out);
            m_nLowByte = b;
            m_bHalf = !m_bHalf;
            break;
        case ESampleFormat::Ulaw: Put(LinearFromMulaw(b), out); break;
        case ESampleFormat::Ima4:
            Put(ImaDecodeNibble(m_state, b & 0x0F), out);
            Put(ImaDecodeNibble(m_state, static_cast<std::uint8_t>(b >> 4)), out);
            break;
        }
    }
}

}  // namespace quavel
