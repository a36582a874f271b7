// A codec whose decoder holds nothing between samples (s16, ulaw): its encoder and decoder made
// as they are, its player one NAME_next_s16 and, where it has them, helpers every sound shares.
#pragma once

#include "output/Player.h"
#include "output/codecs/ICodec.h"

#include <string_view>

namespace quavel::codecs {

template <class TEncoder, class TDecoder>
class CStatelessCodec final : public ICodec {
public:
    // nextS16: NAME_next_s16 (NAME_next_u8 is taken from it by the rule); shared: PlayerShared.
    explicit constexpr CStatelessCodec(std::string_view nextS16, std::string_view shared = {})
        : m_nextS16(nextS16), m_shared(shared)
    {
    }
    std::unique_ptr<ISampleEncoder> NewEncoder(const CImaSearch&) const override { return std::make_unique<TEncoder>(); }
    std::unique_ptr<ISampleDecoder> NewDecoder(CCodecState) const override { return std::make_unique<TDecoder>(); }
    std::string PlayerShared() const override { return std::string(m_shared); }
    std::string PlayerNext() const override { return PlayerNextByRule(m_nextS16); }

private:
    std::string_view m_nextS16;
    std::string_view m_shared;
};

}  // namespace quavel::codecs
