// ima4: IMA ADPCM, two samples a byte, quantised as s16 and heard as the 16-bit samples it
// decodes to. The encoders: the trellis (output/ImaTrellis.h) by default, the plain one and its
// look-ahead search where CImaSearch asks for them.
#include "output/codecs/Ima4.h"

#include "output/ImaTrellis.h"
#include "output/Player.h"
#include "output/codecs/Rows.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quavel {
namespace {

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

namespace codecs {
namespace {

class CImaStreamEncoder final : public ISampleEncoder {
public:
    explicit CImaStreamEncoder(const CImaSearch& search) : m_encoder(search) {}
    void Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out) override
    {
        m_encoder.Encode(samples, count, out);
    }
    void Finish(std::vector<std::uint8_t>& out) override { m_encoder.Finish(out); }

private:
    CImaEncoder m_encoder;
};

class CImaTrellisEncoder final : public ISampleEncoder {
public:
    explicit CImaTrellisEncoder(const CImaSearch& search) : m_trellis(search.nStates, search.bChooseStart) {}
    void Encode(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out) override
    {
        m_trellis.Encode(samples, count, out);
    }
    void Finish(std::vector<std::uint8_t>& out) override { m_trellis.Finish(out); }
    CCodecState Start() const override { return {0, m_trellis.StartIndex()}; }

private:
    CImaTrellis m_trellis;
};

class CImaDecoder final : public ISampleDecoder {
public:
    explicit CImaDecoder(CCodecState start) { m_state.nIndex = start.nIndex; }
    void Decode(const std::uint8_t* bytes, std::size_t count, std::uint64_t& left,
                std::vector<std::int16_t>& out) override
    {
        for (std::size_t i = 0; i < count; ++i)
            for (int half = 0; half < 2 && left > 0; ++half, --left)
                out.push_back(ImaDecodeNibble(m_state, static_cast<std::uint8_t>((bytes[i] >> (4 * half)) & 0x0F)));
    }
    CCodecState State() const override { return {m_state.nPredictor, m_state.nIndex}; }

private:
    CImaState m_state;
};

// The standard decoder: the difference by shifts and additions (at most 61,436, so unsigned
// 16-bit), the sum in 32 bits and clamped, the index moved by -1 or 2, 4, 6, 8.
constexpr std::string_view kSharedHead = R"(
#ifndef QUAVEL_PLAYER_IMA
#define QUAVEL_PLAYER_IMA
static const uint16_t quavel_ima_step[89] QUAVEL_FLASH QUAVEL_UNUSED = {)";
constexpr std::string_view kSharedTail = R"(};
static inline QUAVEL_UNUSED int16_t quavel_ima_s16(int16_t* pred, uint8_t* index, uint8_t code)
{
    uint16_t step = QUAVEL_FLASH_WORD(&quavel_ima_step[*index]);
    uint16_t diff = step >> 3;
    int32_t p;
    if (code & 4u) diff += step;
    if (code & 2u) diff += step >> 1;
    if (code & 1u) diff += step >> 2;
    p = (code & 8u) ? (int32_t)*pred - (int32_t)diff : (int32_t)*pred + (int32_t)diff;
    if (p > 32767) p = 32767;
    else if (p < -32768) p = -32768;
    *pred = (int16_t)p;
    if (code & 4u) {
        *index = (uint8_t)(*index + (((code & 3u) + 1u) << 1));
        if (*index > 88u) *index = 88u;
    } else if (*index > 0u) {
        --*index;
    }
    return *pred;
}
#endif
)";

// The first sample of a byte in its low nibble.
constexpr std::string_view kNext = R"(
static inline QUAVEL_UNUSED int16_t NAME_next_s16(NAME_state* st)
{
    uint8_t b;
    if (st->pos >= NAME_LENGTH) return 0;
    b = READ(NAME + (st->pos >> 1));
    if (st->pos & 1u) b >>= 4;
    ++st->pos;
    return quavel_ima_s16(&st->pred, &st->index, (uint8_t)(b & 0x0Fu));
}
)";

class CImaCodec final : public ICodec {
public:
    std::unique_ptr<ISampleEncoder> NewEncoder(const CImaSearch& search) const override
    {
        if (search.nDepth == 0)
            return std::make_unique<CImaTrellisEncoder>(search);
        return std::make_unique<CImaStreamEncoder>(search);
    }
    std::unique_ptr<ISampleDecoder> NewDecoder(CCodecState start) const override
    {
        return std::make_unique<CImaDecoder>(start);
    }
    bool HasState() const override { return true; }
    std::string PlayerShared() const override
    {
        std::string text(kSharedHead);
        for (int i = 0; i < kImaStepCount; ++i)
            text += (i % 15 == 0 ? "\n    " : " ") + std::to_string(kImaStep[i]) + (i + 1 < kImaStepCount ? "," : "");
        return text + "\n" + std::string(kSharedTail);
    }
    std::string PlayerState() const override { return "    int16_t pred;\n    uint8_t index;\n"; }
    std::string PlayerBegin() const override { return "    st->pred = 0;\n    st->index = NAME_IMA_INDEX;\n"; }
    std::string PlayerNext() const override { return PlayerNextByRule(kNext); }
    std::string PlayerLoop() const override
    {
        return "    st->pred = NAME_LOOP_PRED;\n    st->index = NAME_LOOP_INDEX;\n";
    }
    std::string StartDefines(const std::string& name, CCodecState state) const override
    {
        return "#define " + name + "_IMA_INDEX " + std::to_string(state.nIndex) + "\n";
    }
    std::string LoopDefines(const std::string& name, CCodecState state) const override
    {
        return "#define " + name + "_LOOP_PRED " + std::to_string(state.nPredictor) + "\n#define " + name +
               "_LOOP_INDEX " + std::to_string(state.nIndex) + "\n";
    }
};

constinit const CImaCodec kCodec;

}  // namespace

const CSampleFormatInfo kIma4Row = {ESampleFormat::Ima4, "ima4", "IMA ADPCM, two samples a byte", "IMA ADPCM 4-bit",
                                    "uint8_t", false, 4, true, ESampleFormat::S16, 32768, 0x00, 16, true, 3, &kCodec};

}  // namespace codecs
}  // namespace quavel
